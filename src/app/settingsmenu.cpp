/*
 * Connects menu entries and start-up hooks to the forms that do the work. The handlers hold the
 * session by reference, so it has to outlive the menu. Backup and restore both end in reopen,
 * which ends the program when the container does not open again.
 */
#include "app/settingsmenu.h"

#include "app/menu.h"
#include "app/program.h"
#include "db/db.h"
#include "settings/beall.h"
#include "settings/frissites.h"
#include "settings/kezleir.h"
#include "settings/meret.h"
#include "settings/nevj.h"
#include "store/forms/ment.h"
#include "store/forms/paths.h"
#include "store/forms/visszat.h"
#include "ui/ending.h"
#include "ui/env.h"

namespace app {

namespace {

// After a backup or a restore the open company-year's container opens again; without it the
// program cannot go on.
void reopen(db::Session& tables) {
    if (ui::programEnded())
        return;
    if (!store::forms::reopenContainer(tables))
        ui::endProgram();
}

}  // namespace

void installSettings(db::Session& tables, MainMenu& menu, QWidget* window) {
    hooks().frissites = [] { settings::httpletoltuj(); };
    // Passes the caller's mode on and, unlike the menu's own backup below, does not open the
    // container again afterwards.
    hooks().ment = [&tables, window](const QString& mode) { store::forms::ment(tables, mode, window); };

    menu.setHandler(menuid::meret, [&tables, window] { wrapped(tables, [window] { settings::meret(window); }); });
    menu.setHandler(menuid::beall, [&tables, window] { wrapped(tables, [window] { settings::beall(window); }); });
    menu.setHandler(menuid::nevj,
                    [&tables, window] { wrapped(tables, [&tables, window] { settings::nevj(tables, window); }); });
    menu.setHandler(menuid::kezleir, [] { settings::kezleir(); });
    menu.setHandler(menuid::ment, [&tables, window] {
        ui::allbe(tables);
        store::forms::ment(tables, QStringLiteral("A"), window);
        reopen(tables);
    });
    menu.setHandler(menuid::visszat, [&tables, window] {
        // The restore form starts with no table and no container open in the session; reopen
        // brings the container back.
        tables.closeAll();
        tables.closeContainer();
        store::forms::visszat(tables, window);
        reopen(tables);
    });
}

}  // namespace app
