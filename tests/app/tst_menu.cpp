#include <QEventLoop>
#include <QTimer>
#include <QMenu>
#include <QMenuBar>
#include <QtTest>
#include <QtTest/qtestspontaneevent.h>

#include <filesystem>

#include <unistd.h>

#include "app/mainwindow.h"
#include "app/menu.h"
#include "db/db.h"
#include "ui/forms.h"
#include "ui/globals.h"
#include "ui/messages.h"

namespace fs = std::filesystem;
using app::MainMenu;
namespace id = app::menuid;

namespace {

QString plain(QString text) {
    return text.remove(QLatin1Char('&'));
}

QStringList allIds() { return app::menuIds(); }

struct Fixture {
    app::MainWindow window;
    MainMenu menu{window};
    QStringList ran;

    Fixture(const QStringList& ids = allIds()) {
        for (const QString& i : ids)
            menu.setHandler(i, [this, i] { ran << i; });
        menu.menu();
        window.setWindowTitle(QStringLiteral("Dorvan 2019.09  (2026.01.05.)"));
        window.show();
        QApplication::setActiveWindow(&window);
    }
    bool active() { return QTest::qWaitForWindowActive(&window); }
    QMenuBar* bar() { return menu.bar(); }
    // Clicks a pad of the bar as the user would; returns the menu that opened, if any.
    QMenu* clickPad(const QString& padId) {
        QAction* a = menu.action(padId);
        QTest::mouseClick(bar(), Qt::LeftButton, {}, bar()->actionGeometry(a).center());
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }
    void closePopups() {
        while (QWidget* p = QApplication::activePopupWidget())
            p->close();
    }
};

}  // namespace

class TestMenu : public QObject {
    Q_OBJECT
private slots:
    void init() { ui::g().reset(); }
    void cleanup() {
        while (QWidget* p = QApplication::activePopupWidget())
            p->close();
    }
    void padsAndBarsInOrder();
    void whileMenutiltOnlyTheManual();
    void padsComeAliveWhenCleared();
    void barWithoutHandlerStaysUnavailable();
    void hotKeys();
    void closingBaseFormRebuildsButMessageDialogDoesNot();
    void wrapperSkipsPadsAndClosesTables();
    void failingHandlerIsReported();
    void barShowsPadsLiveAfterAFormThatDidNotOpen();
    void rebuildInsideAHandlerKeepsTheDeliveringMenu();
    void mainWindow();
};

void TestMenu::padsAndBarsInOrder() {
    Fixture f;
    const QStringList expectedPads{
        "Cégek", "Nyitás, Beállítások", "Törzsadatok", "Bevallások", "Listák",
        "Technikai műveletek", "Névjegy, Frissítés", "Kezelési leírás", "Kilépés"};
    const QMap<QString, QStringList> expectedBars{
        {"Cégek", {"Átlépés másik cégbe vagy adóévbe", "Cég adatainak módosítása"}},
        {"Nyitás, Beállítások",
         {"Nyitás", "Ügyfelek adatainak átvétele a könyvelésből", "-", "Ablakok méretének beállítása",
          "-", "Beállítások"}},
        {"Törzsadatok",
         {"Ünnepnapok", "Munkanapok", "Bevallások", "Adónemek", "Ügyintézők", "-", "Ügyfelek"}},
        {"Bevallások", {"Ügyintéző kiválasztása", "-", "Bevallások", "-", "Bevallás generálása"}},
        {"Technikai műveletek",
         {"Adatok rendezése", "-", "Cég adatainak mentése", "Cég adatainak visszatöltése"}},
    };
    QStringList pads;
    for (QAction* pad : f.bar()->actions()) {
        pads << plain(pad->text());
        QStringList bars;
        if (QMenu* m = pad->menu())
            for (QAction* b : m->actions())
                bars << (b->isSeparator() ? QStringLiteral("-") : b->text());
        QCOMPARE(bars, expectedBars.value(plain(pad->text())));
    }
    QCOMPARE(pads, expectedPads);
    // The hot keys: the letter after '&' in each pad's caption; of the two pads marking T and the
    // two marking N, the first alone opens by it.
    QStringList marked, keys;
    for (const app::MenuPad& pad : app::menuPads()) {
        marked << QKeySequence::mnemonic(pad.text).toString();
        keys << app::hotKeyOf(pad);
    }
    QCOMPARE(marked, (QStringList{"Alt+C", "Alt+N", "Alt+T", "Alt+B", "Alt+L", "Alt+T", "Alt+N",
                                  "Alt+K", "Alt+P"}));
    QCOMPARE(keys, (QStringList{"Alt+C", "Alt+N", "Alt+T", "Alt+B", "Alt+L", "", "", "Alt+K", "Alt+P"}));
    QStringList barKeys;
    for (QAction* pad : f.bar()->actions())
        barKeys << QKeySequence::mnemonic(pad->text()).toString();
    QCOMPARE(barKeys, keys);
    if (qEnvironmentVariableIsSet("DORVAN_SHOTS")) {
        ui::g().menutilt = false;
        f.menu.refresh();
        f.window.resize(1100, 300);
        QApplication::processEvents();
        f.bar()->grab().save(qEnvironmentVariable("DORVAN_SHOTS") + "/menu_bar.png");
    }
}

