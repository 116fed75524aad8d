/*
 * Drives two take-over dialogs by typing, ticking and clicking, and checks both what was said and
 * which data the tables hold afterwards. A test builds an Office, queues its answers in
 * ScriptedMessages, opens the form on the office's tables and clicks; the answers must be queued
 * before the click that raises the questions. Results are squeezed into short strings, boxes() for
 * the tick boxes and where() for the tables, so that one comparison also covers what had to stay
 * untouched. The last tests damage a source table or fill the disk to see what a stopped run
 * leaves behind.
 */
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <QFile>

#include <filesystem>
#include <map>

#include "company/hooks.h"
#include "reference/torzsat.h"
#include "reference/torzsat1.h"
#include "takeover.h"
#include "testutil.h"
#include "ui/controls.h"
#include "ui/messages.h"

using formtest::linesOf;
using reference::Torzsat;
using reference::Torzsat1;
using takeover::Office;
using takeover::show;
using takeover::type;

namespace {

// Expected texts are written in the form linesOf() gives, one string per message. The slashes are
// part of what is compared.
const QString kWarning = QStringLiteral(
    "Átvételt követően a bevallás és az adónemtörzs az átvett törzzsel fog megegyezni. / "
    "Visszaállításra nincs lehetőség! /  FOLYTATJA?");
// Asked when the chosen year is before the open one, as with the preset 2025 against the open
// 2026. The slash and blank at the end belong to the compared text.
const QString kEarlier = QStringLiteral("Korábbi év adatai alapján szeretné a törzseket nyitni? / ");
const QString kSiker = QStringLiteral("Az adatok átvétele sikeresen befejeződött!");

// Ticked and enabled boxes as two strings of five digits, in the order of the groups.
QString boxes(Torzsat& f) {
    QString ticked, enabled;
    // The two states are read separately because a form may grey a box without unticking it.
    // "00000/11100" means nothing is ticked and only the first three can be.
    for (int i = 0; i < 5; ++i) {
        ticked += f.box(i)->isChecked() ? '1' : '0';
        enabled += f.box(i)->isEnabled() ? '1' : '0';
    }
    return ticked + "/" + enabled;
}


// Gives "table=source" for each reference table, in the order of referenceTables(). The letter
// tells whose rows it holds: T the target's own, M the other company's, P the earlier year's, S
// the sample's. A mixed table shows its rows instead, as ugyak=P01/T01HA does.
QString where(const Office& o) {
    QStringList out;
    for (const std::string& t : takeover::referenceTables())
        out << QString::fromStdString(t) + "=" + o.from(t);
    return out.join(' ');
}

// Every file of a folder with its bytes.
std::map<std::string, QByteArray> files(const std::string& folder) {
    // Keyed by file name, so two snapshots compare equal whatever order the folder is listed in,
    // and an added or vanished file makes them differ.
    std::map<std::string, QByteArray> out;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        QFile f(QString::fromStdString(e.path().string()));
        if (e.is_regular_file() && f.open(QIODevice::ReadOnly))
            out[e.path().filename().string()] = f.readAll();
    }
    return out;
}

