/*
 * Edits one filing frequency and its due dates in a set of tables of its own. load opens the
 * tables and copies the stored dates into a scratch table, over which build lays the date grid;
 * filling, correcting and typing change that scratch table alone. ment collects the dates left
 * there and passes them with the fields to mentGyak, whose result decides whether the dialog
 * closes. vgytip_ holds the chosen type, and szinez brings the type field, the options and the
 * visible controls into line with it.
 */
#include "reference/tkgyak.h"

#include <QButtonGroup>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <tuple>

#include "db/db.h"
#include "reference/datumtabla.h"
#include "reference/gyak.h"
#include "reference/munkatabla.h"
#include "reference/naptar.h"
#include "ui/controls.h"
#include "ui/env.h"
#include "ui/globals.h"
#include "ui/messages.h"

namespace reference {

namespace {

// The caption labels the option button; the word, with its leading blank, is appended to the
// return type's short name to propose a frequency name.
struct Tipus {
    const char* caption;
    const char* word;
};
// Indexed by type less one, so the order must follow the type constants: kHavi, 1, is entry 0 and
// kEgyeb, 4, is entry 3.
const Tipus kTipusok[] = {
    {"1. havi", " Havi"},
    {"2. negyedéves", " Negyedéves"},
    {"3. éves", " Éves"},
    {"4. egyéb", " egyéb"},
};

const QString kFoglalt = QStringLiteral("Az adatot más felhasználó használja!");

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

std::string s(const QString& q) {
    return q.toStdString();
}

QLineEdit* field(int chars, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setMaxLength(chars);
    return e;
}

}  // namespace

// A failure in load leaves loaded_ false and the form possibly without widgets, so loaded() must
// be asked before the form is shown.
Tkgyak::Tkgyak(bool uj, const QString& agykod, const QString& aankod, QWidget* parent)
    : ui::Kep(parent, ui::Tables::own()) {
    setModal(true);
    setWindowTitle(QStringLiteral("Dorvan"));
    ui::setall(*session());
    loaded_ = ui::guarded([&] { load(uj, agykod, aankod); });
    if (!loaded_)
        return;
    // Returns at once here, because load has already built the widgets in order to fill them.
    build();
    szinez();
    // The suffix is part of the key, so it can be typed for a new frequency alone.
    suffix_->setEnabled(ujrek_);
    (ujrek_ ? suffix_ : tipus_)->setFocus();
}

// Members, the scratch table among them, are destroyed before the QWidget base deletes its child
// widgets. The grid would outlive the cursor it reads, so it lets go of it first. It is null when
// load failed before build.
Tkgyak::~Tkgyak() {
    if (grid_)
        grid_->detach();
}

QString Tkgyak::filenev() const {
    return tabla_ ? q(tabla_->filenev()) : QString();
}

// Opens the tables, works out the codes and defaults, fills the scratch table and then the
// widgets. The scratch table must exist before build, which takes its cursor for the grid.
void Tkgyak::load(bool uj, const QString& agykod, const QString& aankod) {
    db::Session& ss = *session();
    ss.open("gyak").setOrder("gyakkod");
    ss.open("gynap").setOrder("gykoddat");
    ss.open("bevall").setOrder("bkod");
    db::Cursor& adonem = ss.open("adonem");
    adonem.setOrder("ankod");
    ss.open("munkan").setOrder("mnap");
    ss.open("unnepn").setOrder("unap");
    tabla_ = std::make_unique<Munkatabla>(ss, std::vector<db::FieldDef>{db::FieldDef::date("gydat")});

    ujrek_ = uj;
    QString suffix = QStringLiteral("01");
    QString nev;
    // The day offered for a new frequency, and for a modified one whose row is not found.
    int bnap = 20;
    std::vector<db::Date> datumok;
    if (uj) {
        ankod_ = aankod.leftJustified(3, ' ', true);
    } else {
        // A frequency code is five characters, three of tax code and two of suffix: "10301" splits
        // below into "103" and "01".
        agykod_ = agykod.leftJustified(5, ' ', true);
        db::Cursor& gyak = ss.cursor("gyak");
        // If the row is missing, name, type and day keep their defaults, while the codes still
        // come from the argument.
        if (gyak.seek(s(agykod_))) {
            vgytip_ = static_cast<int>(gyak.number("gytip"));
            nev = q(gyak.text("gynev")).trimmed();
            bnap = static_cast<int>(gyak.number("bnap"));
        }
        ankod_ = agykod_.left(3);
        suffix = agykod_.mid(3, 2);
        datumok = gyakDatumok(ss.cursor("gynap"), s(agykod_));
    }
    db::Cursor& bevall = ss.cursor("bevall");
    QString bkod, btipus, annev;
    // A tax type or return type that is not found leaves its boxes empty and does not stop the
    // form.
    if (adonem.seek(s(ankod_))) {
        annev = q(adonem.text("annev")).trimmed();
        bkod = q(adonem.text("bkod")).trimmed();
        if (bevall.seek(adonem.text("bkod"))) {
            btipus = q(bevall.text("btipus")).trimmed();
            brnev_ = q(bevall.text("brnev")).trimmed();
        }
    }
    // Entry 0 is the monthly word, matching the proposed suffix "01". It needs brnev_, so it comes
    // after the lookups.
    if (uj)
        nev = brnev_ + QString::fromUtf8(kTipusok[0].word);
    db::Cursor& tabla = tabla_->cursor();
    for (const db::Date& d : datumok)
        tabla.append({{"gydat", d}});

    build();
    ankodBox_->setText(ankod_.trimmed());
    annevBox_->setText(annev);
    annevBox_->setCursorPosition(0);
    bkodBox_->setText(bkod);
    btipusBox_->setText(btipus);
    suffix_->setText(suffix);
    // A type that is not valid is replaced by monthly before it can be used as an index into
    // kTipusok.
    if (!ervenyesTipus(vgytip_))
        vgytip_ = kHavi;
    tipus_->setText(QString::number(vgytip_));
    nev_->setText(nev);
    nev_->setCursorPosition(0);
    nap_->setText(QString::number(bnap));
}

// Creates the widgets once; suffix_ serves as the sign that they exist. The texts are set by load
// and szinez.
void Tkgyak::build() {
    if (suffix_)
        return;
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(20, 14, 20, 14);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    grid->addWidget(ui::heading(QStringLiteral("Gyakoriság"), this), 0, 0, 1, 4);

    int row = 1;
    // Writes into the current row without moving on; the field added after it advances row.
    auto label = [&](const char* text) {
        grid->addWidget(new ui::Szov(QString::fromUtf8(text), this), row, 0);
    };
    label("Adónem kódja:");
    ankodBox_ = new ui::Leir(this);
    ankodBox_->setFixedWidth(ankodBox_->fontMetrics().horizontalAdvance(QStringLiteral("MMMM")) + 12);
    grid->addWidget(ankodBox_, row++, 1, Qt::AlignLeft);
    label("Adónem neve:");
    annevBox_ = new ui::Leir(this);
    grid->addWidget(annevBox_, row++, 1, 1, 3);
    label("Bevallás:");
    auto* bev = new QHBoxLayout;
    bkodBox_ = new ui::Leir(this);
    bkodBox_->setFixedWidth(bkodBox_->fontMetrics().horizontalAdvance(QStringLiteral("MMMMMMMMMM")) + 12);
    btipusBox_ = new ui::Leir(this);
    btipusBox_->setFixedWidth(btipusBox_->fontMetrics().horizontalAdvance(QStringLiteral("MMMMMMMMMMMM")) + 12);
    bev->addWidget(bkodBox_);
    bev->addWidget(btipusBox_);
    bev->addStretch();
    grid->addLayout(bev, row++, 1, 1, 3);
    grid->addWidget(new ui::Vonal(this), row++, 0, 1, 4);

    label("Gyakoriság kódja:");
    auto* kod = new QHBoxLayout;
    kodBox_ = new ui::Leir(this);
    kodBox_->setFixedWidth(ankodBox_->width());
    suffix_ = field(2, this);
    suffix_->setFixedWidth(suffix_->fontMetrics().horizontalAdvance(QStringLiteral("MMM")) + 12);
    kod->addWidget(kodBox_);
    kod->addWidget(new ui::Szov(QStringLiteral("/"), this));
    kod->addWidget(suffix_);
    kod->addStretch();
    grid->addLayout(kod, row++, 1, 1, 3);

    label("Típusa:");
    auto* tip = new QHBoxLayout;
    tipus_ = field(1, this);
    // Lets through any single digit or nothing. The range 1 to 4 is tested when the field loses
    // focus, in eventFilter.
    tipus_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]?")), tipus_));
    tipus_->setFixedWidth(suffix_->width());
    tip->addWidget(tipus_);
    ogytip_ = new QButtonGroup(this);
    auto* options = new QFrame(this);
    options->setFrameShape(QFrame::StyledPanel);
    auto* optRow = new QHBoxLayout(options);
    optRow->setContentsMargins(8, 2, 8, 2);
    for (int t = kHavi; t <= kEgyeb; ++t) {
        auto* b = new QRadioButton(QString::fromUtf8(kTipusok[t - 1].caption), options);
        b->setFocusPolicy(Qt::ClickFocus);
        // The button's id is the type itself, so idClicked delivers a type and option can look a
        // button up by it.
        ogytip_->addButton(b, t);
        optRow->addWidget(b);
    }
    tip->addWidget(options);
    tip->addStretch();
    grid->addLayout(tip, row++, 1, 1, 3);

