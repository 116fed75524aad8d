/*
 * Runs the program's own start-up in a separate program folder and drives it as a user would, then
 * checks tables, menu, messages and the count of users inside a data folder. Run holds the folder
 * and the program: start() builds and starts it, enter() fills in the selection form and choose()
 * triggers a menu entry. Answers to questions are queued in ui::ScriptedMessages before the step
 * that asks, because messages are answered while that step runs. The tests share ui::g() and
 * app::hooks(); cleanup() clears the hooks after a test, and main() supplies the application
 * object.
 */
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QtTest>

#include <filesystem>

#include "app/application.h"
#include "app/program.h"
#include "formtest.h"
#include "reference/torzsat.h"
#include "reference/torzsat1.h"
#include "reference/torzsat2.h"
#include "register/gybforg.h"
#include "register/lbforg.h"
#include "store/belep.h"
#include "ui/ending.h"
#include "store/forms/indexel.h"
#include "store/progtables.h"
#include "store/schema.h"
#include "ui/controls.h"
#include "ui/globals.h"
#include "ui/messages.h"

namespace fs = std::filesystem;
namespace id = app::menuid;
using store::forms::Indexel;

using formtest::linesOf;

namespace {

QStringList allIds() { return app::menuIds(); }

// Keeps the order of app::menuIds(), so a result can be compared with a whole list; a single
// expected id also proves that the others are unavailable.
QStringList availableIds(app::MainMenu& menu) {
    QStringList out;
    for (const QString& i : allIds())
        if (menu.available(i))
            out << i;
    return out;
}

// A start of the program in a program folder of its own.
struct Run {
    // Declared before the program because members are destroyed in reverse order: the program goes
    // first, while its folder object still exists.
    formtest::ProgramFolder prog;
    std::unique_ptr<app::Program> p;
    bool started = false;
    QStringList offers;   // the forms a creation offered, each left without taking anything
    // Replaces hooks the program installed for itself, before its start-up runs.
    std::function<void()> hook;

    // Returns true when the start-up succeeded and the selection form, if there is one, became the
    // active window. The hook has to run between construction and p->start(), since the
    // constructor would otherwise have the last word on app::hooks(). A false result can also mean
    // that the window was not activated in time.
    bool start() {
        p = std::make_unique<app::Program>();
        if (hook)
            hook();
        started = p->start();
        if (started && form()) {
            QApplication::setActiveWindow(form());
            started = QTest::qWaitForWindowActive(form());
        }
        return started;
    }
    // Needs a preceding start(), because it goes through p. After a start-up that gave up it
    // returns null, which some tests check.
    company::Cegvalt* form() const { return p->cegvalt(); }
    std::string folder(const std::string& ckod, int year) const { return prog.dataFolder(ckod, year); }
    // Code and year typed into the selection form, then "Belép".
    void enter(const QString& ckod, int year) {
        // Key presses need the form to be active, and another window may have taken over since
        // start(). A failing QVERIFY here leaves this helper, not the calling test, which runs on
        // with the failure recorded.
        QApplication::setActiveWindow(form());
        QVERIFY(QTest::qWaitForWindowActive(form()));
        form()->codeField()->setFocus();
        // The field may already hold the last company's code; without clearing it the typed code
        // would be mixed with that text.
        form()->codeField()->clear();
        QTest::keyClicks(form()->codeField(), ckod);
        form()->yearField()->setText(QString::number(year));
        // Both watchers have to exist before the click on "Belép": a modal form opened by that
        // click holds it up until the form is closed, so nothing after the click could close it.
        // They go out of scope with this function, so a later form of these types needs a watcher
        // of its own.
        formtest::OnModal<reference::Torzsat1> sample([&](reference::Torzsat1* f) {
            offers << "torzsat1";
            f->tovabbButton()->click();
        });
        formtest::OnModal<reference::Torzsat2> import([&](reference::Torzsat2* f) {
            offers << "torzsat2";
            f->tovabbButton()->click();
        });
        form()->belepButton()->click();
    }
    // Triggers the action directly, without opening its pad. A disabled action ignores the
    // trigger. The handler runs inside this call, so when a modal form is involved the call
    // returns after that form has closed.
    void choose(const QString& menuId) { p->menu().action(menuId)->trigger(); }
};

// Derives the settings table as it was before "figyel" and "novel" by leaving these two out of the
// current schema, so other schema changes are followed without editing this list.
std::vector<db::FieldDef> oldBeallFields() {
    std::vector<db::FieldDef> fields;
    for (const db::FieldDef& f : store::beall().fields)
        if (f.name != "figyel" && f.name != "novel")
            fields.push_back(f);
    return fields;
}

}  // namespace

