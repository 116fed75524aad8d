#include "store/forms/index.h"

#include <QApplication>

#include "db/db.h"
#include "store/forms/paths.h"
#include "ui/env.h"
#include "ui/globals.h"
#include "ui/progress.h"

namespace store::forms {

namespace {
QWidget* windowOnTop() {
    if (QWidget* w = QApplication::activeModalWidget())
        return w;
    return QApplication::activeWindow();
}
}  // namespace

IndexWindow::IndexWindow(const QString& title)
    : window_(std::make_unique<ui::Progress>(title.isEmpty() ? kIndexTitle : title, windowOnTop())) {
    window_->setWindowModality(Qt::ApplicationModal);
}

IndexWindow::~IndexWindow() {
    window_->finish();
}

store::Progress IndexWindow::progress() {
    return [this](int percent) {
        if (!shown_) {
            shown_ = true;
            window_->show();
        }
        window_->setPercent(percent);
    };
}

void reportIndexResult(const store::IndexResult& result) {
    if (result.error)
        ui::hibajelentes(*result.error);
}

store::IndexResult index(db::Session& s, const QString& title) {
    store::IndexResult r;
    {
        IndexWindow w(title);
        r = store::index(s, currentFolder(), path(ui::g().pakonyv), w.progress());
    }
    reportIndexResult(r);
    return r;
}

}  // namespace store::forms
