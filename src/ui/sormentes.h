// The save of the reference edit forms and of the company form, in two stages: a new row is appended under the table's
// header lock holding its code alone, then the row is written under a record lock.
#pragma once

#include <QString>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "db/db.h"

namespace ui {

using Values = std::vector<std::pair<std::string, db::Value>>;

// The row a form edits: its table (the list's cursor), the code tag and field, the code as stored.
struct RowKey {
    std::string codeTag;
    std::string codeField;
    std::string code;
};

enum class SaveOutcome {
    saved,       // the cursor stands on the saved row
    duplicate,   // a new code that another row has (found again under the header lock); the cursor
                 // stands on that row and nothing was written
    locked,      // a lock was refused after its retry: nothing of that stage was written (a new row
                 // whose first stage went through keeps its code)
    gone,        // the row being modified was deleted by another user: nothing was written
};

// Saves values into the row. isNew: stage one appends the row with its code under the header
// lock, the duplicate test repeated while the lock is held, so that two instances adding one code
// at one moment store one row. recno: the row being modified; for a new row it receives the
// appended row's number once stage one has gone through. The row's code is never rewritten.
SaveOutcome saveRow(db::Cursor& table, const RowKey& key, bool isNew, uint32_t& recno, const Values& values);

// Tells the user why a save did not go through: "Az adatot más felhasználó használja!" for a
// refused lock, a message of its own for a row deleted meanwhile. The duplicate message is the
// form's own. Returns true for saved.
bool tell(SaveOutcome outcome);

inline const QString kFoglalt = QStringLiteral("Az adatot más felhasználó használja!");
inline const QString kTorolve = QStringLiteral("Az adatot közben más felhasználó törölte, a módosítás nem menthető!");

}  // namespace ui
