/*
 * Keeps one flag for the whole process, set before the event loop is told to exit.
 */
#include "ui/ending.h"

#include <QCoreApplication>

namespace ui {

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

}  // namespace ui