// Qt Test runs the slots in the order declared here. A slot ending in _data supplies the rows for
// the slot of the same name, which runs once per row, with cleanup() after each run.
class TestProgram : public QObject {
    Q_OBJECT
private slots:
    // The update check at start asks a port where nobody answers, never the maker's server.
    void initTestCase() { qputenv("DORVAN_VERSION_URL", "http://127.0.0.1:1/dorvanverz.txt"); }
    // Hooks set by the tests capture local variables by reference, so they must not outlive the
    // test that installed them.
    void cleanup() { app::hooks() = {}; }
    void firstStartInAnEmptyFolder();
    void settingsUpgrade_data();
    void settingsUpgrade();
    void deletedCompanyIndexIsRebuilt_data();
    void deletedCompanyIndexIsRebuilt();
    void settingsThatCannotBeOpenedEndTheStart();
    void updateCheckAtStart_data();
    void updateCheckAtStart();
    void enteringBringsTheMenuToLife();
    void reindexDialogFromTheMenu();
    void listsScreenBesideTheMenu();
    void exitAsksForTheBackupOnlyWhenAlone_data();
    void exitAsksForTheBackupOnlyWhenAlone();
    void exitEndsTheEventLoop();
    void companySwitch_data();
    void companySwitch();
    void anExceptionInAnEventIsReported();
    void qtDialogsSpeakHungarian();
};

// Starts with no tables at all: the start-up has to create the company list and the settings
// without showing a message, and then wait in the selection form.
void TestProgram::firstStartInAnEmptyFolder() {
    Run r;
    ui::ScriptedMessages m;
    QVERIFY(r.start());
    QVERIFY(m.seen().empty());
    const int year = QDate::currentDate().year();

    // A session separate from the program's reads the tables while the program is still running,
    // so the checks see what was really written to the folder.
    db::Session t;
    db::Cursor& ceg = t.open(r.prog / "ceg.dbf");
    QCOMPARE(ceg.count(), 1u);
    QVERIFY(ceg.goTop());
    QCOMPARE(ceg.text("ckod"), std::string("999"));
    QCOMPARE(QString::fromStdString(ceg.text("cnev")).trimmed(), QStringLiteral("MINTA törzsadatok átvételéhez"));
    QCOMPARE(int(ceg.number("aktev")), year);
    QCOMPARE(ceg.text("aktid"), std::string("01"));
    QCOMPARE(formtest::tagNames(r.prog / "ceg.dbf"), (std::vector<std::string>{"nagynev", "ckod"}));
    db::Cursor& beall = t.open(r.prog / "beall.dbf");
    QCOMPARE(beall.count(), 1u);
    QVERIFY(beall.goTop());
    QCOMPARE(beall.text("meghajt"), std::string("A:"));
    QCOMPARE(beall.text("verzio"), std::string("128"));
    QVERIFY(!beall.logical("modkell"));
    QCOMPARE(QString::fromStdString(beall.text("mentm")).trimmed(), QStringLiteral("C:\\MENTBEV"));
    QCOMPARE(beall.number("mentpr"), 4.0);
    QCOMPARE(QString::fromStdString(beall.text("cegkod")).trimmed(), QString());
    QCOMPARE(beall.number("novel"), 1.0);
    QVERIFY(beall.logical("figyel"));
    QVERIFY(formtest::tagNames(r.prog / "beall.dbf").empty());

    app::MainWindow& w = r.p->window();
    QCOMPARE(w.windowTitle(), QStringLiteral("Dorvan 2019.09  (2026.01.05.)"));
    QVERIFY(w.windowState() & Qt::WindowMaximized);
    QVERIFY(w.isVisible());
    QVERIFY(!(w.windowFlags() & Qt::WindowCloseButtonHint));
    QCOMPARE(w.menuBar(), r.p->menu().bar());
    QCOMPARE(w.menuBar()->actions().size(), qsizetype(app::menuPads().size()));

    // Selecting: the form is open on a blank code, and of the menu only the manual could be chosen.
    QVERIFY(r.form()->isVisible());
    QVERIFY(r.form()->codeField()->text().isEmpty());
    QCOMPARE(r.form()->yearField()->text(), QString::number(year));
    QVERIFY(ui::g().menutilt);
    QCOMPARE(availableIds(r.p->menu()), QStringList{id::kezleir});
    bool manual = false;
    // Replaces the real handler so that the loop below can trigger the manual and just record it.
    // The availability is compared again because setting a handler must not bring other entries to
    // life.
    r.p->menu().setHandler(id::kezleir, [&] { manual = true; });
    QCOMPARE(availableIds(r.p->menu()), QStringList{id::kezleir});
    // The loop includes the exit and the company switch. If a skipped entry ran its handler, the
    // checks below on programEnded(), the form or the messages would show it.
    for (const QString& i : allIds())
        r.choose(i);
    QVERIFY(manual);
    QVERIFY(!ui::programEnded());
    QVERIFY(r.form()->isVisible());
    QVERIFY(m.seen().empty());
}

