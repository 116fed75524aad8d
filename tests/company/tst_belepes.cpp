/*
 * Enters a company's year through the selection form and checks what that leaves on disk, in the
 * shared session, in the globals and in the main window's title. A test makes a Selection, brings
 * a data set into some state, clicks the entry button, then compares the messages, the outcome and
 * the entry counter of the state table. checkInside holds the conditions common to the entries
 * that succeed. Scripted answers, hooks and the watcher of the reindex dialog have to be in place
 * before the click, because the entry runs to its end within it.
 */
#include <QtTest>

#include <filesystem>

#include <sys/stat.h>

#include "company/hooks.h"
#include "olddata.h"
#include "selection.h"
#include "store/belep.h"
#include "store/schema.h"
#include "testutil.h"
#include "ui/ending.h"
#include "store/forms/indexel.h"
#include "ui/messages.h"

namespace fs = std::filesystem;
using store::forms::Indexel;

using formtest::linesOf;

namespace {

// The spaces count, as the whole title is compared: code 001, "Első Kft." and 2019 give "Dorvan
// (2019.09)  -  001   Első Kft.   2019".
QString title(const QString& code, const QString& name, int year) {
    return QStringLiteral("Dorvan  (2019.09)  -  ") + code + QStringLiteral("   ") + name + QStringLiteral("   ") +
           QString::number(year);
}

// Compared whole with an entry of linesOf, where " / " parts the lines of one message.
const QString kOthersInside =
    QStringLiteral("Az állományokat más felhasználó használja! / Az adatok rendezése nem történt meg.");
const QString kKonvertFailed = QStringLiteral("Az állományok programmódosítás miatti konvertálása nem sikerült! / ");

// Set once, when the program loads. A state table with this date brings up the day's reindex
// offer, one with today's date does not.
const db::Date kYesterday = db::Date::today().addDays(-1);

// Inside the company-year just entered: what the rest of the program relies on.
void checkInside(Selection& s, const std::string& folder, const QString& code, int year) {
    // A failed check returns from this function only: the caller runs on, though the test is
    // counted as failed.
    QVERIFY(!s.form->isVisible());
    QVERIFY(!ui::g().menutilt);
    QCOMPARE(ui::g().pvkod, code);
    QCOMPARE(ui::g().pev, year);
    QCOMPARE(ui::g().pkonyv.toStdString(), folder);
    // currentPath() has no slash at its end, the folder has one, so it is added before comparing.
    QCOMPARE(QDir::currentPath().toStdString() + "/", folder);
    QVERIFY(s.tables.containerOpen());
    // The entry leaves the container open but no table: whatever it opened for its own checks is
    // closed again.
    QVERIFY(s.tables.aliases().empty());
    const formtest::CompanyRow row = formtest::company(s.prog.path(), code.toStdString());
    // The company list now holds the year just entered as the last one, whatever stood there
    // before.
    QCOMPARE(row.aktev, year);
    QCOMPARE(row.aktid, std::string("01"));
    QCOMPARE(QString::fromStdString(formtest::beallText(s.prog.path(), "cegkod")), code);
    QCOMPARE(s.mainWindow.windowTitle(), title(code, QString::fromStdString(row.cnev), year));
}

}  // namespace

class TestBelepes : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this after each test function and each data row. The hooks capture locals of
    // the test by reference, so one left set would reach into a stack frame that is gone.
    void cleanup() { company::hooks() = {}; }
    void creationQuestion();
    void aCreationThatCannotRecordTheEntry();
    void entryCounter_data();
    void entryCounter();
    void dailyReindexOffer();
    void olderDataSetIsConverted();
    void conversionRefusedWhileAnotherIsInside();
    void dataSetWithoutStateTableCannotBeEntered();
    void missingIndexFileIsRebuilt_data();
    void missingIndexFileIsRebuilt();
    void unwritableDataSetIsNotEntered_data();
    void unwritableDataSetIsNotEntered();
    void damagedDataSetIsNotEntered_data();
    void damagedDataSetIsNotEntered();
    void staleCounterOnAnOlderDataSet_data();
    void staleCounterOnAnOlderDataSet();
    void aCommitKilledHalfWayIsPutBackByTheEntry();
    void aContainerThatLacksTablesIsRebuilt();
};

