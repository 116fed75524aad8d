// The list form family, its lazy grid and the code field that opens a list, over a small table.
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "db/db.h"
#include "ui/controls.h"
#include "ui/globals.h"
#include "ui/listform.h"
#include "ui/messages.h"
#include "ui/picker.h"

namespace {

// The rows are in code order and leave out 006, which the tests use as a missing code and as the
// code of a new row. By upper-cased name the order is Kiss, Kormos, Kovács, Kántor, Nagy, Tóth,
// because accented letters sort after the plain ones.
std::vector<std::pair<std::string, std::string>> people() {
    return {{"001", "Kovács Anna"}, {"002", "Nagy Béla"}, {"003", "Kiss Ödön"},
            {"004", "Kormos Gábor"}, {"005", "Tóth Ede"}, {"007", "Kántor Lili"}};
}

// A temporary folder with one table of codes and names, removed with the object. It must therefore
// be declared before the list that opens the table, so that it goes last.
struct Folder {
    QTemporaryDir dir;
    std::string path() const { return dir.path().toStdString() + "/nevek.dbf"; }
    explicit Folder(const std::vector<std::pair<std::string, std::string>>& rows = people()) {
        // The session is local to the constructor, so it is gone before a test opens the table
        // with another.
        db::Session s;
        // Two index tags: code order for opening and after edits, and upper-cased name order for
        // searching.
        db::Cursor& c = s.create(path(), {db::FieldDef::text("kod", 3), db::FieldDef::text("nev", 30)},
                                 {{"kod", "kod"}, {"nagynev", "UPPER(nev)"}});
        for (const auto& [kod, nev] : rows)
            c.append({{"kod", kod}, {"nev", nev}});
    }
};

// A list over the table: the edit form is a recording step that may add a row.
class TestList : public ui::ListForm {
public:
    TestList(const std::string& path, bool tip) : ui::ListForm(nullptr, ui::Tables::own(), tip) {
        // A short lock wait, so that the test with a locked record gets its refusal quickly.
        session()->setLockRetry(std::chrono::milliseconds(50));
        db::Cursor& c = session()->open(path, db::OpenMode::Shared, "nevek");
        ui::ListSetup s;
        s.title = QStringLiteral("Dorvan - NEVEK");
        s.codeTag = "kod";
        s.codeField = "kod";
        s.nameField = "nev";
        s.searchLabel = QStringLiteral("Név:");
        s.newCaption = QStringLiteral("Uj név (Alt+U)");
        s.modifyMissing = QStringLiteral("Válassza ki a módosítandó nevet!");
        s.deleteQuestionEnd = QStringLiteral(" kódú adatot?");
        s.columns = {{QStringLiteral("Kód"), "kod", {}, 4},
                     {QStringLiteral("Név"), {}, [this](const db::Record& r) {
                          ++formatted;
                          return ui::cellText(r, "nev");
                      }, 30}};
        setupList(c, s);
    }
    void editRow(bool uj, const QString& code) override {
        edits << (uj ? QStringLiteral("new") : code.trimmed());
        hiddenWhileEditing = !isVisible();
        if (uj && !addCode.isEmpty())
            table().append({{"kod", addCode.toStdString()}, {"nev", std::string("Zoltán")}});
    }
    // The guard asked on deletion: a code listed in used counts as referred to elsewhere.
    bool inUse(const QString& code) override { return used.contains(code); }
    db::Cursor& t() { return table(); }

    QStringList edits;
    QStringList used;
    QString addCode;
    bool hiddenWhileEditing = false;
    int formatted = 0;
};

// A line per message shown, its lines joined by " / ".
QStringList formtestLines(const ui::ScriptedMessages& m) {
    QStringList out;
    for (const ui::Message& msg : m.seen())
        out << msg.lines.join(QStringLiteral(" / "));
    return out;
}

// At the end of the table there is no row to read, so the name is empty.
QString nameOf(TestList& l) {
    return l.t().eof() ? QString() : QString::fromStdString(l.t().text("nev")).trimmed();
}

// Positions the list before showing it, then waits for an active window and puts the focus in the
// search box, where the key tests start.
void openOn(TestList& l, const QString& start = QString()) {
    l.position(start);
    l.show();
    QApplication::setActiveWindow(&l);
    QVERIFY(QTest::qWaitForWindowActive(&l));
    l.searchBox()->setFocus();
}

}  // namespace

