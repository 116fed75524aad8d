// The program's QApplication: an exception that escapes an event handler is shown in the default
// error report, and the program goes on.
#pragma once

#include <QApplication>

namespace app {

class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace app
