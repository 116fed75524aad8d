#include "app/application.h"

#include <exception>
#include <stdexcept>

#include "ui/env.h"

namespace app {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("Dorvan"));
}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ui::hibajelentes(e);
    } catch (...) {
        ui::hibajelentes(std::runtime_error("Ismeretlen hiba"));
    }
    return false;
}

}  // namespace app
