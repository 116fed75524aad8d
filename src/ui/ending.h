// How the program ends: its one event loop ends. Work that is under way when an end is called for
// tests programEnded() and stops instead of going on with a closed program.
#pragma once

namespace ui {

void endProgram();
bool programEnded();
// A run begins with the program not ended (the start-up, and each test).
void resetProgramEnd();

}  // namespace ui
