/*
 * Hands the manual's address to the platform layer to open.
 */
#include "settings/kezleir.h"

#include "platform/shell.h"
#include "settings/hosts.h"

namespace settings {

void kezleir() {
    platform::openUrl(manualUrl());
}

}  // namespace settings