    label("Gyakoriság neve:");
    nev_ = field(100, this);
    nev_->setMinimumWidth(nev_->fontMetrics().averageCharWidth() * 50);
    grid->addWidget(nev_, row++, 1, 1, 3);

    napLabel_ = new ui::Szov(QStringLiteral("Bevallás napja:"), this);
    // Kept in a member, unlike the other labels, because szinez hides it together with the day
    // field.
    grid->addWidget(napLabel_, row, 0);
    nap_ = field(2, this);
    nap_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,2}")), nap_));
    nap_->setFixedWidth(suffix_->width());
    grid->addWidget(nap_, row++, 1, Qt::AlignLeft);

    auto* lower = new QHBoxLayout;
    grid_ = new DatumTabla(tabla_->cursor(), "gydat", QStringLiteral("Bevallás dátuma"), this);
    grid_->setFixedWidth(grid_->fontMetrics().horizontalAdvance(QStringLiteral("Bevallás dátuma")) + 60);
    grid_->setMinimumHeight(grid_->rowHeights() * 13 + grid_->headerHeight());
    lower->addWidget(grid_);
    auto* side = new QVBoxLayout;
    std::tie(aktualis_, osszes_) = grid_->torloGombok(this);
    javitas_ = new ui::Ures(QStringLiteral("Dátumok javítása az ünnepnapokra figyelve"), this);
    kitoltes_ = new ui::Ures(QStringLiteral("Táblázat kitöltése "), this);
    // Takes the focus by mouse alone, so Tab passes over the button that replaces the whole date
    // list.
    kitoltes_->setFocusPolicy(Qt::ClickFocus);
    for (QPushButton* b : {aktualis_, osszes_, javitas_, kitoltes_}) {
        // Keeps Enter in the dialog from pressing one of the buttons that change the dates.
        b->setAutoDefault(false);
        side->addWidget(b);
    }
    side->addStretch();
    lower->addLayout(side);
    lower->addStretch();
    grid->addLayout(lower, row++, 0, 1, 4);
    grid->addWidget(new ui::Vonal(this), row++, 0, 1, 4);

    const ui::SaveExitRow buttons = ui::saveExitRow(this);
    mentes_ = buttons.mentes;
    kilep_ = buttons.kilep;
    grid->addLayout(buttons.layout, row++, 0, 1, 4);
    grid->setColumnStretch(3, 1);

    // Clicking the option already chosen is no change of type: the name typed stays.
    connect(ogytip_, &QButtonGroup::idClicked, this, [this](int t) {
        if (t != vgytip_)
            tipusValt(t);
        else
            szinez();
    });
    connect(grid_->datumModel(), &DatumModel::edited, this, [this] { touch(); });
    connect(grid_, &DatumTabla::changed, this, [this] { touch(); });
    connect(javitas_, &QPushButton::clicked, this, &Tkgyak::javit);
    connect(kitoltes_, &QPushButton::clicked, this, &Tkgyak::kitolt);
    connect(mentes_, &QPushButton::clicked, this, &Tkgyak::ment);
    connect(kilep_, &QPushButton::clicked, this, &QDialog::reject);
    // The type field is checked on focus changes, which arrive through this filter.
    tipus_->installEventFilter(this);
    for (QLineEdit* e : {suffix_, tipus_, nap_})
        ui::passOnWhenFull(e);
}

