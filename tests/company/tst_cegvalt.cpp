/*
 * Drives the company and year selection form with simulated keys and clicks, then checks its
 * fields, focus, messages, open tables and the files on disk. Every test builds a Selection and a
 * ScriptedMessages object, opens the form, usually with a company code to start from, and acts on
 * its widgets. ScriptedMessages records what the form says and gives the answers queued
 * beforehand, so answers must be queued before the action that asks. The tests share the
 * process-wide state behind ui::g(), the hooks and the current directory, so whatever a test
 * changes there has to be put back.
 */
#include <QLabel>
#include <QtTest>

#include <filesystem>

#include "company/hooks.h"
#include "selection.h"
#include "testutil.h"
#include "ui/ending.h"
#include "ui/controls.h"
#include "ui/messages.h"

namespace fs = std::filesystem;

using formtest::linesOf;

namespace {

// Gives the year expected in the year field when the company stores none (aktev 0) or is not
// found. The _data functions call it before the Selection of the row exists, so those rows hold
// only if building and opening a Selection leave ui::g().pev at the same value.
QString pev() {
    return QString::number(ui::g().pev);
}

}  // namespace

// Qt Test runs the private slots as tests and takes the rows of a test from the slot of the same
// name ending in _data. A new test must be declared here, or it is never run.
class TestCegvalt : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this after every test function and data row, also after a failed one. The
    // picker hook set in f1OpensThePicker captures locals of that test by reference, so it must
    // not outlive it.
    void cleanup() { company::hooks() = {}; }
    void showsItsScreen();
    void opensOnTheLastCompany_data();
    void opensOnTheLastCompany();
    void acceptingTheCode_data();
    void acceptingTheCode();
    void enterAllTheWayWithTheKeyboard();
    void theThirdDigitPassesTheFocusOn();
    void movingInTheFieldHoldsTheFocus();
    void aDigitLetsTheFieldBeLeft();
    void f1OpensThePicker();
    void waysOutEndTheProgram_data();
    void waysOutEndTheProgram();
    void updateCheckToggle();
    void doesNotOpenWithoutItsTables();
    void repairOfADamagedDataSet();
    void repairOfATableCutShort_data();
    void repairOfATableCutShort();
    void aBlankYearCreatesNothing_data();
    void aBlankYearCreatesNothing();
    void scaledScreen_data();
    void scaledScreen();
};

void TestCegvalt::showsItsScreen() {
    Selection s;
    ui::ScriptedMessages m;
    QVERIFY(s.open("001"));
    QStringList labels;
    // The captions are gathered from all labels of the form, so the check does not depend on which
    // label object holds which text.
    for (QLabel* l : s.form->findChildren<QLabel*>())
        labels << l->text();
    for (const char* t : {"Cég és könyvelési év kiválasztása", "Cég:", "Adóév:"})
        QVERIFY2(labels.contains(QString::fromUtf8(t)), t);
    // The ampersand marks the keyboard mnemonic in a Qt caption. It is dropped so that the check
    // does not depend on which letter is the shortcut.
    QCOMPARE(s.form->belepButton()->text().remove('&'), QStringLiteral("Belép"));
    QCOMPARE(s.form->kilepButton()->text().remove('&'), QStringLiteral("Kilép a programból"));
    QCOMPARE(s.form->repairButton()->text(), QStringLiteral("Sérült állomány helyreállítása"));
    QCOMPARE(s.form->figyelButton()->text(), QStringLiteral("Frissítések keresésének kikapcsolása"));
    // Outside the tab order.
    QCOMPARE(s.form->repairButton()->focusPolicy(), Qt::NoFocus);
    QCOMPARE(s.form->figyelButton()->focusPolicy(), Qt::NoFocus);
    QCOMPARE(s.form->hint()->text1(), QStringLiteral("F1"));
    QCOMPARE(s.form->hint()->text2(), QStringLiteral("- Cégek keresése"));
    // The hint shows while the code field has the focus.
    QCOMPARE(s.focus(), s.code());
    QVERIFY(s.form->hint()->isVisible());
    // The click can move the focus only because opening with "001" already accepted that code; an
    // unaccepted code holds the focus, as movingInTheFieldHoldsTheFocus shows.
    QTest::mouseClick(s.year(), Qt::LeftButton);
    QCOMPARE(s.focus(), s.year());
    QVERIFY(!s.form->hint()->isVisible());
    QVERIFY(m.seen().empty());
    QVERIFY(ui::g().menutilt);
    QVERIFY(s.tables.isOpen("ceg"));
    QCOMPARE(s.tables.cursor("ceg").order(), std::string("ckod"));
    // QDir gives the current path without a closing slash while the program folder path ends in
    // one, hence the slash added before comparing.
    QCOMPARE(QDir::currentPath().toStdString() + "/", s.prog.path());
}

