// The program's QApplication: an exception that escapes an event handler is shown in the default
// error report, and the program goes on. The program speaks Hungarian whatever the environment
// says: dates, numbers and file types in Qt's own dialogs (printer, preview, file and folder
// pickers) follow the Hungarian locale, and their texts come from Qt's Hungarian catalogue, with
// the few it lacks supplied by the program.
#pragma once

#include <QApplication>
#include <QTranslator>

namespace app {

// The texts of Qt's dialogs that Qt's Hungarian catalogue leaves in English, and the hot key of
// the printer dialog's "Név:", which the catalogue gives the letter of "Nyomtatás" too.
class HianyzoSzovegek : public QTranslator {
    Q_OBJECT
public:
    using QTranslator::QTranslator;
    QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                      int n = -1) const override;
    bool isEmpty() const override { return false; }
};

class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

private:
    QTranslator qtTexts_;
    HianyzoSzovegek missing_;
};

}  // namespace app
