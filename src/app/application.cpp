#include "app/application.h"

#include <QLibraryInfo>
#include <QLocale>

#include <clocale>
#include <cstring>
#include <exception>
#include <stdexcept>

#include "ui/env.h"

namespace app {

namespace {

constexpr char kLocale[] = "hu_HU.UTF-8";

struct Szoveg {
    const char* context;
    const char* source;
    const char* disambiguation;   // nullptr: any
    const char* hu;
};

// What Qt's Hungarian catalogue lacks, by Qt's own contexts and source texts.
const Szoveg kSzovegek[] = {
    {"QPrintSettingsOutput", "Double Sided Printing", nullptr, "Kétoldalas nyomtatás"},
    {"QPrintSettingsOutput", "Off", nullptr, "Ki"},
    {"QPrintSettingsOutput", "Long side binding", nullptr, "Kötés a hosszabb oldalon"},
    {"QPrintSettingsOutput", "Short side binding", nullptr, "Kötés a rövidebb oldalon"},
    {"QPrintSettingsOutput", "Pages", nullptr, "Oldalak"},
    {"QPrintSettingsOutput",
     "Specify pages or ranges separated by commas. Ranges are specified by two numbers separated by a hyphen. "
     "E.g: 3,5-7,9 prints pages 3, 5, 6, 7 and 9.",
     nullptr,
     "Az oldalakat vagy tartományokat vesszővel elválasztva adja meg; egy tartomány két, kötőjellel "
     "elválasztott szám. Például a 3,5-7,9 a 3., 5., 6., 7. és 9. oldalt nyomtatja."},
    {"QPrintPropertiesWidget", "Advanced", nullptr, "Speciális"},
    {"QPrintPropertiesWidget", "There are conflicts in some options. Please fix them.", nullptr,
     "Néhány beállítás ellentmond egymásnak. Kérjük, javítsa ki őket."},
    {"QAbstractFileIconProvider", "Folder", nullptr, "Mappa"},
    {"QAbstractFileIconProvider", "Drive", nullptr, "Meghajtó"},
    // "&Nyomtatás" keeps its N.
    {"QPrintWidget", "&Name:", nullptr, "Né&v:"},
};

}  // namespace

QString HianyzoSzovegek::translate(const char* context, const char* sourceText, const char* disambiguation,
                                   int) const {
    if (!context || !sourceText)
        return {};
    for (const Szoveg& s : kSzovegek) {
        if (std::strcmp(s.context, context) != 0 || std::strcmp(s.source, sourceText) != 0)
            continue;
        if (s.disambiguation && (!disambiguation || std::strcmp(s.disambiguation, disambiguation) != 0))
            continue;
        return QString::fromUtf8(s.hu);
    }
    return {};
}

namespace {

// Qt reads the system locale from the environment while the application is being made: the
// environment names Hungarian for that moment only, and is given back once Qt has read it.
struct Environment {
    bool had = false;
    QByteArray lcAll;
};

Environment& before() {
    static Environment e;
    return e;
}

int& namingHungarian(int& argc) {
    before() = {qEnvironmentVariableIsSet("LC_ALL"), qgetenv("LC_ALL")};
    qputenv("LC_ALL", kLocale);
    return argc;
}

void givingBackTheEnvironment() {
    // Read now, while the environment still names Hungarian; then what the program starts
    // (archivers, the browser) gets the environment it was given.
    (void)QLocale::system();
    if (before().had)
        qputenv("LC_ALL", before().lcAll);
    else
        qunsetenv("LC_ALL");
}

}  // namespace

Application::Application(int& argc, char** argv) : QApplication(namingHungarian(argc), argv) {
    givingBackTheEnvironment();
    // Where the C library has the Hungarian locale, the numbers it writes and reads would take a
    // decimal comma: the tables' numbers are written with a point.
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(QLocale(QLocale::Hungarian, QLocale::Hungary));
    setApplicationName(QStringLiteral("Dorvan"));
    // Qt's own Hungarian texts, from wherever this Qt keeps its translations. Without them the
    // dialogs stay in English, and the program still runs. The program's own supplement is
    // installed after them, so that it is asked first.
    if (qtTexts_.load(QLocale(QLocale::Hungarian, QLocale::Hungary), QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(&qtTexts_);
    installTranslator(&missing_);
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
