// The reindex worker `index` (mode "I"): the window that shows while the data set of the current
// folder is rebuilt, and the worker itself.
#pragma once

#include <QString>

class QWidget;

#include <memory>

#include "store/reindex.h"

namespace db {
class Session;
}

namespace ui {
class Progress;
}

namespace store::forms {

inline const QString kIndexTitle = QStringLiteral("Á L L O M Á N Y O K   R E N D E Z É S E");

// The progress window of a rebuild: its title, "Kis türelmet kérek!", the bar and its percentage.
// It shows at the work's first stop and follows the percentages of the store logic; it closes
// when this object goes.
class IndexWindow {
public:
    explicit IndexWindow(const QString& title = QString());
    ~IndexWindow();
    IndexWindow(const IndexWindow&) = delete;
    IndexWindow& operator=(const IndexWindow&) = delete;

    // The callback the store logic reports its percentages to.
    store::Progress progress();
    ui::Progress* window() const { return window_.get(); }
    bool shown() const { return shown_; }
    // Puts the window just below another one that stays up meanwhile, instead of over it.
    void placeBelow(const QWidget* above);

private:
    std::unique_ptr<ui::Progress> window_;
    bool shown_ = false;
};

// Shows what a rebuild ran into with the default error report: the table it could not open,
// a failure while the container was made anew.
void reportIndexResult(const store::IndexResult& result);

// The worker in mode "I" on the data set of the current folder, in the caller's set of open tables;
// the caller has closed the data set's tables and deleted its container (or found none). The
// title replaces the window's default. It never stays open.
store::IndexResult index(db::Session& s, const QString& title = QString());

}  // namespace store::forms
