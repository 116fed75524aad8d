// The four reference lists and the return-type and clerk edit forms over a real data set.
#include <QDir>
#include <QPlainTextEdit>
#include <QStyle>
#include <QtTest>

#include "formtest.h"
#include "reference/lists.h"
#include "reference/tkbevall.h"
#include "store/schema.h"
#include "ui/controls.h"
#include "ui/globals.h"
#include "ui/gridmodel.h"
#include "ui/messages.h"
#include "ui/picker.h"

using formtest::linesOf;
using formtest::OnModal;
using reference::List;
using reference::ReferenceList;
using S = std::string;

namespace {

// A data set for company 001 and year 2019 in a program folder of its own. The constructor also
// points the global state and the current directory at it, which is why tests can open a table by
// its bare name. It has to exist before a list or form is opened.
struct DataSet {
    formtest::ProgramFolder prog;
    std::string folder;
    DataSet() {
        ui::g().pev = 2019;
        folder = prog.dataFolder("001", 2019);
        formtest::makeDataSet(folder);
        QDir::setCurrent(QString::fromStdString(folder));
        ui::g().pkonyv = QString::fromStdString(folder);
    }
    void add(const char* table, const store::Row& row) const {
        db::Session s;
        s.open(folder + table).append(row);
    }
    // The trimmed values of field in the live rows, in record order.
    QStringList column(const char* table, const char* field) const {
        db::Session s;
        db::Cursor& c = s.open(folder + table);
        QStringList out;
        for (bool ok = c.goTop(); ok && !c.eof(); ok = c.skip(1))
            out << QString::fromStdString(c.text(field)).trimmed();
        return out;
    }
};

// Opens a list and runs act on it once it is up; returns the list's result.
QString withList(List which, bool tip, const QString& start, const std::function<void(ReferenceList*)>& act) {
    // The handler must be in place before openReferenceList, which does not return until the list
    // is closed. A failed QCOMPARE inside act leaves only act, so the list is still closed here
    // and the test does not hang. When act has already closed it, for instance by choosing a row,
    // kilepes is not called a second time.
    OnModal<ReferenceList> on([&](ReferenceList* l) {
        act(l);
        if (l->isVisible())
            l->kilepes();
    });
    return reference::openReferenceList(which, start, tip);
}

}  // namespace

// Each test makes its own DataSet and drives real dialogs through their buttons and keys. Messages
// are answered by ScriptedMessages and checked afterwards as lines of text. The values in ui::g()
// are shared by the whole process, so a test sets or produces those it depends on.
class TestLists : public QObject {
    Q_OBJECT
private slots:
    // Runs before every test function and every data row, so edit forms entered by one test do not
    // reach the next.
    void init() { reference::editForms() = {}; }
    void eachListShowsItsTable_data();
    void eachListShowsItsTable();
    void deleteGuards_data();
    void deleteGuards();
    void clientDeleteNeedsTheLinksFileLock();
    void searchBoxNamesTheRowLeftAfterADelete_data();
    void searchBoxNamesTheRowLeftAfterADelete();
    void pickerRoundTripIntoACallerField_data();
    void pickerRoundTripIntoACallerField();
    void tkbevallSaves();
    void tkbevallRefusesDuplicatesAndLockFailures();
    void tkugyintPadsItsCode_data();
    void tkugyintPadsItsCode();
    void tkugyintFromItsList();
    void codeColumnHoldsATenCharacterCode();
};

// One row per list, with the list itself passed as an int. For gybevall firstRow is not compared,
// because the test expects that list to stand on another row.
void TestLists::eachListShowsItsTable_data() {
    QTest::addColumn<int>("which");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("headers");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QStringList>("firstRow");
    QTest::newRow("gybevall") << int(List::gybevall) << "Dorvan     -     BEVALLÁSOK"
                              << QStringList{"Kód", "Bevallás", "Megnevezés"} << "Bevallás neve:"
                              << QStringList{"08", "1908", "Személyi jövedelemadó"};
    QTest::newRow("gyadonem") << int(List::gyadonem) << "Dorvan    -    ADÓNEMEK"
                              << QStringList{"Kód", "Megnevezés", "Bevallás"} << "Adónem:"
                              << QStringList{"103", "Szja", "08"};
    QTest::newRow("gyugyint") << int(List::gyugyint) << "Dorvan     -     ÜGYINTÉZŐK"
                              << QStringList{"Kód", "Név", "Adószám"} << "Ügyintéző neve:"
                              << QStringList{"001", "Kovács Éva", "8123456789"};
    QTest::newRow("gyugyfel") << int(List::gyugyfel) << "Dorvan     -     ÜGYFELEK"
                              << QStringList{"Kód", "Név", "Adószám"} << "Ügyfél neve:"
                              << QStringList{"001", "Alfa Kft.", "12345678-2-42"};
}

