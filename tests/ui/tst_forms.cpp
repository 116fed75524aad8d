/*
 * Opens the dialogs built on Kep, Kep1 and Sform and checks what their shared base does for them:
 * caption and icon, error handler, database session, tooltips, scaling, growth and the menu
 * rebuild on closing. Tests hand a form its scale through the shared ui::g().nagyitas, which has
 * to be set before show() or openingStep(), because the form reads it while opening. Menu rebuilds
 * reach the test object through a hook that counts them. Expected sizes are either worked out by
 * hand or recomputed with ui::scaled() from the scale the form reports.
 */
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>
#include <QVBoxLayout>
#include <QtTest>

#include <chrono>
#include <memory>
#include <type_traits>

#include "db/db.h"
#include "ui/controls.h"
#include "ui/env.h"
#include "ui/forms.h"
#include "ui/globals.h"
#include "ui/messages.h"
#include "ui/meretez.h"

using namespace std::chrono_literals;

// One implementation, three classes: none of them is a kind of another.
static_assert(!std::is_base_of_v<ui::Kep, ui::Kep1> && !std::is_base_of_v<ui::Kep1, ui::Kep>);
static_assert(!std::is_base_of_v<ui::Kep, ui::Sform> && !std::is_base_of_v<ui::Kep1, ui::Sform>);

namespace {

// The tests dereference the result at once, so a new BaseKind needs its own case here; a value
// outside the three falls through to the null return. With the default tables the form gets no
// session, which keeps the tests that use it away from database files.
std::unique_ptr<ui::FormBase> makeForm(ui::BaseKind kind, ui::Tables tables = ui::Tables::none()) {
    switch (kind) {
    case ui::BaseKind::kep: return std::make_unique<ui::Kep>(nullptr, tables);
    case ui::BaseKind::kep1: return std::make_unique<ui::Kep1>(nullptr, tables);
    case ui::BaseKind::sform: return std::make_unique<ui::Sform>(nullptr, tables);
    }
    return nullptr;
}

// Shared by the data functions that run a test once per kind. The column name has to match the
// variable named in QFETCH, and the type has to be the same.
void addKinds() {
    QTest::addColumn<ui::BaseKind>("kind");
    QTest::newRow("kep") << ui::BaseKind::kep;
    QTest::newRow("kep1") << ui::BaseKind::kep1;
    QTest::newRow("sform") << ui::BaseKind::sform;
}

// A form laid out by hand, as the large forms are.
class PlacedForm : public ui::Kep {
public:
    QPushButton* button;
    QLabel* label;
    // There is no layout, so the children move and resize only if the scaling does it. The font is
    // set on the form after the label exists and the label has none of its own; a check of the
    // label's font therefore shows that the form's scaled font reaches its children.
    PlacedForm() {
        resize(400, 300);
        button = new QPushButton(QStringLiteral("Belép"), this);
        button->setGeometry(20, 250, 80, 24);
        label = new QLabel(QStringLiteral("Cég:"), this);
        label->setGeometry(20, 20, 60, 20);
        QFont f = font();
        f.setPointSize(9);
        setFont(f);
    }
};

// Uses the frame rather than the client area, so a title bar counts towards the centre that is
// compared with the screen's.
QPoint centreOf(const QWidget& w) {
    return w.frameGeometry().center();
}

}  // namespace

Q_DECLARE_METATYPE(ui::BaseKind)

class TestForms : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls init() and cleanup() by name around each data row, not once per class, so every
    // row starts with fresh globals and a zero count.
    void init();
    void cleanup();
    void captionAndIcon_data() { addKinds(); }
    void captionAndIcon();
    void closingRebuildsTheMenu_data();
    void closingRebuildsTheMenu();
    void formsThatCloseInTheirOwnWayKeepTheMenu();
    void loadingPutsTheDefaultReportBack();
    void loadingAppliesTheEnvironment();
    void tooltipsOnSformOnly_data() { addKinds(); }
    void tooltipsOnSformOnly();
    void scalingWhileOpening_data();
    void scalingWhileOpening();
    void largeFormTakesItsFixedSizeBelowOne();
    void formsThatNeverScale();
    void tooLargeAtItsScaleTakesTheLargestThatFits_data();
    void tooLargeAtItsScaleTakesTheLargestThatFits();
    void growsWithWhatItShowsAndScrollsBeyondTheScreen_data();
    void growsWithWhatItShowsAndScrollsBeyondTheScreen();

private:
    // Raised by the hook that init() installs; tests read it to tell how often closing a form
    // asked for a new menu.
    int rebuilds_ = 0;
};

void TestForms::init() {
    ui::g().reset();
    ui::nyithiba();
    rebuilds_ = 0;
    // The hook captures this, so cleanup() takes it away again before the test object can go.
    ui::setMenuRebuildHook([this] { ++rebuilds_; });
}