void TestProgram::settingsUpgrade_data() {
    QTest::addColumn<bool>("held");
    QTest::newRow("nobody else has it") << false;
    QTest::newRow("another instance has it open") << true;
}

// Starts the program on a settings table lacking two fields. When nobody else has the table open,
// the fields are added and the record survives; when it is held, the start still succeeds and the
// table stays as it was.
void TestProgram::settingsUpgrade() {
    QFETCH(bool, held);
    Run r;
    ui::ScriptedMessages m;
    {
        // The inner scope closes this session before the start, so in the first row nobody has the
        // table open.
        db::Session t;
        db::Cursor& c = t.create(r.prog / "beall.dbf", oldBeallFields());
        c.append();
        c.replace({{"meghajt", std::string("A:")}, {"cegkod", std::string("999")}, {"mentpr", 4.0}});
    }
    db::Session other;
    if (held)
        other.open(r.prog / "beall.dbf");
    QVERIFY(r.start());
    QVERIFY(m.seen().empty());
    // The last company is read either way, and until the upgrade the scale is 1.
    QCOMPARE(ui::g().pvkod, QStringLiteral("999"));
    QCOMPARE(r.form()->codeField()->text(), QStringLiteral("999"));
    QCOMPARE(ui::g().nagyitas, 1.0);
    // Releases the other session before the table is read; by then the start-up has already made
    // its choice.
    other.closeAll();
    db::Session t;
    db::Cursor& beall = t.open(r.prog / "beall.dbf");
    QCOMPARE(beall.hasField("figyel"), !held);
    QCOMPARE(beall.hasField("novel"), !held);
    if (!held) {
        const std::vector<db::FieldDef>& f = beall.fields();
        // The new fields must come last, in this order. Names are lowered before comparing, so the
        // case in which the table stores them does not matter.
        QCOMPARE(QString::fromStdString(f[f.size() - 2].name).toLower(), QStringLiteral("figyel"));
        QCOMPARE(QString::fromStdString(f.back().name).toLower(), QStringLiteral("novel"));
        // Width 4 with 2 decimals counts the decimal point too: the scale 1.00 fills the field
        // exactly.
        QCOMPARE(f.back().width, 4);
        QCOMPARE(f.back().decimals, 2);
        QVERIFY(beall.goTop());
        QVERIFY(beall.logical("figyel"));
        QCOMPARE(beall.number("novel"), 1.0);
        QCOMPARE(beall.count(), 1u);
        QCOMPARE(beall.text("cegkod"), std::string("999"));
    }
    // Holds in both rows: the button offers to switch the update search off, so the search counts
    // as on even when the table has no "figyel" field yet.
    QCOMPARE(r.form()->figyelButton()->text(), QStringLiteral("Frissítések keresésének kikapcsolása"));
}

