/*
 * Edits one tax type in the list's own set of open tables and, once the row is stored, manages the
 * filing frequencies below it. A new tax type starts with the frequency section hidden; ment
 * checks the return code, saves the row and hands over to tilt1, which locks the fields and opens
 * the section. The padded code in vankod_ ties the two halves together: showFrequencies filters
 * the frequencies by it, and followFrequency filters the due dates by the frequency the cursor
 * stands on. Adding and modifying a frequency go to the tkgyak dialog, after which the grids are
 * read again.
 */
#include "reference/tkadonem.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>

#include "db/db.h"
#include "reference/datumtabla.h"
#include "reference/gyak.h"
#include "reference/sormentes.h"
#include "reference/tkgyak.h"
#include "ui/controls.h"
#include "ui/env.h"
#include "ui/globals.h"
#include "ui/gridmodel.h"
#include "ui/messages.h"
#include "ui/picker.h"

namespace reference {

namespace {

// The form's own views of the frequencies and due dates, beside the list's cursors of the same
// tables, so that the list finds its cursors as it left them.
constexpr const char* kGyak = "tkadonem_gyak";
constexpr const char* kGynap = "tkadonem_gynap";

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// A table already open under the alias is taken as it is, so its order and filter may come from
// elsewhere; callers set the order they need before they seek.
db::Cursor& openIn(db::Session& s, const char* table, const char* alias) {
    return s.isOpen(alias) ? s.cursor(alias) : s.open(table, db::OpenMode::Shared, alias);
}

}  // namespace

// The set of tables must already hold `adonem` and must outlive the form, which keeps a reference
// to it. The return types are used under their plain name, so an open `bevall` of the list is
// shared and gets its order changed.
Tkadonem::Tkadonem(db::Session& tables, bool uj, const QString& kod, QWidget* parent)
    : ui::Kep(parent, ui::Tables::shared(tables)), tables_(tables), ujrek_(uj) {
    setModal(true);
    setWindowTitle(QStringLiteral("Dorvan"));
    db::Cursor& adonem = tables.cursor("adonem");
    db::Cursor& bevall = openIn(tables, "bevall", "bevall");
    bevall.setOrder("bkod");
    db::Cursor& gyak = openIn(tables, "gyak", kGyak);
    gyak.setOrder("gyakkod");
    db::Cursor& gynap = openIn(tables, "gynap", kGynap);
    gynap.setOrder("gydat");

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(20, 14, 20, 14);
    v->setSpacing(8);
    v->addWidget(ui::heading(QStringLiteral("Adónem"), this));
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    v->addLayout(grid);
    const int em = fontMetrics().horizontalAdvance(QStringLiteral("M"));

    grid->addWidget(new ui::Szov(QStringLiteral("Adónemkód:"), this), 0, 0);
    kod_ = new QLineEdit(this);
    kod_->setMaxLength(3);
    kod_->setFixedWidth(em * 4 + 12);
    grid->addWidget(kod_, 0, 1, Qt::AlignLeft);

    grid->addWidget(new ui::Szov(QStringLiteral("Bevallás:"), this), 1, 0);
    auto* bev = new QHBoxLayout;
    bkod_ = new ui::CodeField(this);
    bkod_->setMaxLength(10);
    // The two fields have different types, so the cast gives the braced list the single element
    // type it needs.
    for (QLineEdit* e : {kod_, static_cast<QLineEdit*>(bkod_)})
        ui::passOnWhenFull(e);
    bkod_->setFixedWidth(em * 9 + 12);
    btipus_ = new ui::Leir(this);
    btipus_->setFixedWidth(em * 11 + 12);
    f3_ = new ui::F3(this);
    bev->addWidget(bkod_);
    bev->addWidget(btipus_);
    bev->addWidget(f3_);
    bev->addStretch();
    grid->addLayout(bev, 1, 1, 1, 2);

    grid->addWidget(new ui::Szov(QStringLiteral("Adónem név:"), this), 2, 0);
    nev_ = new QLineEdit(this);
    nev_->setMaxLength(100);
    nev_->setMinimumWidth(em * 36);
    grid->addWidget(nev_, 2, 1, 1, 2);
    grid->setColumnStretch(2, 1);

    const ui::SaveExitRow buttons = ui::saveExitRow(this);
    mentes_ = buttons.mentes;
    kilep_ = buttons.kilep;
    v->addLayout(buttons.layout);
    v->addWidget(new ui::Vonal(this));

    // The frequency section.
    section_ = new QWidget(this);
    auto* sv = new QVBoxLayout(section_);
    sv->setContentsMargins(0, 0, 0, 0);
    sv->addWidget(new ui::Szov(QStringLiteral("Bevallás gyakorisága:"), section_));
    auto* grids = new QHBoxLayout;
    // Both models read live cursors. A changed filter or position shows in a grid after the
    // model's refresh, which is why each filter change below is followed by one.
    gyakModel_ = new ui::CursorModel(gyak, this);
    gyakModel_->addColumn(QStringLiteral("Gyakoriság kód"), "gyakkod");
    gyakModel_->addColumn(QStringLiteral("Megnevezés"), "gynev");
    gyakGrid_ = olvasoRacs(gyakModel_, section_);
    gyakGrid_->setMinimumSize(em * 30, gyakGrid_->rowHeights() * 8 + gyakGrid_->headerHeight());
    datumModel_ = new ui::CursorModel(gynap, this);
    datumModel_->addColumn(QStringLiteral("Bevallás dátuma"), "gydat");
    datumGrid_ = datumRacs(datumModel_, section_);
    grids->addWidget(gyakGrid_, 1);
    grids->addWidget(datumGrid_);
    sv->addLayout(grids);
    auto* sb = new QHBoxLayout;
    uj_ = new ui::Uj(section_);
    uj_->setText(QStringLiteral("Új gyakoriság"));
    modositas_ = new ui::Uj(section_);
    modositas_->setText(QStringLiteral("Módosítás"));
    torles_ = new ui::Uj(section_);
    torles_->setText(QStringLiteral("Törlés"));
    kilepes_ = new ui::Uj(section_);
    kilepes_->setText(QStringLiteral("Kilépés"));
    // Not auto-default: in a dialog the first of them would look like, and act as, the button
    // Enter presses while the focus stands on a grid.
    for (QPushButton* b : {uj_, modositas_, torles_, kilepes_}) {
        b->setAutoDefault(false);
        sb->addWidget(b);
    }
    sb->addStretch();
    sv->addLayout(sb);
    v->addWidget(section_);

    // The return-type picker.
    bkod_->setList(QStringLiteral("gybevall"));
    bkod_->setLookup(tables, "bevall", "bkod", "bkod");
    bkod_->copy("btipus", btipus_);
    bkod_->setHint(f3_);
    bkod_->setNext(mentes_);
    bkod_->setCheck([this] { bkodCheck(); });
    // A picked code comes with its type, so the pair is noted as checked and bkodCheck does not
    // look it up again.
    connect(bkod_, &ui::CodeField::picked, this, [this] {
        lastBkod_ = bkod_->text();
        lastBtipus_ = btipus_->text();
    });

    connect(mentes_, &QPushButton::clicked, this, &Tkadonem::ment);
    // Leaving undoes nothing that ment or the frequency dialog has already stored; it drops what
    // stands unsaved in the fields.
    connect(kilep_, &QPushButton::clicked, this, &QDialog::reject);
    connect(kilepes_, &QPushButton::clicked, this, &QDialog::reject);
    connect(uj_, &QPushButton::clicked, this, &Tkadonem::ujGyak);
    connect(modositas_, &QPushButton::clicked, this, &Tkadonem::modositas);
    connect(torles_, &QPushButton::clicked, this, &Tkadonem::torles);
    // The date grid has no selection logic of its own: each move in the frequency grid sets its
    // filter anew.
    connect(gyakGrid_, &ui::CursorGrid::currentRecordChanged, this, &Tkadonem::followFrequency);

    // Frequencies hang on a stored code, so a new tax type shows none until ment has saved it.
    if (uj) {
        section_->hide();
        kod_->setFocus();
    } else {
        adonem.setOrder("ankod");
        if (adonem.seek(kod.toStdString()) && !adonem.eof()) {
            // The record number goes to saveRow later, to name the row being modified.
            recno_ = adonem.recno();
            vankod_ = q(adonem.text("ankod"));
            nev_->setText(ui::rightTrimmed(adonem.text("annev")));
            bkod_->setText(ui::rightTrimmed(adonem.text("bkod")));
            if (bevall.seek(adonem.text("bkod")))
                btipus_->setText(ui::rightTrimmed(bevall.text("btipus")));
        } else {
            // When the row is not found, recno_ stays 0 and the fields stay empty, but the code
            // passed in still selects the frequencies.
            vankod_ = kod;
        }
        // Trimmed for display; vankod_ keeps its blanks because the filter compares the full
        // width.
        kod_->setText(vankod_.trimmed());
        // The code of an existing tax type is the key its frequencies refer to, so it cannot be
        // retyped.
        kod_->setEnabled(false);
        // What was loaded counts as checked, so leaving the field unchanged costs no lookup.
        lastBkod_ = bkod_->text();
        lastBtipus_ = btipus_->text();
        nev_->setCursorPosition(0);
        showFrequencies();
        bkod_->setFocus();
    }
}

// Closes the form's two private views. `adonem` and `bevall` stay open in the list's set.
Tkadonem::~Tkadonem() {
    for (const char* alias : {kGyak, kGynap})
        if (tables_.isOpen(alias))
            tables_.close(alias);
}

// Fills in the return type's name, or tells that the code is unknown. It does not stop a save by
// itself: ment looks the code up again.
void Tkadonem::bkodCheck() {
    const QString code = bkod_->text().trimmed();
    if (code.isEmpty()) {
        ui::uzen1(QStringLiteral("Adja meg a bevallást!"));
        return;
    }
    // Both texts are compared because a failed lookup clears the type but keeps the last good
    // pair. After A with type X, an unknown B empties the box; retyping A matches the code but not
    // the type, so the lookup runs and X returns.
    if (bkod_->text() == lastBkod_ && btipus_->text() == lastBtipus_)
        return;
    ui::guarded([&] {
        db::Cursor& bevall = tables_.cursor("bevall");
        bevall.setOrder("bkod");
        if (bevall.seek(code.toStdString())) {
            btipus_->setText(ui::rightTrimmed(bevall.text("btipus")));
            lastBkod_ = bkod_->text();
            lastBtipus_ = btipus_->text();
        } else {
            btipus_->clear();
            ui::uzen1(QStringLiteral("Ilyen bevallás nincs!"));
        }
    });
}

// The database work inside guarded just records its result; messages and focus changes follow
// afterwards, in the order return code, duplicate, save outcome. A failure at any point leaves the
// form open with what was typed.
void Tkadonem::ment() {
    const QString code = kod_->text().trimmed();
    if (code.isEmpty()) {
        ui::uzen1(QStringLiteral("Adja meg az adónem kódját!"));
        kod_->setFocus();
        return;
    }
    bool bevallFound = false;
    bool duplicate = false;
    // An early return from the lambda leaves this value standing, but the flags set there are
    // tested first, so it is not reported as a lock.
    SaveOutcome r = SaveOutcome::locked;
    const bool ran = ui::guarded([&] {
        db::Cursor& bevall = tables_.cursor("bevall");
        // The order is set before each seek because the cursor belongs to the shared set.
        bevall.setOrder("bkod");
        bevallFound = bevall.seek(bkod_->text().trimmed().toStdString());
        if (!bevallFound)
            return;
        db::Cursor& adonem = tables_.cursor("adonem");
        adonem.setOrder("ankod");
        // Asked for a new row alone, since a modified row would find itself. saveRow can still
        // report a duplicate, which ends in the same message.
        if (ujrek_ && adonem.seek(code.toStdString())) {
            duplicate = true;
            return;
        }
        // Codes are stored three characters wide: "7" becomes "7" and two blanks.
        const std::string stored = code.leftJustified(3, ' ').toStdString();
        r = saveRow(adonem, RowKey{"ankod", "ankod", stored}, ujrek_, recno_,
                    {{"annev", nev_->text().toStdString()}, {"bkod", bkod_->text().trimmed().toStdString()}});
        if (r == SaveOutcome::duplicate)
            duplicate = true;
        else if (r == SaveOutcome::saved)
            vankod_ = QString::fromStdString(stored);
    });
    if (!ran)
        return;
    if (!bevallFound) {
        ui::uzen1(QStringLiteral("Ilyen bevalláskód nincs!"));
        bkod_->setFocus();
        return;
    }
    if (duplicate) {
        ui::uzen1(QStringLiteral("Ilyen adónem kód már van!"));
        kod_->setFocus();
        return;
    }
    // tell gives false for an outcome that does not let the form go on; the fields then stay open
    // for another try.
    if (!tell(r))
        return;
    tilt1();
}

// The frequency state: the tax type's fields locked, its frequencies open for work.
void Tkadonem::tilt1() {
    // The frequencies now listed belong to this code, so it must not change under them.
    kod_->setEnabled(false);
    bkod_->setEnabled(false);
    nev_->setEnabled(false);
    // With the button gone, a row just added cannot be saved as new a second time.
    mentes_->hide();
    f3_->hide();
    showFrequencies();
    section_->show();
    gyakGrid_->setFocus();
}

// Expects vankod_ to be set. It returns the frequency cursor to the first matching row, so the
// earlier selection is lost.
void Tkadonem::showFrequencies() {
    const std::string ankod = vankod_.leftJustified(3, ' ', true).toStdString();
    db::Cursor& gyak = tables_.cursor(kGyak);
    // The code is captured by value because the filter stays on the cursor after this function
    // returns.
    gyak.setFilter([ankod](const db::Record& r) { return r.text("ankod") == ankod; });
    gyak.goTop();
    gyakModel_->refresh();
    // The names whole, however long the return type's name makes them.
    gyakGrid_->fitColumnsToContents({0, 1});
    // The minimum width can grow but not shrink, so a later list with shorter names does not
    // narrow the grid.
    gyakGrid_->setMinimumWidth(std::max(gyakGrid_->minimumWidth(), gyakGrid_->widthForColumns()));
    gyakGrid_->followCursor();
    // Comes last because it reads the row on which goTop has left the frequency cursor.
    followFrequency();
}

// An empty result means there is no usable current row: past the end, no record, or a deleted one.
// Otherwise the code comes untrimmed, fit for comparing with the field in the due dates.
QString Tkadonem::currentGyakkod() const {
    db::Cursor& gyak = tables_.cursor(kGyak);
    if (gyak.eof() || gyak.recno() == 0 || gyak.deleted())
        return QString();
    return q(gyak.text("gyakkod"));
}

void Tkadonem::followFrequency() {
    const std::string kod = currentGyakkod().toStdString();
    db::Cursor& gynap = tables_.cursor(kGynap);
    // Without the test for an empty code, rows whose own code is empty would match when no
    // frequency is current.
    gynap.setFilter([kod](const db::Record& r) { return !kod.empty() && r.text("gyakkod") == kod; });
    gynap.goTop();
    datumModel_->refresh();
    datumGrid_->followCursor();
}

// The dialog gives no result back, so the list is read again even when it was cancelled.
void Tkadonem::ujGyak() {
    tkgyak(true, QString(), vankod_, this);
    showFrequencies();
    gyakGrid_->setFocus();
}

void Tkadonem::modositas() {
    const QString kod = currentGyakkod();
    if (kod.isEmpty())
        return;
    // The tax code is left empty because the dialog takes it from the first three characters of
    // the frequency code.
    tkgyak(false, kod, QString(), this);
    db::Cursor& gyak = tables_.cursor(kGyak);
    gyakModel_->refresh();
    // The filter is kept here, unlike after adding, so the modified row stays current; the cursor
    // goes to the top when it stands past the last row.
    if (gyak.eof())
        gyak.goTop();
    gyakModel_->refresh();
    gyakGrid_->followCursor();
    followFrequency();
    gyakGrid_->setFocus();
}

// Deletes a frequency together with its due dates, the dates first. Nothing is deleted unless both
// the frequency's record and the whole date table can be locked.
void Tkadonem::torles() {
    const QString kod = currentGyakkod();
    if (kod.isEmpty()) {
        ui::uzen1(QStringLiteral("Álljon rá a törlendő gyakoriságra!"));
        gyakGrid_->setFocus();
        return;
    }
    if (!ui::uzen22h(QStringLiteral("Biztosan törölni szeretné a ") + kod.trimmed() + QStringLiteral(" kódú gyakoriságot?"),
                     QString()))
        return;
    ui::guarded([&] {
        db::Cursor& gyak = tables_.cursor(kGyak);
        db::Cursor& gynap = tables_.cursor(kGynap);
        // Kept so that the locked row can be found again after the dates are gone.
        const uint32_t rec = gyak.recno();
        if (!gyak.lockRecord(rec)) {
            ui::uzen12(QStringLiteral("A törléshez az állományok kizárólagos használata szükséges!"),
                       QStringLiteral("Jelenleg az állományok foglaltak."));
            return;
        }
        // Unlocks when the scope ends, so the early return below releases the record too.
        Unlocker gyakLock{gyak};
        if (!gynap.lockTable()) {
            ui::uzen1(QStringLiteral("Az állomány foglalt!"));
            return;
        }
        {
            Unlocker datesLock{gynap};
            std::vector<uint32_t> dates;
            // Walks the rows that followFrequency's filter lets through, so that filter must still
            // stand on the frequency being deleted. The record numbers are gathered first, so the
            // walk does not depend on where a deletion leaves the cursor.
            for (bool ok = gynap.goTop(); ok; ok = gynap.skip())
                dates.push_back(gynap.recno());
            for (uint32_t d : dates)
                if (gynap.go(d))
                    gynap.deleteRecord();
        }
        if (gyak.go(rec) && !gyak.deleted())
            gyak.deleteRecord();
    });
    // Runs after a refused lock as well, so the grids show the tables' present state.
    showFrequencies();
    gyakGrid_->setFocus();
}

// Takes the texts from the model, so it gives the rows shown, with column 0 as code and column 1
// as name.
QStringList Tkadonem::gyakok() const {
    QStringList out;
    for (int r = 0; r < gyakModel_->rowCount(); ++r)
        out << gyakModel_->index(r, 0).data().toString() + QStringLiteral("|") + gyakModel_->index(r, 1).data().toString();
    return out;
}

QStringList Tkadonem::datumok() const {
    return oszlop(*datumModel_);
}

void tkadonem(db::Session& tables, bool uj, const QString& kod, QWidget* parent) {
    std::unique_ptr<Tkadonem> form;
    // When construction fails under guarded, no form is shown. Otherwise the form is destroyed on
    // return, which closes its views before the list goes on.
    if (!ui::guarded([&] { form = std::make_unique<Tkadonem>(tables, uj, kod, parent); }))
        return;
    form->exec();
}

}  // namespace reference