// Points the memo field of a table's first row past the end of its memo file, as a damaged copy
// of another data set may.
void pointPastTheMemoFile(const std::string& table, const char* field) {
    QFile dbf(QString::fromStdString(table + ".dbf"));
    // The Qt checks leave by a plain return, so a helper using them has to be void.
    QVERIFY(dbf.open(QIODevice::ReadWrite));
    // The fixed part of a DBF header is 32 bytes. Bytes 8 and 9 hold the length of the whole
    // header, low byte first: 0x88 0x01 gives 0x0188, or 392, which is also where the first row
    // starts.
    const QByteArray head = dbf.read(32);
    const int headerLength = uchar(head[8]) | uchar(head[9]) << 8;
    // Starts at 1 because each row begins with its one-byte deletion mark, before the first field.
    int offset = 1;
    // Field descriptors are 32 bytes each and end with a 0x0D byte. Peeking leaves the read
    // position alone, so the next read still gets a whole descriptor.
    for (int at = 32; at + 32 <= headerLength && uchar(dbf.peek(1)[0]) != 0x0D; at += 32) {
        const QByteArray d = dbf.read(32);
        const int width = uchar(d[16]);
        // Comparing one character more than the name takes in its closing zero, so a longer field
        // name that merely starts the same does not match.
        if (qstrnicmp(d.constData(), field, qstrlen(field) + 1) == 0) {
            // With blocks of 64 bytes or more this number lies beyond the file's end: a memo file
            // of 6400 bytes gives 100 + 1000 = 1100.
            const qint64 blocks = std::filesystem::file_size(table + ".fpt") / 64 + 1000;
            QByteArray pointer;
            // A memo pointer four bytes wide is binary, low byte first, so 1100 becomes 4C 04 00
            // 00. A wider one is decimal text padded with blanks on the left. Either way exactly
            // the field's width is written, leaving its neighbours intact.
            if (width == 4) {
                for (int i = 0; i < 4; ++i)
                    pointer += char(blocks >> (8 * i) & 0xFF);
            } else {
                pointer = QByteArray::number(blocks).rightJustified(width, ' ');
            }
            QVERIFY(dbf.seek(headerLength + offset));
            QCOMPARE(dbf.write(pointer), qint64(width));
            return;
        }
        // Not the field looked for: its width moves the offset on to where the next field starts
        // within the row.
        offset += width;
    }
    QFAIL("no such memo field");
}

}  // namespace

// QtTest runs the private slots as tests and takes the rows for each from the slot of the same
// name ending in _data.
class TestTorzsat : public QObject {
    Q_OBJECT
private slots:
    // Runs after every test row. A hook may capture a test's local variables by reference, so it
    // must not outlive that test.
    void cleanup() { company::hooks() = {}; }
    void showsItsScreen();
    void enablingRules_data();
    void enablingRules();
    void groupsReplaceTheirTables_data();
    void groupsReplaceTheirTables();
    void checksBeforeAnythingIsReplaced_data();
    void checksBeforeAnythingIsReplaced();
    void pickedCompanyAndTheRefusalToTakeOverFromItself();
    void busyTableStopsTheRun_data();
    void busyTableStopsTheRun();
    void sampleAfterACreation_data();
    void sampleAfterACreation();
    void damagedSourceLeavesTheTargetAsItWas_data();
    void damagedSourceLeavesTheTargetAsItWas();
    void aFullDiskLeavesNoScratchTableBehind();
};

void TestTorzsat::showsItsScreen() {
    Office o;
    Torzsat f(o.tables);
    show(f);
    // The form starts on the open company and the year before the open one, which is why tests
    // that want 2026 type it in.
    QCOMPARE(f.codeField()->text(), QStringLiteral("001"));
    QCOMPARE(f.nameField()->text(), QStringLiteral("Első Kft."));
    QCOMPARE(f.yearField()->text(), QStringLiteral("2025"));
    QCOMPARE(f.focusWidget(), f.codeField());
    QVERIFY(f.hint()->isVisible());
    // The ampersand only marks the shortcut key and is taken out before the comparison.
    QCOMPARE(f.atveszButton()->text().remove('&'), QStringLiteral("Átvesz"));
    QCOMPARE(f.kilepButton()->text().remove('&'), QStringLiteral("Kilép"));
    QVERIFY(qobject_cast<ui::Kilep*>(f.atveszButton()));
    if (qEnvironmentVariableIsSet("DORVAN_SHOTS"))
        f.grab().save(qEnvironmentVariable("DORVAN_SHOTS") + "/torzsat.png");
    // Kilép takes nothing over.
    ui::ScriptedMessages m;
    QTest::mouseClick(f.kilepButton(), Qt::LeftButton);
    QVERIFY(!f.isVisible());
    QVERIFY(m.seen().empty());
    QCOMPARE(where(o), QStringLiteral("bevall=T adonem=T gyak=T gynap=T unnepn=T munkan=T ugyint=T ugyfel=T ugyak=T"));
}