// The same entry is tried twice, refused and then accepted, so that the first half proves that a
// refusal leaves nothing behind for the second.
void TestBelepes::creationQuestion() {
    Selection s;
    ui::ScriptedMessages m;
    QStringList ran;
    // Both hooks write to one list, which therefore also shows the order in which they were
    // called.
    company::hooks().torzsat1 = [&] { ran << "torzsat1"; };
    company::hooks().torzsat2 = [&] {
        ran << "torzsat2";
        // The take-over and the import work on the new data set, which is open by then.
        QVERIFY(s.tables.containerOpen());
    };
    // No reindex is expected for a new data set. Should the dialog come all the same, it is
    // closed, so that the test fails on the count at the end and does not hang in a modal loop.
    formtest::OnModal<Indexel> watch([](Indexel* d) { d->kilepButton()->click(); });
    const int year = ui::g().pev;
    const std::string folder = s.folder("001", year);
    const QString question = QStringLiteral("A 001 kódú ügyfélnek nincsenek adatállományai a ") + QString::number(year) +
                             QStringLiteral(" évben! / Szeretné létrehozni?");
    QVERIFY(s.open());

    // Queued before the entry, since the question is asked inside the click.
    m.answer(false);
    s.enter("001", year);
    QCOMPARE(linesOf(m), QStringList{question});
    QCOMPARE(m.seen()[0].kind, ui::MessageKind::uzen22h);
    QVERIFY(!fs::exists(folder));
    QVERIFY(ran.isEmpty());
    QVERIFY(s.form->isVisible());
    QCOMPARE(s.focus(), s.code());
    // Still the year that Selection gave to company 001: the refused year was not recorded.
    QCOMPARE(formtest::company(s.prog.path(), "001").aktev, 2019);

    // Drops the messages of the first try, so that the list below holds the second question alone.
    m.clear();
    m.answer(true);
    s.enter("001", year);
    QCOMPARE(linesOf(m), QStringList{question});
    QCOMPARE(ran, (QStringList{"torzsat1", "torzsat2"}));
    QVERIFY(fs::exists(folder + "bforg.dbf") && fs::exists(folder + "dbbev.dbc"));
    checkInside(s, folder, QStringLiteral("001"), year);
    // A new data set starts from 0 and this entry raises it to 1.
    QCOMPARE(formtest::state(folder).belep, 1);
    QCOMPARE(s.form->lastEntry().creation, true);
    QCOMPARE(watch.count(), 0);
}

// The data set can be made but the company list cannot be written, because the first hook opens it
// exclusively in a second session. The user gets in, and the outcome tells this apart from a full
// entry.
void TestBelepes::aCreationThatCannotRecordTheEntry() {
    Selection s;
    ui::ScriptedMessages m;
    db::Session other;
    // While the new data set is offered the take-over, another instance takes the company list.
    company::hooks().torzsat1 = [&] { other.open(s.prog / "ceg.dbf", db::OpenMode::Exclusive); };
    QVERIFY(s.open());
    m.answer(true);
    s.enter("002", 2020);
    const std::string folder = s.folder("002", 2020);
    // Inside, but neither the rows, the title nor the counter are updated.
    QCOMPARE(s.form->lastEntry().outcome, company::EntryOutcome::EnteredWithoutList);
    // The creation question first, then the error about the list.
    QCOMPARE(linesOf(m).size(), 2);
    QCOMPARE(linesOf(m)[1], QStringLiteral("<hiba>"));
    QVERIFY(!s.form->isVisible());
    QVERIFY(s.tables.containerOpen());
    QCOMPARE(formtest::state(folder).belep, 0);
    QCOMPARE(s.mainWindow.windowTitle(), QStringLiteral("Dorvan ") + ui::g().pverzio);
    // The exclusive hold must end before the list can be read again for the next check.
    other.closeAll();
    // Company 002 began with 0, no year entered, and keeps it.
    QCOMPARE(formtest::company(s.prog.path(), "002").aktev, 0);
}