void TestLists::eachListShowsItsTable() {
    QFETCH(int, which);
    QFETCH(QString, title);
    QFETCH(QStringList, headers);
    QFETCH(QString, label);
    QFETCH(QStringList, firstRow);
    DataSet d;
    // Code 08 is stored before 01, so record order and code order differ. The list can stand on 01
    // for the start value "0" only if it goes by code.
    d.add("bevall", {{"bkod", S("08")}, {"btipus", S("1908")}, {"brnev", S("Személyi jövedelemadó")}});
    d.add("bevall", {{"bkod", S("01")}, {"btipus", S("1901")}, {"brnev", S("Áfa")}});
    d.add("adonem", {{"ankod", S("103")}, {"annev", S("Szja")}, {"bkod", S("08")}});
    d.add("ugyint", {{"ugyintkod", S("001")}, {"ugyintnev", S("Kovács Éva")}, {"ugyintasz", S("8123456789")}});
    // The tax number is stored as eleven digits and shown in groups: 12345678242 becomes
    // 12345678-2-42.
    d.add("ugyfel", {{"ukod", S("001")}, {"unev", S("Alfa Kft.")}, {"uasz", S("12345678242")}});
    withList(List(which), true, "0", [&](ReferenceList* l) {
        QCOMPARE(l->windowTitle(), title);
        QCOMPARE(l->searchLabel()->text(), label);
        ui::CursorModel* m = l->model();
        QStringList h, row;
        for (int c = 0; c < m->columnCount(); ++c) {
            h << m->headerData(c, Qt::Horizontal).toString();
            // Cells are read from the row the list stands on, not from row 0, so this also checks
            // where the start value led.
            row << m->index(m->currentRow(), c).data().toString();
        }
        QCOMPARE(h, headers);
        if (List(which) == List::gybevall)
            QCOMPARE(row.first(), QStringLiteral("01"));   // "0" stands on the next code
        else
            QCOMPARE(row, firstRow);
        // The current row is marked by its background colour, which the model supplies through
        // BackgroundRole.
        QCOMPARE(m->index(m->currentRow(), 0).data(Qt::BackgroundRole).value<QColor>(), QColor(0, 0, 128));
        // Pictures are saved only when the variable names a folder; an ordinary run writes none.
        if (!qEnvironmentVariableIsEmpty("DORVAN_SHOTS"))
            l->grab().save(qEnvironmentVariable("DORVAN_SHOTS") + "/" + QTest::currentDataTag() + ".png");
    });
}

// The use column names the table, or the field of bforg, that refers to the row about to be
// deleted; empty means nothing does. With stays true the delete must be refused.
void TestLists::deleteGuards_data() {
    QTest::addColumn<int>("which");
    QTest::addColumn<QString>("use");
    QTest::addColumn<bool>("stays");
    QTest::newRow("return type of a tax type") << int(List::gybevall) << "adonem" << true;
    QTest::newRow("return type in the register") << int(List::gybevall) << "bforg" << true;
    QTest::newRow("return type unused") << int(List::gybevall) << "" << false;
    QTest::newRow("tax type with a frequency") << int(List::gyadonem) << "gyak" << true;
    QTest::newRow("tax type of a filed return") << int(List::gyadonem) << "bforgan" << true;
    QTest::newRow("tax type unused") << int(List::gyadonem) << "" << false;
    QTest::newRow("clerk posted the return") << int(List::gyugyint) << "postaukod" << true;
    QTest::newRow("clerk: need not be sent") << int(List::gyugyint) << "nemkelluko" << true;
    QTest::newRow("clerk unused") << int(List::gyugyint) << "" << false;
    QTest::newRow("client in the register") << int(List::gyugyfel) << "bforg" << true;
    // The rows of ugyak do not protect a client: the delete goes through and takes them along.
    QTest::newRow("client with frequencies only") << int(List::gyugyfel) << "ugyak" << false;
}

