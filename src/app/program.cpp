#include "app/program.h"
#include "app/settingsmenu.h"

#include <QApplication>
#include <QDir>
#include <QScreen>

#include <cmath>

#include "company/cegvalt.h"
#include "store/forms/visszat.h"
#include "reference/tkadonem.h"
#include "reference/tkugyfel.h"
#include "reference/tkunnep.h"
#include "reference/torzsat.h"
#include "reference/torzsat2.h"
#include "reference/torzsathooks.h"
#include "register/gbforg.h"
#include "register/gybforg.h"
#include "register/lbforg.h"
#include "register/lista.h"
#include "register/tkbforg.h"
#include "register/pugyint.h"
#include "company/gyugyf.h"
#include "reference/lists.h"
#include "store/belep.h"
#include "store/folders.h"
#include "ui/ending.h"
#include "store/forms/indexel.h"
#include "store/forms/paths.h"
#include "store/progtables.h"
#include "ui/env.h"
#include "ui/globals.h"
#include "ui/messages.h"
#include "ui/picker.h"

namespace app {

namespace sf = store::forms;

namespace {

std::string programFile(const char* name) {
    return store::withSeparator(sf::path(ui::g().pakonyv)) + name;
}

// A scale outside what the window-scale form allows (a blank field reads 0) would make every
// form unusable; such a value counts as no scaling.
double usableScale(double novel) {
    return novel >= 0.5 && novel <= 2.0 ? novel : 1.0;
}

}  // namespace

Hooks& hooks() {
    static Hooks h;
    return h;
}

Program::Program() {
    // Globals and the main window.
    ui::g().reset();
    ui::resetProgramEnd();
    QApplication::setQuitOnLastWindowClosed(false);
    window_ = std::make_unique<MainWindow>();
    menu_ = new MainMenu(*window_);
    // Without a window manager nobody maximises the window, so it also takes the screen's size.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        window_->setGeometry(screen->availableGeometry());
    window_->showMaximized();

    // The program folder and the search path.
    const QString folder = ui::g().pakonyv;
    sf::makeCurrent(folder);
    QDir::setSearchPaths(kSearchPrefix, {QDir(folder).filePath(QStringLiteral("reports")), folder});

    // The environment; the version constants come with the globals.
    ui::setall(tables_);
    ui::g().pvege = false;

    menu_->setHandler(menuid::atlepes, [this] { atlepes(); });
    menu_->setHandler(menuid::indexel, [this] { indexel(); });
    menu_->setHandler(menuid::kilepes, [this] { kilepes(); });
    reference::installTorzsat(tables_, window_.get());
    menu_->setHandler(menuid::torzsat, [this] { wrapped(tables_, [this] { reference::torzsat(tables_, window_.get()); }); });
    menu_->setHandler(menuid::torzsat2, [this] { wrapped(tables_, [this] { reference::torzsat2(tables_, window_.get()); }); });
    menu_->setHandler(menuid::pugyint, [this] { wrapped(tables_, [this] { reg::pugyint(tables_, window_.get()); }); });
    menu_->setHandler(menuid::gbforg, [this] { wrapped(tables_, [this] { reg::gbforg(tables_, window_.get()); }); });
    reg::installGybforg();
    menu_->setHandler(menuid::gybforg, [this] { wrapped(tables_, [this] { reg::gybforg(false, window_.get()); }); });
    // Modeless: the menu stays live while the lists screen is open.
    menu_->setHandler(menuid::lbforg, [this] { reg::Lbforg::open(window_.get()); });
    installSettings(tables_, *menu_, window_.get());
    // The record form prints and previews its stored return through the report engine.
    reg::setPrintHook([](reg::Tkbforg& form, bool preview) {
        reg::printReturn(preview ? reg::Output::preview : reg::Output::print, form.bevallas().sszam, &form);
    });

    // The lists, by their form names, for the menu and every code field's picker.
    reference::registerLists();
    reference::editForms().tkadonem = &reference::tkadonem;
    reference::editForms().tkugyfel = &reference::tkugyfel;
    company::registerGyugyf();
    for (const QString& id : {menuid::gybevall, menuid::gyadonem, menuid::gyugyint, menuid::gyugyfel})
        menu_->setHandler(id, [this, id] { wrapped(tables_, [&] { ui::openList(id, QString(), true, window_.get()); }); });
    menu_->setHandler(menuid::tkugyf, [this] { wrapped(tables_, [this] { company::tkugyfMenu(tables_, window_.get()); }); });
    menu_->setHandler(menuid::tkunnep, [this] { wrapped(tables_, [this] { reference::tkunnep(window_.get()); }); });
    menu_->setHandler(menuid::tkmunka, [this] { wrapped(tables_, [this] { reference::tkmunka(window_.get()); }); });
}

Program::~Program() {
    if (cegvalt_)
        delete cegvalt_.data();
    ui::setMenuRebuildHook(nullptr);
}

void Program::readSettings(bool scaleOnly) {
    db::Cursor& beall = tables_.cursor("beall");
    if (!beall.goTop())
        return;
    if (!scaleOnly)
        ui::g().pvkod = QString::fromStdString(beall.text("cegkod")).trimmed();
    ui::g().nagyitas = beall.hasField("novel") ? usableScale(beall.number("novel")) : 1.0;
}

bool Program::start() {
    ui::Globals& g = ui::g();

    // The program-level tables.
    window_->setWindowTitle(QStringLiteral("Dorvan ") + g.pverzio);
    ui::guarded([&] { store::createbe(sf::path(g.pakonyv), g.pcver.toStdString(), g.pev); });
    const bool settings = ui::guarded([&] {
        tables_.open(programFile("beall.dbf"), db::OpenMode::Shared, "beall");
        readSettings(false);
    });
    if (tables_.isOpen("beall"))
        tables_.close("beall");
    if (!settings) {
        g.pvege = true;
        return false;
    }
    if (!store::hasFile(sf::path(g.pakonyv), "ceg.cdx"))
        ui::guarded([&] { store::retagCeg(sf::path(g.pakonyv)); });

    // An older settings table gains its last two fields when nobody else has it open.
    ui::quietly([&] {
        if (store::upgradeBeall(sf::path(g.pakonyv))) {
            tables_.open(programFile("beall.dbf"), db::OpenMode::Shared, "beall");
            readSettings(true);
        }
    });
    if (tables_.isOpen("beall"))
        tables_.close("beall");

    // The update check.
    bool check = false;
    ui::quietly([&] {
        db::Cursor& beall = tables_.open(programFile("beall.dbf"), db::OpenMode::Shared, "beall");
        check = !beall.goTop() || !beall.hasField("figyel") || beall.logical("figyel");
    });
    if (tables_.isOpen("beall"))
        tables_.close("beall");
    if (check && hooks().frissites) {
        g.pvissza = false;
        hooks().frissites();
        if (g.pvissza)
            return false;
    }

    // The menu bar, its pads skipped while the selection form is open.
    menu_->menu();
    sf::tellStoppedRestores(sf::path(g.pakonyv));
    return openCegvalt();
}

bool Program::openCegvalt() {
    if (cegvalt_)
        cegvalt_->deleteLater();
    cegvalt_ = new company::Cegvalt(tables_, window_.get());
    if (cegvalt_->openForm())
        return true;
    // Without the selection form nothing can be done: the default report has told why.
    ui::endProgram();
    return false;
}

void Program::atlepes() {
    // The menu is live here only inside a company-year, whose folder is pkonyv.
    ui::guarded([&] { store::lowerBelep(tables_, sf::path(ui::g().pkonyv)); });
    openCegvalt();
}

void Program::indexel() {
    wrapped(tables_, [this] {
        sf::Indexel dialog(tables_, window_.get());
        dialog.exec();
    });
}

void Program::kilepes() {
    ui::Globals& g = ui::g();
    const std::string folder = sf::path(g.pkonyv);
    ui::quietly([&] { store::lowerBelep(tables_, folder); });
    tables_.closeAll();
    tables_.closeContainer();
    bool alone = false;
    ui::quietly([&] { alone = store::aloneInside(tables_, folder); });
    if (alone) {
        const bool backup = ui::uzen22i(g.pvkod + QStringLiteral(" kódú ügyfél ") +
                                            QString::fromStdString(store::year4(g.pev)) +
                                            QStringLiteral(" évi adatainak mentése?"),
                                        QString());
        tables_.closeAll();
        tables_.closeContainer();
        if (backup && hooks().ment)
            hooks().ment(QStringLiteral("A"));
    }
    ui::endProgram();
}

int foprog() {
    Program program;
    if (!program.start())
        return 0;
    return QApplication::exec();
}

}  // namespace app