void TestMenu::whileMenutiltOnlyTheManual() {
    Fixture f;
    QVERIFY(f.active());
    ui::g().menutilt = true;
    for (const app::MenuPad& pad : app::menuPads()) {
        QMenu* opened = f.clickPad(pad.id);
        QVERIFY2(!opened, qPrintable(pad.text));
        f.closePopups();
    }
    QCOMPARE(f.ran, QStringList{id::kezleir});
    for (const QString& i : allIds())
        QCOMPARE(f.menu.available(i), i == id::kezleir);
    // Triggering a skipped entry by other means does nothing either.
    f.menu.action(id::gybforg)->trigger();
    QCOMPARE(f.ran, QStringList{id::kezleir});
}

void TestMenu::padsComeAliveWhenCleared() {
    Fixture f;
    QVERIFY(f.active());
    ui::g().menutilt = true;
    QVERIFY(!f.clickPad(QStringLiteral("torzsadatok")));
    // No rebuild in between: the rule is evaluated when the menu is used.
    ui::g().menutilt = false;
    QMenu* m = f.clickPad(QStringLiteral("torzsadatok"));
    QVERIFY(m);
    QAction* clients = f.menu.action(id::gyugyfel);
    QVERIFY(clients->isEnabled());
    QTest::mouseClick(m, Qt::LeftButton, {}, m->actionGeometry(clients).center());
    QCOMPARE(f.ran, QStringList{id::gyugyfel});
    f.closePopups();
    QVERIFY(!f.clickPad(id::lbforg));
    QCOMPARE(f.ran, (QStringList{id::gyugyfel, id::lbforg}));

    // And set again, the pads go dead at the next use.
    ui::g().menutilt = true;
    QVERIFY(!f.clickPad(QStringLiteral("bevallasok")));
    QVERIFY(!f.menu.action(QStringLiteral("bevallasok"))->isEnabled());
}

void TestMenu::barWithoutHandlerStaysUnavailable() {
    QStringList ids = allIds();
    ids.removeAll(id::gyugyfel);
    ids.removeAll(id::nevj);
    Fixture f(ids);
    QVERIFY(f.active());
    ui::g().menutilt = false;
    QMenu* m = f.clickPad(QStringLiteral("torzsadatok"));
    QVERIFY(m);
    QAction* clients = f.menu.action(id::gyugyfel);
    QVERIFY(!clients->isEnabled());
    QVERIFY(f.menu.action(id::gyugyint)->isEnabled());
    QTest::mouseClick(m, Qt::LeftButton, {}, m->actionGeometry(clients).center());
    f.closePopups();
    QVERIFY(!f.clickPad(id::nevj));
    QVERIFY(f.ran.isEmpty());

    // Registered later, it becomes available without a rebuild.
    f.menu.setHandler(id::gyugyfel, [&f] { f.ran << id::gyugyfel; });
    QVERIFY(f.menu.available(id::gyugyfel));
    f.menu.action(id::gyugyfel)->trigger();
    QCOMPARE(f.ran, QStringList{id::gyugyfel});
}