// pvkod is the code handed to the form on opening, the other columns are what it must show then. A
// code that is not in the list, like 777, is cleared from the field and not left there for
// correction.
void TestCegvalt::opensOnTheLastCompany_data() {
    QTest::addColumn<QString>("pvkod");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("year");
    QTest::newRow("known") << "001" << "001" << "Első Kft." << "2019";
    QTest::newRow("aktev 0 gives pev") << "002" << "002" << "Második Bt." << pev();
    QTest::newRow("no longer in the list") << "777" << "" << "" << pev();
    QTest::newRow("none yet") << "" << "" << "" << pev();
}

void TestCegvalt::opensOnTheLastCompany() {
    QFETCH(QString, pvkod);
    QFETCH(QString, code);
    QFETCH(QString, name);
    QFETCH(QString, year);
    Selection s;
    ui::ScriptedMessages m;
    QVERIFY(s.open(pvkod));
    QCOMPARE(s.code()->text(), code);
    QCOMPARE(s.form->nameField()->text(), name);
    QCOMPARE(s.year()->text(), year);
    // A row expects a code exactly when the company was found, so the same column tells whether
    // entry must be allowed.
    QCOMPARE(s.form->belepButton()->isEnabled(), !code.isEmpty());
    QCOMPARE(s.focus(), s.code());
    QVERIFY(m.seen().empty());
}

// Each row types a text, sends one key and lists the resulting fields, message and focus. In the
// focus column "year" and "code" name the two fields, and "before" means that neither of them has
// the focus, as when Up leaves backwards.
void TestCegvalt::acceptingTheCode_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("year");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    // Accepting pads the code with zeros to three digits, so "1" becomes "001" and is then found.
    QTest::newRow("1 Enter") << "1" << int(Qt::Key_Return) << "001" << "Első Kft." << "2019" << "" << "year";
    QTest::newRow("2 Tab, aktev 0") << "2" << int(Qt::Key_Tab) << "002" << "Második Bt." << pev() << "" << "year";
    QTest::newRow("02 Down") << "02" << int(Qt::Key_Down) << "002" << "Második Bt." << pev() << "" << "year";
    QTest::newRow("1 Up") << "1" << int(Qt::Key_Up) << "001" << "Első Kft." << "2019" << "" << "before";
    // A blank field is not padded: it stays empty instead of becoming "000", and it has a message
    // of its own.
    QTest::newRow("blank Enter") << "" << int(Qt::Key_Return) << "" << "" << pev()
                                 << "Adja meg az ügyfél kódját!" << "code";
    // An unknown code is padded as well: "5" stays in the field as "005", with the name empty and
    // the year back at pev.
    QTest::newRow("unknown Enter") << "5" << int(Qt::Key_Enter) << "005" << "" << pev()
                                   << "Ilyen kódú ügyfél nincs!" << "code";
    QTest::newRow("letters are not typed") << "x" << int(Qt::Key_Return) << "" << "" << pev()
                                           << "Adja meg az ügyfél kódját!" << "code";
}

void TestCegvalt::acceptingTheCode() {
    QFETCH(QString, typed);
    QFETCH(int, key);
    QFETCH(QString, code);
    QFETCH(QString, name);
    QFETCH(QString, year);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    Selection s;
    ui::ScriptedMessages m;
    QVERIFY(s.open());
    // With an empty text this sends no key at all, so the blank row tests the accepting key alone.
    QTest::keyClicks(s.code(), typed);
    QTest::keyClick(s.code(), Qt::Key(key));
    QCOMPARE(s.code()->text(), code);
    QCOMPARE(s.form->nameField()->text(), name);
    QCOMPARE(s.year()->text(), year);
    // An expected message stands for refusal: the rows with one expect entry disabled, those
    // without expect it enabled.
    QCOMPARE(s.form->belepButton()->isEnabled(), message.isEmpty());
    // An accepted code must bring no message at all, so the expected list is then empty and not a
    // list with one empty string.
    QCOMPARE(linesOf(m), message.isEmpty() ? QStringList() : QStringList{message});
    if (focus == "year")
        QCOMPARE(s.focus(), s.year());
    else if (focus == "code")
        QCOMPARE(s.focus(), s.code());
    else
        QVERIFY(s.focus() != s.code() && s.focus() != s.year());
    if (message.isEmpty())
        QCOMPARE(s.form->vid(), QStringLiteral("01"));
}

