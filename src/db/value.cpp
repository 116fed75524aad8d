/*
 * Turns dates and numbers into the text that tables and screens use, and typed dates back into
 * values. Date arithmetic goes through a day number: addDays and dayOfWeek start from days(), and
 * fromDays turns such a number back into year, month and day. parse is strict and returns dates
 * that pass valid(), while text() prints whatever parts it is given. formatNumber fills a field
 * exactly to its width.
 */
#include "db/db.h"

#include <charconv>

#include <cmath>
#include <cstdio>
#include <ctime>

namespace db {

Error::Error(ErrorCode code, std::string path, const std::string& message)
    : std::runtime_error(path.empty() ? message : message + " (" + path + ")"),
      code_(code), path_(std::move(path)) {}

// ---------------------------------------------------------------------------------------------
// Dates: proleptic Gregorian calendar, day numbers counted from 1970-01-01.

namespace {
// The year is counted from March, so that the leap day comes last and needs no special case. For
// 2000-03-01 era is 5 and the day within it 0, giving 5 * 146097 - 719468 = 11017.
int64_t daysFromCivil(int y, unsigned m, unsigned d) {
    y -= m <= 2;
    // Integer division rounds toward zero, so a negative year is shifted first to round down: year
    // -1 belongs to era -1 with yoe 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // March becomes month 0 and February 11; the unsigned wrap of -3 cancels out in the sum. The
    // fraction gives the days before the month: for April (153 + 2) / 5 = 31.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int monthDays(int y, int m) {
    static const int len[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap(y) ? 29 : len[m - 1];
}
}  // namespace

Date Date::today() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return Date{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

Date Date::fromDays(int64_t z) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Leap days are taken out before dividing by 365. The last term matters only on the era's
    // final day, 146096: it yields 145999 / 365 = 399, where year 400 would come out otherwise.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    // January and February were counted with the year before, so they get it back here.
    return Date{static_cast<int>(y + (m <= 2)), static_cast<int>(m), static_cast<int>(d)};
}

int64_t Date::days() const { return daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)); }

bool Date::valid() const {
    if (empty()) return month == 0 && day == 0;
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= monthDays(year, month);
}

// Monday is 1 and Sunday 7. Day 0 gives 3 + 1 = 4, Thursday; day -4 leaves the remainder -1, which
// is lifted to 6 and gives 7.
int Date::dayOfWeek() const {
    // 1970-01-01 was a Thursday.
    int64_t w = (days() + 3) % 7;
    if (w < 0) w += 7;
    return static_cast<int>(w) + 1;
}

Date Date::addDays(int n) const { return fromDays(days() + n); }

std::string Date::text() const {
    if (empty()) return "    .  .  ";
    std::string t = "0000.00.00";
    int y = year % 10000, m = month % 100, d = day % 100;
    for (int i = 3; i >= 0; --i, y /= 10) t[static_cast<size_t>(i)] = static_cast<char>('0' + y % 10);
    t[5] = static_cast<char>('0' + m / 10);
    t[6] = static_cast<char>('0' + m % 10);
    t[8] = static_cast<char>('0' + d / 10);
    t[9] = static_cast<char>('0' + d % 10);
    return t;
}

std::optional<Date> Date::parse(std::string_view s) {
    auto blank = [](std::string_view t) {
        for (char c : t)
            if (c != ' ' && c != '.' && c != '-' && c != '/') return false;
        return true;
    };
    // Blank text, separators alone included, succeeds with an empty date; nullopt is kept for
    // wrong input.
    if (blank(s)) return Date{};
    int parts[3] = {0, 0, 0};
    int idx = 0, digits = 0;
    for (char c : s) {
        if (c >= '0' && c <= '9') {
            parts[idx] = parts[idx] * 10 + (c - '0');
            // The digit limit also keeps the sums small. Spaces are skipped without ending a
            // number, so "2024. 1. 5" is accepted.
            if (++digits > (idx == 0 ? 4 : 2)) return std::nullopt;
        } else if (c == '.' || c == '-' || c == '/') {
            // A separator must follow a digit, and a third one is refused, so "2024.01.05." fails.
            if (digits == 0 || ++idx > 2) return std::nullopt;
            digits = 0;
        } else if (c != ' ') {
            return std::nullopt;
        }
    }
    if (idx != 2 || digits == 0) return std::nullopt;
    Date d{parts[0], parts[1], parts[2]};
    // valid() accepts an all-zero empty date, so typed zeros have to be refused separately.
    if (d.empty() || !d.valid()) return std::nullopt;
    return d;
}

// ---------------------------------------------------------------------------------------------

FieldDef FieldDef::text(std::string name, int width) { return {std::move(name), FieldType::Char, width, 0}; }
FieldDef FieldDef::number(std::string name, int width, int decimals) {
    return {std::move(name), FieldType::Numeric, width, decimals};
}
FieldDef FieldDef::logical(std::string name) { return {std::move(name), FieldType::Logical, 1, 0}; }
FieldDef FieldDef::date(std::string name) { return {std::move(name), FieldType::Date, 8, 0}; }
FieldDef FieldDef::memo(std::string name) { return {std::move(name), FieldType::Memo, 10, 0}; }

std::string formatNumber(double v, int width, int decimals) {
    if (!std::isfinite(v)) v = 0;
    // Printed as "%*.*f" would print it, without the cost of printf on every numeric field written.
    // Foreign tables have numeric fields up to 255 wide, keys up to 240.
    char digits[512];
    const auto r = std::to_chars(digits, digits + sizeof digits, v, std::chars_format::fixed, decimals);
    const auto n = static_cast<int>(r.ptr - digits);
    // The conversion fails when even the buffer is too short. A value too long for its field loses
    // no digits silently: 12345.678 with width 6 and 2 decimals needs 8 characters and becomes six
    // stars.
    if (r.ec != std::errc() || n > width) return std::string(static_cast<size_t>(width), '*');  // overflow, as xBase shows it
    std::string out(static_cast<size_t>(width - n), ' ');
    out.append(digits, static_cast<size_t>(n));
    return out;
}

}  // namespace db
