/*
 * Runs the backup and restore forms against the real archivers, 7za and arj, on a company-year
 * built in a temporary program folder. OpenYear makes the data set and holds its container open;
 * showForm, setFolder and backUp then work the form as a clerk would. A click on the main button
 * does the whole job before it returns, so the answers to its questions have to be queued in
 * ScriptedMessages beforehand. Success and failure are judged by the messages, by whether the form
 * closed and the program was ended, and by comparing the folders' files byte for byte before and
 * after.
 */
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include "formtest.h"
#include "testutil.h"
#include "store/folders.h"
#include "store/progtables.h"
#include "store/forms/ment.h"
#include "store/forms/visszat.h"
#include "store/mentes.h"
#include "store/reindex.h"
#include "ui/ending.h"
#include "ui/globals.h"
#include "ui/messages.h"

namespace fs = std::filesystem;
using formtest::linesOf;
using formtest::ProgramFolder;

namespace {

// The refusal of the medium box; the next one belongs to the archiver box, which has four choices.
const QString kNoDigit2 = QStringLiteral("Válasszon a felsoroltak közül (1-2)");
const QString kNoDigit4 = QStringLiteral("Válasszon a felsoroltak közül (1-4)");

// The open company-year 001/2026 with a client in it, as the menu finds it.
struct OpenYear {
    // Must stay the first member: folder is initialised from it. On the way out tables goes first,
    // before the program folder is cleaned up.
    ProgramFolder prog;
    std::string folder;
    db::Session tables;
    // The order matters: the settings tables and the data set are made first, the client is added
    // through a session of its own, the globals are pointed at the folder, and the container is
    // opened last. From then on tables holds the data set, and a backup has to release it.
    OpenYear() : folder(prog.dataFolder("001", 2026)) {
        store::createbe(prog.path(), "128", 2026);
        formtest::makeDataSet(folder);
        addClient("001", "Első Ügyfél Kft.");
        ui::g().pvkod = QStringLiteral("001");
        ui::g().pev = 2026;
        ui::g().pkonyv = QString::fromStdString(folder);
        QDir::setCurrent(ui::g().pkonyv);
        tables.openContainer(folder + "dbbev.dbc");
    }
    // Uses a session of its own for each call. The tests call it while tables doesn't have the
    // container open, so they close that first.
    void addClient(const std::string& ukod, const std::string& unev) {
        db::Session s;
        s.open(folder + "ugyfel.dbf").append({{"ukod", ukod}, {"unev", unev}});
    }
};

// Read in binary, so the bytes aren't translated. A file that can't be opened gives an empty
// string, the same as an empty file.
std::string bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The files a backup takes from a data folder, with their bytes.
std::map<std::string, std::string> tableFiles(const std::string& folder) {
    // A map, so that two folders compare equal whatever order the directory lists their files in.
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        const std::string ext = e.path().extension().string();
        // Tables, memo files and whatever starts with "dbbev."; the tables' .cdx index files are
        // left out. The extensions are matched in lower case, and subfolders aren't entered.
        if (ext == ".dbf" || ext == ".fpt" || name.rfind("dbbev.", 0) == 0)
            out[name] = bytes(e.path().string());
    }
    return out;
}

// The backup waits for its archiver: what it leaves passes the archiver's own test at once.
bool archiveComplete(const QString& program, const QString& archive) {
    // Asked first, so that a backup that made nothing fails without a process being started.
    if (!QFileInfo::exists(archive))
        return false;
    QProcess test;
    // With no input to read, an archiver that stops to ask something gets an end of file and can't
    // hang the test.
    test.setStandardInputFile(QProcess::nullDevice());
    test.start(program, {QStringLiteral("t"), archive});
    // An archiver that isn't installed, crashes, takes over 30 seconds or reports an error all
    // count as an incomplete archive.
    return test.waitForFinished(30000) && test.exitStatus() == QProcess::NormalExit && test.exitCode() == 0;
}

// The backup form takes a second argument that the restore form doesn't have. With if constexpr
// the branch that doesn't fit the form is never compiled for it.
template <class Form>
std::unique_ptr<Form> showForm(db::Session& tables) {
    std::unique_ptr<Form> form;
    if constexpr (std::is_same_v<Form, store::forms::Ment>)
        form = std::make_unique<Form>(tables, QStringLiteral("A"));
    else
        form = std::make_unique<Form>(tables);
    form->show();
    // Focus checks need an active window.
    QApplication::setActiveWindow(form.get());
    return form;
}

// The old text is selected first, so typing replaces it. In a one-digit box the new digit fills
// the box, which may move the focus on by itself.
void type(QLineEdit* box, const QString& text) {
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, text);
}

// The medium is set first because the path box is shown only for medium 2, the folder. The closing
// Tab leaves the archiver box, so its value is taken over before any button is clicked.
void setFolder(store::forms::MentPanel& form, const QString& folder, int archiver) {
    type(form.mediumBox(), QStringLiteral("2"));
    QTest::keyClick(form.mediumBox(), Qt::Key_Tab);
    type(form.pathBox(), folder);
    type(form.archiverBox(), QString::number(archiver));
    QTest::keyClick(form.archiverBox(), Qt::Key_Tab);
}

// A backup of the open year onto folder through the form, its question answered yes; whether the
// form closed with a whole archive made.
bool backUp(db::Session& tables, ui::ScriptedMessages& m, const QString& folder, int archiver, const QString& program,
            const QString& archive) {
    // One answer is queued, for the question about deleting what is there. The folder has to exist
    // already, since a missing one brings a second question.
    auto form = showForm<store::forms::Ment>(tables);
    setFolder(*form, folder, archiver);
    m.answer(true);
    form->mentesButton()->click();
    // The form closes only when it has finished, and a closed form alone isn't proof: the archive
    // is tested as well.
    return !form->isVisible() && archiveComplete(program, archive);
}

