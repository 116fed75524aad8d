/*
 * Lists, adds, modifies, deletes and finds companies, all on the one cursor "ceg" of the session
 * the caller passes in. The forms hand each other no row: the list, the company form and the code
 * search each fetch that cursor, and the position one leaves is what the next works on. Hence
 * cegnyit or an already open "ceg" must come before any of the forms is built, and code that seeks
 * sets the order "ckod" first. The entry functions see to the opening, and registerGyugyf makes
 * the list reachable from elsewhere.
 */
#include "company/gyugyf.h"

#include <QApplication>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "company/hooks.h"
#include "db/db.h"
#include "store/folders.h"
#include "store/forms/paths.h"
#include "store/forms/torles.h"
#include "ui/controls.h"
#include "ui/env.h"
#include "ui/globals.h"
#include "ui/gridmodel.h"
#include "ui/messages.h"
#include "ui/picker.h"
#include "ui/sormentes.h"

namespace company {

namespace {

QString trimmed(const std::string& s) {
    return QString::fromStdString(s).trimmed();
}

// The first main window among the top-level widgets, or null when there is none; saving then
// leaves the title alone.
QMainWindow* mainWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<QMainWindow*>(w))
            return m;
    return nullptr;
}

}  // namespace

bool cegnyit(db::Session& tables) {
    ui::Globals& g = ui::g();
    if (!tables.isOpen("ceg")) {
        const std::string path = store::withSeparator(store::forms::path(g.pakonyv)) + "ceg.dbf";
        ui::guarded([&] { tables.open(path, db::OpenMode::Shared, "ceg"); });
    }
    // Success is read from the alias itself, so a table that was open before the call counts as
    // well.
    g.pvissza = tables.isOpen("ceg");
    if (!g.pvissza)
        return false;
    db::Cursor& ceg = tables.cursor("ceg");
    ceg.setOrder("ckod");
    // The result of the seek is dropped: true means only that the table is open, and a caller that
    // needs exactly pvkod must compare the code itself, as tkugyfMenu does.
    ceg.seek(g.pvkod.trimmed().toStdString());
    return true;
}

// ---------------------------------------------------------------------------------------------

Gyugyf::Gyugyf(db::Session& tables, QWidget* parent)
    : ui::ListForm(parent, ui::Tables::shared(tables), false), tables_(tables) {
    ui::ListSetup s;
    s.title = QStringLiteral("Dorvan   -   Cég keresése");
    s.codeTag = "ckod";
    s.codeField = "ckod";
    s.nameField = "cnev";
    s.searchLabel = QStringLiteral("Cégnév:");
    s.newCaption = QStringLiteral("Uj cég (Alt+U)");
    s.modifyMissing = QStringLiteral("Válassza ki a módosítandó ügyfelet!");
    // The third column has no field; its text is put together for each record. The town is trimmed
    // on both sides, the other two parts only on the right.
    s.columns = {{QStringLiteral("Kód"), "ckod", {}, 5},
                 {QStringLiteral("Név"), "cnev", {}, 45},
                 {QStringLiteral("Cím"), {}, [](const db::Record& r) {
                      return ui::rightTrimmed(r.text("cirszam")) + QLatin1Char(' ') + trimmed(r.text("cvaros")) +
                             QLatin1Char(' ') + ui::rightTrimmed(r.text("ccim"));
                  }, 45}};
    setupList(tables.cursor("ceg"), s);

    keres_ = new ui::Ures(QStringLiteral("Keresés cégkód szerint (Alt+K)"), this);
    addButton(keres_);
    // The Tab key passes this button by; from the keyboard it is reached with Alt+K.
    keres_->setFocusPolicy(Qt::ClickFocus);
    connect(keres_, &QPushButton::clicked, this, &Gyugyf::keresKod);
    // Unlike a reference picker, the company list deletes (through the deletion form).
    deleteButton()->setEnabled(true);
    // Its keys act wherever the focus is, Esc on its buttons included.
    for (ui::Ures* b : {modifyButton(), newButton(), deleteButton(), chooseButton(), exitButton(), keres_})
        b->setEscAction([this] { kilepes(); });
    // Ins adds a company, in the search box too (instead of toggling insert mode).
    addHotKey(QKeyCombination(Qt::Key_Insert), [this] { ujAdat(); });
    addHotKey(Qt::ALT | Qt::Key_K, [this] { keresKod(); });
}

