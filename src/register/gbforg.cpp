/*
 * Drives the generation of due returns from one modal dialog: it collects client, return type and
 * date ranges and hands them to genPrepare, genSave and genClear, which do the table work. The
 * screen has two states, prepared or not, and setPrepared switches the buttons between them. Table
 * work runs inside ui::guarded, whose false result makes a method stop and leave the state as it
 * was. The ways out through mentes, kilepes and reject all end in done, which closes the tables
 * once, and the destructor closes them when done has not run.
 */
#include "register/gbforg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "db/db.h"
#include "register/bevallas.h"
#include "register/gymbforg.h"
#include "register/szurespanel.h"
#include "register/uzen33h.h"
#include "store/folders.h"
#include "ui/controls.h"
#include "ui/env.h"
#include "ui/globals.h"
#include "ui/messages.h"
#include "ui/picker.h"
#include "ui/pictures.h"

namespace reg {

namespace {

const QString kKilepeskor = QStringLiteral("Kilépéskor minden előkészített bevallás törlődik!");

// A code bound as typed; an empty field is the blank bound, as trailing blanks do not count.
std::string bound(const QLineEdit* e) {
    return e->text().toStdString();
}

}  // namespace

// A factory rather than a public constructor, so a Gbforg exists only once its tables are open and
// its work tables empty. After a refusal there is nothing to close here, because genOpen has
// already closed what it opened.
std::unique_ptr<Gbforg> Gbforg::open(db::Session& tables, QWidget* parent) {
    std::vector<std::string> failed;
    // genOpen joins folder and table name directly, so the folder must end in its separator.
    if (!ui::guarded([&] { failed = genOpen(tables, store::withSeparator(ui::g().pkonyv.toStdString())); }))
        return nullptr;
    for (std::size_t i = 0; i < failed.size(); ++i)
        ui::uzen12(QStringLiteral("Ehhez a művelethez az állományok kizárólagos használata szükséges!"),
                   QStringLiteral("Jelenleg más is használja az állományokat."));
    if (!failed.empty())
        return nullptr;
    // What a run that was stopped left in the work tables would mix with the next preparation.
    if (!ui::guarded([&] { genClear(tables); })) {
        // No Gbforg exists yet whose destructor would close the tables, so this path has to do it
        // itself.
        genClose(tables);
        return nullptr;
    }
    // The constructor is private, which std::make_unique could not reach.
    return std::unique_ptr<Gbforg>(new Gbforg(tables, parent));
}

Gbforg::Gbforg(db::Session& tables, QWidget* parent) : ui::Kep(parent, ui::Tables::shared(tables)), tables_(tables) {
    auto* root = new QVBoxLayout(this);
    root->addWidget(ui::heading(QStringLiteral("Bevallások generálása"), this));

    // Rows 0, 2 and 4 hold the range fields, rows 1 and 3 the hints below them, row 5 the month
    // buttons and row 6 the F3 hint. Column 1 has the lower bound, column 3 the dash and column 4
    // the upper bound.
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    root->addLayout(grid);
    f3_ = new ui::F3(this);
    // The hint keeps its room in the layout while hidden, so the rest does not jump when it
    // appears.
    QSizePolicy keep = f3_->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    f3_->setSizePolicy(keep);
    f3_->hide();

    const char* const codeNames[] = {"ukod1", "ukod2", "bkod1", "bkod2"};
    const char* const nameNames[] = {"unev1", "unev2", "btipus1", "btipus2"};
    // Index 0 and 1 are the client bounds, 2 and 3 the return type bounds; even is lower, odd is
    // upper. So i = 3 lands in row 2, column 4. lookUp, ranges and the accessors in the header
    // depend on this numbering.
    for (int i = 0; i < 4; ++i) {
        const bool client = i < 2;
        auto* f = new ui::CodeField(this);
        f->setObjectName(QLatin1String(codeNames[i]));
        f->setMaxLength(client ? 3 : 10);
        f->setFixedWidth(f->fontMetrics().averageCharWidth() * (client ? 5 : 12) + 10);
        f->setList(client ? QStringLiteral("gyugyfel") : QStringLiteral("gybevall"));
        f->setLookup(tables_, client ? "ugyfel" : "bevall", client ? "ukod" : "bkod");
        f->setHint(f3_);
        f->setCheck([this, i] { lookUp(i); });
        code_[i] = f;
        name_[i] = new ui::Leir(this);
        name_[i]->setObjectName(QLatin1String(nameNames[i]));
        name_[i]->setMinimumWidth(f->fontMetrics().averageCharWidth() * (client ? 30 : 16));
        f->copy(client ? "unev" : "btipus", name_[i]);
        const int row = client ? 0 : 2;
        const int col = i % 2 == 0 ? 1 : 4;
        // The name stands right beside its code, whatever else widens the grid's columns.
        auto* pair = new QHBoxLayout;
        pair->setSpacing(4);
        pair->addWidget(f);
        pair->addWidget(name_[i], 1);
        grid->addLayout(pair, row, col, 1, 2);
    }
    for (int i = 0; i < 2; ++i) {
        datum_[i] = new QLineEdit(this);
        datum_[i]->setObjectName(i == 0 ? QStringLiteral("datum1") : QStringLiteral("datum2"));
        datum_[i]->setInputMask(QStringLiteral("9999.99.99"));
        datum_[i]->setFixedWidth(datum_[i]->fontMetrics().averageCharWidth() * 12 + 10);
        grid->addWidget(datum_[i], 4, i == 0 ? 1 : 4);
    }
    // The casts give the braced list a single element type; without them CodeField* and QLineEdit*
    // could not be deduced together.
    for (QLineEdit* e : {static_cast<QLineEdit*>(code_[0]), static_cast<QLineEdit*>(code_[1]),
                         static_cast<QLineEdit*>(code_[2]), static_cast<QLineEdit*>(code_[3]), datum_[0], datum_[1]})
        ui::passOnWhenFull(e);
    code_[0]->setNext(code_[1]);
    code_[1]->setNext(code_[2]);
    code_[2]->setNext(code_[3]);
    code_[3]->setNext(datum_[0]);

    grid->addWidget(new ui::Szov(QStringLiteral("Ügyfél:"), this), 0, 0);
    grid->addWidget(new ui::Szov(QStringLiteral("Bevallás:"), this), 2, 0);
    grid->addWidget(new ui::Szov(QStringLiteral("Dátum:"), this), 4, 0);
    for (int row : {0, 2, 4})
        grid->addWidget(new ui::Szov(QStringLiteral("-"), this), row, 3);
    auto hintLine = [&](const QString& text, int row) {
        auto* l = new ui::Kisszov(text, this);
        grid->addWidget(l, row, 1, 1, 5);
    };
    hintLine(QStringLiteral("( Ha az összes ügyfélnek szeretne generálni, ne változtasson az alapértelmezett szűrési "
                            "feltételen! )"),
             1);
    hintLine(QStringLiteral("( Ha az összes bevallást szeretné generálni, ne változtasson az alapértelmezett szűrési "
                            "feltételen! )"),
             3);
    auto* months = new QHBoxLayout;
    const QString monthCaptions[] = {QStringLiteral("Tárgy hónap"), QStringLiteral("Előző hónap"),
                                     QStringLiteral("Következő hónap")};
    const Month monthOf[] = {Month::current, Month::previous, Month::next};
    for (int i = 0; i < 3; ++i) {
        month_[i] = new ui::Ures(monthCaptions[i], this);
        months->addWidget(month_[i]);
        // The month is copied into the lambda, since monthOf is a local array that is gone when
        // the button is clicked.
        connect(month_[i], &QPushButton::clicked, this, [this, m = monthOf[i]] { honap(m); });
    }
    months->addStretch();
    grid->addLayout(months, 5, 1, 1, 5);
    grid->addWidget(f3_, 6, 1, 1, 5, Qt::AlignLeft);
    grid->setColumnStretch(6, 1);

    root->addWidget(new ui::Kekvonal(this));
    auto* buttons = new QHBoxLayout;
    elokeszit_ = new ui::Ures(QStringLiteral("Bevallások generálása - előkészítés"), this);
    megnez_ = new ui::Ures(QStringLiteral("Megnéz"), this);
    mentes_ = new ui::Ures(QStringLiteral("A generált adatok mentése"), this);
    torol_ = new ui::Ures(QStringLiteral("Mindet töröl"), this);
    kilepes_ = new ui::Ures(QStringLiteral("Kilépés"), this);
    kilepes_->setIcon(ui::icon(ui::Picture::close));
    for (ui::Ures* b : {elokeszit_, megnez_, mentes_, torol_}) {
        buttons->addWidget(b);
    }
    buttons->addStretch();
    buttons->addWidget(kilepes_);
    root->addLayout(buttons);
    root->addStretch();
    for (ui::Ures* b : {month_[0], month_[1], month_[2], elokeszit_, megnez_, mentes_, torol_, kilepes_}) {
        // Buttons in a QDialog are auto-default unless told otherwise, and Enter in a range field
        // could then press one of them.
        b->setAutoDefault(false);
        // Esc on the buttons does nothing: only the range fields and the close box leave so.
        b->setEscAction([] {});
    }

    connect(elokeszit_, &QPushButton::clicked, this, [this] { elokeszites(); });
    connect(megnez_, &QPushButton::clicked, this, [this] { megnez(); });
    connect(mentes_, &QPushButton::clicked, this, [this] { mentes(); });
    connect(torol_, &QPushButton::clicked, this, [this] { mindetTorol(); });
    connect(kilepes_, &QPushButton::clicked, this, [this] { kilepes(); });

    setTabOrder(code_[0], code_[1]);
    setTabOrder(code_[1], code_[2]);
    setTabOrder(code_[2], code_[3]);
    setTabOrder(code_[3], datum_[0]);
    setTabOrder(datum_[0], datum_[1]);
    setTabOrder(datum_[1], month_[0]);
    setTabOrder(month_[0], month_[1]);
    setTabOrder(month_[1], month_[2]);
    setTabOrder(month_[2], elokeszit_);
    setTabOrder(elokeszit_, megnez_);
    setTabOrder(megnez_, mentes_);
    setTabOrder(mentes_, torol_);
    setTabOrder(torol_, kilepes_);

    // With pev 2024 the dates run from 2024.01.01 to 2025.12.31, and the upper codes show as rows
    // of z, which sort after ordinary codes.
    const GenRanges d = GenRanges::defaults(ui::g().pev);
    // The blank lower bounds show as empty fields, which type as the user expects.
    code_[1]->setText(QString::fromStdString(d.ukod2));
    code_[3]->setText(QString::fromStdString(d.bkod2));
    datum_[0]->setText(dateShown(d.datum1));
    datum_[1]->setText(dateShown(d.datum2));
    // Holds at this point because open has just emptied the work tables.
    setPrepared(false);
    code_[0]->setFocus();
}

// open_ is still true when the screen is destroyed without having gone through done.
Gbforg::~Gbforg() {
    if (open_)
        genClose(tables_);
}

// Preparation is barred while prepared returns exist: genPrepare counts its serials from 1 at each
// run, so a second walk over filled tables would repeat serials that link returns to their tax
// types.
void Gbforg::setPrepared(bool on) {
    prepared_ = on;
    elokeszit_->setEnabled(!on);
    megnez_->setEnabled(on);
    mentes_->setEnabled(on);
    torol_->setEnabled(on);
}

// Fills the name beside a code, or empties it when the code is unknown; the code itself is not
// refused. The seek relies on the orders genOpen set, ukod for ugyfel and bkod for bevall.
void Gbforg::lookUp(int field) {
    const QString code = code_[field]->text();
    if (code.trimmed().isEmpty())
        return;
    const bool client = field < 2;
    ui::guarded([&] {
        db::Cursor& c = tables_.cursor(client ? "ugyfel" : "bevall");
        name_[field]->setText(c.seek(code.toStdString()) ? fieldText(c, client ? "unev" : "btipus") : QString());
    });
}

// Only the dates are checked. Bounds in reverse order pass here and simply match nothing in
// genPrepare, as both ends are tested there.
std::optional<GenRanges> Gbforg::ranges() {
    GenRanges r;
    r.ukod1 = bound(code_[0]);
    r.ukod2 = bound(code_[1]);
    r.bkod1 = bound(code_[2]);
    r.bkod2 = bound(code_[3]);
    for (int i = 0; i < 2; ++i) {
        const auto d = dateOf(datum_[i]);
        if (!d) {
            ui::uzen1(QStringLiteral("Hibás dátum!"));
            datum_[i]->setFocus();
            return std::nullopt;
        }
        (i == 0 ? r.datum1 : r.datum2) = *d;
    }
    return r;
}

void Gbforg::elokeszites() {
    const auto r = ranges();
    if (!r)
        return;
    // Cleared before the walk, so a failed preparation cannot leave the answer of an earlier one
    // for mentes to act on.
    vanmar_ = false;
    Prepared p;
    if (!ui::guarded([&] { p = genPrepare(tables_, *r); }))
        return;
    vanmar_ = p.vanmar;
    // Set even when the ranges matched nothing; a save then writes no return and closes the
    // screen.
    setPrepared(true);
    megnez_->setFocus();
    if (vanmar_)
        ui::uzen13(QStringLiteral("Van olyan bevallás, ami már szerepel a bevallások között (azonos ügyfél, dátum, "
                                  "bevallás típus)."),
                   QStringLiteral("Válassza a \"Megnéz\" nyomógombot. A megjelenő táblázatban pirossal jelennek meg "
                                  "azok a bevallások,"),
                   QStringLiteral("amik már szerepelnek. (\"Sszam2\" a már korábban rögzített bevallás sorszáma)."));
}

// Changes only the two date fields; the next preparation reads them back through ranges.
void Gbforg::honap(Month which) {
    const auto [first, last] = monthRange(which, db::Date::today());
    datum_[0]->setText(dateShown(first));
    datum_[1]->setText(dateShown(last));
}

// The browse works in the same tables, so mentes later saves the prepared returns in whatever
// state and order it leaves them.
void Gbforg::megnez() {
    hiddenWhile(this, [&] {
        Gymbforg browse(tables_, this);
        browse.exec();
    });
    megnez_->setFocus();
}

// The question about returns already in the register comes only when the preparation found one.
// Leaving it by kilep keeps everything prepared, kihagy skips those returns, and another answer
// saves them as well.
void Gbforg::mentes() {
    Registered how = Registered::save;
    if (vanmar_) {
        const int valasz = uzen33h(this);
        if (valasz == Uzen33h::kilep)
            return;
        how = valasz == Uzen33h::kihagy ? Registered::skip : Registered::save;
    }
    Saved saved;
    if (!ui::guarded([&] { saved = genSave(tables_, how); }))
        return;
    // A refusal comes before genSave empties anything, so the screen stays open with its prepared
    // returns and the user can still look at or delete them.
    if (!saved.done) {
        const QStringList lines = QString::fromStdString(saved.message).split(u'\n');
        if (lines.size() > 1)
            ui::uzen12(lines[0], lines[1]);
        else
            ui::uzen1(lines.value(0));
        return;
    }
    // Goes straight to done instead of kilepes, because a successful save has already emptied the
    // work tables and there is nothing to ask about.
    done(QDialog::Accepted);
}

// Stays on the screen with the ranges untouched, ready for another preparation.
void Gbforg::mindetTorol() {
    if (!ui::uzen22h(QStringLiteral("Biztosan törölni szeretné az összes előkészített bevallást?"), QString()))
        return;
    if (!ui::guarded([&] { genClear(tables_); }))
        return;
    setPrepared(false);
    elokeszit_->setFocus();
}

// Unlike reject, this way out can be called off. The work tables must be emptied before done,
// which closes them. If the check itself fails, any stays false and the screen closes without a
// question.
void Gbforg::kilepes() {
    bool any = false;
    ui::guarded([&] { any = genAnyPrepared(tables_); });
    if (any) {
        if (!ui::uzen22h(kKilepeskor, QStringLiteral("Folytatja?")))
            return;
        ui::guarded([&] { genClear(tables_); });
    }
    done(QDialog::Accepted);
}

// Announces the loss of the prepared returns but offers no choice, then empties the tables while
// they are still open.
void Gbforg::reject() {
    bool any = false;
    ui::guarded([&] { any = genAnyPrepared(tables_); });
    if (any) {
        ui::uzen1(kKilepeskor);
        ui::guarded([&] { genClear(tables_); });
    }
    done(QDialog::Rejected);
}

void Gbforg::done(int result) {
    ui::Kep::done(result);
    if (open_) {
        // Cleared before closing, so neither a second call nor the destructor closes the tables
        // again.
        open_ = false;
        ui::guarded([&] { genClose(tables_); });
    }
}

void gbforg(db::Session& tables, QWidget* parent) {
    if (auto screen = Gbforg::open(tables, parent))
        screen->exec();
}

}  // namespace reg
