/*
 * Finds the folder behind a drive letter, and the letter behind a folder. The lookups go through
 * driveFolder, which reads the links afresh on each call, so a changed link takes effect at once.
 * Its results are resolved paths ending in a slash, which lets driveOf compare them as plain
 * prefixes.
 */
#include "platform/drives.h"

#include <QDir>
#include <QFileInfo>

namespace platform {

namespace {

QString linkOf(QChar letter) {
    return QDir::homePath() + QStringLiteral("/.wine/dosdevices/") + letter.toLower() + QLatin1Char(':');
}

bool isDriveLetter(QChar c) {
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

// The closing slash makes a prefix match whole folder names: "/data/" does not match "/database/".
QString withSlash(QString folder) {
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

}  // namespace

std::optional<QString> driveFolder(QChar letter) {
    if (!isDriveLetter(letter))
        return std::nullopt;
    const QFileInfo link(linkOf(letter));
    if (!link.exists())   // follows the link: a dangling one is no drive either
        return std::nullopt;
    const QString target = link.canonicalFilePath();
    if (target.isEmpty() || !QFileInfo(target).isDir())
        return std::nullopt;
    return withSlash(target);
}

bool driveExists(QChar letter) {
    return driveFolder(letter).has_value();
}

std::optional<QString> localPath(const QString& path) {
    if (path.size() < 2 || path[1] != QLatin1Char(':') || !isDriveLetter(path[0]))
        return path;
    const std::optional<QString> folder = driveFolder(path[0]);
    if (!folder)
        return std::nullopt;
    // The drive's folder already ends in a slash, so leading ones are dropped; "C:" alone gives
    // the folder itself.
    QString rest = path.mid(2);
    rest.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (rest.startsWith(QLatin1Char('/')))
        rest.remove(0, 1);
    return *folder + rest;
}

QChar driveOf(const QString& folder) {
    // A folder that does not exist resolves to an empty path, becomes "/" here and so falls
    // through to 'C'.
    const QString inside = withSlash(QFileInfo(folder).canonicalFilePath());
    QChar best = QLatin1Char('C');
    qsizetype bestLength = -1;
    if (inside.size() > 1) {
        for (char c = 'a'; c <= 'z'; ++c) {
            const std::optional<QString> f = driveFolder(QLatin1Char(c));
            // When two letters point to the same folder, the earlier one stays.
            if (f && inside.startsWith(*f) && f->size() > bestLength) {
                best = QChar(QLatin1Char(c)).toUpper();
                bestLength = f->size();
            }
        }
    }
    return best;
}

}  // namespace platform