QRadioButton* Tkgyak::option(int gytip) const {
    return qobject_cast<QRadioButton*>(ogytip_->button(gytip));
}

QString Tkgyak::kodText() const {
    return kodBox_->text() + QStringLiteral("/") + suffix_->text();
}

QStringList Tkgyak::datumok() const {
    return oszlop(*grid_->datumModel());
}

// The chosen type's option bold and blue, the others plain and black; the filing day and the
// fill button only for the types that use them.
void Tkgyak::szinez() {
    for (int t = kHavi; t <= kEgyeb; ++t) {
        QRadioButton* b = option(t);
        QFont f = b->font();
        f.setBold(t == vgytip_);
        b->setFont(f);
        b->setStyleSheet(t == vgytip_ ? QStringLiteral("color: blue;") : QStringLiteral("color: black;"));
        // Checking a button from code does not emit idClicked, so this does not lead back into
        // tipusValt.
        b->setChecked(t == vgytip_);
    }
    // The yearly type has no filing day but can still be filled, so the day field and the fill
    // button follow different conditions.
    const bool napos = vgytip_ == kHavi || vgytip_ == kNegyedeves;
    napLabel_->setVisible(napos);
    nap_->setVisible(napos);
    kitoltes_->setVisible(vgytip_ != kEgyeb);
    // Written when it differs, so a field that already shows the type keeps its caret.
    if (tipus_->text() != QString::number(vgytip_))
        tipus_->setText(QString::number(vgytip_));
    kodBox_->setText(ankod_.trimmed());
}

