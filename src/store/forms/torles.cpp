/*
 * Builds the modal deletion dialog for one company row and carries out the deletion the user
 * confirms. What stands in the year box picks the path: a year leads to deleteYear, an empty box
 * to deleteAll, and both ask first and then report through tell. Only a completed deletion of the
 * whole company closes the form; after a single year the focus goes back to the year box. Deleting
 * the company needs a cursor of the list standing on its row, either the opener's own or one
 * opened here just for the deletion.
 */
#include "store/forms/torles.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpressionValidator>

#include "db/db.h"
#include "store/folders.h"
#include "store/forms/paths.h"
#include "store/torles.h"
#include "ui/controls.h"
#include "ui/env.h"
#include "ui/globals.h"
#include "ui/messages.h"

namespace store::forms {

namespace {

const QString kDone = QStringLiteral("Az adatok törlése sikeresen befejeződött!");

// Tells the user how a deletion ended; true when it deleted.
bool tell(const store::TorlesResult& r) {
    switch (r.result) {
    case store::Torles::Deleted:
        ui::uzen1(kDone);
        return true;
    case store::Torles::NoSuchData:
        ui::uzen12(QStringLiteral("Nincs ilyen adat!"), QString());
        return false;
    case store::Torles::InUse:
        ui::uzen12(QString::fromUtf8(store::kTorlesFoglalt1), QString::fromUtf8(store::kTorlesFoglalt2));
        return false;
    case store::Torles::RowLocked:
        ui::uzen1(QStringLiteral("Az adatot más felhasználó használja!"));
        return false;
    // The report depends on the result carrying an error; without one this case ends silently with
    // false.
    case store::Torles::Failed:
        if (r.error)
            ui::hibajelentes(*r.error);
        return false;
    }
    return false;
}

// End of table and record number 0 are ruled out before the field is read. Both codes are trimmed,
// so a stored "12 " matches "12".
bool standsOn(db::Cursor& c, const QString& ckod) {
    return !c.eof() && c.recno() != 0 && QString::fromStdString(c.text("ckod")).trimmed() == ckod.trimmed();
}

}  // namespace

Torles::Torles(db::Session& tables, const QString& ckod, const QString& cnev, QWidget* parent)
    : ui::Kep(parent, ui::Tables::shared(tables)), tables_(tables), ckod_(ckod) {
    setModal(true);
    setScalesItself(false);
    setWindowTitle(QStringLiteral("Dorvan - Cég törlése"));

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(24, 20, 24, 20);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(12);
    name_ = new ui::Leir(this);
    name_->setText(cnev.trimmed());
    name_->setCursorPosition(0);
    name_->setMinimumWidth(name_->fontMetrics().averageCharWidth() * 62);
    grid->addWidget(name_, 0, 0, 1, 3);

    grid->addWidget(new ui::Szov(QStringLiteral("Letörlendő év:   ( évezred is )"), this), 1, 0);
    year_ = new QLineEdit(this);
    year_->setMaxLength(4);
    ui::passOnWhenFull(year_);
    // The pattern must accept the empty text too, because an empty box is what selects the whole
    // company.
    year_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), year_));
    year_->setFixedWidth(year_->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 16);
    grid->addWidget(year_, 1, 1, Qt::AlignLeft);

    auto* note = new ui::Kisszov(QStringLiteral("Ha üresen hagyja a letörlendő évet az ügyfél minden adata törlődik!"), this);
    note->setStyleSheet(QStringLiteral("color: #b00000;"));
    grid->addWidget(note, 2, 0, 1, 3);
    grid->addWidget(new ui::Vonal(this), 3, 0, 1, 3);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    torles_ = new ui::Ures(QStringLiteral("&Törlés"), this);
    kilep_ = new ui::Kilep(this);
    buttons->setSpacing(10);
    for (QPushButton* b : {torles_, kilep_}) {
        b->setMinimumWidth(100);
        buttons->addWidget(b);
    }
    grid->addLayout(buttons, 4, 0, 1, 3);
    grid->setColumnStretch(2, 1);

    connect(torles_, &QPushButton::clicked, this, &Torles::torles);
    connect(kilep_, &QPushButton::clicked, this, &QDialog::reject);
    year_->installEventFilter(this);
    year_->setFocus();
}

// Enter in the year field moves on to "Törlés"; it does not delete by itself.
bool Torles::eventFilter(QObject* watched, QEvent* event) {
    if (watched == year_ && event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && k->modifiers() == Qt::NoModifier) {
            torles_->setFocus(Qt::TabFocusReason);
            // Consuming the event keeps QDialog from answering Enter with a click on its default
            // button.
            return true;
        }
    }
    return ui::Kep::eventFilter(watched, event);
}

void Torles::torles() {
    const QString year = year_->text().trimmed();
    if (year.isEmpty())
        deleteAll();
    else
        deleteYear(year);
}

void Torles::deleteYear(const QString& year) {
    if (!ui::uzen22h(QStringLiteral("Biztosan törölni akarja a ") + ckod_ + QStringLiteral(" kódú ügyfél ") + year +
                         QStringLiteral(" évi adatait?"),
                     QString()))
        return;
    // The value of tell is not used: the form stays open whether or not the year was deleted.
    tell(store::deleteYear(path(ui::g().pakonyv), ckod_.toStdString(), year.toStdString()));
    year_->setFocus();
}

void Torles::deleteAll() {
    if (!ui::uzen22h(QStringLiteral("Biztosan törölni akarja a ") + ckod_ + QStringLiteral(" kódú ügyfél összes adatát?"),
                     QString()))
        return;
    const std::string pakonyv = path(ui::g().pakonyv);
    // Decides who closes the list: one that was already open belongs to the opener and stays open,
    // one opened below is closed again at the end.
    const bool ownList = !tables_.isOpen("ceg");
    bool deleted = false;
    const bool ran = ui::guarded([&] {
        if (ownList)
            tables_.open(store::withSeparator(pakonyv) + "ceg.dbf", db::OpenMode::Shared, "ceg");
        db::Cursor& ceg = tables_.cursor("ceg");
        if (!standsOn(ceg, ckod_)) {
            // The opener's list stands elsewhere: find the row by its code, keeping the list's order.
            const std::string order = ceg.order();
            // The search goes through the rows with no order set; the saved order is put back
            // before any return. rec can use 0 for "not found" because standsOn refuses record
            // number 0.
            ceg.setOrder("");
            uint32_t rec = 0;
            for (bool ok = ceg.goTop(); ok && rec == 0; ok = ceg.skip())
                if (standsOn(ceg, ckod_))
                    rec = ceg.recno();
            ceg.setOrder(order);
            if (rec == 0) {
                ui::uzen12(QStringLiteral("Nincs ilyen adat!"), QString());
                return;
            }
            // On a match the loop still runs its skip before it tests rec, so the cursor is
            // already past the row and has to be sent back by number.
            ceg.go(rec);
        }
        deleted = tell(store::deleteCompany(ceg, pakonyv));
    });
    // This runs after a failure as well, and the opening itself may be what failed, hence the
    // second look at isOpen.
    if (ownList && tables_.isOpen("ceg"))
        tables_.close("ceg");
    // An early return inside the lambda is not an error, so ran alone does not prove a deletion;
    // deleted stays false on that path.
    if (ran && deleted)
        accept();
}

void torles(db::Session& tables, const QString& ckod, const QString& cnev, QWidget* parent) {
    Torles form(tables, ckod, cnev, parent);
    form.exec();
}

}  // namespace store::forms
