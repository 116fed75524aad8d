/*
 * Keeps the single Hooks object, created with empty functions on first use.
 */
#include "company/hooks.h"

namespace company {

Hooks& hooks() {
    static Hooks h;
    return h;
}

}  // namespace company
