/*
 * Drives the tax-type form through typed keys, focus moves and button clicks, then checks what it
 * shows, what it says and which rows the data set holds afterwards. A test builds a Lista, gives
 * its session to a Tkadonem and reads the stored rows back through the Office base. Scripted
 * messages collect the form's messages and answer its questions, and a modal hook works the
 * frequency form that the buttons open. Answers and hooks have to be in place before the click
 * that needs them, because the click returns only after the dialog has closed.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include <chrono>

#include "reference/tkadonem.h"
#include "reference/tkgyak.h"
#include "reftest.h"
#include "ui/controls.h"
#include "ui/globals.h"
#include "ui/gridmodel.h"
#include "ui/messages.h"
#include "ui/picker.h"

using reference::Tkadonem;
using reftest::D;
using reftest::Office;

namespace {

// The tax-type list's set of open tables, with two return types and a tax type with frequencies.
struct Lista : Office {
    // The form under test works in this same session. The tests create the Lista before the form,
    // so the session outlives it.
    db::Session s;
    Lista() {
        add("bevall", {{"bkod", std::string("ÁFA")}, {"btipus", std::string("19ÁFA")}, {"brnev", std::string("Áfa")}});
        add("bevall", {{"bkod", std::string("TAO")}, {"btipus", std::string("19TAO")}, {"brnev", std::string("Társasági adó")}});
        // The only tax type stored at the start, hence record 1 of adonem. Tests count on this
        // when they expect a new one at index 1 or lock record 1.
        add("adonem", {{"ankod", std::string("A01")}, {"annev", std::string("Áfa adónem")}, {"bkod", std::string("ÁFA")}});
        add("gyak", {{"gyakkod", std::string("A0101")}, {"ankod", std::string("A01")}, {"gynev", std::string("Áfa Havi")},
                     {"gytip", 1.0}, {"bnap", 20.0}});
        add("gyak", {{"gyakkod", std::string("A0102")}, {"ankod", std::string("A01")},
                     {"gynev", std::string("Áfa Negyedéves")}, {"gytip", 2.0}, {"bnap", 20.0}});
        // Belongs to B01, so it must not turn up among the frequencies listed for A01.
        add("gyak", {{"gyakkod", std::string("B0101")}, {"ankod", std::string("B01")}, {"gynev", std::string("Más")},
                     {"gytip", 1.0}, {"bnap", 20.0}});
        // Added latest first, so that the ascending list the form shows can't be mere record
        // order.
        for (const char* d : {"2019.03.20", "2019.02.20"})
            add("gynap", {{"gyakkod", std::string("A0101")}, {"gydat", D(d)}});
        add("gynap", {{"gyakkod", std::string("A0102")}, {"gydat", D("2019.04.23")}});
        s.setLockRetry(std::chrono::milliseconds(100));
        for (const char* t : {"adonem", "gyak", "bforgan"})
            s.open(t, db::OpenMode::Shared, t);
        s.cursor("adonem").setOrder("ankod");
    }
};

// Focus checks need an active window, so the form is activated once it is exposed. The function
// has to return void because QVERIFY leaves it with a plain return.
void open(QWidget& f) {
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    f.activateWindow();
}

}  // namespace

class TestTkadonem : public QObject {
    Q_OBJECT
private slots:
    void existingTaxTypeShowsItsFrequencies();
    void newTaxTypeSavesAndTurnsToItsFrequencies();
    // Qt Test takes a slot ending in _data as the source of rows for the slot of the same name,
    // not as a test of its own.
    void refusesWhatTheSaveMustNotStore_data();
    void refusesWhatTheSaveMustNotStore();
    void returnTypePickerRoundTrip();
    void frequencyButtonsOpenAndDelete();
    void refusedLocksDeleteNothing();
    void longNamesAndAYearOfDatesShowWhole();
};

void TestTkadonem::existingTaxTypeShowsItsFrequencies() {
    Lista o;
    Tkadonem f(o.s, false, QStringLiteral("A01"));
    open(f);
    QVERIFY(!f.kodField()->isEnabled());
    QCOMPARE(f.kodField()->text(), QStringLiteral("A01"));
    QCOMPARE(f.bkodField()->text(), QStringLiteral("ÁFA"));
    QCOMPARE(f.btipusBox()->text(), QStringLiteral("19ÁFA"));
    QCOMPARE(f.nevField()->text(), QStringLiteral("Áfa adónem"));
    QVERIFY(f.frequencySection()->isVisible());
    QVERIFY(f.nevField()->isEnabled() && f.bkodField()->isEnabled());
    // An entry is code and name joined by a bar. B0101 is absent because its tax type is another
    // one.
    QCOMPARE(f.gyakok(), (QStringList{"A0101|Áfa Havi", "A0102|Áfa Negyedéves"}));
    QCOMPARE(f.datumok(), (QStringList{"2019.02.20", "2019.03.20"}));
    // One row down is A0102, whose single due date replaces the two of A0101: the date grid
    // follows the frequency grid.
    QTest::keyClick(f.gyakGrid(), Qt::Key_Down);
    QCOMPARE(f.datumok(), QStringList{"2019.04.23"});
    // The F1 hint shows while the return code has the focus.
    f.bkodField()->setFocus();
    QVERIFY(f.hint()->isVisible());
    f.nevField()->setFocus();
    QVERIFY(!f.hint()->isVisible());
    // The save locks the fields and keeps the frequencies.
    f.nevField()->setText(QStringLiteral("Általános forgalmi adó"));
    QTest::mouseClick(f.mentesButton(), Qt::LeftButton);
    QVERIFY(f.isVisible());
    QVERIFY(!f.mentesButton()->isVisible());
    QVERIFY(!f.nevField()->isEnabled() && !f.bkodField()->isEnabled());
    QCOMPARE(f.gyakok().size(), 2);
    // A stored row reads code, name, return code. The return type 19ÁFA shown on the form is not
    // among them.
    QCOMPARE(QString::fromStdString(o.rows("adonem")[0]), QStringLiteral("A01|Általános forgalmi adó|ÁFA"));
}

void TestTkadonem::newTaxTypeSavesAndTurnsToItsFrequencies() {
    Lista o;
    ui::ScriptedMessages m;
    Tkadonem f(o.s, true, QString());
    open(f);
    QVERIFY(!f.frequencySection()->isVisible());
    QTest::keyClicks(f.kodField(), QStringLiteral("T1"));
    f.bkodField()->setFocus();
    QTest::keyClicks(f.bkodField(), QStringLiteral("TAO"));
    QTest::keyClick(f.bkodField(), Qt::Key_Tab);   // leaving the return code looks it up
    QCOMPARE(f.btipusBox()->text(), QStringLiteral("19TAO"));
    QTest::keyClicks(f.nevField(), QStringLiteral("Tarsasagi ado"));
    QTest::mouseClick(f.mentesButton(), Qt::LeftButton);
    // A valid save is silent. It also means that the message list compared at the end holds only
    // what the later clicks add.
    QVERIFY(m.seen().empty());
    QVERIFY(f.frequencySection()->isVisible());
    QVERIFY(!f.kodField()->isEnabled());
    QVERIFY(f.gyakok().isEmpty());
    // Index 1, since A01 of the fixture keeps index 0.
    QCOMPARE(QString::fromStdString(o.rows("adonem")[1]), QStringLiteral("T1|Tarsasagi ado|TAO"));
    // The focus stands on the frequency grid, and no button of the form looks like the one that
    // Enter presses: Enter there opens no frequency form.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.gyakGrid()));
    for (QPushButton* b : f.findChildren<QPushButton*>())
        QVERIFY2(!b->isDefault(), qPrintable(b->text()));
    {
        // Should a frequency form open after all, the hook closes it, so the test fails on the
        // count instead of waiting in a modal dialog. The block ends this hook before the next one
        // is set.
        formtest::OnModal<reference::Tkgyak> opened([](reference::Tkgyak* g) { g->reject(); });
        QTest::keyClick(f.gyakGrid(), Qt::Key_Return);
        QCOMPARE(opened.count(), 0);
    }
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.gyakGrid()));
    // With no frequency: "Módosítás" opens nothing, "Törlés" asks to stand on one.
    formtest::OnModal<reference::Tkgyak> none([](reference::Tkgyak* g) { g->reject(); });
    QTest::mouseClick(f.modositasButton(), Qt::LeftButton);
    QTest::mouseClick(f.torlesButton(), Qt::LeftButton);
    QCOMPARE(none.count(), 0);
    // One line for two clicks: "Módosítás" adds no message, only "Törlés" does.
    QCOMPARE(formtest::linesOf(m), QStringList{"Álljon rá a törlendő gyakoriságra!"});
}

void TestTkadonem::refusesWhatTheSaveMustNotStore_data() {
    QTest::addColumn<QString>("kod");
    QTest::addColumn<QString>("bkod");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("no code") << " " << "ÁFA" << QStringList{"Adja meg az adónem kódját!"};
    // A wrong return code costs two messages, in this order and with different wording, and the
    // second still comes after the first has been shown.
    QTest::newRow("no return type") << "X1" << "NINCS"
                                    << QStringList{"Ilyen bevallás nincs!", "Ilyen bevalláskód nincs!"};
    // The lookup minds the case: "áfa" does not find the stored "ÁFA".
    QTest::newRow("other case") << "X1" << "áfa" << QStringList{"Ilyen bevallás nincs!", "Ilyen bevalláskód nincs!"};
    QTest::newRow("empty return code") << "X1" << "" << QStringList{"Adja meg a bevallást!", "Ilyen bevalláskód nincs!"};
    QTest::newRow("taken code") << "A01" << "ÁFA" << QStringList{"Ilyen adónem kód már van!"};
}

void TestTkadonem::refusesWhatTheSaveMustNotStore() {
    QFETCH(QString, kod);
    QFETCH(QString, bkod);
    QFETCH(QStringList, messages);
    Lista o;
    ui::ScriptedMessages m;
    Tkadonem f(o.s, true, QString());
    open(f);
    f.kodField()->setText(kod);
    // The lookup runs on leaving the return code, and setting the text alone does not leave it. So
    // the focus goes in first and moves on to the name afterwards.
    f.bkodField()->setFocus();
    f.bkodField()->setText(bkod);
    f.nevField()->setFocus();
    QTest::mouseClick(f.mentesButton(), Qt::LeftButton);
    QCOMPARE(formtest::linesOf(m), messages);
    QVERIFY(f.mentesButton()->isVisible());
    // Just the fixture's A01 is left, so a refused save adds no row, not even a blank one.
    QCOMPARE(o.rows("adonem").size(), 1u);
}

void TestTkadonem::returnTypePickerRoundTrip() {
    Lista o;
    QString started;
    int answer = 13;
    // Stands in for the real list of return types. It notes what it was started with and returns
    // "TAO" whatever the answer is, so only billkod tells the form whether a choice was made. It
    // holds references to locals of this test, which is why it is taken out again at the end.
    ui::registerList(QStringLiteral("gybevall"), [&](const QString& start, bool mode, QWidget*, db::Session*) {
        started = start + (mode ? "/true" : "/false");
        ui::g().billkod = answer;
        return QStringLiteral("TAO");
    });
    Tkadonem f(o.s, false, QStringLiteral("A01"));
    open(f);
    f.bkodField()->setFocus();
    answer = 27;
    QTest::keyClick(f.bkodField(), Qt::Key_F1);
    QCOMPARE(started, QStringLiteral("ÁFA/false"));
    // The list returned "TAO" here as well; with 27 in billkod the form ignores it and keeps its
    // own text.
    QCOMPARE(f.bkodField()->text(), QStringLiteral("ÁFA"));   // left without a choice
    answer = 13;
    QTest::keyClick(f.bkodField(), Qt::Key_F1);
    QCOMPARE(f.bkodField()->text(), QStringLiteral("TAO"));
    QCOMPARE(f.btipusBox()->text(), QStringLiteral("19TAO"));
    // A choice moves the focus on to "Mentés", and with the return code left the hint goes too.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.mentesButton()));
    QVERIFY(!f.hint()->isVisible());
    ui::registerList(QStringLiteral("gybevall"), nullptr);
}

void TestTkadonem::frequencyButtonsOpenAndDelete() {
    Lista o;
    ui::ScriptedMessages m;
    Tkadonem f(o.s, false, QStringLiteral("A01"));
    open(f);
    // A new frequency of this tax type, filled and saved in the frequency form.
    {
        // Suffix 03 after tax type A01 gives the code A0103, and option 3 gives the name "Áfa
        // Éves" expected below.
        formtest::OnModal<reference::Tkgyak> fill([](reference::Tkgyak* g) {
            g->suffixField()->setText(QStringLiteral("03"));
            g->option(3)->click();
            g->kitoltesButton()->click();
            g->mentesButton()->click();
        });
        QTest::mouseClick(f.ujButton(), Qt::LeftButton);
        QCOMPARE(fill.count(), 1);
    }
    QCOMPARE(f.gyakok(), (QStringList{"A0101|Áfa Havi", "A0102|Áfa Negyedéves", "A0103|Áfa Éves"}));
    QCOMPARE(f.focusWidget(), static_cast<QWidget*>(f.gyakGrid()));
    // "Módosítás" opens the current frequency.
    QString opened;
    formtest::OnModal<reference::Tkgyak> modify([&](reference::Tkgyak* g) {
        opened = g->kodText();
        g->reject();
    });
    // The cursor is moved first and the grid then brought to it, so A0101 is current whichever row
    // the new frequency left selected.
    f.gyakGrid()->cursorModel()->toTop();
    f.gyakGrid()->followCursor();
    QTest::mouseClick(f.modositasButton(), Qt::LeftButton);
    // The frequency form writes the code with a slash between tax type and suffix: A0101 shows as
    // A01/01.
    QCOMPARE(opened, QStringLiteral("A01/01"));
    // "Törlés": "Nem" keeps it, "Igen" deletes it with its due dates; links stay.
    o.add("ugyak", {{"ukod", std::string("001")}, {"gyakkod", std::string("A0101")}});
    // Answers are used up in order: the first click on "Törlés" gets "Nem", the second "Igen".
    m.answer(false).answer(true);
    QTest::mouseClick(f.torlesButton(), Qt::LeftButton);
    QCOMPARE(f.gyakok().size(), 3);
    QTest::mouseClick(f.torlesButton(), Qt::LeftButton);
    QCOMPARE(formtest::linesOf(m), (QStringList{"Biztosan törölni szeretné a A0101 kódú gyakoriságot? / ",
                                                "Biztosan törölni szeretné a A0101 kódú gyakoriságot? / "}));
    QCOMPARE(f.gyakok(), (QStringList{"A0102|Áfa Negyedéves", "A0103|Áfa Éves"}));
    // With A0101 gone the grid stands on A0102, and the dates shown are already those of that row.
    QCOMPARE(f.datumok(), QStringList{"2019.04.23"});
    const auto dates = o.rows("gynap");
    // The fixture's three dates and the yearly one make four; deleting A0101 takes its two.
    QCOMPARE(dates.size(), 2u);   // A0102's and the new yearly one
    QCOMPARE(o.rows("ugyak").size(), 1u);
}

void TestTkadonem::refusedLocksDeleteNothing() {
    Lista o;
    ui::ScriptedMessages m;
    Tkadonem f(o.s, false, QStringLiteral("A01"));
    open(f);
    o.s.setLockRetry(std::chrono::milliseconds(100));   // the form put the five seconds in force
    // A second session plays the other user, whose locks the form runs into.
    db::Session other;
    other.setLockRetry(std::chrono::milliseconds(50));
    db::Cursor& gyak = other.open(o.data + "gyak");
    db::Cursor& gynap = other.open(o.data + "gynap");
    // Record 1 of gyak is A0101, the frequency the form stands on and is asked to delete.
    QVERIFY(gyak.lockRecord(1));
    m.answer(true).answer(true);
    QTest::mouseClick(f.torlesButton(), Qt::LeftButton);
    // Released so that the second attempt gets past gyak and meets the lock on the due dates
    // instead.
    gyak.unlockAll();
    QVERIFY(gynap.lockTable());
    QTest::mouseClick(f.torlesButton(), Qt::LeftButton);
    QCOMPARE(formtest::linesOf(m),
             (QStringList{"Biztosan törölni szeretné a A0101 kódú gyakoriságot? / ",
                          "A törléshez az állományok kizárólagos használata szükséges! / Jelenleg az állományok foglaltak.",
                          "Biztosan törölni szeretné a A0101 kódú gyakoriságot? / ", "Az állomány foglalt!"}));
    // Nothing is half done: with gynap locked the frequency stays too, though its own record was
    // free by then.
    QCOMPARE(f.gyakok().size(), 2);
    QCOMPARE(o.rows("gynap").size(), 3u);
    // The save's record lock refused: the form stays with what was typed.
    m.clear();
    // Leaves the adonem record as the only thing locked when the save is tried.
    gynap.unlockAll();
    db::Cursor& adonem = other.open(o.data + "adonem");
    QVERIFY(adonem.lockRecord(1));
    f.nevField()->setText(QStringLiteral("Más név"));
    QTest::mouseClick(f.mentesButton(), Qt::LeftButton);
    QCOMPARE(formtest::linesOf(m), QStringList{"Az adatot más felhasználó használja!"});
    QVERIFY(f.mentesButton()->isVisible());
    QCOMPARE(f.nevField()->text(), QStringLiteral("Más név"));
}


// A frequency's name as long as the return type's name makes it shows whole; a year's twelve
// dates are more than the date grid's height, and its scroll bar says so and reaches them.
void TestTkadonem::longNamesAndAYearOfDatesShowWhole() {
    Lista o;
    const QString longName = QStringLiteral("Általános forgalmi adó bevallás Negyedéves");
    o.add("gyak", {{"gyakkod", std::string("A0103")}, {"ankod", std::string("A01")},
                   {"gynev", longName.toStdString()}, {"gytip", 2.0}, {"bnap", 20.0}});
    // February and March are left out because the fixture already gives A0101 those dates: ten
    // here and two there make the twelve expected below.
    for (int m : {1, 4, 5, 6, 7, 8, 9, 10, 11, 12})
        o.add("gynap", {{"gyakkod", std::string("A0101")}, {"gydat", db::Date{2019, m, 20}}});
    Tkadonem f(o.s, false, QStringLiteral("A01"));
    open(f);
    QVERIFY(reftest::fitsColumn(f.gyakGrid(), 1, longName));
    QTableView* dates = f.datumGrid();
    QCOMPARE(dates->model()->rowCount(), 12);
    QVERIFY(dates->verticalScrollBar()->isVisible());
    // A maximum above zero means that there are rows beyond the visible part to scroll to.
    QVERIFY(dates->verticalScrollBar()->maximum() > 0);
    QVERIFY(reftest::everyRowReachable(dates));
    QVERIFY(reftest::fitsColumn(dates, 0, QStringLiteral("2019.12.20")));
}

QTEST_MAIN(TestTkadonem)
#include "tst_tkadonem.moc"