// Goes from the code to the entry button without the mouse. The form opens with no code, one digit
// and Enter accept company 001, and the year typed is one the company has no data for, so entry
// ends in a question.
void TestCegvalt::enterAllTheWayWithTheKeyboard() {
    Selection s;
    ui::ScriptedMessages m;
    QVERIFY(s.open());
    QTest::keyClick(s.code(), Qt::Key_1);
    QTest::keyClick(s.code(), Qt::Key_Return);
    QCOMPARE(s.focus(), s.year());
    // The year field already holds 2019 after the code is accepted. The four keys replace it and
    // are not added to it, as the question below names 2031.
    QTest::keyClicks(s.year(), QStringLiteral("2031"));
    // Full, the year field passes the focus on by itself.
    QCOMPARE(s.focus(), s.form->belepButton());
    QVERIFY(m.seen().empty());
    // Queued before the key press because the question is asked and answered while keyClick is
    // still running.
    m.answer(false);
    QTest::keyClick(s.form->belepButton(), Qt::Key_Return);
    QCOMPARE(linesOf(m), QStringList{QStringLiteral(
                             "A 001 kódú ügyfélnek nincsenek adatállományai a 2031 évben! / Szeretné létrehozni?")});
    // Declining to create the files leads back to the code field, not to the year.
    QCOMPARE(s.focus(), s.code());
    // Enter in the year field moves on as well.
    QTest::keyClick(s.code(), Qt::Key_Return);
    QTest::keyClick(s.year(), Qt::Key_Return);
    QCOMPARE(s.focus(), s.form->belepButton());
}

// Three digits fill the code field, and the last one accepts the code with no Enter: name and year
// are filled in and the focus moves on.
void TestCegvalt::theThirdDigitPassesTheFocusOn() {
    Selection s;
    ui::ScriptedMessages m;
    QVERIFY(s.open("001"));
    // The field already holds 001, so its text is selected for the typed digits to replace it.
    s.code()->selectAll();
    QTest::keyClicks(s.code(), QStringLiteral("002"));
    QCOMPARE(s.focus(), s.year());
    QCOMPARE(s.form->nameField()->text(), QStringLiteral("Második Bt."));
    QCOMPARE(s.year()->text(), pev());
    QVERIFY(s.form->belepButton()->isEnabled());
    QVERIFY(m.seen().empty());

    // An unknown code is refused the moment the field is full, and the focus comes back.
    QTest::mouseClick(s.code(), Qt::LeftButton);
    s.code()->selectAll();
    QTest::keyClicks(s.code(), QStringLiteral("123"));
    QCOMPARE(linesOf(m), QStringList{QStringLiteral("Ilyen kódú ügyfél nincs!")});
    QCOMPARE(s.focus(), s.code());
    QVERIFY(!s.form->belepButton()->isEnabled());
    QVERIFY(s.form->nameField()->text().isEmpty());
}

// Once a cursor key or Backspace was pressed in the code field, the code counts as not accepted:
// entry is disabled and a click on the year cannot take the focus away. This holds even for Home
// or End, which leave the text as it was.
void TestCegvalt::movingInTheFieldHoldsTheFocus() {
    Selection s;
    ui::ScriptedMessages m;
    QVERIFY(s.open("001"));
    // Backspace comes last, as it is the one key here that can alter the text; the others are
    // tried on the code still whole.
    for (Qt::Key key : {Qt::Key_End, Qt::Key_Home, Qt::Key_Left, Qt::Key_Right, Qt::Key_Backspace}) {
        QTest::mouseClick(s.code(), Qt::LeftButton);
        QTest::keyClick(s.code(), key);
        QTest::mouseClick(s.year(), Qt::LeftButton);
        QCOMPARE(s.focus(), s.code());
        QVERIFY(!s.form->belepButton()->isEnabled());
    }
    // The focus was held five times without a word: leaving by mouse is refused silently here,
    // unlike accepting a wrong code.
    QVERIFY(m.seen().empty());
    // Accepted again, the focus may go.
    s.code()->setText(QStringLiteral("1"));
    QTest::keyClick(s.code(), Qt::Key_Return);
    QCOMPARE(s.focus(), s.year());
    QVERIFY(s.form->belepButton()->isEnabled());
}