void TestLists::deleteGuards() {
    QFETCH(int, which);
    QFETCH(QString, use);
    QFETCH(bool, stays);
    DataSet d;
    // Two rows of each table; the one deleted is "B1" (or "002"), the other must never be touched.
    d.add("bevall", {{"bkod", S("A1")}, {"btipus", S("19A1")}});
    d.add("bevall", {{"bkod", S("B1")}, {"btipus", S("19B1")}});
    d.add("adonem", {{"ankod", S("A01")}, {"bkod", S("A1")}});
    // B01 refers to B1 only in the case that tests this link. Otherwise both tax types point to
    // A1, which leaves B1 free to be deleted.
    d.add("adonem", {{"ankod", S("B01")}, {"bkod", S(use == "adonem" ? "B1" : "A1")}});
    d.add("ugyint", {{"ugyintkod", S("001")}});
    d.add("ugyint", {{"ugyintkod", S("002")}});
    d.add("ugyfel", {{"ukod", S("001")}});
    d.add("ugyfel", {{"ukod", S("002")}});
    d.add("ugyak", {{"ukod", S("001")}, {"gyakkod", S("A0101")}});
    // The client in the register gets a frequency row as well, so the last check can show that a
    // refused delete leaves that row in place.
    if (use == "ugyak" || use == "bforg")
        d.add("ugyak", {{"ukod", S("002")}, {"gyakkod", S("B0101")}});
    // This row uses only the codes that are not deleted, so a guard that asks merely whether bforg
    // has rows would wrongly refuse the unused cases.
    d.add("bforg", {{"sszam", 1.0}, {"ukod", S("001")}, {"bkod", S("A1")}, {"keszukod", S("001")}});
    // Only the list under test gets a reference to its second row. For gyugyfel that is client 002
    // with type A1, for gybevall client 001 with type B1.
    if (use == "bforg")
        d.add("bforg", {{"sszam", 2.0}, {"ukod", S(which == int(List::gyugyfel) ? "002" : "001")},
                        {"bkod", S(which == int(List::gybevall) ? "B1" : "A1")}});
    // Here use is itself the field name, so clerk 002 is entered in either postaukod or
    // nemkelluko.
    if (use == "postaukod" || use == "nemkelluko")
        d.add("bforg", {{"sszam", 3.0}, {"ukod", S("001")}, {"bkod", S("A1")}, {use.toStdString(), S("002")}});
    if (use == "gyak")
        d.add("gyak", {{"gyakkod", S("B0101")}, {"ankod", S("B01")}});
    if (use == "bforgan")
        d.add("bforgan", {{"sszam", 1.0}, {"ankod", S("B01")}});

    struct T {
        const char* table;
        const char* field;
        QString code;
    };
    // Indexed by the numeric value of List, so the entries must keep the order gybevall, gyadonem,
    // gyugyint, gyugyfel. The comparisons of which with 0 and 1 below depend on the same
    // numbering.
    const T t[] = {{"bevall", "bkod", "B1"}, {"adonem", "ankod", "B01"}, {"ugyint", "ugyintkod", "002"},
                   {"ugyfel", "ukod", "002"}};
    const T& mine = t[which];
    ui::ScriptedMessages m;
    // One yes, for the question asked before the delete. The refusal that may follow is a plain
    // message and gets no answer here.
    m.answer(true);
    withList(List(which), true, mine.code, [&](ReferenceList* l) {
        // The code was given as the start value, so the list must already stand on the row to
        // delete.
        QCOMPARE(l->currentCode().trimmed(), mine.code);
        l->deleteButton()->click();
        // Where it stands now: on the row itself, or on the new last row.
        QCOMPARE(l->currentCode().trimmed(), stays ? mine.code : QString::fromLatin1(t[which].table == S("bevall") ? "A1" : which == 1 ? "A01" : "001"));
    });
    const QString end = which == 0 ? QStringLiteral(" kódú bevallást?") : QStringLiteral(" kódú adatot?");
    QStringList expected{QStringLiteral("Biztosan törölni szeretné a ") + mine.code + end + QStringLiteral(" / ")};
    if (stays)
        expected << QStringLiteral("Az adat nem törölhető, szerepel más helyen is!");
    QCOMPARE(linesOf(m), expected);
    QCOMPARE(d.column(mine.table, mine.field).contains(mine.code), stays);
    // The size is checked too, so that a delete which also removed the first row would not pass.
    QCOMPARE(d.column(mine.table, mine.field).size(), stays ? 2 : 1);
    // The client's frequency rows share its fate: gone after a delete, still there after a
    // refusal. The row of client 001 is not counted here.
    if (which == int(List::gyugyfel))
        QCOMPARE(d.column("ugyak", "ukod").contains("002"), stays);
}

