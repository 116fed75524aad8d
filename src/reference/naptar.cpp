/*
 * Works out due dates in three steps: kitoltes lists the months a frequency type calls for, napja
 * turns each into an existing date, and datell moves that date forward to a working day. The
 * holidays and weekend working days are asked for through Naptar, which keeps the rule apart from
 * the tables. TablaNaptar sets the order of its two cursors once, and its later lookups depend on
 * that order staying set.
 */
#include "reference/naptar.h"

#include <algorithm>
#include <optional>

namespace reference {

namespace {

bool listed(db::Cursor& c, const db::Date& d) {
    return c.seek(d);
}

// The filing day in that month, lowered to the month's last day; nullopt below 1.
std::optional<db::Date> napja(int year, int month, int bnap) {
    // Counts down until the date exists: 31 in April gives 30, and 99 starts at 31.
    for (int day = std::min(bnap, 31); day >= 1; --day) {
        db::Date d{year, month, day};
        if (d.valid())
            return d;
    }
    return std::nullopt;
}

}  // namespace

TablaNaptar::TablaNaptar(db::Session& s) : unnepn_(s.cursor("unnepn")), munkan_(s.cursor("munkan")) {
    unnepn_.setOrder("unap");
    munkan_.setOrder("mnap");
}

bool TablaNaptar::unnepnap(const db::Date& d) const {
    return listed(unnepn_, d);
}

bool TablaNaptar::munkanap(const db::Date& d) const {
    return listed(munkan_, d);
}

db::Date datell(const db::Date& d, const Naptar& naptar) {
    if (d.empty())
        return d;
    // An unlisted Saturday the 25th passes an unlisted Sunday and a Monday listed as a holiday,
    // and gives Tuesday the 28th.
    for (db::Date nap = d;; nap = nap.addDays(1)) {
        const bool hetvege = nap.dayOfWeek() >= 6;
        if (hetvege ? naptar.munkanap(nap) : !naptar.unnepnap(nap))
            return nap;
    }
}

db::Date datell(db::Session& s, const db::Date& d) {
    return datell(d, TablaNaptar(s));
}

bool ervenyesTipus(int gytip) {
    return gytip >= kHavi && gytip <= kEgyeb;
}

bool ervenyesNap(int bnap) {
    // A day past a month's end stands for its last day; two digits are what the field stores.
    return bnap >= 1 && bnap <= 99;
}

std::vector<db::Date> kitoltes(int gytip, int bnap, int pev, const Naptar& naptar) {
    std::vector<std::pair<int, int>> honapok;   // year, month
    switch (gytip) {
    case kHavi:
        for (int m = 2; m <= 12; ++m)
            honapok.push_back({pev, m});
        honapok.push_back({pev + 1, 1});
        break;
    case kNegyedeves:
        honapok = {{pev, 4}, {pev, 7}, {pev, 10}, {pev + 1, 1}};
        break;
    case kEves:
        // The filing day plays no part in a yearly frequency.
        return {datell(db::Date{pev + 1, 2, 25}, naptar)};
    default:
        return {};
    }
    std::vector<db::Date> out;
    for (auto [year, month] : honapok)
        if (auto d = napja(year, month, bnap))
            out.push_back(datell(*d, naptar));
    return out;
}

}  // namespace reference