void TestForms::cleanup() {
    ui::setMenuRebuildHook(nullptr);
    ui::nyithiba();
}

void TestForms::captionAndIcon() {
    QFETCH(ui::BaseKind, kind);
    auto form = makeForm(kind);
    QCOMPARE(form->windowTitle(), QStringLiteral("Dorvan"));
    QVERIFY(!form->windowIcon().isNull());
    QVERIFY(!form->isModal());
    QCOMPARE(form->baseKind(), kind);
}

void TestForms::closingRebuildsTheMenu_data() {
    QTest::addColumn<ui::BaseKind>("kind");
    QTest::addColumn<QString>("how");
    // Three kinds by four ways of closing give twelve rows, named like "kep1 esc".
    for (auto [name, kind] : {std::pair{"kep", ui::BaseKind::kep}, {"kep1", ui::BaseKind::kep1},
                              {"sform", ui::BaseKind::sform}})
        for (const char* how : {"accept", "reject", "close", "esc"})
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(name, how))) << kind << how;
}

void TestForms::closingRebuildsTheMenu() {
    QFETCH(ui::BaseKind, kind);
    QFETCH(QString, how);
    auto form = makeForm(kind);
    auto* button = new ui::Ures(QStringLiteral("Rendben"), form.get());
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    // Opening alone must not count, so that the single rebuild checked at the end can only come
    // from the closing.
    QCOMPARE(rebuilds_, 0);
    if (how == QLatin1String("accept"))
        form->accept();
    else if (how == QLatin1String("reject"))
        form->reject();
    else if (how == QLatin1String("close"))
        form->close();
    else
        QTest::keyClick(button, Qt::Key_Escape);
    QVERIFY(!form->isVisible());
    // Exactly one, not at least one: QDialog's close() itself goes through reject(), so a rebuild
    // attached to both would count twice.
    QCOMPARE(rebuilds_, 1);
}

void TestForms::formsThatCloseInTheirOwnWayKeepTheMenu() {
    ui::Kep picker;
    picker.setRebuildsMenuOnClose(false);
    picker.show();
    picker.close();
    QCOMPARE(rebuilds_, 0);

    // A modal form run with exec() rebuilds when it closes, after its loop has ended.
    ui::Sform modal;
    // The zero timer fires only once exec() has its event loop running, so accept() closes a form
    // that is really open; without it exec() would never return.
    QTimer::singleShot(0, &modal, [&] { modal.accept(); });
    QCOMPARE(modal.exec(), int(QDialog::Accepted));
    // The counter was still 0 after the picker closed, so this one rebuild belongs to the modal
    // form.
    QCOMPARE(rebuilds_, 1);
}

void TestForms::loadingPutsTheDefaultReportBack() {
    ui::ScriptedMessages messages;
    int flagged = 0;
    ui::setErrorHandler([&](const std::exception&) { ++flagged; });
    ui::reportError(std::runtime_error("egy"));
    // First half of the comparison: while the test's own handler is in force the error goes to it
    // and no message appears.
    QCOMPARE(flagged, 1);
    QVERIFY(messages.seen().empty());

    // Constructing the form is the whole action under test. It replaces the test's handler, so the
    // next error leaves flagged at 1 and shows up as one message of kind hiba instead.
    ui::Kep form;
    ui::reportError(db::Error(db::ErrorCode::Damaged, "/adat/ceg.dbf", "A ceg.dbf sérült"));
    QCOMPARE(flagged, 1);
    QCOMPARE(messages.seen().size(), std::size_t(1));
    QCOMPARE(messages.seen()[0].kind, ui::MessageKind::hiba);

    // The message dialogs leave the handler in force alone.
    ui::setErrorHandler([&](const std::exception&) { ++flagged; });
    ui::Uzen dialog(ui::MessageKind::uzen1, {QStringLiteral("x")});
    ui::reportError(std::runtime_error("kettő"));
    // The count goes from 1 to 2 because the handler set just before the dialog was built still
    // receives the error. Had the dialog replaced it as a form does, the count would have stayed
    // at 1.
    QCOMPARE(flagged, 2);
}

void TestForms::loadingAppliesTheEnvironment() {
    auto own = std::make_unique<ui::Sform>(nullptr, ui::Tables::own());
    QVERIFY(own->session() != nullptr);
    QCOMPARE(own->session()->lockRetry(), std::chrono::milliseconds(5s));

    // The session is declared before the form that uses it, so it outlives the form. Its 100 ms
    // retry is deliberately different from the expected 5 s, which proves that constructing the
    // form changes a session handed to it.
    db::Session shared;
    shared.setLockRetry(100ms);
    ui::Kep handed(nullptr, ui::Tables::shared(shared));
    QCOMPARE(handed.session(), &shared);
    QCOMPARE(shared.lockRetry(), std::chrono::milliseconds(5s));

    ui::Kep none;
    QVERIFY(none.session() == nullptr);
}