// A failed QVERIFY returns from this helper only; the test is marked as failed but its remaining
// lines still run.
void writeFile(const QString& path, const QByteArray& content) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

}  // namespace

class TstMent : public QObject {
    Q_OBJECT
    QTemporaryDir home_;
    // Kept so the real HOME can be put back when all tests are done.
    QByteArray oldHome_;

private slots:
    // Drive letters are looked up under HOME, in .wine/dosdevices. With an empty folder in its
    // place no drive exists until a test makes one, and the user's own drives can't be touched.
    void initTestCase() {
        oldHome_ = qgetenv("HOME");
        qputenv("HOME", home_.path().toUtf8());
    }
    void cleanupTestCase() { qputenv("HOME", oldHome_); }

    void panelDigitBoxesAndDrive();
    void backupIntoANewFolder();
    void backupDescribesWhatItFinds_data();
    void backupDescribesWhatItFinds();
    void floppyDrive();
    void restoreRefusals_data();
    void restoreRefusals();
    void roundTrip_data();
    void roundTrip();
    void restoreFromADamagedArchive_data();
    void restoreFromADamagedArchive();
    void restoreOntoAFullDisk_data();
    void restoreOntoAFullDisk();
    void backupTheArchiverCannotFinish_data();
    void backupTheArchiverCannotFinish();
    void backupRightAfterAKilledDelete();
    void aRestoreStoppedPartWayIsToldUntilItIsCompleted();
};