class TestListForm : public QObject {
    Q_OBJECT
private slots:
    void opensOnTheStartingCode_data();
    void opensOnTheStartingCode();
    void searchKeyTable();
    void highlightFollowsTheCurrentRow();
    void gridKeys();
    void arrowsAtTheEnds();
    void modesAndChoosing_data();
    void modesAndChoosing();
    void emptyTable();
    void editsReturnToCodeOrder();
    void deleteMovesOnAndHonoursTheGuard();
    void deleteRefusedByALock();
    void theGridReadsOneScreen();
    void codeFieldRoundTrip_data();
    void codeFieldRoundTrip();
};

void TestListForm::opensOnTheStartingCode_data() {
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("name");
    QTest::newRow("empty: first in code order") << "" << "Kovács Anna";
    QTest::newRow("exact") << "003" << "Kiss Ödön";
    // 006 does not exist, so the list opens on 007.
    QTest::newRow("missing: the next code") << "006" << "Kántor Lili";
    QTest::newRow("trimmed") << " 002 " << "Nagy Béla";
    // No code follows 999; the list falls back to the last row instead of standing past the end.
    QTest::newRow("above every code: the last row") << "999" << "Kántor Lili";
}

void TestListForm::opensOnTheStartingCode() {
    QFETCH(QString, start);
    QFETCH(QString, name);
    Folder f;
    TestList l(f.path(), true);
    openOn(l, start);
    QCOMPARE(nameOf(l), name);
    QCOMPARE(l.t().order(), std::string("kod"));
    // On opening the value is already 27, that of leaving without a choice; only choosing turns it
    // into 13.
    QCOMPARE(ui::g().billkod, 27);
    QCOMPARE(l.aktrek(), l.t().recno());
    QVERIFY(l.searchBox()->hasFocus());
    QVERIFY(l.keres().isEmpty());
}

// Follows one search box through a series of keys, so each step starts from the text and row the
// one before left. Typed letters turn into capitals, and each change of the text looks for the
// first name at or after it, in name order.
void TestListForm::searchKeyTable() {
    Folder f;
    TestList l(f.path(), true);
    openOn(l);
    QLineEdit* box = l.searchBox();
    // K then O: the first name beginning with KO.
    QTest::keyClick(box, Qt::Key_K);
    QCOMPARE(box->text(), QStringLiteral("K"));
    QCOMPARE(nameOf(l), QStringLiteral("Kiss Ödön"));   // KÁNTOR: an accented letter sorts after every plain one
    // The first letter typed switches the table from code order to name order.
    QCOMPARE(l.t().order(), std::string("nagynev"));
    QTest::keyClick(box, Qt::Key_O);
    QCOMPARE(box->text(), QStringLiteral("KO"));
    QCOMPARE(nameOf(l), QStringLiteral("Kormos Gábor"));
    // No name begins with KOZ: the first name after it.
    QTest::keyClick(box, Qt::Key_Z);
    // KORMOS and KOVÁCS both sort before KOZ, and Á sorts after O, so KÁNTOR is next.
    QCOMPARE(nameOf(l), QStringLiteral("Kántor Lili"));
    // Backspace to empty: the first row in name order.
    QTest::keyClick(box, Qt::Key_Backspace);
    QCOMPARE(nameOf(l), QStringLiteral("Kormos Gábor"));
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClick(box, Qt::Key_Backspace);
    QVERIFY(box->text().isEmpty());
    QCOMPARE(nameOf(l), QStringLiteral("Kiss Ödön"));
    // Caret keys search nothing.
    QTest::keyClicks(box, "t");
    QCOMPARE(nameOf(l), QStringLiteral("Tóth Ede"));
    QTest::keyClick(box, Qt::Key_Home);
    // Home searches nothing, but Delete then removes the T. The text has changed, so the empty
    // text searches and gives the first name.
    QTest::keyClick(box, Qt::Key_Delete);
    QVERIFY(box->text().isEmpty());
    QCOMPARE(nameOf(l), QStringLiteral("Kiss Ödön"));
    // A text past every name: the last row.
    QTest::keyClicks(box, "zzz");
    QCOMPARE(box->text(), QStringLiteral("ZZZ"));
    // Nothing sorts at or after ZZZ, so the list must go back to the last row and not stay at the
    // end of the table.
    QCOMPARE(nameOf(l), QStringLiteral("Tóth Ede"));
    QVERIFY(!l.t().eof());
    QCOMPARE(l.aktrek(), l.t().recno());
    QVERIFY(box->hasFocus());
}

