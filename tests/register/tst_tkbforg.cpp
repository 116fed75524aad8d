/*
 * Works the record form of a tax return as a clerk would and compares what it shows, says and
 * stores. A test fills an Office with returns, opens the form for a new return or a stored serial,
 * types and clicks, then reads the messages from ScriptedMessages and the rows back through the
 * Office. Answers to questions are queued before the click that raises them, since the click
 * returns only after the question is closed. Focus checks need the form to be the active window,
 * which openForm sees to. Most saves are checked on both sides, the form's state and the tables.
 */
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include <memory>

#include "office.h"
#include "reference/lists.h"
#include "register/tkbforg.h"
#include "ui/controls.h"
#include "ui/listform.h"
#include "ui/messages.h"
#include "ui/picker.h"

using namespace std::chrono_literals;
using formtest::linesOf;
using regtest::Office;
using regtest::type;

namespace {

const db::Date kNap{2019, 3, 20};
const QString kFoglalt = QStringLiteral("Az adatot más felhasználó használja!");

// Opens the form modeless and active, so the test can go on working it. When the window does not
// become active there is only a warning, and the focus checks that follow are what fails.
std::unique_ptr<reg::Tkbforg> openForm(const reg::Nyitas& n) {
    auto f = std::make_unique<reg::Tkbforg>(n);
    // A save that meets a foreign lock gives up after this short wait, which keeps the tests of
    // refused locks quick.
    f->session()->setLockRetry(50ms);
    f->show();
    QApplication::setActiveWindow(f.get());
    if (!QTest::qWaitForWindowActive(f.get()))
        qWarning("the form did not become active");
    return f;
}

// A new return for client 007, return type X on the given day: its list is then A and C.
void fillNew(reg::Tkbforg& f, const db::Date& day = kNap) {
    // The date box takes digits only as typed here: "2019.03.20" goes in as "20190320".
    type(f.datumField(), QString::fromStdString(day.text()).remove('.'));
    type(f.ukodField(), QStringLiteral("007"));
    type(f.bkodField(), QStringLiteral("X"));
}

QStringList listCodes(reg::Tkbforg& f) {
    QStringList out;
    for (const reg::AdonemSor& r : f.lista().rows())
        out << r.ankod;
    return out;
}

// The keyboard and the mouse of a clerk, step by step from the event loop, as the window system
// delivers them: a key goes to the window in front (a list or message open over the form, else the
// form) and there to the control with the focus. A step that opens a modal window returns only when
// it closes; the next steps reach that window meanwhile.
class Hands {
public:
    explicit Hands(QWidget* form) : form_(form) {}
    // A key press; repeat: one of the presses a key held down sends after its first.
    Hands& key(Qt::Key k, bool repeat = false) {
        // The target window is looked up when the step runs and not when it is queued, because a
        // list opened by an earlier step does not exist yet while the steps are being put
        // together. The key goes in as a window system event, so Qt itself finds the control with
        // the focus.
        return then([this, k, repeat] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w || !w->isVisible())
                w = form_;
            qt_handleKeyEvent(w->windowHandle(), QEvent::KeyPress, k, Qt::NoModifier,
                              k == Qt::Key_Return ? QStringLiteral("\r") : QString(), repeat);
        });
    }
    // Sends one press and then the repeats, so held(k, 6) makes seven presses, and they go on
    // arriving after the first has closed or opened a window.
    Hands& held(Qt::Key k, int repeats) {
        key(k);
        for (int i = 0; i < repeats; ++i)
            key(k, true);
        return *this;
    }
    Hands& click(QWidget* w) {
        return then([w] { QTest::mouseClick(w, Qt::LeftButton); });
    }
    // Only queues the step; nothing happens until play(). Returning the object lets the steps be
    // chained in the order they are to run.
    Hands& then(std::function<void()> step) {
        steps_.push_back(std::move(step));
        return *this;
    }
    // Plays the steps; a list still open at the end is left without a choice. true when done.
    bool play() {
        // Waits in the event loop until the steps are used up and no modal window is left, and
        // gives false after 20 seconds, so a window that nobody closes fails the test instead of
        // hanging it.
        next(0);
        return QTest::qWaitFor([this] { return done_ && !QApplication::activeModalWidget(); }, 20000);
    }

private:
    void next(std::size_t i) {
        // The form is the timer's context, so a step still pending when the form is destroyed is
        // dropped.
        QTimer::singleShot(1, form_, [this, i] {
            if (i < steps_.size()) {
                // The next step must be scheduled before this one runs. A click that opens a modal
                // list does not return until the list closes, and the step that closes it can only
                // arrive through the list's own event loop.
                next(i + 1);
                steps_[i]();
                return;
            }
            // Past the last step, a list still in front is left without a choice and the same
            // index is tried again, since another window may lie under it. Only when no list is in
            // front does the run count as done.
            if (auto* l = qobject_cast<ui::ListForm*>(QApplication::activeModalWidget())) {
                l->kilepes();
                next(i);
                return;
            }
            done_ = true;
        });
    }
    QWidget* form_;
    std::vector<std::function<void()>> steps_;
    bool done_ = false;
};

QColor background(QWidget* w) {
    return w->palette().color(QPalette::Window);
}

}  // namespace

class TestTkbforg : public QObject {
    Q_OBJECT
public slots:
    // Called by name through the URL handler of QDesktopServices, so it has to be a slot. It
    // stands under public slots because QtTest runs the private ones as tests.
    void opened(const QUrl& url) { urls_ << url; }

private slots:
    void newReturnOpensAndLeavesWithoutQuestion();
    void fieldsFillFromCodesAndStatusesStampTheClerk();
    void checksInTheirOrder();
    void aClickOnSaveIsNotSwallowedByTheLeavingCheck();
    void altKLeaves();
    void fullCodeBoxesPassTheFocusOn();
    void savesANewReturn();
    void duplicateQuestion();
    void correctionLinkChecks();
    void correctionLinksBothWays();
    void taxTypesResync();
    void oneChoiceAddsOneTaxType();
    void refusedLocksRollBack();
    void editModeAndGoneSerial();
    void linkedWindows();
    void documents();

private:
    QList<QUrl> urls_;
};

