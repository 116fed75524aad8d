// Opening an address in the desktop's default browser.
#pragma once

#include <QString>

namespace platform {

// Hands the address to the desktop; whether the browser opened it is not known.
void openUrl(const QString& url);

}  // namespace platform
