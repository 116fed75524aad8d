/*
 * Drives the client form with simulated clicks and keys, then checks what it shows, which messages
 * it raises and what it writes. Each test builds its own Lista, an office filled with known rows
 * plus a session holding the client and link tables open, and constructs a Tkugyfel on that
 * session. The helpers open() and tick() bring the form up and toggle frequencies; sorok() gives
 * back the grid as "code|x" or "code|", and rows() and links() read the stored tables. Tables must
 * be filled and opened before the form is built.
 */
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <chrono>

#include "reference/tkugyfel.h"
#include "reftest.h"
#include "ui/gridmodel.h"
#include "ui/messages.h"

using reference::Tkugyfel;
using reftest::D;
using reftest::Office;

namespace {

// The client list's set, three tax types (A01 with two frequencies, 002, 003) and a frequency
// of a tax type that is missing.
struct Lista : Office {
    // As a member of the derived struct the session is destroyed before the Office base, so it
    // lets go of the tables before the base cleans up.
    db::Session s;
    Lista() {
        add("bevall", {{"bkod", std::string("ÁFA")}, {"btipus", std::string("19ÁFA")}});
        add("adonem", {{"ankod", std::string("A01")}, {"annev", std::string("Áfa")}, {"bkod", std::string("ÁFA")}});
        add("adonem", {{"ankod", std::string("002")}, {"annev", std::string("Szja")}, {"bkod", std::string("ÁFA")}});
        // The return code NINCS has no row in bevall, so 003 is a tax type whose return type
        // cannot be found.
        add("adonem", {{"ankod", std::string("003")}, {"annev", std::string("Tao")}, {"bkod", std::string("NINCS")}});
        // The first three characters of a frequency code are its tax type: A0101 and A0102 share
        // A01, while 99901 points to 999, which adonem lacks.
        for (const char* k : {"A0101", "A0102", "00201", "00202", "00303", "99901"})
            add("gyak", {{"gyakkod", std::string(k)}, {"ankod", std::string(k).substr(0, 3)},
                         {"gynev", std::string("Gy ") + k}, {"gytip", 1.0}, {"bnap", 20.0}});
        // The later date goes in first, so a date list that comes out ascending proves that the
        // form sorts it.
        add("gynap", {{"gyakkod", std::string("A0102")}, {"gydat", D("2019.07.22")}});
        add("gynap", {{"gyakkod", std::string("A0102")}, {"gydat", D("2019.04.23")}});
        add("ugyfel", {{"ukod", std::string("001")}, {"unev", std::string("Első Kft.")},
                       {"uasz", std::string("12345678213")}, {"ukapu", std::string("kapu")}});
        add("ugyfel", {{"ukod", std::string("002")}, {"unev", std::string("Második Bt.")}});
        add("ugyak", {{"ukod", std::string("001")}, {"gyakkod", std::string("A0101")}});
        add("ugyak", {{"ukod", std::string("001")}, {"gyakkod", std::string("00201")}});
        // X0101 has no row in gyak. Opening client 001 therefore raises a message, which tests on
        // that client must expect or clear.
        add("ugyak", {{"ukod", std::string("001")}, {"gyakkod", std::string("X0101")}});
        add("ugyak", {{"ukod", std::string("002")}, {"gyakkod", std::string("A0101")}});
        for (const char* t : {"ugyfel", "ugyak"})
            s.open(t, db::OpenMode::Shared, t);
        s.cursor("ugyfel").setOrder("ukod");
    }
    // Matches the client code as a prefix, which works because the codes have a fixed width of
    // three. The links come in the order rows() gives them, not sorted by frequency, so expected
    // lists must follow that order.
    QStringList links(const char* ukod) const {
        QStringList out;
        for (const auto& r : rows("ugyak"))
            if (r.rfind(ukod, 0) == 0)
                out << QString::fromStdString(r);
        return out;
    }
};

// Clicks need real cell positions, hence the wait until the window is exposed. A QVERIFY failing
// in here marks the test as failed but returns from this helper only; the calling test carries on.
void open(Tkugyfel& f) {
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    f.activateWindow();
}

// Clicks the tick of the frequency's row.
void tick(Tkugyfel& f, const QString& gyakkod) {
    const QStringList rows = f.sorok();
    for (int r = 0; r < rows.size(); ++r)
        if (rows[r].section('|', 0, 0) == gyakkod) {
            // The model's cursor is moved to the r-th record and the grid told to follow before
            // the click. The line is then read back from currentRow() instead of being taken to
            // equal r.
            ui::CursorModel* m = f.grid()->cursorModel();
            m->toTop();
            m->step(r);
            f.grid()->followCursor();
            const int line = m->currentRow();
            // Column 2 is the cell that holds the tick. A click there toggles, so calling tick()
            // twice on one code restores the former state.
            QTest::mouseClick(f.grid()->viewport(), Qt::LeftButton, {},
                              f.grid()->visualRect(m->index(line, 2)).center());
            return;
        }
    QFAIL("no such frequency");
}

}  // namespace