// Opening a new return and leaving it untouched must cost nothing: no question, no serial taken
// and no list file left behind. The serial shown is 5, the one after the stored 4, but besszam()
// gives back the 4 the form was opened with.
void TestTkbforg::newReturnOpensAndLeavesWithoutQuestion() {
    Office o;
    o.addReturn(4, "007", "X", kNap);
    ui::ScriptedMessages m;
    auto f = openForm({.uj = true, .kkdd = 4});
    QCOMPARE(f->sszamField()->text(), QStringLiteral("5"));
    QCOMPARE(f->datumField()->text(), QString::fromStdString(db::Date::today().text()));
    QVERIFY(f->ujrek());
    QVERIFY(!f->nyomtatas()->isVisible());
    QVERIFY(!f->elsRow()->isVisible());
    for (int i = 0; i < reg::kStatusCount; ++i)
        QVERIFY(!f->statusRow(i).datum->isVisible());
    // The name is copied while the form is open, to check after closing that the file of the
    // tax-type list is gone.
    const std::string list = f->lista().filenev();
    QVERIFY(formtest::exists(list));
    QTest::mouseClick(f->kilep(), Qt::LeftButton);
    QVERIFY(!f->isVisible());
    QCOMPARE(f->besszam(), 4);
    QVERIFY(m.seen().empty());
    QVERIFY(!formtest::exists(list));
}

// Follows the look-ups of the client, return-type and clerk boxes, then ticks and unticks
// statuses. Ticking stamps today's date and the default clerk U02.
void TestTkbforg::fieldsFillFromCodesAndStatusesStampTheClerk() {
    Office o;
    ui::ScriptedMessages m;
    ui::g().pukod = QStringLiteral("U02");
    auto f = openForm({.uj = true});
    type(f->ukodField(), QStringLiteral("7"));   // no client has the code 7: 007 is another
    type(f->ukodField(), QStringLiteral("007"));
    QCOMPARE(f->unevField()->text(), QStringLiteral("Hetes Kft."));
    type(f->bkodField(), QStringLiteral("X"));
    QCOMPARE(f->btipusField()->text(), QStringLiteral("havi"));
    QCOMPARE(f->megnField()->text(), QStringLiteral("Iks bevallás"));
    QCOMPARE(listCodes(*f), QStringList({"A", "C"}));
    // Passing through the same code again replaces a hand-added tax type and keeps the description.
    f->lista().add(QStringLiteral("B"), QStringLiteral("Bé adó"));
    // A description of the clerk's own, unlike the one the form took from the return type, must
    // survive a second look-up of the same code.
    f->megnField()->setText(QStringLiteral("saját"));
    type(f->bkodField(), QStringLiteral("X"));
    QCOMPARE(listCodes(*f), QStringList({"A", "C"}));
    QCOMPARE(f->megnField()->text(), QStringLiteral("saját"));
    // Leaving the empty return-type box on the way back says so too.
    QCOMPARE(linesOf(m), QStringList({"Ilyen Ügyfél nincs!", "Adja meg a bevallást!"}));

    // The rows that follow the statuses appear without widening the form.
    const int width = f->width();
    for (int i : {reg::elk, reg::nyugta, reg::javit}) {
        QTest::mouseClick(f->statusRow(i).toggle, Qt::LeftButton);
        QVERIFY(f->extraRow(i)->isVisible());
    }
    const auto& kesz = f->statusRow(reg::kesz);
    QTest::mouseClick(kesz.toggle, Qt::LeftButton);
    QApplication::processEvents();
    QCOMPARE(f->width(), width);
    QCOMPARE(kesz.datum->text(), QString::fromStdString(db::Date::today().text()));
    QCOMPARE(kesz.ukod->text(), QStringLiteral("U02"));
    QCOMPARE(kesz.unev->text(), QStringLiteral("Nagy Béla"));
    QVERIFY(f->extraRow(reg::kesz)->isVisible());
    f->bevmentField()->setText(QStringLiteral("/x/bev.pdf"));
    // Unticking hides the row and clears the clerk, but the document path is kept in its box and
    // is there again when the status is ticked once more.
    QTest::mouseClick(kesz.toggle, Qt::LeftButton);
    QVERIFY(!kesz.datum->isVisible() && !f->extraRow(reg::kesz)->isVisible());
    QVERIFY(kesz.ukod->text().isEmpty());
    QTest::mouseClick(kesz.toggle, Qt::LeftButton);
    QCOMPARE(f->bevmentField()->text(), QStringLiteral("/x/bev.pdf"));
    QVERIFY(f->vvalt());

    // A clerk code typed in lower case is kept in upper case and looked up on leaving.
    const auto& ell = f->statusRow(reg::ell);
    QTest::mouseClick(ell.toggle, Qt::LeftButton);
    type(ell.ukod, QStringLiteral("u01"));
    QCOMPARE(ell.ukod->text(), QStringLiteral("U01"));
    QCOMPARE(ell.unev->text(), QStringLiteral("Kiss Anna"));
    type(ell.ukod, QStringLiteral("U77"));
    QVERIFY(ell.unev->text().isEmpty());
    QCOMPARE(linesOf(m).last(), QStringLiteral("Ilyen ügyintéző nincs!"));
}