void TestTorzsat::enablingRules_data() {
    // An empty code or year means that field is not typed into and keeps its preset, 001 or 2025.
    QTest::addColumn<bool>("hasReturn");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("year");
    QTest::addColumn<QString>("expected");   // ticked / enabled
    // The open company's earlier year offers only the last two groups, and both start ticked.
    QTest::newRow("defaults") << false << "" << "" << "00011/00011";
    // A single row in the return register closes all five groups, whatever company or year is
    // chosen.
    QTest::newRow("register with a row") << true << "" << "" << "00000/00000";
    QTest::newRow("register with a row, earlier year") << true << "001" << "2024" << "00000/00000";
    // For the open year the first three groups are offered, but moving there from the defaults
    // also clears the two ticks: "00011/00011" becomes "00000/11100".
    QTest::newRow("another company of the open year") << false << "002" << "2026" << "00000/11100";
    QTest::newRow("another company, earlier year") << false << "2" << "2025" << "00000/00000";
    QTest::newRow("a later year") << false << "001" << "2027" << "00000/00000";
    QTest::newRow("open company, open year") << false << "001" << "2026" << "00000/11100";
}

void TestTorzsat::enablingRules() {
    QFETCH(bool, hasReturn);
    QFETCH(QString, code);
    QFETCH(QString, year);
    QFETCH(QString, expected);
    Office o;
    if (hasReturn) {
        // The session lives only in this block, so it has ended before the form looks at the
        // register.
        db::Session s;
        s.open(o.target() + "bforg.dbf").append({{"sszam", 1.0}, {"ukod", std::string("T01")}});
    }
    ui::ScriptedMessages m;
    Torzsat f(o.tables);
    show(f);
    QCOMPARE(f.vanforg(), hasReturn);
    if (!code.isEmpty())
        type(f.codeField(), code);
    if (!year.isEmpty())
        type(f.yearField(), year);
    QCOMPARE(boxes(f), expected);
    // Enabling never ticks: back to the defaults, the clients and clerks stay unticked.
    if (!hasReturn && !code.isEmpty()) {
        type(f.codeField(), QStringLiteral("001"));
        type(f.yearField(), QStringLiteral("2025"));
        QCOMPARE(boxes(f), QStringLiteral("00000/00011"));
    }
    QVERIFY(m.seen().empty());
}

void TestTorzsat::groupsReplaceTheirTables_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("year");
    QTest::addColumn<QString>("ticks");      // the boxes ticked before "Átvesz"
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("expected");
    QTest::newRow("three groups of another company")
        << "002" << "2026" << "11100" << QStringList{kWarning, kSiker}
        << "bevall=M adonem=M gyak=M gynap=M unnepn=M munkan=M ugyint=T ugyfel=T ugyak=T";
    // The second box stands for three tables: gyak and gynap come along with adonem.
    QTest::newRow("tax types alone")
        << "002" << "2026" << "01000" << QStringList{kWarning, kSiker}
        << "bevall=T adonem=M gyak=M gynap=M unnepn=T munkan=T ugyint=T ugyfel=T ugyak=T";
    // The links to client P05 (not a client) and to frequency P01HA (not a frequency here) go.
    QTest::newRow("defaults: clients and clerks of the earlier year")
        << "" << "" << "00011" << QStringList{kWarning, kEarlier, kSiker}
        << "bevall=T adonem=T gyak=T gynap=T unnepn=T munkan=T ugyint=P ugyfel=P ugyak=P01/T01HA";
    // With the clerks' box unticked, ugyint and ugyak both stay the target's own.
    QTest::newRow("clients alone keep the links")
        << "" << "" << "00010" << QStringList{kWarning, kEarlier, kSiker}
        << "bevall=T adonem=T gyak=T gynap=T unnepn=T munkan=T ugyint=T ugyfel=P ugyak=T";
    // Taking over nothing still goes through both questions and ends with the success message.
    QTest::newRow("nothing ticked")
        << "" << "" << "00000" << QStringList{kWarning, kEarlier, kSiker}
        << "bevall=T adonem=T gyak=T gynap=T unnepn=T munkan=T ugyint=T ugyfel=T ugyak=T";
}

