// The generation screen, its three-choice question, the prepared-returns browse and the view.
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QtTest>

#include <memory>

#include "office.h"
#include "register/gbforg.h"
#include "register/gymbforg.h"
#include "register/szurespanel.h"
#include "register/uzen33h.h"
#include "ui/controls.h"
#include "ui/gridmodel.h"
#include "ui/messages.h"
#include "ui/picker.h"

using formtest::linesOf;
using formtest::OnModal;

namespace {

db::Date D(int y, int m, int d) {
    return db::Date{y, m, d};
}

const QString kKizarolagos =
    QStringLiteral("Ehhez a művelethez az állományok kizárólagos használata szükséges! / Jelenleg más is használja az "
                   "állományokat.");
const QString kKilepeskor = QStringLiteral("Kilépéskor minden előkészített bevallás törlődik!");

void showActive(QWidget* w) {
    w->show();
    QApplication::setActiveWindow(w);
    // The tests check which widget has the focus, and Qt gives that only within an active window.
    // A window that stays inactive is logged here and does not fail the test by itself.
    if (!QTest::qWaitForWindowActive(w))
        qWarning("the window did not become active");
}

// Office's clients, return types and tax types, with a calendar: client 006 "Zéta Zrt." files tax
// type A (return type X) on 20 February and 20 March; client 007 "Hetes Kft." files A, C (also X,
// on 20 February) and B (return type Y, on 25 February of the next year). The walk prepares
//   1 006 02.20 X [A]   2 007 02.20 X [A C]   3 006 03.20 X [A]   4 007 03.20 X [A]   5 007 2020.02.25 Y [B]
struct Generation : regtest::Office {
    // The screen and the browse work through this session. While the screen is open a test reads
    // the tables it holds through these cursors, because a second session could not open them.
    db::Session s;   // the main set of open tables

    Generation() {
        // The year sets the date range the screen starts with, 2019.01.01 to 2020.12.31, so it has
        // to be there before open(). The due days all lie inside it.
        ui::g().pev = 2019;
        // A session local to the constructor: the tables must be free again before the screen asks
        // for them exclusively.
        db::Session w;
        w.open(data + "ugyfel").append({{"ukod", std::string("006")}, {"unev", std::string("Zéta Zrt.")}});
        auto& gyak = w.open(data + "gyak");
        auto& gynap = w.open(data + "gynap");
        // Enters one frequency for a tax type and a calendar row for each of its due days.
        auto freq = [&](const char* kod, const char* ankod, std::vector<db::Date> days) {
            gyak.append({{"gyakkod", std::string(kod)}, {"ankod", std::string(ankod)}, {"gytip", 1.0}, {"bnap", 20.0}});
            for (const db::Date& d : days)
                gynap.append({{"gyakkod", std::string(kod)}, {"gydat", d}});
        };
        freq("A01", "A", {D(2019, 2, 20), D(2019, 3, 20)});
        freq("C01", "C", {D(2019, 2, 20)});
        freq("B01", "B", {D(2020, 2, 25)});
        auto& ugyak = w.open(data + "ugyak");
        // Client 007 is entered before 006 although the walk starts with 006, so the expected
        // serials cannot come from the order of entry.
        for (auto [ukod, gyakkod] : {std::pair{"007", "A01"}, {"007", "C01"}, {"007", "B01"}, {"006", "A01"}})
            ugyak.append({{"ukod", std::string(ukod)}, {"gyakkod", std::string(gyakkod)}});
    }

    // To be called before open(): the screen keeps kodok to itself and this opens it in another
    // session.
    void setCounter(int fsszam) {
        db::Session w;
        auto& k = w.open(data + "kodok");
        k.goTop();
        k.replace("fsszam", double(fsszam));
    }

    std::unique_ptr<reg::Gbforg> open() {
        auto f = reg::Gbforg::open(s);
        // Null means that the screen was refused its tables; it goes back to the test, as there is
        // no window to show.
        if (!f)
            return f;
        showActive(f.get());
        return f;
    }

    // "sszam ukod datum bkod [ankod ...]" of every register row from `from` on, in serial order.
    QStringList registered(int from) const {
        // Reads through a session of its own, so it serves only once the screen has closed and let
        // go of bforg and bforgan.
        db::Session r;
        auto& b = r.open(data + "bforg");
        b.setOrder("sszam");
        auto& an = r.open(data + "bforgan");
        QStringList out;
        for (bool on = b.goTop(); on; on = b.skip()) {
            const int sszam = int(b.number("sszam"));
            if (sszam < from)
                continue;
            QString line = QStringLiteral("%1 %2 %3 %4 [").arg(sszam).arg(QString::fromStdString(dbText(b.text("ukod"))))
                               .arg(QString::fromStdString(b.date("datum").text()))
                               .arg(QString::fromStdString(dbText(b.text("bkod"))));
            QStringList taxes;
            // The tax types are gathered by a full pass over bforgan for each return, and so
            // appear in stored order.
            for (bool t = an.goTop(); t; t = an.skip())
                if (int(an.number("sszam")) == sszam)
                    taxes << QString::fromStdString(dbText(an.text("ankod")));
            out << line + taxes.join(u' ') + u']';
        }
        return out;
    }

