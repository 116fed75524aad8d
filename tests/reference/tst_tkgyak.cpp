/*
 * Drives the frequency form with simulated keys and clicks, then compares what it shows and what
 * it leaves in the gyak and gynap tables. A test builds an Adonem fixture, adds the rows it needs,
 * constructs a Tkgyak for a new or an existing frequency, shows it through open(), and reads the
 * result back with o.rows(). The fixture is declared before the form, so the form is destroyed
 * first. Fields that react to being left need a focus move before they are checked, and
 * ScriptedMessages collects the messages, cleared between steps that are judged separately.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include <chrono>
#include <fstream>

#include "reference/datumtabla.h"
#include "reference/tkgyak.h"
#include "reftest.h"
#include "ui/messages.h"

using reference::Tkgyak;
using reftest::Adonem;
using reftest::D;
using reftest::Office;
using reftest::typeCell;

namespace {

// The text expected when a save cannot lock the due dates because another session holds them.
const QString kFoglalt = QStringLiteral("Az adatot más felhasználó használja!");

// Sets the lock retry to 100 ms before anything can be saved, so that a save against a held lock
// is refused quickly and the test does not stall. A failed QVERIFY here returns from this helper
// alone; the calling test goes on with its next line.
void open(Tkgyak& f) {
    f.session()->setLockRetry(std::chrono::milliseconds(100));
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
}

// Empties the field, then sends the text as key presses, so input handling runs as it does for a
// user. An empty text sends no keys and leaves the field blank, which the filing day test relies
// on. The focus stays in the field, so whatever the form does on leaving it waits for the next
// focus move or click.
void typeInto(QLineEdit* e, const QString& text) {
    e->setFocus();
    e->clear();
    QTest::keyClicks(e, text);
}

// Turns table rows into a QStringList so that QCOMPARE can report the first row that differs. A
// row comes as its fields joined by bars: A0104|2019.03.15 is a gynap row with the frequency code
// and one due date.
QStringList strings(const std::vector<std::string>& v) {
    QStringList out;
    for (const auto& s : v)
        out << QString::fromStdString(s);
    return out;
}

}  // namespace

// QtTest runs the private slots in the order declared here, and a slot ending in _data supplies
// the rows for the slot of the same name. The tests build their own fixtures, so none depends on
// what an earlier one stored and one can be run alone.
class TestTkgyak : public QObject {
    Q_OBJECT
private slots:
    void newFrequencyShowsItsDefaults();
    void typeChangeSetsSuffixNameAndWhatShows();
    void fillMovesDatesAgainstTheTypedLists_data();
    void fillMovesDatesAgainstTheTypedLists();
    void refusesBadTypeDigitAndFilingDay();
    void savesANewFrequencyWithItsDates();
    void gridKeysAndHandEditing();
    void existingFrequencyKeepsUntouchedDates();
    void storedDayPastTheMonthsEndFillsAndSaves();
    void deletingAllRowsDeletesEveryDueDate();
    void correctionMovesTypedDates();
    void refusesEmptyAndTakenCodes();
    void refusedLockKeepsTheFormOpen();
    void scratchTableIsPrivateAndGoesWithTheForm();
    void longCaptionKeepsItsMargins();
};

// The constructor takes a new-or-existing flag, the code of an existing frequency, and the tax
// code a new one belongs to. With true and A01 the form has to make up the rest itself: monthly
// type, suffix 01, a name and day 20.
void TestTkgyak::newFrequencyShowsItsDefaults() {
    Adonem o;
    Tkgyak f(true, QString(), QStringLiteral("A01"));
    open(f);
    QStringList labels;
    for (QLabel* l : f.findChildren<QLabel*>())
        labels << l->text();
    for (const char* t : {"Gyakoriság", "Adónem kódja:", "Adónem neve:", "Bevallás:", "Gyakoriság kódja:", "Típusa:",
                          "Gyakoriság neve:", "Bevallás napja:"})
        QVERIFY2(labels.contains(QString::fromUtf8(t)), t);
    // The slash is for the screen; in the tables the same code is written A0101.
    QCOMPARE(f.kodText(), QStringLiteral("A01/01"));
    QVERIFY(f.suffixField()->isEnabled());
    QCOMPARE(f.tipusField()->text(), QStringLiteral("1"));
    // The proposed name is the tax name from the fixture followed by the word for the type, here
    // Havi for type 1.
    QCOMPARE(f.nevField()->text(), QStringLiteral("Általános forgalmi adó Havi"));
    QCOMPARE(f.napField()->text(), QStringLiteral("20"));
    // The chosen option is marked twice, by its check and by bold type, so both have to follow a
    // change of type.
    QVERIFY(f.option(1)->isChecked() && f.option(1)->font().bold());
    QVERIFY(!f.option(2)->font().bold());
    QCOMPARE(f.datumok(), QStringList{QString()});   // one blank row
    QCOMPARE(f.kitoltesButton()->text(), QStringLiteral("Táblázat kitöltése "));
    // Click focus keeps the button and the options out of the Tab order while the mouse can still
    // use them.
    QCOMPARE(f.kitoltesButton()->focusPolicy(), Qt::ClickFocus);
    QCOMPARE(f.option(3)->focusPolicy(), Qt::ClickFocus);
    // Still false on an untouched new form; the fill test finds it true after the table has been
    // filled.
    QVERIFY(!f.datir());
}

// Choosing a type overwrites the suffix and the name and decides which controls show: the filing
// day for types 1 and 2, the fill button for types 1 to 3. Type 4 has neither, since its dates are
// typed by hand.
void TestTkgyak::typeChangeSetsSuffixNameAndWhatShows() {
    Adonem o;
    Tkgyak f(true, QString(), QStringLiteral("A01"));
    open(f);
    // The order of the cases matters. The form starts at type 1, so 2, 3, 4, 1 makes each click a
    // real change, and ending on 1 sets up the click on the already chosen option that follows the
    // loop.
    struct Case {
        int gytip;
        const char* suffix;
        const char* name;
        bool day, fill;
    } cases[] = {
        {2, "02", "Általános forgalmi adó Negyedéves", true, true},
        {3, "03", "Általános forgalmi adó Éves", false, true},
        {4, "04", "Általános forgalmi adó egyéb", false, false},
        {1, "01", "Általános forgalmi adó Havi", true, true},
    };
    for (const Case& c : cases) {
        // A hand-typed name goes in before the click, so the comparison below proves that the name
        // was rebuilt and not merely left over from the previous case.
        typeInto(f.nevField(), QStringLiteral("kezzel irt nev"));
        QTest::mouseClick(f.option(c.gytip), Qt::LeftButton);
        QCOMPARE(f.vgytip(), c.gytip);
        QCOMPARE(f.suffixField()->text(), QString::fromUtf8(c.suffix));
        QCOMPARE(f.nevField()->text(), QString::fromUtf8(c.name));
        QCOMPARE(f.tipusField()->text(), QString::number(c.gytip));
        QCOMPARE(f.napField()->isVisible(), c.day);
        QCOMPARE(f.kitoltesButton()->isVisible(), c.fill);
        for (int t = 1; t <= 4; ++t)
            QCOMPARE(f.option(t)->font().bold(), t == c.gytip);
    }
    // Clicking the option already chosen changes nothing.
    typeInto(f.nevField(), QStringLiteral("kezzel irt nev"));
    QTest::mouseClick(f.option(1), Qt::LeftButton);
    QCOMPARE(f.nevField()->text(), QStringLiteral("kezzel irt nev"));
    QVERIFY(f.option(1)->isChecked());
    // The digit field does the same when it is left holding another digit.
    typeInto(f.tipusField(), QStringLiteral("3"));
    // Moving the focus is what makes the form read the digit; until then the typed 3 is just text
    // in the field.
    f.nevField()->setFocus();
    QCOMPARE(f.vgytip(), 3);
    QCOMPARE(f.suffixField()->text(), QStringLiteral("03"));
    QVERIFY(f.option(3)->isChecked());
}

void TestTkgyak::fillMovesDatesAgainstTheTypedLists_data() {
    QTest::addColumn<int>("gytip");
    QTest::addColumn<QString>("nap");
    QTest::addColumn<bool>("workingSaturday");
    QTest::addColumn<QStringList>("expected");
    const QStringList monthly20 = {"2019.02.20", "2019.03.20", "2019.04.23", "2019.05.20", "2019.06.20", "2019.07.22",
                                   "2019.08.20", "2019.09.20", "2019.10.21", "2019.11.20", "2019.12.20", "2020.01.20"};
    QStringList monthly20Working = monthly20;
    // Index 2 is April. The 20th is a Saturday and Monday the 22nd is entered as a holiday, so the
    // date normally lands on the 23rd; with the 20th listed as a working day it stays where it is.
    monthly20Working[2] = "2019.04.20";
    QTest::newRow("monthly, Easter Monday") << 1 << "20" << false << monthly20;
    QTest::newRow("monthly, a working Saturday") << 1 << "20" << true << monthly20Working;
    // Each month's last day, moved to a working day; a day from 32 to 99 gives the same.
    const QStringList lastDays = {"2019.02.28", "2019.04.01", "2019.04.30", "2019.05.31", "2019.07.01", "2019.07.31",
                                  "2019.09.02", "2019.09.30", "2019.10.31", "2019.12.02", "2019.12.31", "2020.01.31"};
    // The day is cut to the month's length first and moved afterwards. February gives the 28th,
    // while March 31 is a Sunday and passes into the next month as 2019.04.01. Two dates can
    // therefore fall in one month, as 2019.04.01 and 2019.04.30 do.
    QTest::newRow("monthly, day 31") << 1 << "31" << false << lastDays;
    QTest::newRow("monthly, day 32") << 1 << "32" << false << lastDays;
    QTest::newRow("monthly, day 99") << 1 << "99" << false << lastDays;
    QTest::newRow("quarterly, day 45")
        << 2 << "45" << false << QStringList{"2019.04.30", "2019.07.31", "2019.10.31", "2020.01.31"};
    // Quarters are filed in April, July, October and January. October 12 is a Saturday and January
    // 12 a Sunday, so those two move to Monday the 14th and the 13th.
    QTest::newRow("quarterly, day 12") << 2 << "12" << false
                                       << QStringList{"2019.04.12", "2019.07.12", "2019.10.14", "2020.01.13"};
    // The yearly date is February 25 of the next year whatever the day says; the 5 merely fills
    // the column, since the test types no day while the field is hidden.
    QTest::newRow("yearly") << 3 << "5" << false << QStringList{"2020.02.25"};
}

void TestTkgyak::fillMovesDatesAgainstTheTypedLists() {
    QFETCH(int, gytip);
    QFETCH(QString, nap);
    QFETCH(bool, workingSaturday);
    QFETCH(QStringList, expected);
    Adonem o;
    o.add("unnepn", {{"unap", D("2019.04.22")}});
    if (workingSaturday)
        o.add("munkan", {{"mnap", D("2019.04.20")}});
    Tkgyak f(true, QString(), QStringLiteral("A01"));
    open(f);
    // For the monthly rows this clicks the option that is already chosen, which changes nothing.
    QTest::mouseClick(f.option(gytip), Qt::LeftButton);
    if (f.napField()->isVisible())
        typeInto(f.napField(), nap);
    // A date typed by hand goes with the fill.
    f.grid()->setFocus();
    typeCell(f.grid(), QStringLiteral("20190101"));
    QTest::mouseClick(f.kitoltesButton(), Qt::LeftButton);
    QCOMPARE(f.datumok(), expected);
    // After a fill the first row is current, wherever the typing had left the grid.
    QCOMPARE(f.grid()->currentRowIndex(), 0);
    QVERIFY(f.datir());
}

void TestTkgyak::refusesBadTypeDigitAndFilingDay() {
    Adonem o;
    ui::ScriptedMessages m;
    Tkgyak f(true, QString(), QStringLiteral("A01"));
    open(f);
    // Starts from type 2 and not from the default 1, so the checks below show that a refused digit
    // goes back to the type in force, not to the default.
    QTest::mouseClick(f.option(2), Qt::LeftButton);
    typeInto(f.tipusField(), QStringLiteral("7"));
    f.nevField()->setFocus();
    QCOMPARE(formtest::linesOf(m), QStringList{"A típus csak 1, 2, 3 vagy 4 lehet!"});
    QCOMPARE(f.vgytip(), 2);
    QCOMPARE(f.tipusField()->text(), QStringLiteral("2"));
    QCOMPARE(f.suffixField()->text(), QStringLiteral("02"));
    // A zero, a double zero and an empty field are all refused, and both by the fill and by the
    // save. The messages are cleared before each of the two clicks so that neither can hide behind
    // the other's text.
    for (const char* day : {"0", "00", ""}) {
        m.clear();
        typeInto(f.napField(), QString::fromUtf8(day));
        QTest::mouseClick(f.kitoltesButton(), Qt::LeftButton);
        QCOMPARE(formtest::linesOf(m), QStringList{"A bevallás napja 1 és 99 közötti szám lehet!"});
        QCOMPARE(f.datumok(), QStringList{QString()});
        m.clear();
        QTest::mouseClick(f.mentesButton(), Qt::LeftButton);
        QCOMPARE(formtest::linesOf(m), QStringList{"A bevallás napja 1 és 99 közötti szám lehet!"});
        QVERIFY(f.isVisible());
    }
    QVERIFY(o.rows("gyak").empty());
    // Yearly and other frequencies do not use the day.
    QTest::mouseClick(f.option(3), Qt::LeftButton);
    m.clear();
    QTest::mouseClick(f.mentesButton(), Qt::LeftButton);
    QVERIFY(m.seen().empty());
    // The day field was last left empty, yet the yearly frequency is saved, with 0 in the place of
    // the day.
    QCOMPARE(strings(o.rows("gyak")), QStringList{"A0103|A01|Általános forgalmi adó Éves|3|0"});
}

void TestTkgyak::savesANewFrequencyWithItsDates() {
    Adonem o;
    ui::ScriptedMessages m;
    Tkgyak f(true, QString(), QStringLiteral("A01"));
    open(f);
    QTest::mouseClick(f.option(2), Qt::LeftButton);
    // The suffix has to be typed after the type is chosen, because the click on the option sets it
    // to 02. The stored code is then A01 followed by Q.
    typeInto(f.suffixField(), QStringLiteral("Q"));
    QTest::mouseClick(f.kitoltesButton(), Qt::LeftButton);
    QTest::mouseClick(f.mentesButton(), Qt::LeftButton);
    QVERIFY(m.seen().empty());
    QVERIFY(!f.isVisible());
    QCOMPARE(strings(o.rows("gyak")), QStringList{"A01Q|A01|Általános forgalmi adó Negyedéves|2|20"});
    // No holiday is entered here, so the April date stops at Monday the 22nd, where the fill test
    // with Easter Monday goes on to the 23rd.
    QCOMPARE(strings(o.rows("gynap")), (QStringList{"A01Q|2019.04.22", "A01Q|2019.07.22", "A01Q|2019.10.21",
                                                    "A01Q|2020.01.20"}));
}

// Follows one grid through a whole editing session, so each step starts from the rows and the
// current row the previous one left. Type 4 is chosen because it needs neither a filing day nor a
// fill, and saves whatever was typed.
void TestTkgyak::gridKeysAndHandEditing() {
    Adonem o;
    Tkgyak f(true, QString(), QStringLiteral("A01"));
    open(f);
    QTest::mouseClick(f.option(4), Qt::LeftButton);
    reference::DatumTabla* g = f.grid();
    g->setFocus();
    // Down on the blank last row adds another blank row; Enter on a blank row stays.
    QTest::keyClick(g, Qt::Key_Down);
    QCOMPARE(f.datumok(), (QStringList{"", ""}));
    QCOMPARE(g->currentRowIndex(), 1);
    QTest::keyClick(g, Qt::Key_Return);
    QCOMPARE(g->currentRowIndex(), 1);
    // Entry starts in row 1, the second blank one. The first date fills it and opens row 2, the
    // second fills that and opens row 3, so row 0 stays blank at the top and the typed order is
    // kept.
    typeCell(g, QStringLiteral("20190315"));   // accepts, and on the last row adds one
    typeCell(g, QStringLiteral("20190101"));
    QCOMPARE(f.datumok(), (QStringList{"", "2019.03.15", "2019.01.01", ""}));
    QCOMPARE(g->currentRowIndex(), 3);
    // Enter on an earlier row with a date only moves on.
    g->setCurrentRowIndex(1);
    QTest::keyClick(g, Qt::Key_Return);
    QCOMPARE(g->currentRowIndex(), 2);
    QCOMPARE(f.datumok().size(), 4);
    // A date that does not exist is refused and the row keeps its value.
    {
        ui::ScriptedMessages m;
        typeCell(g, QStringLiteral("20190230"));
        QCOMPARE(formtest::linesOf(m), QStringList{"Hibás dátum!"});
        QCOMPARE(f.datumok()[2], QStringLiteral("2019.01.01"));
    }
    // Row 2 is still current because the refused date did not move on. Deleting it leaves three
    // rows and makes the first one current.
    QTest::mouseClick(f.aktualisButton(), Qt::LeftButton);   // the current row, 2019.01.01
    QCOMPARE(f.datumok(), (QStringList{"", "2019.03.15", ""}));
    QCOMPARE(g->currentRowIndex(), 0);
    // Enter on a blank row that is not the last moves on, as Down does.
    QTest::keyClick(g, Qt::Key_Return);
    QCOMPARE(g->currentRowIndex(), 1);
    QCOMPARE(f.datumok().size(), 3);
    QTest::mouseClick(f.mentesButton(), Qt::LeftButton);
    QVERIFY(!f.isVisible());
    // Blank rows are dropped; dates stay in their order.
    QCOMPARE(strings(o.rows("gynap")), QStringList{"A0104|2019.03.15"});
}

// The grid shows the stored dates sorted, but saving compares dates and not positions. With no
// date changed, the gynap rows stay in the order they were stored, even though type, name and day
// are all new.
void TestTkgyak::existingFrequencyKeepsUntouchedDates() {
    Adonem o;
    o.frequency("A0101", 1, 20, {"2019.03.20", "2019.02.20"});
    Tkgyak f(false, QStringLiteral("A0101"), QString());
    open(f);
    QVERIFY(!f.suffixField()->isEnabled());
    QCOMPARE(f.nevField()->text(), QStringLiteral("Régi név"));
    QCOMPARE(f.datumok(), (QStringList{"2019.02.20", "2019.03.20"}));   // date order
    QTest::mouseClick(f.option(2), Qt::LeftButton);
    QCOMPARE(f.kodText(), QStringLiteral("A01/02"));   // on screen only
    typeInto(f.napField(), QStringLiteral("15"));
    QTest::mouseClick(f.mentesButton(), Qt::LeftButton);
    QVERIFY(!f.isVisible());
    // The row keeps its code A0101 although the screen showed A01/02: the code of an existing
    // frequency is its key, and its due dates refer to it. The new day 15 moves no date either,
    // since no fill was asked for.
    QCOMPARE(strings(o.rows("gyak")), QStringList{"A0101|A01|Általános forgalmi adó Negyedéves|2|15"});
    QCOMPARE(strings(o.rows("gynap")), (QStringList{"A0101|2019.03.20", "A0101|2019.02.20"}));
}

// A frequency stored with filing day 45 (each month's last day) opens, fills and saves like any other.
void TestTkgyak::storedDayPastTheMonthsEndFillsAndSaves() {
    Adonem o;
    o.frequency("A0102", 2, 45, {});
    ui::ScriptedMessages m;
    Tkgyak f(false, QStringLiteral("A0102"), QString());
    open(f);
    QCOMPARE(f.napField()->text(), QStringLiteral("45"));
    QTest::mouseClick(f.kitoltesButton(), Qt::LeftButton);
    // When the variable is set, it names the folder that receives a picture of the filled form. No
    // check depends on it.
    if (!qEnvironmentVariableIsEmpty("DORVAN_SHOTS"))
        f.grab().save(qEnvironmentVariable("DORVAN_SHOTS") + "/tkgyak_day45.png");
    QCOMPARE(f.datumok(), (QStringList{"2019.04.30", "2019.07.31", "2019.10.31", "2020.01.31"}));
    // Changing the day after the fill leaves the dates in the grid alone. The 60 is stored as
    // typed, not cut to a month's length.
    typeInto(f.napField(), QStringLiteral("60"));
    QTest::mouseClick(f.mentesButton(), Qt::LeftButton);
    QVERIFY(m.seen().empty());
    QVERIFY(!f.isVisible());
    QCOMPARE(strings(o.rows("gyak")), QStringList{"A0102|A01|Régi név|2|60"});
    QCOMPARE(strings(o.rows("gynap")), (QStringList{"A0102|2019.04.30", "A0102|2019.07.31", "A0102|2019.10.31",
                                                    "A0102|2020.01.31"}));
}

// Two frequencies are stored so that the deletion can be seen to stop at the form's own code:
// A0103 keeps its date. The first form lives in a block and is gone before the second one opens
// the same frequency.
void TestTkgyak::deletingAllRowsDeletesEveryDueDate() {
    Adonem o;
    o.frequency("A0101", 1, 20, {"2019.02.20", "2019.03.20"});
    o.frequency("A0103", 3, 20, {"2020.02.25"});
    {
        Tkgyak f(false, QStringLiteral("A0101"), QString());
        open(f);
        QTest::mouseClick(f.osszesButton(), Qt::LeftButton);
        QCOMPARE(f.datumok(), QStringList{QString()});
        QTest::mouseClick(f.mentesButton(), Qt::LeftButton);
        QVERIFY(!f.isVisible());
    }
    QCOMPARE(strings(o.rows("gynap")), QStringList{"A0103|2020.02.25"});
    // Dates kept, a date dropped and a new one added: only the difference is written.
    o.add("gynap", {{"gyakkod", std::string("A0101")}, {"gydat", D("2019.02.20")}});
    o.add("gynap", {{"gyakkod", std::string("A0101")}, {"gydat", D("2019.03.20")}});
    Tkgyak f(false, QStringLiteral("A0101"), QString());
    open(f);
    // Row 0 is 2019.02.20. Once it is deleted, 2019.03.20 is the last row, so Down adds the blank
    // row that takes the new date.
    f.grid()->setCurrentRowIndex(0);
    QTest::mouseClick(f.aktualisButton(), Qt::LeftButton);
    f.grid()->setCurrentRowIndex(0);
    f.grid()->setFocus();
    QTest::keyClick(f.grid(), Qt::Key_Down);
    typeCell(f.grid(), QStringLiteral("20190420"));
    typeCell(f.grid(), QStringLiteral("20190420"));   // twice in the grid, once stored
    QTest::mouseClick(f.mentesButton(), Qt::LeftButton);
    // The kept date stays in its old row and the new one follows it. Had the save deleted and
    // rewritten the whole list, the result could look the same here; the unsorted dates in
    // existingFrequencyKeepsUntouchedDates tell the two apart.
    QCOMPARE(strings(o.rows("gynap")), (QStringList{"A0103|2020.02.25", "A0101|2019.03.20", "A0101|2019.04.20"}));
}

// The correction applies the fill's working day rule to dates already in the grid, and so serves
// type 4, which has no fill. The holiday 2019.05.01 moves to the 2nd, and Saturday 2019.06.15 to
// Monday the 17th.
void TestTkgyak::correctionMovesTypedDates() {
    Adonem o;
    o.frequency("A0104", 4, 20, {"2019.05.01", "2019.06.15"});
    o.add("unnepn", {{"unap", D("2019.05.01")}});
    Tkgyak f(false, QStringLiteral("A0104"), QString());
    open(f);
    QVERIFY(!f.kitoltesButton()->isVisible());
    QVERIFY(!f.napField()->isVisible());
    f.grid()->setCurrentRowIndex(1);
    f.grid()->setFocus();
    QTest::keyClick(f.grid(), Qt::Key_Down);   // a blank row stays blank
    QTest::mouseClick(f.javitasButton(), Qt::LeftButton);
    QCOMPARE(f.datumok(), (QStringList{"2019.05.02", "2019.06.17", ""}));
    QCOMPARE(f.grid()->currentRowIndex(), 0);
    QTest::mouseClick(f.mentesButton(), Qt::LeftButton);
    QCOMPARE(strings(o.rows("gynap")), (QStringList{"A0104|2019.05.02", "A0104|2019.06.17"}));
}

void TestTkgyak::refusesEmptyAndTakenCodes() {
    Adonem o;
    o.frequency("A0101", 1, 20, {});
    ui::ScriptedMessages m;
    Tkgyak f(true, QString(), QStringLiteral("A01"));
    open(f);
    // A lone space counts as no suffix.
    typeInto(f.suffixField(), QStringLiteral(" "));
    QTest::mouseClick(f.mentesButton(), Qt::LeftButton);
    // Lets the event loop run before the focus is read, so a focus change the form has put off
    // until after the click can take effect.
    QTest::qWait(10);
    QCOMPARE(f.focusWidget(), f.suffixField());
    typeInto(f.suffixField(), QStringLiteral("01"));
    QTest::mouseClick(f.mentesButton(), Qt::LeftButton);
    // The messages are not cleared between the two saves, so the list shows both refusals in
    // order, one message for each.
    QCOMPARE(formtest::linesOf(m), (QStringList{"Adja meg a bevallás kódját!",
                                                "Ehhez az adónemhez van már ilyen kódú gyakoriság!"}));
    QVERIFY(f.isVisible());
    QCOMPARE(o.rows("gyak").size(), 1u);
}

// Another session holds the whole gynap table. A save that has no due dates to write does not need
// that lock and passes; one that changes dates is refused and must lose nothing of what was typed.
void TestTkgyak::refusedLockKeepsTheFormOpen() {
    Adonem o;
    o.frequency("A0101", 1, 20, {"2019.02.20"});
    db::Session other;
    other.setLockRetry(std::chrono::milliseconds(50));
    db::Cursor& gynap = other.open(o.data + "gynap");
    ui::ScriptedMessages m;
    {
        // A new frequency without dates leaves the due dates unlocked: the save goes through.
        QVERIFY(gynap.lockTable());
        Tkgyak f(true, QString(), QStringLiteral("A01"));
        open(f);
        QTest::mouseClick(f.option(3), Qt::LeftButton);
        QTest::mouseClick(f.mentesButton(), Qt::LeftButton);
        QVERIFY(m.seen().empty());
        QVERIFY(!f.isVisible());
    }
    Tkgyak f(false, QStringLiteral("A0101"), QString());
    open(f);
    // The name and the dates are both changed, which lets the checks after the refusal tell apart
    // the part that was written from the part that was not.
    typeInto(f.nevField(), QStringLiteral("Uj nev"));
    QTest::mouseClick(f.kitoltesButton(), Qt::LeftButton);
    QTest::mouseClick(f.mentesButton(), Qt::LeftButton);
    QCOMPARE(formtest::linesOf(m), QStringList{kFoglalt});
    QVERIFY(f.isVisible());
    QCOMPARE(f.nevField()->text(), QStringLiteral("Uj nev"));
    QCOMPARE(f.datumok().size(), 12);
    // The frequency's own fields were written; its dates wait for the lock.
    QCOMPARE(strings(o.rows("gyak"))[0], QStringLiteral("A0101|A01|Uj nev|1|20"));
    QCOMPARE(strings(o.rows("gynap")), QStringList{"A0101|2019.02.20"});
    gynap.unlockAll();
    m.clear();
    QTest::mouseClick(f.mentesButton(), Qt::LeftButton);
    QVERIFY(m.seen().empty());
    // The second click on the same open form finishes the work. The old date 2019.02.20 is also
    // one of the twelve filled ones, so the total is twelve and not thirteen.
    QCOMPARE(o.rows("gynap").size(), 12u);
}

// Goes through the ways a form can end and expects its own scratch file to be gone each time, with
// files of other origin untouched.
void TestTkgyak::scratchTableIsPrivateAndGoesWithTheForm() {
    Adonem o;
    o.frequency("A0101", 1, 20, {"2019.02.20"});
    // A scratch table left by a killed program, and one of that shape.
    std::ofstream(o.prog / "tmp000000000000.dbf") << "left behind";
    // Taken after the stray file is written, so comparing with this list later also proves that
    // closing a form does not sweep away files it did not create.
    const std::vector<std::string> before = o.scratchFiles();
    enum Way { save, exitButton, escOnSuffix, lockFailed, destroyed };
    for (Way way : {save, exitButton, escOnSuffix, lockFailed, destroyed}) {
        ui::ScriptedMessages m;
        db::Session other;
        other.setLockRetry(std::chrono::milliseconds(50));
        // Declared outside the block because the name is needed after the form that owned the file
        // has been destroyed.
        QString file;
        {
            // The suffix field is disabled for an existing frequency, so the Esc case needs a new
            // one to be able to put the focus there.
            Tkgyak f(way == escOnSuffix, way == escOnSuffix ? QString() : QStringLiteral("A0101"),
                     QStringLiteral("A01"));
            open(f);
            file = f.filenev();
            QVERIFY(file.startsWith(QString::fromStdString(o.prog.path())));
            QVERIFY(formtest::exists(file.toStdString()));
            QVERIFY(f.session()->isOpen("tabla"));
            QVERIFY(f.session()->cursor("tabla").exclusive());
            // The form holds its scratch table exclusively, so a second session is turned away
            // even though it knows the file name.
            QVERIFY_THROWS_EXCEPTION(db::Error, other.open(file.toStdString()));
            switch (way) {
            case save:
                QTest::mouseClick(f.mentesButton(), Qt::LeftButton);
                break;
            case exitButton:
                QTest::mouseClick(f.kilepButton(), Qt::LeftButton);
                break;
            case escOnSuffix:
                f.suffixField()->setFocus();
                QTest::keyClick(f.suffixField(), Qt::Key_Escape);
                break;
            case lockFailed:
                // The lock stays held until the end of this pass, as the other session outlives
                // the form. Deleting all rows gives the save a stored date to remove; without that
                // it would have no need of the lock.
                QVERIFY(other.open(o.data + "gynap").lockTable());
                QTest::mouseClick(f.osszesButton(), Qt::LeftButton);
                QTest::mouseClick(f.mentesButton(), Qt::LeftButton);
                QCOMPARE(formtest::linesOf(m), QStringList{kFoglalt});
                break;
            case destroyed:
                break;
            }
            // In the last two ways the form is still on screen here, so its destructor has to
            // remove the file.
            QCOMPARE(f.isVisible(), way == lockFailed || way == destroyed);
        }
        QVERIFY2(!formtest::exists(file.toStdString()), qPrintable(file));
        QCOMPARE(o.scratchFiles(), before);
    }
}

// The longest caption beside the date grid keeps a margin to its button's edges.
void TestTkgyak::longCaptionKeepsItsMargins() {
    Adonem o;
    Tkgyak f(true, QString(), QStringLiteral("A01"));
    open(f);
    QPushButton* b = f.javitasButton();
    QCOMPARE(b->text(), QStringLiteral("Dátumok javítása az ünnepnapokra figyelve"));
    // The limit is one average character of the button's own font, so it scales with the font in
    // use. On failure the measured margin is printed.
    QVERIFY2(formtest::captionMargin(b) >= b->fontMetrics().averageCharWidth(), qPrintable(QString::number(formtest::captionMargin(b))));
}

// Supplies main() with a QApplication and runs the class. The .moc include below is needed because
// a Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestTkgyak)
#include "tst_tkgyak.moc"