void TestTorzsat::groupsReplaceTheirTables() {
    QFETCH(QString, code);
    QFETCH(QString, year);
    QFETCH(QString, ticks);
    QFETCH(QStringList, messages);
    QFETCH(QString, expected);
    Office o;
    ui::ScriptedMessages m;
    Torzsat f(o.tables);
    show(f);
    if (!code.isEmpty())
        type(f.codeField(), code);
    if (!year.isEmpty())
        type(f.yearField(), year);
    // Every box is set outright, since the last two start ticked in the default rows: "00010" has
    // to untick the fifth.
    for (int i = 0; i < 5; ++i)
        f.box(i)->setChecked(ticks[i] == '1');
    // Two yeses cover the longest case, the warning and then the earlier-year question. Rows for
    // 2026 need only the first.
    m.answer(true).answer(true);
    QTest::mouseClick(f.atveszButton(), Qt::LeftButton);
    QCOMPARE(linesOf(m), messages);
    QCOMPARE(where(o), expected);
    QVERIFY(!f.isVisible());
    QCOMPARE(f.result(), int(QDialog::Accepted));
    // Everything closed, the container open again.
    QVERIFY(o.tables.containerOpen());
    QVERIFY(o.tables.aliases().empty());
    // The memo of a return type came with it.
    db::Session s;
    // Read through a separate session, so the office's own tables stay closed as just checked.
    db::Cursor& bevall = s.open(o.target() + "bevall.dbf");
    bevall.goTop();
    // The long name ends in the letter of its data set, so the expected text follows the table: it
    // ends in M where bevall was taken over and in T where it was left.
    QCOMPARE(QString::fromStdString(bevall.text("bnev")).trimmed(),
             QStringLiteral("Hosszú név ő ") + o.from("bevall"));
}

void TestTorzsat::checksBeforeAnythingIsReplaced_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("year");
    QTest::addColumn<QList<bool>>("answers");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("no code") << "" << "2026" << QList<bool>{}
                             << QStringList{"Adja meg az ügyfelet, akitől át szeretne venni!"};
    // Leaving the field says it once, "Átvesz" once more.
    QTest::newRow("unknown code") << "5" << "2026" << QList<bool>{}
                                  << QStringList{"Ilyen cég nincs!", "Ilyen cég nincs!"};
    // Answers are listed in the order the questions come: first the general warning, then the
    // question about the year. Whether the data set exists is told only after both got a yes.
    QTest::newRow("warning declined") << "002" << "2026" << QList<bool>{false} << QStringList{kWarning};
    QTest::newRow("earlier year declined") << "002" << "2025" << QList<bool>{true, false}
                                           << QStringList{kWarning, kEarlier};
    QTest::newRow("no data set of that year")
        << "002" << "2025" << QList<bool>{true, true}
        << QStringList{kWarning, kEarlier, "A 002 kódú ügyfélnek nincs adata 2025 évben!"};
    QTest::newRow("a later year asks to overwrite")
        << "001" << "2027" << QList<bool>{true, true}
        << QStringList{kWarning, "Biztos benne, hogy 2027  év adataival felül szeretné írni 2026 év adatait? / ",
                       "A 001 kódú ügyfélnek nincs adata 2027 évben!"};
    QTest::newRow("overwrite declined")
        << "001" << "2027" << QList<bool>{true, false}
        << QStringList{kWarning, "Biztos benne, hogy 2027  év adataival felül szeretné írni 2026 év adatait? / "};
}