void TestForms::tooltipsOnSformOnly() {
    QFETCH(ui::BaseKind, kind);
    // The tooltip belongs to the application, not to a form, and hiding it may take effect with a
    // delay. One left from the row before would spoil the check that nothing shows, hence the
    // wait.
    QToolTip::hideText();
    QTRY_VERIFY(!QToolTip::isVisible());
    auto form = makeForm(kind);
    form->resize(300, 200);
    auto* save = new ui::Mentes(form.get());
    save->setGeometry(10, 10, 100, 30);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));

    const QPoint at(20, 15);
    // Sending the help event directly replaces resting the mouse on the button. It carries the
    // position twice, in the button's coordinates and in the screen's.
    QHelpEvent help(QEvent::ToolTip, at, save->mapToGlobal(at));
    QApplication::sendEvent(save, &help);

    if (kind == ui::BaseKind::sform) {
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), QStringLiteral("Mentés"));
    } else {
        QVERIFY(!QToolTip::isVisible());
    }
    QToolTip::hideText();
}

void TestForms::scalingWhileOpening_data() {
    QTest::addColumn<double>("f");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRect>("button");
    QTest::addColumn<int>("points");
    // The design is 400 by 300 with 9-point text. At 1.5 the points come to 13.5 and at 0.5 to
    // 4.5; halves round up, giving 14 and 5.
    QTest::newRow("1 leaves it") << 1.0 << QSize(400, 300) << QRect(20, 250, 80, 24) << 9;
    QTest::newRow("1.5") << 1.5 << QSize(600, 450) << QRect(30, 375, 120, 36) << 14;
    QTest::newRow("0.5") << 0.5 << QSize(200, 150) << QRect(10, 125, 40, 12) << 5;
}

void TestForms::scalingWhileOpening() {
    QFETCH(double, f);
    QFETCH(QSize, size);
    QFETCH(QRect, button);
    QFETCH(int, points);
    ui::g().nagyitas = f;
    PlacedForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.size(), size);
    QCOMPARE(form.button->geometry(), button);
    QCOMPARE(form.label->font().pointSize(), points);
    const QRect screen = form.screen()->availableGeometry();
    // Centred after scaling, not before. A few pixels are allowed because centres are whole
    // numbers and a frame need not divide evenly.
    QVERIFY(qAbs(centreOf(form).x() - screen.center().x()) <= 3);
    QVERIFY(qAbs(centreOf(form).y() - screen.center().y()) <= 3);
    // Shown again later, it is not scaled a second time.
    form.hide();
    form.show();
    QCOMPARE(form.size(), size);
}

void TestForms::largeFormTakesItsFixedSizeBelowOne() {
    ui::g().nagyitas = 0.8;
    ui::Kep browse;
    browse.resize(1010, 660);
    browse.setSmallScaleSize(990, 628);
    ui::Kep record;
    record.resize(860, 540);
    record.setSmallScaleSize(837);
    browse.openingStep();
    record.openingStep();
    // Below 1 the small-scale size replaces the designed one: 990 x 0.8 = 792 and 628 x 0.8 =
    // 502.4, so 502, where the designed 1010 would have given 808. The record form fixes only its
    // width: 837 x 0.8 = 669.6, so 670, while its height comes from the design, 540 x 0.8 = 432.
    QCOMPARE(browse.size(), QSize(792, 502));
    QCOMPARE(record.size(), QSize(670, 432));

    // Above 1 the fixed size plays no part.
    ui::g().nagyitas = 1.5;
    ui::Kep big;
    big.resize(700, 500);
    big.setSmallScaleSize(990, 628);
    big.openingStep();
    QCOMPARE(big.size(), QSize(1050, 750));
}

void TestForms::formsThatNeverScale() {
    ui::g().nagyitas = 1.5;
    PlacedForm form;
    // Has to come before show(), since scaling happens while the form opens.
    form.setScalesItself(false);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.size(), QSize(400, 300));
    QCOMPARE(form.button->geometry(), QRect(20, 250, 80, 24));
}

void TestForms::tooLargeAtItsScaleTakesTheLargestThatFits_data() {
    QTest::addColumn<double>("f");
    QTest::addColumn<QSize>("designed");
    // At the scale asked for, the rows want 1500 x 750, 2000 x 1000, 1200 x 1300 and 1360 x 720.
    // The test expects a smaller scale each time, so it needs a screen on which none of these fits
    // together with its frame.
    QTest::newRow("1.5, too wide") << 1.5 << QSize(1000, 500);
    QTest::newRow("2, too wide") << 2.0 << QSize(1000, 500);
    QTest::newRow("2, too high") << 2.0 << QSize(600, 650);
    QTest::newRow("0.8, larger than the screen at 1") << 0.8 << QSize(1700, 900);
}