// The counterpart of movingInTheFieldHoldsTheFocus: after typing a digit the field can be left by
// mouse without the code being accepted or padded.
void TestCegvalt::aDigitLetsTheFieldBeLeft() {
    Selection s;
    ui::ScriptedMessages m;
    QVERIFY(s.open("001"));
    s.code()->selectAll();
    QTest::keyClicks(s.code(), QStringLiteral("2"));
    QTest::mouseClick(s.year(), Qt::LeftButton);
    QCOMPARE(s.focus(), s.year());
    // "Belép" still stood enabled, so leaving did not accept the code: the entry searches it as it is.
    QVERIFY(m.seen().empty());
    s.form->belepButton()->click();
    // The field still holds "2" and not "002", so the search fails although company 002 exists.
    // Compare the "2 Tab" row of acceptingTheCode, where the key pads it first.
    QCOMPARE(linesOf(m), QStringList{QStringLiteral("Ilyen kódú ügyfél nincs!")});
    QCOMPARE(s.focus(), s.code());
    QVERIFY(s.form->isVisible());
    // The folder is looked for under the raw code, since that is the name a wrongly allowed entry
    // would have used.
    QVERIFY(!fs::exists(s.folder("2", 2019)));
}

void TestCegvalt::f1OpensThePicker() {
    Selection s;
    ui::ScriptedMessages m;
    QVERIFY(s.open());
    // Until the company list exists as a picker, F1 does nothing.
    QTest::keyClick(s.code(), Qt::Key_F1);
    QCOMPARE(s.focus(), s.code());
    QVERIFY(m.seen().empty());

    // The hook below writes to these locals by reference, so the test can see how it was called
    // and switch its behaviour between two presses of F1.
    QStringList asked;
    int billkodSeen = 0;
    bool chooses = true;
    // The picker reports in two ways: it returns a code, and it sets ui::g().billkod to tell
    // whether that code was chosen. It gets the session of the form, the code so far and a mode
    // flag.
    company::hooks().gyugyf = [&](db::Session& tables, const QString& ckod, bool mode) {
        asked << ckod + (mode ? "/true" : "/false");
        billkodSeen = ui::g().billkod;
        // The list needs the company table open in the session it is given. If it were not, the
        // empty result would make the checks after the first F1 fail.
        if (!tables.isOpen("ceg"))
            return QString();
        // The focus leaves for the list; the field is not checked meanwhile.
        s.form->belepButton()->setFocus();
        // 13 means chosen and 27 left. The same "002" is returned in both cases, so the second
        // press proves that the form goes by billkod and not by the returned text.
        ui::g().billkod = chooses ? 13 : 27;
        return QStringLiteral("002");
    };
    QTest::keyClick(s.code(), Qt::Key_F1);
    // The picker is given a padded code: the blank field arrives as "000", and "1" further down as
    // "001".
    QCOMPARE(asked, QStringList{QStringLiteral("000/false")});
    // The form sets billkod to 27 before it calls the picker, so a list that sets nothing counts
    // as left without choosing.
    QCOMPARE(billkodSeen, 27);
    QCOMPARE(s.code()->text(), QStringLiteral("002"));
    QCOMPARE(s.form->nameField()->text(), QStringLiteral("Második Bt."));
    QCOMPARE(s.year()->text(), pev());
    QVERIFY(s.form->belepButton()->isEnabled());
    // A choice is accepted like a typed code: the name and year are filled, entry is enabled and
    // the focus goes to the year.
    QCOMPARE(s.focus(), s.year());
    QVERIFY(!s.form->hint()->isVisible());

    // Left without choosing: nothing changes.
    chooses = false;
    QTest::mouseClick(s.code(), Qt::LeftButton);
    s.code()->setText(QStringLiteral("1"));
    QTest::keyClick(s.code(), Qt::Key_F1);
    QCOMPARE(asked.last(), QStringLiteral("001/false"));
    // Only the value handed to the picker was padded. The field keeps the "1" as typed, and the
    // name stays that of the company chosen before.
    QCOMPARE(s.code()->text(), QStringLiteral("1"));
    QCOMPARE(s.form->nameField()->text(), QStringLiteral("Második Bt."));
    QCOMPARE(s.focus(), s.code());
    QVERIFY(m.seen().empty());
}