// Starts from a form that would save, and for each case breaks one thing, saves, and mends it
// again. Each refusal must give exactly one message and put the focus on the box to correct. The
// first case breaks two fields and shows that the date is checked before the client.
void TestTkbforg::checksInTheirOrder() {
    Office o;
    ui::ScriptedMessages m;
    auto f = openForm({.uj = true});
    fillNew(*f);
    // The status gets a valid clerk by hand, so that it passes the save's check until the last
    // case breaks it.
    const auto& posta = f->statusRow(reg::posta);
    QTest::mouseClick(posta.toggle, Qt::LeftButton);
    posta.ukod->setText(QStringLiteral("U01"));
    posta.unev->setText(QStringLiteral("Kiss Anna"));

    struct Case {
        const char* what;
        std::function<void()> breakIt, mendIt;
        QString message;
        QWidget* focus;
    };
    QLineEdit* d = f->datumField();
    QLineEdit* u = f->ukodField();
    QLineEdit* b = f->bkodField();
    const std::vector<Case> cases = {
        {"date and client empty: the date is told first",
         [&] { d->setText(QString()); u->setText(QString()); },
         [&] { d->setText("2019.03.20"); u->setText("007"); }, "Adja meg a dátumot!", d},
        {"client blank", [&] { u->setText("   "); }, [&] { u->setText("007"); }, "Adja meg az ügyfél kódját!", u},
        {"client 1 is not 001", [&] { u->setText("1"); }, [&] { u->setText("007"); }, "Ilyen ügyfél nincs!", u},
        {"return type blank", [&] { b->setText(QString()); }, [&] { b->setText("X"); }, "Adja meg a bevallás kódját!", b},
        {"unknown return type", [&] { b->setText("Z"); }, [&] { b->setText("X"); }, "Ilyen bellás nincs a tözsben!", b},
        {"no tax type", [&] { f->lista().clear(); }, [&] { f->lista().fillFromReturnType("X"); },
         "Adja meg az adónemet!", f->ujAdonem()},
        {"unknown clerk of the posted status", [&] { posta.ukod->setText("U99"); },
         [&] { posta.ukod->setText("U01"); }, "Ilyen ügyintéző nincs!", posta.ukod},
    };
    for (const Case& c : cases) {
        f->igazField()->setFocus();   // what leaving a code box says or does is not the save's
        c.breakIt();
        m.clear();
        QTest::mouseClick(f->mentesButton(), Qt::LeftButton);
        QVERIFY2(linesOf(m) == QStringList{c.message}, qPrintable(QString(c.what) + ": " + linesOf(m).join('|')));
        QVERIFY2(QApplication::focusWidget() == c.focus, c.what);
        // A refused save must leave the form as a new return with its save button usable, or the
        // next case could not try again.
        QVERIFY2(f->ujrek() && f->mentesButton()->isEnabled(), c.what);
        c.mendIt();
    }
    QVERIFY(posta.unev->text().isEmpty());   // blanked by the failed clerk check
    QCOMPARE(o.returnCount(), 0);
    // The counter still stands at its first serial: none of the refused saves used one up.
    QCOMPARE(o.counter(), 1);
}

// The leaving checks of the code boxes stay quiet when the focus leaves for "Mentés": their
// message would open in the middle of the click, and the save checks the same codes itself.
void TestTkbforg::aClickOnSaveIsNotSwallowedByTheLeavingCheck() {
    Office o;
    ui::ScriptedMessages m;
    struct Case {
        const char* what;
        std::function<QLineEdit*(reg::Tkbforg&)> box;
        QString typed;
        QString message;   // the save's
    };
    const auto ukod = [](reg::Tkbforg& f) { return f.ukodField(); };
    const auto bkod = [](reg::Tkbforg& f) { return f.bkodField(); };
    // The clerk box is shown only once its status is ticked, so this one ticks the status before
    // handing out the box.
    const auto clerk = [](reg::Tkbforg& f) {
        QTest::mouseClick(f.statusRow(reg::ell).toggle, Qt::LeftButton);
        return f.statusRow(reg::ell).ukod;
    };
    const std::vector<Case> cases = {
        {"client emptied", ukod, QString(), "Adja meg az ügyfél kódját!"},
        {"unknown client", ukod, "1", "Ilyen ügyfél nincs!"},
        {"return type emptied", bkod, QString(), "Adja meg a bevallás kódját!"},
        {"unknown return type", bkod, "Z", "Ilyen bellás nincs a tözsben!"},
        {"unknown clerk", clerk, "U9", "Ilyen ügyintéző nincs!"},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh form, since the one before it was left with a broken code.
        auto f = openForm({.uj = true});
        fillNew(*f);
        QLineEdit* box = c.box(*f);
        box->setFocus();
        box->selectAll();
        // Keys are used instead of setText so that the focus is really in the box when the mouse
        // goes down on "Mentés". Backspace removes the selected code, and the cases with nothing
        // to type end there with an empty box.
        QTest::keyClick(box, Qt::Key_Backspace);
        QTest::keyClicks(box, c.typed);
        m.clear();
        QTest::mouseClick(f->mentesButton(), Qt::LeftButton);
        QVERIFY2(linesOf(m) == QStringList{c.message}, qPrintable(QString(c.what) + ": " + linesOf(m).join('|')));
        QVERIFY2(QApplication::focusWidget() == box, c.what);
    }
    QCOMPARE(o.returnCount(), 0);

    // A good code left for "Mentés" is still looked up on the way: the save takes the client's
    // name, or the return type's tax types.
    for (const bool clientLast : {true, false}) {
        auto f = openForm({.uj = true});
        // The two rounds save the same client and return type, so they need different days. On the
        // same day the second would raise the question about a duplicate return.
        type(f->datumField(), clientLast ? QStringLiteral("20190320") : QStringLiteral("20190321"));
        const std::pair<QLineEdit*, QString> codes[] = {{f->ukodField(), "007"}, {f->bkodField(), "X"}};
        // The order decides which of the two codes is typed last, just before the click on the
        // save button.
        for (const auto& [box, code] : clientLast ? std::vector{codes[1], codes[0]} : std::vector{codes[0], codes[1]}) {
            box->setFocus();
            QTest::keyClicks(box, code);
        }
        m.clear();
        QTest::mouseClick(f->mentesButton(), Qt::LeftButton);
        QVERIFY2(m.seen().empty(), qPrintable(linesOf(m).join('|')));
        // The register was empty and serials are given out from 1, so the number of returns is
        // also the serial just saved.
        const int saved = o.returnCount();
        QCOMPARE(QString::fromStdString(o.row(saved).ubnev), QStringLiteral("Hetes Kft."));
        QCOMPARE(o.taxTypes(saved).size(), std::size_t(2));
    }
    QCOMPARE(o.returnCount(), 2);
}

// Alt+K is "Kilép" alone, also while print and preview are shown: it closes the form.
void TestTkbforg::altKLeaves() {
    Office o;
    o.addReturn(7, "007", "X", kNap, {"A", "C"});
    ui::ScriptedMessages m;
    reg::setPrintHook([](reg::Tkbforg&, bool) {});
    // A failing QVERIFY returns from the test at once, so a destructor takes the print hook out
    // again on every way out. Otherwise the tests that follow would run with it.
    struct Reset {
        ~Reset() { reg::setPrintHook(nullptr); }
    } reset;
    auto f = openForm({.uj = false, .kkdd = 7});
    QVERIFY(f->nyomtatas()->isVisible() && f->nyomkep()->isVisible());
    if (qEnvironmentVariableIsSet("DORVAN_SHOTS"))
        f->grab().save(qEnvironmentVariable("DORVAN_SHOTS") + "/tkbforg_edit.png");
    // Sent while a text box has the focus: the shortcut must work from there and must not type
    // into the box.
    QTest::keyClick(f->megnField(), Qt::Key_K, Qt::AltModifier);
    QTRY_VERIFY(!f->isVisible());
    QVERIFY(m.seen().empty());
}

