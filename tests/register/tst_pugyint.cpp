/*
 * Drives the form that sets the default clerk, ui::g().pukod, with real key and mouse events
 * against the tables of a temporary office. A code typed in the box is put in upper case and
 * looked up when the focus leaves it, and only "Kiválaszt" with a known code stores it and closes
 * the form. The default is a global that outlives a form, so the tests set or clear it where they
 * depend on it, and a second form opened later starts from what the first one stored. The clerk
 * list behind F1 is replaced by a function that answers at once.
 */
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "office.h"
#include "register/pugyint.h"
#include "register/tkbforg.h"
#include "ui/globals.h"
#include "ui/messages.h"
#include "ui/picker.h"

using formtest::linesOf;
using regtest::Office;

class TestPugyint : public QObject {
    Q_OBJECT
private slots:
    void choosesTheDefaultClerk();
    void aClerkMissingFromTheDataSetIsCleared();
    void f1PicksAClerk();
    void aFullCodePassesTheFocusOn();
};

// Three characters fill the box: the focus goes on to "Kiválaszt" without Enter, and Enter there
// chooses.
void TestPugyint::aFullCodePassesTheFocusOn() {
    Office o;
    db::Session tables;
    ui::ScriptedMessages m;
    ui::g().pukod.clear();
    reg::Pugyint f(tables);
    f.show();
    // Focus moves only in an active window, so without this and the wait the focus checks below
    // would fail whatever the form does.
    QApplication::setActiveWindow(&f);
    QVERIFY(QTest::qWaitForWindowActive(&f));
    f.codeField()->setFocus();
    // Two of the three characters: the box is not full yet and must keep the focus.
    QTest::keyClicks(f.codeField(), QStringLiteral("u0"));
    QVERIFY(f.codeField()->hasFocus());
    QTest::keyClicks(f.codeField(), QStringLiteral("2"));
    QCOMPARE(QApplication::focusWidget(), f.kivalasztButton());
    QCOMPARE(f.codeField()->text(), QStringLiteral("U02"));
    QCOMPARE(f.nameField()->text(), QStringLiteral("Nagy Béla"));
    if (qEnvironmentVariableIsSet("DORVAN_SHOTS"))
        f.grab().save(qEnvironmentVariable("DORVAN_SHOTS") + "/pugyint.png");
    QTest::keyClick(f.kivalasztButton(), Qt::Key_Return);
    QVERIFY(!f.isVisible());
    QCOMPARE(ui::g().pukod, QStringLiteral("U02"));
    QVERIFY(m.seen().empty());
}

// Goes through an empty code, an unknown one and a good one in a single form, then opens a second
// form to see what was kept. "Kiválaszt" must refuse the first two and leave the form open.
void TestPugyint::choosesTheDefaultClerk() {
    Office o;
    db::Session tables;
    ui::ScriptedMessages m;
    {
        reg::Pugyint f(tables);
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        QVERIFY(f.codeField()->text().isEmpty());
        QTest::mouseClick(f.kivalasztButton(), Qt::LeftButton);
        QCOMPARE(linesOf(m), QStringList({"Adja meg az ügyintézőt!"}));
        QVERIFY(f.isVisible());
        QCOMPARE(QApplication::focusWidget(), f.codeField());
        // Drops the message about the empty box, so that the next comparison sees what leaving the
        // box with "U9" says and nothing else.
        m.clear();
        QTest::keyClicks(f.codeField(), QStringLiteral("u9"));
        QTest::keyClick(f.codeField(), Qt::Key_Tab);
        QCOMPARE(f.codeField()->text(), QStringLiteral("U9"));
        QCOMPARE(linesOf(m), QStringList({"Ilyen ügyintéző nincs!"}));
        QTest::mouseClick(f.kivalasztButton(), Qt::LeftButton);
        QVERIFY(f.isVisible() && ui::g().pukod.isEmpty());
        f.codeField()->setFocus();
        f.codeField()->clear();
        QTest::keyClicks(f.codeField(), QStringLiteral("u02"));
        QTest::keyClick(f.codeField(), Qt::Key_Tab);
        QCOMPARE(f.nameField()->text(), QStringLiteral("Nagy Béla"));
        QTest::mouseClick(f.kivalasztButton(), Qt::LeftButton);
        QVERIFY(!f.isVisible());
        QCOMPARE(ui::g().pukod, QStringLiteral("U02"));
    }
    // The session belongs to the caller and outlives the form, so the form has to close the clerk
    // table it opened there. The block above ends the form's life before this check.
    QVERIFY(!tables.isOpen("ugyint"));
    {
        // Another code and "Kilép": the former default stays.
        reg::Pugyint f(tables);
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        QCOMPARE(f.codeField()->text(), QStringLiteral("U02"));
        QCOMPARE(f.nameField()->text(), QStringLiteral("Nagy Béla"));
        f.codeField()->setText(QStringLiteral("U01"));
        QTest::mouseClick(f.kilepButton(), Qt::LeftButton);
        QCOMPARE(ui::g().pukod, QStringLiteral("U02"));
    }
}