void TestMenu::hotKeys() {
    Fixture f;
    QVERIFY(f.active());
    ui::g().menutilt = true;
    QTest::keyClick(&f.window, Qt::Key_T, Qt::AltModifier);
    QVERIFY(!QApplication::activePopupWidget());
    QTest::keyClick(&f.window, Qt::Key_K, Qt::AltModifier);
    QCOMPARE(f.ran, QStringList{id::kezleir});

    ui::g().menutilt = false;
    QMenu* const torzs = f.menu.padMenu(QStringLiteral("torzsadatok"));
    QMenu* const technikai = f.menu.padMenu(QStringLiteral("technikai"));
    auto popup = [] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); };
    // The doubled Alt+T opens "Törzsadatok" on every press, also from the other pad that marks T,
    // which the arrow keys reach.
    QTest::keyClick(&f.window, Qt::Key_T, Qt::AltModifier);
    QTRY_COMPARE(popup(), torzs);
    QTest::keyClick(popup(), Qt::Key_T, Qt::AltModifier);
    QCOMPARE(popup(), torzs);
    for (int i = 0; i < 8 && popup() != technikai; ++i)
        QTest::keyClick(popup() ? static_cast<QWidget*>(popup()) : f.bar(), Qt::Key_Right);
    QCOMPARE(popup(), technikai);
    QTest::keyClick(popup(), Qt::Key_T, Qt::AltModifier);
    QTRY_COMPARE(popup(), torzs);
    f.closePopups();
    // Alt+T, Down, Down, Enter: the return types, however often T was pressed.
    for (int presses : {1, 2, 3}) {
        f.ran.clear();
        for (int i = 0; i < presses; ++i)
            QTest::keyClick(popup() ? static_cast<QWidget*>(popup()) : &f.window, Qt::Key_T, Qt::AltModifier);
        QTRY_COMPARE(popup(), torzs);
        for (Qt::Key k : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Return})
            QTest::keyClick(popup(), k);
        QTRY_COMPARE(f.ran, QStringList{id::gybevall});
        QTRY_VERIFY(!popup());
    }

    // Alt+N twice stays on "Nyitás, Beállítások"; the about box beside it opens only when chosen.
    f.ran.clear();
    QTest::keyClick(&f.window, Qt::Key_N, Qt::AltModifier);
    QTRY_COMPARE(popup(), f.menu.padMenu(QStringLiteral("nyitas")));
    QTest::keyClick(popup(), Qt::Key_N, Qt::AltModifier);
    QCOMPARE(popup(), f.menu.padMenu(QStringLiteral("nyitas")));
    f.closePopups();
    QTest::keyClick(&f.window, Qt::Key_N, Qt::AltModifier);
    QTRY_COMPARE(popup(), f.menu.padMenu(QStringLiteral("nyitas")));
    f.closePopups();
    QVERIFY(f.ran.isEmpty());

    QTest::keyClick(&f.window, Qt::Key_P, Qt::AltModifier);
    QTRY_COMPARE(f.ran, QStringList{id::kilepes});
}

void TestMenu::closingBaseFormRebuildsButMessageDialogDoesNot() {
    Fixture f;
    QPointer<QMenuBar> before = f.bar();
    {
        ui::ScriptedMessages script;
        ui::uzen1(QStringLiteral("Üzenet"));
    }
    ui::Uzen dialog(ui::MessageKind::uzen1, {QStringLiteral("Üzenet")});
    dialog.show();
    dialog.accept();
    QCOMPARE(f.window.menuBar(), before.data());

    ui::Kep form;
    form.show();
    form.close();
    QVERIFY(f.window.menuBar() != before.data());
    QCOMPARE(f.window.menuBar(), f.bar());
    QCOMPARE(f.bar()->actions().size(), qsizetype(app::menuPads().size()));
    // The old bar goes once control is back in the event loop.
    QTRY_VERIFY(before.isNull());
}