void TestProgram::deletedCompanyIndexIsRebuilt_data() {
    QTest::addColumn<bool>("held");
    QTest::newRow("nobody else has the list") << false;
    QTest::newRow("another instance has it open") << true;
}

// Deletes the index of the company list before the start. The start-up builds it anew with both
// tags, or reports the table when another session holds it, and in either case the selection form
// must still find a company.
void TestProgram::deletedCompanyIndexIsRebuilt() {
    QFETCH(bool, held);
    Run r;
    ui::ScriptedMessages m;
    store::createbe(r.prog.path(), "128", ui::g().pev);
    formtest::addCompany(r.prog.path(), "001", "Első Kft.", 2019);
    formtest::addCompany(r.prog.path(), "002", "Ábécé Bt.", 2020);
    db::Session other;
    if (held)
        other.open(r.prog / "ceg.dbf");
    // The index goes after the other session has opened the list, so that session's own opening is
    // not disturbed by the missing file.
    fs::remove(r.prog / "ceg.cdx");
    QVERIFY(r.start());
    if (held) {
        // Told, and tried again at the next start; the list is still searched by code meanwhile.
        QCOMPARE(linesOf(m), QStringList{QStringLiteral("<hiba>")});
        QVERIFY(m.seen()[0].lines.join(' ').contains("A ceg tábla"));
    } else {
        QVERIFY(m.seen().empty());
        QCOMPARE(formtest::tagNames(r.prog / "ceg.dbf"), (std::vector<std::string>{"nagynev", "ckod"}));
        db::Session t;
        db::Cursor& ceg = t.open(r.prog / "ceg.dbf");
        ceg.setOrder("ckod");
        QVERIFY(ceg.seek("002"));
        QCOMPARE(QString::fromStdString(ceg.text("cnev")).trimmed(), QStringLiteral("Ábécé Bt."));
        ceg.setOrder("nagynev");
        // Keys of this order are in upper case, so the name has to be converted before seeking;
        // accented letters count too, with "Első Kft." sought as "ELSŐ KFT.".
        QVERIFY(ceg.seek(db::upper("Első Kft.")));
        QCOMPARE(ceg.text("ckod"), std::string("001"));
    }
    // Drops the report of the held row, so the last check covers the key presses alone.
    m.clear();
    // A single 1 followed by Return has to find company 001, so the short code is accepted without
    // its leading zeros. This runs in both rows, with and without the rebuilt index.
    QTest::keyClick(r.form()->codeField(), Qt::Key_1);
    QTest::keyClick(r.form()->codeField(), Qt::Key_Return);
    QCOMPARE(r.form()->nameField()->text(), QStringLiteral("Első Kft."));
    QVERIFY(m.seen().empty());
}

void TestProgram::settingsThatCannotBeOpenedEndTheStart() {
    Run r;
    ui::ScriptedMessages m;
    store::createbe(r.prog.path(), "128", ui::g().pev);
    db::Session other;
    // An exclusive opening keeps the program out of the table altogether, unlike the plain opening
    // in settingsUpgrade(), which lets the start go on.
    other.open(r.prog / "beall.dbf", db::OpenMode::Exclusive);
    QVERIFY(!r.start());
    QVERIFY(ui::g().pvege);
    QCOMPARE(linesOf(m), QStringList{QStringLiteral("<hiba>")});
    QVERIFY(m.seen()[0].lines.join(' ').contains("A beall tábla"));
    // The start-up gives up before creating the selection form and the menu bar, so both pointers
    // are null.
    QVERIFY(!r.form());
    QVERIFY(!r.p->menu().bar());
}

