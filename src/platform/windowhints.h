// What the window manager is told about a window's frame.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

class QWidget;

namespace platform {

// A dialog with a title bar and no close box, no minimise and no maximise button: a button of its
// own or Esc is the only way out. Qt's window flags say so; on X11 the frame hints a window manager
// reads are also written whole, decorations included, since some managers look at those alone.
void withoutWindowButtons(QWidget* dialog);

// The Motif frame hints of a shown top-level window on X11 (flags, functions, decorations,
// input mode, status); nullopt elsewhere or when the window has none.
std::optional<std::array<uint32_t, 5>> motifHints(QWidget* window);

}  // namespace platform
