/*
 * Runs the rebuild of the current folder's data set behind a progress window. index hands the
 * window's callback to the store logic and lets the window go out of scope before
 * reportIndexResult shows an error, so the two never stand on screen together.
 */
#include "store/forms/index.h"

#include <QApplication>
#include <QScreen>

#include "db/db.h"
#include "store/forms/paths.h"
#include "ui/env.h"
#include "ui/globals.h"
#include "ui/progress.h"

namespace store::forms {

namespace {
QWidget* windowOnTop() {
    // The modal dialog comes first, so the progress window belongs to the dialog that started the
    // work.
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

void IndexWindow::placeBelow(const QWidget* above) {
    window_->openingStep();   // centres it once; it is not centred again when it shows
    const QRect a = above->frameGeometry();
    // QRect::bottom() is the last row inside the frame, so +1 is the first row below it and 12 the
    // gap: top 100 and height 200 give bottom 299 and y 312.
    QPoint pos(a.center().x() - window_->frameGeometry().width() / 2, a.bottom() + 1 + 12);
    if (const QScreen* screen = above->screen()) {
        const QRect area = screen->availableGeometry();
        // The inner qMax keeps the upper bound from falling below the left edge when the window is
        // wider than the screen area.
        pos.setX(qBound(area.left(), pos.x(), qMax(area.left(), area.right() + 1 - window_->frameGeometry().width())));
        pos.setY(qMin(pos.y(), qMax(area.top(), area.bottom() + 1 - window_->frameGeometry().height())));
    }
    window_->move(pos);
}

store::Progress IndexWindow::progress() {
    // The callback captures this, so it must not be called once the IndexWindow is gone.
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