// "figyel" is the stored setting and "download" the user's choice; "asked" and "starts" are the
// expected results. The "off" row has download set to true on purpose: if the check ran in spite
// of the setting, the start would end and the row would fail.
void TestProgram::updateCheckAtStart_data() {
    QTest::addColumn<bool>("figyel");
    QTest::addColumn<bool>("download");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("starts");
    QTest::newRow("on, download chosen") << true << true << true << false;
    QTest::newRow("on, not chosen") << true << false << true << true;
    QTest::newRow("off") << false << true << false << true;
}

void TestProgram::updateCheckAtStart() {
    QFETCH(bool, figyel);
    QFETCH(bool, download);
    QFETCH(bool, asked);
    QFETCH(bool, starts);
    Run r;
    ui::ScriptedMessages m;
    store::createbe(r.prog.path(), "128", ui::g().pev);
    {
        db::Session t;
        t.open(r.prog / "beall.dbf").replace("figyel", figyel);
    }
    bool checked = false;
    r.hook = [&] {
        // Stands in for the update form, which hands its result back in pvissza: true means that
        // the download was chosen, and the start-up then returns false.
        app::hooks().frissites = [&] {
            checked = true;
            QVERIFY(!ui::g().pvissza);
            ui::g().pvissza = download;
        };
    };
    // A leftover true from earlier use. The start-up has to clear it before calling the hook, and
    // in the "off" row, where the hook does not run, it must not be taken for a chosen download.
    ui::g().pvissza = true;
    QCOMPARE(r.start(), starts);
    QCOMPARE(checked, asked);
    // The download ends the program before the menu bar or any form shows.
    QCOMPARE(r.form() != nullptr, starts);
    QCOMPARE(r.p->menu().bar() != nullptr, starts);
    QVERIFY(m.seen().empty());
}

// Follows one entry into a company-year without data files: question, creation, the two offered
// forms, then the live menu. Two entries are then opened to see the pads skipped during a form and
// given back after it.
void TestProgram::enteringBringsTheMenuToLife() {
    Run r;
    ui::ScriptedMessages m;
    QVERIFY(r.start());
    const int year = ui::g().pev;
    m.answer(true);
    r.enter(QStringLiteral("999"), year);
    // linesOf() joins the lines of one message with " / ", so this is a single question of two
    // lines.
    QCOMPARE(linesOf(m), QStringList{QStringLiteral("A 999 kódú ügyfélnek nincsenek adatállományai a ") +
                                     QString::number(year) + QStringLiteral(" évben! / Szeretné létrehozni?")});
    const std::string folder = r.folder("999", year);
    QVERIFY(fs::exists(folder + "bforg.dbf"));
    QCOMPARE(r.p->window().windowTitle(), QStringLiteral("Dorvan  (2019.09)  -  999   MINTA törzsadatok átvételéhez   ") +
                                              QString::number(year));
    // belep counts the users inside this data folder; the program has just counted itself in.
    QCOMPARE(formtest::state(folder).belep, 1);
    QVERIFY(!r.form()->isVisible());
    QVERIFY(r.p->tables().containerOpen());
    // The creation offered the sample's reference data, then the client import.
    QCOMPARE(r.offers, (QStringList{"torzsat1", "torzsat2"}));
    // Inside a company-year every entry of the menu is alive.
    QCOMPARE(availableIds(r.p->menu()), app::menuIds());
    // "Nyitás" opens the take-over with the pads skipped while it is open.
    bool tilt = false;
    // The flag has to be read inside the callback, while the form is open; once choose() returns
    // it is already cleared.
    formtest::OnModal<reference::Torzsat> takeOver([&](reference::Torzsat* f) {
        tilt = ui::g().menutilt;
        f->kilepButton()->click();
    });
    r.choose(id::torzsat);
    QCOMPARE(takeOver.count(), 1);
    QVERIFY(tilt);
    QVERIFY(!ui::g().menutilt);
    // "Bevallások" opens the register browse, the pads skipped while it is open.
    tilt = false;
    formtest::OnModal<reg::Gybforg> browse([&](reg::Gybforg* f) {
        tilt = ui::g().menutilt && !f->lista();
        f->kilepButton()->click();
    });
    r.p->menu().refresh();   // as opening the pad does
    r.choose(id::gybforg);
    QCOMPARE(browse.count(), 1);
    QVERIFY(tilt);
    QVERIFY(!ui::g().menutilt);
}