// "before" is the counter on disk, "other" who is really inside, "after" the counter once entered,
// and "offered" whether a reindex is offered.
void TestBelepes::entryCounter_data() {
    QTest::addColumn<int>("before");
    QTest::addColumn<QString>("other");
    QTest::addColumn<int>("after");
    QTest::addColumn<bool>("offered");
    // Nobody holds the files, so 3 is left over: it is set to 0, the reindex is offered, and the
    // entry makes it 1.
    QTest::newRow("3 with nobody inside") << 3 << "" << 1 << true;
    // Here the 1 is a real user, so it is kept and the entry makes it 2.
    QTest::newRow("1 with another session inside") << 1 << "session" << 2 << false;
    QTest::newRow("1 with another process inside") << 1 << "process" << 2 << false;
    QTest::newRow("0, state table named in capitals") << 0 << "" << 1 << false;
}

void TestBelepes::entryCounter() {
    QFETCH(int, before);
    QFETCH(QString, other);
    QFETCH(int, after);
    QFETCH(bool, offered);
    Selection s;
    ui::ScriptedMessages m;
    const std::string folder = s.folder("001", 2019);
    formtest::makeDataSet(folder);
    // Today's date keeps the daily offer out, so an offer can come from the stale counter alone.
    formtest::setState(folder, before, db::Date::today());
    // On a file system that tells capitals from small letters the entry has to find the table by
    // either spelling. The last check of this test sees that no second file in small letters was
    // made beside it.
    if (before == 0)
        fs::rename(folder + "cegall2.dbf", folder + "cegall2.DBF");
    std::unique_ptr<formtest::OtherUser> session;
    std::unique_ptr<formtest::OtherProcess> process;
    if (other == "session")
        session = std::make_unique<formtest::OtherUser>(folder);
    if (other == "process") {
        process = std::make_unique<formtest::OtherProcess>(folder);
        // The other process has to hold the data set before the entry looks, or the counter would
        // pass for a stale one.
        QVERIFY(process->ready());
    }
    // Stays -1 if the dialog does not come, which cannot be taken for a counter that was reset to
    // 0.
    int belepWhileOffered = -1;
    bool formOpenWhileOffered = false;
    formtest::OnModal<Indexel> watch([&](Indexel* d) {
        belepWhileOffered = formtest::state(folder).belep;
        formOpenWhileOffered = s.form->isVisible();
        d->kilepButton()->click();
    });
    QVERIFY(s.open("001"));
    s.form->belepButton()->click();
    QCOMPARE(watch.count(), offered ? 1 : 0);
    if (offered) {
        // The stale counter is reset before the offer, which comes while the form is still open.
        QCOMPARE(belepWhileOffered, 0);
        QVERIFY(formOpenWhileOffered);
    }
    checkInside(s, folder, QStringLiteral("001"), 2019);
    QCOMPARE(formtest::state(folder).belep, after);
    QVERIFY(m.seen().empty());
    if (before == 0)
        QVERIFY(!fs::exists(folder + "cegall2.dbf") && fs::exists(folder + "cegall2.DBF"));
}

// The offer due by date comes once the form has closed, unlike the one for a stale counter, which
// comes while it is open.
void TestBelepes::dailyReindexOffer() {
    Selection s;
    ui::ScriptedMessages m;
    const std::string folder = s.folder("001", 2019);
    formtest::makeDataSet(folder);
    formtest::setState(folder, 0, kYesterday);
    fs::remove(folder + "mbforg.cdx");   // not looked for by the entry; a reindex brings it back
    bool formOpen = true;
    formtest::OnModal<Indexel> watch([&](Indexel* d) {
        formOpen = s.form->isVisible();
        // Runs the reindex this time; the file removed above shows afterwards that it was done.
        d->rendezesButton()->click();
    });
    QVERIFY(s.open("001"));
    s.form->belepButton()->click();
    QCOMPARE(watch.count(), 1);
    QVERIFY(!formOpen);
    QVERIFY(fs::exists(folder + "mbforg.cdx"));
    checkInside(s, folder, QStringLiteral("001"), 2019);
    // The reindex dated the state table today, and the second entry below relies on that.
    QCOMPARE(formtest::state(folder).bdat, db::Date::today());

    // A second entry the same day: no offer.
    store::lowerBelep(s.tables, folder);
    // The counter was lowered first, as on leaving. Left at 1 with nobody inside it would count as
    // stale and bring the other offer.
    QVERIFY(s.open("001"));
    s.form->belepButton()->click();
    // The watcher counts over both entries, so 1 means that the second brought no dialog.
    QCOMPARE(watch.count(), 1);
    checkInside(s, folder, QStringLiteral("001"), 2019);
    QCOMPARE(formtest::state(folder).belep, 1);
    QVERIFY(m.seen().empty());
}

