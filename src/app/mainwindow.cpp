#include "app/mainwindow.h"

#include <QCloseEvent>

#include "ui/pictures.h"

namespace app {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setWindowIcon(ui::icon(ui::Picture::naptar));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint);
    auto* desk = new QWidget(this);
    desk->setObjectName(QStringLiteral("desk"));
    desk->setAutoFillBackground(true);
    setCentralWidget(desk);
    setWindowState(windowState() | Qt::WindowMaximized);
}

void MainWindow::closeEvent(QCloseEvent* e) {
    // The window system's close box; the program's own exits close it in code.
    if (e->spontaneous())
        e->ignore();
    else
        QMainWindow::closeEvent(e);
}

}  // namespace app