void TestTkbforg::fullCodeBoxesPassTheFocusOn() {
    Office o;
    ui::ScriptedMessages m;
    ui::g().pukod = QStringLiteral("U02");
    auto f = openForm({.uj = true});
    // The two statuses are ticked first because the boxes for their dates, clerks and the
    // correcting serial are hidden until then.
    QTest::mouseClick(f->statusRow(reg::javit).toggle, Qt::LeftButton);
    QTest::mouseClick(f->statusRow(reg::kesz).toggle, Qt::LeftButton);
    const auto& kesz = f->statusRow(reg::kesz);
    struct Case {
        QLineEdit* box;
        QString typed;
        QWidget* next;
    };
    // Each typed text is exactly as long as its box holds: 8 digits for a date, 3 characters for a
    // client or clerk, 10 for a return type and 6 for a serial.
    const std::vector<Case> cases = {
        {f->datumField(), "20190320", f->ukodField()},
        {f->ukodField(), "007", f->bkodField()},
        {f->bkodField(), "XXXXXXXXXX", f->megnField()},
        {kesz.datum, "20190321", kesz.ukod},
        {kesz.ukod, "U01", nullptr},   // on to the next box, whichever it is
        {f->kovsszamField(), "123456", nullptr},
    };
    for (const Case& c : cases) {
        c.box->setFocus();
        c.box->selectAll();
        QTest::keyClick(c.box, Qt::Key_Backspace);
        QTest::keyClicks(c.box, c.typed);
        QVERIFY2(!c.box->hasFocus(), qPrintable(c.typed));
        if (c.next)
            QVERIFY2(QApplication::focusWidget() == c.next, qPrintable(c.typed));
    }
    QCOMPARE(f->unevField()->text(), QStringLiteral("Hetes Kft."));   // left, so looked up
    QCOMPARE(kesz.unev->text(), QStringLiteral("Kiss Anna"));
    // The only message comes from the last case: no return has the serial 123456. Passing the
    // focus on must run the same leaving checks as Tab does.
    QCOMPARE(linesOf(m), QStringList{"Ilyen bevallás nincs!"});
    // One character short, a box keeps the focus.
    f->ukodField()->setFocus();
    f->ukodField()->selectAll();
    QTest::keyClick(f->ukodField(), Qt::Key_Backspace);
    QTest::keyClicks(f->ukodField(), QStringLiteral("00"));
    QVERIFY(f->ukodField()->hasFocus());
}

void TestTkbforg::savesANewReturn() {
    Office o;
    ui::ScriptedMessages m;
    auto f = openForm({.uj = true, .kkdd = 3});
    fillNew(*f);
    // Longer than the field of the register, which keeps 50 characters. The accented letter takes
    // more than one byte in UTF-8, so a cut counted in bytes would store fewer letters and fail
    // the comparison below.
    f->unevField()->setText(QString(70, QChar(u'É')));
    // Twenty digits, of which the register keeps the first 15.
    f->igazField()->setText(QStringLiteral("12345678901234567890"));
    const auto& elk = f->statusRow(reg::elk);
    QTest::mouseClick(elk.toggle, Qt::LeftButton);
    f->m2mField()->setText(QStringLiteral("M2M-1"));
    QTest::mouseClick(elk.toggle, Qt::LeftButton);   // unticked: the identifier is not stored
    const auto& nyugta = f->statusRow(reg::nyugta);
    QTest::mouseClick(nyugta.toggle, Qt::LeftButton);
    f->nymentField()->setText(QStringLiteral("/x/nyugta.pdf"));
    QTest::mouseClick(nyugta.toggle, Qt::LeftButton);   // unticked: the path stays stored
    // Enter at the very start of the remark goes to the save button, and Enter there saves.
    f->megjField()->setFocus();
    QTest::keyClick(f->megjField(), Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), f->mentesButton());
    QTest::keyClick(f->mentesButton(), Qt::Key_Return);
    QVERIFY2(m.seen().empty(), qPrintable(linesOf(m).join('|')));
    QCOMPARE(f->sszamField()->text(), QStringLiteral("1"));
    QCOMPARE(f->besszam(), 1);
    // After a save the form turns into a read-only view of the stored return: no longer new, no
    // unsaved change, and the save button gone. That is why "Kilép" below asks nothing.
    QVERIFY(f->readOnly() && !f->vvalt() && !f->ujrek());
    QVERIFY(!f->mentesButton()->isVisible() && !f->megnField()->isEnabled());
    QCOMPARE(o.counter(), 2);
    const auto r = o.row(1);
    QCOMPARE(QString::fromStdString(r.ubnev), QString(50, QChar(u'É')));
    QCOMPARE(r.igaz, std::string("123456789012345"));
    QCOMPARE(r.m2m, std::string());
    QCOMPARE(r.nyment, std::string("/x/nyugta.pdf"));
    QCOMPARE(o.taxTypes(1).size(), std::size_t(2));
    QTest::mouseClick(f->kilep(), Qt::LeftButton);
    QVERIFY(!f->isVisible());
    QCOMPARE(m.seen().size(), std::size_t(0));
}

// Returns 12 and 30 match the new one in client, return type and day, while 20 is a day later. The
// question must name the first match, 12.
void TestTkbforg::duplicateQuestion() {
    Office o;
    o.addReturn(12, "007", "X", kNap, {"A"});
    o.addReturn(20, "007", "X", {2019, 3, 21}, {"A"});
    o.addReturn(30, "007", "X", kNap, {"A"});
    ui::ScriptedMessages m;
    auto f = openForm({.uj = true});
    fillNew(*f);
    // "Nem" must leave the register as it was and the form still open as a new return, so that the
    // second attempt with "Igen" can save the same data.
    m.answer(false);
    QTest::mouseClick(f->mentesButton(), Qt::LeftButton);
    QCOMPARE(linesOf(m), QStringList({"Ennek az ügyfélnek erre a napra, erre a bevallásra rögzített már bevallást.  / "
                                      "A korábbi bevallás sorszáma: 12 / "
                                      "Folytatja a mentést? (Felviszi új sorszámon ezt a bevallást?)"}));
    QCOMPARE(o.returnCount(), 3);
    QVERIFY(f->ujrek());
    m.answer(true);
    QTest::mouseClick(f->mentesButton(), Qt::LeftButton);
    // One answer was queued and none was missing, so the question came once. The highest stored
    // serial is 30, hence 31.
    QCOMPARE(m.unscripted(), 0);
    QCOMPARE(f->besszam(), 31);
    QVERIFY(o.row(31).found);

    // An edited return is never asked.
    m.clear();
    auto e = openForm({.uj = false, .kkdd = 12});
    e->megnField()->setText(QStringLiteral("más"));
    QTest::mouseClick(e->mentesButton(), Qt::LeftButton);
    QVERIFY(m.seen().empty());
    QVERIFY(e->readOnly());
}

