/*
 * Puts addresses together from the two host constants; only the version file's can be replaced
 * through the environment.
 */
#include "settings/hosts.h"

#include <QtGlobal>

namespace settings {

QString versionUrl() {
    const QString other = qEnvironmentVariable(kVersionUrlVariable).trimmed();
    // A variable of spaces alone counts as unset, because it is trimmed first.
    return other.isEmpty() ? kVersionHost + QStringLiteral("/static/xeloverz/dorvanverz.txt") : other;
}

// "2019.1" gives DORVAN_TEL_2019.exe; a shorter text goes in whole.
QString installerUrl(const QString& version) {
    return kWebHost + QStringLiteral("/letoltes/frissites/DORVAN_TEL_") + version.left(4) + QStringLiteral(".exe");
}

QString orderUrl() {
    return kWebHost + QStringLiteral("/szoftverkovetesek-megrendelese");
}

QString manualUrl() {
    return kWebHost + QStringLiteral("/letoltes/kezelesi_leiras/dorvan_kezelesi_leiras.pdf");
}

QString homeUrl() {
    return kWebHost;
}

}  // namespace settings