// Takes over a changed type and replaces both suffix and name with its proposals: type 3 gives
// "03" and the short name with " Éves", overwriting a name typed by hand. The due dates stay until
// the table is filled again. The type must be 1 to 4, as it indexes kTipusok.
void Tkgyak::tipusValt(int gytip) {
    vgytip_ = gytip;
    suffix_->setText(QStringLiteral("0") + QString::number(gytip));
    nev_->setText(brnev_ + QString::fromUtf8(kTipusok[gytip - 1].word));
    nev_->setCursorPosition(0);
    szinez();
}

bool Tkgyak::eventFilter(QObject* watched, QEvent* event) {
    if (watched == tipus_) {
        // Remembers the type held on entry, the one to go back to if the new text is not valid.
        if (event->type() == QEvent::FocusIn)
            egytip_ = vgytip_;
        else if (event->type() == QEvent::FocusOut) {
            bool ok = false;
            // An empty field fails the conversion and is refused like a number out of range. With
            // 1 on entry, 7 puts the 1 back and 2 calls tipusValt(2); leaving the 1 untouched
            // keeps suffix and name.
            const int t = tipus_->text().toInt(&ok);
            if (!ok || !ervenyesTipus(t)) {
                tipus_->setText(QString::number(egytip_));
                ui::uzen1(QStringLiteral("A típus csak 1, 2, 3 vagy 4 lehet!"));
            } else if (t != egytip_) {
                tipusValt(t);
            }
        }
    }
    // The event is passed on in every case, so the field still handles its own focus change.
    return ui::Kep::eventFilter(watched, event);
}

// Types 1 and 2 fall due on the filing day: it must name a day of a month.
bool Tkgyak::napRendben() {
    if (vgytip_ != kHavi && vgytip_ != kNegyedeves)
        return true;
    bool ok = false;
    // Empty text does not convert, so it is refused with the same message as a day out of range.
    const int n = nap_->text().toInt(&ok);
    if (ok && ervenyesNap(n))
        return true;
    ui::uzen1(QStringLiteral("A bevallás napja 1 és 99 közötti szám lehet!"));
    nap_->setFocus();
    return false;
}

