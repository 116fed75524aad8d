// Writing a filing frequency with its due dates: the save of the frequency form, apart from its
// widgets. The tables are those of the form's set: `gyak` and `gynap`.
#pragma once

#include <string>
#include <vector>

#include "db/db.h"

namespace reference {

struct Gyakorisag {
    std::string ankod;     // the tax type's code as stored (three characters)
    std::string suffix;    // two characters
    std::string gynev;
    int gytip = 1;
    int bnap = 20;
};

enum class GyakMentes {
    kesz,       // written
    nincsKod,   // the suffix is empty
    vanMar,     // a new frequency whose code is taken
    foglalt,    // a lock was refused
    torolt,     // the frequency was deleted by somebody else meanwhile
};

// Releases every lock of the cursor when it leaves the scope, also on an error.
struct Unlocker {
    db::Cursor& c;
    ~Unlocker() { c.unlockAll(); }
};

// The five-character code of a frequency: the tax type's three characters and the suffix.
std::string gyakkod(const std::string& ankod, const std::string& suffix);

// Saves the frequency. uj: a new one, whose row is appended under the header lock (the code test
// repeated under it); otherwise `gyakkod` names the existing row. datumok are the work table's
// dates in table order, blank ones left out; datir says whether they were touched. On kesz and
// on a refused lock after the row was appended, `gyakkod` names the frequency's row.
GyakMentes mentGyak(db::Session& s, bool uj, const Gyakorisag& gy, const std::vector<db::Date>& datumok,
                    bool datir, std::string& gyakkodOut);

// The due dates of a frequency in date order.
std::vector<db::Date> gyakDatumok(db::Cursor& gynap, const std::string& gyakkod);

}  // namespace reference