void TestProgram::listsScreenBesideTheMenu() {
    Run r;
    ui::ScriptedMessages m;
    QVERIFY(r.start());
    m.answer(true);
    r.enter(QStringLiteral("999"), ui::g().pev);
    r.choose(id::lbforg);
    reg::Lbforg* screen = nullptr;
    // The screen is not modal, so choose() returns with it still open and it has to be looked up
    // among the top-level windows. The visibility test passes over instances that are closed but
    // not yet deleted.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* l = qobject_cast<reg::Lbforg*>(w); l && l->isVisible())
            screen = l;
    QVERIFY(screen);
    QVERIFY(!screen->isModal());
    // Modeless: the menu stays live while it is open.
    QVERIFY(r.p->menu().available(id::kilepes));
    QPointer<reg::Lbforg> guard(screen);
    screen->close();
    // Closing deletes the screen, though possibly not before the event loop runs again, hence the
    // repeated check.
    QTRY_VERIFY(!guard);
}

// Clicks the reindex button twice within one dialog: first with another user in the folder, which
// is refused with a message, then after that user has left, which succeeds and closes the dialog.
void TestProgram::reindexDialogFromTheMenu() {
    Run r;
    ui::ScriptedMessages m;
    QVERIFY(r.start());
    const int year = ui::g().pev;
    m.answer(true);
    r.enter(QStringLiteral("999"), year);
    const std::string folder = r.folder("999", year);
    m.clear();
    // The index is removed so that its return proves the reindexing really ran.
    fs::remove(folder + "gyak.cdx");
    // Gives the program an open table, so the check at the end can show that running the dialog
    // closed it.
    r.p->tables().open(folder + "kodok.dbf");

    // Held by pointer so that the callback can let the other user go while the dialog is still
    // open.
    auto other = std::make_unique<formtest::OtherUser>(folder);
    QStringList seenFirst;
    bool stayed = false, tiltWhileOpen = false;
    formtest::OnModal<Indexel> watch([&](Indexel* d) {
        tiltWhileOpen = ui::g().menutilt && !r.p->menu().available(id::kilepes);
        d->rendezesButton()->click();
        seenFirst = linesOf(m);
        stayed = d->isVisible();
        other.reset();
        d->rendezesButton()->click();
    });
    r.choose(id::indexel);
    QCOMPARE(watch.count(), 1);
    QVERIFY(tiltWhileOpen);
    QCOMPARE(seenFirst, QStringList{QStringLiteral(
                            "Az állományokat más felhasználó használja! / Az adatok rendezése nem történt meg.")});
    QVERIFY(stayed);
    // The list has not grown since the first click, so the second one produced no message.
    QCOMPARE(linesOf(m), seenFirst);
    QVERIFY(fs::exists(folder + "gyak.cdx"));
    // Back inside as before: the container open again, the menu alive.
    QVERIFY(r.p->tables().containerOpen());
    QVERIFY(!r.p->tables().isOpen("kodok"));
    QVERIFY(!ui::g().menutilt);
    QVERIFY(r.p->menu().available(id::kilepes));
    QVERIFY(!ui::programEnded());
}

void TestProgram::exitAsksForTheBackupOnlyWhenAlone_data() {
    QTest::addColumn<QString>("other");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("backup");
    QTest::newRow("alone, Igen") << "" << true << true << true;
    QTest::newRow("alone, Nem") << "" << false << true << false;
    QTest::newRow("another session inside") << "session" << true << false << false;
    QTest::newRow("another process inside") << "process" << true << false << false;
}

