#include "app/application.h"

#include <QLibraryInfo>
#include <QLocale>

#include <exception>
#include <stdexcept>

#include "ui/env.h"

namespace app {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("Dorvan"));
    // Qt's own Hungarian texts, from wherever this Qt keeps its translations. Without them the
    // dialogs stay in English, and the program still runs.
    if (qtTexts_.load(QLocale(QLocale::Hungarian, QLocale::Hungary), QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(&qtTexts_);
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