void TestCegvalt::waysOutEndTheProgram_data() {
    QTest::addColumn<QString>("way");
    QTest::newRow("Esc in the code field") << "code";
    QTest::newRow("Esc in the year field") << "year";
    QTest::newRow("Esc on Belép") << "belep";
    QTest::newRow("Kilép a programból") << "kilep";
}

// Whichever way the form is left, it must close, end the program, close the company table, rebuild
// the menu exactly once and create no data folder.
void TestCegvalt::waysOutEndTheProgram() {
    QFETCH(QString, way);
    Selection s;
    ui::ScriptedMessages m;
    int rebuilt = 0;
    ui::setMenuRebuildHook([&] { ++rebuilt; });
    QVERIFY(s.open("001"));
    if (way == "code") {
        QTest::keyClick(s.code(), Qt::Key_Escape);
    } else if (way == "year") {
        // Enter accepts the code and brings the focus to the year field, so that Esc is pressed
        // where a user would press it.
        QTest::keyClick(s.code(), Qt::Key_Return);
        QTest::keyClick(s.year(), Qt::Key_Escape);
    } else if (way == "belep") {
        s.form->belepButton()->setFocus();
        QTest::keyClick(s.form->belepButton(), Qt::Key_Escape);
    } else {
        s.form->kilepButton()->click();
    }
    // Removed before the checks, because a failing QVERIFY returns from the function at once and
    // the hook refers to the local counter.
    ui::setMenuRebuildHook(nullptr);
    QVERIFY(!s.form->isVisible());
    QVERIFY(ui::programEnded());
    QVERIFY(!s.tables.isOpen("ceg"));
    QCOMPARE(rebuilt, 1);
    QVERIFY(m.seen().empty());
    QVERIFY(!fs::exists(s.folder("001", 2019)));
}

// The caption names what the next click will do, so it reads "bekapcsolása" (switch on) while the
// check is off. The stored value and the caption must change together.
void TestCegvalt::updateCheckToggle() {
    Selection s;
    ui::ScriptedMessages m;
    QVERIFY(s.open());
    QPushButton* toggle = s.form->figyelButton();
    toggle->click();
    QCOMPARE(toggle->text(), QStringLiteral("Frissítések keresésének bekapcsolása"));
    {
        // A second session reads the table afresh, which proves that the value was written to the
        // file. The block closes it before the form writes again.
        db::Session t;
        QVERIFY(!t.open(s.prog / "beall.dbf").logical("figyel"));
    }
    toggle->click();
    QCOMPARE(toggle->text(), QStringLiteral("Frissítések keresésének kikapcsolása"));
    {
        db::Session t;
        QVERIFY(t.open(s.prog / "beall.dbf").logical("figyel"));
    }
    QVERIFY(m.seen().empty());
    // The form opens beall.dbf only for the change and does not keep it open between clicks.
    QVERIFY(!s.tables.isOpen("beall"));

    // Another user holds the row: nothing is written, and the user is told.
    db::Session other;
    db::Cursor& row = other.open(s.prog / "beall.dbf");
    QVERIFY(row.lockRecord());
    // Shortens the wait for the lock, which cannot succeed here, so that the test does not stand
    // still.
    s.tables.setLockRetry(std::chrono::milliseconds(50));
    toggle->click();
    QCOMPARE(linesOf(m), QStringList{QStringLiteral("A beall.dbf állományba írás nem történt meg!")});
    // After the failed write the caption stays as it was, since the stored value is still true.
    QCOMPARE(toggle->text(), QStringLiteral("Frissítések keresésének kikapcsolása"));
    QVERIFY(row.logical("figyel"));
    // The form goes on searching codes.
    QTest::keyClick(s.code(), Qt::Key_1);
    QTest::keyClick(s.code(), Qt::Key_Return);
    QCOMPARE(s.form->nameField()->text(), QStringLiteral("Első Kft."));
}