// A data set of version 103 goes through the conversion during the entry, and a row written
// beforehand shows that the data came through with the layout.
void TestBelepes::olderDataSetIsConverted() {
    Selection s;
    ui::ScriptedMessages m;
    const std::string folder = s.folder("001", 2019);
    fs::create_directories(folder);
    storetest::writeOldDataSet(folder, "103");
    {
        // The block closes this session before the entry, as a table still open here would count
        // as a user inside.
        db::Session t;
        db::Cursor& c = t.open(folder + "bforg.dbf");
        c.append();
        c.replace({{"sszam", 1.0}, {"ukod", std::string("007")}, {"ubnev", std::string("Hét Kft.")}});
    }
    // The conversion does not take the place of the first entry's offer.
    formtest::OnModal<Indexel> watch([](Indexel* d) { d->kilepButton()->click(); });
    QVERIFY(s.open("001"));
    s.form->belepButton()->click();
    QCOMPARE(watch.count(), 1);
    QVERIFY(m.seen().empty());
    checkInside(s, folder, QStringLiteral("001"), 2019);
    QCOMPARE(formtest::state(folder).cverzio, std::string("128"));
    QCOMPARE(formtest::state(folder).belep, 1);
    db::Session t;
    db::Cursor& bforg = t.open(folder + "bforg.dbf");
    // The fields and tags of the current layout, counted on the file itself and not on the schema.
    QCOMPARE(bforg.fields().size(), std::size_t(40));
    for (const char* f : {"posta", "megj", "nemkell", "bevment", "m2m"})
        QVERIFY2(bforg.hasField(f), f);
    QCOMPARE(bforg.fields()[size_t(bforg.fieldIndex("nyment"))].width, 254);
    QCOMPARE(bforg.tags().size(), std::size_t(17));
    // Going to the top by this tag finds the row appended before the conversion, so the new index
    // was built over the old rows.
    bforg.setOrder("nagynev");
    QVERIFY(bforg.goTop());
    QCOMPARE(QString::fromStdString(bforg.text("ukod")), QStringLiteral("007"));
    QVERIFY(t.open(folder + "kodok.dbf").hasField("kbevment"));
}