void TestMenu::wrapperSkipsPadsAndClosesTables() {
    const fs::path dir = fs::temp_directory_path() / ("dorvan_menu_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    db::Session shared;
    shared.create((dir / "kodok.dbf").string(), {db::FieldDef::number("fsszam", 6)});
    QVERIFY(shared.isOpen("kodok"));

    Fixture f;
    ui::g().menutilt = false;
    bool tiltWhileOpen = false, openWhileOpen = true;
    app::wrapped(shared, [&] {
        tiltWhileOpen = ui::g().menutilt;
        openWhileOpen = shared.isOpen("kodok");
        QVERIFY(!f.menu.available(id::gybforg));
    });
    QVERIFY(tiltWhileOpen);
    QVERIFY(!openWhileOpen);
    QVERIFY(!ui::g().menutilt);

    // A form that fails still gives the menu back.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                             app::wrapped(shared, [] { throw std::runtime_error("hiba"); }));
    QVERIFY(!ui::g().menutilt);
    fs::remove_all(dir);
}

void TestMenu::failingHandlerIsReported() {
    Fixture f;
    ui::ScriptedMessages script;
    ui::g().menutilt = false;
    f.menu.setHandler(id::gybforg, [] {
        throw db::Error(db::ErrorCode::Damaged, "/adat/00125/bforg.dbf", "A bforg.dbf sérült");
    });
    f.menu.action(id::gybforg)->trigger();
    QCOMPARE(script.seen().size(), std::size_t(1));
    QCOMPARE(script.seen()[0].kind, ui::MessageKind::hiba);
    QVERIFY(script.seen()[0].lines.join(' ').contains("bforg.dbf"));
}

void TestMenu::barShowsPadsLiveAfterAFormThatDidNotOpen() {
    Fixture f;
    ui::g().menutilt = false;
    db::Session shared;
    // The generation refused by another user: its handler shows a message and returns without
    // opening a form of the base classes, so no rebuild follows.
    f.menu.setHandler(id::gbforg, [&] {
        app::wrapped(shared, [&] { f.menu.refresh(); });
    });
    f.menu.action(id::gbforg)->trigger();
    for (const QString& pad : {QStringLiteral("cegek"), QStringLiteral("bevallasok")})
        QVERIFY2(f.menu.action(pad)->isEnabled(), qPrintable(pad));
}

// A form opened from a menu entry rebuilds the bar when it closes, while the menu that delivered
// the entry is still inside its mouse event; the form's own event loop must not delete that menu.
void TestMenu::rebuildInsideAHandlerKeepsTheDeliveringMenu() {
    Fixture f;
    QVERIFY(f.active());
    ui::g().menutilt = false;
    QPointer<QMenu> delivering = f.menu.padMenu(QStringLiteral("torzsadatok"));
    QVERIFY(delivering);
    bool aliveInside = false;
    f.menu.setHandler(id::gyugyfel, [&] {
        ui::rebuildMenu();   // what a closing form does
        QEventLoop formLoop;   // a modal form's loop, which runs deferred deletes
        QTimer::singleShot(0, &formLoop, &QEventLoop::quit);
        formLoop.exec();
        aliveInside = !delivering.isNull();
    });
    QMenu* m = f.clickPad(QStringLiteral("torzsadatok"));
    QVERIFY(m);
    QTest::mouseClick(m, Qt::LeftButton, {}, m->actionGeometry(f.menu.action(id::gyugyfel)).center());
    QVERIFY(aliveInside);
    QVERIFY(f.menu.padMenu(QStringLiteral("torzsadatok")) != delivering.data());   // a new bar
    // Once the click is over, the old bar goes.
    QTRY_VERIFY(delivering.isNull());
}

void TestMenu::mainWindow() {
    struct Probe : app::MainWindow {
        using app::MainWindow::closeEvent;
    } w;
    w.setWindowTitle(QStringLiteral("Dorvan 2019.09  (2026.01.05.)"));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(w.windowState() & Qt::WindowMaximized);
    QVERIFY(!w.windowIcon().isNull());
    QVERIFY(!(w.windowFlags() & Qt::WindowCloseButtonHint));
    QCOMPARE(w.windowTitle(), QStringLiteral("Dorvan 2019.09  (2026.01.05.)"));
    // The window system's close request is refused; the program's own exit may close it.
    QCloseEvent fromCloseBox;
    QSpontaneKeyEvent::setSpontaneous(&fromCloseBox);
    w.closeEvent(&fromCloseBox);
    QVERIFY(!fromCloseBox.isAccepted());
    QVERIFY(w.isVisible());
    QVERIFY(w.close());
    QVERIFY(!w.isVisible());
}

QTEST_MAIN(TestMenu)
#include "tst_menu.moc"