void TstMent::panelDigitBoxesAndDrive() {
    OpenYear y;
    ui::ScriptedMessages m;
    auto form = showForm<store::forms::Ment>(y.tables);
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    // The settings' seeds: drive A:, 7-Zip; the medium starts at the folder.
    QCOMPARE(form->medium(), 2);
    // 4 stands for 7-Zip in the archiver box and 1 for arj; the other tests pass the same numbers
    // to setFolder.
    QCOMPARE(form->archiverChoice(), 4);
    QCOMPARE(form->pathBox()->text(), QStringLiteral("C:\\MENTBEV"));
    QVERIFY(form->mediumBox()->hasFocus());
    QVERIFY(!form->driveBox()->isVisible());
    QVERIFY(form->pathBox()->isVisible());

    // Every digit is tried, also those outside the range, and the messages are cleared in each
    // round so that one digit's refusal isn't counted for the next.
    for (int digit = 0; digit <= 9; ++digit) {
        m.clear();
        type(form->mediumBox(), QString::number(digit));   // full, it is left at once
        const bool ok = digit == 1 || digit == 2;
        QCOMPARE(linesOf(m), ok ? QStringList() : QStringList{kNoDigit2});
        // A refused digit keeps the focus in the box, an accepted one passes it on.
        QCOMPARE(form->mediumBox()->hasFocus(), !ok);
        if (ok)
            QCOMPARE(form->medium(), digit);
    }
    // Medium 1 swaps the path box for the drive box and the floppy button, and the chosen option
    // turns bold and blue while the other goes back to plain black.
    type(form->mediumBox(), QStringLiteral("1"));
    QTest::keyClick(form->mediumBox(), Qt::Key_Return);
    QVERIFY(form->driveBox()->isVisible() && form->floppyButton()->isVisible());
    QVERIFY(!form->pathBox()->isVisible());
    QVERIFY(form->mediumOption(1)->font().bold());
    QCOMPARE(form->mediumOption(1)->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    QVERIFY(!form->mediumOption(2)->font().bold());
    QCOMPARE(form->mediumOption(2)->palette().color(QPalette::WindowText), QColor(0, 0, 0));

    for (int digit = 0; digit <= 9; ++digit) {
        m.clear();
        type(form->archiverBox(), QString::number(digit));   // full, it is left at once
        const bool ok = digit >= 1 && digit <= 4;
        QCOMPARE(linesOf(m), ok ? QStringList() : QStringList{kNoDigit4});
        // For an accepted digit exactly one of the four options is bold, so the previous choice
        // has lost its mark.
        if (ok) {
            QCOMPARE(form->archiverChoice(), digit);
            for (int i = 1; i <= 4; ++i)
                QCOMPARE(form->archiverOption(i)->font().bold(), i == digit);
        }
    }
    // A click on an option sets the value and its digit box.
    m.clear();
    // Eight pixels from the left edge at half height hits the round mark, however wide the option
    // is.
    QTest::mouseClick(form->archiverOption(2), Qt::LeftButton, {}, QPoint(8, form->archiverOption(2)->height() / 2));
    QCOMPARE(form->archiverChoice(), 2);
    QCOMPARE(form->archiverBox()->text(), QStringLiteral("2"));

    // The drive box takes A and B only, upper-cased, with the colon.
    for (const auto& [typed, shown] : std::vector<std::pair<QString, QString>>{
             {"c", "A:"}, {"b", "B:"}, {"1", "B:"}, {"a", "A:"}, {"Z", "A:"}}) {
        // The rows build on one another, because a refused letter leaves the previous drive: "c"
        // keeps A:, "b" gives B:, "1" keeps B:, "a" gives A: again and "Z" keeps it.
        type(form->driveBox(), typed);
        QTest::keyClick(form->driveBox(), Qt::Key_Tab);
        QCOMPARE(form->drive(), shown);
        QCOMPARE(form->driveBox()->text(), shown);
    }
    // Unlike the digit boxes, the drive box corrects a wrong entry without a message.
    QCOMPARE(linesOf(m), QStringList());

    // Esc on "..." does nothing; in a box it closes the form.
    type(form->mediumBox(), QStringLiteral("2"));
    // Back to the folder medium, so that the "..." button and the path box are there to receive
    // the Esc.
    QTest::keyClick(form->mediumBox(), Qt::Key_Tab);
    form->pickButton()->setFocus();
    QTest::keyClick(form->pickButton(), Qt::Key_Escape);
    QVERIFY(form->isVisible());
    QTest::keyClick(form->pathBox(), Qt::Key_Escape);
    QVERIFY(!form->isVisible());
    // Closing with Esc asks nothing.
    QVERIFY(m.seen().empty());
}

void TstMent::backupIntoANewFolder() {
    OpenYear y;
    ui::ScriptedMessages m;
    QTemporaryDir where;
    // Longer than the thirty characters the settings keep, typed with a trailing separator.
    const QString location = where.path() + QStringLiteral("/mentesek/a_tizenharmadik_honap");
    // Guards the test itself: were the path short enough for the settings, a backup that used the
    // shortened copy would go unnoticed.
    QVERIFY(location.size() > 30);
    // Taken before the form opens, to show afterwards that the backup left the data as it was and
    // to list what the archive should contain.
    const auto before = tableFiles(y.folder);
    auto form = showForm<store::forms::Ment>(y.tables);
    setFolder(*form, location + QStringLiteral("/"), 4);

    // Two answers, used in order: the first lets the contents of the place be deleted, the second
    // lets the missing folder be made. Both questions show the path without the trailing separator
    // that was typed.
    m.answer(true).answer(true);
    form->mentesButton()->click();
    QCOMPARE(linesOf(m), (QStringList{QStringLiteral("A megadott helyen (") + location +
                                          QStringLiteral(") / levő összes file törlésre kerül! / Folytatja a mentés?"),
                                      QStringLiteral("A megadott mappa nem létezik: ") + location +
                                          QStringLiteral(" / Szeretné létrehozni?")}));
    QVERIFY(!form->isVisible());
    // The marker names the company, the year and the day of the backup; a restore reads it before
    // it looks at the archive.
    QCOMPARE(QString::fromStdString(bytes((location + "/MENTES.PAR").toStdString())),
             QString::fromStdString(store::markerText("001", 2026, db::Date::today())));
    // The archive is named after the company and the last two digits of the year: 001 and 2026
    // give 00126.
    QVERIFY(archiveComplete(QStringLiteral("7za"), location + QStringLiteral("/00126.7z")));
    // The settings keep the folder's first thirty characters; the data set was closed for the archiver.
    QCOMPARE(QString::fromStdString(formtest::beallText(y.prog.path(), "mentm")),
             (location + QStringLiteral("/")).left(30));
    db::Session s;
    db::Cursor& beall = s.open(y.prog / "beall.dbf");
    QVERIFY(beall.goTop());
    QCOMPARE(beall.number("mentpr"), 4.0);
    QVERIFY(!y.tables.containerOpen());
    // Not just the container: no table may stay open in the session either.
    QVERIFY(y.tables.aliases().empty());
    QCOMPARE(tableFiles(y.folder), before);

    QProcess list;
    // With -slt 7za lists every entry in a block of its own with a "Path = " line, which is easier
    // to pick apart than its usual table.
    list.start(QStringLiteral("7za"), {QStringLiteral("l"), QStringLiteral("-slt"), location + QStringLiteral("/00126.7z")});
    QVERIFY(list.waitForFinished(10000));
    QStringList stored;
    for (const QString& line : QString::fromUtf8(list.readAllStandardOutput()).split('\n'))
        if (line.startsWith(QStringLiteral("Path = 00126/")))
            stored << line.mid(7);
    // The archiver's order needn't be that of the map, so both lists are sorted before they are
    // compared.
    stored.sort();
    QStringList expected;
    for (const auto& [name, content] : before)
        expected << QStringLiteral("00126/") + QString::fromStdString(name);
    expected.sort();
    QCOMPARE(stored, expected);   // tables, memos and the container; no index file
}

// The marker has fixed columns: three for the company, two for the year, two for the program and
// eight for the date, whose month and day are padded with a blank. "00225DV2025 3 7" is company
// 002, year 25, 2025. 3. 7.
void TstMent::backupDescribesWhatItFinds_data() {
    QTest::addColumn<QByteArray>("marker");
    QTest::addColumn<QString>("line1");
    QTest::addColumn<QString>("line2");
    const QString ours = QStringLiteral("Program: Dorvan  Mentés időpontja: ");
    QTest::newRow("another company") << QByteArray("00225DV2025 3 7")
                                     << "A mentés helyén a 002 sorszámú ügyfél 25 évi adatainak mentése található."
                                     << ours + "2025. 3. 7.";
    // Asterisks in place of the company and the year stand for all of them, and the sentence
    // changes to match.
    QTest::newRow("all of everything") << QByteArray("*****DV20241231")
                                       << "A mentés helyén az összes ügyfél összes évi adatainak mentése található."
                                       << ours + "2024.12.31.";
    // A year field that isn't a number drops the year from the sentence; the company is still
    // named.
    QTest::newRow("year field ii") << QByteArray("003iiDV2020 1 1")
                                   << "A mentés helyén a 003 sorszámú ügyfél adatainak mentése található."
                                   << ours + "2020. 1. 1.";
    // Any program code but the form's own is pointed out in the second line. The backup only
    // describes such a marker and goes on to ask, while a restore refuses it.
    QTest::newRow("another program") << QByteArray("00126XY2024 1 2")
                                     << "A mentés helyén a 001 sorszámú ügyfél 26 évi adatainak mentése található."
                                     << "NEM EBBŐL A PROGRAMBÓL KÉSZÜLT MENTÉS található!Mentés időpontja: 2024. 1. 2.";
}

void TstMent::backupDescribesWhatItFinds() {
    QFETCH(QByteArray, marker);
    QFETCH(QString, line1);
    QFETCH(QString, line2);
    OpenYear y;
    ui::ScriptedMessages m;
    QTemporaryDir where;
    // Upper- and lower-case names are mixed on purpose: the archives and the marker have to be
    // found in either case. keep.txt is the file that must survive.
    for (const char* f : {"00225.7z", "OLD.ARJ", "x.rar", "keep.txt"})
        writeFile(where.filePath(f), "x");
    writeFile(where.filePath("mentes.par"), marker);
    auto form = showForm<store::forms::Ment>(y.tables);
    // arj is chosen although a .7z and a .rar file are there as well, so the deletion can't be
    // limited to the chosen archiver's kind.
    setFolder(*form, where.path(), 1);
    const QString question = line1 + " / " + line2 + " / Törölhető a megadott helyen (" + where.path() +
                             ") szereplő összes file?";

    // "Nem" leaves everything as it was, the form open.
    m.answer(false);
    // The click returns after the "Nem", so the folder can be looked at straight away.
    form->mentesButton()->click();
    QCOMPARE(linesOf(m), QStringList{question});
    QCOMPARE(m.seen()[0].kind, ui::MessageKind::uzen23h);
    QVERIFY(form->isVisible());
    // The four files and the marker.
    QCOMPARE(QDir(where.path()).entryList(QDir::Files).size(), 5);

    // "Igen": every backup of the three kinds goes, other files stay; arj packs the new one.
    m.clear();
    m.answer(true);
    // The same form is used again: a declined question must leave it ready for another try.
    form->mentesButton()->click();
    QCOMPARE(linesOf(m), QStringList{question});
    QVERIFY(!form->isVisible());
    QVERIFY(archiveComplete(QStringLiteral("arj"), where.filePath("00126.arj")));
    QStringList left = QDir(where.path()).entryList(QDir::Files);
    left.sort();
    // The old mentes.par is gone with the archives, and the new marker has its name in capitals.
    // In this sorted list digits come before capitals and capitals before small letters.
    QCOMPARE(left, (QStringList{"00126.arj", "MENTES.PAR", "keep.txt"}));
}

void TstMent::floppyDrive() {
    OpenYear y;
    ui::ScriptedMessages m;
    {
        auto form = showForm<store::forms::Ment>(y.tables);
        type(form->mediumBox(), QStringLiteral("1"));
        QTest::keyClick(form->mediumBox(), Qt::Key_Tab);
        // No drive A: on this system yet.
        m.answer(true);
        // HOME has no dosdevices folder at this point, so the drive letter leads nowhere. The
        // question comes before the drive is looked up, hence two lines.
        form->floppyButton()->click();
        QCOMPARE(linesOf(m), (QStringList{QStringLiteral("Biztosan törölni akarja a A: lemez tartalmát? / "),
                                          QStringLiteral("A megadott mappa nem létezik: A:")}));
        m.clear();
        m.answer(true);
        // For a drive there is no offer to create the folder, as there is for a path: one answer
        // is enough, and the form stays open.
        form->mentesButton()->click();
        QCOMPARE(linesOf(m), (QStringList{QStringLiteral("A megadott helyen (A:) / levő összes file törlésre kerül! / Folytatja a mentés?"),
                                          QStringLiteral("A megadott mappa nem létezik: A:")}));
        QVERIFY(form->isVisible());
    }
    // The drive's link: the floppy is that folder.
    QTemporaryDir floppy;
    // Wine maps drive letters by links of this kind, named after the letter with its colon.
    QDir().mkpath(home_.path() + "/.wine/dosdevices");
    QVERIFY(QFile::link(floppy.path(), home_.path() + "/.wine/dosdevices/a:"));
    // An old backup with its name in capitals, which the cleaning must recognise; level.doc next
    // to it isn't a backup and has to stay.
    writeFile(floppy.filePath("REGI.7Z"), "x");
    writeFile(floppy.filePath("level.doc"), "x");
    auto form = showForm<store::forms::Ment>(y.tables);
    type(form->mediumBox(), QStringLiteral("1"));
    QTest::keyClick(form->mediumBox(), Qt::Key_Tab);
    m.clear();
    m.answer(true);
    form->floppyButton()->click();
    QCOMPARE(linesOf(m), (QStringList{QStringLiteral("Biztosan törölni akarja a A: lemez tartalmát? / "),
                                      QStringLiteral("A törlés kész!")}));
    // Cleaning a floppy removes backups only, although the question speaks of the disk's contents.
    QCOMPARE(QDir(floppy.path()).entryList(QDir::Files), QStringList{"level.doc"});
    QVERIFY(form->isVisible());

    m.clear();
    m.answer(true);
    form->mentesButton()->click();
    QVERIFY(!form->isVisible());
    // The archiver box wasn't touched, so the 7-Zip of the settings is used.
    QVERIFY(archiveComplete(QStringLiteral("7za"), floppy.filePath("00126.7z")));
    // 3 + 2 + 2 + 8 characters for company, year, program and date, with no line end.
    QCOMPARE(QFileInfo(floppy.filePath("MENTES.PAR")).size(), 15);
    QCOMPARE(QString::fromStdString(formtest::beallText(y.prog.path(), "meghajt")), QStringLiteral("A:"));
    // HOME is shared by all tests of the class, so the drive is taken away again.
    QFile::remove(home_.path() + "/.wine/dosdevices/a:");
}

// The rows follow the order of the checks, from the marker to the archive. The answers column is
// the number of "Igen" replies queued before the click.
void TstMent::restoreRefusals_data() {
    QTest::addColumn<QByteArray>("marker");    // empty: none
    QTest::addColumn<bool>("archive");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("answers");
    const QString ask = "A visszatöltendő ügyfél: %1 / Program: Dorvan   Mentés időpontja: 2026. 1. 5. / Visszatöltés indítása?";
    QTest::newRow("no marker") << QByteArray() << true << QStringList{"A megadott helyen nincs mentett adat!"} << 0;
    // Refused before the question is asked: just the one line.
    QTest::newRow("another program") << QByteArray("00126XY2026 1 5") << true
                                     << QStringList{"A mentés nem ebből a programból készült!"} << 0;
    // With no answer queued the question counts as declined, and nothing follows it.
    QTest::newRow("declined") << QByteArray("00126DV2026 1 5") << true << QStringList{ask.arg("001")} << 0;
    QTest::newRow("another company") << QByteArray("00226DV2026 1 5") << true
                                     << QStringList{ask.arg("002"),
                                                    "A mentés nem az aktuális cég adataiból készült. / Lépjen be abba a "
                                                    "cégbe, aminek adatait vissza szeretné tölteni"}
                                     << 1;
    // Only the year differs from the open one, 25 against 26: the same company alone isn't enough.
    QTest::newRow("another year") << QByteArray("00125DV2026 1 5") << true
                                  << QStringList{ask.arg("001"),
                                                 "A mentés nem az aktuális cég adataiból készült. / Lépjen be abba a "
                                                 "cégbe, aminek adatait vissza szeretné tölteni"}
                                  << 1;
    // A marker for all companies passes the company check, and the question says "összes". What
    // stops it is that the folder holds no archive.
    QTest::newRow("no archive") << QByteArray("***26DV2026 1 5") << false
                                << QStringList{ask.arg("összes"),
                                               "Nincs mentett file, vagy nem ezzel a tömörítővel lett a file mentve!"}
                                << 1;
}

void TstMent::restoreRefusals() {
    QFETCH(QByteArray, marker);
    QFETCH(bool, archive);
    QFETCH(QStringList, lines);
    QFETCH(int, answers);
    OpenYear y;
    // The container is closed before the index files are built through the same session.
    y.tables.closeContainer();
    store::index(y.tables, y.folder, y.prog.path());
    // The check at the end, that nothing was deleted, would mean nothing if these files weren't
    // there to begin with.
    QVERIFY(fs::exists(y.folder + "bevall.cdx"));
    QVERIFY(fs::exists(y.prog / "ceg.cdx"));
    ui::ScriptedMessages m;
    QTemporaryDir where;
    if (!marker.isEmpty())
        writeFile(where.filePath("MENTES.PAR"), marker);
    // One letter is enough as content: each of these rows is refused before an archive is opened.
    if (archive)
        for (const char* name : {"00126.7z", "00226.7z", "00125.7z", "MIND26.7z"})
            writeFile(where.filePath(name), "x");
    auto form = showForm<store::forms::Visszat>(y.tables);
    setFolder(*form, where.path(), 4);
    for (int i = 0; i < answers; ++i)
        m.answer(true);
    form->visszaButton()->click();
    // The lines are compared as a whole, so a question too many fails just like a missing one.
    QCOMPARE(linesOf(m), lines);
    QVERIFY(form->isVisible());
    // A finished restore ends the program; a refused one must leave it running.
    QVERIFY(!ui::programEnded());
    // Nothing was deleted.
    QVERIFY(fs::exists(y.folder + "bevall.cdx"));
    QVERIFY(fs::exists(y.prog / "ceg.cdx"));

    // An empty path is asked for.
    m.clear();
    // The form is still usable after a refusal. An empty path is caught before the marker is
    // looked for, and the focus is put where the path is missing.
    form->pathBox()->clear();
    form->visszaButton()->click();
    QCOMPARE(linesOf(m), QStringList{"Adja meg a visszatöltés helyét!"});
    QVERIFY(form->pathBox()->hasFocus());
}

// With fresh set, the data folder doesn't exist and the restore has to make it; otherwise it has
// to replace data that changed after the backup.
void TstMent::roundTrip_data() {
    QTest::addColumn<int>("archiver");
    QTest::addColumn<QString>("program");
    QTest::addColumn<bool>("fresh");
    QTest::newRow("7-Zip into a fresh program folder") << 4 << "7za" << true;
    QTest::newRow("arj into a fresh program folder") << 1 << "arj" << true;
    QTest::newRow("7-Zip over changed data") << 4 << "7za" << false;
}

void TstMent::roundTrip() {
    QFETCH(int, archiver);
    QFETCH(QString, program);
    QFETCH(bool, fresh);
    QTemporaryDir where;
    const QString archive = where.filePath(archiver == 4 ? "00126.7z" : "00126.arj");
    std::map<std::string, std::string> backedUp;
    auto y = std::make_unique<OpenYear>();
    ui::ScriptedMessages m;
    backedUp = tableFiles(y->folder);
    // On failure the messages shown so far are printed, since they tell where the backup stopped.
    QVERIFY2(backUp(y->tables, m, where.path(), archiver, program, archive), qPrintable(linesOf(m).join("|")));
    if (fresh) {
        // The old year has to go first. In a plain assignment the new one would be built before
        // the old one's destructor ran, and both work on the same globals and current folder.
        y.reset();
        y = std::make_unique<OpenYear>();   // another program folder, the same company-year in it
        // Only the data folder goes; the program folder with its settings stays, as on a new
        // machine.
        fs::remove_all(y->folder);
        y->tables.closeContainer();
    } else {
        y->tables.closeContainer();
        y->addClient("002", "Később felvett ügyfél");
        // Makes sure the data did change; otherwise the comparison after the restore would pass
        // even if nothing had been restored.
        QVERIFY(tableFiles(y->folder) != backedUp);
    }
    m.clear();
    m.answer(true);
    {
        // In a block of its own, so the form is gone before its session is used to rebuild the
        // index files.
        auto form = showForm<store::forms::Visszat>(y->tables);
        setFolder(*form, where.path(), archiver);
        form->visszaButton()->click();
        QCOMPARE(linesOf(m),
                 (QStringList{"A visszatöltendő ügyfél: 001 / Program: Dorvan   Mentés időpontja: " +
                                  QString::fromStdString(store::parseMarker(store::markerText("001", 2026, db::Date::today())).dayText()) +
                                  " / Visszatöltés indítása?",
                              "Visszatöltés befejeződött. / Indítsa újra a programot"}));
        QVERIFY(!form->isVisible());
        // The program must not go on with the replaced tables: the message asks for a restart, and
        // the flag is set with it.
        QVERIFY(ui::programEnded());
    }
    // Byte for byte what was there at the time of the backup, with nothing left of the later
    // client.
    QCOMPARE(tableFiles(y->folder), backedUp);

    // The next entry finds index files missing and rebuilds them; the old data are there.
    QVERIFY(!store::missingIndexFiles(y->folder).empty());
    const store::IndexResult r = store::index(y->tables, y->folder, y->prog.path());
    QVERIFY(r.completed);
    QVERIFY(store::missingIndexFiles(y->folder).empty());
    db::Session s;
    s.openContainer(y->folder + "dbbev.dbc");
    db::Cursor& clients = s.open(y->folder + "ugyfel.dbf");
    // The order comes from the rebuilt index, so the two seeks test the index as well as the rows.
    clients.setOrder("ukod");
    QCOMPARE(clients.count(), 1u);
    QVERIFY(clients.seek("001"));
    QVERIFY(!clients.seek("002"));
}

void TstMent::restoreFromADamagedArchive_data() {
    QTest::addColumn<int>("archiver");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("told");
    // Both cut archives are to be recognised before a file is touched, which is why the text can
    // say that the data didn't change.
    const QString broken = "A mentés sérült vagy hiányos, a visszatöltés nem történt meg! / Az adatok nem változtak.";
    QTest::newRow("arj cut short") << 1 << "arj" << "cut" << broken;
    QTest::newRow("7-Zip cut short") << 4 << "7za" << "cut" << broken;
    QTest::newRow("7-Zip of another data set")
        << 4 << "7za" << "other"
        << "A mentésben nincsenek meg a visszatöltendő adatok, a visszatöltés nem történt meg! / Az adatok nem változtak.";
}

void TstMent::restoreFromADamagedArchive() {
    QFETCH(int, archiver);
    QFETCH(QString, program);
    QFETCH(QString, damage);
    QFETCH(QString, told);
    QTemporaryDir where;
    const QString archive = where.filePath(archiver == 4 ? "00126.7z" : "00126.arj");
    OpenYear y;
    ui::ScriptedMessages m;
    QVERIFY(backUp(y.tables, m, where.path(), archiver, program, archive));
    if (damage == "cut") {
        QFile f(archive);
        // Keeps the first 55 percent, in whole numbers: 20000 bytes become 11000. The name and the
        // marker beside it still look right.
        QVERIFY(f.resize(f.size() * 55 / 100));
    } else {
        // A sound archive under this data set's name, of another one.
        QVERIFY(QFile::remove(archive));
        // A copy of the same data set under another folder name. The archive made of it passes the
        // archiver's test and has the expected file name, but there is no 00126 folder in it.
        fs::copy(y.folder, y.prog / "00226");
        QProcess pack;
        pack.setWorkingDirectory(QString::fromStdString(y.prog.path()));
        // QProcess starts no shell, so the patterns reach the archiver unexpanded and it resolves
        // them itself, relative to the working directory.
        pack.start(program, {"a", archive, "00226/*.dbf", "00226/*.fpt", "00226/dbbev.*"});
        QVERIFY(pack.waitForFinished(30000) && pack.exitCode() == 0);
        // Removed before the program folder is listed, so the copy can't be taken for something
        // the restore left.
        fs::remove_all(y.prog / "00226");
    }
    // The data set has changed since, and has its index files: all of that must stay.
    y.tables.closeContainer();
    // The data now differs from the backup, so a partial restore couldn't be mistaken for an
    // untouched folder.
    y.addClient("002", "Később felvett ügyfél");
    // All files this time, not only those a backup takes: a refused restore mustn't remove the
    // index files either.
    const auto before = formtest::filesOf(y.folder);
    QVERIFY(before.count("ugyfel.cdx") && before.count("bevall.cdx"));
    // Listed to find a working folder that a failed restore didn't clear away.
    const QStringList programFolder = QDir(QString::fromStdString(y.prog.path())).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    m.clear();
    m.answer(true);
    auto form = showForm<store::forms::Visszat>(y.tables);
    setFolder(*form, where.path(), archiver);
    form->visszaButton()->click();
    // The day is put through markerText and parseMarker, so it has the same blanks and dots as the
    // form's own text.
    const QString day = QString::fromStdString(store::parseMarker(store::markerText("001", 2026, db::Date::today())).dayText());
    QCOMPARE(linesOf(m), (QStringList{"A visszatöltendő ügyfél: 001 / Program: Dorvan   Mentés időpontja: " + day +
                                          " / Visszatöltés indítása?",
                                      told}));
    QVERIFY(form->isVisible());
    QVERIFY(!ui::programEnded());
    QCOMPARE(formtest::filesOf(y.folder), before);
    // No scratch folder is left behind.
    QCOMPARE(QDir(QString::fromStdString(y.prog.path())).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), programFolder);
    // The data set opens as it did.
    db::Session s;
    s.openContainer(y.folder + "dbbev.dbc");
    // Both clients, the later one included.
    QCOMPARE(s.open(y.folder + "ugyfel.dbf").count(), 2u);
}

