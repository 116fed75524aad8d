// Starting outside programs (the archivers): found by the usual search of the system, started as
// processes of their own with an argument list, never through a shell, and not waited for.
#pragma once

#include <QString>
#include <QStringList>

namespace platform {

// Whether the system's search finds the program.
bool programFound(const QString& program);

// Starts program with its arguments in workingFolder and returns at once; false when it could not
// be started. On a desktop with a terminal emulator the program runs in a window of its own, so
// that its progress and its questions (the next disk of a multi-volume backup) can be seen.
bool startDetached(const QString& program, const QStringList& arguments, const QString& workingFolder);

}  // namespace platform
