/*
 * Keeps one process-wide flag beside the Qt exit request, so that code still running afterwards
 * can ask whether the end was called for.
 */
#include "store/forms/ending.h"

#include <QCoreApplication>

namespace store::forms {

namespace {
bool& ended() {
    static bool flag = false;
    return flag;
}
}  // namespace

void endProgram() {
    ended() = true;
    QCoreApplication::exit(0);
}

bool programEnded() {
    return ended();
}

void resetProgramEnd() {
    ended() = false;
}

}  // namespace store::forms
