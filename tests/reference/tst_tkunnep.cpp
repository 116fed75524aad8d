/*
 * Tests the date list editor in its two uses, holidays in unnepn and working days at weekends in
 * munkan, chosen by the description passed to Tkunnep. A test fills an Office, shows the form with
 * showForm(), edits through typeCell() and the buttons, then compares shown(), the grid's rows,
 * with stored(), the table's rows. The two differ while edits are pending and where the grid has a
 * blank row. Most attention goes to the ways of leaving: saving, the question on exit, Esc, and a
 * table that another session holds or has changed.
 */
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include "reference/datumtabla.h"
#include "reference/naptar.h"
#include "reference/tkunnep.h"
#include "reftest.h"
#include "ui/messages.h"

using reference::Tkunnep;
using reftest::D;
using reftest::Office;
using reftest::typeCell;

namespace {

// Activates the window as well as showing it, because a widget receives keyboard focus only in the
// active window and the focus test checks hasFocus().
void showForm(QWidget& f) {
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    f.activateWindow();
}

// Reads the grid's model, blank rows included, so an empty list appears as one empty string.
QStringList shown(const Tkunnep& f) {
    return reference::oszlop(*f.grid()->datumModel());
}

// Reads the table itself and not the form, so edits that are still pending do not appear.
QStringList stored(const Office& o, const std::string& table) {
    QStringList out;
    for (const auto& s : o.rows(table))
        out << QString::fromStdString(s);
    return out;
}

// Compared with the output of linesOf(), so the slash and the blank at the end belong to the
// expected text.
const QString kKerdes = QStringLiteral("Menti a változásokat? / ");

}  // namespace

// The slots run in this order, but each test creates its own Office, so the lists do not carry
// over from one test to the next.
class TestTkunnep : public QObject {
    Q_OBJECT
private slots:
    void showsItsTexts_data();
    void showsItsTexts();
    void emptyListAsksAndStoresNothing();
    void savesTypedDatesInTheirOrder();
    void exitQuestionCommitsOrReverts_data();
    void exitQuestionCommitsOrReverts();
    void escOnAButtonLeavesTheListAsItWas();
    void typedListsMoveTheFrequencyDates();
    void tableHeldExclusivelyDoesNotOpen();
    void anotherUsersSaveIsNotOverwrittenUnasked();
    void noButtonIsTheDefaultWhileTheGridHasTheFocus();
};

// The first three texts are labels and the fourth is the grid's column header; showsItsTexts()
// relies on those positions.
void TestTkunnep::showsItsTexts_data() {
    QTest::addColumn<bool>("unnep");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("tkunnep") << true
                             << QStringList{"Ünnepnapok", "Sorolja fel az aktuális év ünnepnapjait!",
                                            "Figyeljen oda a következő év elejére is (12 havi bevallások)!",
                                            "Ünnepnapok"};
    QTest::newRow("tkmunka") << false
                             << QStringList{"Hétvégére eső munkanapok",
                                            "Sorolja fel az aktuális év hétvégére eső munkanapjait!",
                                            "Figyeljen oda a következő év elejére is (12 havi bevallások)!",
                                            "Munkanapok"};
}

void TestTkunnep::showsItsTexts() {
    QFETCH(bool, unnep);
    QFETCH(QStringList, texts);
    Office o;
    Tkunnep f(unnep ? reference::unnepnapok() : reference::munkanapok());
    showForm(f);
    QStringList labels;
    for (QLabel* l : f.findChildren<QLabel*>())
        labels << l->text();
    for (int i = 0; i < 3; ++i)
        QVERIFY2(labels.contains(texts[i]), qPrintable(texts[i]));
    QCOMPARE(f.grid()->model()->headerData(0, Qt::Horizontal).toString(), texts[3]);
    // The ampersand marks a button's shortcut letter and is removed so that its place does not
    // matter to the check.
    QCOMPARE(f.mentesButton()->text().remove('&'), QStringLiteral("Mentés"));
    QCOMPARE(f.kilepButton()->text().remove('&'), QStringLiteral("Kilép"));
    QCOMPARE(f.aktualisButton()->text(), QStringLiteral("Aktuális sor törlése"));
    QCOMPARE(f.osszesButton()->text(), QStringLiteral("Összes sor törlése"));
}

// An empty list asks on exit even though nothing was typed, unlike a filled list left unchanged.
// Answering yes must still store nothing, because the single row in the grid is blank.
void TestTkunnep::emptyListAsksAndStoresNothing() {
    Office o;
    ui::ScriptedMessages m;
    m.answer(true);
    Tkunnep f(reference::unnepnapok());
    showForm(f);
    QCOMPARE(shown(f), QStringList{QString()});
    QTest::mouseClick(f.kilepButton(), Qt::LeftButton);
    QCOMPARE(formtest::linesOf(m), QStringList{kKerdes});
    QCOMPARE(m.seen()[0].kind, ui::MessageKind::uzen22i);
    QVERIFY(!f.isVisible());
    QVERIFY(o.rows("unnepn").empty());
}