void TestLists::clientDeleteNeedsTheLinksFileLock() {
    DataSet d;
    d.add("ugyfel", {{"ukod", S("001")}});
    d.add("ugyak", {{"ukod", S("001")}, {"gyakkod", S("A0101")}});
    db::Session other;
    // Another user holds one frequency row of the client. Deleting the client removes those rows
    // too, so this one lock has to stop the whole delete.
    QVERIFY(other.open(d.folder + "ugyak").lockRecord(1));
    ui::ScriptedMessages m;
    m.answer(true);
    withList(List::gyugyfel, true, "", [&](ReferenceList* l) { l->deleteButton()->click(); });
    // Only the last line is compared, since the question before the delete comes first.
    QCOMPARE(linesOf(m).last(), QStringLiteral("Az adatot más felhasználó használja!"));
    // Neither table may change: a client removed without its frequency rows, or the reverse, would
    // be half a delete.
    QCOMPARE(d.column("ugyfel", "ukod"), QStringList{"001"});
    QCOMPARE(d.column("ugyak", "ukod"), QStringList{"001"});
    // The client's own lock was given back.
    QVERIFY(other.open(d.folder + "ugyfel").lockRecord(1));
}

void TestLists::searchBoxNamesTheRowLeftAfterADelete_data() {
    QTest::addColumn<int>("which");
    QTest::newRow("return types") << int(List::gybevall);
    QTest::newRow("tax types") << int(List::gyadonem);
}

// Whatever way the delete is asked for, the box then names the row the list stands on, never the
// row that is gone; with no row left it is empty.
void TestLists::searchBoxNamesTheRowLeftAfterADelete() {
    QFETCH(int, which);
    DataSet d;
    // Both lists go through the same steps; only the table and the names of its code and name
    // fields differ.
    const bool bevall = List(which) == List::gybevall;
    const char* table = bevall ? "bevall" : "adonem";
    const char* code = bevall ? "bkod" : "ankod";
    const char* name = bevall ? "brnev" : "annev";
    const std::vector<std::pair<S, S>> rows = {
        {"A01", "ÁLTALÁNOS FORGALMI ADÓ"}, {"B01", "TÁRSASÁGI ADÓ"}, {"C01", "SZEMÉLYI JÖVEDELEMADÓ"}};
    for (const auto& [c, n] : rows)
        d.add(table, {{code, c}, {name, n}});
    ui::ScriptedMessages m;
    // Three deletes follow, so three yes answers are queued. That none is left at the end proves
    // each delete asked exactly once.
    m.answer(true).answer(true).answer(true);
    withList(List(which), true, "", [&](ReferenceList* l) {
        // Focus and key events need an active window, so the test waits for it before it clicks or
        // types.
        QApplication::setActiveWindow(l);
        QVERIFY(QTest::qWaitForWindowActive(l));
        ui::CursorGrid* g = l->grid();
        // The mouse: a click on B01's row names it, a click on "Törlés (Alt+T)" deletes it.
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(l->model()->index(1, 1)).center());
        QCOMPARE(l->keres(), QStringLiteral("TÁRSASÁGI ADÓ"));
        QTest::mouseClick(l->deleteButton(), Qt::LeftButton);
        if (!qEnvironmentVariableIsEmpty("DORVAN_SHOTS"))
            l->grab().save(qEnvironmentVariable("DORVAN_SHOTS") + "/delete_" + QTest::currentDataTag() + ".png");
        // B01 was the middle row, so the next one, C01, moves up and becomes current.
        QCOMPARE(l->currentCode().trimmed(), QStringLiteral("C01"));
        QCOMPARE(l->keres(), QStringLiteral("SZEMÉLYI JÖVEDELEMADÓ"));
        // The keyboard: Alt+T from the search box on the last row leaves the new last row.
        l->searchBox()->setFocus();
        QTest::keyClick(l->searchBox(), Qt::Key_T, Qt::AltModifier);
        QCOMPARE(l->currentCode().trimmed(), QStringLiteral("A01"));
        QCOMPARE(l->keres(), QStringLiteral("ÁLTALÁNOS FORGALMI ADÓ"));
        // The third delete is asked for from the grid and removes the only row left, so both the
        // current code and the box must be empty.
        QTest::keyClick(l->grid(), Qt::Key_T, Qt::AltModifier);
        QVERIFY(l->currentCode().isEmpty());
        QVERIFY(l->keres().isEmpty());
    });
    QCOMPARE(m.answersLeft(), std::size_t(0));
    QVERIFY(d.column(table, code).isEmpty());
}

