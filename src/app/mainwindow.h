// The program's one main window: maximised for the whole run, and its close box does nothing,
// because the program is left only through its own exits.
#pragma once

#include <QMainWindow>

namespace app {

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);

protected:
    void closeEvent(QCloseEvent* e) override;
};

}  // namespace app