// Converting needs the data set to itself. With another user inside the entry fails, and the rest
// of the test checks that the form can still be used.
void TestBelepes::conversionRefusedWhileAnotherIsInside() {
    Selection s;
    ui::ScriptedMessages m;
    const std::string folder = s.folder("001", 2019);
    fs::create_directories(folder);
    storetest::writeOldDataSet(folder, "113");
    // Counter 1 and one real user agree, so the counter is not taken for a stale one and reset.
    formtest::setState(folder, 1, db::Date::today());
    formtest::OtherUser other(folder);
    QVERIFY(s.open("001"));
    s.form->belepButton()->click();
    // Two messages: the error itself, then the notice that the conversion failed.
    QCOMPARE(linesOf(m), (QStringList{QStringLiteral("<hiba>"), kKonvertFailed}));
    QCOMPARE(s.form->lastEntry().outcome, company::EntryOutcome::Failed);
    // The form stays, in the program folder, able to search codes; the chosen year is remembered.
    QVERIFY(s.form->isVisible());
    QCOMPARE(QDir::currentPath().toStdString() + "/", s.prog.path());
    // The company list is open again in the shared session; the search by code at the end needs
    // it.
    QVERIFY(s.tables.isOpen("ceg"));
    QVERIFY(!s.tables.containerOpen());
    // The global keeps the chosen data folder, although the current directory is back at the
    // program folder.
    QCOMPARE(ui::g().pkonyv.toStdString(), folder);
    QCOMPARE(formtest::state(folder).cverzio, std::string("113"));
    QCOMPARE(formtest::state(folder).belep, 1);
    QCOMPARE(formtest::company(s.prog.path(), "001").aktev, 2019);
    QCOMPARE(s.mainWindow.windowTitle(), QStringLiteral("Dorvan ") + ui::g().pverzio);
    QCOMPARE(s.focus(), s.code());
    QApplication::setActiveWindow(s.form.get());
    QVERIFY(QTest::qWaitForWindowActive(s.form.get()));
    // Selecting the old code first lets the typed one replace it; the name that appears shows that
    // the list is being searched.
    s.code()->selectAll();
    QTest::keyClicks(s.code(), QStringLiteral("002"));
    QCOMPARE(s.form->nameField()->text(), QStringLiteral("Második Bt."));
}

// Without the state table the version cannot be read, so the entry ends as a failed conversion and
// the error names the table.
void TestBelepes::dataSetWithoutStateTableCannotBeEntered() {
    Selection s;
    ui::ScriptedMessages m;
    const std::string folder = s.folder("001", 2019);
    formtest::makeDataSet(folder);
    fs::remove(folder + "cegall2.dbf");
    QVERIFY(s.open("001"));
    s.form->belepButton()->click();
    QCOMPARE(linesOf(m), (QStringList{QStringLiteral("<hiba>"), kKonvertFailed}));
    QVERIFY(m.seen()[0].lines.join(' ').contains("cegall2"));
    QVERIFY(s.form->isVisible());
    QVERIFY(s.tables.isOpen("ceg"));
    QVERIFY(!s.tables.containerOpen());
}

void TestBelepes::missingIndexFileIsRebuilt_data() {
    QTest::addColumn<bool>("otherInside");
    QTest::newRow("alone") << false;
    QTest::newRow("another inside") << true;
}

// Two index files are missing. Alone, the entry rebuilds them; with another user inside it says so
// and goes on without them.
void TestBelepes::missingIndexFileIsRebuilt() {
    QFETCH(bool, otherInside);
    Selection s;
    ui::ScriptedMessages m;
    const std::string folder = s.folder("001", 2019);
    formtest::makeDataSet(folder);
    // The counter matches who is inside, 1 or 0, so no stale counter mixes in. Yesterday's date
    // makes the daily offer due.
    formtest::setState(folder, otherInside ? 1 : 0, kYesterday);
    fs::remove(folder + "ugyfel.cdx");
    fs::remove(folder + "bforg.cdx");
    std::unique_ptr<formtest::OtherUser> other;
    if (otherInside)
        other = std::make_unique<formtest::OtherUser>(folder);
    formtest::OnModal<Indexel> watch([](Indexel* d) { d->kilepButton()->click(); });
    QVERIFY(s.open("001"));
    s.form->belepButton()->click();
    checkInside(s, folder, QStringLiteral("001"), 2019);
    // One more than before the entry: 1 becomes 2 beside the other user, 0 becomes 1 alone.
    QCOMPARE(formtest::state(folder).belep, otherInside ? 2 : 1);
    if (otherInside) {
        // Told, and entered without the rebuild; nothing was rebuilt, so the day's offer follows.
        QCOMPARE(linesOf(m), QStringList{kOthersInside});
        QVERIFY(!fs::exists(folder + "bforg.cdx"));
        QCOMPARE(watch.count(), 1);
    } else {
        QVERIFY(m.seen().empty());
        QVERIFY(fs::exists(folder + "bforg.cdx") && fs::exists(folder + "ugyfel.cdx"));
        QCOMPARE(formtest::tagNames(folder + "ugyfel.dbf").size(), std::size_t(2));
        QCOMPARE(s.tables.containerTables().size(), std::size_t(14));
        // The rebuild counts as the day's reindex, so the offer that was due does not come.
        QCOMPARE(watch.count(), 0);
    }
}

