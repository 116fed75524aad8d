/*
 * Runs a backup from the user's choices to the finished archive. start leads: it resolves the
 * location, checks the archiver, asks before anything is deleted, then calls torles to clear or
 * create the folder and mentes to write the marker and run the archiver. The choices themselves
 * (medium, drive, path, archiver) live in the base panel and are read through its accessors.
 * mentes closes the shared tables and the container and does not reopen them, so the caller has to
 * expect them closed after the form.
 */
#include "store/forms/ment.h"

#include <QDir>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>

#include <filesystem>

#include "db/db.h"
#include "platform/drives.h"
#include "platform/process.h"
#include "store/folders.h"
#include "store/forms/paths.h"
#include "ui/controls.h"
#include "ui/env.h"
#include "ui/globals.h"
#include "ui/messages.h"

namespace store::forms {

namespace {

// The question that describes the backup found at a location.
bool askOverFound(const store::Marker& m, const QString& shown) {
    QString line1 = QStringLiteral("A mentés helyén");
    line1 += m.allCompanies() ? QStringLiteral(" az összes ügyfél ")
                              : QStringLiteral(" a ") + latin(m.ceg) + QStringLiteral(" sorszámú ügyfél ");
    if (m.allYears())
        line1 += QStringLiteral("összes évi adatainak mentése található.");
    else if (m.ev == "ii")
        line1 += QStringLiteral("adatainak mentése található.");
    else
        line1 += latin(m.ev) + QStringLiteral(" évi adatainak mentése található.");
    // The time of the backup follows in both cases; only the part before it depends on whether the
    // marker is this program's.
    const QString line2 = (m.ours() ? QStringLiteral("Program: Dorvan  ")
                                    : QStringLiteral("NEM EBBŐL A PROGRAMBÓL KÉSZÜLT MENTÉS található!")) +
                          QStringLiteral("Mentés időpontja: ") + latin(m.dayText());
    return ui::uzen23h(line1, line2,
                       QStringLiteral("Törölhető a megadott helyen (") + shown + QStringLiteral(") szereplő összes file?"));
}

const QString kNincsMappa = QStringLiteral("A megadott mappa nem létezik: ");

}  // namespace

Ment::Ment(db::Session& tables, const QString& mode, QWidget* parent)
    : MentPanel(tables, Kind::backup, ui::g().pvkod + QStringLiteral(" ügyfél adatainak mentése!"), parent), mode_(mode) {
    // The floppy's clearing button, in a frame.
    auto* frame = new QFrame(floppyPage_);
    frame->setFrameShape(QFrame::StyledPanel);
    auto* fl = new QHBoxLayout(frame);
    fl->setContentsMargins(6, 4, 6, 4);
    floppy_ = new ui::Ures(QStringLiteral("Floppy lemez törlése (2.,3. stb lemezek )"), frame);
    fl->addWidget(floppy_);
    floppyPage_->layout()->addWidget(frame);
    // The cast relies on the base panel having given floppyPage_ a QHBoxLayout. The stretch takes
    // up the spare width, so the frame stays next to the drive controls.
    static_cast<QHBoxLayout*>(floppyPage_->layout())->addStretch();

    // nextRow_ goes on from the rows the base panel has filled; each row added here must advance
    // it, or the next one lands in the same cells.
    grid_->addWidget(new ui::Vonal(this), nextRow_++, 0, 1, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    mentes_ = new ui::Mentes(this);
    kilep_ = new ui::Kilep(this);
    for (QPushButton* b : {mentes_, kilep_}) {
        b->setMinimumWidth(110);
        // In a QDialog an auto-default button can be pressed by Enter in another control. Here
        // Enter belongs to the digit boxes, which move on to the next control, and must not start
        // a backup.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    grid_->addLayout(buttons, nextRow_++, 0, 1, 3);
    // Each call places its second widget right after its first, so the calls have to follow the
    // chain from front to back.
    setTabOrder(archiverBox(), mentes_);
    setTabOrder(mentes_, kilep_);
    setTabOrder(kilep_, floppy_);

    connect(mentes_, &QPushButton::clicked, this, &Ment::start);
    connect(kilep_, &QPushButton::clicked, this, &QDialog::reject);
    connect(floppy_, &QPushButton::clicked, this, &Ment::clearFloppy);
}

void Ment::start() {
    // When location gives nothing it has already shown the message and set the focus, so the form
    // just stays open.
    const std::optional<Location> loc = location(QStringLiteral("Adja meg a mentés helyét!"));
    if (!loc)
        return;
    // Without its archiver the backup cannot be made: the old one at the location stays.
    const store::Archiver& a = store::archiver(archiverChoice());
    if (!platform::programFound(QString::fromLatin1(a.program))) {
        ui::uzen1(QString::fromUtf8(a.missing));
        return;
    }
    // An empty path means that the drive does not exist, so there is no folder to read a marker
    // from.
    const store::MarkerRead found = loc->path.isEmpty() ? store::MarkerRead{}
                                                        : store::readMarker(loc->path.toStdString());
    if (found.present) {
        // A marker that is there but cannot be read stops the backup, because the question could
        // not say what would be deleted.
        if (!found.readable) {
            ui::uzen1(QStringLiteral("Olvasási hiba!"));
            return;
        }
        if (!askOverFound(found.marker, loc->shown))
            return;
    } else if (!ui::uzen23h(QStringLiteral("A megadott helyen (") + loc->shown + QStringLiteral(")"),
                            QStringLiteral("levő összes file törlésre kerül!"), QStringLiteral("Folytatja a mentés?"))) {
        return;
    }
    // Up to here nothing has been deleted or created. A false from torles leaves the form open for
    // another location.
    if (!torles(*loc))
        return;
    mentes(*loc);
    // The form closes after mentes however it ended; mentes has shown its own message by then.
    accept();
}

bool Ment::torles(const Location& loc) {
    if (loc.exists) {
        store::clearBackups(loc.path.toStdString());
        return true;
    }
    // On the floppy medium a missing folder is final; only for the folder medium is creating it
    // offered.
    if (medium() == 1) {
        ui::uzen1(kNincsMappa + loc.shown);
        return false;
    }
    if (!ui::uzen22h(kNincsMappa + loc.shown, QStringLiteral("Szeretné létrehozni?")))
        return false;
    // An empty path has no drive behind it and is refused before mkpath, which would also create
    // missing parent folders.
    if (loc.path.isEmpty() || !QDir().mkpath(loc.path)) {
        ui::hibajelentes(db::Error(db::ErrorCode::Io, loc.shown.toStdString(), "A mappa nem hozható létre"));
        return false;
    }
    return true;
}

void Ment::mentes(const Location& loc) {
    ui::Globals& g = ui::g();
    if (!QDir(g.pakonyv).exists()) {
        ui::uzen1(QStringLiteral("A könyvtár nem létezik: ") + g.pakonyv);
        return;
    }
    const std::string location = loc.path.toStdString();
    const std::string ckod = g.pvkod.toStdString();
    // Writing the marker comes before the tables are closed, so a location that cannot be written
    // ends the backup while the session is still intact.
    if (!store::writeMarker(location, store::markerText(ckod, g.pev, db::Date::today()))) {
        ui::uzen1(QStringLiteral("Lemez írási hiba!"));
        return;
    }
    const std::string archive = store::archiveName(location, ckod, g.pev);
    // A name relative to pakonyv, where the archiver is run: company 001 and year 2019 give
    // "00119". The local name hides the function store::dataFolder, which would return the whole
    // path.
    const std::string dataFolder = ckod + store::year4(g.pev).substr(2, 2);
    const std::vector<std::string> args = store::backupArguments(archiverChoice(), storeMedium(), archive, dataFolder);

    // Has to come before closeAll, since it writes through the settings table that is open in
    // tables_.
    storeSettings();
    tables_.closeAll();
    tables_.closeContainer();
    // The archiver reads the files themselves: what a killed instance left half-written goes first.
    ui::quietly([&] { db::settleFolder(store::withSeparator(path(g.pakonyv)) + dataFolder); });

    const platform::Run run = runArchiver(args, g.pakonyv);
    if (!run.started) {
        // start has already looked for the program, but launching it can still fail, so the same
        // message is shown here.
        ui::uzen1(QString::fromUtf8(store::archiver(archiverChoice()).missing));
        return;
    }
    if (!run.succeeded()) {
        // What the archiver left is no backup: the location holds none now, and says so.
        store::clearBackups(location);
        // With the error_code overload a failed query does not throw; full then stays false and
        // the general message is shown.
        std::error_code ec;
        const std::filesystem::space_info room = std::filesystem::space(location, ec);
        const bool full = !ec && room.available < 64 * 1024;
        ui::uzen12(QStringLiteral("A mentés nem sikerült, a tömörítő program hibát jelzett!"),
                   full ? QStringLiteral("A mentés helyén megtelt a lemez; ott most nincs használható mentés.")
                        : QStringLiteral("A mentés helyén most nincs használható mentés."));
    }
}

void Ment::storeSettings() {
    ui::quietly([&] {
        // The returns in here leave only the lambda, so the settings table is still closed after
        // it.
        if (!tables_.isOpen("beall"))
            return;
        db::Cursor& c = tables_.cursor("beall");
        if (!c.goTop())
            return;
        const QString folder = folderText();
        // Blanks at either end do not count as a difference. When all three settings match, the
        // table is neither locked nor written.
        const bool same = QString::fromStdString(c.text("meghajt")).trimmed() == drive() &&
                          QString::fromStdString(c.text("mentm")).trimmed() == folder.trimmed() &&
                          static_cast<int>(c.number("mentpr")) == archiverChoice();
        // A refused lock means the choices are not remembered this time; the backup goes on
        // without a message.
        if (same || !c.lockTable())
            return;
        c.replace({{"meghajt", drive().toStdString()},
                   {"mentm", folder.left(30).toStdString()},
                   {"mentpr", static_cast<double>(archiverChoice())}});
        c.unlockAll();
    });
    if (tables_.isOpen("beall"))
        tables_.close("beall");
}

void Ment::clearFloppy() {
    const QString d = drive();
    if (!ui::uzen22h(QStringLiteral("Biztosan törölni akarja a ") + d + QStringLiteral(" lemez tartalmát?"), QString()))
        return;
    // Only the first character of the drive text, its letter, is looked up; "A:" asks for A. No
    // folder for that letter ends in the message and nothing is deleted.
    const std::optional<QString> folder = platform::driveFolder(d.at(0));
    if (!folder) {
        ui::uzen1(kNincsMappa + d);
        return;
    }
    store::clearBackups(folder->toStdString());
    ui::uzen1(QStringLiteral("A törlés kész!"));
}

void ment(db::Session& tables, const QString& mode, QWidget* parent) {
    Ment form(tables, mode, parent);
    // When the settings table could not be opened, the constructor has already reported it, and
    // the form goes out of scope without being shown.
    if (form.opened())
        form.exec();
}

}  // namespace store::forms