    // Adds up both work tables, so 0 says that neither has a record left. Like registered(), it
    // needs the screen closed.
    int workRows() const {
        db::Session r;
        return int(r.open(data + "mbforg").recordCount() + r.open(data + "mbforgan").recordCount());
    }
};

// Reads the text shown in one column for the rows the model holds at the moment, so a filter or a
// deletion shows up as a shorter list.
QStringList column(ui::CursorModel* m, int c) {
    QStringList out;
    for (int r = 0; r < m->rowCount(); ++r)
        out << m->data(m->index(r, c)).toString();
    return out;
}

void type(QLineEdit* box, const QString& text) {
    box->setFocus(Qt::OtherFocusReason);
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClicks(box, text);
    if (box->hasFocus())   // a full box has passed the focus on by itself
        QTest::keyClick(box, Qt::Key_Tab);
}

}  // namespace

// Each test builds a Generation of its own, opens the screen on it and works it by clicks and
// keys. ScriptedMessages records the program's messages and gives the answers queued with
// answer(), while OnModal acts on a dialog that would otherwise block the click that opened it.
// Results are read from g.s while the screen is open and from fresh sessions after it closes.
class TestGbforg : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { ui::registerList(QStringLiteral("gyugyfel"), nullptr); }
    void refusedWhileTheRegisterIsOpenElsewhere();
    void opensEmptyingWhatAStoppedRunLeft();
    void rangesAndPresets();
    void savesWithConsecutiveSerials();
    void threeChoiceAnswers_data();
    void threeChoiceAnswers();
    void threeChoiceDialog();
    void refusedSavePastTheLastSerial();
    void waysOut();
    void browseOrderIsTheSaveOrder();
    void browseRowsFilterAndDelete();
    void viewShowsOneReturnAndLeavesNoTable();
    void megnezHidesTheScreen();
    void codeBoxesStandBesideTheirNames();
    void preparedBrowseShowsEveryColumn();
};

void TestGbforg::refusedWhileTheRegisterIsOpenElsewhere() {
    Generation g;
    ui::ScriptedMessages m;
    {
        // Holds two of the screen's tables from another process, but only inside this block, so
        // the second open further down finds them free.
        formtest::OtherProcess browse(g.data, {"bforg", "bforgan"});
        QVERIFY(browse.ready());
        QVERIFY(!reg::Gbforg::open(g.s));
        // The message comes twice, with two tables held elsewhere.
        QCOMPARE(linesOf(m), QStringList({kKizarolagos, kKizarolagos}));
        // A refused opening must leave no table open in the session, or the next attempt would
        // start from a half-opened set.
        QVERIFY(g.s.aliases().empty());
    }
    // The screen holds its five tables: nobody else opens them while it is open.
    auto f = g.open();
    QVERIFY(f);
    formtest::OtherProcess other(g.data, {"kodok"});
    QVERIFY(!other.ready());
}

void TestGbforg::opensEmptyingWhatAStoppedRunLeft() {
    Generation g;
    {
        // Closed at the end of the block, before the screen asks for the same tables.
        db::Session w;
        w.open(g.data + "mbforg").append({{"sszam", 1.0}, {"ukod", std::string("007")}, {"bkod", std::string("X")},
                                          {"datum", D(2019, 2, 20)}});
        w.open(g.data + "mbforgan").append({{"sszam", 1.0}, {"ankod", std::string("Z")}});
    }
    ui::ScriptedMessages m;
    auto f = g.open();
    QVERIFY(f);
    // Checked before anything is prepared, which shows that opening empties the tables and not the
    // preparation.
    QCOMPARE(g.s.cursor("mbforg").recordCount(), 0u);
    QCOMPARE(g.s.cursor("mbforgan").recordCount(), 0u);
    // The stray row would have taken the tax type Z into the first prepared return of 007.
    QTest::mouseClick(f->elokeszitesButton(), Qt::LeftButton);
    QCOMPARE(g.s.cursor("mbforg").count(), 5u);
    // One tax type each for four of the returns and two for the one with A and C make six; a
    // seventh would be the stray Z.
    QCOMPARE(g.s.cursor("mbforgan").count(), 6u);
    QVERIFY(m.seen().empty());
}