// The two ways out of the picker. Enter leaves 13 in billkod and copies code and name to the
// caller; Esc leaves 27, keeps the typed 99 and fills in no name.
void TestLists::pickerRoundTripIntoACallerField_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("billkod");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    QTest::newRow("Enter chooses: 13") << int(Qt::Key_Return) << 13 << "027" << "Kovács Pál";
    QTest::newRow("Esc leaves: 27") << int(Qt::Key_Escape) << 27 << "99" << "";
}

void TestLists::pickerRoundTripIntoACallerField() {
    QFETCH(int, key);
    QFETCH(int, billkod);
    QFETCH(QString, code);
    QFETCH(QString, name);
    DataSet d;
    d.add("ugyint", {{"ugyintkod", S("013")}, {"ugyintnev", S("Nagy Ilona")}});
    d.add("ugyint", {{"ugyintkod", S("027")}, {"ugyintnev", S("Kovács Pál")}});
    reference::registerLists();
    // The caller has a session of its own with the table open, because the field looks up the name
    // there and not in the list's session.
    db::Session caller;
    caller.open("ugyint");
    QWidget form;
    auto* field = new ui::CodeField(&form);
    auto* nameBox = new QLineEdit(&form);
    field->setList("gyugyint");
    field->setLookup(caller, "ugyint", "ugyintkod");
    field->copy("ugyintnev", nameBox);
    // No clerk has this code. It is handed to the picker as its start value and must survive an
    // Esc.
    field->setText("99");
    form.show();
    QApplication::setActiveWindow(&form);
    QVERIFY(QTest::qWaitForWindowActive(&form));
    field->setFocus();
    bool picker = false;
    OnModal<ReferenceList> on([&](ReferenceList* l) {
        // As a picker the list offers a choose button and no delete. The flag also shows that the
        // list opened at all: if the handler never ran, it would stay false and the check below
        // would fail.
        picker = !l->tip() && !l->deleteButton()->isEnabled() && l->chooseButton()->isVisible();
        QCOMPARE(l->currentCode(), QStringLiteral("027"));   // 99: above every code, the last row
        // Typing "ko" searches by name and stays on Kovács Pál, code 027, which Enter then
        // chooses.
        QTest::keyClicks(l->searchBox(), "ko");
        QTest::keyClick(l->searchBox(), Qt::Key(key));
    });
    // F1 opens the list as a modal dialog, so this call returns only after the handler above has
    // closed it, and the results can be checked right away.
    QTest::keyClick(field, Qt::Key_F1);
    QVERIFY(picker);
    QCOMPARE(ui::g().billkod, billkod);
    QCOMPARE(field->text(), code);
    QCOMPARE(nameBox->text(), name);
}

