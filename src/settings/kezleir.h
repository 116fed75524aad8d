// The manual link: opens the user manual in the browser and shows nothing of its own.
#pragma once

namespace settings {

void kezleir();

}  // namespace settings
