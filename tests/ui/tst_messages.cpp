/*
 * Drives the message dialogs through their real modal call path and checks what they show, what
 * they answer and how they size themselves. Because a question blocks until it is closed, a test
 * first schedules its key press or click with a timer, then makes the call, then compares both the
 * returned answer and the shared `pvissza` flag. Layout tests build the dialog directly and
 * `show()` it instead, so they can measure it without blocking. The last tests put a scripted
 * message service in place of the dialogs, to follow scripted answers, error reports and the
 * guarded call helpers.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QtTest>

#include <functional>

#include "db/db.h"
#include "ui/env.h"
#include "ui/forms.h"
#include "ui/globals.h"
#include "ui/meretez.h"
#include "ui/messages.h"

// Lets the kind travel through a QVariant, which is how `addColumn` and `QFETCH` store a test row.
Q_DECLARE_METATYPE(ui::MessageKind)

namespace {

// Runs `act` on the real dialog as soon as it is up, then lets the caller's call return.
void whenDialogOpens(std::function<void(ui::Uzen*)> act) {
    // The timer works on copies of the function, so the count sits behind a shared pointer; a
    // plain captured int would start afresh in each copy.
    auto tries = std::make_shared<int>(0);
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [act, tries, poll] {
        // Only a visible modal `Uzen` counts. Another modal widget, or none yet, leads to another
        // look in 5 ms, and after 500 looks (about 2.5 seconds of waiting) the polling stops.
        auto* d = qobject_cast<ui::Uzen*>(QApplication::activeModalWidget());
        if (d && d->isVisible()) {
            // Focus and key handling depend on the active window, so the dialog is made active
            // before the action runs.
            QApplication::setActiveWindow(d);
            act(d);
        } else if (++*tries < 500) {
            QTimer::singleShot(5, *poll);
        }
    };
    // The zero timer cannot fire here; it waits for an event loop, which is the one the modal
    // dialog itself runs. That is why this function is called before the blocking call and not
    // after it.
    QTimer::singleShot(0, *poll);
}

// Schedules one key press for one dialog. The key goes to the widget that has the focus, as a
// user's key would, or to the dialog itself if none has it. Each further dialog needs its own
// call.
void pressKey(Qt::Key key) {
    whenDialogOpens([key](ui::Uzen* d) {
        QTest::keyClick(d->focusWidget() ? d->focusWidget() : d, key);
    });
}

// Opens a question of the given kind through the real service.
bool ask(ui::MessageKind kind) {
    // Blocks until the dialog is closed, so the closing action must already be scheduled. The
    // default branch serves `uzen23h`, the only kind here that takes three lines.
    switch (kind) {
    case ui::MessageKind::uzen22i: return ui::uzen22i(QStringLiteral("Első"), QStringLiteral("Második"));
    case ui::MessageKind::uzen22h: return ui::uzen22h(QStringLiteral("Első"), QStringLiteral("Második"));
    default:
        return ui::uzen23h(QStringLiteral("Első"), QStringLiteral("Második"), QStringLiteral("Harmadik"));
    }
}

// Shared rows for tests that must hold for all three question kinds alike.
void addQuestions() {
    QTest::addColumn<ui::MessageKind>("kind");
    QTest::newRow("uzen22i") << ui::MessageKind::uzen22i;
    QTest::newRow("uzen22h") << ui::MessageKind::uzen22h;
    QTest::newRow("uzen23h") << ui::MessageKind::uzen23h;
}

// Reads the Active colour group explicitly, so the result does not hang on which group the button
// is using at the moment.
QColor captionColour(const QPushButton* b) {
    return b->palette().color(QPalette::Active, QPalette::ButtonText);
}

}  // namespace

// Qt Test finds the private slots by name: a slot ending in `_data` fills the rows for the slot of
// the same name, which then runs once per row. `init` and `cleanup` run around every such run, not
// once for the class.
class TestMessages : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void dialogsShowTheirLines_data();
    void dialogsShowTheirLines();
    void escAnswersNoEvenAfterYes_data() { addQuestions(); }
    void escAnswersNoEvenAfterYes();
    void buttonsAndEnterAnswer_data();
    void buttonsAndEnterAnswer();
    void messageAfterQuestionKeepsTheAnswer_data();
    void messageAfterQuestionKeepsTheAnswer();
    void focusColourOnQuestionButtonsOnly();
    void closingDoesNotRebuildTheMenu();
    void scaledAndCentred();
    void longLinesShowWhole_data();
    void longLinesShowWhole();
    void scriptedAnswers();
    void errorReportNamesFileAndReason();
    void guardedCalls();

private:
    // Counts calls of the menu rebuild hook since the last `init`.
    int rebuilds_ = 0;
};

void TestMessages::init() {
    ui::g().reset();
    ui::nyithiba();
    rebuilds_ = 0;
    // The hook captures `this`, so `cleanup` takes it out again after each run and no call can
    // reach a test object that is gone.
    ui::setMenuRebuildHook([this] { ++rebuilds_; });
}

void TestMessages::cleanup() {
    ui::setMenuRebuildHook(nullptr);
}

void TestMessages::dialogsShowTheirLines_data() {
    QTest::addColumn<ui::MessageKind>("kind");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("buttons");
    const QStringList ok{QStringLiteral("OK")};
    const QStringList yesNo{QStringLiteral("Igen"), QStringLiteral("Nem")};
    QTest::newRow("uzen1") << ui::MessageKind::uzen1
                           << QStringList{QStringLiteral("Adja meg az ügyfél kódját!")} << ok;
    // The empty second line is part of the expectation: it must still get a field of its own, not
    // be dropped.
    QTest::newRow("uzen12 with an empty line")
        << ui::MessageKind::uzen12 << QStringList{QStringLiteral("Minta állomány nem törölhető!"), QString()}
        << ok;
    QTest::newRow("uzen13") << ui::MessageKind::uzen13
                            << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}
                            << ok;
    QTest::newRow("uzen22i") << ui::MessageKind::uzen22i
                             << QStringList{QStringLiteral("999 kódú ügyfél 2025 évi adatainak mentése?"),
                                            QString()}
                             << yesNo;
    QTest::newRow("uzen22h") << ui::MessageKind::uzen22h
                             << QStringList{QStringLiteral("A 001 kódú ügyfélnek nincsenek adatállományai a 2025 évben!"),
                                            QStringLiteral("Szeretné létrehozni?")}
                             << yesNo;
    QTest::newRow("uzen23h") << ui::MessageKind::uzen23h
                             << QStringList{QStringLiteral("SENKI NEM LEHET A CÉG ADATAIBAN!!!!!"), QString(),
                                            QStringLiteral("Folytatja?")}
                             << yesNo;
}

void TestMessages::dialogsShowTheirLines() {
    QFETCH(ui::MessageKind, kind);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, buttons);
    ui::Uzen d(kind, lines);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));

    QCOMPARE(d.windowTitle(), QStringLiteral("Dorvan"));
    QVERIFY(d.isModal());
    QVERIFY(!(d.windowFlags() & Qt::WindowCloseButtonHint));
    QVERIFY(!(d.windowFlags() & Qt::WindowMinMaxButtonsHint));
    // Empty lines count too, so `uzen12` with a text and an empty string must report two fields.
    QCOMPARE(d.lineCount(), lines.size());
    for (int i = 0; i < lines.size(); ++i) {
        QLabel* field = d.lineField(i);
        QCOMPARE(field->text(), lines[i]);
        // Neither the mouse nor the Tab key may land on a text line, otherwise the first focus
        // would not be on a button and Enter or Esc tests would start from the wrong widget.
        QCOMPARE(field->textInteractionFlags(), Qt::NoTextInteraction);
        QCOMPARE(field->focusPolicy(), Qt::NoFocus);
        QVERIFY(!field->hasFocus());
        // One field under the other, the first line at the top.
        if (i > 0)
            QVERIFY(field->y() > d.lineField(i - 1)->y());
    }
    // Captions may carry an ampersand that marks the shortcut letter, so it is removed before
    // comparing. The whole list is compared, which fixes the number of buttons as well as their
    // order: Igen comes before Nem.
    QStringList shown;
    for (QPushButton* b : d.findChildren<QPushButton*>())
        shown << QString(b->text()).remove(QLatin1Char('&'));
    QCOMPARE(shown, buttons);
    auto* picture = d.findChild<QLabel*>(QStringLiteral("picture"));
    QVERIFY(picture && !picture->pixmap().isNull());
    // The picture stands to the left of the text.
    QVERIFY(picture->x() < d.lineField(0)->x());
}

void TestMessages::escAnswersNoEvenAfterYes() {
    QFETCH(ui::MessageKind, kind);
    // Esc while a button has the focus, and Esc once the focus moved to the other button.
    for (bool moveFocus : {false, true}) {
        // Starts from yes, so the check after the call proves that Esc wrote a no rather than left
        // an old one in place.
        ui::g().pvissza = true;
        whenDialogOpens([moveFocus](ui::Uzen* d) {
            QWidget* focused = d->focusWidget();
            QVERIFY(focused == d->igenButton() || focused == d->nemButton());
            if (moveFocus)
                QTest::keyClick(focused, Qt::Key_Tab);
            // The focus is read again here because Tab may have moved it since `focused` was
            // taken.
            QTest::keyClick(d->focusWidget(), Qt::Key_Escape);
        });
        QVERIFY(!ask(kind));
        QVERIFY(!ui::g().pvissza);
    }
}

void TestMessages::buttonsAndEnterAnswer_data() {
    // `enterAnswer` is what Enter gives without moving the focus, and so tells which button has it
    // at first: yes for `uzen22i`, no for the two others.
    QTest::addColumn<ui::MessageKind>("kind");
    QTest::addColumn<bool>("enterAnswer");
    QTest::newRow("uzen22i: Enter is yes") << ui::MessageKind::uzen22i << true;
    QTest::newRow("uzen22h: Enter is no") << ui::MessageKind::uzen22h << false;
    QTest::newRow("uzen23h: Enter is no") << ui::MessageKind::uzen23h << false;
}

void TestMessages::buttonsAndEnterAnswer() {
    QFETCH(ui::MessageKind, kind);
    QFETCH(bool, enterAnswer);

    // The flag is preset to the opposite of the expected answer, here and in the loop below, so a
    // call that never sets it fails.
    ui::g().pvissza = !enterAnswer;
    pressKey(Qt::Key_Return);
    QCOMPARE(ask(kind), enterAnswer);
    QCOMPARE(ui::g().pvissza, enterAnswer);

    for (bool yes : {true, false}) {
        ui::g().pvissza = !yes;
        whenDialogOpens([yes](ui::Uzen* d) {
            QTest::mouseClick(yes ? d->igenButton() : d->nemButton(), Qt::LeftButton);
        });
        QCOMPARE(ask(kind), yes);
        QCOMPARE(ui::g().pvissza, yes);
    }

    // Enter presses whichever button has the focus.
    whenDialogOpens([](ui::Uzen* d) {
        QTest::keyClick(d->focusWidget(), Qt::Key_Tab);
        QTest::keyClick(d->focusWidget(), Qt::Key_Return);
    });
    // With two buttons, one Tab reaches the other one, so the answer flips: `uzen22i` answers yes
    // to a bare Enter and no to Tab then Enter.
    QCOMPARE(ask(kind), !enterAnswer);

    // The space bar presses the button that has the focus.
    ui::g().pvissza = false;
    whenDialogOpens([](ui::Uzen* d) {
        d->igenButton()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(d->igenButton(), Qt::Key_Space);
    });
    QVERIFY(ask(kind));
}

void TestMessages::messageAfterQuestionKeepsTheAnswer_data() {
    QTest::addColumn<bool>("answer");
    // The key is stored as an int, which needs no metatype declaration, and is cast back where it
    // is used.
    QTest::addColumn<int>("closeWith");
    QTest::newRow("yes, OK by Enter") << true << int(Qt::Key_Return);
    QTest::newRow("yes, OK by Esc") << true << int(Qt::Key_Escape);
    QTest::newRow("no, OK by Enter") << false << int(Qt::Key_Return);
}

void TestMessages::messageAfterQuestionKeepsTheAnswer() {
    QFETCH(bool, answer);
    QFETCH(int, closeWith);
    whenDialogOpens([answer](ui::Uzen* d) {
        QTest::mouseClick(answer ? d->igenButton() : d->nemButton(), Qt::LeftButton);
    });
    // The return value is not looked at: this test is about the flag, which callers may read
    // later.
    ui::uzen22h(QStringLiteral("Kérdés"), QString());
    QCOMPARE(ui::g().pvissza, answer);

    // Two messages follow the question, one with a single line and one with three. Closing them,
    // even by Esc, must not touch the flag: Esc means no only in a question.
    pressKey(Qt::Key(closeWith));
    ui::uzen1(QStringLiteral("Az adatot más felhasználó használja!"));
    pressKey(Qt::Key(closeWith));
    ui::uzen13(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"));
    QCOMPARE(ui::g().pvissza, answer);
}

void TestMessages::focusColourOnQuestionButtonsOnly() {
    ui::Uzen question(ui::MessageKind::uzen22i, {QStringLiteral("a"), QStringLiteral("b")});
    question.show();
    QApplication::setActiveWindow(&question);
    // Focus is given only to an active window, so the colours cannot be checked before this wait
    // is over.
    QVERIFY(QTest::qWaitForWindowActive(&question));
    QVERIFY(question.igenButton()->hasFocus());
    // The focused caption is red and the other black; after Tab the two must swap, which shows
    // that the colour is also taken back when the focus leaves.
    QCOMPARE(captionColour(question.igenButton()), QColor(255, 0, 0));
    QCOMPARE(captionColour(question.nemButton()), QColor(0, 0, 0));
    QTest::keyClick(question.igenButton(), Qt::Key_Tab);
    QVERIFY(question.nemButton()->hasFocus());
    QCOMPARE(captionColour(question.igenButton()), QColor(0, 0, 0));
    QCOMPARE(captionColour(question.nemButton()), QColor(255, 0, 0));
    // The question is modal, so it is closed before the next dialog asks for the focus.
    question.reject();

    ui::Uzen message(ui::MessageKind::uzen1, {QStringLiteral("a")});
    message.show();
    QApplication::setActiveWindow(&message);
    QVERIFY(QTest::qWaitForWindowActive(&message));
    QVERIFY(message.okButton()->hasFocus());
    // The OK button does have the focus here, so a missing red is down to the kind of dialog and
    // not to a missing focus.
    QVERIFY(captionColour(message.okButton()) != QColor(255, 0, 0));
}

void TestMessages::closingDoesNotRebuildTheMenu() {
    for (auto kind : {ui::MessageKind::uzen1, ui::MessageKind::uzen22i}) {
        pressKey(Qt::Key_Escape);
        // Goes through the service with a ready message, once for a plain message and once for a
        // question. Esc closes both, and the hook set in `init` must stay uncalled.
        ui::messageService().show(ui::Message{kind, {QStringLiteral("a"), QStringLiteral("b")}});
    }
    QCOMPARE(rebuilds_, 0);
}

void TestMessages::scaledAndCentred() {
    const QStringList lines{QStringLiteral("Az állományokat más felhasználó használja!"),
                            QStringLiteral("Az adatok rendezése nem történt meg.")};
    ui::Uzen plain(ui::MessageKind::uzen12, lines);
    plain.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plain));
    // Taken at the scale `init` leaves behind, as the base for both factors below, and only once
    // the window is exposed, when its layout has settled.
    const int plainPoints = plain.lineField(0)->font().pointSize();
    const QSize plainSize = plain.size();
    plain.accept();

    // The factor is set before each dialog is built. The width may differ by less than 15% of the
    // plain width: from 400 pixels, factor 1.5 aims at 600 and accepts widths between 540 and 660.
    for (double f : {1.5, 0.5}) {
        ui::g().nagyitas = f;
        ui::Uzen d(ui::MessageKind::uzen12, lines);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QCOMPARE(d.lineField(0)->font().pointSize(), ui::scaled(plainPoints, f));
        QCOMPARE(d.okButton()->font().pointSize(), ui::scaled(plainPoints, f));
        // Its size follows the scaled text; within a few pixels of the scaled size.
        QVERIFY2(qAbs(d.width() - plainSize.width() * f) < plainSize.width() * 0.15,
                 qPrintable(QStringLiteral("%1 vs %2").arg(d.width()).arg(plainSize.width())));
        // A dialog that fits is centred on its frame, with 3 pixels left for rounding. One wider
        // than the screen starts at the left edge instead, so the beginning of its lines stays
        // visible.
        const QRect screen = d.screen()->availableGeometry();
        if (d.width() <= screen.width())
            QVERIFY(qAbs(d.frameGeometry().center().x() - screen.center().x()) <= 3);
        else
            QCOMPARE(d.x(), screen.left());
        QVERIFY2(qAbs(d.frameGeometry().center().y() - screen.center().y()) <= 3,
                 qPrintable(QStringLiteral("%1 %2 %3 %4").arg(d.y()).arg(d.height()).arg(f).arg(screen.height())));
        d.accept();
    }
}

void TestMessages::longLinesShowWhole_data() {
    QTest::addColumn<double>("f");
    QTest::addColumn<QString>("line");
    // True demands that the line wraps. False does not forbid it, since a large factor on a narrow
    // screen may force a wrap; the test then checks that the width was used up first.
    QTest::addColumn<bool>("wraps");
    const QString refusal = QStringLiteral("A(z) MENTESEK_A_KONYVELOIRODA_KOZOS_MAPPAJABAN mappa: a fájl nem hozható létre, mert a "
                                           "hozzáférés nincs engedélyezve (nincs hozzá jogosultság).");
    const QString damaged = QStringLiteral("A bforg tábla: a tábla csonka, kevesebb rekord van benne, mint a fejléc mondja. "
                                           "WWWWWWWWWWWWWWWWWWWW");
    QString endless;
    for (int i = 0; i < 12; ++i)
        endless += QStringLiteral("Ügyfélszolgálat WWWWWW mappa állomány ");
    // The factor is part of each row name, which keeps the nine names distinct.
    for (double f : {1.0, 1.5, 2.0}) {
        QTest::addRow("unwritable folder at %.1f", f) << f << refusal << false;
        QTest::addRow("damaged table at %.1f", f) << f << damaged << false;
        QTest::addRow("wider than the screen at %.1f", f) << f << endless.trimmed() << true;
    }
}

// Every line is read whole: the dialog widens to its longest line within the screen, and a line
// longer than the screen is wide wraps.
void TestMessages::longLinesShowWhole() {
    QFETCH(double, f);
    QFETCH(QString, line);
    QFETCH(bool, wraps);
    ui::g().nagyitas = f;
    ui::Uzen d(ui::MessageKind::uzen12, {line, QStringLiteral("Mappa: /adat/00125")});
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QLabel* field = d.lineField(0);
    const QFontMetrics fm = field->fontMetrics();
    const QRect screen = d.screen()->availableGeometry();
    QVERIFY2(screen.contains(d.frameGeometry()), qPrintable(QStringLiteral("%1 wide").arg(d.frameGeometry().width())));
    // The field's corner is mapped into the dialog's coordinates, because its own position is
    // relative to its parent, which need not be the dialog.
    QVERIFY(d.rect().contains(QRect(field->mapTo(&d, QPoint(0, 0)), field->size())));
    // What the field shows of its text: the lines the label breaks it into, each whole.
    const QRect shown = fm.boundingRect(QRect(0, 0, field->contentsRect().width(), 100000),
                                        Qt::TextWordWrap, line);
    QVERIFY2(shown.width() <= field->contentsRect().width() && shown.height() <= field->contentsRect().height(),
             qPrintable(QStringLiteral("%1x%2 in %3x%4").arg(shown.width()).arg(shown.height())
                            .arg(field->contentsRect().width()).arg(field->contentsRect().height())));
    // A line wraps only where the dialog could widen no further.
    const bool wrapped = shown.height() > fm.lineSpacing() + 1;
    if (wraps)
        QVERIFY(wrapped);
    // On a screen 1000 pixels wide, a dialog with a wrapped line must be at least 850 wide. An
    // unwrapped line must fit its field in full.
    if (wrapped)
        QVERIFY2(d.frameGeometry().width() >= screen.width() * 0.85, qPrintable(QString::number(d.frameGeometry().width())));
    else
        QVERIFY(field->contentsRect().width() >= fm.horizontalAdvance(line));
    // The second line keeps its own field under the first.
    QVERIFY(d.lineField(1)->y() >= field->y() + field->height());
    d.accept();
    ui::g().nagyitas = 1;
}

void TestMessages::scriptedAnswers() {
    ui::ScriptedMessages script;
    // Answers are used up in order, and only by questions: `uzen12` between the two questions
    // takes none, so the second answer is still there for `uzen23h`.
    script.answer(true).answer(false);
    ui::g().pvissza = false;
    QVERIFY(ui::uzen22i(QStringLiteral("Folytatja?"), QString()));
    QVERIFY(ui::g().pvissza);
    ui::uzen12(QStringLiteral("egy"), QStringLiteral("kettő"));
    QVERIFY(ui::g().pvissza);
    QVERIFY(!ui::uzen23h(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")));
    QVERIFY(!ui::g().pvissza);
    QCOMPARE(script.unscripted(), 0);
    // No answer is left for this question, so it is counted as unscripted, yet it is still
    // recorded among the messages seen.
    ui::uzen22h(QStringLiteral("váratlan"), QString());
    QCOMPARE(script.unscripted(), 1);

    QCOMPARE(script.seen().size(), std::size_t(4));
    QCOMPARE(script.seen()[0].kind, ui::MessageKind::uzen22i);
    QCOMPARE(script.seen()[0].lines, (QStringList{QStringLiteral("Folytatja?"), QString()}));
    QCOMPARE(script.seen()[1].kind, ui::MessageKind::uzen12);
    QCOMPARE(script.seen()[1].lines, (QStringList{QStringLiteral("egy"), QStringLiteral("kettő")}));
    QCOMPARE(script.seen()[2].lines.size(), 3);

    {
        // A nested script takes over and gives the outer one back.
        ui::ScriptedMessages inner;
        ui::uzen1(QStringLiteral("belső"));
        QCOMPARE(inner.seen().size(), std::size_t(1));
    }
    ui::uzen1(QStringLiteral("külső"));
    QCOMPARE(script.seen().size(), std::size_t(5));
}

void TestMessages::errorReportNamesFileAndReason() {
    ui::ScriptedMessages script;
    // The clerk is told the table (not the file of it that failed), the reason and the folder.
    const std::vector<std::pair<db::Error, QStringList>> cases = {
        {db::Error(db::ErrorCode::InUse, "/adat/00125/bforg.dbf", "A bforg.dbf állományt más használja kizárólagosan"),
         {"A bforg tábla: a bforg.dbf állományt más használja kizárólagosan.", "Mappa: /adat/00125"}},
        {db::Error(db::ErrorCode::Io, "/adat/00125/ugyfel.cdx", "Az írás nem sikerült, mert megtelt a lemez"),
         {"Az ugyfel tábla: az írás nem sikerült, mert megtelt a lemez.", "Mappa: /adat/00125"}},
        {db::Error(db::ErrorCode::NotFound, "/adat/00125/dbbev.dbc", "Az adatbázis nem található"),
         {"A dbbev adatbázis: az adatbázis nem található.", "Mappa: /adat/00125"}},
        {db::Error(db::ErrorCode::Io, "/adat/00125/", "A fájl nem hozható létre, mert a lemez csak olvasható"),
         {"A(z) 00125 mappa: a fájl nem hozható létre, mert a lemez csak olvasható.", "Mappa: /adat/00125"}},
        {db::Error(db::ErrorCode::Io, "/adat/tabla0a1b2c3d4e5f.dbf", "Az írás nem sikerült, mert megtelt a lemez"),
         {"A program egyik munkatáblája: az írás nem sikerült, mert megtelt a lemez.", "Mappa: /adat"}},
        {db::Error(db::ErrorCode::BadArgument, "/adat/00125/bforg.dbf", "NEMKELLDAT: nincs ilyen mező"),
         {"A bforg tábla: NEMKELLDAT: nincs ilyen mező.", "Mappa: /adat/00125"}},
        // A name with no folder in it names none: no "Mappa:" line without a folder.
        {db::Error(db::ErrorCode::Io, "C:\\MENTBEV", "A mappa nem hozható létre"),
         {"A C:\\MENTBEV állomány: a mappa nem hozható létre.", QString()}},
    };
    for (const auto& [error, lines] : cases) {
        script.clear();
        ui::hibajelentes(error);
        QCOMPARE(script.seen().size(), std::size_t(1));
        QCOMPARE(script.seen()[0].kind, ui::MessageKind::hiba);
        // A report has three lines even without a hint, the last one empty.
        QCOMPARE(script.seen()[0].lines, lines + QStringList{QString()});
    }
    // A hint takes the third line, or the second where no folder is named.
    script.clear();
    ui::hibajelentes(cases[2].first, QStringLiteral("tanács"));
    QCOMPARE(script.seen()[0].lines.value(2), QStringLiteral("tanács"));
    script.clear();
    ui::hibajelentes(cases.back().first, QStringLiteral("tanács"));
    QCOMPARE(script.seen()[0].lines,
             (QStringList{QStringLiteral("A C:\\MENTBEV állomány: a mappa nem hozható létre."), QStringLiteral("tanács"), QString()}));
    script.clear();
    // Any standard exception can be reported; only its text is required, on whichever line it
    // appears.
    ui::hibajelentes(std::runtime_error("Nincs elég memória"));
    QVERIFY(script.seen()[0].lines.join(QLatin1Char('\n')).contains(QStringLiteral("Nincs elég memória")));

    // The real report is a modal dialog that OK closes.
    script.clear();
    // Takes the script out so that the real dialog opens. The script is put back afterwards, and
    // its empty list proves that the report did not go through it.
    ui::setMessageService(nullptr);
    pressKey(Qt::Key_Return);
    ui::hibajelentes(db::Error(db::ErrorCode::Damaged, "/adat/ceg.dbf", "sérült fejléc"));
    ui::setMessageService(&script);
    QVERIFY(script.seen().empty());
}

void TestMessages::guardedCalls() {
    ui::ScriptedMessages script;
    bool ran = false;
    // `guarded` returns true when the call runs to its end. An exception does not get out: it
    // becomes one `hiba` message and the result is false.
    QVERIFY(ui::guarded([&] { ran = true; }));
    QVERIFY(ran);
    QVERIFY(script.seen().empty());

    QVERIFY(!ui::guarded([] { throw db::Error(db::ErrorCode::NotFound, "/adat/beall.dbf", "nincs meg"); }));
    QCOMPARE(script.seen().size(), std::size_t(1));
    QCOMPARE(script.seen()[0].kind, ui::MessageKind::hiba);

    // A flag handler: no message, the caller tests the result; the default report is back after.
    QVERIFY(!ui::quietly([] { throw db::Error(db::ErrorCode::InUse, "/adat/dbbev.dbc", "foglalt"); }));
    // Still one message, the one from `guarded`, so `quietly` added none.
    QCOMPARE(script.seen().size(), std::size_t(1));
    bool flagged = false;
    QVERIFY(!ui::underHandler([&](const std::exception&) { flagged = true; },
                              [] { throw db::Error(db::ErrorCode::InUse, "x", "y"); }));
    QVERIFY(flagged);
    // Reported outside `underHandler`, the error reaches the default report again and makes the
    // second message.
    ui::reportError(db::Error(db::ErrorCode::Io, "/adat/x.dbf", "írási hiba"));
    QCOMPARE(script.seen().size(), std::size_t(2));
}

// Supplies `main` with the application object that widgets need. The moc output is included below
// because the `Q_OBJECT` class is defined in this source file and not in a header.
QTEST_MAIN(TestMessages)
#include "tst_messages.moc"