// While the search box has the focus, the model itself colours the current row, so the row stays
// visible in a grid that has neither focus nor selection.
void TestListForm::highlightFollowsTheCurrentRow() {
    Folder f;
    TestList l(f.path(), true);
    openOn(l, "002");
    ui::CursorModel* m = l.model();
    auto colourOf = [&](int row, int role) { return m->data(m->index(row, 1), role).value<QColor>(); };
    // A row within the window of rows the model holds, not a record number.
    const int cur = m->currentRow();
    QVERIFY(cur >= 0);
    QCOMPARE(colourOf(cur, Qt::BackgroundRole), QColor(0, 0, 128));
    QCOMPARE(colourOf(cur, Qt::ForegroundRole), QColor(Qt::white));
    // Picks a neighbour that surely differs from the current row.
    const int other = cur == 0 ? 1 : 0;
    QCOMPARE(colourOf(other, Qt::BackgroundRole), QColor(Qt::white));
    QCOMPARE(colourOf(other, Qt::ForegroundRole), QColor(Qt::black));
    QCOMPARE(m->headerData(cur, Qt::Vertical).toString(), QStringLiteral("\u25B6"));
    QVERIFY(l.grid()->selectionModel()->selectedIndexes().isEmpty());
    // The grid with the focus shows its own current row instead.
    l.grid()->setFocus();
    QVERIFY(!m->highlight());
    // With the highlight off the model gives no colour at all, which leaves the drawing to the
    // grid; its current index must be on the same row.
    QVERIFY(!colourOf(cur, Qt::BackgroundRole).isValid());
    QCOMPARE(l.grid()->currentIndex().row(), cur);
}

// A walk through the keys, each step resting on the one before. It starts in code order on 001, so
// the first Down leads to 002.
void TestListForm::gridKeys() {
    Folder f;
    TestList l(f.path(), true);
    openOn(l);
    QTest::keyClick(l.searchBox(), Qt::Key_Down);
    QVERIFY(l.grid()->hasFocus());
    QCOMPARE(nameOf(l), QStringLiteral("Nagy Béla"));
    // Moving through the grid writes the capitalised name of the row into the search box.
    QCOMPARE(l.keres(), QStringLiteral("NAGY BÉLA"));
    // Zero and the full stop start nothing.
    QTest::keyClick(l.grid(), Qt::Key_0);
    QTest::keyClick(l.grid(), Qt::Key_Period);
    QVERIFY(l.grid()->hasFocus());
    QCOMPARE(nameOf(l), QStringLiteral("Nagy Béla"));
    // A letter goes to the search box alone and searches.
    QTest::keyClick(l.grid(), Qt::Key_T);
    QVERIFY(l.searchBox()->hasFocus());
    QCOMPARE(l.keres(), QStringLiteral("T"));
    // The letter replaces the name that stood there, and the caret stands behind it, ready for the
    // next one.
    QCOMPARE(l.searchBox()->cursorPosition(), 1);
    QCOMPARE(nameOf(l), QStringLiteral("Tóth Ede"));
    // Down in the grid moves on and names the row; Tab empties the box.
    QTest::keyClick(l.searchBox(), Qt::Key_Up);
    // The search for T left the table in name order, where Nagy stands just before Tóth.
    QCOMPARE(nameOf(l), QStringLiteral("Nagy Béla"));
    QTest::keyClick(l.grid(), Qt::Key_Down);
    QCOMPARE(nameOf(l), QStringLiteral("Tóth Ede"));
    QCOMPARE(l.keres(), QStringLiteral("TÓTH EDE"));
    QTest::keyClick(l.grid(), Qt::Key_Tab);
    QVERIFY(l.searchBox()->hasFocus());
    QVERIFY(l.keres().isEmpty());
    // Enter from the grid acts as in the box: modify in maintenance mode.
    l.grid()->setFocus();
    QTest::keyClick(l.grid(), Qt::Key_Return);
    // The table is still on Tóth Ede, whose code is 005.
    QCOMPARE(l.edits, QStringList{QStringLiteral("005")});
}

// An arrow at either end leaves the row as it is but still takes the focus from the search box to
// the grid.
void TestListForm::arrowsAtTheEnds() {
    Folder f;
    TestList l(f.path(), true);
    openOn(l);
    QTest::keyClick(l.searchBox(), Qt::Key_Up);
    QCOMPARE(nameOf(l), QStringLiteral("Kovács Anna"));
    QVERIFY(l.grid()->hasFocus());
    l.searchBox()->setFocus();
    // Goes past every name, which puts the list on the last row in name order.
    QTest::keyClicks(l.searchBox(), "zz");
    QTest::keyClick(l.searchBox(), Qt::Key_Down);
    QCOMPARE(nameOf(l), QStringLiteral("Tóth Ede"));
    QVERIFY(l.grid()->hasFocus());
    QTest::keyClick(l.grid(), Qt::Key_Down);
    QCOMPARE(nameOf(l), QStringLiteral("Tóth Ede"));
}

