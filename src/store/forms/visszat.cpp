/*
 * Restores a backup into the program folder from a modal form. start() reads the marker at the
 * chosen location, refuses what it cannot use and asks for confirmation, then vissza() does the
 * work: the archive is tested, extracted into a scratch folder and handed to store::putInPlace.
 * The order matters, because the live data folders stay untouched until putInPlace runs, and from
 * then on the scratch folder holds the record that tellStoppedRestores reports from. A refusal or
 * failure leaves the form open for another try, while success closes it and ends the program.
 */
#include "store/forms/visszat.h"

#include <QDir>
#include <QHBoxLayout>
#include <QPushButton>

#include <utility>

#include "db/db.h"
#include "platform/process.h"
#include "store/folders.h"
#include "store/forms/paths.h"
#include "ui/controls.h"
#include "ui/ending.h"
#include "ui/env.h"
#include "ui/globals.h"
#include "ui/messages.h"

namespace store::forms {

// The base panel has already filled the upper rows of the grid, so the line and the buttons are
// appended at nextRow_. The tab order likewise carries on from the base's archiver box.
Visszat::Visszat(db::Session& tables, QWidget* parent)
    : MentPanel(tables, Kind::restore, QStringLiteral("Visszatöltés"), parent) {
    grid_->addWidget(new ui::Vonal(this), nextRow_++, 0, 1, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    vissza_ = new ui::Ures(QStringLiteral("&Visszatöltés"), this);
    kilep_ = new ui::Kilep(this);
    for (QPushButton* b : {vissza_, kilep_}) {
        b->setMinimumWidth(110);
        // Without this Qt makes push buttons in a dialog react to Enter, and Enter in a field
        // could start the restore.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    grid_->addLayout(buttons, nextRow_++, 0, 1, 3);
    setTabOrder(archiverBox(), vissza_);
    setTabOrder(vissza_, kilep_);

    connect(vissza_, &QPushButton::clicked, this, &Visszat::start);
    connect(kilep_, &QPushButton::clicked, this, &QDialog::reject);
}

// The `beall` table is closed first, and the base's own closing step runs after it.
void Visszat::closingStep() {
    if (tables_.isOpen("beall"))
        tables_.close("beall");
    MentPanel::closingStep();
}

void Visszat::start() {
    const std::optional<Location> loc = location(QStringLiteral("Adja meg a visszatöltés helyét!"));
    if (!loc)
        return;
    // An empty path skips the look-up and gives the same blank result as a location without a
    // marker, so both end in the first refusal below.
    const store::MarkerRead found = loc->path.isEmpty() ? store::MarkerRead{}
                                                        : store::readMarker(loc->path.toStdString());
    if (!found.present) {
        ui::uzen1(QStringLiteral("A megadott helyen nincs mentett adat!"));
        return;
    }
    if (!found.readable) {
        ui::uzen1(QStringLiteral("Olvasási hiba!"));
        return;
    }
    const store::Marker& m = found.marker;
    // Checked before anything else in the marker is shown or used, since the other fields mean
    // nothing in another program's backup.
    if (!m.ours()) {
        ui::uzen1(QStringLiteral("A mentés nem ebből a programból készült!"));
        return;
    }
    const QString company = m.allCompanies() ? QStringLiteral("összes") : latin(m.ceg);
    if (!ui::uzen23h(QStringLiteral("A visszatöltendő ügyfél: ") + company,
                     QStringLiteral("Program: Dorvan   Mentés időpontja: ") + latin(m.dayText()),
                     QStringLiteral("Visszatöltés indítása?")))
        return;
    // vissza() has already told the reason, so nothing more is said here and the form stays open.
    if (!vissza(*loc, m))
        return;
    ui::uzen12(QStringLiteral("Visszatöltés befejeződött."), QStringLiteral("Indítsa újra a programot"));
    accept();
    ui::endProgram();
}

namespace {

const QString kNemTortent = QStringLiteral("Az adatok nem változtak.");

// Deletes the scratch folder on every early return of vissza(). An empty path means there is
// nothing to delete, either because no folder was made yet or because ownership was given up on
// purpose.
struct Scratch {
    std::string path;
    ~Scratch() {
        if (!path.empty())
            store::removeScratchFolder(path);
    }
};

}  // namespace

bool Visszat::vissza(const Location& loc, const store::Marker& m) {
    const ui::Globals& g = ui::g();
    if (!QDir(g.pakonyv).exists() || !makeCurrent(g.pakonyv)) {
        ui::uzen1(QStringLiteral("A könyvtár nem létezik: ") + g.pakonyv);
        return false;
    }
    // Only a backup of one company and one year has to match the open company-year; a backup of
    // all companies or of all years skips this test. The open code is padded to three characters
    // because the marker's code has that width: "12" becomes "12 " before the comparison.
    if (!m.allCompanies() && !m.allYears()) {
        QString open = g.pvkod.left(3);
        open = open.leftJustified(3, QLatin1Char(' '));
        if (latin(m.ceg) != open || m.taxYear() != g.pev) {
            ui::uzen12(QStringLiteral("A mentés nem az aktuális cég adataiból készült."),
                       QStringLiteral("Lépjen be abba a cégbe, aminek adatait vissza szeretné tölteni"));
            return false;
        }
    }
    const std::string location = loc.path.toStdString();
    // Looked up with the extension of the chosen archiver, so an archive made by another one
    // counts as missing, which is why the message names both causes.
    if (!store::findArchive(location, m, archiverChoice())) {
        ui::uzen1(QStringLiteral("Nincs mentett file, vagy nem ezzel a tömörítővel lett a file mentve!"));
        return false;
    }
    const store::Archiver& a = store::archiver(archiverChoice());
    if (!platform::programFound(QString::fromLatin1(a.program))) {
        ui::uzen1(QString::fromUtf8(a.missing));
        return false;
    }

    // The archive is tested, then extracted beside the data sets; only a complete extraction
    // takes the place of the data, so that any failure leaves every file as it was.
    const std::string pakonyv = path(g.pakonyv);
    const std::string archive = store::archiveName(location, m);
    Scratch scratch;
    // The test writes no scratch folder yet, so a damaged archive is refused before anything is
    // created on the disk.
    const platform::Run test = runArchiver(store::testArguments(archiverChoice(), storeMedium(), archive), g.pakonyv);
    if (!test.started) {
        ui::uzen1(QString::fromUtf8(a.missing));
        return false;
    }
    if (!test.succeeded()) {
        ui::uzen12(QStringLiteral("A mentés sérült vagy hiányos, a visszatöltés nem történt meg!"), kNemTortent);
        return false;
    }
    if (!ui::guarded([&] { scratch.path = store::makeScratchFolder(pakonyv); }))
        return false;
    const platform::Run extraction = runArchiver(store::restoreArguments(archiverChoice(), storeMedium(), archive),
                                                 QString::fromStdString(scratch.path));
    // Covers an archiver that broke off half-way as well; the partial extraction goes with the
    // scratch folder when `scratch` is destroyed.
    if (!extraction.succeeded()) {
        ui::uzen12(QStringLiteral("A mentés nem bontható ki (sérült a mentés, vagy megtelt a lemez), a "
                                  "visszatöltés nem történt meg!"),
                   kNemTortent);
        return false;
    }
    const std::vector<std::string> folders = store::extractedDataFolders(scratch.path, m);
    // Empty also when the extraction holds anything unexpected beside the data folders, so a
    // partly fitting archive is refused as a whole.
    if (folders.empty()) {
        ui::uzen12(QStringLiteral("A mentésben nincsenek meg a visszatöltendő adatok, a visszatöltés nem történt meg!"),
                   kNemTortent);
        return false;
    }
    if (m.allCompanies() && m.allYears() && tables_.isOpen("beall"))
        tables_.close("beall");
    // From here the scratch folder keeps what it records: a restore stopped part-way is told of
    // at the next start, with the data folders it took out of their place.
    const std::string putting = std::exchange(scratch.path, std::string());
    // After a failure stoppedRestores decides what becomes of the folder. If it lists nothing, no
    // restore is left half done and the scratch folder can go. Otherwise the folder is kept,
    // because it holds the record and the data already taken out of their place, and the user is
    // told.
    if (!ui::guarded([&] { store::putInPlace(putting, pakonyv, folders, {m, loc.shown.toStdString()}); })) {
        if (store::stoppedRestores(pakonyv).empty())
            store::removeScratchFolder(putting);
        else
            tellStoppedRestores(pakonyv);
        return false;
    }
    // The restored data sets have no index files; the others the marker covers are rebuilt too.
    store::removeIndexFiles(store::restoreIndexFiles(pakonyv, m));
    // Deletes every scratch folder of the program folder, including the one just used with the
    // replaced data in it, so it may run only after putInPlace has succeeded.
    store::removeRestoreCopies(pakonyv);
    return true;
}

// Shows one message per unfinished restore, for example 2 of 5 data folders restored and the other
// three as they were before. The call to stoppedRestores also clears away scratch folders whose
// restore turns out to be complete.
void tellStoppedRestores(const std::string& pakonyv) {
    for (const store::StoppedRestore& r : store::stoppedRestores(pakonyv)) {
        const store::Marker& m = r.of.marker;
        const QString whose = m.allCompanies() ? QStringLiteral("Az összes ügyfél")
                                               : QStringLiteral("A ") + latin(m.ceg).trimmed() + QStringLiteral(" kódú ügyfél");
        ui::uzen13(whose + QStringLiteral(" ") + latin(m.dayText()) + QStringLiteral(" napi mentésének visszatöltése (") +
                       QString::fromStdString(r.of.location) + QStringLiteral(") félbeszakadt."),
                   QStringLiteral("A mentés ") + QString::number(r.folders) + QStringLiteral(" adatmappájából ") +
                       QString::number(r.restored) + QStringLiteral(" került vissza, a többi a visszatöltés előtti."),
                   QStringLiteral("A visszatöltés újbóli elindítása befejezi."));
    }
}

void visszat(db::Session& tables, QWidget* parent) {
    Visszat form(tables, parent);
    // The base panel may fail to open what it needs while it is constructed; the form is then
    // dropped without being shown.
    if (form.opened())
        form.exec();
}

}  // namespace store::forms
