// The generation of due returns, apart from its screen: the twelve tables it works in, the
// preparation walk over the due-date calendar, the month presets of its date range, and the save
// of the prepared returns into the register.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "db/db.h"

namespace reg {

// The ranges of one preparation; bounds included, codes compared as text without trailing blanks.
struct GenRanges {
    std::string ukod1 = "   ", ukod2 = "zzz";
    std::string bkod1, bkod2 = "zzzzzzzzzz";
    db::Date datum1, datum2;
    // The defaults of a tax year: every client, every return type, 1 January of the year to
    // 31 December of the next (the calendar's last due dates fall into the next year).
    static GenRanges defaults(int pev);
};

// Opens the twelve aliases of the screen in s, from the data folder (with its trailing separator):
// the reference tables shared, the register, its tax types, the counter and the two work tables
// exclusively. Returns the names of the tables that could not be opened; when there is any, every
// table it did open is closed again.
std::vector<std::string> genOpen(db::Session& s, const std::string& folder);
void genClose(db::Session& s);

struct Prepared {
    int returns = 0;      // prepared returns made
    int taxRows = 0;      // their tax-type rows
    bool vanmar = false;  // one of them is already in the register
};

// Walks the due dates in date and frequency order and prepares one return per client, date and
// return type, with a tax-type row per tax type falling due; marks those the register holds.
// The work tables are expected empty (genOpen's caller empties what a killed run left).
Prepared genPrepare(db::Session& s, const GenRanges& r);

// The first and last day of the current, previous or next month of today.
enum class Month { current, previous, next };
std::pair<db::Date, db::Date> monthRange(Month which, const db::Date& today);

// How the save treats prepared returns that the register already holds.
enum class Registered { save, skip };

struct Saved {
    bool done = false;        // false: refused, nothing written
    int returns = 0;          // register rows appended
    int first = 0, next = 0;  // serials: the first one used, and the counter afterwards
    std::string message;      // why it was refused; its lines parted by '\n'
};

// The highest register serial: serials are numbers of six digits.
inline constexpr int kMaxSszam = 999999;

// Appends the live prepared returns, in the work table's current order, to the register with
// consecutive serials from the counter, their tax types with them, and advances the counter; then
// empties both work tables. All of it or nothing: one transaction, and a save that would take a
// serial past kMaxSszam is refused before anything is written.
Saved genSave(db::Session& s, Registered registered);

// Empties both work tables; true when they held a live prepared return.
bool genClear(db::Session& s);
bool genAnyPrepared(db::Session& s);

}  // namespace reg