// The day is checked before the table is emptied, so a refused day leaves the dates as they were.
// After that, the dates in the table are replaced, typed ones included.
void Tkgyak::kitolt() {
    if (!napRendben())
        return;
    touch();
    ui::guarded([&] {
        db::Cursor& tabla = tabla_->cursor();
        tabla.zap();
        // For the monthly type, day 20 and tax year 2024, this gives twelve dates from February
        // 2024 to January 2025. 20 April 2024 is a Saturday, so it moves to Monday the 22nd,
        // unless the calendar lists the Saturday as a working day or the Monday as a holiday.
        const auto datumok = kitoltes(vgytip_, nap_->text().toInt(), ui::g().pev, TablaNaptar(*session()));
        for (const db::Date& d : datumok)
            tabla.append({{"gydat", d}});
    });
    // The rows were changed behind the grid's back, so it must read them again, also when the fill
    // broke off halfway.
    grid_->reload();
    grid_->legalabbEgySor();
    grid_->setCurrentRowIndex(0);
}

// Moves each date in the table to a working day by the same rule the fill uses. It starts with
// atvesz, and a refusal there leaves the table unchanged.
void Tkgyak::javit() {
    if (!grid_->atvesz())
        return;
    touch();
    ui::guarded([&] {
        db::Cursor& tabla = tabla_->cursor();
        TablaNaptar naptar(*session());
        // The loop rewrites the date itself. Under an order by date a changed row could move ahead
        // or back in the walk and be met twice or passed over, so no order is set.
        tabla.setOrder("");
        for (bool ok = tabla.goTop(); ok; ok = tabla.skip()) {
            const db::Date d = tabla.date("gydat");
            if (!d.empty())
                tabla.replace("gydat", datell(d, naptar));
        }
    });
    grid_->reload();
}

// Checks the fields, gathers the dates and lets mentGyak do the saving. Until that call nothing
// outside the scratch table has been written, so an earlier return loses nothing.
void Tkgyak::ment() {
    if (!grid_->atvesz())
        return;
    if (suffix_->text().trimmed().isEmpty()) {
        ui::uzen1(QStringLiteral("Adja meg a bevallás kódját!"));
        suffix_->setFocus();
        return;
    }
    if (!napRendben())
        return;
    Gyakorisag gy;
    gy.ankod = s(ankod_);
    gy.suffix = s(suffix_->text());
    gy.gynev = s(nev_->text());
    gy.gytip = vgytip_;
    // Taken even when the day field is hidden; text that is no number gives 0.
    gy.bnap = nap_->text().toInt();
    std::vector<db::Date> datumok;
    GyakMentes r = GyakMentes::foglalt;
    // Empty for a new frequency, the loaded five-character code for a modified one.
    std::string kod = s(agykod_);
    const bool ran = ui::guarded([&] {
        db::Cursor& tabla = tabla_->cursor();
        tabla.setOrder("");
        // Blank rows of the grid are left out, so they do not become due dates.
        for (bool ok = tabla.goTop(); ok; ok = tabla.skip())
            if (!tabla.date("gydat").empty())
                datumok.push_back(tabla.date("gydat"));
        r = mentGyak(*session(), ujrek_, gy, datumok, datir_, kod);
    });
    if (!ran)
        return;
    // The dialog closes on kesz alone. Every other outcome leaves it open with its contents, and
    // the two about the code put the focus on the suffix.
    switch (r) {
    case GyakMentes::kesz:
        accept();
        return;
    case GyakMentes::nincsKod:
        ui::uzen1(QStringLiteral("Adja meg a bevallás kódját!"));
        suffix_->setFocus();
        return;
    case GyakMentes::vanMar:
        ui::uzen1(QStringLiteral("Ehhez az adónemhez van már ilyen kódú gyakoriság!"));
        suffix_->setFocus();
        return;
    case GyakMentes::foglalt:
        ui::uzen1(kFoglalt);
        return;
    case GyakMentes::torolt:
        ui::uzen12(QStringLiteral("A gyakoriságot közben más felhasználó törölte!"),
                   QStringLiteral("A változások nem kerültek mentésre."));
        return;
    }
}

// Returns when the dialog is closed and gives no result, so the caller has to read its lists
// again. The form lives on the stack, so its scratch table goes with it on return.
void tkgyak(bool uj, const QString& agykod, const QString& aankod, QWidget* parent) {
    Tkgyak form(uj, agykod, aankod, parent);
    if (form.loaded())
        form.exec();
}

}  // namespace reference