void TestPugyint::aClerkMissingFromTheDataSetIsCleared() {
    struct Case {
        const char* what;
        std::function<void()> open;
    };
    Office o;
    db::Session tables;
    ui::ScriptedMessages m;
    // Both forms look the default clerk up, the first as it opens and the second when a status is
    // ticked. Either must clear a code that its clerk table does not have, and without a message.
    const std::vector<Case> cases = {
        {"the default clerk form", [&] {
             reg::Pugyint f(tables);
             QCOMPARE(f.codeField()->text(), QStringLiteral("U77"));
             QVERIFY(f.nameField()->text().isEmpty());
         }},
        {"the record form", [&] {
             reg::Tkbforg f({.uj = true});
             QTest::mouseClick(f.statusRow(reg::kesz).toggle, Qt::LeftButton);
             QVERIFY(f.statusRow(reg::kesz).ukod->text().isEmpty());
         }},
    };
    for (const Case& c : cases) {
        // Set again for each case, because the case before it has just cleared it.
        ui::g().pukod = QStringLiteral("U77");   // chosen in another data set
        c.open();
        QVERIFY2(ui::g().pukod.isEmpty(), c.what);
    }
    QVERIFY(m.seen().empty());
}

QTEST_MAIN(TestPugyint)
#include "tst_pugyint.moc"

// F1 opens the clerk list with the typed code; a choice fills code and name and moves on to
// "Kiválaszt", leaving the list runs no check and changes nothing.
void TestPugyint::f1PicksAClerk() {
    Office o;
    db::Session tables;
    ui::ScriptedMessages m;
    QString started;
    int answer = 13;
    // The function holds references to the locals above, so it must be taken out of the registry
    // at the end of the test, before they go out of scope. It returns "U02" either way: the key
    // code left in billkod, 13 for a choice and 27 for leaving, is what tells the form whether to
    // use it.
    ui::registerList(QStringLiteral("gyugyint"), [&](const QString& start, bool mode, QWidget*, db::Session*) {
        started = start;
        if (mode)
            return QString();   // opened for maintenance: not what a picker asks
        ui::g().billkod = answer;
        return QStringLiteral("U02");
    });
    reg::Pugyint f(tables);
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    f.codeField()->setFocus();
    QTest::keyClicks(f.codeField(), QStringLiteral("x"));
    answer = 27;
    QTest::keyClick(f.codeField(), Qt::Key_F1);
    // The list is started with the typed code, already in upper case.
    QCOMPARE(started, QStringLiteral("X"));
    QCOMPARE(f.codeField()->text(), QStringLiteral("X"));
    QVERIFY(f.nameField()->text().isEmpty());
    answer = 13;
    QTest::keyClick(f.codeField(), Qt::Key_F1);
    QCOMPARE(f.codeField()->text(), QStringLiteral("U02"));
    QCOMPARE(f.nameField()->text(), QStringLiteral("Nagy Béla"));
    QCOMPARE(QApplication::focusWidget(), f.kivalasztButton());
    QVERIFY(m.seen().empty());
    ui::registerList(QStringLiteral("gyugyint"), nullptr);
}
