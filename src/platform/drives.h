// Drive letters on a system that has none. A drive X: is the folder that the link
// ~/.wine/dosdevices/x: points to, the usual home of DOS and Windows drive letters on Linux;
// without that link the drive does not exist. The backup's floppy drives and the bookkeeping
// program's folders are found through these functions.
#pragma once

#include <QChar>
#include <QString>
#include <optional>

namespace platform {

// The folder of a drive ('A' or 'a'), absolute and with a trailing '/'; nullopt when the drive
// does not exist.
std::optional<QString> driveFolder(QChar letter);
bool driveExists(QChar letter);

// A path as the user or an old settings row wrote it ("C:\WSelvano\", "a:", "A:\ment") turned into
// this system's path: the drive's folder, then the rest with its separators turned. A path without
// a drive letter is this system's own and comes back as it is. nullopt when the drive does not
// exist.
std::optional<QString> localPath(const QString& path);

// The drive whose folder holds the given folder (the deepest one when several do); 'C' when none.
QChar driveOf(const QString& folder);

}  // namespace platform