void TstMent::restoreOntoAFullDisk_data() {
    QTest::addColumn<int>("archiver");
    QTest::addColumn<QString>("program");
    QTest::newRow("arj") << 1 << "arj";
    QTest::newRow("7-Zip") << 4 << "7za";
}

void TstMent::restoreOntoAFullDisk() {
    // The archive is sound, so it passes the test; its extraction runs out of room half-way.
    QFETCH(int, archiver);
    QFETCH(QString, program);
    // Two megabytes: enough for the copy of the program folder, small enough to be filled up.
    dbtest::SmallDisk disk(2 * 1024 * 1024);
    if (!disk.ok())
        QSKIP("a small disk needs root to mount");
    // On the ordinary disk, so that the backup itself succeeds and only the restore meets the full
    // one.
    QTemporaryDir where;
    OpenYear y;
    ui::ScriptedMessages m;
    QVERIFY(backUp(y.tables, m, where.path(), archiver, program, where.filePath(archiver == 4 ? "00126.7z" : "00126.arj")));
    // The same program folder on the small disk, changed since the backup.
    y.tables.closeContainer();
    // As in the test before: the change shows that what is there at the end is the newer data and
    // not the backup's.
    y.addClient("002", "Később felvett ügyfél");
    fs::copy(y.prog.path(), disk.path(), fs::copy_options::recursive);
    for (const auto& e : fs::directory_iterator(disk.path()))
        if (e.path().extension() == ".jnl")   // the journal of this process's session in the original
            fs::remove(e.path());
    const std::string folder = disk / "00126/";
    // From here the small disk is the program's folder for the form; the session is still the one
    // from the original, with its container closed.
    ui::g().pakonyv = QString::fromStdString(disk.path());
    ui::g().pkonyv = QString::fromStdString(folder);
    QDir::setCurrent(ui::g().pkonyv);
    // The argument is the room that is left. It comes after the copy, which wouldn't fit any more,
    // and 16 KB isn't enough to unpack the data set.
    disk.fill(16 * 1024);
    // Taken after the disk was filled, so the listings before and after both include the filler.
    const auto before = formtest::filesOf(folder);
    const QStringList programFolder = QDir(QString::fromStdString(disk.path())).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    m.clear();
    m.answer(true);
    auto form = showForm<store::forms::Visszat>(y.tables);
    setFolder(*form, where.path(), archiver);
    form->visszaButton()->click();
    // value(1) is the line after the question. If it is missing it gives an empty text, and the
    // comparison fails instead of the program.
    QCOMPARE(linesOf(m).value(1), QStringLiteral("A mentés nem bontható ki (sérült a mentés, vagy megtelt a lemez), a "
                                                  "visszatöltés nem történt meg! / Az adatok nem változtak."));
    QVERIFY(form->isVisible());
    QVERIFY(!ui::programEnded());
    QCOMPARE(formtest::filesOf(folder), before);
    // What was unpacked before the room ran out has been removed again.
    QCOMPARE(QDir(QString::fromStdString(disk.path())).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), programFolder);
    db::Session s;
    s.openContainer(folder + "dbbev.dbc");
    QCOMPARE(s.open(folder + "ugyfel.dbf").count(), 2u);
}

