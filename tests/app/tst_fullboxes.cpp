// Every code and digit box of every form passes the focus on by itself once its last character is
// typed.
#include <QLineEdit>
#include <QtTest>

#include <algorithm>

#include "everyform.h"

using namespace everyform;

namespace {

// The boxes of codes, digits, serials and dates: a mask, or room for at most ten characters.
// Names, paths and free texts are longer.
bool codeOrDigits(const QLineEdit* e) {
    return e->isVisible() && e->isEnabled() && !e->isReadOnly() && e->focusPolicy() != Qt::NoFocus &&
           (!e->inputMask().isEmpty() || e->maxLength() <= 10);
}

QString nameOf(const QLineEdit* e) {
    return e->objectName().isEmpty() ? QStringLiteral("%1 at %2,%3").arg(e->metaObject()->className()).arg(e->x()).arg(e->y())
                                     : e->objectName();
}

}  // namespace

class TestFullBoxes : public QObject {
    Q_OBJECT
private slots:
    void passTheFocusOn_data() { addForms(); }
    void passTheFocusOn();
};

// Each box is filled with digits, or letters where it takes no digits. Once full it is left,
// unless its leaving check holds the focus and says why.
void TestFullBoxes::passTheFocusOn() {
    QFETCH(Make, make);
    Opened o(make);
    QVERIFY(o.form && o.form->isActiveWindow());
    ui::ScriptedMessages& m = o.m;
    QList<QLineEdit*> boxes = o.form->findChildren<QLineEdit*>();
    boxes.removeIf([](const QLineEdit* e) { return !codeOrDigits(e); });
    // From the last: a code whose leaving check holds the focus then keeps no box after it from
    // being tried. A box the form does not let the focus into yet (the tax year of the selection
    // before a company code is accepted) is its own form's test.
    std::reverse(boxes.begin(), boxes.end());
    int tried = 0;
    for (QLineEdit* box : boxes) {
        box->setFocus(Qt::TabFocusReason);
        if (!box->hasFocus())
            continue;
        ++tried;
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Backspace);
        m.clear();
        for (int i = 0; i < 12 && box->hasFocus() && m.seen().empty(); ++i) {
            const QString before = box->text();
            QTest::keyClick(box, '1');
            if (box->text() == before && box->hasFocus())
                QTest::keyClick(box, Qt::Key_A);
        }
        QVERIFY2(!box->hasFocus() || !m.seen().empty(), qPrintable(nameOf(box) + " holds \"" + box->text() + "\""));
    }
    QVERIFY(tried > 0 || boxes.isEmpty());
}

QTEST_MAIN(TestFullBoxes)
#include "tst_fullboxes.moc"