void TestGbforg::rangesAndPresets() {
    Generation g;
    ui::ScriptedMessages m;
    auto f = g.open();
    QVERIFY(f);
    // An empty lower bound and an upper one filled with z let all ordinary codes through.
    QCOMPARE(f->ukod(0)->text(), QString());
    QCOMPARE(f->ukod(1)->text(), QStringLiteral("zzz"));
    QCOMPARE(f->bkod(1)->text(), QStringLiteral("zzzzzzzzzz"));
    QCOMPARE(f->datum(0)->text(), QStringLiteral("2019.01.01"));
    QCOMPARE(f->datum(1)->text(), QStringLiteral("2020.12.31"));
    // With nothing prepared there is nothing to view, save or delete, so preparing is the only one
    // of the four open.
    QVERIFY(f->elokeszitesButton()->isEnabled());
    for (ui::Ures* b : {f->megnezButton(), f->mentesButton(), f->torolButton()})
        QVERIFY(!b->isEnabled());

    // Looked up exactly when left; a code that names nothing empties the box and is not copied.
    type(f->ukod(0), QStringLiteral("007"));
    QCOMPARE(f->unev(0)->text(), QStringLiteral("Hetes Kft."));
    QCOMPARE(f->ukod(1)->text(), QStringLiteral("zzz"));
    type(f->ukod(0), QStringLiteral("7"));
    QCOMPARE(f->unev(0)->text(), QString());
    // Besides showing the lookup this narrows the preparation below: B belongs to return type Y
    // and stays out.
    type(f->bkod(1), QStringLiteral("X"));
    QCOMPARE(f->btipus(1)->text(), QStringLiteral("havi"));
    QVERIFY(m.seen().empty());

    // The picker: a choice fills the field and its name, and the focus moves on.
    ui::registerList(QStringLiteral("gyugyfel"), [](const QString&, bool, QWidget*, db::Session*) {
        ui::g().billkod = 13;
        return QStringLiteral("006");
    });
    f->ukod(0)->setFocus();
    QTest::keyClick(f->ukod(0), Qt::Key_F1);
    QCOMPARE(f->ukod(0)->text(), QStringLiteral("006"));
    QCOMPARE(f->unev(0)->text(), QStringLiteral("Zéta Zrt."));
    QCOMPARE(QApplication::focusWidget(), f->ukod(1));

    // 006 to zzz, return type up to X: the two returns of 006 and the two of 007 on return type X.
    QTest::mouseClick(f->elokeszitesButton(), Qt::LeftButton);
    QCOMPARE(g.s.cursor("mbforg").count(), 4u);
    // A preparation turns the buttons round, so a second one cannot be started on top of the
    // first.
    QVERIFY(!f->elokeszitesButton()->isEnabled());
    for (ui::Ures* b : {f->megnezButton(), f->mentesButton(), f->torolButton()})
        QVERIFY(b->isEnabled());

    const db::Date today = db::Date::today();
    const std::pair<QPushButton*, reg::Month> presets[] = {{f->targyHonapButton(), reg::Month::current},
                                                           {f->elozoHonapButton(), reg::Month::previous},
                                                           {f->kovetkezoHonapButton(), reg::Month::next}};
    // The presets set both bounds, and they still work while prepared returns are waiting.
    for (auto [button, which] : presets) {
        QTest::mouseClick(button, Qt::LeftButton);
        const auto [first, last] = reg::monthRange(which, today);
        QCOMPARE(f->datum(0)->text(), QString::fromStdString(first.text()));
        QCOMPARE(f->datum(1)->text(), QString::fromStdString(last.text()));
    }
}

void TestGbforg::savesWithConsecutiveSerials() {
    Generation g;
    // Set before open(), since kodok cannot be opened elsewhere afterwards.
    g.setCounter(120);
    ui::ScriptedMessages m;
    auto f = g.open();
    QTest::mouseClick(f->elokeszitesButton(), Qt::LeftButton);
    QTest::mouseClick(f->mentesButton(), Qt::LeftButton);
    // A successful save closes the screen, which is what lets the helpers below open the tables
    // again.
    QVERIFY(!f->isVisible());
    QVERIFY(m.seen().empty());
    // By client, date and return type, as the browse was not opened.
    QCOMPARE(g.registered(100), QStringList({"120 006 2019.02.20 X [A]", "121 006 2019.03.20 X [A]",
                                             "122 007 2019.02.20 X [A C]", "123 007 2019.03.20 X [A]",
                                             "124 007 2020.02.25 Y [B]"}));
    // The counter holds the next free serial: 120 and five returns give 125.
    QCOMPARE(g.counter(), 125);
    QCOMPARE(g.workRows(), 0);
    QVERIFY(g.s.aliases().empty());
    auto row = g.row(122);
    // The return keeps the client's name as well as the code.
    QCOMPARE(row.ubnev, std::string("Hetes Kft."));
}

void TestGbforg::threeChoiceAnswers_data() {
    // Each row of this table is one run of threeChoiceAnswers(). An empty `saved` list marks the
    // answers after which the screen must stay open with its data.
    QTest::addColumn<int>("press");   // 1, 2, 3: the button; 0: Esc
    QTest::addColumn<QStringList>("saved");
    const QStringList all = {"58 006 2019.02.20 X [A]", "59 006 2019.03.20 X [A]", "60 007 2019.02.20 X [A C]",
                             "61 007 2019.03.20 X [A]", "62 007 2020.02.25 Y [B]"};
    // The return of 006 on 20 March is the one already registered. Leaving it out makes no gap:
    // the four others take 58 to 61.
    QTest::newRow("1 skips them") << 1
                                  << QStringList({"58 006 2019.02.20 X [A]", "59 007 2019.02.20 X [A C]",
                                                  "60 007 2019.03.20 X [A]", "61 007 2020.02.25 Y [B]"});
    QTest::newRow("2 saves them too") << 2 << all;
    QTest::newRow("3 saves nothing") << 3 << QStringList();
    QTest::newRow("Esc saves nothing") << 0 << QStringList();
}