void TestForms::tooLargeAtItsScaleTakesTheLargestThatFits() {
    QFETCH(double, f);
    QFETCH(QSize, designed);
    ui::g().nagyitas = f;
    PlacedForm form;
    form.resize(designed);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // The form has taken its scale by now. From here on the expected sizes come from
    // appliedScale(), not from the global.
    ui::g().nagyitas = 1;
    const QRect screen = form.screen()->availableGeometry();
    const QString what = QStringLiteral("%1 x %2 at %3").arg(form.width()).arg(form.height()).arg(form.appliedScale());
    QVERIFY2(screen.contains(form.frameGeometry()), qPrintable(what));
    QVERIFY(form.appliedScale() < f);
    // The largest that fits: it reaches across the screen in one direction, less a frame.
    const bool wide = form.frameGeometry().width() >= screen.width() - 20;
    const bool high = form.frameGeometry().height() >= screen.height() - 60;
    QVERIFY2(wide || high, qPrintable(what));
    // Everything in it scaled by the scale it took.
    QCOMPARE(form.size(), QSize(ui::scaled(designed.width(), form.appliedScale()),
                                ui::scaled(designed.height(), form.appliedScale())));
    QCOMPARE(form.button->geometry(), QRect(ui::scaled(20, form.appliedScale()), ui::scaled(250, form.appliedScale()),
                                            ui::scaled(80, form.appliedScale()), ui::scaled(24, form.appliedScale())));
}

void TestForms::growsWithWhatItShowsAndScrollsBeyondTheScreen_data() {
    QTest::addColumn<double>("f");
    QTest::newRow("1") << 1.0;
    QTest::newRow("0.5") << 0.5;
    QTest::newRow("2") << 2.0;
}

// Rows a form shows later (as the record form shows a status's rows) make it grow, at any scale;
// once it would not fit the screen its contents scroll, and the keyboard brings each box into view.
void TestForms::growsWithWhatItShowsAndScrollsBeyondTheScreen() {
    QFETCH(double, f);
    ui::g().nagyitas = f;
    ui::Kep form;
    auto* column = new QVBoxLayout(&form);
    QList<QLineEdit*> boxes;
    QList<QWidget*> later;
    for (int i = 0; i < 120; ++i) {
        auto* row = new QWidget(&form);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(new ui::Szov(QStringLiteral("Ügyintéző %1:").arg(i), row));
        boxes << new QLineEdit(row);
        h->addWidget(boxes.back());
        column->addWidget(row);
        // Four rows show at first and 116 stay hidden, so the form opens small and has plenty left
        // to outgrow a screen.
        if (i >= 4) {
            row->hide();
            later << row;
        }
    }
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QRect screen = form.screen()->availableGeometry();
    // Null until the contents outgrow the screen; its presence tells the two states apart.
    QVERIFY(!form.scrollArea());
    const int before = form.height();

    // A few more rows: taller, still whole.
    for (int i = 0; i < 4; ++i)
        later[i]->show();
    // The layout reacts to newly shown rows through the event loop, so the height is polled
    // instead of read at once.
    QTRY_VERIFY(form.height() > before);
    QVERIFY(!form.scrollArea());
    QVERIFY(form.layout()->totalMinimumSize().height() <= form.height());

    // All of them: more than the screen holds.
    for (QWidget* row : later)
        row->show();
    QTRY_VERIFY(form.scrollArea());
    // Lets the events still queued after the scroll area appeared run before geometry is measured.
    QTest::qWait(20);
    QVERIFY2(screen.contains(form.frameGeometry()),
             qPrintable(QStringLiteral("%1 x %2").arg(form.frameGeometry().width()).arg(form.frameGeometry().height())));
    QScrollArea* area = form.scrollArea();
    QVERIFY(area->verticalScrollBar()->isVisible() && area->verticalScrollBar()->maximum() > 0);
    // Nothing in it squeezed.
    QVERIFY(area->widget()->height() >= area->widget()->layout()->totalMinimumSize().height());
    QLineEdit* last = boxes.back();
    // The window has to be active for setFocus() to give the box the keyboard focus.
    QApplication::setActiveWindow(&form);
    last->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(last->hasFocus());
    // The box's rectangle in viewport coordinates. It must lie wholly inside the viewport, so a
    // box only partly scrolled into view fails.
    const QRect shown(last->mapTo(area->viewport(), QPoint(0, 0)), last->size());
    QVERIFY2(area->viewport()->rect().contains(shown), qPrintable(QStringLiteral("%1,%2").arg(shown.x()).arg(shown.y())));
}

// The test class is declared in this .cpp, so its moc output is included here; without it the
// slots would have no meta-object and the program would not link.
QTEST_MAIN(TestForms)
#include "tst_forms.moc"