void TstMent::backupTheArchiverCannotFinish_data() {
    QTest::addColumn<int>("archiver");
    QTest::addColumn<int>("room");
    // The room in bytes: 4096 takes the 15-byte marker but not the archive, while 0 stops the
    // backup at the marker, which is written first.
    QTest::newRow("arj") << 1 << 4096;
    QTest::newRow("7-Zip") << 4 << 4096;
    QTest::newRow("no room for the marker") << 4 << 0;
}

void TstMent::backupTheArchiverCannotFinish() {
    QFETCH(int, archiver);
    QFETCH(int, room);
    dbtest::SmallDisk disk(256 * 1024);
    if (!disk.ok())
        QSKIP("a small disk needs root to mount");
    OpenYear y;
    // Room for the marker, none for the archive; or room for nothing.
    {
        // Fills the client table with names that pack badly. 400 names of 40 random letters are
        // 16000 letters at about 4.7 bits each, so even well packed they need some 9 KB, more than
        // the 4096 bytes left.
        db::Session s;
        db::Cursor& clients = s.open(y.folder + "ugyfel.dbf");
        // A fixed seed, so every run packs the same data.
        std::mt19937 random(7);
        for (int i = 0; i < 400; ++i) {
            std::string name;
            for (int k = 0; k < 40; ++k)
                name += static_cast<char>('a' + random() % 26);
            clients.append({{"ukod", "x"}, {"unev", name}});
        }
    }
    disk.fill(static_cast<size_t>(room));
    ui::ScriptedMessages m;
    auto form = showForm<store::forms::Ment>(y.tables);
    // The path ends in a separator, which the messages don't show.
    const QString location = QString::fromStdString(disk.path()).chopped(1);
    setFolder(*form, location, archiver);
    m.answer(true);
    form->mentesButton()->click();
    // One question in both cases, then the reason: a write error when the marker didn't fit, or
    // the archiver's failure with a warning that there is no usable backup there now.
    QCOMPARE(linesOf(m), (QStringList{QStringLiteral("A megadott helyen (") + location +
                                          QStringLiteral(") / levő összes file törlésre kerül! / Folytatja a mentés?"),
                                      room == 0 ? QStringLiteral("Lemez írási hiba!")
                                                : QStringLiteral("A mentés nem sikerült, a tömörítő program hibát "
                                                                 "jelzett! / A mentés helyén megtelt a lemez; ott most "
                                                                 "nincs használható mentés.")}));
    // Unlike a declined question, a backup that failed part-way closes the form.
    QVERIFY(!form->isVisible());
    // Neither a marker nor a piece of an archive claims a backup there.
    QCOMPARE(QDir(location).entryList(QDir::Files), QStringList{"filler"});
}

