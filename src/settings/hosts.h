// The maker's two hosts and the addresses on them.
#pragma once

#include <QString>

namespace settings {

// Serves the version file.
inline const QString kVersionHost = QStringLiteral("https://verzio.kelmaro.hu");
// Serves the installer, the order page, the manual and the home page.
inline const QString kWebHost = QStringLiteral("https://www.kelmaro.hu");

// The environment variable that may name another version file (the tests' local server).
inline constexpr const char* kVersionUrlVariable = "DORVAN_VERSION_URL";

QString versionUrl();
// The update installer of the release line (the first four characters) of version.
QString installerUrl(const QString& version);
QString orderUrl();
QString manualUrl();
QString homeUrl();

}  // namespace settings
