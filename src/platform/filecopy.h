// Copying a file that another program may be holding. A program that has the file open for its
// own exclusive use, or is writing part of it, holds a write lock on it (the table engine's
// exclusive open does, and so do the DOS and Windows programs run on this system); such a file is
// not copied.
#pragma once

#include <QString>

namespace platform {

// Copies from over to, replacing to as a whole (a reader of the old to keeps what it had). false
// when from cannot be read, is held by another program, or to cannot be written.
bool copyUnlessHeld(const QString& from, const QString& to);

}  // namespace platform