// Another session holds one of the two tables exclusively, so the form cannot open it. It must
// then stay hidden and give one message that names the table.
void TestCegvalt::doesNotOpenWithoutItsTables() {
    Selection s;
    ui::ScriptedMessages m;
    {
        db::Session other;
        other.open(s.prog / "beall.dbf", db::OpenMode::Exclusive);
        QVERIFY(!s.open("001"));
        QVERIFY(!s.form->isVisible());
        QCOMPARE(m.seen().size(), std::size_t(1));
        QCOMPARE(m.seen()[0].kind, ui::MessageKind::hiba);
        QVERIFY(m.seen()[0].lines.join(' ').contains("A beall tábla"));
    }
    // Clearing lets the second half count its messages from zero again. The other session has
    // closed beall.dbf by now, so the ceg table is the only obstacle left.
    m.clear();
    {
        db::Session other;
        other.open(s.prog / "ceg.dbf", db::OpenMode::Exclusive);
        QVERIFY(!s.open("001"));
        QVERIFY(!s.form->isVisible());
        QCOMPARE(m.seen().size(), std::size_t(1));
        QVERIFY(m.seen()[0].lines.join(' ').contains("A ceg tábla"));
    }
}

void TestCegvalt::repairOfADamagedDataSet() {
    Selection s;
    ui::ScriptedMessages m;
    QVERIFY(s.open("001"));
    const QString noData = QStringLiteral("A 001 kódú ügyfélnek nincsenek adatai a 2019 évben! / ");
    const QString first = QStringLiteral(
        "Biztosan helyre akarja állítani a 001 kódú ügyfélnek a 2019 évi adatállományát! / "
        "Csak akkor végezze el a műveletet, ha senki nincs a cégben, különben megsérülnek az adatok! / Folytatja?");
    const QString second = QStringLiteral("SENKI NEM LEHET A CÉG ADATAIBAN!!!!! /  / Folytatja?");
    const QString warning = QStringLiteral(
        "A helyreállítás során előfordulhat, hogy angol nyelvű hibaüzenetet ír ki a program. (sokszor) / "
        "Ha DELETE nyomógomb megjelenik, akkor azt válassza, ellenkező esetben az IGNORE gombot.");

    // The data set does not exist yet, so the repair says so and asks nothing. No answer is queued
    // for this click.
    s.form->repairButton()->click();
    QCOMPARE(linesOf(m), QStringList{noData});

    const std::string folder = s.folder("001", 2019);
    // Builds a whole data set and then takes away the database container and three index files,
    // which the repair has to make again from the tables.
    formtest::makeDataSet(folder);
    fs::remove(folder + "dbbev.dbc");
    fs::remove(folder + "dbbev.dct");
    for (const char* t : {"bforg", "ugyfel", "gynap"})
        fs::remove(folder + t + ".cdx");

    // Declines at the first question, then at the second. One answer means that only the first
    // question appears, two mean both, and in either case nothing may have been touched.
    for (const QList<bool>& answers : {QList<bool>{false}, QList<bool>{true, false}}) {
        m.clear();
        for (bool a : answers)
            m.answer(a);
        s.form->repairButton()->click();
        QCOMPARE(linesOf(m), (answers.size() == 1 ? QStringList{first} : QStringList{first, second}));
        // The container removed above must still be missing, which shows that the repair did not
        // start before both questions were answered yes.
        QVERIFY(!formtest::exists(folder + "dbbev.dbc"));
        QVERIFY(!ui::programEnded());
        QVERIFY(s.form->isVisible());
    }

    m.clear();
    m.answer(true).answer(true);
    s.form->repairButton()->click();
    // With both questions accepted the order is fixed: two questions, the warning, the repair,
    // then the request to start the program again.
    QCOMPARE(linesOf(m), (QStringList{first, second, warning, QStringLiteral("Indítsa újra a programot!")}));
    QCOMPARE(m.seen()[0].kind, ui::MessageKind::uzen23h);
    QCOMPARE(m.seen()[2].kind, ui::MessageKind::uzen12);
    QCOMPARE(m.seen()[3].kind, ui::MessageKind::uzen1);
    QVERIFY(formtest::exists(folder + "dbbev.dbc"));
    for (const char* t : {"bforg", "ugyfel", "gynap", "bevall"})
        QVERIFY2(formtest::exists(folder + t + ".cdx"), t);
    // Counting the tags shows that the index was rebuilt in full; the existence of the file alone
    // would not.
    QCOMPARE(formtest::tagNames(folder + "bforg.dbf").size(), std::size_t(17));
    QVERIFY(ui::programEnded());
    // It changes neither the open company-year nor the counter.
    QVERIFY(ui::g().pkonyv.toStdString() == s.prog.path());
    QCOMPARE(formtest::state(folder).belep, 0);
}