void TestTorzsat::checksBeforeAnythingIsReplaced() {
    QFETCH(QString, code);
    QFETCH(QString, year);
    QFETCH(QList<bool>, answers);
    QFETCH(QStringList, messages);
    Office o;
    ui::ScriptedMessages m;
    Torzsat f(o.tables);
    show(f);
    type(f.codeField(), code);
    type(f.yearField(), year);
    // Ticks whatever the chosen company and year allow, so that a run getting past the checks
    // would show up in where().
    for (int i = 0; i < 5; ++i)
        if (f.box(i)->isEnabled())
            f.box(i)->setChecked(true);
    for (bool a : answers)
        m.answer(a);
    QTest::mouseClick(f.atveszButton(), Qt::LeftButton);
    QCOMPARE(linesOf(m), messages);
    QCOMPARE(m.unscripted(), 0);
    QVERIFY(f.isVisible());
    QCOMPARE(where(o), QStringLiteral("bevall=T adonem=T gyak=T gynap=T unnepn=T munkan=T ugyint=T ugyfel=T ugyak=T"));
}

void TestTorzsat::pickedCompanyAndTheRefusalToTakeOverFromItself() {
    Office o;
    ui::ScriptedMessages m;
    Torzsat f(o.tables);
    show(f);
    QStringList asked;
    // Takes the place of the company list: it notes the code it was given, the mode and whether
    // ceg is open at that moment, then picks company 002.
    company::hooks().gyugyf = [&](db::Session& tables, const QString& ckod, bool mode) {
        asked << ckod + (mode ? "/true" : "/false") + (tables.isOpen("ceg") ? "/ceg" : "");
        f.atveszButton()->setFocus();   // the focus leaves for the list: the field is not checked
        ui::g().billkod = 13;
        return QStringLiteral("002");
    };
    QTest::keyClick(f.codeField(), Qt::Key_F1);
    QCOMPARE(asked, QStringList{"001/false/ceg"});
    QCOMPARE(f.codeField()->text(), QStringLiteral("002"));
    QCOMPARE(f.nameField()->text(), QStringLiteral("Második Bt."));
    QCOMPARE(f.focusWidget(), f.yearField());
    // Picking 002 leaves the year at 2025, and another company's earlier year offers no group. The
    // preset ticks go with it.
    QCOMPARE(boxes(f), QStringLiteral("00000/00000"));   // the clients rule: another company

    type(f.codeField(), QStringLiteral("1"));
    QCOMPARE(f.codeField()->text(), QStringLiteral("001"));
    QCOMPARE(f.nameField()->text(), QStringLiteral("Első Kft."));
    type(f.yearField(), QStringLiteral("2026"));
    QTest::mouseClick(f.atveszButton(), Qt::LeftButton);
    // The refusal is the only message, so it comes before the general warning and needs no answer.
    QCOMPARE(linesOf(m), QStringList{"Saját magától nem tud adatot átvenni!"});
    QVERIFY(f.isVisible());
}

void TestTorzsat::busyTableStopsTheRun_data() {
    QTest::addColumn<bool>("goOn");
    QTest::newRow("Nem") << false;
    QTest::newRow("Igen tries once more") << true;
}