void TestTkbforg::correctionLinkChecks() {
    // 40 is corrected by 57; 41 and 42 are plain; 43 was corrected by 57 once.
    Office o;
    // The last two arguments are the links stored in the row: kovsszam, the return that corrects
    // this one, and elsszam, the return it corrects. A consistent pair names each other, as 40 and
    // 57 do here.
    o.addReturn(40, "007", "X", kNap, {"A"}, 57, 0);
    o.addReturn(41, "007", "X", kNap, {"A"});
    o.addReturn(42, "008", "X", kNap, {"A"});
    o.addReturn(43, "008", "Y", kNap, {"B"}, 0, 40);
    o.addReturn(57, "007", "X", kNap, {"A"}, 0, 40);
    const QString q1 = QStringLiteral(
        "A javító bevallásként jelölt bevallás (57-as) nem erre a bevallásra hivatkozik, mint kijavított bevallás.  / "
        "Felülírja erre a bevallásra a 57-as bevallásban a kijavított bevallást?");
    const QString q2 = QStringLiteral(
        "Kijavított bevallásként jelölt bevalláshoz (40-as) másik bevallás van mentve javító bevallásként.  / "
        "Felülírja erre a bevallásra a 40-as bevallásban a kijavított bevallást?");
    // One attempt to link the return sszam. The two typed serials go to the boxes of the
    // correcting and the corrected return, seen is the one message expected, and focusKov tells
    // which of the two boxes must get the focus.
    struct Case {
        const char* what;
        int sszam;
        int kov, els;   // typed; -1 leaves the box
        bool javit;
        QString seen;
        bool saved;
        bool focusKov;
    };
    // The two questions come from links that do not point back. Return 41 names 57, but 57 names
    // 40 and not 41; return 42 names 40, but 40 is already corrected by 57. The other three cases
    // are refused with a message and no choice.
    const std::vector<Case> cases = {
        {"correcting serial of no return", 41, 99, -1, true, "Javító bevallásként megadott sorszámmal nincs bevallás mentve.", false, true},
        {"correcting return names another: no", 41, 57, -1, true, q1, false, true},
        {"corrected link blanked", 43, -1, 0, false, "Adja meg a javított bevallás sorszámát!", false, false},
        {"corrected serial of no return", 42, -1, 98, false, "Javított bevallásként megadott sorszámmal nincs bevallás mentve.", false, false},
        {"corrected return has another correcting one: no", 42, -1, 40, false, q2, false, false},
    };
    for (const Case& c : cases) {
        ui::ScriptedMessages m;
        m.answer(false);
        auto f = openForm({.uj = false, .kkdd = c.sszam});
        if (c.javit)
            QTest::mouseClick(f->statusRow(reg::javit).toggle, Qt::LeftButton);
        if (c.kov >= 0)
            f->kovsszamField()->setText(QString::number(c.kov));
        // A typed 0 stands for a blanked link: return 43, which was stored as correcting 40, may
        // not lose it this way.
        if (c.els >= 0)
            f->elsszamField()->setText(QString::number(c.els));
        QTest::mouseClick(f->mentesButton(), Qt::LeftButton);
        QVERIFY2(linesOf(m) == QStringList{c.seen}, c.what);
        QVERIFY2(QApplication::focusWidget() == (c.focusKov ? f->kovsszamField() : f->elsszamField()), c.what);
        QVERIFY2(!f->readOnly(), c.what);
    }
    // After five refusals the consistent pair must still be as it was stored.
    QCOMPARE(o.row(57).elsszam, 40.0);
    QCOMPARE(o.row(40).kovsszam, 57.0);

    // "Igen" overwrites the partner's link; the partner's former partner is not touched.
    ui::ScriptedMessages m;
    m.answer(true);
    auto f = openForm({.uj = false, .kkdd = 41});
    QTest::mouseClick(f->statusRow(reg::javit).toggle, Qt::LeftButton);
    f->kovsszamField()->setText(QStringLiteral("57"));
    QTest::mouseClick(f->mentesButton(), Qt::LeftButton);
    QCOMPARE(linesOf(m), QStringList{q1});
    // Return 57 now names 41 instead of 40, while 40 goes on naming 57. Only the return named in
    // the box is rewritten, and the link left one-sided is not followed up.
    QCOMPARE(o.row(57).elsszam, 41.0);
    QCOMPARE(o.row(41).kovsszam, 57.0);
    QCOMPARE(o.row(40).kovsszam, 57.0);
    m.clear();
    m.answer(true);
    auto g = openForm({.uj = false, .kkdd = 42});
    g->elsszamField()->setText(QStringLiteral("40"));
    QTest::mouseClick(g->mentesButton(), Qt::LeftButton);
    QCOMPARE(linesOf(m), QStringList{q2});
    QCOMPARE(o.row(40).kovsszam, 42.0);
    QCOMPARE(o.row(42).elsszam, 40.0);
}

