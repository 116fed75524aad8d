// The menu entries and start-up steps of the settings, backup and maker rooms.
#pragma once

class QWidget;

namespace db {
class Session;
}

namespace app {

class MainMenu;

// Registers the handlers of the window scale, the settings, the backup and the restore, the about
// box and the manual, and the hooks of the update check and of the backup at exit.
void installSettings(db::Session& tables, MainMenu& menu, QWidget* window);

}  // namespace app