// The first word of "damage" says what is done, the rest names the file. "subject" is how the
// error has to begin.
void TestBelepes::damagedDataSetIsNotEntered_data() {
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("subject");
    QTest::newRow("no container") << "missing dbbev" << "A dbbev adatbázis: ";
    QTest::newRow("garbled container") << "garbled dbbev.dbc" << "A dbbev adatbázis: ";
    QTest::newRow("garbled state table") << "garbled cegall2.dbf" << "A cegall2 tábla: ";
}

void TestBelepes::damagedDataSetIsNotEntered() {
    QFETCH(QString, damage);
    QFETCH(QString, subject);
    Selection s;
    ui::ScriptedMessages m;
    const std::string folder = s.folder("001", 2019);
    formtest::makeDataSet(folder);
    if (damage == "missing dbbev") {
        // The container is three files, and all of them go.
        for (const char* ext : {".dbc", ".dct", ".dcx"})
            fs::remove(folder + "dbbev" + ext);
    } else {
        // section(' ', 1) takes what follows the first space: "garbled dbbev.dbc" gives
        // "dbbev.dbc".
        const std::string file = folder + damage.section(' ', 1).toStdString();
        // Cut to 20 bytes, the file is there but can no longer be read as a whole.
        fs::resize_file(file, 20);
    }
    // Taken after the damage: the failed entry must leave the folder exactly as it found it,
    // without trying to mend it.
    const auto before = formtest::filesOf(folder);
    QVERIFY(s.open("001"));
    s.form->belepButton()->click();
    QCOMPARE(linesOf(m), QStringList{QStringLiteral("<hiba>")});
    // What is damaged, where, and what mends it.
    const QStringList lines = m.seen()[0].lines;
    QVERIFY2(lines.value(0).startsWith(subject), qPrintable(lines.join('|')));
    // chopped(1) takes off the slash at the end of the folder, which the message does not show.
    QCOMPARE(lines.value(1), QStringLiteral("Mappa: ") + QString::fromStdString(folder).chopped(1));
    QCOMPARE(lines.value(2), QStringLiteral("Helyreállítható a \"Sérült állomány helyreállítása\" gombbal."));
    QCOMPARE(s.form->lastEntry().outcome, company::EntryOutcome::Failed);
    QVERIFY(s.form->isVisible());
    QCOMPARE(formtest::filesOf(folder), before);
}

// An empty "readOnly" means the folder itself, because the name is simply added to the folder's
// path.
void TestBelepes::unwritableDataSetIsNotEntered_data() {
    QTest::addColumn<QString>("readOnly");   // the folder, or a file of it
    QTest::addColumn<bool>("creation");
    QTest::addColumn<QString>("told");
    // The message names the folder by its last part: 001 for the company and 19 for 2019.
    const QString folder = QStringLiteral("A(z) 00119 mappa: az adatállományba a program nem írhat, mert a hozzáférés "
                                          "nincs engedélyezve (nincs hozzá jogosultság).");
    QTest::newRow("folder") << "" << false << folder;
    QTest::newRow("table file") << "bforg.dbf" << false
                                << "A bforg tábla: az adatállományba a program nem írhat, mert az állomány csak olvasható.";
    QTest::newRow("folder of a new data set") << "" << true << folder;
}