// The code argument is not used, since the form reads the current row of "ceg" itself.
void Gyugyf::editRow(bool uj, const QString&) {
    tkugyf(tables_, uj, this);
}

void Gyugyf::torles() {
    db::Cursor& ceg = table();
    if (ceg.eof()) {
        ui::uzen1(QStringLiteral("Válassza ki a törlendő adatot!"));
        return;
    }
    // Code and name are taken as texts of their own before the deletion form opens, so they do not
    // depend on where the cursor goes afterwards.
    const QString ckod = trimmed(ceg.text("ckod"));
    if (ckod == QLatin1String("999")) {
        ui::uzen12(QStringLiteral("Minta állomány nem törölhető!"), QString());
        return;
    }
    store::forms::torles(tables_, ckod, trimmed(ceg.text("cnev")), this);
    // The deletion form is given the whole session, so whether "ceg" is still open is asked again
    // before the list follows the cursor.
    if (tables_.isOpen("ceg"))
        afterMove();
}

// The search form returns nothing: it moves the shared cursor, and afterMove brings the list into
// line. This runs after a cancel too, where the cursor has stayed in place.
void Gyugyf::keresKod() {
    Keres form(tables_, this);
    form.exec();
    afterMove();
    focusGrid();
}

void Gyugyf::closing() {
    // Both callers search the list by code right after.
    toCodeOrder();
}

QString gyugyf(db::Session& tables, const QString& startCode, bool, QWidget* parent) {
    // Set before anything can fail, so that an early return cannot leave the 13 of an earlier
    // choice standing.
    ui::g().billkod = 27;
    if (!tables.isOpen("ceg") && !cegnyit(tables))
        return QString();
    Gyugyf list(tables, parent);
    return list.run(startCode);
}

// ---------------------------------------------------------------------------------------------

Tkugyf::Tkugyf(db::Session& tables, bool uj, QWidget* parent)
    : ui::Kep(parent, ui::Tables::shared(tables)), tables_(tables), uj_(uj) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 16, 24, 16);
    column->setSpacing(10);
    column->addWidget(ui::heading(QStringLiteral("Cég adatai"), this));
    column->addWidget(new ui::Kekvonal(this));
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    auto box = [this](int max, const char* digits = nullptr) {
        auto* b = new QLineEdit(this);
        b->setMaxLength(max);
        if (digits)
            b->setValidator(new QRegularExpressionValidator(QRegularExpression(QString::fromLatin1(digits)), b));
        // The width follows the permitted length but stops at 50 characters, plus 2 to spare: the
        // code box of 3 gets 5 character widths, the name box of 60 gets 52.
        b->setMinimumWidth(b->fontMetrics().averageCharWidth() * (std::min(max, 50) + 2));
        return b;
    };
    vvkod_ = box(3, "[0-9 ]{0,3}");
    vvkod_->setMaximumWidth(vvkod_->minimumWidth() + 12);
    pcnev_ = box(60);
    pcirszam_ = box(4, "[0-9]{0,4}");
    pcirszam_->setMaximumWidth(pcirszam_->minimumWidth() + 12);
    pcvaros_ = box(50);
    pccim_ = box(50);
    for (QLineEdit* b : {vvkod_, pcirszam_})
        ui::passOnWhenFull(b);
    grid->addWidget(new ui::Szov(QStringLiteral("Cég kódja:"), this), 0, 0);
    grid->addWidget(vvkod_, 0, 1, 1, 2, Qt::AlignLeft);
    grid->addWidget(new ui::Szov(QStringLiteral("Cég neve:"), this), 1, 0);
    grid->addWidget(pcnev_, 1, 1, 1, 2);
    grid->addWidget(new ui::Szov(QStringLiteral("Cím:"), this), 2, 0);
    grid->addWidget(pcirszam_, 2, 1);
    grid->addWidget(pcvaros_, 2, 2);
    grid->addWidget(pccim_, 3, 1, 1, 2);
    grid->setColumnStretch(2, 1);
    column->addLayout(grid);
    column->addWidget(new ui::Vonal(this));
    const ui::SaveExitRow buttons = ui::saveExitRow(this);
    mentes_ = buttons.mentes;
    kilep_ = buttons.kilep;
    column->addLayout(buttons.layout);
    connect(mentes_, &QPushButton::clicked, this, &Tkugyf::mentes);
    connect(kilep_, &QPushButton::clicked, this, &QDialog::reject);
    vvkod_->installEventFilter(this);

    ui::g().menutilt = true;
    db::Cursor& ceg = tables_.cursor("ceg");
    if (uj_) {
        vvkod_->setFocus();
    } else {
        // The code is the key of the row and cannot be changed here. Being disabled, the field
        // also never triggers the check in eventFilter.
        vvkod_->setEnabled(false);
        // With no current row the boxes stay empty and recno_ stays 0.
        if (!ceg.eof()) {
            recno_ = ceg.recno();
            vvkod_->setText(trimmed(ceg.text("ckod")));
            pcnev_->setText(ui::rightTrimmed(ceg.text("cnev")));
            pcirszam_->setText(ui::rightTrimmed(ceg.text("cirszam")));
            pcvaros_->setText(ui::rightTrimmed(ceg.text("cvaros")));
            pccim_->setText(ui::rightTrimmed(ceg.text("ccim")));
        }
        pcnev_->setFocus();
    }
}

