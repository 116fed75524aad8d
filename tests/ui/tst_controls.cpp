/*
 * Drives the form controls through real focus and key events and checks what a user would see:
 * captions, the red caption of the focused button, Esc, Alt hot keys, display-only boxes, the hint
 * box and the grid header. Most tests build a ButtonForm, show it until its window is active, then
 * send keys and read its count of clicks per button. The fixture resets the global state before
 * each test and counts menu rebuilds through a hook, which it takes out again afterwards.
 */
#include <QHeaderView>
#include <QStandardItemModel>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>

#include "ui/controls.h"
#include "ui/forms.h"
#include "ui/globals.h"

namespace {

// Reads the Active colour group by name, so the answer does not depend on whether the window is
// active at that moment.
QColor captionColour(const QPushButton* b) {
    return b->palette().color(QPalette::Active, QPalette::ButtonText);
}

// A form with one button of every class, each counting how often its own action ran.
struct ButtonForm {
    // The controls are made without a parent; adding them to the form's layout makes them its
    // children, so the form deletes them and nothing here may.
    ui::Kep form;
    ui::Ures* ures = new ui::Ures(QStringLiteral("&Belép"));
    ui::Kilep* kilep = new ui::Kilep;
    ui::Mentes* mentes = new ui::Mentes;
    ui::Uj* uj = new ui::Uj;
    ui::Leir* leir = new ui::Leir;
    QMap<QPushButton*, int> ran;

    ButtonForm() {
        auto* column = new QVBoxLayout(&form);
        // The display-only box sits above the buttons and is left out of buttons(), so the Tab
        // test has a box to pass over.
        column->addWidget(leir);
        for (QPushButton* b : buttons()) {
            column->addWidget(b);
            QObject::connect(b, &QPushButton::clicked, &form, [this, b] { ++ran[b]; });
        }
        leir->setText(QStringLiteral("csak olvasható"));
    }
    // The order matters: it is the order in the layout, and the Esc test picks a button by its
    // index in this list.
    QList<QPushButton*> buttons() const { return {ures, kilep, mentes, uj}; }
    // Keyboard focus needs an active window, so callers verify the result before they send keys.
    bool show() {
        form.show();
        QApplication::setActiveWindow(&form);
        return QTest::qWaitForWindowActive(&form);
    }
};

}  // namespace

class TestControls : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void captionsAndPictures();
    void focusColours();
    void escClosesFormWithoutTheButtonsAction_data();
    void escClosesFormWithoutTheButtonsAction();
    void escReplacedPerButton();
    void altHotKeysPressTheirButton();
    void displayOnlyBoxesTakeNoFocusOrInput();
    void hintBox();
    void gridHeaderShowsBeforeItHasAModel();

private:
    int rebuilds_ = 0;
};

void TestControls::init() {
    ui::g().reset();
    rebuilds_ = 0;
    // The hook holds this test object, hence cleanup() has to clear it.
    ui::setMenuRebuildHook([this] { ++rebuilds_; });
}

void TestControls::cleanup() {
    ui::setMenuRebuildHook(nullptr);
}

void TestControls::captionsAndPictures() {
    ui::Kilep kilep;
    ui::Mentes mentes;
    ui::Uj uj;
    // The ampersand that marks the hot key is removed first, so the test fixes the wording but not
    // which letter is marked.
    QCOMPARE(QString(kilep.text()).remove(QLatin1Char('&')), QStringLiteral("Kilép"));
    QCOMPARE(QString(mentes.text()).remove(QLatin1Char('&')), QStringLiteral("Mentés"));
    QCOMPARE(QString(uj.text()).remove(QLatin1Char('&')), QStringLiteral("Új"));
    QCOMPARE(mentes.toolTip(), QStringLiteral("Mentés"));
    for (QPushButton* b : {static_cast<QPushButton*>(&kilep), static_cast<QPushButton*>(&mentes),
                           static_cast<QPushButton*>(&uj)})
        QVERIFY(!b->icon().isNull());
}

void TestControls::focusColours() {
    ButtonForm f;
    QVERIFY(f.show());
    for (QPushButton* focused : f.buttons()) {
        focused->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(focused->hasFocus());
        // All four captions are checked at every step, so a button that stays red after losing the
        // focus is caught too.
        for (QPushButton* b : f.buttons())
            QCOMPARE(captionColour(b), b == focused ? QColor(255, 0, 0) : QColor(0, 0, 0));
    }
    // Tab moves the red caption along with the focus.
    f.ures->setFocus(Qt::TabFocusReason);
    QTest::keyClick(f.ures, Qt::Key_Tab);
    QVERIFY(f.kilep->hasFocus());
    QCOMPARE(captionColour(f.kilep), QColor(255, 0, 0));
    QCOMPARE(captionColour(f.ures), QColor(0, 0, 0));
}

