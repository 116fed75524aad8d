/*
 * Holds the one Globals object that the program shares and fills it with its start values.
 */
#include "ui/globals.h"

#include <QDate>
#include <QDir>

namespace ui {

void Globals::reset() {
    QString folder = QDir::toNativeSeparators(QDir::currentPath());
    // A root folder already ends with a separator; the test avoids doubling it.
    if (!folder.endsWith(QDir::separator()))
        folder += QDir::separator();
    pakonyv = folder;
    pkonyv = folder;
    pvkod.clear();
    pev = QDate::currentDate().year();
    nagyitas = 1;
    pvissza = false;
    billkod = 0;
    pukod.clear();
    phiba = false;
    feltet.clear();
    menutilt = true;
    pverzio = QStringLiteral("2019.09  (2026.01.05.)");
    pcver = QStringLiteral("128");
    pvege = false;
}

Globals& g() {
    // Built and reset on the first call; later calls return the same object.
    static Globals globals = [] {
        Globals fresh;
        fresh.reset();
        return fresh;
    }();
    return globals;
}

}  // namespace ui