bool Tkugyf::eventFilter(QObject* watched, QEvent* event) {
    if (watched == vvkod_ && event->type() == QEvent::FocusOut && vvkod_->isEnabled() &&
        ui::leftByUser(static_cast<QFocusEvent*>(event)->reason()))
        codeLeft();
    // The event is passed on in either case; the check only listens and does not hold the focus
    // back.
    return ui::Kep::eventFilter(watched, event);
}

// Warns early about an empty or taken code, but neither refuses nor returns the focus; mentes
// checks again and does refuse. The seek moves the shared cursor.
void Tkugyf::codeLeft() {
    const QString code = vvkod_->text().trimmed();
    if (!code.isEmpty() && code.size() < 3)
        vvkod_->setText(code.rightJustified(3, QLatin1Char('0')));
    db::Cursor& ceg = tables_.cursor("ceg");
    ceg.setOrder("ckod");
    if (code.isEmpty())
        ui::uzen1(QStringLiteral("Adja meg az ügyfél kódját!"));
    else if (ceg.seek(vvkod_->text().toStdString()))
        ui::uzen12(QStringLiteral("Ilyen kódú ügyfél már van!"), QStringLiteral("Adjon meg más kódot!"));
}

// Checks the code, writes the row through ui::saveRow and closes the form only when ui::tell
// accepts the outcome; otherwise the form stays open with what was typed.
void Tkugyf::mentes() {
    db::Cursor& ceg = tables_.cursor("ceg");
    ceg.setOrder("ckod");
    QString code = vvkod_->text().trimmed();
    if (uj_) {
        // Padded here again because codeLeft runs only when the field is left in a way that counts
        // as the user's. 7 becomes 007, the form in which the code is sought and stored.
        if (!code.isEmpty() && code.size() < 3)
            code = code.rightJustified(3, QLatin1Char('0'));
        vvkod_->setText(code);
        const auto duplicate = [&] {
            ui::uzen12(QStringLiteral("Ilyen kódú cég már van!"), QStringLiteral("Adjon meg más kódot!"));
            vvkod_->setFocus();
        };
        if (code.isEmpty()) {
            ui::uzen1(QStringLiteral("Adja meg az cég kódját!"));
            vvkod_->setFocus();
            return;
        }
        // Catches a taken code before anything is written. saveRow can still report a duplicate,
        // which gets the same message below.
        if (ceg.seek(code.toStdString())) {
            duplicate();
            return;
        }
        uint32_t recno = 0;
        // Only a new row gets aktid and aktev, "01" and the current calendar year; the modifying
        // branch leaves both out and so keeps what is stored.
        const ui::SaveOutcome outcome =
            ui::saveRow(ceg, {"ckod", "ckod", code.toStdString()}, true, recno,
                        {{"aktid", std::string("01")},
                         {"aktev", static_cast<double>(db::Date::today().year)},
                         {"cnev", pcnev_->text().toStdString()},
                         {"cirszam", pcirszam_->text().toStdString()},
                         {"cvaros", pcvaros_->text().toStdString()},
                         {"ccim", pccim_->text().toStdString()}});
        if (outcome == ui::SaveOutcome::duplicate)
            duplicate();
        if (!ui::tell(outcome))
            return;
        // Saved once, the row exists: a second save goes to it.
        uj_ = false;
        recno_ = recno;
    } else {
        // saveRow takes the record number as a variable, so it gets a copy and recno_ keeps the
        // row the form was opened on.
        uint32_t recno = recno_;
        const ui::SaveOutcome outcome =
            ui::saveRow(ceg, {"ckod", "ckod", code.toStdString()}, false, recno,
                        {{"cnev", pcnev_->text().toStdString()},
                         {"cirszam", pcirszam_->text().toStdString()},
                         {"cvaros", pcvaros_->text().toStdString()},
                         {"ccim", pccim_->text().toStdString()}});
        if (!ui::tell(outcome))
            return;
    }
    if (QMainWindow* w = mainWindow())
        w->setWindowTitle(QStringLiteral("Dorvan   -  ") + trimmed(ceg.text("ckod")));
    accept();
}