void TestLists::tkbevallSaves() {
    DataSet d;
    db::Session s;
    // The form works on the session it is given, so the table is opened and put in code order
    // beforehand.
    s.open("bevall").setOrder("bkod");
    ui::ScriptedMessages m;
    {
        reference::Tkbevall f(s, true, QString());
        f.show();
        QApplication::setActiveWindow(&f);
        QVERIFY(QTest::qWaitForWindowActive(&f));
        f.kodField()->setFocus();
        QTest::keyClicks(f.kodField(), "ÁFA");
        // Moving the focus off the code field is what fills in the type: "19" followed by the
        // code, here 19ÁFA.
        f.tipusField()->setFocus();
        QCOMPARE(f.tipusField()->text(), QStringLiteral("19ÁFA"));
        f.tipusField()->setText("sajat");
        f.kodField()->setFocus();
        f.rnevField()->setFocus();
        QCOMPARE(f.tipusField()->text(), QStringLiteral("19ÁFA"));   // leaving the code again defaults it again
        f.rnevField()->setText("Általános forgalmi adó");
        f.nevField()->setPlainText("Hosszú név\nkét sorban");
        // At the very start Enter goes to the save button; Up to the short name.
        f.nevField()->setFocus();
        f.nevField()->moveCursor(QTextCursor::Start);
        QTest::keyClick(f.nevField(), Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), f.mentesButton());
        // Saving closes the form as accepted. The block then destroys it, so the second form on
        // the same session starts with the first one gone.
        f.mentesButton()->click();
        QCOMPARE(f.result(), int(QDialog::Accepted));
    }
    // A save that succeeds shows no message.
    QCOMPARE(linesOf(m), QStringList());
    QCOMPARE(d.column("bevall", "btipus"), QStringList{"19ÁFA"});
    // The line break in the long name must come back from the table unchanged.
    QCOMPARE(d.column("bevall", "bnev"), QStringList{"Hosszú név\nkét sorban"});
    // An existing row: the code cannot be edited, the type is not defaulted, an unchanged save passes.
    reference::Tkbevall e(s, false, "ÁFA");
    QVERIFY(!e.kodField()->isEnabled());
    QCOMPARE(e.rnevField()->text(), QStringLiteral("Általános forgalmi adó"));
    // The row's own code and type are in the table already, so the duplicate checks must not count
    // the row being edited.
    e.mentesButton()->click();
    QCOMPARE(e.result(), int(QDialog::Accepted));
    QCOMPARE(linesOf(m), QStringList());
}

void TestLists::tkbevallRefusesDuplicatesAndLockFailures() {
    DataSet d;
    // The stored type is empty on purpose: a new form whose type was not filled in then collides
    // with it.
    d.add("bevall", {{"bkod", S("01")}, {"btipus", S("")}});
    db::Session s;
    s.open("bevall").setOrder("bkod");
    ui::ScriptedMessages m;
    reference::Tkbevall f(s, true, QString());
    // The form is never shown and setText moves no focus, so the type is not filled in from the
    // code and stays empty for the first save.
    f.kodField()->setText("02");
    f.mentesButton()->click();           // two empty types
    f.tipusField()->setText("1902");
    f.kodField()->setText("01");
    f.mentesButton()->click();           // an existing code
    f.kodField()->setText("");
    f.mentesButton()->click();
    // The three saves in order: code 02 with a second empty type, type 1902 with the existing code
    // 01, and no code at all. Each gives exactly one message, and the form can be used again after
    // it.
    QCOMPARE(linesOf(m), (QStringList{"Ilyen bevallás típus már van!", "Ilyen bevalláskód már van!",
                                      "Adja meg a bevallás kódját!"}));
    // A refused header lock: nothing stored, the form keeps what was typed.
    m.clear();
    db::Session other;
    // A new row needs the header lock. While the other session holds it, the save must fail even
    // though code 03 and type 1902 are both free.
    QVERIFY(other.open(d.folder + "bevall").lockHeader());
    f.kodField()->setText("03");
    f.mentesButton()->click();
    QCOMPARE(linesOf(m), QStringList{"Az adatot más felhasználó használja!"});
    QVERIFY(f.mhiba());
    // Result 0 means the form was not accepted, and mhiba reports the failed save.
    QCOMPARE(f.result(), 0);
    QCOMPARE(f.tipusField()->text(), QStringLiteral("1902"));
    QCOMPARE(d.column("bevall", "bkod"), QStringList{"01"});
    // With the lock gone the same button saves what was typed before, without anything being
    // entered again.
    other.closeAll();
    f.mentesButton()->click();
    QCOMPARE(f.result(), int(QDialog::Accepted));
    QCOMPARE(d.column("bevall", "bkod"), (QStringList{"01", "03"}));
}

