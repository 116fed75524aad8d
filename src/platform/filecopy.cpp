#include "platform/filecopy.h"

#include <QFile>
#include <QSaveFile>

#if defined(__linux__)
#include <fcntl.h>
#include <unistd.h>
#endif

namespace platform {

bool copyUnlessHeld(const QString& from, const QString& to) {
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return false;
#if defined(__linux__)
    // A read lock over the whole file, held while copying: refused while anybody has a write lock
    // on any part of it, and it keeps writers out until the copy is complete.
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    if (::fcntl(in.handle(), F_OFD_SETLK, &lock) != 0)
        return false;
#endif
    QSaveFile out(to);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    char buffer[64 * 1024];
    for (;;) {
        const qint64 n = in.read(buffer, sizeof buffer);
        if (n < 0) {
            out.cancelWriting();
            return false;
        }
        if (n == 0)
            break;
        if (out.write(buffer, n) != n) {
            out.cancelWriting();
            return false;
        }
    }
    return out.commit();
}

}  // namespace platform