// Qt Test runs the private slots in the order declared. They share no state, so a test can be
// added, moved or run alone.
class TestTkugyfel : public QObject {
    Q_OBJECT
private slots:
    void existingClientShowsItsTicksAndTellsMissingFrequencies();
    void rowsColouredByTaxType();
    void codeIsPaddedAndTaxNumberMasked();
    void oneFrequencyPerTaxType();
    void savesTheLinksOfTheTicks();
    void ticksFromTheKeyboard();
    void newClientGetsOneLinkPerTick();
    void refusedLockKeepsTheForm();
    void scratchTableGoesWithTheForm();
    void namesTaxTypesAndDatesShowWhole();
};

void TestTkugyfel::existingClientShowsItsTicksAndTellsMissingFrequencies() {
    Lista o;
    ui::ScriptedMessages m;
    Tkugyfel f(o.s, false, QStringLiteral("001"));
    open(f);
    QCOMPARE(formtest::linesOf(m), QStringList{"Az ügyfél törzsadataiban szereplő X0101 kódú gyakoriság / "
                                               "nem található meg a gyakoriság törzsben!"});
    QVERIFY(!f.kodField()->isEnabled());
    QCOMPARE(f.nevField()->text(), QStringLiteral("Első Kft."));
    // The table holds the bare digits 12345678213; the dashes of the 8-1-2 grouping belong to the
    // display.
    QCOMPARE(f.aszField()->text(), QStringLiteral("12345678-2-13"));
    // Rows come in code order with digits before letters. The link to X0101 adds no row, as there
    // is no frequency to show.
    QCOMPARE(f.sorok(), (QStringList{"00201|x", "00202|", "00303|", "99901|", "A0101|x", "A0102|"}));
    ui::CursorModel* g = f.grid()->cursorModel();
    QStringList headers;
    for (int c = 0; c < g->columnCount(); ++c)
        headers << g->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(headers, (QStringList{"Gyak.kód", "Megnevezés", "Bevallás", "Adónem", "Bevallás típ.", "Adónem kódja"}));
    // A missing tax type or return type leaves its cells empty.
    QCOMPARE(g->index(2, 3).data().toString(), QStringLiteral("Tao"));
    QCOMPARE(g->index(2, 4).data().toString(), QString());
    QCOMPARE(g->index(3, 3).data().toString(), QString());
    // This value takes two lookups: 00201 leads to tax type 002, whose bkod ÁFA finds the bevall
    // row with 19ÁFA.
    QCOMPARE(g->index(0, 4).data().toString(), QStringLiteral("19ÁFA"));
    // The due dates follow the current row.
    QVERIFY(f.datumok().isEmpty());
    // Five steps from the first row reach A0102, the one frequency with dates. The move goes
    // through the model and not through user input, so the test emits the grid's signal itself to
    // have the dates refreshed.
    g->step(5);
    f.grid()->followCursor();
    emit f.grid()->currentRecordChanged();
    QCOMPARE(f.datumok(), (QStringList{"2019.04.23", "2019.07.22"}));
}