// These lists keep the order of typing and allow repeats, where the frequency form sorts its dates
// and stores a repeated one once. The date already stored stays first and the new ones follow it.
void TestTkunnep::savesTypedDatesInTheirOrder() {
    Office o;
    o.add("munkan", {{"mnap", D("2019.12.14")}});
    {
        ui::ScriptedMessages m;
        Tkunnep f(reference::munkanapok());
        showForm(f);
        reference::DatumTabla* g = f.grid();
        QCOMPARE(shown(f), QStringList{"2019.12.14"});
        // Down on the last row opens a blank one, so the typing below adds dates and leaves
        // 2019.12.14 alone.
        QTest::keyClick(g, Qt::Key_Down);
        typeCell(g, QStringLiteral("20190810"));
        typeCell(g, QStringLiteral("20190810"));   // twice: stored twice
        typeCell(g, QStringLiteral("20190105"));
        QCOMPARE(shown(f), (QStringList{"2019.12.14", "2019.08.10", "2019.08.10", "2019.01.05", ""}));
        QTest::mouseClick(f.mentesButton(), Qt::LeftButton);
        QVERIFY(m.seen().empty());
        QVERIFY(!f.isVisible());
    }
    QCOMPARE(stored(o, "munkan"), (QStringList{"2019.12.14", "2019.08.10", "2019.08.10", "2019.01.05"}));
    // A second form reads the table back. It shows four rows where the first showed five, as the
    // blank row at the end was not stored.
    Tkunnep again(reference::munkanapok());
    showForm(again);
    QCOMPARE(shown(again), (QStringList{"2019.12.14", "2019.08.10", "2019.08.10", "2019.01.05"}));
    // Every row deleted and saved: the list is empty.
    QTest::mouseClick(again.osszesButton(), Qt::LeftButton);
    QCOMPARE(shown(again), QStringList{QString()});
    QTest::mouseClick(again.mentesButton(), Qt::LeftButton);
    QVERIFY(o.rows("munkan").empty());
}

// In the rows with an edit, the question is expected and the answer decides between the edited
// list and the old one. In the last row no question is expected, so its answer has no effect.
void TestTkunnep::exitQuestionCommitsOrReverts_data() {
    QTest::addColumn<int>("edit");    // 0 a changed row, 1 a deleted row, 2 an added row, 3 nothing
    QTest::addColumn<bool>("igen");
    QTest::addColumn<QStringList>("question");
    QTest::addColumn<QStringList>("after");
    const QStringList before{"2019.12.24", "2019.12.25"};
    QTest::newRow("changed, Igen") << 0 << true << QStringList{kKerdes} << QStringList{"2019.12.23", "2019.12.25"};
    QTest::newRow("changed, Nem") << 0 << false << QStringList{kKerdes} << before;
    QTest::newRow("deleted, Igen") << 1 << true << QStringList{kKerdes} << QStringList{"2019.12.25"};
    QTest::newRow("added, Nem") << 2 << false << QStringList{kKerdes} << before;
    QTest::newRow("added, Igen") << 2 << true << QStringList{kKerdes}
                                 << QStringList{"2019.12.24", "2019.12.25", "2020.01.01"};
    QTest::newRow("nothing") << 3 << true << QStringList{} << before;
}

void TestTkunnep::exitQuestionCommitsOrReverts() {
    QFETCH(int, edit);
    QFETCH(bool, igen);
    QFETCH(QStringList, question);
    QFETCH(QStringList, after);
    Office o;
    o.add("unnepn", {{"unap", D("2019.12.24")}});
    o.add("unnepn", {{"unap", D("2019.12.25")}});
    ui::ScriptedMessages m;
    // The answer is set before the exit click, since the question is answered while that click is
    // being handled.
    m.answer(igen);
    Tkunnep f(reference::unnepnapok());
    showForm(f);
    reference::DatumTabla* g = f.grid();
    // The value 3 matches no case on purpose: the form is left without an edit.
    switch (edit) {
    case 0:
        typeCell(g, QStringLiteral("20191223"));
        g->setCurrentRowIndex(1);   // another, unchanged row current: still a change
        break;
    case 1:
        // The first row is current after opening, so this deletes 2019.12.24 and leaves the 25th.
        QTest::mouseClick(f.aktualisButton(), Qt::LeftButton);
        break;
    case 2:
        g->setCurrentRowIndex(1);
        QTest::keyClick(g, Qt::Key_Down);
        typeCell(g, QStringLiteral("20200101"));
        break;
    }
    QTest::mouseClick(f.kilepButton(), Qt::LeftButton);
    QCOMPARE(formtest::linesOf(m), question);
    QVERIFY(!f.isVisible());
    QCOMPARE(stored(o, "unnepn"), after);
}

