// The take-over and client import as the selection form offers them after a creation.
#pragma once

class QWidget;

namespace db {
class Session;
}

namespace reference {

// Registers `torzsat1` and `torzsat2` with the selection and entry, working in tables (the
// program's shared set) over window.
void installTorzsat(db::Session& tables, QWidget* window);

}  // namespace reference