void TestListForm::modesAndChoosing_data() {
    QTest::addColumn<bool>("tip");
    QTest::addColumn<int>("key");
    // What the list reports to its caller: 13 for a row chosen, 27 for leaving without one.
    QTest::addColumn<int>("billkod");
    QTest::addColumn<int>("edits");
    QTest::newRow("picker, Enter chooses") << false << int(Qt::Key_Return) << 13 << 0;
    QTest::newRow("picker, Esc leaves") << false << int(Qt::Key_Escape) << 27 << 0;
    QTest::newRow("maintenance, Enter modifies") << true << int(Qt::Key_Return) << 27 << 1;
    QTest::newRow("maintenance, Esc leaves") << true << int(Qt::Key_Escape) << 27 << 0;
}

// Runs the same keys in both modes. The list starts on 004, typing "ki" moves it to Kiss Ödön, and
// Enter or Esc then does what the mode says. The code returned is 003 in all four rows, so a
// caller must look at billkod to know whether anything was chosen.
void TestListForm::modesAndChoosing() {
    QFETCH(bool, tip);
    QFETCH(int, key);
    QFETCH(int, billkod);
    QFETCH(int, edits);
    Folder f;
    TestList l(f.path(), tip);
    QCOMPARE(l.modifyButton()->text(), tip ? QStringLiteral("Módosítás (ENTER)") : QStringLiteral("Módosítás (Alt+M)"));
    QCOMPARE(l.exitButton()->text(), tip ? QStringLiteral("Kilépés (ESC)") : QStringLiteral("Kilépés választás nélkül (ESC)"));
    QCOMPARE(l.deleteButton()->isEnabled(), tip);
    QCOMPARE(l.newButton()->text(), QStringLiteral("Uj név (Alt+U)"));
    QCOMPARE(l.searchLabel()->text(), QStringLiteral("Név:"));
    QCOMPARE(l.windowTitle(), QStringLiteral("Dorvan - NEVEK"));
    QString result;
    // run() does not return until the list closes, so the keys are queued first and sent from
    // inside it.
    QTimer::singleShot(0, &l, [&] {
        QCOMPARE(l.chooseButton()->isVisible(), !tip);
        // Esc on a button does nothing.
        QTest::keyClick(l.exitButton(), Qt::Key_Escape);
        QVERIFY(l.isVisible());
        l.searchBox()->setFocus();
        QTest::keyClicks(l.searchBox(), "ki");
        QTest::keyClick(l.searchBox(), Qt::Key(key));
        // Enter in maintenance mode edits and leaves the list open; without this call run() would
        // never return.
        if (l.isVisible())
            l.kilepes();
    });
    result = l.run("004");
    QCOMPARE(ui::g().billkod, billkod);
    QCOMPARE(l.edits.size(), edits);
    // The current row's code, full width, however the list closed.
    QCOMPARE(result, QStringLiteral("003"));
}

// With no rows, modifying and deleting only show a message. Maintenance mode gives two messages
// and the picker one, since its delete button is disabled, which makes the three compared at the
// end.
void TestListForm::emptyTable() {
    Folder f(std::vector<std::pair<std::string, std::string>>{});
    ui::ScriptedMessages m;
    for (bool tip : {true, false}) {
        TestList l(f.path(), tip);
        openOn(l);
        QCOMPARE(l.model()->rowCount(), 0);
        l.modifyButton()->click();
        if (tip)
            l.deleteButton()->click();
        QTest::keyClicks(l.searchBox(), "a");
        // A search in an empty table has no last row to fall back on, so it stays at the end.
        QVERIFY(l.t().eof());
        if (!tip) {
            l.chooseButton()->click();
            // Choosing still closes with 13 here, but the code is empty.
            QCOMPARE(ui::g().billkod, 13);
            QVERIFY(l.currentCode().isEmpty());
        }
    }
    QCOMPARE(formtestLines(m),
             QStringList({QStringLiteral("Válassza ki a módosítandó nevet!"), QStringLiteral("Válassza ki a törlendő adatot!"),
                          QStringLiteral("Válassza ki a módosítandó nevet!")}));
}