void TestBelepes::unwritableDataSetIsNotEntered() {
    QFETCH(QString, readOnly);
    QFETCH(bool, creation);
    QFETCH(QString, told);
    Selection s;
    ui::ScriptedMessages m;
    const std::string folder = s.folder("001", 2019);
    if (creation)
        fs::create_directories(folder);
    else
        formtest::makeDataSet(folder);
    // Both kinds of folder are recorded, the full one and the empty one, for the comparison at the
    // end.
    const auto before = formtest::filesOf(folder);
    QVERIFY(s.open("001"));
    {
        // The mode is changed and put back inside this block. 0555 lets the folder be listed but
        // no file be made in it, 0444 lets the table be read but not written.
        dbtest::AsClerk clerk(s.prog.path());
        ::chmod((folder + readOnly.toStdString()).c_str(), readOnly.isEmpty() ? 0555 : 0444);
        if (creation)
            m.answer(true);
        s.form->belepButton()->click();
        ::chmod((folder + readOnly.toStdString()).c_str(), readOnly.isEmpty() ? 0755 : 0644);
    }
    const QStringList seen = linesOf(m);
    // For a new data set the creation question comes before the error, otherwise the error stands
    // alone.
    QCOMPARE(seen.size(), creation ? 2 : 1);
    QCOMPARE(seen.last(), QStringLiteral("<hiba>"));
    QCOMPARE(m.seen().back().lines.value(0), told);
    QCOMPARE(m.seen().back().lines.value(1), QStringLiteral("Mappa: ") + QString::fromStdString(folder).chopped(1));
    // Not entered, and nothing changed: no counter raised, no file made.
    QCOMPARE(s.form->lastEntry().outcome, company::EntryOutcome::Failed);
    QVERIFY(s.form->isVisible());
    QVERIFY(!s.tables.containerOpen());
    QCOMPARE(formtest::filesOf(folder), before);
    QCOMPARE(formtest::company(s.prog.path(), "001").aktev, 2019);
}

void TestBelepes::staleCounterOnAnOlderDataSet_data() {
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("killedInsideAStep");
    QTest::newRow("version 102") << "102" << false;
    QTest::newRow("conversion killed inside a step") << "103" << true;
}

// A counter left above zero by an instance that ended abnormally, in a data set of an older
// version: the counter is reset and the conversion, with its own reindex, brings the data set to
// the current layout. Today's tags are never built on the old fields.
void TestBelepes::staleCounterOnAnOlderDataSet() {
    // The counter is 1 with nobody inside, the date is yesterday's and the version is old: three
    // reasons to reindex meet, and the conversion settles them without a dialog.
    QFETCH(QString, version);
    QFETCH(bool, killedInsideAStep);
    Selection s;
    ui::ScriptedMessages m;
    const std::string folder = s.folder("001", 2019);
    fs::create_directories(folder);
    storetest::writeOldDataSet(folder, version.toStdString());
    // Two fields of the newer layout are there while the version still reads 103, as after a step
    // that was stopped. The conversion has to go on from fields that already exist.
    if (killedInsideAStep) {
        db::Session t;
        db::Cursor& bforg = t.open(folder + "bforg.dbf", db::OpenMode::Exclusive);
        bforg.addField(db::FieldDef::logical("posta"));
        bforg.addField(db::FieldDef::text("postaukod", 3));
    }
    formtest::setState(folder, 1, kYesterday);
    // Accepts the reindex if it is offered, so that a wrong offer would really run; the count
    // below expects none.
    formtest::OnModal<Indexel> watch([](Indexel* d) { d->rendezesButton()->click(); });
    QVERIFY(s.open("001"));
    s.form->belepButton()->click();
    QVERIFY2(m.seen().empty(), qPrintable(linesOf(m).join('|')));
    QCOMPARE(watch.count(), 0);
    checkInside(s, folder, QStringLiteral("001"), 2019);
    QCOMPARE(formtest::state(folder).cverzio, std::string("128"));
    QCOMPARE(formtest::state(folder).belep, 1);
    QCOMPARE(s.tables.containerTables().size(), std::size_t(14));
    // Also 40 for the table that already had two of the new fields, so they were not added a
    // second time.
    QCOMPARE(formtest::fieldNames(folder + "bforg.dbf").size(), std::size_t(40));
    std::size_t tags = 0;
    // Checks table by table that the file has as many tags as the schema lists. The fixed sum
    // after the loop would show a change in the schema itself.
    for (const auto& t : store::dataSetTables()) {
        QCOMPARE(formtest::tagNames(folder + t.name + ".dbf").size(), t.tags.size());
        tags += t.tags.size();
    }
    QCOMPARE(tags, std::size_t(45));
}

