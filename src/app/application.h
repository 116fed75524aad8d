// The program's QApplication: an exception that escapes an event handler is shown in the default
// error report, and the program goes on. The dialogs that come from Qt itself (printer, preview,
// file and folder pickers) speak Hungarian.
#pragma once

#include <QApplication>
#include <QTranslator>

namespace app {

class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

private:
    QTranslator qtTexts_;
};

}  // namespace app