// Each edit starts from a name search, so the return to code order afterwards is a real change and
// not the order the list opened in.
void TestListForm::editsReturnToCodeOrder() {
    Folder f;
    TestList l(f.path(), false);
    openOn(l);
    QTest::keyClicks(l.searchBox(), "n");
    QCOMPARE(l.t().order(), std::string("nagynev"));
    l.modifyButton()->click();
    QCOMPARE(l.edits, QStringList{QStringLiteral("002")});
    // The list hides while the edit form is up and shows itself again afterwards.
    QVERIFY(l.hiddenWhileEditing);
    QVERIFY(l.isVisible());
    QCOMPARE(l.t().order(), std::string("kod"));
    // Asks the form for its focus widget because the window may not be active again yet;
    // hasFocus() would depend on that.
    QCOMPARE(l.focusWidget(), l.grid());
    // A row added from the picker is current afterwards, and Enter chooses it.
    QApplication::setActiveWindow(&l);
    l.searchBox()->setFocus();
    QTest::keyClicks(l.searchBox(), "t");
    // Makes editRow() add a row with this code, as a clerk would in the edit form.
    l.addCode = QStringLiteral("006");
    l.newButton()->click();
    QCOMPARE(l.t().order(), std::string("kod"));
    QCOMPARE(l.currentCode(), QStringLiteral("006"));
    // The search box takes the name of the new row, which shows that the list moved to it.
    QCOMPARE(l.keres(), QStringLiteral("ZOLTÁN"));
    QTest::keyClick(l.grid(), Qt::Key_Return);
    QCOMPARE(ui::g().billkod, 13);
}

// Three deletions in a row: 005 is refused because it is in use, 007 is kept after a no, and then
// 007 is really deleted. The answer is set before each click, as the question comes up during it.
void TestListForm::deleteMovesOnAndHonoursTheGuard() {
    Folder f;
    ui::ScriptedMessages m;
    TestList l(f.path(), true);
    l.used << QStringLiteral("005");
    openOn(l, "005");
    m.answer(true);
    // The question comes first and the guard is asked only after the yes, hence two messages for
    // this one click.
    l.deleteButton()->click();   // used: stays
    QCOMPARE(l.currentCode(), QStringLiteral("005"));
    m.answer(false);
    QTest::keyClick(l.grid(), Qt::Key_Down);
    l.deleteButton()->click();   // answered no
    QCOMPARE(l.currentCode(), QStringLiteral("007"));
    m.answer(true);
    l.deleteButton()->click();   // the last row: the new last row
    // Nothing follows 007, so the list steps back to 005.
    QCOMPARE(l.currentCode(), QStringLiteral("005"));
    QVERIFY(l.grid()->hasFocus());
    // The question has an empty second line, which is why its text ends in " / ".
    QCOMPARE(formtestLines(m), QStringList({QStringLiteral("Biztosan törölni szeretné a 005 kódú adatot? / "),
                                            QStringLiteral("Az adat nem törölhető, szerepel más helyen is!"),
                                            QStringLiteral("Biztosan törölni szeretné a 007 kódú adatot? / "),
                                            QStringLiteral("Biztosan törölni szeretné a 007 kódú adatot? / ")}));
    l.t().setOrder("kod");
    QVERIFY(!l.t().seek("007"));
    // Six rows less the one deleted.
    QCOMPARE(l.t().count(), 5u);
}

void TestListForm::deleteRefusedByALock() {
    Folder f;
    ui::ScriptedMessages m;
    TestList l(f.path(), true);
    openOn(l, "002");
    db::Session other;
    db::Cursor& o = other.open(f.path(), db::OpenMode::Shared, "o");
    // Record 2 is code 002, because the rows were added in code order. The lock belongs to another
    // session, as if another user had the row open.
    QVERIFY(o.lockRecord(2));
    m.answer(true);
    l.deleteButton()->click();
    QCOMPARE(formtestLines(m).last(), QStringLiteral("Az adatot más felhasználó használja!"));
    QCOMPARE(l.currentCode(), QStringLiteral("002"));
    o.unlockAll();
    // Read through the other session after its lock is released, to see that the row itself was
    // left alone and not just the screen.
    QVERIFY(o.go(2) && !o.deleted());
}

