// The running program: the start-up (`pvalt`, then everything up to the selection form), its one
// main window with the menu bar, the one shared set of open tables, and the menu actions that
// belong to the core: the company switch, the reindex dialog and the exit.
#pragma once

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

#include "app/mainwindow.h"
#include "app/menu.h"
#include "company/cegvalt.h"
#include "db/db.h"

namespace app {

// Forms of later rooms that the core opens. While one is not registered its step is left out.
struct Hooks {
    // The update check at start; it leaves pvissza true when the user chose the download of the
    // newer version, and the program then ends before the menu or any form shows.
    std::function<void()> frissites;
    // The backup form `ment`, modal, opened with its mode ("A": the open company-year).
    std::function<void(const QString& mode)> ment;
};

Hooks& hooks();

// The prefix under which report layouts are found: the program folder's "reports" subfolder
// first, then the program folder ("dorvan:bforg.frx").
inline const QString kSearchPrefix = QStringLiteral("dorvan");

class Program {
public:
    // The globals, the main window, the program folder and its search path, the environment.
    // The program folder is the folder current now.
    Program();
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // The rest of the start-up: the program-level tables, the settings upgrade, the update check,
    // the menu bar and the selection form. false when the program ends here.
    bool start();

    MainWindow& window() { return *window_; }
    MainMenu& menu() { return *menu_; }
    // The one shared set of open tables; the container of the open company-year stays open in it.
    db::Session& tables() { return tables_; }
    // The selection form while it is (or was last) open.
    company::Cegvalt* cegvalt() const { return cegvalt_.data(); }

    // "Átlépés másik cégbe vagy adóévbe"
    void atlepes();
    // "Adatok rendezése"
    void indexel();
    // "Kilépés"
    void kilepes();

private:
    bool openCegvalt();
    void readSettings(bool scaleOnly);

    db::Session tables_;
    std::unique_ptr<MainWindow> window_;
    MainMenu* menu_;
    QPointer<company::Cegvalt> cegvalt_;
};

// The main program: the start-up, then the event loop until one of the program's exits ends it.
int foprog();

}  // namespace app