void TestGbforg::threeChoiceAnswers() {
    QFETCH(int, press);
    QFETCH(QStringList, saved);
    Generation g;
    g.addReturn(57, "006", "X", D(2019, 3, 20));   // the counter is 58 now
    g.addReturn(50, "007", "X", D(2019, 2, 20));   // deleted: it does not count
    {
        db::Session w;
        auto& b = w.open(g.data + "bforg");
        b.setOrder("sszam");
        QVERIFY(b.seek(50.0));
        // This return matches a prepared one in client, date and return type. If deleted rows were
        // compared too, answer 1 would also leave out 007 on 20 February.
        b.deleteRecord();
    }
    ui::ScriptedMessages m;
    auto f = g.open();
    QTest::mouseClick(f->elokeszitesButton(), Qt::LeftButton);
    // The warning belongs to the preparation; the question with three choices comes only on
    // saving.
    QCOMPARE(linesOf(m), QStringList(
        {"Van olyan bevallás, ami már szerepel a bevallások között (azonos ügyfél, dátum, bevallás típus). / "
         "Válassza a \"Megnéz\" nyomógombot. A megjelenő táblázatban pirossal jelennek meg azok a bevallások, / "
         "amik már szerepelnek. (\"Sszam2\" a már korábban rögzített bevallás sorszáma)."}));

    // Has to be in place before the click on save, because that click does not return until the
    // dialog has closed.
    OnModal<reg::Uzen33h> answer([press](reg::Uzen33h* d) {
        if (press == 0)
            QTest::keyClick(d->button(3), Qt::Key_Escape);
        else
            QTest::mouseClick(d->button(press), Qt::LeftButton);
    });
    QTest::mouseClick(f->mentesButton(), Qt::LeftButton);
    QCOMPARE(answer.count(), 1);
    if (!saved.isEmpty()) {
        QVERIFY(!f->isVisible());
        QCOMPARE(g.registered(58), saved);
        // Four returns saved move the counter from 58 to 62, five to 63.
        QCOMPARE(g.counter(), 58 + int(saved.size()));
        QCOMPARE(g.workRows(), 0);
        return;
    }
    // Nothing written, the screen as it was; a later save asks again.
    QVERIFY(f->isVisible());
    QVERIFY(f->mentesButton()->isEnabled());
    // The screen still holds the tables, so these checks go through its own session.
    QCOMPARE(g.s.cursor("mbforg").count(), 5u);
    // Only return 57 counts; the deleted 50 is left out.
    QCOMPARE(g.s.cursor("bforg").count(), 1u);
    QCOMPARE(g.s.cursor("kodok").number("fsszam"), 58.0);
    // The same handler answers again, so its count goes to 2.
    QTest::mouseClick(f->mentesButton(), Qt::LeftButton);
    QCOMPARE(answer.count(), 2);
    // Leaving with prepared returns asks for a confirmation, and its answer must be queued before
    // the click.
    m.answer(true);
    QTest::mouseClick(f->kilepesButton(), Qt::LeftButton);
    QCOMPARE(g.registered(58), QStringList());
    QCOMPARE(g.counter(), 58);
}

void TestGbforg::threeChoiceDialog() {
    // Set to true so that the last check proves the dialog cleared it.
    ui::g().pvissza = true;
    reg::Uzen33h d;
    // Shown with show() and not run modally, so the test keeps control between the steps.
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    // The answer is 3 before any button is pressed, so a dialog closed without a choice counts as
    // leaving without saving.
    QCOMPARE(d.valasz(), 3);
    QCOMPARE(d.windowTitle(), QStringLiteral("Dorvan"));
    QCOMPARE(d.button(1)->text(), QStringLiteral("Ezeket a bevallásokat kihagyja a mentésből."));
    QCOMPARE(d.button(2)->text(), QStringLiteral("Ezeket a bevallásokat is menti."));
    QCOMPARE(d.button(3)->text(), QStringLiteral("Kilépés mentés nélkül."));
    QVERIFY(d.button(3)->hasFocus());
    // The button that discards the work is the one in red, and it also has the focus at the start.
    QCOMPARE(d.button(3)->palette().color(QPalette::ButtonText), QColor(255, 0, 0));
    QCOMPARE(d.button(1)->palette().color(QPalette::ButtonText), QColor(0, 0, 0));
    QTest::keyClick(d.button(3), Qt::Key_Escape);
    QVERIFY(!d.isVisible());
    QCOMPARE(d.valasz(), 3);
    QVERIFY(!ui::g().pvissza);
}

void TestGbforg::refusedSavePastTheLastSerial() {
    Generation g;
    // Five returns from 999996 would need the serials up to 1000000, one past the highest allowed.
    g.setCounter(999996);
    ui::ScriptedMessages m;
    auto f = g.open();
    QTest::mouseClick(f->elokeszitesButton(), Qt::LeftButton);
    QTest::mouseClick(f->mentesButton(), Qt::LeftButton);
    QVERIFY(f->isVisible());
    QCOMPARE(m.seen().size(), 1u);
    QCOMPARE(m.seen()[0].kind, ui::MessageKind::uzen12);
    QVERIFY(m.seen()[0].lines.join(u' ').contains(QStringLiteral("999999")));
    // The first four would still have fitted, but the save is refused as a whole and the counter
    // stays where it was.
    QCOMPARE(g.s.cursor("bforg").count(), 0u);
    QCOMPARE(g.s.cursor("kodok").number("fsszam"), 999996.0);
    QCOMPARE(g.s.cursor("mbforg").count(), 5u);
}

