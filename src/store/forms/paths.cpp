/*
 * Converts folder names between Qt and the store's strings, and moves a session back to the
 * container of the open company-year.
 */
#include "store/forms/paths.h"

#include <QDir>

#include "db/db.h"
#include "store/folders.h"
#include "store/schema.h"
#include "ui/env.h"
#include "ui/globals.h"

namespace store::forms {

std::string currentFolder() {
    return store::withSeparator(QDir::currentPath().toStdString());
}

std::string path(const QString& folder) {
    return folder.toStdString();
}

bool makeCurrent(const QString& folder) {
    return QDir::setCurrent(folder);
}

bool reopenContainer(db::Session& s) {
    // The tables close ahead of their container, and they stay closed even when the reopening
    // below fails.
    s.closeAll();
    s.closeContainer();
    const QString folder = ui::g().pkonyv;
    makeCurrent(folder);
    return ui::guarded([&] {
        s.openContainer(store::withSeparator(path(folder)) + store::kContainer + ".dbc",
                        db::OpenMode::Shared);
    });
}

}  // namespace store::forms