// Two degrees of damage: a table that lost its end and can be mended, and one so short that
// nothing can be read from it.
void TestCegvalt::repairOfATableCutShort_data() {
    QTest::addColumn<QString>("damage");
    QTest::newRow("register cut by 100 bytes") << "cut";
    QTest::newRow("tax types beyond repair") << "garbled";
}

// The repair mends a table whose end was cut off, telling what was lost; a table it cannot mend
// ends it with one message that says so and what to do, never with the word of a finished repair.
void TestCegvalt::repairOfATableCutShort() {
    QFETCH(QString, damage);
    Selection s;
    ui::ScriptedMessages m;
    const std::string folder = s.folder("001", 2019);
    formtest::makeDataSet(folder);
    dbtest::addRegisterRows(folder);
    // The cut takes 100 bytes off the end of bforg.dbf and costs its last record. The other case
    // leaves 20 bytes of bforgan.dbf, less than the 32 bytes a dbf header starts with, so not even
    // the table's structure can be read.
    if (damage == "cut")
        fs::resize_file(folder + "bforg.dbf", fs::file_size(folder + "bforg.dbf") - 100);
    else
        fs::resize_file(folder + "bforgan.dbf", 20);
    QVERIFY(s.open("001"));
    m.answer(true).answer(true);
    s.form->repairButton()->click();
    const QStringList seen = linesOf(m);
    // Both cases begin with two questions and the warning. The cut table adds the report of the
    // loss and the restart request, which makes 5; the unreadable one adds a single error, which
    // makes 4.
    QCOMPARE(seen.size(), damage == "cut" ? 5 : 4);
    QVERIFY(seen[2].startsWith(QStringLiteral("A helyreállítás során")));
    if (damage == "cut") {
        QCOMPARE(seen[3], QStringLiteral("A bforg tábla csonka volt, a végéről 1 rekord elveszett. / "
                                         "A tábla többi rekordja megmaradt."));
        QCOMPARE(m.seen().size(), std::size_t(5));
        QCOMPARE(m.seen()[4].lines, QStringList{QStringLiteral("Indítsa újra a programot!")});
        QVERIFY(ui::programEnded());
        QVERIFY(formtest::exists(folder + "dbbev.dbc") && formtest::exists(folder + "bforg.cdx"));
        // A cross-check by a reader outside the program, made only where Python is available. Only
        // bforg lost a record: the bforgan rows numbered 3 remain although bforg now ends at 2.
        if (dbtest::havePython())
            QCOMPARE(dbtest::outsideRegister(folder), std::string("bforg 1,2\nbforgan 1,1,1,2,2,2,3,3,3\n"));
        // Two records are left; with the one reported lost, the table had three before the cut.
        db::Session t;
        QCOMPARE(t.open(folder + "bforg.dbf").count(), 2u);
    } else {
        // linesOf shows an error message only as this mark, so its wording is read from the
        // recorded lines below.
        QCOMPARE(seen[3], QStringLiteral("<hiba>"));
        const QStringList told = m.seen()[3].lines;
        // value(0) gives an empty string when there are no lines, so the check fails cleanly. It
        // also has to precede last(), which must not be called on an empty list.
        QVERIFY2(told.value(0).startsWith(QStringLiteral("A bforgan tábla: ")), qPrintable(told.join('|')));
        QCOMPARE(told.last(), QStringLiteral("A helyreállítás nem fejeződött be, az adatállományt mentésből kell "
                                             "visszatölteni."));
        // Unlike a finished repair, a failed one does not end the program.
        QVERIFY(!ui::programEnded());
        // The form goes on, in the program folder with the company list.
        QVERIFY(s.form->isVisible());
        QVERIFY(s.tables.isOpen("ceg"));
        QCOMPARE(QDir::currentPath().toStdString() + "/", s.prog.path());
    }
}

// The class is declared in this source file, so the moc output for it is included here. That
// output needs only the class declaration, so test bodies may follow below.
QTEST_MAIN(TestCegvalt)
#include "tst_cegvalt.moc"

void TestCegvalt::aBlankYearCreatesNothing_data() {
    // A blank field and a typed zero must be treated alike, as no year given.
    QTest::addColumn<QString>("year");
    QTest::newRow("blank") << QString();
    QTest::newRow("zero") << QStringLiteral("0");
}