void TestGbforg::waysOut() {
    Generation g;
    ui::ScriptedMessages m;
    {   // Nothing prepared: no question.
        auto f = g.open();
        QTest::mouseClick(f->kilepesButton(), Qt::LeftButton);
        QVERIFY(!f->isVisible());
        QVERIFY(m.seen().empty());
    }
    {   // "Mindet töröl" No, then Yes: a new preparation numbers from 1 again.
        auto f = g.open();
        QTest::mouseClick(f->elokeszitesButton(), Qt::LeftButton);
        // Answers are used up in the order they were queued: the first click on delete gets No,
        // the second Yes.
        m.answer(false).answer(true);
        QTest::mouseClick(f->torolButton(), Qt::LeftButton);
        QCOMPARE(g.s.cursor("mbforg").count(), 5u);
        QTest::mouseClick(f->torolButton(), Qt::LeftButton);
        QCOMPARE(g.s.cursor("mbforg").count(), 0u);
        QVERIFY(f->elokeszitesButton()->isEnabled());
        QVERIFY(!f->mentesButton()->isEnabled());
        QTest::mouseClick(f->elokeszitesButton(), Qt::LeftButton);
        db::Cursor& mb = g.s.cursor("mbforg");
        // In serial order the top row has the lowest number, so 1 here means the numbering started
        // afresh.
        mb.setOrder("sszam");
        QVERIFY(mb.goTop());
        QCOMPARE(mb.number("sszam"), 1.0);
        // "Kilépés" No keeps everything, Yes empties and closes.
        m.answer(false).answer(true);
        QTest::mouseClick(f->kilepesButton(), Qt::LeftButton);
        QVERIFY(f->isVisible());
        QCOMPARE(g.s.cursor("mbforg").count(), 5u);
        QTest::mouseClick(f->kilepesButton(), Qt::LeftButton);
        QVERIFY(!f->isVisible());
        // Can be read only now that the screen has closed; leaving empties both work tables.
        QCOMPARE(g.workRows(), 0);
        QCOMPARE(linesOf(m), QStringList({"Biztosan törölni szeretné az összes előkészített bevallást? / ",
                                          "Biztosan törölni szeretné az összes előkészített bevallást? / ",
                                          kKilepeskor + " / Folytatja?", kKilepeskor + " / Folytatja?"}));
    }
    // Drops the messages of the block above, so the list checked at the end holds only what Esc
    // caused.
    m.clear();
    {   // Esc on a button does nothing; Esc in a range field tells and empties.
        auto f = g.open();
        QTest::mouseClick(f->elokeszitesButton(), Qt::LeftButton);
        f->megnezButton()->setFocus();
        QTest::keyClick(f->megnezButton(), Qt::Key_Escape);
        QVERIFY(f->isVisible());
        f->bkod(0)->setFocus();
        QTest::keyClick(f->bkod(0), Qt::Key_Escape);
        QVERIFY(!f->isVisible());
        // The text comes without "Folytatja?": from a range field the program only tells and does
        // not ask, so no answer was queued.
        QCOMPARE(linesOf(m), QStringList({kKilepeskor}));
        QCOMPARE(g.workRows(), 0);
        // From serial 1 on means the whole register, which is still empty.
        QCOMPARE(g.registered(1), QStringList());
    }
}

void TestGbforg::browseOrderIsTheSaveOrder() {
    Generation g;
    g.setCounter(120);
    ui::ScriptedMessages m;
    auto f = g.open();
    QTest::mouseClick(f->elokeszitesButton(), Qt::LeftButton);
    {
        // The browse lives only in this block and is gone before the save, so the order it set
        // must have stayed with the table.
        reg::Gymbforg b(g.s, f.get());
        showActive(&b);
        QCOMPARE(column(b.model(), reg::Gymbforg::sorszam), QStringList({"1", "2", "3", "4", "5"}));
        QHeaderView* h = b.grid()->horizontalHeader();
        // The click falls just inside the left edge of the client name header and sorts the browse
        // by that column.
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                          QPoint(h->sectionViewportPosition(reg::Gymbforg::ugyfelnev) + 5, h->height() / 2));
        // The current row stays the same prepared return; from the top the rows follow the names.
        QCOMPARE(g.s.cursor("mbforg").number("sszam"), 1.0);
        b.model()->toTop();
        QCOMPARE(column(b.model(), reg::Gymbforg::ugyfelnev),
                 QStringList({"Hetes Kft.", "Hetes Kft.", "Hetes Kft.", "Zéta Zrt.", "Zéta Zrt."}));
        QTest::mouseClick(b.kilepesButton(), Qt::LeftButton);
        QVERIFY(!b.isVisible());
    }
    QTest::mouseClick(f->mentesButton(), Qt::LeftButton);
    // By name "Hetes Kft." comes before "Zéta Zrt.", so 007 takes the first serials. Without the
    // browse 006 would get them, as in savesWithConsecutiveSerials().
    QCOMPARE(g.registered(100), QStringList({"120 007 2019.02.20 X [A C]", "121 007 2019.03.20 X [A]",
                                             "122 007 2020.02.25 Y [B]", "123 006 2019.02.20 X [A]",
                                             "124 006 2019.03.20 X [A]"}));
    QCOMPARE(g.counter(), 125);
}