void TestTkugyfel::rowsColouredByTaxType() {
    // The cases fit one rule: the first three characters are read as a number, odd giving white
    // and even green. So 001 and blank-padded 7 are white and 002 is green, while A01 and the
    // empty code count as 0 and are green.
    struct Case {
        const char* code;
        QColor colour;
    } cases[] = {
        {"00101", QColor(255, 255, 255)}, {"00201", QColor(192, 220, 192)}, {"00303", QColor(255, 255, 255)},
        {"A0101", QColor(192, 220, 192)}, {"  701", QColor(255, 255, 255)}, {"", QColor(192, 220, 192)},
    };
    for (const Case& c : cases)
        QCOMPARE(reference::gyakSzin(c.code), c.colour);
    Lista o;
    ui::ScriptedMessages m;
    Tkugyfel f(o.s, false, QStringLiteral("001"));
    open(f);
    ui::CursorModel* g = f.grid()->cursorModel();
    // 00201 ticked: red and bold on green; 00303 unticked: black on white.
    QCOMPARE(g->index(0, 0).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(192, 220, 192));
    QCOMPARE(g->index(0, 1).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(255, 0, 0));
    QVERIFY(g->index(0, 1).data(Qt::FontRole).value<QFont>().bold());
    QCOMPARE(g->index(2, 0).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(255, 255, 255));
    QCOMPARE(g->index(2, 1).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(0, 0, 0));
    // The tick's own cell has the row's background only: neither the red nor the bold.
    QCOMPARE(g->index(0, 2).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(192, 220, 192));
    QVERIFY(g->index(0, 2).data(Qt::ForegroundRole).value<QBrush>().color() != QColor(255, 0, 0));
    QVERIFY(!g->index(0, 2).data(Qt::FontRole).value<QFont>().bold());
    // The current row shows where the cursor stands with a navy frame, its colours showing inside.
    const QImage img = f.grid()->viewport()->grab().toImage();
    const QRect cell = f.grid()->visualRect(g->index(g->currentRow(), 1));
    const QRect below = f.grid()->visualRect(g->index(g->currentRow() + 1, 1));
    QCOMPARE(img.pixelColor(cell.center().x(), cell.top()), QColor(0, 0, 128));
    // Sampled near the right edge to stay clear of the text, which would hide the background
    // colour.
    QCOMPARE(img.pixelColor(cell.right() - 4, cell.center().y()), QColor(192, 220, 192));
    // The next row's lower edge must not be navy, or the frame would be spanning more than the
    // current row.
    QVERIFY(img.pixelColor(below.center().x(), below.bottom()) != QColor(0, 0, 128));
}

void TestTkugyfel::codeIsPaddedAndTaxNumberMasked() {
    Lista o;
    Tkugyfel f(o.s, true, QString());
    open(f);
    // The first element is spelled out as a pair because the list's type is deduced from it; the
    // braced ones convert to it. Padding happens when Tab leaves the field, and the last value,
    // 012, is the code saved below.
    for (auto [typed, shown] : {std::pair{"", "000"}, {"5", "005"}, {"AB", "0AB"}, {"12", "012"}}) {
        f.kodField()->setFocus();
        f.kodField()->setText(QString::fromUtf8(typed));
        QTest::keyClick(f.kodField(), Qt::Key_Tab);
        QCOMPARE(f.kodField()->text(), QString::fromUtf8(shown));
    }
    f.aszField()->setFocus();
    // In a masked field typing starts at the cursor, so it is put on the first position before the
    // digits are sent.
    f.aszField()->home(false);
    QTest::keyClicks(f.aszField(), QStringLiteral("87654321912"));
    QCOMPARE(f.aszField()->displayText(), QStringLiteral("87654321-9-12"));
    QTest::mouseClick(f.mentesButton(), Qt::LeftButton);
    QVERIFY(!f.isVisible());
    // Index 2 is the new record, after the two clients of Lista. The name is empty and the tax
    // number is stored without dashes.
    QCOMPARE(QString::fromStdString(o.rows("ugyfel")[2]), QStringLiteral("012||87654321912|"));
    // Dropping the dashes keeps the blanks of unfilled positions: 8 + 1 + 2 characters remain, so
    // the stored text is 11 long even for four digits.
    QCOMPARE(reference::adoszamTarolt(QStringLiteral("1234    - -  ")), std::string("1234       "));
}