// Return 41 is corrected by 57 at the start. When the link is moved to 58 or removed, 57 must drop
// its own link only if it still points to 41; a link from 57 to another return, 40, is not this
// form's to clear.
void TestTkbforg::correctionLinksBothWays() {
    struct Case {
        const char* what;
        bool untick;       // untick "Hiba javítva:" instead of moving the link
        int partnerEls;    // what 57 names as its corrected return
        // The links expected after the save, 0 meaning none. In the first case 57 ends with 0, 58
        // names 41 and 41 names 58.
        double els57, els58, kov41;
    };
    const std::vector<Case> cases = {
        {"moved to 58: 57 lets go of 41", false, 41, 0, 41, 58},
        {"moved to 58: 57 names another, kept", false, 40, 40, 41, 58},
        {"unticked: 57 lets go of 41", true, 41, 0, 0, 0},
        {"unticked: 57 names another, kept", true, 40, 40, 0, 0},
    };
    for (const Case& c : cases) {
        Office o;
        o.addReturn(41, "007", "X", kNap, {"A"}, 57, 0);
        o.addReturn(57, "007", "X", kNap, {"A"}, 0, c.partnerEls);
        o.addReturn(58, "007", "X", kNap, {"A"});
        {
            // The links alone do not tick the status, so its flag is written straight into the
            // row. The session closes before the form opens.
            db::Session s;
            auto& b = s.open(o.data + "bforg");
            b.setOrder("sszam");
            b.seek(41.0);
            b.replace("javit", true);
        }
        ui::ScriptedMessages m;
        m.answer(true);
        auto f = openForm({.uj = false, .kkdd = 41});
        QVERIFY(f->extraRow(reg::javit)->isVisible());
        QCOMPARE(f->valasz()->text(), QStringLiteral("Megnéz"));
        if (c.untick)
            QTest::mouseClick(f->statusRow(reg::javit).toggle, Qt::LeftButton);
        else
            f->kovsszamField()->setText(QStringLiteral("58"));
        QTest::mouseClick(f->mentesButton(), Qt::LeftButton);
        QVERIFY2(f->readOnly(), c.what);
        QVERIFY2(o.row(57).elsszam == c.els57, c.what);
        QVERIFY2(o.row(58).elsszam == c.els58, c.what);
        QVERIFY2(o.row(41).kovsszam == c.kov41, c.what);
        // The box has to agree with the stored row. An emptied box reads as 0 through toInt(),
        // which matches the cases where the link was removed.
        QVERIFY2(f->kovsszamField()->text().toInt() == c.kov41, c.what);
    }
}

// The save must bring the stored tax types in line with the list by touching only what changed: A
// is deleted, C is added and B is left alone. Comparing the stored pairs shows this, since a save
// that deleted and rewrote everything would give B a new place.
void TestTkbforg::taxTypesResync() {
    Office o;
    o.addReturn(5, "007", "X", kNap, {"A", "B"});
    const auto before = o.taxTypes(5);
    ui::ScriptedMessages m;
    auto f = openForm({.uj = false, .kkdd = 5});
    QCOMPARE(listCodes(*f), QStringList({"A", "B"}));
    QVERIFY(f->nyomtatas()->isHidden() || !f->vvalt());
    // Makes A the current row, since the delete button works on the current row of the list and
    // names it in its question.
    f->adonemek()->setCurrentIndex(f->adonemek()->model()->index(0, 0));
    m.answer(true);
    QTest::mouseClick(f->adonemTorles(), Qt::LeftButton);
    QCOMPARE(linesOf(m), QStringList({"Biztosan törölni szeretné a következő adónemet? / Á adó"}));
    QCOMPARE(listCodes(*f), QStringList({"B"}));
    QVERIFY(f->vvalt());
    f->lista().add(QStringLiteral("C"), QStringLiteral("Cé adó"));
    m.clear();
    QTest::mouseClick(f->mentesButton(), Qt::LeftButton);
    QVERIFY(m.seen().empty());
    const auto after = o.taxTypes(5);
    QCOMPARE(after.size(), std::size_t(2));
    QCOMPARE(after[0], before[1]);   // B stays as it was stored
    QCOMPARE(after[1].second, std::string("C"));
    // C was appended after B and did not take a place before it.
    QVERIFY(after[1].first > before[1].first);

    // Nothing to delete: the message, and the focus to the list.
    Office p;
    // A return without tax types in a second office. The list has no current row, so the delete
    // button has nothing to ask about.
    p.addReturn(6, "007", "X", kNap, {});
    ui::ScriptedMessages n;
    auto e = openForm({.uj = false, .kkdd = 6});
    QTest::mouseClick(e->adonemTorles(), Qt::LeftButton);
    QCOMPARE(linesOf(n), QStringList({"Álljon rá a törlendő adónemre!"}));
    QCOMPARE(QApplication::focusWidget(), e->adonemek());
}

void TestTkbforg::oneChoiceAddsOneTaxType() {
    // The list of Y is B; the picker lists A, B, C and opens on A. A key held down sends further
    // presses after its first, to whatever window and control then have the focus.
    struct Case {
        const char* what;
        std::function<void(Hands&, reg::Tkbforg&)> hands;
        QStringList list;
        QStringList messages;
    };
    // In the first case two presses of Down lead from A to C; the first Enter chooses it and the
    // six repeats must neither open the list again nor add anything. In the second the held Enter
    // opens the list, and its repeats must not choose A, on which the list opens. Choosing B,
    // which is already there, must give its message once and not once for each repeat.
    const std::vector<Case> cases = {
        {"clicked, C chosen by an Enter held down",
         [](Hands& h, reg::Tkbforg& f) {
             h.click(f.ujAdonem()).key(Qt::Key_Down).key(Qt::Key_Down).held(Qt::Key_Return, 6);
         },
         {"B", "C"}, {}},
        {"Enter held down on the button, then C chosen",
         [](Hands& h, reg::Tkbforg& f) {
             h.then([&f] { f.ujAdonem()->setFocus(); })
                 .held(Qt::Key_Return, 6)
                 .key(Qt::Key_Down)
                 .key(Qt::Key_Down)
                 .key(Qt::Key_Return);
         },
         {"B", "C"}, {}},
        {"B again, by an Enter held down",
         [](Hands& h, reg::Tkbforg& f) { h.click(f.ujAdonem()).key(Qt::Key_Down).held(Qt::Key_Return, 6); },
         {"B"}, {QStringLiteral("Ilyen adónem már van a táblázatban!")}},
        {"C by a double click",
         [](Hands& h, reg::Tkbforg& f) {
             // The grid exists only while the list is open, so it is looked up inside the step.
             // Row 2 is C, the third of the list. A single click comes before the double click, as
             // a mouse would send them, and together they must add C once.
             h.click(f.ujAdonem()).then([] {
                 auto* l = qobject_cast<ui::ListForm*>(QApplication::activeModalWidget());
                 QVERIFY(l);
                 QTableView* g = l->grid();
                 const QPoint at = g->visualRect(g->model()->index(2, 1)).center();
                 QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, at);
                 QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, at);
             });
         },
         {"B", "C"}, {}},
    };
    Office o;
    // The lists open their tables in the data folder, the current one while a company-year is open.
    QDir::setCurrent(QString::fromStdString(o.data));
    reference::registerLists();
    // Takes the lists out of the registry however the test ends, so that they do not stay
    // registered for the tests after it.
    struct Unregister {
        ~Unregister() {
            for (const char* name : {"gybevall", "gyadonem", "gyugyint", "gyugyfel"})
                ui::registerList(QString::fromLatin1(name), nullptr);
        }
    } unregister;
    for (const Case& c : cases) {
        ui::ScriptedMessages m;
        auto f = openForm({.uj = true});
        fillNew(*f);
        // Changing the return type from X to Y replaces A and C with the single B that the cases
        // start from.
        type(f->bkodField(), QStringLiteral("Y"));
        QCOMPARE(listCodes(*f), QStringList({"B"}));
        Hands h(f.get());
        c.hands(h, *f);
        QVERIFY2(h.play(), c.what);
        QVERIFY2(listCodes(*f) == c.list, qPrintable(QString(c.what) + ": " + listCodes(*f).join(',')));
        QVERIFY2(linesOf(m) == c.messages, qPrintable(QString(c.what) + ": " + linesOf(m).join('|')));
        QVERIFY2(f->vvalt(), c.what);
        // Closes the form by reject(), since it holds an unsaved new return.
        f->reject();
    }
}