void TestControls::escClosesFormWithoutTheButtonsAction_data() {
    // An index into ButtonForm::buttons(): 0 is ures and 3 is uj.
    QTest::addColumn<int>("which");
    QTest::newRow("ures") << 0;
    QTest::newRow("kilep") << 1;
    QTest::newRow("mentes") << 2;
    QTest::newRow("uj") << 3;
}

void TestControls::escClosesFormWithoutTheButtonsAction() {
    QFETCH(int, which);
    ButtonForm f;
    bool saved = false;
    // A second handler on the save button, beside the counting one, stands for the form's own
    // saving.
    QObject::connect(f.mentes, &QPushButton::clicked, &f.form, [&] { saved = true; });
    QVERIFY(f.show());
    QPushButton* b = f.buttons()[which];
    b->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(b->hasFocus());

    QTest::keyClick(b, Qt::Key_Escape);

    QVERIFY(!f.form.isVisible());
    // Esc has to end the form as a rejection, and with no click counted on any button, the focused
    // one included.
    QCOMPARE(f.form.result(), int(QDialog::Rejected));
    QVERIFY(!saved);
    for (QPushButton* other : f.buttons())
        QCOMPARE(f.ran.value(other), 0);
    // The form's ordinary closing ran, menu rebuild included.
    QCOMPARE(rebuilds_, 1);
}

// An Esc action set on one button takes the place of closing the form; setting it to null brings
// the closing back. The count stays at 1 after the second Esc, which shows that the old action is
// gone.
void TestControls::escReplacedPerButton() {
    ButtonForm f;
    int replaced = 0;
    f.mentes->setEscAction([&] { ++replaced; });
    QVERIFY(f.show());
    f.mentes->setFocus(Qt::TabFocusReason);
    QTest::keyClick(f.mentes, Qt::Key_Escape);
    QVERIFY(f.form.isVisible());
    QCOMPARE(replaced, 1);
    QCOMPARE(f.ran.value(f.mentes), 0);

    f.mentes->setEscAction(nullptr);
    QTest::keyClick(f.mentes, Qt::Key_Escape);
    QVERIFY(!f.form.isVisible());
    QCOMPARE(replaced, 1);
}

void TestControls::altHotKeysPressTheirButton() {
    ButtonForm f;
    QVERIFY(f.show());
    f.ures->setFocus(Qt::TabFocusReason);
    // A hot key animates the press before it clicks.
    QTest::keyClick(&f.form, Qt::Key_M, Qt::AltModifier);
    // The click arrives only after the animation, so the count is polled rather than read at once.
    QTRY_COMPARE(f.ran.value(f.mentes), 1);
    QTest::keyClick(&f.form, Qt::Key_B, Qt::AltModifier);
    QTRY_COMPARE(f.ran.value(f.ures), 1);
    QCOMPARE(f.ran.value(f.kilep), 0);
}

void TestControls::displayOnlyBoxesTakeNoFocusOrInput() {
    ButtonForm f;
    ui::Ttext* ttext = new ui::Ttext(&f.form);
    QVERIFY(f.show());
    // Both boxes refuse the focus even when it is given by code, and keys sent straight to them
    // leave no text behind.
    for (QLineEdit* box : {static_cast<QLineEdit*>(f.leir), static_cast<QLineEdit*>(ttext)}) {
        box->setFocus(Qt::MouseFocusReason);
        QVERIFY(!box->hasFocus());
        QTest::keyClicks(box, QStringLiteral("xyz"));
        QVERIFY(!box->text().contains(QStringLiteral("xyz")));
    }
    // Tab from the last button wraps to the first button, past the display-only box.
    f.uj->setFocus(Qt::TabFocusReason);
    QTest::keyClick(f.uj, Qt::Key_Tab);
    QVERIFY(f.ures->hasFocus());
}

void TestControls::hintBox() {
    QWidget form;
    ui::F3 hint(&form);
    QVERIFY(hint.isHidden());
    QCOMPARE(hint.text1(), QStringLiteral("F1"));
    QCOMPARE(hint.text2(), QStringLiteral("-  Keresés"));
    hint.setText2(QStringLiteral("- Cégek keresése"));
    QCOMPARE(hint.text2(), QStringLiteral("- Cégek keresése"));
}

// A grid made before its model (every list is) still shows its column headers.
void TestControls::gridHeaderShowsBeforeItHasAModel() {
    // The order is the point here: the grid exists first, and the model with its two labels comes
    // later.
    ui::Grid grid;
    QStandardItemModel model(2, 2);
    model.setHorizontalHeaderLabels({QStringLiteral("Kód"), QStringLiteral("Név")});
    grid.setModel(&model);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    // A header squeezed to nothing would fail here, since its height must reach what its own size
    // hint asks for.
    QVERIFY(grid.headerHeight() >= grid.horizontalHeader()->sizeHint().height());
    QCOMPARE(grid.horizontalHeader()->height(), grid.headerHeight());
}

QTEST_MAIN(TestControls)
#include "tst_controls.moc"