void TestGbforg::browseRowsFilterAndDelete() {
    Generation g;
    // Matches the prepared return with serial 3, which therefore shows 57 in the sszam2 column.
    g.addReturn(57, "006", "X", D(2019, 3, 20));
    ui::ScriptedMessages m;
    auto f = g.open();
    QTest::mouseClick(f->elokeszitesButton(), Qt::LeftButton);
    // Removes the warning the preparation gave, so the counts of seen messages below start at
    // zero.
    m.clear();
    reg::Gymbforg b(g.s, f.get());
    showActive(&b);
    QCOMPARE(b.windowTitle(), QStringLiteral("Dorvan     -     BEVALLÁSOK"));
    ui::CursorModel* model = b.model();
    QCOMPARE(column(model, reg::Gymbforg::bevallas), QStringList({"havi", "havi", "havi", "havi", "éves"}));
    QCOMPARE(column(model, reg::Gymbforg::sszam2), QStringList({"0", "0", "57", "0", "0"}));
    // The row the register holds is red and bold in every column, the others black.
    for (int c = 0; c < model->columnCount(); ++c) {
        QCOMPARE(model->data(model->index(2, c), Qt::ForegroundRole).value<QColor>(), QColor(255, 0, 0));
        QVERIFY(model->data(model->index(2, c), Qt::FontRole).value<QFont>().bold());
        QCOMPARE(model->data(model->index(1, c), Qt::ForegroundRole).value<QColor>(), QColor(0, 0, 0));
        QVERIFY(!model->data(model->index(1, c), Qt::FontRole).value<QFont>().bold());
    }

    // The code bounds look their names up but never copy a lower bound upwards; a choice in the
    // upper client bound moves on to "Leválogatás".
    reg::SzuresPanel* p = b.panel();
    type(p->field(QStringLiteral("ukod1")), QStringLiteral("006"));
    QCOMPARE(p->field(QStringLiteral("unev1"))->text(), QStringLiteral("Zéta Zrt."));
    QCOMPARE(p->field(QStringLiteral("ukod2"))->text(), QStringLiteral("zzz"));
    ui::registerList(QStringLiteral("gyugyfel"), [](const QString&, bool, QWidget*, db::Session*) {
        ui::g().billkod = 13;
        return QStringLiteral("007");
    });
    p->field(QStringLiteral("ukod2"))->setFocus();
    QTest::keyClick(p->field(QStringLiteral("ukod2")), Qt::Key_F1);
    QCOMPARE(p->field(QStringLiteral("unev2"))->text(), QStringLiteral("Hetes Kft."));
    QCOMPARE(QApplication::focusWidget(), b.levalogatasButton());

    // Serials 3 to 5: the one numbered 3 current.
    type(p->field(QStringLiteral("sszam1")), QStringLiteral("3"));
    type(p->field(QStringLiteral("sszam2")), QStringLiteral("5"));
    QTest::mouseClick(b.levalogatasButton(), Qt::LeftButton);
    // The client bounds set above, 006 to 007, still hold but exclude nobody, so the serials alone
    // decide.
    QCOMPARE(column(model, reg::Gymbforg::sorszam), QStringList({"3", "4", "5"}));
    QCOMPARE(g.s.cursor("mbforg").number("sszam"), 3.0);
    QVERIFY(b.grid()->hasFocus());
    // Applying the filter here also leaves its text in the shared globals.
    QCOMPARE(ui::g().feltet.isEmpty(), false);

    // Delete 4 with its tax types: "Nem" keeps it, "Igen" removes it and 5 becomes current.
    model->step(1);
    // One answer for each of the two key presses below; the question comes both times.
    m.answer(false).answer(true);
    QTest::keyClick(&b, Qt::Key_T, Qt::AltModifier);   // the hot key animates the press, then clicks
    QTRY_COMPARE(m.seen().size(), 1u);
    // After "Nem" all three filtered rows are still there.
    QCOMPARE(model->rowCount(), 3);
    QTest::keyClick(&b, Qt::Key_T, Qt::AltModifier);
    QTRY_COMPARE(m.seen().size(), 2u);
    QCOMPARE(column(model, reg::Gymbforg::sorszam), QStringList({"3", "5"}));
    // The row after the deleted one becomes current, since there is one.
    QCOMPARE(g.s.cursor("mbforg").number("sszam"), 5.0);
    // Delete the last: the new last row becomes current.
    m.answer(true);
    QTest::mouseClick(b.torlesButton(), Qt::LeftButton);
    QCOMPARE(column(model, reg::Gymbforg::sorszam), QStringList({"3"}));
    QCOMPARE(g.s.cursor("mbforg").number("sszam"), 3.0);

    // A filter that leaves nothing: both buttons tell so.
    type(p->field(QStringLiteral("sszam1")), QStringLiteral("9"));
    type(p->field(QStringLiteral("sszam2")), QStringLiteral("9"));
    QTest::mouseClick(b.levalogatasButton(), Qt::LeftButton);
    QCOMPARE(model->rowCount(), 0);
    // With no current row neither button goes on: each gives a message and no question, so no
    // answers are queued.
    QTest::mouseClick(b.torlesButton(), Qt::LeftButton);
    QTest::mouseClick(b.megnezButton(), Qt::LeftButton);
    // "Mind látszik" puts the defaults back and stands on the last row.
    type(p->field(QStringLiteral("sszam1")), QStringLiteral("9"));
    // The 9 typed just before was never applied; the button puts the default into the field and
    // drops the old filter at once.
    QTest::mouseClick(b.mindLatszikButton(), Qt::LeftButton);
    QCOMPARE(p->field(QStringLiteral("sszam1"))->text(), QStringLiteral("1"));
    // The deleted 4 and 5 do not come back with the defaults.
    QCOMPARE(column(model, reg::Gymbforg::sorszam), QStringList({"1", "2", "3"}));
    QCOMPARE(g.s.cursor("mbforg").number("sszam"), 3.0);
    QCOMPARE(linesOf(m), QStringList({"Biztosan törölni szeretné a 4 sorszámú adatot? / ",
                                      "Biztosan törölni szeretné a 4 sorszámú adatot? / ",
                                      "Biztosan törölni szeretné a 5 sorszámú adatot? / ",
                                      "Válassza ki a törlendő adatot!", "Válassza ki a módosítandó sort!"}));
    // Deleting 4 and 5 took their tax type rows, A and B, along: six less two.
    QCOMPARE(g.s.cursor("mbforgan").count(), 4u);   // 1 [A], 2 [A C], 3 [A]

    // Leaving lifts the filter; the save takes what is left.
    type(p->field(QStringLiteral("sszam1")), QStringLiteral("2"));
    // Filters out serial 1, so that the save below can show the filter no longer matters.
    QTest::mouseClick(b.levalogatasButton(), Qt::LeftButton);
    QTest::mouseClick(b.kilepesButton(), Qt::LeftButton);
    QVERIFY(!g.s.cursor("mbforg").hasFilter());
    // The prepared return with serial 3 is registered already as 57, so the save asks; button 2
    // stores it again, as 60.
    OnModal<reg::Uzen33h> answer([](reg::Uzen33h* d) { QTest::mouseClick(d->button(2), Qt::LeftButton); });
    QTest::mouseClick(f->mentesButton(), Qt::LeftButton);
    // All three remaining returns are saved, serial 1 included.
    QCOMPARE(g.registered(58), QStringList({"58 006 2019.02.20 X [A]", "59 007 2019.02.20 X [A C]",
                                            "60 006 2019.03.20 X [A]"}));
}