void TestTkugyfel::oneFrequencyPerTaxType() {
    Lista o;
    ui::ScriptedMessages m;
    Tkugyfel f(o.s, false, QStringLiteral("002"));
    open(f);
    // Client 002 already has A0101 ticked from its stored link, so this one tick makes A01 a
    // conflict.
    tick(f, "A0102");          // A01 twice
    tick(f, "00201");
    tick(f, "00202");          // 002 twice: the lower code is named
    QCOMPARE(f.sorok(), (QStringList{"00201|x", "00202|x", "00303|", "99901|", "A0101|x", "A0102|x"}));
    QTest::mouseClick(f.mentesButton(), Qt::LeftButton);
    QCOMPARE(formtest::linesOf(m), QStringList{"Szja (002) adónem esetében / "
                                               "nem csak egyfajta gyakoriságot jelölt meg. Javítsa ki a táblázatot!"});
    QVERIFY(f.isVisible());
    // A refused save puts the focus in the grid, where the ticks have to be corrected.
    QCOMPARE(f.focusWidget(), static_cast<QWidget*>(f.grid()));
    // Clearing the 002 conflict lets the next save reach the one in A01. The messages are cleared
    // too, since they would otherwise pile up in the comparison.
    tick(f, "00202");
    m.clear();
    QTest::mouseClick(f.mentesButton(), Qt::LeftButton);
    QCOMPARE(formtest::linesOf(m), QStringList{"Áfa (A01) adónem esetében / "
                                               "nem csak egyfajta gyakoriságot jelölt meg. Javítsa ki a táblázatot!"});
    // Neither refused save touched the links: the check comes before any link is written.
    QCOMPARE(o.links("002"), QStringList{"002|A0101"});
    // The plain rule: the first tax type with two ticks in code order.
    using reference::Utkozes;
    QVERIFY(!reference::tobbJeles({{"A01", "a"}, {"002", "b"}}));
    // B01 is the first to repeat in this input, yet A01 is returned. Neither the order of the
    // input nor equal codes lying apart may affect the result.
    QCOMPARE(reference::tobbJeles({{"B01", "b"}, {"A01", "a"}, {"B01", "b"}, {"A01", "a"}})->ankod, std::string("A01"));
}

void TestTkugyfel::savesTheLinksOfTheTicks() {
    Lista o;
    ui::ScriptedMessages m;
    {
        // The block destroys this form before the next is built; both use the session's scratch
        // table under the name tabla.
        Tkugyfel f(o.s, false, QStringLiteral("001"));
        open(f);
        tick(f, "A0101");    // unticked: its link goes
        tick(f, "00303");
        // A01 is left with one tick, since A0101 was taken off above. The rule is checked on
        // saving, so passing through other states while ticking does no harm.
        tick(f, "A0102");
        QTest::mouseClick(f.mentesButton(), Qt::LeftButton);
        QVERIFY(!f.isVisible());
        // After saving, the session's client cursor stands on the saved client, so a list using it
        // can show that row.
        QCOMPARE(QString::fromStdString(o.s.cursor("ugyfel").text("ukod")), QStringLiteral("001"));
    }
    // The link to the missing frequency is gone; each tick has one link; other clients untouched.
    QCOMPARE(o.links("001"), (QStringList{"001|00201", "001|00303", "001|A0102"}));
    QCOMPARE(o.links("002"), QStringList{"002|A0101"});
    m.clear();
    Tkugyfel f(o.s, false, QStringLiteral("001"));
    open(f);
    // Opening is silent now because the save removed the link to X0101.
    QVERIFY(m.seen().empty());
    // Off and on again leaves a tick that already has its link; the count of 3 shows that saving
    // does not add a second one.
    tick(f, "00303");
    tick(f, "00303");
    QTest::mouseClick(f.mentesButton(), Qt::LeftButton);
    QCOMPARE(o.links("001").size(), 3);
}