void TestCegvalt::aBlankYearCreatesNothing() {
    QFETCH(QString, year);
    Selection s;
    ui::ScriptedMessages m;
    QVERIFY(s.open("999"));
    s.year()->setText(year);
    m.answer(true);   // would create, were the question asked
    s.form->belepButton()->click();
    QCOMPARE(linesOf(m), QStringList{QStringLiteral("Adja meg az adóévet!")});
    // The focus goes to the year, the field to be corrected, and not to the code as after an
    // unknown company.
    QCOMPARE(s.focus(), s.year());
    QVERIFY(s.form->isVisible());
    // No folder of the sample company was made, with or without a year in its name.
    for (const auto& e : fs::directory_iterator(s.prog.path()))
        QVERIFY2(!e.is_directory(), e.path().c_str());
}

// One factor below 1 and one above, since rounding of fonts and sizes works differently when
// shrinking and when enlarging.
void TestCegvalt::scaledScreen_data() {
    QTest::addColumn<double>("f");
    QTest::newRow("0.5") << 0.5;
    QTest::newRow("1.5") << 1.5;
}

// Every control keeps its place and size times the scale, the window too, within a few pixels:
// text boxes and buttons too, whose size hints do not follow the font.
void TestCegvalt::scaledScreen() {
    QFETCH(double, f);
    // Puts the size of the window first and then the geometry of six controls in a fixed order, so
    // that the same index means the same item in both runs.
    auto measure = [](Selection& s) {
        QList<QRect> rects{QRect(QPoint(), s.form->size())};
        for (QWidget* w : std::initializer_list<QWidget*>{s.code(), s.year(), s.form->nameField(), s.form->belepButton(),
                                                          s.form->kilepButton(), s.form->figyelButton()})
            rects << w->geometry();
        return rects;
    };
    QList<QRect> plain, scaledRects;
    QString figyelText;
    {
        // The unscaled form lives only in this block, so it and its tables are gone before the
        // scaled one is built.
        Selection s;
        ui::ScriptedMessages m;
        QVERIFY(s.open("001"));
        plain = measure(s);
    }
    Selection s;
    ui::g().nagyitas = f;   // after the fresh start of the program folder
    ui::ScriptedMessages m;
    QVERIFY(s.open("001"));
    scaledRects = measure(s);
    // Saves a picture of the scaled form when the environment variable names a folder; the test
    // result does not depend on it.
    if (!qEnvironmentVariableIsEmpty("DORVAN_SHOTS"))
        s.form->grab().save(qEnvironmentVariable("DORVAN_SHOTS") + QStringLiteral("/cegvalt_%1.png").arg(f));
    // The scale is shared by the whole process. It is reset before the checks, because a failing
    // one returns at once and would leave the next tests scaled.
    ui::g().nagyitas = 1;
    // Widths may run from 4 pixels under the scaled value to 20 percent and 4 pixels over it: 100
    // wide at 0.5 allows 46 to 64, at 1.5 it allows 146 to 184. The window height has 3 pixels and
    // 10 percent, so 200 at 1.5 allows 297 to 333, while a control's height may differ by 3 pixels
    // at most.
    for (int i = 0; i < plain.size(); ++i) {
        const QRect a = plain[i], b = scaledRects[i];
        const QString what = QStringLiteral("#%1 %2x%3 -> %4x%5").arg(i).arg(a.width()).arg(a.height()).arg(b.width()).arg(b.height());
        // Captions grow with fonts rounded to whole points (9 points at 0.5 are 5, not 4.5),
        // and small fonts are relatively wider still: a caption may ask for a little more.
        QVERIFY2(b.width() >= a.width() * f - 4 && b.width() <= a.width() * f * 1.2 + 4, qPrintable(what));
        // The form itself grows a little with its captions' rows, never shrinks below scale.
        if (i == 0)
            QVERIFY2(b.height() >= a.height() * f - 3 && b.height() <= a.height() * f * 1.1 + 3, qPrintable(what));
        else
            QVERIFY2(qAbs(b.height() - a.height() * f) <= 3, qPrintable(what));
    }
    // The toggle's caption keeps a margin inside its button.
    QPushButton* figyel = s.form->figyelButton();
    // Measures the caption in the font the button really uses, on the scaled form. The margin
    // scales too: 3 pixels at 0.5 and 9 at 1.5.
    const int text = figyel->fontMetrics().horizontalAdvance(figyel->text());
    QVERIFY2(text < figyel->width() - 6 * f, qPrintable(QStringLiteral("%1 in %2").arg(text).arg(figyel->width())));
}