// An instance killed at any write of a delete leaves the register half-changed in its files; a
// backup taken right then archives it whole, as last committed.
void TstMent::backupRightAfterAKilledDelete() {
    if (!dbtest::havePython() || !dbtest::haveStrace())
        QSKIP("python3-dbfread or strace is not installed");
    // The register as outsideRegister() prints it: three rows with three sub-rows each, and below
    // it the same with row 2 and its sub-rows gone. Any other text is a half-done delete.
    const std::string before = "bforg 1,2,3\nbforgan 1,1,1,2,2,2,3,3,3\n";
    const std::string after = "bforg 1,3\nbforgan 1,1,1,3,3,3\n";
    int halfDone = 0;
    // Round k kills the delete at its k-th write, so all the points where it can break off are
    // visited in turn. The loop ends in the round where the delete has fewer writes than k and
    // runs to its end.
    for (int k = 1;; ++k) {
        // A new data set for each round, so the damage of one kill isn't carried into the next.
        OpenYear y;
        dbtest::addRegisterRows(y.folder);
        const bool killed = dbtest::killedAtWrite(dbtest::writer({"delete", y.folder, "2"}), k);
        // Read straight from the files, before the backup has had a chance to put them right.
        const std::string seen = dbtest::outsideRegister(y.folder);
        if (seen != before && seen != after)
            ++halfDone;
        QTemporaryDir where;
        ui::ScriptedMessages m;
        // The backup has to bring the files to a committed state itself: nothing else opens the
        // register between the kill and the archiver.
        QVERIFY2(backUp(y.tables, m, where.path(), 4, QStringLiteral("7za"), where.filePath("00126.7z")),
                 qPrintable(linesOf(m).join("|")));
        QTemporaryDir out;
        QProcess extract;
        extract.setWorkingDirectory(out.path());
        extract.start(QStringLiteral("7za"), {QStringLiteral("x"), where.filePath("00126.7z")});
        QVERIFY(extract.waitForFinished(30000) && extract.exitCode() == 0);
        // The unpacked copy is read in the same way as the live files, so the two texts can be
        // compared.
        const std::string archived = dbtest::outsideRegister(out.filePath("00126/").toStdString());
        // Either state is right, depending on whether the kill came before or after the commit; a
        // mixture isn't.
        QVERIFY2(archived == before || archived == after, archived.c_str());
        if (!killed) {
            // A delete that wasn't killed must be in the archive.
            QCOMPARE(archived, after);
            break;
        }
        // A limit in case the process is reported as killed in every round; the loop has no other
        // end.
        QVERIFY(k < 200);
    }
    // Without at least one half-changed register the test would have shown nothing about repairing
    // one.
    QVERIFY(halfDone > 0);
}

