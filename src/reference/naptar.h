// The due-date calendar: the next-working-day rule and the fill of a frequency's due dates by
// its type and filing day.
#pragma once

#include <vector>

#include "db/db.h"

namespace reference {

// What the next-working-day rule asks of the company-year's two date lists.
class Naptar {
public:
    virtual ~Naptar() = default;
    virtual bool unnepnap(const db::Date& d) const = 0;   // listed among the public holidays
    virtual bool munkanap(const db::Date& d) const = 0;   // listed among the weekend working days
};

// The two lists as the tables of a set of open tables: `unnepn` and `munkan` must be open there.
// Their orders are set to the date tags; nothing is changed.
class TablaNaptar : public Naptar {
public:
    explicit TablaNaptar(db::Session& s);
    bool unnepnap(const db::Date& d) const override;
    bool munkanap(const db::Date& d) const override;
private:
    db::Cursor& unnepn_;
    db::Cursor& munkan_;
};

// The given date when it is a working day, else the next one: a Saturday or Sunday counts only
// when listed as a working day, a weekday not when listed as a holiday. The empty date stays.
db::Date datell(const db::Date& d, const Naptar& naptar);
// datell over the tables `unnepn` and `munkan` open in s.
db::Date datell(db::Session& s, const db::Date& d);

// Frequency types.
inline constexpr int kHavi = 1, kNegyedeves = 2, kEves = 3, kEgyeb = 4;
bool ervenyesTipus(int gytip);
// The filing days the form takes: 1 to 99; from 32 on every month's last day.
bool ervenyesNap(int bnap);

// The due dates of a frequency in tax year pev, in the order they are listed, each moved by datell:
// monthly, the filing day of February to December and of January of the next year; quarterly, of
// April, July, October and January of the next year; yearly, 25 February of the next year; other,
// none. A filing day the month lacks is lowered to the month's last day; below 1 it gives no date.
std::vector<db::Date> kitoltes(int gytip, int bnap, int pev, const Naptar& naptar);

}  // namespace reference
