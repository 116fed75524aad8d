// The HTTP client: one GET, bounded in time.
#pragma once

#include <QString>

namespace platform {

// The body of a GET of url, its bytes taken one character each; an empty text on any failure
// (no connection, an error status, the time running out). Returns within about timeoutMs.
QString httpGet(const QString& url, int timeoutMs);

}  // namespace platform