// A clerk at the keyboard: Tab into the grid, the arrows to a row, Space ticks it or takes the
// tick away; Tab on to "Mentés" and Enter saves.
void TestTkugyfel::ticksFromTheKeyboard() {
    Lista o;
    ui::ScriptedMessages m;
    {
        Tkugyfel f(o.s, false, QStringLiteral("002"));
        open(f);
        // QApplication::focusWidget() is null unless a window of the program is active, so the
        // focus checks must wait for activation.
        QApplication::setActiveWindow(&f);
        QVERIFY(QTest::qWaitForWindowActive(&f));
        // The code field is disabled for an existing client, so the focus starts on the name.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.nevField()));
        // The focus widget is asked for anew at each Tab, so every key goes where the previous one
        // led.
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.grid()));
        QTest::keyClick(f.grid(), Qt::Key_Space);   // 00201
        QTest::keyClick(f.grid(), Qt::Key_Down);
        QTest::keyClick(f.grid(), Qt::Key_Down);
        QTest::keyClick(f.grid(), Qt::Key_Space);   // 00303
        QTest::keyClick(f.grid(), Qt::Key_Space);   // and off again
        QTest::keyClick(f.grid(), Qt::Key_Space);   // and on
        QTest::keyClick(f.grid(), Qt::Key_Down);
        QTest::keyClick(f.grid(), Qt::Key_Down);
        QTest::keyClick(f.grid(), Qt::Key_Space);   // A0101, ticked when the form opened: off
        // A held Space toggles once.
        QTest::keyPress(f.grid(), Qt::Key_Space);
        // QTest::keyPress cannot mark a key as auto-repeated, so the event is built by hand with
        // its last argument true. A0101 is off beforehand: the press ticks it, the repeat must do
        // nothing, and the click after the release takes it off. Were the repeat counted, the row
        // would end up ticked.
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
        QApplication::sendEvent(f.grid(), &repeat);
        QTest::keyRelease(f.grid(), Qt::Key_Space);
        QTest::keyClick(f.grid(), Qt::Key_Space);
        // Saves a picture only when the environment variable names a folder; the outcome of the
        // test does not depend on it.
        if (!qEnvironmentVariableIsEmpty("DORVAN_SHOTS"))
            f.grab().save(qEnvironmentVariable("DORVAN_SHOTS") + "/tkugyfel_keyboard.png");
        QCOMPARE(f.sorok(), (QStringList{"00201|x", "00202|", "00303|x", "99901|", "A0101|", "A0102|"}));
        // The ticked row shows red and bold at once.
        ui::CursorModel* g = f.grid()->cursorModel();
        QCOMPARE(g->index(0, 1).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(255, 0, 0));
        QCOMPARE(g->index(g->currentRow(), 0).data().toString(), QStringLiteral("A0101"));
        // Tab leaves the grid altogether instead of walking through its cells.
        QTest::keyClick(f.grid(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.mentesButton()));
        QTest::keyClick(f.mentesButton(), Qt::Key_Return);
        QVERIFY(!f.isVisible());
    }
    QVERIFY(m.seen().empty());
    QCOMPARE(o.links("002"), (QStringList{"002|00201", "002|00303"}));
}

void TestTkugyfel::newClientGetsOneLinkPerTick() {
    Lista o;
    ui::ScriptedMessages m;
    {
        Tkugyfel f(o.s, true, QString());
        open(f);
        // Code 001 is taken, so the first save is refused. The form stays open with the tick on
        // A0101, which the second save must still write.
        f.kodField()->setText(QStringLiteral("001"));
        tick(f, "A0101");
        QTest::mouseClick(f.mentesButton(), Qt::LeftButton);
        QCOMPARE(formtest::linesOf(m), QStringList{"Ilyen ügyfélkód már van!"});
        QVERIFY(f.isVisible());
        f.kodField()->setText(QStringLiteral("007"));
        f.nevField()->setText(QStringLiteral("Hetes Bt."));
        tick(f, "00303");
        QTest::mouseClick(f.mentesButton(), Qt::LeftButton);
        QVERIFY(!f.isVisible());
    }
    // The links are written in grid order, not in the order of ticking: A0101 was ticked first but
    // comes second.
    QCOMPARE(o.links("007"), (QStringList{"007|00303", "007|A0101"}));
    // Finding 007 at index 2 also shows that the refused save left no record behind.
    QCOMPARE(QString::fromStdString(o.rows("ugyfel")[2]), QStringLiteral("007|Hetes Bt.||"));
}

void TestTkugyfel::refusedLockKeepsTheForm() {
    Lista o;
    ui::ScriptedMessages m;
    Tkugyfel f(o.s, false, QStringLiteral("001"));
    open(f);
    // Set low so that the save below gives up on the lock soon.
    o.s.setLockRetry(std::chrono::milliseconds(100));
    // A second session on the same file plays the other user. It locks ugyak alone, so the
    // client's own record can still be written.
    db::Session other;
    db::Cursor& ugyak = other.open(o.data + "ugyak");
    QVERIFY(ugyak.lockHeader());
    f.nevField()->setText(QStringLiteral("Új név Kft."));
    tick(f, "00303");
    // Drops the message about X0101 raised on opening, leaving just what the save reports.
    m.clear();
    QTest::mouseClick(f.mentesButton(), Qt::LeftButton);
    QCOMPARE(formtest::linesOf(m), QStringList{"Az adatot más felhasználó használja!"});
    QVERIFY(f.isVisible());
    QCOMPARE(f.nevField()->text(), QStringLiteral("Új név Kft."));
    // What came before the refused lock stays written; saving again completes the links.
    QCOMPARE(QString::fromStdString(o.rows("ugyfel")[0]).section('|', 1, 1), QStringLiteral("Új név Kft."));
    ugyak.unlockAll();
    m.clear();
    QTest::mouseClick(f.mentesButton(), Qt::LeftButton);
    QVERIFY(m.seen().empty());
    // The order is that of the table: A0101 and 00201 kept their links, the one to X0101 went, and
    // 00303 was added.
    QCOMPARE(o.links("001"), (QStringList{"001|A0101", "001|00201", "001|00303"}));
}