// Plain digits are filled up with zeros to three places, so 7 becomes 007 and 12 becomes 012.
// Letters become capitals: 1a gives 01A and ab gives AB. 9A is expected to stay as typed.
void TestLists::tkugyintPadsItsCode_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    for (auto [a, b] : {std::pair{"7", "007"}, {"12", "012"}, {"1a", "01A"}, {"ab", "AB"}, {"9A", "9A"}})
        QTest::newRow(a) << QString(a) << QString(b);
}

void TestLists::tkugyintPadsItsCode() {
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    DataSet d;
    db::Session s;
    s.open("ugyint").setOrder("ugyintkod");
    reference::Tkugyint f(s, true, QString());
    f.show();
    QApplication::setActiveWindow(&f);
    QVERIFY(QTest::qWaitForWindowActive(&f));
    f.kodField()->setFocus();
    QTest::keyClicks(f.kodField(), typed);
    // Leaving the code field converts it, so the result can be seen before the save, and the table
    // must then hold the same text.
    f.nevField()->setFocus();
    QCOMPARE(f.kodField()->text(), stored);
    f.mentesButton()->click();
    QCOMPARE(d.column("ugyint", "ugyintkod"), QStringList{stored});
}

void TestLists::tkugyintFromItsList() {
    DataSet d;
    d.add("ugyint", {{"ugyintkod", S("005")}, {"ugyintnev", S("Tóth Ede")}});
    ui::ScriptedMessages m;
    // A duplicate refused, then a new clerk saved from the picker: it is current and Enter chooses it.
    OnModal<reference::Tkugyint> edit([&](reference::Tkugyint* f) {
        f->kodField()->setText("5");
        f->mentesButton()->click();
        f->kodField()->setText("6");
        f->nevField()->setText("Hatos");
        f->mentesButton()->click();
    });
    const QString code = withList(List::gyugyint, false, "", [&](ReferenceList* l) {
        // The click returns once the edit form is closed. The list then stands on the saved clerk,
        // and Enter chooses that row and ends the list.
        l->newButton()->click();
        QTest::keyClick(l->grid(), Qt::Key_Return);
    });
    QCOMPARE(linesOf(m), QStringList{"Ilyen ugyintézőkód már van!"});
    QCOMPARE(code, QStringLiteral("006"));
    // 13 is the same value that Enter leaves when an existing row is chosen.
    QCOMPARE(ui::g().billkod, 13);
    QCOMPARE(d.column("ugyint", "ugyintnev"), (QStringList{"Tóth Ede", "Hatos"}));
}

// A return-type code may take all ten characters, capitals and digits: the "Kód" column shows it
// without cutting it.
void TestLists::codeColumnHoldsATenCharacterCode() {
    // One code mixes digits and letters; the other is ten times W, one of the widest capitals in
    // proportional fonts, so it stands in for the worst case.
    DataSet d;
    const QStringList codes{"1965ABCDEF", "WWWWWWWWWW"};
    for (const QString& c : codes)
        d.add("bevall", {{"bkod", c.toStdString()}, {"btipus", S("havi")}, {"brnev", S("Próba")}});
    withList(List::gybevall, true, codes[0], [&](ReferenceList* l) {
        QTableView* g = l->grid();
        // A cell keeps the style's focus margin plus one pixel free on either side of its text, so
        // the column needs that much beyond the text width.
        const int margin = 2 * (g->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, g) + 1);
        for (const QString& c : codes)
            QVERIFY2(g->fontMetrics().horizontalAdvance(c) + margin <= g->columnWidth(0), qPrintable(c));
    });
}

// The tests open real windows, so they need the main function that creates a QApplication.
QTEST_MAIN(TestLists)
#include "tst_lists.moc"