// An all-companies restore that can put only the first of its two data folders in place: the clerk
// is told how far it got, at once and at every start until a restore of it completes, and the data
// folder it took out of its place is kept until then.
void TstMent::aRestoreStoppedPartWayIsToldUntilItIsCompleted() {
    QTemporaryDir where;
    OpenYear y;
    y.tables.closeContainer();
    // A second data folder, so that the restore has two to put in place.
    fs::copy(y.folder, y.prog / "00226");
    {
        // The stream is a temporary, closed at the end of the statement, so the marker is complete
        // on disk before anything reads it.
        std::ofstream(where.filePath("MENTES.PAR").toStdString()) << "*****DV2027 1 2";
        QProcess pack;
        pack.setWorkingDirectory(QString::fromStdString(y.prog.path()));
        // The archive for all companies and all years, with two whole folders in it.
        pack.start("7za", {"a", where.filePath("MINDMIND.7z"), "00126", "00226"});
        QVERIFY(pack.waitForFinished(30000) && pack.exitCode() == 0);
    }
    // Added after packing: the folder has two clients and the archive one, which later tells a
    // restored folder from an untouched one.
    y.addClient("002", "Később felvett ügyfél");
    // What stands in the way of the second: a file under its name.
    fs::remove_all(y.prog / "00226");
    // A plain file can't be entered or replaced like a data folder, so the restore succeeds with
    // 00126 and fails with 00226.
    std::ofstream(y.prog / "00226") << "nem mappa";

    // The count is part of the promise: one of the two folders is back, and the other is as it was
    // before the restore.
    const QString stopped = "Az összes ügyfél 2027. 1. 2. napi mentésének visszatöltése (" + where.path() +
                            ") félbeszakadt. / A mentés 2 adatmappájából 1 került vissza, a többi a visszatöltés "
                            "előtti. / A visszatöltés újbóli elindítása befejezi.";
    const QString question = "A visszatöltendő ügyfél: összes / Program: Dorvan   Mentés időpontja: 2027. 1. 2. / "
                             "Visszatöltés indítása?";
    ui::ScriptedMessages m;
    m.answer(true);
    {
        auto form = showForm<store::forms::Visszat>(y.tables);
        setFolder(*form, where.path(), 4);
        form->visszaButton()->click();
        // Three lines: the question, the general error report and the account of how far it got.
        QCOMPARE(linesOf(m), (QStringList{question, "<hiba>", stopped}));
        QCOMPARE(m.seen()[2].kind, ui::MessageKind::uzen13);
        // The work isn't complete, so the program isn't ended and the clerk can start the restore
        // again.
        QVERIFY(!ui::programEnded());
    }
    db::Session s;
    QCOMPARE(s.open(y.folder + "ugyfel.dbf").count(), 1u);   // the first is the backup's
    // Nothing may hold the restored folder open when the second restore replaces it.
    s.closeAll();

    // The next start says it again.
    m.clear();
    // Called without a form, with just the program folder: the record of the stopped restore is
    // kept on disk there and doesn't depend on the form that made it.
    store::forms::tellStoppedRestores(y.prog.path());
    QCOMPARE(linesOf(m), QStringList{stopped});

    // Restored again with the way clear, it completes; nothing of either run stays.
    fs::remove(y.prog / "00226");
    m.clear();
    // One answer again: the repeated restore asks the usual question and nothing about the earlier
    // attempt.
    m.answer(true);
    {
        auto form = showForm<store::forms::Visszat>(y.tables);
        setFolder(*form, where.path(), 4);
        form->visszaButton()->click();
        QCOMPARE(linesOf(m), (QStringList{question, "Visszatöltés befejeződött. / Indítsa újra a programot"}));
    }
    m.clear();
    store::forms::tellStoppedRestores(y.prog.path());
    // The completed restore has cleared the record, so a start says nothing more.
    QVERIFY(m.seen().empty());
    // The data folder that was set aside goes too, once the restore is complete.
    QCOMPARE(QDir(QString::fromStdString(y.prog.path())).entryList(QStringList{"visszat*"}, QDir::AllEntries),
             QStringList());
    // The second folder is in its place now, where the file stood in the way.
    QVERIFY(fs::is_directory(y.prog / "00226"));
}

QTEST_MAIN(TstMent)
#include "tst_ment.moc"
