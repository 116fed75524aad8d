// The program-wide switch of the update check at start (`figyel` of the settings row).
#pragma once

#include <QString>

#include <optional>

namespace db {
class Session;
}

namespace company {

inline const QString kFigyelBe = QStringLiteral("Frissítések keresésének bekapcsolása");
inline const QString kFigyelKi = QStringLiteral("Frissítések keresésének kikapcsolása");

// The caption of the toggle while the check is on or off.
QString figyelCaption(bool on);

// Whether the check is on; nullopt when the settings table could not be opened (the default
// report has told why). A settings table that has not yet gained the field reads as on, which
// is what the upgrade at start gives it.
std::optional<bool> figyel(db::Session& s);

// Inverts the setting under the row's lock and returns the new value; nullopt when nothing was
// written (the table could not be opened, or the row could not be locked: the user is told).
std::optional<bool> figyelValt(db::Session& s);

}  // namespace company
