// The system's pickers.
#pragma once

#include <QString>

class QWidget;

namespace platform {

// The folder picker, opened at start with text as its caption. The chosen folder as the picker
// gives it; an empty text when the user cancelled.
QString chooseFolder(QWidget* parent, const QString& start, const QString& text);

}  // namespace platform