void TestTorzsat::busyTableStopsTheRun() {
    QFETCH(bool, goOn);
    Office o;
    formtest::OtherProcess other(o.target(), {"gyak.dbf"});
    // The other process must already hold gyak before the click, or the run would find the table
    // free.
    QVERIFY(other.ready());
    ui::ScriptedMessages m;
    Torzsat f(o.tables);
    show(f);
    type(f.codeField(), QStringLiteral("002"));
    type(f.yearField(), QStringLiteral("2026"));
    f.box(1)->setChecked(true);
    f.box(2)->setChecked(true);
    // The second answer goes to the question about the busy table. With yes the run tries again,
    // finds gyak still held and stops without asking a second time, so both rows expect the same
    // messages.
    m.answer(true).answer(goOn);
    QTest::mouseClick(f.atveszButton(), Qt::LeftButton);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    QCOMPARE(linesOf(m), (QStringList{kWarning, "Ehhez a művelethez az állományok kizárólagos használata szüséges! / "
                                                "Jelenleg más felhsználó dolgozik az adónem törzzsel! / Folytatás?"}));
    // The tax types were replaced before the stop; nothing else was emptied or filled.
    QCOMPARE(where(o), QStringLiteral("bevall=T adonem=M gyak=T gynap=T unnepn=T munkan=T ugyint=T ugyfel=T ugyak=T"));
    QVERIFY(f.isVisible());

    // Once the other has left, the run goes through.
    other.leave();
    // The form stayed open with its boxes ticked, so one more click repeats the whole run. It
    // takes adonem again, which already holds M, and then goes on to the tables it had not
    // reached.
    m.clear();
    m.answer(true);
    QTest::mouseClick(f.atveszButton(), Qt::LeftButton);
    QCOMPARE(linesOf(m), (QStringList{kWarning, kSiker}));
    QCOMPARE(where(o), QStringLiteral("bevall=T adonem=M gyak=M gynap=M unnepn=M munkan=M ugyint=T ugyfel=T ugyak=T"));
}

void TestTorzsat::sampleAfterACreation_data() {
    QTest::addColumn<QString>("open");
    QTest::addColumn<bool>("sample");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("expected");
    // This form asks nothing beforehand: success is the only message, and it takes the first six
    // tables without any boxes.
    QTest::newRow("the sample's six tables")
        << "001" << true << QStringList{kSiker}
        << "bevall=S adonem=S gyak=S gynap=S unnepn=S munkan=S ugyint=T ugyfel=T ugyak=T";
    QTest::newRow("no sample data set")
        << "001" << false << QStringList{"Nincs mintaállomány! / A 999 kódú ügyfélnek nincs adata 2026 évben!"}
        << "bevall=T adonem=T gyak=T gynap=T unnepn=T munkan=T ugyint=T ugyfel=T ugyak=T";
    QTest::newRow("the sample itself")
        << "999" << true << QStringList{"Saját magától nem tud adatot átvenni!"}
        << "bevall=T adonem=T gyak=T gynap=T unnepn=T munkan=T ugyint=T ugyfel=T ugyak=T";
}

void TestTorzsat::sampleAfterACreation() {
    QFETCH(QString, open);
    QFETCH(bool, sample);
    QFETCH(QStringList, messages);
    QFETCH(QString, expected);
    Office o(open);
    // Without this one file the sample's folder no longer counts as a data set, though its tables
    // are still there.
    if (!sample)
        std::filesystem::remove(o.sets.at('S') + "dbbev.dct");
    ui::ScriptedMessages m;
    Torzsat1 f(o.tables);
    show(f);
    if (qEnvironmentVariableIsSet("DORVAN_SHOTS"))
        f.grab().save(qEnvironmentVariable("DORVAN_SHOTS") + "/torzsat1.png");
    QTest::mouseClick(f.atveszButton(), Qt::LeftButton);
    QCOMPARE(linesOf(m), messages);
    QCOMPARE(m.unscripted(), 0);
    // When 999 itself is open, the target is the sample, so its untouched tables read S where the
    // row says T.
    QCOMPARE(where(o), open == "999" ? expected.replace("=T", "=S") : expected);
    // Success closes the form; after a refusal it stays open, so the user can still go on without
    // a take-over.
    QCOMPARE(f.isVisible(), messages != QStringList{kSiker});
    QVERIFY(o.tables.containerOpen());

    // "Tovább átvétel nélkül" takes nothing.
    if (f.isVisible()) {
        QTest::mouseClick(f.tovabbButton(), Qt::LeftButton);
        QVERIFY(!f.isVisible());
        QCOMPARE(linesOf(m), messages);
    }
}