// Leaves a company-year through the menu. The backup is offered just to the last user inside; with
// a second session or process present, the program ends without asking.
void TestProgram::exitAsksForTheBackupOnlyWhenAlone() {
    QFETCH(QString, other);
    QFETCH(bool, answer);
    QFETCH(bool, asked);
    QFETCH(bool, backup);
    Run r;
    ui::ScriptedMessages m;
    const std::string folder = r.folder("999", 2025);
    QVERIFY(r.start());
    // The data files are made before entering, so no question about creating them comes up and the
    // empty message list below holds.
    formtest::makeDataSet(folder);
    std::unique_ptr<formtest::OtherUser> session;
    std::unique_ptr<formtest::OtherProcess> process;
    if (!other.isEmpty()) {
        // The counter and the other user are set up together: the count of 1 stands for that user,
        // and entering raises it to 2.
        formtest::setState(folder, 1, db::Date::today());
        if (other == "session")
            session = std::make_unique<formtest::OtherUser>(folder);
        else
            process = std::make_unique<formtest::OtherProcess>(folder);
        QVERIFY(!process || process->ready());
    }
    r.enter(QStringLiteral("999"), 2025);
    QVERIFY(m.seen().empty());
    QCOMPARE(formtest::state(folder).belep, other.isEmpty() ? 1 : 2);

    QStringList backups;
    app::hooks().ment = [&](const QString& mode) {
        backups << mode;
        // The program has to count itself out before the backup begins, so the hook already sees
        // 0.
        QCOMPARE(formtest::state(folder).belep, 0);
    };
    m.answer(answer);
    r.choose(id::kilepes);
    QVERIFY(ui::programEnded());
    // The text ends in " / " because the second line of this message is empty.
    QCOMPARE(linesOf(m), asked ? QStringList{QStringLiteral("999 kódú ügyfél 2025 évi adatainak mentése? / ")}
                               : QStringList());
    if (asked)
        QCOMPARE(m.seen()[0].kind, ui::MessageKind::uzen22i);
    QCOMPARE(backups, backup ? QStringList{QStringLiteral("A")} : QStringList());
    // Exit takes back one user: 1 becomes 0 when alone, 2 becomes 1 when the other one remains.
    QCOMPARE(formtest::state(folder).belep, other.isEmpty() ? 0 : 1);
    QVERIFY(!r.p->tables().containerOpen());
}

void TestProgram::exitEndsTheEventLoop() {
    Run r;
    ui::ScriptedMessages m;
    QVERIFY(r.start());
    // The first answer creates the missing data files for that year; the second declines the
    // backup at exit. They are used in the order queued.
    m.answer(true).answer(false);
    r.enter(QStringLiteral("999"), 2024);
    // Queued to run once exec() has started, since an exit chosen before that would have no event
    // loop to end.
    QTimer::singleShot(0, [&] { r.choose(id::kilepes); });
    // Keeps a failed exit from hanging the run: after 30 seconds the loop ends with 99, which the
    // comparison with 0 reports.
    QTimer::singleShot(30000, [] { QCoreApplication::exit(99); });
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(ui::programEnded());
    QCOMPARE(formtest::state(r.folder("999", 2024)).belep, 0);
}

void TestProgram::companySwitch_data() {
    QTest::addColumn<QString>("then");
    QTest::newRow("re-entering the same year") << "same";
    QTest::newRow("Kilép a programból") << "kilep";
}

