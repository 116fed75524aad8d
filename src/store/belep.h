// The state row of a data set (`cegall2`): data version, entry counter `belep`, last entry `bdat`,
// and the test that nobody else is inside. Each helper opens what it needs in the caller's set of
// open tables and closes it again; a table that cannot be opened throws db::Error (the caller shows
// the default error report or goes on silently, as its place in the program says).
#pragma once

#include "db/db.h"

#include <string>

namespace store {

struct DataSetState {
    std::string cverzio;
    int belep = 0;
    db::Date bdat;
};

DataSetState readState(db::Session& s, const std::string& folder);

struct EntryCount {
    bool counted = false;      // false: the row could not be locked, nothing changed
    bool firstOfDay = false;   // bdat was earlier than today
};

// Counts this instance in: belep + 1 and bdat = today, under a record lock.
EntryCount raiseBelep(db::Session& s, const std::string& folder, const db::Date& today);

// Counts this instance out: belep - 1 when above 0, under a record lock; false when nothing changed.
bool lowerBelep(db::Session& s, const std::string& folder);

// Closes every table and the container of s, then tries the container of folder exclusively: true
// when that succeeds (nobody else is inside). The container is closed again either way.
bool aloneInside(db::Session& s, const std::string& folder);

struct StaleCount {
    bool stale = false;   // belep was above 0 with nobody inside
    bool reset = false;   // and it was set to 0 (false when the row could not be locked)
    std::string cverzio;  // the data version the state row gives
};

// The entry's test of a counter left behind by an instance that ended abnormally: when belep is
// above 0 and the container can be had exclusively, belep is set to 0. Every table and the
// container of s are closed on return.
StaleCount resetStaleCounter(db::Session& s, const std::string& folder);

}  // namespace store