void TestTorzsat::damagedSourceLeavesTheTargetAsItWas_data() {
    QTest::addColumn<bool>("sample");
    QTest::addColumn<QString>("damaged");
    QTest::newRow("another company") << false << "bevall";
    QTest::newRow("the sample after a creation") << true << "bevall";
    QTest::newRow("a later table of the run") << false << "gynap";
}

// A return type of the source whose long name cannot be read, or a later table of the run that
// cannot be read at all: the run stops with the error told and that nothing was taken over, and
// the target's files are as they were, byte for byte.
void TestTorzsat::damagedSourceLeavesTheTargetAsItWas() {
    QFETCH(bool, sample);
    QFETCH(QString, damaged);
    Office o;
    const std::string table = o.sets.at(sample ? 'S' : 'M') + damaged.toStdString();
    // The two kinds of damage show at different moments. bevall still opens and fails only when
    // the long name is read. Cut to 40 bytes, gynap keeps its 32-byte fixed header and 8 bytes of
    // its first field descriptor, so it cannot be read at all.
    if (damaged == "bevall")
        pointPastTheMemoFile(table, "bnev");
    else
        std::filesystem::resize_file(table + ".dbf", 40);
    // Taken after the damage, which is done to the source, and before the form exists, so it shows
    // the target as the run finds it.
    const auto before = files(o.target());
    ui::ScriptedMessages m;
    // The two forms share only QDialog here, so the button is fetched while the exact type is
    // still known.
    std::unique_ptr<QDialog> f;
    QPushButton* atvesz = nullptr;
    if (sample) {
        auto* t = new Torzsat1(o.tables);
        atvesz = t->atveszButton();
        f.reset(t);
    } else {
        auto* t = new Torzsat(o.tables);
        f.reset(t);
        show(*t);
        type(t->codeField(), QStringLiteral("002"));
        type(t->yearField(), QStringLiteral("2026"));
        // These two groups cover bevall, adonem, gyak and gynap, so the damaged gynap has sound
        // tables before it in the run.
        t->box(0)->setChecked(true);
        t->box(1)->setChecked(true);
        atvesz = t->atveszButton();
        m.answer(true);
    }
    show(*f);
    QTest::mouseClick(atvesz, Qt::LeftButton);
    // An error appears here as "<hiba>" only; its own lines are checked below. The sample's form
    // gives no warning first, hence the shorter list.
    QCOMPARE(linesOf(m), sample ? QStringList{"<hiba>"} : (QStringList{kWarning, "<hiba>"}));
    const QStringList told = m.seen().back().lines;
    QVERIFY2(told.value(0).startsWith("A " + damaged + " tábla: "), qPrintable(told.join('|')));
    QCOMPARE(told.last(), QStringLiteral("Az adatok nem változtak."));
    QVERIFY(f->isVisible());
    QVERIFY(!o.tables.isOpen("bevall"));
    QCOMPARE(where(o), QStringLiteral("bevall=T adonem=T gyak=T gynap=T unnepn=T munkan=T ugyint=T ugyfel=T ugyak=T"));
    // Stricter than where(): a rewritten header or a leftover file would differ here even with the
    // same rows.
    QVERIFY(files(o.target()) == before);
}