// A save needs three locks, and each case has another session hold one of them. By the time the
// tax-type header is refused the counter and the new register row have been written, so that case
// shows that they are rolled back together.
void TestTkbforg::refusedLocksRollBack() {
    struct Case {
        const char* what;
        const char* table;
        bool whole;   // a table lock, else the header lock of an append
    };
    const std::vector<Case> cases = {
        {"counter", "kodok", true},
        {"register header", "bforg", false},
        {"tax-type header", "bforgan", false},
    };
    for (const Case& c : cases) {
        Office o;
        o.addReturn(9, "008", "Y", kNap, {"B"});
        ui::ScriptedMessages m;
        auto f = openForm({.uj = true, .kkdd = 9});
        fillNew(*f);
        {
            // Holds its lock until the end of the block. The save inside must fail after the
            // form's short retry time, and the one after the block finds the table free.
            db::Session other;
            db::Cursor& t = other.open(o.data + c.table);
            QVERIFY(c.whole ? t.lockTable() : t.lockHeader());
            QTest::mouseClick(f->mentesButton(), Qt::LeftButton);
            QVERIFY2(linesOf(m) == QStringList{kFoglalt}, c.what);
            // The stored return is 9, so an untouched counter stands at 10 and no tax type may
            // exist under that serial.
            QVERIFY2(o.counter() == 10 && o.returnCount() == 1 && o.taxTypes(10).empty(), c.what);
            QVERIFY2(f->ujrek() && !f->readOnly() && f->mentesButton()->isEnabled(), c.what);
            QVERIFY2(f->bkodField()->text() == "X" && f->lista().rows().size() == 2, c.what);
        }
        // The lock is gone: the next attempt takes the counter as it is now.
        m.clear();
        // The form kept its data, so the same click now succeeds, with serial 10 and the counter
        // moved on to 11.
        QTest::mouseClick(f->mentesButton(), Qt::LeftButton);
        QVERIFY2(m.seen().empty(), c.what);
        QVERIFY2(f->besszam() == 10 && o.counter() == 11 && o.taxTypes(10).size() == 2, c.what);
    }
}

void TestTkbforg::editModeAndGoneSerial() {
    Office o;
    o.addReturn(7, "007", "X", kNap, {"A", "C"});
    ui::ScriptedMessages m;
    auto f = openForm({.uj = false, .kkdd = 7});
    QCOMPARE(f->sszamField()->text(), QStringLiteral("7"));
    QCOMPARE(f->unevField()->text(), QStringLiteral("Hetes Kft."));   // the client's current name
    // The date, the client and the return type of a stored return are fixed; the other fields stay
    // open for editing.
    QVERIFY(!f->datumField()->isEnabled() && !f->ukodField()->isEnabled() && !f->bkodField()->isEnabled());
    QVERIFY(f->megnField()->isEnabled());
    QTest::keyClicks(f->megnField(), QStringLiteral("!"));
    QVERIFY(f->vvalt());
    m.answer(false);
    QTest::mouseClick(f->kilep(), Qt::LeftButton);
    QCOMPARE(linesOf(m), QStringList({"Nem mentette el a módosításokat. / Kilép a módosítások mentése nélkül?"}));
    QVERIFY(f->isVisible());
    // Esc in a text box closes at once, without the question.
    QTest::keyClick(f->megnField(), Qt::Key_Escape);
    QVERIFY(!f->isVisible());
    QCOMPARE(f->besszam(), 7);

    // A serial no longer in the register: said, and no form.
    m.clear();
    // Called as the program calls it, not through openForm. It must return at once with the serial
    // it was given, without waiting in a window.
    QCOMPARE(reg::tkbforg({.uj = false, .kkdd = 99}), 99);
    QCOMPARE(linesOf(m), QStringList({"A bevallás nincs a nyilvántartásban (sorszám: 99)."}));

    // A return removed while its form is open is not written back.
    m.clear();
    auto g = openForm({.uj = false, .kkdd = 7});
    {
        // Deletes the register row behind the open form. Only that row goes, and its two tax types
        // stay in their own table.
        db::Session s;
        auto& b = s.open(o.data + "bforg");
        b.setOrder("sszam");
        b.seek(7.0);
        b.deleteRecord();
    }
    QTest::mouseClick(g->mentesButton(), Qt::LeftButton);
    QCOMPARE(linesOf(m), QStringList({"A bevallás közben törlődött, nem menthető (sorszám: 7)."}));
    QCOMPARE(o.returnCount(), 0);
    // The refused save must not have gone on to the tax types, so both are still there.
    QCOMPARE(o.taxTypes(7).size(), std::size_t(2));
}

