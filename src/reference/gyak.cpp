/*
 * Saves a frequency in steps, each under its own lock, and reports a refusal as a GyakMentes
 * value. The code is settled first, then the row's fields are written under a record lock, and the
 * due dates follow under a table lock. A refusal at the dates therefore leaves the row itself
 * already saved. The cursors belong to the caller's session, and their order and position change
 * here.
 */
#include "reference/gyak.h"

#include <algorithm>
#include <set>

namespace reference {

namespace {

// Also cuts: the result has exactly n characters, so with n = 3 "A" becomes "A" and two blanks,
// and "ABCD" becomes "ABC".
std::string padded(std::string s, std::size_t n) {
    s.resize(n, ' ');
    return s;
}

std::string trimmed(const std::string& s) {
    const auto b = s.find_first_not_of(' ');
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// Record numbers of a frequency's due dates with their dates.
std::vector<std::pair<uint32_t, db::Date>> datesOf(db::Cursor& gynap, const std::string& kod) {
    // The list is complete before it is returned, so mentGyak can move the cursor and delete rows
    // while it loops over it.
    std::vector<std::pair<uint32_t, db::Date>> out;
    gynap.setOrder("gykoddat");
    gynap.seek(kod);
    for (; !gynap.eof() && gynap.text("gyakkod") == kod; gynap.skip())
        out.push_back({gynap.recno(), gynap.date("gydat")});
    return out;
}

}  // namespace

std::string gyakkod(const std::string& ankod, const std::string& suffix) {
    return padded(ankod, 3) + padded(suffix, 2);
}

std::vector<db::Date> gyakDatumok(db::Cursor& gynap, const std::string& kod) {
    std::vector<db::Date> out;
    for (const auto& [rec, d] : datesOf(gynap, padded(kod, 5)))
        out.push_back(d);
    return out;
}

GyakMentes mentGyak(db::Session& s, bool uj, const Gyakorisag& gy, const std::vector<db::Date>& datumok,
                    bool datir, std::string& kod) {
    if (trimmed(gy.suffix).empty())
        return GyakMentes::nincsKod;
    db::Cursor& gyak = s.cursor("gyak");
    db::Cursor& gynap = s.cursor("gynap");
    gyak.setOrder("gyakkod");

    uint32_t rec = 0;
    if (uj) {
        const std::string kulcs = padded(gy.ankod, 3) + trimmed(gy.suffix);
        if (gyak.seek(kulcs))
            return GyakMentes::vanMar;
        // Released at the end of this branch, before the record lock below is asked for.
        Unlocker u{gyak};
        if (!gyak.lockHeader())
            return GyakMentes::foglalt;
        // Another instance may have stored the same code since the test above.
        if (gyak.seek(kulcs))
            return GyakMentes::vanMar;
        kod = gyakkod(gy.ankod, gy.suffix);
        gyak.append({{"gyakkod", kod}});
        rec = gyak.recno();
    } else {
        kod = padded(kod, 5);
        if (!gyak.seek(kod))
            return GyakMentes::torolt;
        rec = gyak.recno();
    }

    {
        Unlocker u{gyak};
        if (!gyak.go(rec) || gyak.deleted())
            return GyakMentes::torolt;
        if (!gyak.lockRecord(rec))
            return GyakMentes::foglalt;
        // The tests are repeated under the lock, since the row may have been deleted or recoded
        // between the first look and the lock.
        gyak.go(rec);
        if (gyak.deleted() || gyak.text("gyakkod") != kod)
            return GyakMentes::torolt;
        gyak.replace({{"gynev", gy.gynev},
                      {"gytip", static_cast<double>(gy.gytip)},
                      {"bnap", static_cast<double>(gy.bnap)},
                      {"ankod", padded(gy.ankod, 3)}});
    }

    if (uj) {
        if (datumok.empty())
            return GyakMentes::kesz;
        Unlocker u{gynap};
        if (!gynap.lockTable())
            return GyakMentes::foglalt;
        for (const db::Date& d : datumok)
            gynap.append({{"gyakkod", kod}, {"gydat", d}});
        return GyakMentes::kesz;
    }
    if (!datir)
        return GyakMentes::kesz;
    Unlocker u{gynap};
    if (!gynap.lockTable())
        return GyakMentes::foglalt;
    // Only the difference is written. With 20 February and 20 March stored and 20 March and 20
    // April wanted, February is deleted, March stays untouched and April is appended.
    const std::set<db::Date> kell(datumok.begin(), datumok.end());
    for (const auto& [r, d] : datesOf(gynap, kod))
        if (!kell.count(d)) {
            gynap.go(r);
            gynap.deleteRecord();
        }
    for (const db::Date& d : datumok) {
        gynap.setOrder("gykoddat");
        if (!gynap.seek(kod + d.text()))
            gynap.append({{"gyakkod", kod}, {"gydat", d}});
    }
    return GyakMentes::kesz;
}

}  // namespace reference