// A take-over stopped by a full disk tells why and leaves no scratch table in the program folder;
// each table is the target's own or the source's, whole. Given room, it goes through.
void TestTorzsat::aFullDiskLeavesNoScratchTableBehind() {
    dbtest::SmallDisk disk(4 * 1024 * 1024);
    if (!disk.ok())
        QSKIP("a small disk needs root to mount");
    Office o;
    // The tables and the container are closed before copying and opened again from the small disk,
    // so the run works on the copy.
    o.tables.closeAll();
    o.tables.closeContainer();
    std::filesystem::copy(o.prog.path(), disk.path(), std::filesystem::copy_options::recursive);
    ui::Globals& g = ui::g();
    // Program folder, data folder and current directory are all moved to the small disk, since a
    // path still leading to the old place would not run out of room.
    g.pakonyv = QString::fromStdString(disk.path());
    g.pkonyv = QString::fromStdString(store::dataFolder(disk.path(), "001", takeover::kYear));
    QDir::setCurrent(g.pkonyv);
    o.tables.openContainer(g.pkonyv.toStdString() + "dbbev.dbc");
    auto scratch = [&] {
        QStringList out;
        for (const auto& e : std::filesystem::directory_iterator(disk.path()))
            if (e.path().filename().string().rfind("tmp", 0) == 0)
                out << QString::fromStdString(e.path().filename().string());
        return out;
    };
    int refused = 0;
    QStringList toldEmpty;
    // Each pass gives 8 KiB more room than the last, starting from none, so the disk fills up at a
    // different point of the run until one goes through.
    for (size_t room = 0;; room += 8 * 1024) {
        disk.fill(room);
        ui::ScriptedMessages m;
        Torzsat f(o.tables);
        show(f);
        type(f.codeField(), QStringLiteral("002"));
        type(f.yearField(), QStringLiteral("2026"));
        f.box(0)->setChecked(true);
        f.box(1)->setChecked(true);
        m.answer(true);
        QTest::mouseClick(f.atveszButton(), Qt::LeftButton);
        // Removed before the checks, and so that the next pass can fill the disk afresh.
        std::filesystem::remove(disk / "filler");
        QCOMPARE(scratch(), QStringList());
        // Each table is the target's own or the source's; only a table the clerk was told of is
        // left empty, for the take-over to be done again.
        const QStringList told = m.seen().back().lines;
        // The second word of the first line is the table's name: "A gyak tábla: ..." gives gyak.
        // The list is kept across passes because a table left empty stays so until a later pass
        // fills it.
        if (told.last() == QStringLiteral("A tábla üresen maradt, az átvételt meg kell ismételni."))
            toldEmpty << told.value(0).section(' ', 1, 1);
        for (const char* t : {"bevall", "adonem", "gyak", "gynap"}) {
            const QStringList now = takeover::content(o.target(), t);
            QVERIFY2(now == takeover::rowsOf('T', t) || now == takeover::rowsOf('M', t) ||
                         (toldEmpty.contains(QString::fromLatin1(t)) && now.isEmpty()),
                     qPrintable(QString::number(room) + " " + t + ": " + now.join(',') + " | " + told.join('|')));
        }
        if (linesOf(m).contains(kSiker))
            break;
        ++refused;
        // The warning is the first message, so the error has to be the second.
        QCOMPARE(linesOf(m).value(1), QStringLiteral("<hiba>"));
        QVERIFY2(m.seen().back().lines.join(' ').contains("megtelt a lemez"), qPrintable(m.seen().back().lines.join('|')));
        // Ends the loop with a failure if a megabyte of room is still not enough; otherwise it
        // could go on without end.
        QVERIFY(room < 1024 * 1024);
    }
    // At least one pass must have been refused, or the full disk was not tested at all.
    QVERIFY(refused > 0);
    QCOMPARE(where(o), QStringLiteral("bevall=M adonem=M gyak=M gynap=M unnepn=T munkan=T ugyint=T ugyfel=T ugyak=T"));
}

// Makes the main function that runs the class. The moc output is included after it because a
// Q_OBJECT class defined in a source file needs its generated code in the same unit.
QTEST_MAIN(TestTorzsat)
#include "tst_torzsat.moc"
