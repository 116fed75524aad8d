/*
 * Drives the Torzsat2 form with clicks and typed keys, then reads ugyfel.dbf back to see what the
 * client import wrote. A Python script writes the source tables once, into a temporary HOME whose
 * .wine/dosdevices links stand for drives C: and E:. Each test then builds its own Office, a fresh
 * program folder with an empty client table, so the tests share the sources but not the results.
 * The form's messages are gathered by ui::ScriptedMessages and compared line by line. If the
 * source files can't be written, the tests are skipped.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

#include <filesystem>
#include <fstream>

#include "db/db.h"
#include "formtest.h"
#include "reference/lists.h"
#include "reference/torzsat2.h"
#include "takeover.h"
#include "store/progtables.h"
#include "testutil.h"
#include "ui/globals.h"
#include "ui/messages.h"

using formtest::linesOf;
using reference::Torzsat2;
using takeover::show;
using takeover::kYear;
using takeover::type;

namespace {

const QString kSiker = QStringLiteral("Az adatok átvétele sikeresen befejeződött!");
const QString kNincs = QStringLiteral("Nincsenek könyvelési adatok a gépen!");
// 11 + 100 + 1 = 112 characters: they fit the 120-wide vnev of the source table but not the 100
// characters the import keeps. The closing "ő" falls in the part that is cut.
const std::string kLongName = "Hosszú Név " + std::string(100, 'e') + "ő";

// The bookkeeping program's client files, written by an independent DBF writer: the DOS edition's
// in code page 852 without a mark, under the upper-case names DOS gives, the Windows edition's in
// 1250, and one that lacks the tax number.
bool writeClientFiles(const std::string& driveC) {
    // driveC ends in a slash, so names are simply joined to it. The folders must be there before
    // the script runs, because it creates tables in them but no directories.
    std::filesystem::create_directories(driveC + "SELVANO");
    std::filesystem::create_directories(driveC + "WSelvano");
    std::filesystem::create_directories(driveC + "hianyos");
    const std::string script = driveC + "write.py";
    // The stream is a temporary, closed at the end of this statement, so the script is complete on
    // disk before Python reads it. The raw string is broken once to let kLongName in. In the
    // script, t[2] counts from zero and so marks client 003 as deleted, and byte 29 of a DBF
    // header is its code page mark, set to zero here.
    std::ofstream(script) << R"(
import dbf, sys
c = sys.argv[1]
t = dbf.Table(c + 'SELVANO/CEGEK', 'vkod C(3); vnev C(120); adoszam C(13); irszam C(4)', dbf_type='db3', codepage='cp852')
t.open(mode=dbf.READ_WRITE)
t.append(('001', 'Kovács Ágnes Őrző Űrhajós', '12345678-1-42', '1111'))
t.append(('002', ')" + kLongName + R"(', '87654321211', ''))
t.append(('003', 'Törölt Tódor', '', ''))
t.append(('004', 'Szőlő és Társa Bt.', '', '7600'))
t.append(('005', 'Külföldi Kft.', 'HU12345678-1', ''))
dbf.delete(t[2])
t.close()
# The DOS edition writes no code page mark.
with open(c + 'SELVANO/CEGEK.dbf', 'r+b') as f:
    f.seek(29)
    f.write(b'\x00')
t = dbf.Table(c + 'WSelvano/cegek', 'vkod C(3); vnev C(60); adoszam C(11)', dbf_type='db3', codepage='cp1250')
t.open(mode=dbf.READ_WRITE)
t.append(('101', 'Windows Ügyfél Kft.', '11111111222'))
t.close()
t = dbf.Table(c + 'hianyos/cegek', 'vkod C(3); vnev C(60)', dbf_type='db3', codepage='cp852')
t.open(mode=dbf.READ_WRITE)
t.append(('201', 'Adószám nélkül'))
t.close()
with open(c + 'hianyos/cegek.dbf', 'r+b') as f:
    f.seek(29)
    f.write(b'\x00')
)";
    std::string out;
    // The script gets drive C's folder as its only argument. Its output is kept back and printed
    // only on failure.
    const int rc = dbtest::run(std::string(DEBIAN_PYTHON) + " " + script + " " + driveC, &out);
    if (rc != 0)
        qWarning("%s", out.c_str());
    return rc == 0;
}

// ukod|unev|uasz of every client, in code order.
QStringList clients(const std::string& folder) {
    // A session of its own reads what is in the table on disk, without moving or needing a cursor
    // of the form. It closes on return, so the table is free again for the next import.
    db::Session s;
    db::Cursor& c = s.open(folder + "ugyfel.dbf");
    c.setOrder("ukod");
    QStringList out;
    // goTop() gives false on an empty table, which makes the list empty; the tests use that to
    // show that nothing was imported.
    for (bool ok = c.goTop(); ok; ok = c.skip())
        out << QString::fromStdString(c.text("ukod")).trimmed() + "|" + QString::fromStdString(c.text("unev")).trimmed() +
                   "|" + QString::fromStdString(c.text("uasz")).trimmed();
    return out;
}

// The tax number written with its mask's hyphens keeps its eleven digits; any other value is cut.
const QStringList kDosClients{
    "001|Kovács Ágnes Őrző Űrhajós|12345678142",
    "002|" + QString::fromStdString(kLongName).left(100) + "|87654321211",
    "004|Szőlő és Társa Bt.|",
    "005|Külföldi Kft.|HU12345678-",
};


}  // namespace

// Qt Test calls initTestCase() once before the first test, init() before each test or data row,
// and cleanupTestCase() at the end. The source files made at the start are shared, so a test must
// leave them as it found them.
class TestTorzsat2 : public QObject {
    Q_OBJECT
    QTemporaryDir home_;
    // HOME as it was before the tests, put back by cleanupTestCase().
    QByteArray oldHome_;
    // The real folder behind drive C:, with a closing slash.
    std::string driveC_;
    // True only if Python was found and the script ended without an error.
    bool files_ = false;

    // A program folder with the open company-year 001, 2026.
    struct Office {
        // Declared before the session, so it is destroyed after it: the tables are closed before
        // the folder object goes.
        formtest::ProgramFolder prog;
        db::Session tables;
        std::string target;
        Office() {
            store::createbe(prog.path(), "128", kYear);
            target = prog.dataFolder("001", kYear);
            formtest::makeDataSet(target);
            // The globals belong to the whole process, so each Office overwrites what the one
            // before it left. The working directory set below is shared in the same way, which is
            // why two Offices can't be used side by side.
            ui::Globals& g = ui::g();
            g.pvkod = QStringLiteral("001");
            g.pev = kYear;
            g.pkonyv = QString::fromStdString(target);
            QDir::setCurrent(g.pkonyv);
            // The form is given this session with the container open but no table; the tests later
            // check that it hands it back with no table open.
            tables.openContainer(target + "dbbev.dbc");
        }
    };

private slots:
    void initTestCase() {
        oldHome_ = qgetenv("HOME");
        // HOME is changed before any form exists, so a drive letter is looked up in the folders
        // made here and not in those of the user running the tests.
        qputenv("HOME", home_.path().toUtf8());
        QDir().mkpath(home_.path() + "/.wine/dosdevices");
        QDir().mkpath(home_.path() + "/drive_c");
        // Wine keeps its drive letters as links named "c:", "e:" and so on in dosdevices.
        // QFile::link() makes no parent folders, hence the mkpath() calls first.
        QFile::link(home_.path() + "/drive_c", home_.path() + "/.wine/dosdevices/c:");
        // Drive E: exists but is empty, while D: gets no link at all. The two cases take different
        // ways to the same message in nothingToImport().
        QDir().mkpath(home_.path() + "/empty_e");
        QFile::link(home_.path() + "/empty_e", home_.path() + "/.wine/dosdevices/e:");
        // The canonical path has its links resolved, so driveC_ names the folder itself and not
        // the way to it.
        driveC_ = QFileInfo(home_.path() + "/drive_c").canonicalFilePath().toStdString() + "/";
        // The check for Python comes first: if it fails, the script isn't even tried.
        files_ = dbtest::havePython() && writeClientFiles(driveC_);
    }
    void cleanupTestCase() { qputenv("HOME", oldHome_); }
    // A skip raised here also skips the test that would have followed, so no test needs to look at
    // files_ itself.
    void init() {
        if (!files_)
            QSKIP("python3-dbf is not installed");
    }

    void editions();
    void dosImportTwice();
    void windowsFolder_data();
    void windowsFolder();
    void nothingToImport_data();
    void nothingToImport();
    void fileHeldByTheBookkeepingProgram();
};

// Follows the form from its first state through both editions and out by the button that imports
// nothing.
void TestTorzsat2::editions() {
    Office o;
    Torzsat2 f(o.tables);
    show(f);
    // Edition 1, the DOS one, is the default, with C: and the usual Windows folder already filled
    // in. dosImportTwice() relies on this and presses the import button without typing.
    QCOMPARE(f.kmodField()->text(), QStringLiteral("1"));
    QCOMPARE(f.vmegh(), QStringLiteral("C:"));
    QCOMPARE(f.vutv(), QStringLiteral("C:\\WSelvano\\"));
    QCOMPARE(f.focusWidget(), f.kmodField());
    // One digit per widget, in the order drive label, drive field, folder label, folder field.
    // "1100" means that the drive pair is visible and the folder pair hidden, "0011" the reverse.
    auto shown = [&] {
        return QString("%1%2%3%4")
            .arg(f.driveLabel()->isVisible())
            .arg(f.driveField()->isVisible())
            .arg(f.folderLabel()->isVisible())
            .arg(f.folderField()->isVisible());
    };
    // Boldness and point size of an option's label: "1/10" is the chosen one, bold at 10 points,
    // and "0/9" the other.
    auto look = [&](int k) {
        const QFont font = f.option(k)->font();
        return QString("%1/%2").arg(font.bold()).arg(font.pointSize());
    };
    QCOMPARE(shown(), QStringLiteral("1100"));
    QCOMPARE(look(1) + " " + look(2), QStringLiteral("1/10 0/9"));
    // Pictures are saved only when the variable names a folder; the checks don't depend on it.
    if (qEnvironmentVariableIsSet("DORVAN_SHOTS"))
        f.grab().save(qEnvironmentVariable("DORVAN_SHOTS") + "/torzsat2_dos.png");

    // A click on an option, or the digit typed and left.
    QTest::mouseClick(f.option(2), Qt::LeftButton);
    QCOMPARE(f.kmodField()->text(), QStringLiteral("2"));
    QCOMPARE(shown(), QStringLiteral("0011"));
    QCOMPARE(look(1) + " " + look(2), QStringLiteral("0/9 1/10"));
    if (qEnvironmentVariableIsSet("DORVAN_SHOTS"))
        f.grab().save(qEnvironmentVariable("DORVAN_SHOTS") + "/torzsat2_windows.png");
    // Leaving the digit box is what moves the focus on, to the field of the edition chosen: the
    // drive for 1, the folder for 2.
    type(f.kmodField(), QStringLiteral("1"));
    QCOMPARE(f.vkmod(), 1);
    QCOMPARE(shown(), QStringLiteral("1100"));
    QCOMPARE(f.focusWidget(), f.driveField());

    // Only 1 or 2, and an empty digit box cannot be left.
    f.kmodField()->setFocus();
    // With the whole text selected, an accepted "3" would replace the "1". The box still showing
    // "1" therefore means the key was refused, not that there was no room for it.
    f.kmodField()->selectAll();
    QTest::keyClicks(f.kmodField(), QStringLiteral("3"));
    QCOMPARE(f.kmodField()->text(), QStringLiteral("1"));
    // Backspace empties the box, and the Tab that follows must leave the focus where it is.
    QTest::keyClick(f.kmodField(), Qt::Key_Backspace);
    QTest::keyClick(f.kmodField(), Qt::Key_Tab);
    QCOMPARE(f.focusWidget(), f.kmodField());

    // The drive: one letter, upper-cased.
    type(f.driveField(), QStringLiteral("d"));
    QCOMPARE(f.vmegh(), QStringLiteral("D:"));
    // The ampersand only marks the shortcut letter, so it is taken out and the test doesn't depend
    // on which letter that is.
    QCOMPARE(f.atveszButton()->text().remove('&'), QStringLiteral("Átvesz"));
    QCOMPARE(f.tovabbButton()->text().remove('&'), QStringLiteral("Tovább átvétel nélkül"));
    ui::ScriptedMessages m;
    QTest::mouseClick(f.tovabbButton(), Qt::LeftButton);
    QVERIFY(!f.isVisible());
    // Closing the form this way has written no client, though drive C: had some to offer.
    QVERIFY(clients(o.target).isEmpty());
}

// The first import fills an empty table without a question. The second meets the clients of the
// first and has to ask, and must not overwrite them.
void TestTorzsat2::dosImportTwice() {
    Office o;
    ui::ScriptedMessages m;
    {
        Torzsat2 f(o.tables);
        show(f);
        QTest::mouseClick(f.atveszButton(), Qt::LeftButton);
        // A single line: with an empty client table there is no question before the success
        // message.
        QCOMPARE(linesOf(m), QStringList{kSiker});
        QVERIFY(!f.isVisible());
    }
    // The client list shows the tax number through its mask, county code included.
    {
        reference::ReferenceList list(reference::List::gyugyfel, true);
        list.position(QStringLiteral("001"));
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        if (qEnvironmentVariableIsSet("DORVAN_SHOTS"))
            list.grab().save(qEnvironmentVariable("DORVAN_SHOTS") + "/torzsat2_clients.png");
        const ui::CursorModel* grid = list.model();
        QCOMPARE(grid->index(grid->currentRow(), 2).data().toString(), QStringLiteral("12345678-1-42"));
    }
    // Client 003 is absent because its row is marked deleted in the source.
    QCOMPARE(clients(o.target), kDosClients);
    // The copy stays in the program folder, marked with its code page; the original is untouched.
    db::Session s;
    // Zero is what the DOS file carries, since its mark was cleared. The copy has to say 852, or
    // the accented names in it could not be read rightly later.
    QCOMPARE(s.open(o.prog / "cegek.dbf").codePage(), 852);
    QCOMPARE(s.open(driveC_ + "SELVANO/CEGEK.DBF", db::OpenMode::Shared, "eredeti").codePage(), 0);
    s.closeAll();
    // A finished import leaves no table open in the session it was lent.
    QVERIFY(o.tables.aliases().empty());

    // The second time: nothing is added, and a client that exists keeps its own data.
    {
        db::Cursor& c = s.open(o.target + "ugyfel.dbf");
        c.setOrder("ukod");
        QVERIFY(c.seek("001"));
        // The new name differs from the one in the source, so an overwrite by the second import
        // would show up as "Kovács Ágnes Őrző Űrhajós".
        c.replace("unev", std::string("Átírt név"));
        s.closeAll();
    }
    // Drops the messages of the first import, so that the comparison below sees those of the
    // second alone.
    m.clear();
    // The answer is laid down before the click, because the question comes up while the click is
    // still being handled.
    m.answer(true);
    Torzsat2 f(o.tables);
    show(f);
    QTest::mouseClick(f.atveszButton(), Qt::LeftButton);
    QCOMPARE(linesOf(m), (QStringList{"Az ügyféltörzs nem üres. / Folytatás?", kSiker}));
    QStringList expected = kDosClients;
    // Only the name is changed in the expectation. The list keeps its length too, so a client
    // appended twice would fail here as well.
    expected[0] = "001|Átírt név|12345678142";
    QCOMPARE(clients(o.target), expected);
}

void TestTorzsat2::windowsFolder_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("left");   // the field once left; "%c" stands for drive C's folder
    QTest::newRow("without a trailing backslash") << "C:\\WSelvano" << "C:\\WSelvano\\";
    QTest::newRow("letter case as on Windows") << "c:\\wselvano\\" << "c:\\wselvano\\";
    QTest::newRow("a folder of this system") << "%cWSelvano" << "%cWSelvano/";
}

// Types each spelling of the folder and imports from it. The field adds the missing separator when
// it is left, a backslash after a Windows path and a slash after a path of this system.
void TestTorzsat2::windowsFolder() {
    QFETCH(QString, typed);
    QFETCH(QString, left);
    const QString c = QString::fromStdString(driveC_);
    Office o;
    ui::ScriptedMessages m;
    Torzsat2 f(o.tables);
    show(f);
    type(f.kmodField(), QStringLiteral("2"));
    QCOMPARE(f.focusWidget(), f.folderField());
    f.folderField()->setMaxLength(200);   // the temporary folder is longer than any real one
    // replace() changes the string in place, and only the third data row contains "%c".
    type(f.folderField(), typed.replace("%c", c));
    QCOMPARE(f.vutv(), left.replace("%c", c));
    QTest::mouseClick(f.atveszButton(), Qt::LeftButton);
    QCOMPARE(linesOf(m), QStringList{kSiker});
    // The Windows table is in code page 1250 and carries its mark, so the "Ü" here shows that it
    // isn't read as 852.
    QCOMPARE(clients(o.target), QStringList{"101|Windows Ügyfél Kft.|11111111222"});
}

void TestTorzsat2::nothingToImport_data() {
    QTest::addColumn<int>("kmod");
    QTest::addColumn<QString>("place");   // drive or folder; "%c" stands for drive C's folder
    QTest::addColumn<QStringList>("messages");
    // D: has no link in dosdevices.
    QTest::newRow("a drive that does not exist") << 1 << "D" << QStringList{kNincs};
    QTest::newRow("a drive without the program") << 1 << "E" << QStringList{kNincs};
    QTest::newRow("a folder without the file") << 2 << "C:\\Nincs\\" << QStringList{kNincs};
    // Drive C's own folder holds only subfolders and the script, and a cegek.dbf inside a
    // subfolder must not be found from it.
    QTest::newRow("a folder of this system without the file") << 2 << "%c" << QStringList{kNincs};
    // The file opens well but lacks a needed field, so the message names that field instead of
    // saying that there are no data.
    QTest::newRow("a file without the tax number")
        << 2 << "C:\\hianyos\\"
        << QStringList{"A könyvelőprogram ügyfélállományából hiányzik: adoszam / Az átvétel sikertelen!"};
    QTest::newRow("a damaged file")
        << 2 << "C:\\serult\\"
        << QStringList{"A könyvelőprogram ügyfélállománya sérült, nem olvasható! / Az átvétel sikertelen!"};
}

// Each row fails at another point, yet all must end alike: one message, the form still open for
// another try, no client written and no table left open.
void TestTorzsat2::nothingToImport() {
    QFETCH(int, kmod);
    QFETCH(QString, place);
    QFETCH(QStringList, messages);
    // This runs again for each data row, which does no harm: an existing folder is accepted and
    // the file is rewritten from the start.
    std::filesystem::create_directories(driveC_ + "serult");
    std::ofstream(driveC_ + "serult/cegek.dbf") << "This is no table, only a few words.";
    Office o;
    ui::ScriptedMessages m;
    Torzsat2 f(o.tables);
    show(f);
    type(f.kmodField(), QString::number(kmod));
    if (kmod == 1) {
        type(f.driveField(), place);
    } else {
        // The path of the temporary folder may be longer than the field normally takes, and a cut
        // path would give the right message for the wrong reason.
        f.folderField()->setMaxLength(200);
        type(f.folderField(), place.replace("%c", QString::fromStdString(driveC_)));
    }
    QTest::mouseClick(f.atveszButton(), Qt::LeftButton);
    QCOMPARE(linesOf(m), messages);
    QCOMPARE(m.unscripted(), 0);
    QVERIFY(f.isVisible());
    QVERIFY(clients(o.target).isEmpty());
    QVERIFY(o.tables.aliases().empty());
}

// The DOS client file is held exclusively by another holder during the first attempt and is free
// for the second.
void TestTorzsat2::fileHeldByTheBookkeepingProgram() {
    Office o;
    formtest::OtherProcess bookkeeping(driveC_ + "SELVANO/", {"CEGEK.DBF"}, db::OpenMode::Exclusive);
    // The hold must be in place before the click, or the import would succeed and show nothing
    // about a file in use.
    QVERIFY(bookkeeping.ready());
    ui::ScriptedMessages m;
    Torzsat2 f(o.tables);
    show(f);
    QTest::mouseClick(f.atveszButton(), Qt::LeftButton);
    QCOMPARE(linesOf(m), QStringList{"Az adatokat a könyvelőprogramban használják! / Az átvétel sikertelen!"});
    // A failed attempt leaves no partial copy in the program folder.
    QVERIFY(!formtest::exists(o.prog / "cegek.dbf"));
    QVERIFY(clients(o.target).isEmpty());
    QVERIFY(f.isVisible());

    // Once the program has let it go, a later "Átvesz" starts again and goes through.
    bookkeeping.leave();
    m.clear();
    // The same form is used again, so the first failure must not have left anything in it that
    // blocks a retry.
    QTest::mouseClick(f.atveszButton(), Qt::LeftButton);
    QCOMPARE(linesOf(m), QStringList{kSiker});
    QCOMPARE(clients(o.target), kDosClients);
}

// Supplies main() with a QApplication, which widgets need. The include below brings in moc's
// output, needed because a class with Q_OBJECT is defined in a .cpp file.
QTEST_MAIN(TestTorzsat2)
#include "tst_torzsat2.moc"
