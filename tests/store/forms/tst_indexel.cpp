/*
 * Drives the reindex dialog, its worker and the conversion of an old data set against real table
 * files. Each test sets up a company-year through OpenYear, in some cases lets another session
 * hold the container or a single table, and then checks the files, the recorded messages and the
 * program's globals. The worker and the conversion finish before their calls return, so what is on
 * screen meanwhile is caught by zero-interval timers that look through the top-level windows
 * whenever events are handled. An index file deleted beforehand shows whether a rebuild took
 * place.
 */
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <filesystem>

#include "formtest.h"
#include "olddata.h"
#include "ui/ending.h"
#include "store/forms/index.h"
#include "store/forms/indexel.h"
#include "store/forms/konvert.h"
#include "store/progtables.h"
#include "ui/globals.h"
#include "ui/messages.h"
#include "ui/progress.h"

namespace fs = std::filesystem;
using formtest::ProgramFolder;

namespace {

const QStringList kOthersInside{QStringLiteral("Az állományokat más felhasználó használja!"),
                                QStringLiteral("Az adatok rendezése nem történt meg.")};

// A company-year open in the program's shared set, its folder current, as the menu finds it.
struct OpenYear {
    // The order of the members counts: folder is computed from prog, and tables is destroyed
    // first, so the container is closed before the program folder goes.
    ProgramFolder prog;
    std::string folder;
    db::Session tables;
    explicit OpenYear(bool make = true) : folder(prog.dataFolder("001", 2026)) {
        // Makes the program-level tables, which belong to the program folder and not to the
        // company-year. With make false the year's folder stays empty and no container is opened,
        // so that a test can write an old data set there.
        store::createbe(prog.path(), "128", 2026);
        if (make)
            formtest::makeDataSet(folder);
        else
            fs::create_directories(folder);
        ui::g().pvkod = QStringLiteral("001");
        ui::g().pkonyv = QString::fromStdString(folder);
        QDir::setCurrent(ui::g().pkonyv);
        if (make)
            tables.openContainer(folder + "dbbev.dbc");
    }
};

// What the reindex window showed while it was up: its titles, wait lines and percentages.
struct ProgressWatch {
    // Titles and wait lines are kept once each, but a percentage is recorded whenever it differs
    // from the last one, so a value that went back would show up in the list.
    QStringList titles, waits;
    QList<int> percents;
    QTimer timer;
    ProgressWatch() {
        // Fires each time the event loop gets a turn. The list of percentages is complete only
        // because the worker lets events through at each of its stops.
        timer.setInterval(0);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            // The worker makes its window itself and doesn't hand it out, so it has to be found
            // among the top-level widgets.
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* p = qobject_cast<ui::Progress*>(w);
                if (!p || !p->isVisible())
                    continue;
                if (!titles.contains(p->title()))
                    titles << p->title();
                if (!waits.contains(p->waitText()))
                    waits << p->waitText();
                if (percents.isEmpty() || percents.back() != p->percent())
                    percents << p->percent();
            }
        });
        timer.start();
    }
};

bool progressWindowUp() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<ui::Progress*>(w) && w->isVisible())
            return true;
    return false;
}

}  // namespace

class TestIndexel : public QObject {
    Q_OBJECT
private slots:
    void showsItsTexts();
    void refusedWhileAnotherIsInsideThenRebuilds();
    void kilepLeavesTheDataSetAsItWas();
    void aRebuildThatStopsEndsTheProgram();
    void workerWindowFollowsTheWork();
    void konvertBringsAnOldDataSetUpToDate();
    void konvertRefusedWhileAnotherIsInside();
};

void TestIndexel::showsItsTexts() {
    OpenYear y;
    store::forms::Indexel d(y.tables);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QStringList texts;
    for (QLabel* l : d.findChildren<QLabel*>())
        texts << l->text();
    for (const char* t : {"Állományok rendezése", "Ehhez a művelethez az állományok kizárólagos használata szükséges!",
                          "Minden más felhasználó lépjen ki a cégből!"})
        QVERIFY2(texts.contains(QString::fromUtf8(t)), t);
    QCOMPARE(d.rendezesButton()->text().remove('&'), QStringLiteral("Rendezés"));
    QCOMPARE(d.kilepButton()->text().remove('&'), QStringLiteral("Kilép"));
    QVERIFY(d.isModal());
    d.kilepButton()->click();
}

