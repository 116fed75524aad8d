// Running outside programs (the archivers): found by the usual search of the system, started as
// processes of their own with an argument list, never through a shell, and waited for, so that
// their exit status tells whether they did their work.
#pragma once

#include <QString>
#include <QStringList>

namespace platform {

// Whether the system's search finds the program.
bool programFound(const QString& program);

// How a program run to its end finished.
struct Run {
    bool started = false;
    bool crashed = false;   // ended by a signal
    int exitCode = -1;
    bool succeeded() const { return started && !crashed && exitCode == 0; }
};

// Runs program with its arguments in workingFolder and waits for its end, the event loop going on
// meanwhile without the user's input. It gets an empty input, so that a question it asks is
// answered by its own default, and its output goes nowhere.
Run runToEnd(const QString& program, const QStringList& arguments, const QString& workingFolder);

}  // namespace platform