// true says that the form was shown, not that anything was saved.
bool tkugyf(db::Session& tables, bool uj, QWidget* parent) {
    if (!tables.isOpen("ceg") && !cegnyit(tables))
        return false;
    Tkugyf form(tables, uj, parent);
    form.exec();
    return true;
}

void tkugyfMenu(db::Session& tables, QWidget* parent) {
    // Called even when the list is already open, because it also puts the cursor back on pvkod.
    if (!cegnyit(tables))
        return;
    // The seek may have stopped on a following code. If pvkod is 005 and the list goes from 004 to
    // 007, the cursor stands on 007, and without this comparison the form would modify the wrong
    // company.
    if (tables.cursor("ceg").eof() || trimmed(tables.cursor("ceg").text("ckod")) != ui::g().pvkod.trimmed()) {
        ui::uzen1(QStringLiteral("A megnyitott cég nem szerepel a cégek között!"));
        return;
    }
    tkugyf(tables, false, parent);
}

// ---------------------------------------------------------------------------------------------

Keres::Keres(db::Session& tables, QWidget* parent) : ui::Kep(parent, ui::Tables::shared(tables)), tables_(tables) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 14);
    auto* line = new QHBoxLayout;
    kod_ = new QLineEdit(this);
    kod_->setMaxLength(10);
    ui::passOnWhenFull(kod_);
    kod_->setMinimumWidth(kod_->fontMetrics().averageCharWidth() * 12);
    line->addWidget(new ui::Szov(QStringLiteral("Cégkód:"), this));
    line->addWidget(kod_);
    column->addLayout(line);
    auto* buttons = new QHBoxLayout;
    ok_ = new ui::Ures(QStringLiteral("OK"), this);
    megsem_ = new ui::Ures(QStringLiteral("Mégsem"), this);
    buttons->addStretch();
    for (QPushButton* b : {ok_, megsem_}) {
        // With autodefault off, Enter in the code box reaches ok through returnPressed alone and
        // not also as a click on a default button.
        static_cast<QPushButton*>(b)->setAutoDefault(false);
        b->setMinimumWidth(90);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    column->addLayout(buttons);
    connect(ok_, &QPushButton::clicked, this, &Keres::ok);
    connect(megsem_, &QPushButton::clicked, this, &QDialog::reject);
    connect(kod_, &QLineEdit::returnPressed, this, &Keres::ok);
    kod_->setFocus();
}

void Keres::ok() {
    db::Cursor& ceg = tables_.cursor("ceg");
    ceg.setOrder("ckod");
    // Not padded: typing 1 stands on 100 when that code exists.
    ceg.seek(kod_->text().trimmed().toStdString());
    // A code beyond the last one stands on the last row: with 320 as the highest code, typing 500
    // goes to 320.
    if (ceg.eof())
        ceg.goBottom();
    accept();
}

// ---------------------------------------------------------------------------------------------

void registerGyugyf() {
    ui::registerList(QStringLiteral("gyugyf"), [](const QString& start, bool mode, QWidget* parent, db::Session* tables) {
        if (tables)
            return gyugyf(*tables, start, mode, parent);
        // A caller without a session gets one that lives until the picker returns. The chosen code
        // is returned as a string of its own, so it outlasts the tables.
        db::Session own;
        ui::setall(own);
        return gyugyf(own, start, mode, parent);
    });
    hooks().gyugyf = [](db::Session& tables, const QString& ckod, bool mode) {
        return gyugyf(tables, ckod, mode, QApplication::activeWindow());
    };
}

}  // namespace company