// An instance killed at any write of a delete leaves the return and its tax types half-deleted,
// with its journal beside them. The entry alone, before any form opens the register, puts back
// what was committed, so that every program reading the files sees the register whole.
void TestBelepes::aCommitKilledHalfWayIsPutBackByTheEntry() {
    if (!dbtest::havePython() || !dbtest::haveStrace())
        QSKIP("python3-dbfread or strace is not installed");
    Selection s;
    const std::string folder = s.folder("001", 2019);
    // Built once and copied for each turn, so that every kill starts from the same files.
    dbtest::TempDir pristine;
    formtest::makeDataSet(pristine.path());
    formtest::setState(pristine.path(), 0, db::Date::today());
    dbtest::addRegisterRows(pristine.path());
    // Three returns with three tax types each. Deleting return 2 takes one row from bforg and its
    // three from bforgan, and any other text is a half-done delete.
    const std::string before = "bforg 1,2,3\nbforgan 1,1,1,2,2,2,3,3,3\n";
    const std::string after = "bforg 1,3\nbforgan 1,1,1,3,3,3\n";
    int halfDone = 0;
    // The kill moves one write further each turn. The loop has no end of its own: it stops when
    // the delete finishes before its k-th write.
    for (int k = 1;; ++k) {
        fs::remove_all(folder);
        fs::copy(pristine.path(), folder);
        const bool killed = dbtest::killedAtWrite(dbtest::writer({"delete", folder, "2"}), k);
        const std::string seen = dbtest::outsideRegister(folder);
        // Counts the kills that really left a mixed state, looked at before the entry repairs it.
        if (seen != before && seen != after)
            ++halfDone;

        ui::ScriptedMessages m;
        QVERIFY(s.open("001"));
        s.form->belepButton()->click();
        QVERIFY2(m.seen().empty(), qPrintable(linesOf(m).join('|')));
        checkInside(s, folder, QStringLiteral("001"), 2019);
        const std::string entered = dbtest::outsideRegister(folder);
        // Either side of the delete will do, depending on whether the kill came before or after
        // the commit; a mixture will not.
        QVERIFY2(entered == before || entered == after, entered.c_str());
        QVERIFY(dbtest::deadJournals(folder).empty());
        // The delete ran to its end this time, so the rows must be gone and no later write is left
        // to try.
        if (!killed) {
            QCOMPARE(entered, after);
            break;
        }
        // The session is shared by all turns, so its tables and container are closed before the
        // next turn removes the folder.
        s.tables.closeAll();
        s.tables.closeContainer();
        // Stops the test if the delete should go on being killed without end.
        QVERIFY(k < 200);
    }
    // Without one half-done state the loop would have passed without testing a repair.
    QVERIFY(halfDone > 0);
}

// A container whose making was stopped (a full disk, a kill) lists only some of the tables: the
// entry rebuilds it as it rebuilds a missing index file.
void TestBelepes::aContainerThatLacksTablesIsRebuilt() {
    Selection s;
    ui::ScriptedMessages m;
    const std::string folder = s.folder("001", 2019);
    formtest::makeDataSet(folder);
    // Counter 0 and today's date leave the incomplete container as the one reason for a reindex.
    formtest::setState(folder, 0, db::Date::today());
    {
        db::Session t;
        // Taking tables off the list changes the container, so it is opened exclusively; the block
        // closes it before the entry.
        t.openContainer(folder + "dbbev.dbc", db::OpenMode::Exclusive);
        for (const char* table : {"bforg", "bforgan", "kodok"})
            t.removeFromContainer(table);
    }
    QVERIFY(s.open("001"));
    s.form->belepButton()->click();
    QVERIFY(m.seen().empty());
    checkInside(s, folder, QStringLiteral("001"), 2019);
    // Three of the 14 were taken out, so the full number shows that the list was made anew.
    QCOMPARE(s.tables.containerTables().size(), std::size_t(14));
    // Tells that the entry did the rebuild itself, without a question or a message.
    QVERIFY(s.form->lastEntry().reindexed);
}

QTEST_MAIN(TestBelepes)
#include "tst_belepes.moc"
