/*
 * Puts the two import forms behind the company hooks; tables is captured by reference and must
 * outlive them.
 */
#include "reference/torzsathooks.h"

#include "company/hooks.h"
#include "reference/torzsat1.h"
#include "reference/torzsat2.h"

namespace reference {

void installTorzsat(db::Session& tables, QWidget* window) {
    company::hooks().torzsat1 = [&tables, window] { torzsat1(tables, window); };
    company::hooks().torzsat2 = [&tables, window] { torzsat2(tables, window); };
}

}  // namespace reference