void TestTkbforg::linkedWindows() {
    Office o;
    // The tax types are stored as C, A, against the order of the return type's own list, to show
    // that the correcting return copies the stored list and does not build a new one.
    o.addReturn(41, "007", "X", {2019, 1, 5}, {"C", "A"});
    ui::ScriptedMessages m;
    auto f = openForm({.uj = true});
    QTest::mouseClick(f->valasz(), Qt::LeftButton);   // not saved yet
    QCOMPARE(linesOf(m), QStringList({"Javító bevallást csak mentett bevalláshoz lehet felvinni. / "
                                      "Mentse el ezt a bevallást, majd utána vigye fel a javító bevallást."}));
    f->close();

    m.clear();
    auto e = openForm({.uj = false, .kkdd = 41});
    QCOMPARE(e->valasz()->text(), QStringLiteral("Javító bevallás elkészítése"));
    int saved = 0;
    // The linked window is modal, so the click that opens it returns only after it is closed. The
    // handler therefore does all the checks inside it and must leave it closed. It runs for both
    // windows and tells them apart by ujrek().
    formtest::OnModal<reg::Tkbforg> answer([&](reg::Tkbforg* w) {
        if (w->ujrek()) {
            // The new correcting return.
            QCOMPARE(background(w), QColor(255, 255, 128));
            QCOMPARE(w->pos(), e->pos() + QPoint(30, 25));
            QCOMPARE(w->ukodField()->text(), QStringLiteral("007"));
            // The name as stored in return 41, not the client's current name "Hetes Kft." that
            // editing a return shows.
            QCOMPARE(w->unevField()->text(), QStringLiteral("Tárolt név"));
            QCOMPARE(w->bkodField()->text(), QStringLiteral("X"));
            QCOMPARE(w->btipusField()->text(), QStringLiteral("havi"));
            QCOMPARE(w->megnField()->text(), QStringLiteral("Leírás"));
            QCOMPARE(listCodes(*w), QStringList({"C", "A"}));
            QVERIFY(w->elsRow()->isVisible());
            QCOMPARE(w->elsszamField()->text(), QStringLiteral("41"));
            QVERIFY(!w->elsMegnez()->isEnabled());
            QTest::mouseClick(w->mentesButton(), Qt::LeftButton);
            // Read before the window is left, for the comparison with the link in the first form.
            saved = w->besszam();
            QTest::mouseClick(w->kilep(), Qt::LeftButton);
        } else {
            // The linked view of the correcting return: read-only, its links still usable.
            QCOMPARE(background(w), QColor(255, 255, 128));
            QVERIFY(w->readOnly());
            QVERIFY(!w->megnField()->isEnabled() && !w->mentesButton()->isEnabled());
            QVERIFY(w->elsMegnez()->isEnabled());
            QCOMPARE(w->elsszamField()->text(), QStringLiteral("41"));
            QTest::mouseClick(w->kilep(), Qt::LeftButton);
        }
    });
    QTest::mouseClick(e->valasz(), Qt::LeftButton);
    QCOMPARE(saved, 42);
    QCOMPARE(e->kovsszamField()->text(), QStringLiteral("42"));
    QCOMPARE(e->valasz()->text(), QStringLiteral("Megnéz"));
    // Saving the correcting return has already written the link into row 41, yet the open form
    // still counts its new serial as an unsaved change.
    QVERIFY(e->vvalt());
    QCOMPARE(o.row(42).elsszam, 41.0);
    QCOMPARE(o.row(41).kovsszam, 42.0);
    QVERIFY(!o.row(41).javit);   // the corrected return's flags stay as stored
    QCOMPARE(o.taxTypes(42).size(), std::size_t(2));
    // The same button now opens the existing return 42 for viewing, because the link is filled.
    // The handler's count of 2 shows that each click opened one window.
    QTest::mouseClick(e->valasz(), Qt::LeftButton);
    QCOMPARE(answer.count(), 2);
    QVERIFY2(m.seen().empty(), qPrintable(linesOf(m).join('|')));
}

void TestTkbforg::documents() {
    Office o;
    o.addReturn(3, "007", "X", kNap, {"A"});
    // The name holds a space and a semicolon on purpose: the path must arrive at the handler
    // whole, as one local file URL.
    const QString file = QString::fromStdString(o.prog / "bev; touch hacked.pdf");
    {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
    }
    // File URLs come to opened() from here on, so no viewer is started and the test can compare
    // what would have been opened. The handler is taken off at the end.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "opened");
    ui::ScriptedMessages m;
    auto f = openForm({.uj = false, .kkdd = 3});
    QTest::mouseClick(f->statusRow(reg::kesz).toggle, Qt::LeftButton);
    f->bevmentField()->setText(QString::fromStdString(o.prog / "nincs.pdf"));
    QTest::mouseClick(f->bevmentMegnez(), Qt::LeftButton);
    QCOMPARE(linesOf(m), QStringList({"A megadott fájl nem található!"}));
    f->bevmentField()->setText(file);
    QTest::mouseClick(f->bevmentMegnez(), Qt::LeftButton);
    // Only one URL in the list: the missing file was told about and not passed on.
    QCOMPARE(urls_, QList<QUrl>({QUrl::fromLocalFile(file)}));
    QVERIFY(!formtest::exists(o.prog / "hacked.pdf"));

    // The file dialog: its texts, a chosen file replaces the path, an over-long name is cut.
    const std::string longName = std::string(200, 'a') + ".pdf";
    // A single file name may have at most 255 bytes on Linux, so the length is split between
    // folder and file. The two names and the slash make 60 + 1 + 204 = 265 characters, over the
    // limit of 254 before the rest of the path is added.
    const QString longFolder = QString::fromStdString(o.prog / std::string(60, 'd'));
    QVERIFY(QDir().mkpath(longFolder));
    {
        QFile out(longFolder + "/" + QString::fromStdString(longName));
        QVERIFY(out.open(QIODevice::WriteOnly));
    }
    QStringList titles;
    formtest::OnModal<QFileDialog> pick([&](QFileDialog* d) {
        titles << d->windowTitle() << d->labelText(QFileDialog::FileName) << d->labelText(QFileDialog::Accept);
        d->setDirectory(longFolder);
        d->selectFile(QString::fromStdString(longName));
        // accept() is protected in QFileDialog, so it is invoked by name. Queued, it runs after
        // this handler has returned.
        QMetaObject::invokeMethod(d, "accept", Qt::QueuedConnection);
    });
    m.clear();
    QTest::mouseClick(f->bevmentKeres(), Qt::LeftButton);
    QCOMPARE(titles, QStringList({"Dokumentum megkeresése", "Dokumentum", "Választ"}));
    QCOMPARE(linesOf(m), QStringList({"A fájl nevét max. 254 karakter hosszan tudja elmenteni. / "
                                      "A keresett fájl neve elérési úttal ennél hosszabb nem lehet!"}));
    const QString full = longFolder + "/" + QString::fromStdString(longName);
    // The path is not rejected after the message: its first 254 characters replace what was in the
    // box.
    QCOMPARE(f->bevmentField()->text(), full.left(254));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

QTEST_MAIN(TestTkbforg)
#include "tst_tkbforg.moc"
