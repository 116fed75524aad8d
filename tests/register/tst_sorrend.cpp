// The sort dialog over a browse's register: the six orders, the digit box and its highlight.
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include "fixture.h"
#include "register/lista.h"
#include "register/sorrend.h"
#include "register/szures.h"
#include "register/valaszto.h"
#include "ui/controls.h"
#include "ui/messages.h"

namespace {

// The three marks of a chosen option must agree: checked, bold and blue. An option with only some
// of them does not count as highlighted.
bool highlighted(reg::Valaszto* v, int i) {
    QRadioButton* o = v->option(i);
    return o->isChecked() && o->font().bold() &&
           o->palette().color(QPalette::WindowText) == QColor(0, 0, 255);
}

// Gives the number of the one highlighted option, 0 when there is none, and -1 when the display
// contradicts itself: two options highlighted, say 2 and 5, or one that is bold or not black
// without being the chosen one.
int shownAsChosen(reg::Valaszto* v) {
    int found = 0;
    for (int i = 1; i <= v->count(); ++i) {
        if (highlighted(v, i))
            found = found ? -1 : i;
        else if (v->option(i)->font().bold() || v->option(i)->palette().color(QPalette::WindowText) != QColor(0, 0, 0))
            return -1;
    }
    return found;
}

// A register as a browse holds it when the sort dialog opens: ordered by "datum" and standing on
// record 2. The tests compare with these two values to see what the dialog changed. The session is
// declared after the register and so is destroyed before it.
struct Browse {
    regtest::Register r;
    db::Session s;
    db::Cursor* bforg;
    Browse() {
        reg::openRegisterTables(s, r.data);
        bforg = &s.cursor("bforg");
        bforg->setOrder("datum");
        bforg->go(2);   // serial 2
    }
};

}  // namespace

class TestSorrend : public QObject {
    Q_OBJECT
private slots:
    // The register is in "datum" order here, yet the dialog starts on its first option, so
    // pressing the button without choosing sorts by "nagynev". Sorting must leave the cursor on
    // the record it stood on.
    void opensOnTheFirstOrderAndSortsAtOnce() {
        Browse b;
        reg::Sorrend d(b.s);
        d.show();
        QCOMPARE(d.windowTitle(), QStringLiteral("Dorvan"));
        QCOMPARE(d.valaszto()->count(), 6);
        QCOMPARE(d.valaszto()->option(4)->text(),
                 QStringLiteral(" 4.  Bevallás     +    Dátum        +    Ügyfél      "));
        QCOMPARE(d.valaszto()->digitBox()->text(), QStringLiteral("1"));
        QCOMPARE(shownAsChosen(d.valaszto()), 1);
        QTest::mouseClick(d.rendezButton(), Qt::LeftButton);
        QVERIFY(!d.isVisible());
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(b.bforg->order(), std::string("nagynev"));
        QCOMPARE(b.bforg->recno(), 2u);   // still the same return
    }

    void choosingAnOption_data() {
        QTest::addColumn<int>("option");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("report");
        // Options 3 and 4 set different orders but lead to the same report, so the order's tag and
        // the report are checked separately.
        QTest::newRow("3") << 3 << "bkodud" << "bforgb";
        QTest::newRow("4") << 4 << "bkod" << "bforgb";
        QTest::newRow("6") << 6 << "datumud" << "bforgd";
    }
    void choosingAnOption() {
        QFETCH(int, option);
        QFETCH(QString, tag);
        QFETCH(QString, report);
        Browse b;
        reg::Sorrend d(b.s);
        d.show();
        QTest::mouseClick(d.valaszto()->option(option), Qt::LeftButton);
        QCOMPARE(d.valaszto()->digitBox()->text(), QString::number(option));
        QCOMPARE(shownAsChosen(d.valaszto()), option);
        QTest::mouseClick(d.rendezButton(), Qt::LeftButton);
        QCOMPARE(QString::fromStdString(b.bforg->order()), tag);
        QCOMPARE(reg::riport(b.bforg->order(), false), report);
    }

    void aDigitOutsideTheOrdersChangesNothing_data() {
        QTest::addColumn<QString>("digit");
        // 0 and 7 lie directly on either side of the valid 1 to 6, and 9 is the largest digit the
        // box can take.
        for (const char* d : {"0", "7", "9"})
            QTest::newRow(d) << QString::fromLatin1(d);
    }
    void aDigitOutsideTheOrdersChangesNothing() {
        QFETCH(QString, digit);
        Browse b;
        ui::ScriptedMessages m;
        reg::Sorrend d(b.s);
        d.show();
        QApplication::setActiveWindow(&d);
        // Starts from an option other than the first, so that a fall back to option 1 would show.
        QTest::mouseClick(d.valaszto()->option(2), Qt::LeftButton);
        QLineEdit* box = d.valaszto()->digitBox();
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, digit);
        // Full, the box passes the focus on by itself, over the options.
        QCOMPARE(d.rendezButton()->hasFocus(), true);
        QCOMPARE(shownAsChosen(d.valaszto()), 2);
        QCOMPARE(box->text(), digit);
        // The box still holds the digit outside the range. The button then closes the dialog
        // without a message and leaves the order that Browse set.
        QTest::keyClick(d.rendezButton(), Qt::Key_Space);
        QVERIFY(!d.isVisible());
        QCOMPARE(b.bforg->order(), std::string("datum"));
        QCOMPARE(formtest::linesOf(m), QStringList());
    }

    // Both ways out, the button and Esc in the digit box, are tried after an option has been
    // chosen. They share one Browse, so the last check covers both: choosing alone must not sort.
    void leavingWithoutSorting() {
        Browse b;
        {
            reg::Sorrend d(b.s);
            d.show();
            QTest::mouseClick(d.valaszto()->option(5), Qt::LeftButton);
            QTest::mouseClick(d.kilepButton(), Qt::LeftButton);
            QVERIFY(!d.isVisible());
        }
        {
            reg::Sorrend d(b.s);
            d.show();
            QApplication::setActiveWindow(&d);
            QTest::mouseClick(d.valaszto()->option(3), Qt::LeftButton);
            d.valaszto()->digitBox()->setFocus();
            QTest::keyClick(d.valaszto()->digitBox(), Qt::Key_Escape);
            QVERIFY(!d.isVisible());
        }
        QCOMPARE(b.bforg->order(), std::string("datum"));
    }
};

QTEST_MAIN(TestSorrend)
#include "tst_sorrend.moc"
