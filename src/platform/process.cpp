#include "platform/process.h"

#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>

namespace platform {

namespace {

// Debian's name for the desktop's terminal emulator; it takes the command after "-e" as separate
// arguments.
const QString kTerminal = QStringLiteral("x-terminal-emulator");

bool onDesktop() {
    const QString platform = QGuiApplication::platformName();
    return !platform.isEmpty() && platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

}  // namespace

bool programFound(const QString& program) {
    return !QStandardPaths::findExecutable(program).isEmpty();
}

bool startDetached(const QString& program, const QStringList& arguments, const QString& workingFolder) {
    const QString found = QStandardPaths::findExecutable(program);
    if (found.isEmpty())
        return false;
    QProcess process;
    process.setWorkingDirectory(workingFolder);
    const QString terminal = onDesktop() ? QStandardPaths::findExecutable(kTerminal) : QString();
    if (!terminal.isEmpty()) {
        process.setProgram(terminal);
        process.setArguments(QStringList{QStringLiteral("-e"), found} + arguments);
    } else {
        // Without a window nobody could answer a question: the program reads an empty input.
        process.setProgram(found);
        process.setArguments(arguments);
        process.setStandardInputFile(QProcess::nullDevice());
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
    }
    return process.startDetached();
}

}  // namespace platform
