#include "platform/process.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>

namespace platform {

bool programFound(const QString& program) {
    return !QStandardPaths::findExecutable(program).isEmpty();
}

Run runToEnd(const QString& program, const QStringList& arguments, const QString& workingFolder) {
    Run run;
    const QString found = QStandardPaths::findExecutable(program);
    if (found.isEmpty())
        return run;
    QProcess process;
    process.setWorkingDirectory(workingFolder);
    process.setProgram(found);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(-1))
        return run;
    run.started = true;
    // Paints and timers go on meanwhile; a nested event loop would not do, as it ends at once
    // once the program's end has been asked for.
    while (!process.waitForFinished(50) && process.state() != QProcess::NotRunning)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    run.crashed = process.exitStatus() == QProcess::CrashExit;
    run.exitCode = process.exitCode();
    return run;
}

}  // namespace platform
