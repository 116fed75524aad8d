/*
 * Parses the text as a URL and ignores the desktop's answer.
 */
#include "platform/shell.h"

#include <QDesktopServices>
#include <QUrl>

namespace platform {

void openUrl(const QString& url) {
    QDesktopServices::openUrl(QUrl(url));
}

}  // namespace platform