void TestTkugyfel::scratchTableGoesWithTheForm() {
    Lista o;
    ui::ScriptedMessages m;
    // The three ways out are the exit button, Escape and saving. All run on one office, so
    // anything a pass left behind would be there for the next.
    for (int way = 0; way < 3; ++way) {
        QString file;
        {
            Tkugyfel f(o.s, false, QStringLiteral("002"));
            open(f);
            // Read while the form lives, because the file is looked for after the form has been
            // destroyed.
            file = f.filenev();
            QVERIFY(file.startsWith(QString::fromStdString(o.prog.path())));
            QVERIFY(o.s.cursor("tabla").exclusive());
            if (way == 0)
                QTest::mouseClick(f.kilepButton(), Qt::LeftButton);
            else if (way == 1)
                QTest::keyClick(f.nevField(), Qt::Key_Escape);
            else
                QTest::mouseClick(f.mentesButton(), Qt::LeftButton);
            QVERIFY(!f.isVisible());
        }
        // Checked outside the block: closing merely hides the form, and these checks need its
        // destructor to have run.
        QVERIFY(!formtest::exists(file.toStdString()));
        QVERIFY(!o.s.isOpen("tabla"));
        QVERIFY(o.scratchFiles().empty());
    }
}

// A long frequency name and tax-type name show whole (the grid scrolls sideways where the screen
// is narrower than they); a year's dates get a scroll bar that reaches the last of them.
void TestTkugyfel::namesTaxTypesAndDatesShowWhole() {
    Lista o;
    const QString gynev = QStringLiteral("Általános forgalmi adó bevallás Negyedéves");
    const QString annev = QStringLiteral("Általános forgalmi adó belföldi fizetendő");
    // These rows go in before the form is built, so that its grid includes them.
    o.add("adonem", {{"ankod", std::string("004")}, {"annev", annev.toStdString()}, {"bkod", std::string("ÁFA")}});
    o.add("gyak", {{"gyakkod", std::string("00402")}, {"ankod", std::string("004")}, {"gynev", gynev.toStdString()},
                   {"gytip", 2.0}, {"bnap", 20.0}});
    for (int m = 1; m <= 12; ++m)
        o.add("gynap", {{"gyakkod", std::string("00402")}, {"gydat", db::Date{2019, m, 20}}});
    Tkugyfel f(o.s, false, QStringLiteral("002"));
    open(f);
    // Ticked rows are drawn bold, which is wider, so the columns must fit the names in both
    // weights.
    for (bool bold : {false, true}) {
        QVERIFY(reftest::fitsColumn(f.grid(), 1, gynev, bold));
        QVERIFY(reftest::fitsColumn(f.grid(), 3, annev, bold));
    }
    // The trailing .* lets the pattern cover the entire entry, ticked or not. No match gives -1,
    // which the next check catches.
    const int row = int(f.sorok().indexOf(QRegularExpression(QStringLiteral("^00402\\|.*"))));
    QVERIFY(row >= 0);
    // With the cursor on the first record, a row's place in sorok() is used directly as its line
    // in the model.
    f.grid()->cursorModel()->toTop();
    f.grid()->followCursor();
    // Column 0 makes the row current without toggling its tick, and here a real click, not an
    // emitted signal, has to fill the dates.
    QTest::mouseClick(f.grid()->viewport(), Qt::LeftButton, {},
                      f.grid()->visualRect(f.grid()->cursorModel()->index(row, 0)).center());
    QCoreApplication::processEvents();   // the grid lays its new rows out
    QTableView* dates = f.datumGrid();
    QCOMPARE(dates->model()->rowCount(), 12);
    QVERIFY(dates->verticalScrollBar()->isVisible());
    QVERIFY(reftest::everyRowReachable(dates));
}

// The widgets need the QApplication that this macro sets up. The moc output is included below
// because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(TestTkugyfel)
#include "tst_tkugyfel.moc"