// Counts how often the name column is formatted to show that the work depends on the height of the
// grid and not on the 5000 rows.
void TestListForm::theGridReadsOneScreen() {
    std::vector<std::pair<std::string, std::string>> many;
    // Codes keep only the last three digits, so 4999 gets "999" and codes repeat; the five-digit
    // names are unique, and the test searches by those.
    for (int i = 0; i < 5000; ++i)
        many.push_back({QString::number(i).rightJustified(3, '0').right(3).toStdString(),
                        "Név " + QString::number(i).rightJustified(5, '0').toStdString()});
    Folder f(many);
    TestList l(f.path(), false);
    openOn(l);
    const int page = l.model()->pageRows();
    QVERIFY(page > 0 && page < 100);
    // Leaves out what opening the list cost.
    l.formatted = 0;
    QTest::keyClicks(l.searchBox(), "nÉv 025");
    // The first name beginning with NÉV 025 is number 02500, typed here in mixed case.
    QCOMPARE(nameOf(l), QStringLiteral("Név 02500"));
    QTest::keyClick(l.searchBox(), Qt::Key_Down);
    QTest::keyClick(l.grid(), Qt::Key_PageDown);
    QTest::keyClick(l.grid(), Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(nameOf(l), QStringLiteral("Név 04999"));
    // Every step reads one window of rows, never the table.
    QVERIFY2(l.formatted <= 12 * 2 * page, qPrintable(QString::number(l.formatted)));
    // The model reports the rows of its window, not those of the table.
    QCOMPARE(l.model()->rowCount(), page);
}

void TestListForm::codeFieldRoundTrip_data() {
    QTest::addColumn<int>("billkod");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("name");
    QTest::newRow("chosen: 13") << 13 << "005" << "Tóth Ede";
    // Leaving the list keeps the two characters typed and fills in no name.
    QTest::newRow("left: 27") << 27 << "00" << "";
}

void TestListForm::codeFieldRoundTrip() {
    QFETCH(int, billkod);
    QFETCH(QString, field);
    QFETCH(QString, name);
    Folder f;
    db::Session caller;
    // The lookup searches by code, so the caller's table is put in code order first.
    caller.open(f.path(), db::OpenMode::Shared, "nevek").setOrder("kod");
    QString started;
    bool validatedWhileOpen = false;
    int checks = 0;
    QWidget form;
    auto* code = new ui::CodeField(&form);
    auto* nameBox = new QLineEdit(&form);
    auto* next = new QLineEdit(&form);
    auto* hint = new ui::F3(&form);
    // The list is registered by name, and this function refers to local variables, so the name is
    // cleared again at the end of the test.
    ui::registerList("tesztlista", [&](const QString& start, bool mode, QWidget*, db::Session*) {
        started = start;
        // Also set when the field asks for maintenance mode, as it has to open the list as a
        // picker.
        validatedWhileOpen = checks > 0 || mode;
        // The list takes the focus and gives it back: leaving while it is open runs nothing.
        next->setFocus(Qt::TabFocusReason);
        code->setFocus(Qt::ActiveWindowFocusReason);
        ui::g().billkod = billkod;
        // The same code comes back in both rows, so the field must decide by billkod and not by
        // the result.
        return QStringLiteral("005");
    });
    code->setList("tesztlista");
    code->setLookup(caller, "nevek", "kod");
    code->copy("nev", nameBox);
    code->setHint(hint);
    code->setNext(next);
    code->setCheck([&] { ++checks; });
    form.show();
    QApplication::setActiveWindow(&form);
    QVERIFY(QTest::qWaitForWindowActive(&form));
    code->setFocus();
    QVERIFY(hint->isVisible());
    QTest::keyClicks(code, "00");
    QTest::keyClick(code, Qt::Key_F1);
    QCOMPARE(started, QStringLiteral("00"));
    QVERIFY(!validatedWhileOpen);
    QCOMPARE(code->text(), field);
    QCOMPARE(nameBox->text(), name);
    QCOMPARE(next->hasFocus(), billkod == 13);
    // The hint belongs to the field with the focus, so it goes away when the focus moves on.
    QCOMPARE(hint->isVisible(), billkod != 13);
    // Neither the focus changes while the list was open nor the move to the next box may run the
    // check.
    QCOMPARE(checks, 0);
    if (billkod == 13)
        QCOMPARE(QString::fromStdString(caller.cursor("nevek").text("kod")), QStringLiteral("005"));
    // Leaving the field by hand runs its check.
    code->setFocus();
    next->setFocus(Qt::TabFocusReason);
    // One leave by hand gives one check, in both rows.
    QCOMPARE(checks, 1);
    ui::registerList("tesztlista", nullptr);
}

QTEST_MAIN(TestListForm)
#include "tst_listform.moc"