// Esc drops the edit without the question that a click on exit would bring. It is tried on both
// buttons because having the focus must not make Esc save or ask.
void TestTkunnep::escOnAButtonLeavesTheListAsItWas() {
    Office o;
    o.add("unnepn", {{"unap", D("2019.12.24")}});
    for (int button = 0; button < 2; ++button) {
        ui::ScriptedMessages m;
        Tkunnep f(reference::unnepnapok());
        showForm(f);
        typeCell(f.grid(), QStringLiteral("20191226"));
        QPushButton* b = button ? f.kilepButton() : f.mentesButton();
        b->setFocus();
        QTest::keyClick(b, Qt::Key_Escape);
        QVERIFY(m.seen().empty());
        QVERIFY(!f.isVisible());
        QCOMPARE(stored(o, "unnepn"), QStringList{"2019.12.24"});
    }
}

// The frequency form's rule sees what the editors saved.
void TestTkunnep::typedListsMoveTheFrequencyDates() {
    Office o;
    {
        Tkunnep f(reference::unnepnapok());
        showForm(f);
        typeCell(f.grid(), QStringLiteral("20190422"));
        QTest::mouseClick(f.mentesButton(), Qt::LeftButton);
    }
    // The session stays open while the second form saves, so the last check also shows that a
    // reader sees new rows without opening the tables again. Both tables are opened for datell().
    db::Session s;
    s.open(o.data + "unnepn");
    s.open(o.data + "munkan");
    QCOMPARE(reference::datell(s, D("2019.04.20")).text(), std::string("2019.04.23"));
    {
        ui::ScriptedMessages m;
        m.answer(true);
        Tkunnep f(reference::munkanapok());
        showForm(f);
        typeCell(f.grid(), QStringLiteral("20190420"));
        // The working day is saved by leaving with a yes to the question, so this way of saving is
        // covered as well as the save button.
        QTest::mouseClick(f.kilepButton(), Qt::LeftButton);
    }
    QCOMPARE(reference::datell(s, D("2019.04.20")).text(), std::string("2019.04.20"));
}

// The constructor reports the busy table itself and leaves loaded() false, so a caller has to ask
// loaded() before showing the form.
void TestTkunnep::tableHeldExclusivelyDoesNotOpen() {
    Office o;
    db::Session other;
    other.open(o.data + "unnepn", db::OpenMode::Exclusive);
    ui::ScriptedMessages m;
    Tkunnep f(reference::unnepnapok());
    QVERIFY(!f.loaded());
    QCOMPARE(formtest::linesOf(m), QStringList{"Az állomány foglalt!"});
}

void TestTkunnep::anotherUsersSaveIsNotOverwrittenUnasked() {
    Office o;
    o.add("unnepn", {{"unap", D("2019.12.24")}});
    ui::ScriptedMessages m;
    // Answers are queued in order: no for the first save, yes for the second.
    m.answer(false).answer(true);
    Tkunnep f(reference::unnepnapok());
    showForm(f);
    typeCell(f.grid(), QStringLiteral("20191226"));
    {
        // The other user's change comes after the form has read the list and before it saves.
        // Changing the stored date to the 25th, while the form holds the 26th, makes it plain
        // whose value is in the table at each check.
        db::Session other;
        db::Cursor& c = other.open(o.data + "unnepn");
        c.goTop();
        c.replace("unap", D("2019.12.25"));
    }
    QTest::mouseClick(f.mentesButton(), Qt::LeftButton);
    QCOMPARE(formtest::linesOf(m),
             QStringList{"A listát közben más felhasználó is módosította! / Menti ennek ellenére a változásokat?"});
    // After a no, both versions survive: the table keeps the other user's 25th and the form stays
    // open with the typed 26th.
    QVERIFY(f.isVisible());
    QCOMPARE(stored(o, "unnepn"), QStringList{"2019.12.25"});
    QCOMPARE(shown(f), QStringList{"2019.12.26"});
    QTest::mouseClick(f.mentesButton(), Qt::LeftButton);
    QVERIFY(!f.isVisible());
    QCOMPARE(stored(o, "unnepn"), QStringList{"2019.12.26"});
}

// Neither row-deleting button wears the default button's frame while the grid has the focus, and
// Enter on the grid deletes nothing.
void TestTkunnep::noButtonIsTheDefaultWhileTheGridHasTheFocus() {
    for (bool unnep : {true, false}) {
        Office o;
        const auto& lista = unnep ? reference::unnepnapok() : reference::munkanapok();
        o.add(lista.table, {{lista.field, D("2019.03.15")}});
        Tkunnep f(lista);
        showForm(f);
        f.grid()->setFocus();
        // Lets pending focus and activation events arrive first, since they can change which
        // button is the default.
        QCoreApplication::processEvents();
        QVERIFY(f.grid()->hasFocus());
        for (QPushButton* b : f.findChildren<QPushButton*>())
            QVERIFY2(!b->isDefault(), qPrintable(b->text()));
        // The stored date in the first row must survive Enter; a default button that deleted the
        // current row would have removed it.
        QTest::keyClick(f.grid(), Qt::Key_Return);
        QCOMPARE(shown(f).first(), QStringLiteral("2019.03.15"));
    }
}

QTEST_MAIN(TestTkunnep)
#include "tst_tkunnep.moc"