void TestIndexel::refusedWhileAnotherIsInsideThenRebuilds() {
    OpenYear y;
    ui::ScriptedMessages m;
    // Holds the container from a second session, which is what counts as being inside the data
    // set.
    formtest::OtherUser other(y.folder);
    // With this index gone, its absence after the first click and its return after the second tell
    // a refusal from a rebuild.
    fs::remove(y.folder + "bforg.cdx");

    store::forms::Indexel d(y.tables);
    d.show();
    d.rendezesButton()->click();
    QCOMPARE(m.seen().size(), std::size_t(1));
    QCOMPARE(m.seen()[0].kind, ui::MessageKind::uzen12);
    QCOMPARE(m.seen()[0].lines, kOthersInside);
    // A refusal sets phiba but leaves the dialog open, so the same dialog can be used again once
    // the other user has left.
    QVERIFY(ui::g().phiba);
    QVERIFY(d.isVisible());
    QVERIFY(!d.reindexed());
    QVERIFY(!formtest::exists(y.folder + "bforg.cdx"));

    other.leave();
    m.clear();
    d.rendezesButton()->click();
    QVERIFY(m.seen().empty());
    QVERIFY(!d.isVisible());
    QVERIFY(d.reindexed());
    QCOMPARE(formtest::tagNames(y.folder + "bforg.dbf").size(), std::size_t(17));
    // Closed, it opened the company-year again.
    QVERIFY(y.tables.containerOpen());
    QCOMPARE(y.tables.containerTables().size(), std::size_t(14));
    QVERIFY(!ui::programEnded());
}

void TestIndexel::kilepLeavesTheDataSetAsItWas() {
    OpenYear y;
    ui::ScriptedMessages m;
    fs::remove(y.folder + "ugyfel.cdx");
    // A table left open on entry: after the dialog it must be closed although the container is
    // open, which shows that the company-year was opened afresh and not just left alone.
    y.tables.open(y.folder + "kodok.dbf");
    store::forms::Indexel d(y.tables);
    d.show();
    // Escape, sent while the other button receives the key, must act like Kilép: it closes the
    // dialog without rebuilding, so ugyfel.cdx stays missing.
    QTest::keyClick(d.rendezesButton(), Qt::Key_Escape);
    QVERIFY(!d.isVisible());
    QVERIFY(!formtest::exists(y.folder + "ugyfel.cdx"));
    QVERIFY(y.tables.containerOpen());
    QVERIFY(!y.tables.isOpen("kodok"));
    QVERIFY(m.seen().empty());
    QVERIFY(!ui::programEnded());
}

void TestIndexel::aRebuildThatStopsEndsTheProgram() {
    OpenYear y;
    ui::ScriptedMessages m;
    // A table held by somebody else stops the worker before the container is made again.
    db::Session holder;
    // Only the table is opened, not the container, so nobody counts as inside. The dialog
    // therefore starts the work instead of refusing, and the failure comes in the middle of it.
    holder.open(y.folder + "ugyfel.dbf");
    store::forms::Indexel d(y.tables);
    d.show();
    d.rendezesButton()->click();
    QVERIFY(!d.isVisible());
    QCOMPARE(m.seen().size(), std::size_t(2));
    QCOMPARE(m.seen()[0].kind, ui::MessageKind::hiba);
    QVERIFY(m.seen()[0].lines.join(' ').contains("Az ugyfel tábla"));
    // The first report names the table that stopped the worker. The second is about dbbev: the
    // container file is gone by now, so the company-year can't be opened again and the program is
    // ended.
    QCOMPARE(m.seen()[1].kind, ui::MessageKind::hiba);
    QVERIFY(m.seen()[1].lines.join(' ').contains("dbbev"));
    QVERIFY(!formtest::exists(y.folder + "dbbev.dbc"));
    QVERIFY(!y.tables.containerOpen());
    QVERIFY(ui::programEnded());
}

void TestIndexel::workerWindowFollowsTheWork() {
    OpenYear y;
    ui::ScriptedMessages m;
    y.tables.closeContainer();
    // Both rounds start without a container file, so finding it afterwards proves that the worker
    // made it; the removal at the end of the loop restores this for the second title.
    fs::remove(y.folder + "dbbev.dbc");
    // An empty title selects the worker's own default heading; the other one must appear as given.
    for (const QString& title : {QString(), QStringLiteral("Állományok rendezése!")}) {
        // Created before the call and anew in each round, as index returns only when its window
        // has already gone.
        ProgressWatch watch;
        const store::IndexResult r = store::forms::index(y.tables, title);
        QVERIFY(r.completed);
        QCOMPARE(watch.titles, QStringList{title.isEmpty() ? QStringLiteral("Á L L O M Á N Y O K   R E N D E Z É S E")
                                                           : title});
        QCOMPARE(watch.waits, QStringList{QStringLiteral("Kis türelmet kérek!")});
        // Shown first at 0 %, then six points more at each of thirteen stops, never 100 %.
        QList<int> expected;
        for (int p = 0; p <= 78; p += 6)
            expected << p;
        QCOMPARE(watch.percents, expected);
        // It never stays open.
        QVERIFY(!progressWindowUp());
        QVERIFY(formtest::exists(y.folder + "dbbev.dbc"));
        fs::remove(y.folder + "dbbev.dbc");
    }
    QVERIFY(m.seen().empty());
}