void TestGbforg::viewShowsOneReturnAndLeavesNoTable() {
    Generation g;
    ui::ScriptedMessages m;
    auto f = g.open();
    QTest::mouseClick(f->elokeszitesButton(), Qt::LeftButton);
    // Renamed by another user after the preparation; a tax type that is gone shows an empty line.
    {
        // The open screen does not keep ugyfel and adonem from other sessions, so their rows can
        // change under it.
        db::Session w;
        auto& u = w.open(g.data + "ugyfel");
        u.setOrder("ukod");
        QVERIFY(u.seek("007"));
        u.replace("unev", std::string("Hetes és Társa Kft."));
        auto& a = w.open(g.data + "adonem");
        a.setOrder("ankod");
        QVERIFY(a.seek("C"));
        a.deleteRecord();
    }
    reg::Gymbforg b(g.s, f.get());
    showActive(&b);
    b.model()->step(1);   // serial 2: 007, two tax types
    // Filled inside the handler and used after it, because the view itself is gone once the click
    // below returns.
    std::string file;
    QStringList seen;
    OnModal<reg::Tkmbforg> view([&](reg::Tkmbforg* v) {
        file = v->filenev();
        // The file has to exist while the view is open and be gone after it; the second half is
        // checked further down.
        QVERIFY(formtest::exists(file));
        seen << v->ukod()->text() << v->unev()->text() << v->bkod()->text() << v->btipus()->text()
             << v->datum()->text() << v->megn()->text();
        // One line for each tax type: A gives its name, C an empty line because its adonem row was
        // deleted.
        seen << column(v->adonemek()->cursorModel(), 0);
        QVERIFY(v->ukod()->isReadOnly());
        QTest::keyClick(v->kilepButton(), Qt::Key_Escape);
    });
    QTest::mouseClick(b.megnezButton(), Qt::LeftButton);
    QCOMPARE(view.count(), 1);
    // The client's name is looked up when the view opens, so it is the new one. The empty text
    // after the date is the description.
    QCOMPARE(seen, QStringList({"007", "Hetes és Társa Kft.", "X", "havi", "2019.02.20", "", "Á adó", ""}));
    QVERIFY(!file.empty());
    QVERIFY(!formtest::exists(file));
    QVERIFY(b.isVisible());
    // The browse still shows the name stored with the prepared return.
    QCOMPARE(column(b.model(), reg::Gymbforg::ugyfelnev)[1], QStringLiteral("Hetes Kft."));
    QVERIFY(m.seen().empty());
}