// Traces the counter through a switch with another instance inside: 1 before entering, 2 after it,
// 1 once the switch has left the company. Re-entering makes it 2 again, while quitting from the
// form leaves it at 1.
void TestProgram::companySwitch() {
    QFETCH(QString, then);
    Run r;
    ui::ScriptedMessages m;
    const std::string folder = r.folder("999", 2025);
    QVERIFY(r.start());
    formtest::makeDataSet(folder);
    formtest::setState(folder, 1, db::Date::today());   // another instance counted in
    formtest::OtherUser other(folder);
    r.enter(QStringLiteral("999"), 2025);
    QCOMPARE(formtest::state(folder).belep, 2);
    const QString title = r.p->window().windowTitle();

    r.choose(id::atlepes);
    company::Cegvalt* form = r.form();
    QVERIFY(form && form->isVisible());
    QApplication::setActiveWindow(form);
    QVERIFY(QTest::qWaitForWindowActive(form));
    QCOMPARE(formtest::state(folder).belep, 1);
    QVERIFY(!r.p->tables().containerOpen());
    // Leaving a company also returns to the program folder. currentPath() gives no closing slash,
    // so one is added to match the form of path().
    QCOMPARE(QDir::currentPath().toStdString() + "/", r.prog.path());
    QCOMPARE(form->codeField()->text(), QStringLiteral("999"));
    QCOMPARE(form->yearField()->text(), QStringLiteral("2025"));
    QVERIFY(ui::g().menutilt);
    QCOMPARE(availableIds(r.p->menu()), QStringList{id::kezleir});

    if (then == "same") {
        // The form still holds the code and year just left, so the button alone enters the same
        // company-year again.
        form->belepButton()->click();
        QCOMPARE(formtest::state(folder).belep, 2);
        QCOMPARE(r.p->window().windowTitle(), title);
        QVERIFY(r.p->tables().containerOpen());
        QVERIFY(!ui::programEnded());
    } else {
        form->kilepButton()->click();
        // Still 1, the other instance: the switch has already counted this program out, and
        // quitting must not do so a second time.
        QCOMPARE(formtest::state(folder).belep, 1);
        QVERIFY(ui::programEnded());
    }
    QVERIFY(m.seen().empty());
}

// Throws from inside a mouse event without any Program object, so the report has to come from what
// main() sets up. The second click shows that events are still delivered after the first
// exception.
void TestProgram::anExceptionInAnEventIsReported() {
    struct Thrower : QWidget {
        int presses = 0;
        void mousePressEvent(QMouseEvent*) override {
            ++presses;
            throw db::Error(db::ErrorCode::Damaged, "/adat/99925/bforg.dbf", "A tábla sérült");
        }
    } w;
    w.resize(100, 100);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    ui::ScriptedMessages m;
    QTest::mouseClick(&w, Qt::LeftButton);
    QTest::mouseClick(&w, Qt::LeftButton);
    QCOMPARE(w.presses, 2);
    QCOMPARE(linesOf(m), (QStringList{QStringLiteral("<hiba>"), QStringLiteral("<hiba>")}));
    // The exception's own text names no table, so "bforg" has to be taken from the file name in
    // its path.
    QVERIFY(m.seen()[0].lines.join(' ').contains("A bforg tábla"));
}

// The printer dialog and the preview come from Qt; the program's start-up gives them Qt's own
// Hungarian texts.
void TestProgram::qtDialogsSpeakHungarian() {
    // The dialogs are not shown; constructing them is enough to give the buttons and the title
    // their translated texts.
    QPrinter printer;
    QPrintDialog dialog(&printer);
    QStringList buttons;
    // The mnemonic mark is removed because it may stand anywhere in a caption and would defeat the
    // comparison.
    for (const QPushButton* b : dialog.findChildren<QPushButton*>())
        buttons << b->text().remove(u'&');
    QVERIFY2(buttons.contains(QStringLiteral("Nyomtatás")) && buttons.contains(QStringLiteral("Mégse")) &&
                 buttons.contains(QStringLiteral("Beállítások >>")),
             qPrintable(buttons.join(QStringLiteral(", "))));
    QPrintPreviewDialog preview(&printer);
    QCOMPARE(preview.windowTitle(), QStringLiteral("Nyomtatási kép"));
}

// Written out instead of QTEST_MAIN, which would create a plain QApplication: the last two tests
// make no Program and depend on what app::Application provides. It is created first, so it
// outlives the test object and its windows.
int main(int argc, char** argv) {
    app::Application application(argc, argv);
    TestProgram test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_program.moc"