void TestIndexel::konvertBringsAnOldDataSetUpToDate() {
    OpenYear y(false);
    storetest::writeOldDataSet(y.folder, "103");
    ui::ScriptedMessages m;
    QString shown;
    bool textInside = true;
    bool overlap = false;   // the progress window over the conversion's text
    QStringList titles;
    // konvert also returns only when it is done, so its window and the progress window can be
    // observed only from a timer that fires meanwhile.
    QTimer look;
    look.setInterval(0);
    QObject::connect(&look, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* k = qobject_cast<store::forms::Konvert*>(w); k && k->isVisible()) {
                shown = k->text();
                // Its whole text inside the window, with the margins it was given.
                textInside = textInside && k->textFits();
                // Pictures are saved only when the variable is set; each look overwrites the same
                // file, so the last one remains.
                if (!qEnvironmentVariableIsEmpty("DORVAN_SHOTS"))
                    k->grab().save(qEnvironmentVariable("DORVAN_SHOTS") + QStringLiteral("/konvert.png"));
            }
            if (auto* p = qobject_cast<ui::Progress*>(w); p && p->isVisible() && !titles.contains(p->title()))
                titles << p->title();
            // Needs both windows visible at the same look. The result is only ever switched on, so
            // a single overlap at any look is enough to fail the test.
            if (auto* p = qobject_cast<ui::Progress*>(w); p && p->isVisible())
                for (QWidget* k : QApplication::topLevelWidgets())
                    if (qobject_cast<store::forms::Konvert*>(k) && k->isVisible())
                        overlap = overlap || p->frameGeometry().intersects(k->frameGeometry());
        }
    });
    look.start();
    // Cleared first, so that the true found afterwards can only come from this conversion.
    ui::g().pvissza = false;
    store::forms::konvert(y.tables);
    look.stop();
    QVERIFY(ui::g().pvissza);
    QVERIFY(m.seen().empty());
    QCOMPARE(shown, QStringLiteral("Programmódosítás miatt az állományok aktualizálása folyamatban!"));
    QVERIFY(textInside);
    QVERIFY(!overlap);
    QCOMPARE(titles, QStringList{QStringLiteral("Programmódosítás miatt az állományok rendezése!")});
    QCOMPARE(formtest::state(y.folder).cverzio, std::string("128"));
    const auto fields = formtest::fieldNames(y.folder + "bforg.dbf");
    // Forty fields, as many as in a newly made bforg, but the added m2m stands last here, whereas
    // a new table has it right after nyugtadat. Code must therefore find fields by name and not by
    // position.
    QCOMPARE(fields.size(), std::size_t(40));
    QCOMPARE(QString::fromStdString(fields.back()).toLower(), QStringLiteral("m2m"));
    QCOMPARE(formtest::tagNames(y.folder + "bforg.dbf").size(), std::size_t(17));
    QVERIFY(!y.tables.containerOpen());
    for (QWidget* w : QApplication::topLevelWidgets())
        QVERIFY(!w->isVisible());
}

void TestIndexel::konvertRefusedWhileAnotherIsInside() {
    OpenYear y(false);
    storetest::writeOldDataSet(y.folder, "113");
    ui::ScriptedMessages m;
    {
        // The block ends this user's stay: when it is destroyed the container is released, and the
        // same call below succeeds.
        formtest::OtherUser other(y.folder);
        ui::g().pvissza = false;
        store::forms::konvert(y.tables);
        QVERIFY(!ui::g().pvissza);
        QCOMPARE(m.seen().size(), std::size_t(1));
        QCOMPARE(m.seen()[0].kind, ui::MessageKind::hiba);
        // The version is still the old one, so the refusal came before the conversion was recorded
        // in the state table.
        QCOMPARE(formtest::state(y.folder).cverzio, std::string("113"));
    }
    m.clear();
    store::forms::konvert(y.tables);
    QVERIFY(ui::g().pvissza);
    QCOMPARE(formtest::state(y.folder).cverzio, std::string("128"));
    QVERIFY(m.seen().empty());
}

QTEST_MAIN(TestIndexel)
#include "tst_indexel.moc"