// The screen runs modally as the menu opens it; the browse hides it meanwhile, and the view the
// browse. Each comes back in its own modal run when the one above it closes.
void TestGbforg::megnezHidesTheScreen() {
    Generation g;
    ui::ScriptedMessages m;
    // The handlers only note what they see. A failed QVERIFY inside a lambda would return from the
    // lambda alone and let the test run on, so the checks wait until all the windows have closed.
    bool screenHidden = false, backAfterBrowse = false, browseHidden = false, backAfterView = false;
    OnModal<reg::Tkmbforg> view([&](reg::Tkmbforg* v) {
        // The handler gets only the view, so it looks for a visible browse among the top-level
        // windows; finding one clears the flag.
        browseHidden = true;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<reg::Gymbforg*>(w) && w->isVisible())
                browseHidden = false;
        QTest::mouseClick(v->kilepButton(), Qt::LeftButton);
    });
    OnModal<reg::Gymbforg> browse([&](reg::Gymbforg* b) {
        screenHidden = true;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<reg::Gbforg*>(w) && w->isVisible())
                screenHidden = false;
        // This click runs the view and returns after it closes, so the next line sees whether the
        // browse has come back.
        QTest::mouseClick(b->megnezButton(), Qt::LeftButton);
        backAfterView = b->isVisible();
        // Queued so that the click arrives from the browse's own event loop, once this handler has
        // returned. Clicking here directly would not show that the loop is still running.
        QTimer::singleShot(0, b->kilepesButton(), [b] { QTest::mouseClick(b->kilepesButton(), Qt::LeftButton); });
    });
    // The handlers for the inner windows are declared first, so they are ready when this one opens
    // the browse.
    OnModal<reg::Gbforg> screen([&](reg::Gbforg* f) {
        QTest::mouseClick(f->elokeszitesButton(), Qt::LeftButton);
        QTest::mouseClick(f->megnezButton(), Qt::LeftButton);
        // Waits for the browse to have been handled before looking at the screen again.
        QTRY_VERIFY(browse.count() == 1);
        backAfterBrowse = f->isVisible() && f->mentesButton()->isEnabled();
        // Saved from the screen's own event loop, which the browse must not have ended.
        QTimer::singleShot(0, f->mentesButton(), [f] { QTest::mouseClick(f->mentesButton(), Qt::LeftButton); });
    });
    // Returns only when the screen has closed, so all the handlers have run by the checks below.
    reg::gbforg(g.s);
    QCOMPARE(screen.count(), 1);
    QCOMPARE(browse.count(), 1);
    QCOMPARE(view.count(), 1);
    QVERIFY(screenHidden);
    QVERIFY(browseHidden);
    QVERIFY(backAfterView);
    QVERIFY(backAfterBrowse);
    // Five saved returns took the serials 1 to 5 of a new data set. A save that never happened
    // would have left the counter at 1.
    QCOMPARE(g.counter(), 6);
}

// Each code box of the generation screen has its name box right beside it.
void TestGbforg::codeBoxesStandBesideTheirNames() {
    Generation g;
    ui::ScriptedMessages m;
    auto f = g.open();
    const std::pair<QWidget*, QWidget*> pairs[] = {{f->ukod(0), f->unev(0)}, {f->ukod(1), f->unev(1)},
                                                   {f->bkod(0), f->btipus(0)}, {f->bkod(1), f->btipus(1)}};
    for (const auto& [code, name] : pairs) {
        // QRect's right() is the last column inside the box, so boxes that touch give 1 and
        // overlapping ones 0 or less.
        const int gap = name->geometry().left() - code->geometry().right();
        QVERIFY2(gap > 0 && gap <= 10, qPrintable(code->objectName() + QStringLiteral(": ") + QString::number(gap)));
        // The same top edge keeps a name box on another line from passing by its horizontal
        // distance alone.
        QCOMPARE(name->geometry().top(), code->geometry().top());
    }
}

// The prepared-returns browse opens at no less than its designed size with every column, the
// last one "Megnevezés" too, inside the grid.
void TestGbforg::preparedBrowseShowsEveryColumn() {
    Generation g;
    ui::ScriptedMessages m;
    auto f = g.open();
    // Opened without a preparation: the layout of the columns is checked on an empty table.
    reg::Gymbforg b(g.s, f.get());
    showActive(&b);
    QVERIFY(b.width() >= 982 && b.height() >= 625);
    QHeaderView* h = b.grid()->horizontalHeader();
    const int last = reg::Gymbforg::megnevezes;
    QCOMPARE(b.model()->headerData(last, Qt::Horizontal).toString(), QStringLiteral("Megnevezés"));
    // The last column must start far enough left for its whole caption to fit into the visible
    // part of the grid.
    QVERIFY(h->sectionViewportPosition(last) + h->fontMetrics().horizontalAdvance(QStringLiteral("Megnevezés")) <=
            b.grid()->viewport()->width());
    // A scroll bar with maximum 0 has nowhere to go, so the columns together are no wider than the
    // grid.
    QCOMPARE(b.grid()->horizontalScrollBar()->maximum(), 0);
}

// Supplies main() with a QApplication and runs the slots above. The class with Q_OBJECT is defined
// in a .cpp, so its moc file has to be included after it.
QTEST_MAIN(TestGbforg)
#include "tst_gbforg.moc"
