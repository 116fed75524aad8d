/*
 * Turns a calendar of due dates into prepared returns and then copies those into the register
 * under final serials. genOpen has to run first, since the other table functions fetch their
 * cursors by the aliases it opens. genPrepare fills mbforg and mbforgan, tied together by a
 * provisional sszam, and genSave swaps that for serials from the counter in kodok before genClear
 * empties both. The writing in genPrepare and genSave goes through atomically, so a failure
 * halfway leaves no partial result.
 */
#include "register/generalas.h"

#include <algorithm>
#include <map>
#include <utility>

namespace reg {

namespace {

std::string rtrim(std::string s) {
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

std::string trim(std::string s) {
    s = rtrim(std::move(s));
    const size_t first = s.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : s.substr(first);
}

// Fills up to the width but never cuts, so a longer text comes back unchanged.
std::string pad(std::string s, size_t width) {
    if (s.size() < width)
        s.append(width - s.size(), ' ');
    return s;
}

// Both bounds count, and the comparison is by character code. A blank lower bound trims to nothing
// and lets every code past it; an upper bound of "AB" admits "AB" but not "AB1", which sorts after
// it.
bool within(const std::string& v, const std::string& lo, const std::string& hi) {
    const std::string t = rtrim(v);
    return rtrim(lo) <= t && t <= rtrim(hi);
}

// The key of tag `ukod` of the register and of the prepared returns: client, date, return type.
std::string returnKey(const std::string& ukod, const db::Date& datum, const std::string& bkod) {
    // Fixed widths keep the parts from running into each other: client "A1" and type "B" give "A1
    // ", the date text, then "B" with nine blanks. The same text serves the seek in bforg and the
    // map in genPrepare, so it must match the key of the tag.
    return pad(ukod, 3) + datum.text() + pad(bkod, 10);
}

struct Alias {
    const char* alias;
    const char* table;
    db::OpenMode mode;
    const char* order;
};

// genOpen and genClose both walk this list, so a table added here is opened and closed with the
// rest. The client table is opened twice because genPrepare moves ugyfel1 while the screen's
// lookups move ugyfel.
const Alias kAliases[] = {
    {"gynap", "gynap", db::OpenMode::Shared, "gydatkod"},
    {"gyak", "gyak", db::OpenMode::Shared, "gyakkod"},
    {"adonem", "adonem", db::OpenMode::Shared, "ankod"},
    {"ugyak", "ugyak", db::OpenMode::Shared, "ukod"},
    {"ugyfel1", "ugyfel", db::OpenMode::Shared, "ukod"},
    {"ugyfel", "ugyfel", db::OpenMode::Shared, "ukod"},
    {"bevall", "bevall", db::OpenMode::Shared, "bkod"},
    {"bforg", "bforg", db::OpenMode::Exclusive, "ukod"},
    {"bforgan", "bforgan", db::OpenMode::Exclusive, ""},
    {"kodok", "kodok", db::OpenMode::Exclusive, ""},
    {"mbforg", "mbforg", db::OpenMode::Exclusive, "ukod"},
    {"mbforgan", "mbforgan", db::OpenMode::Exclusive, "sszam"},
};

// Runs work inside one transaction of s: all of it is kept, or none of it.
template <class F>
void atomically(db::Session& s, F&& work) {
    s.begin();
    try {
        work();
        s.commit();
    } catch (...) {
        // A failing commit may already have ended the transaction, hence the test. The exception
        // goes on to the caller, who must not take the work as done.
        if (s.inTransaction())
            s.rollback();
        throw;
    }
}

}  // namespace

GenRanges GenRanges::defaults(int pev) {
    GenRanges r;
    r.datum1 = db::Date{pev, 1, 1};
    r.datum2 = db::Date{pev + 1, 12, 31};
    return r;
}

// Carries on after a refusal, so the result names each table that failed and not just the first.
std::vector<std::string> genOpen(db::Session& s, const std::string& folder) {
    std::vector<std::string> failed;
    std::vector<std::string> opened;
    for (const Alias& a : kAliases) {
        try {
            db::Cursor& c = s.open(folder + a.table, a.mode, a.alias);
            c.setOrder(a.order);
            opened.push_back(a.alias);
        } catch (const db::Error&) {
            failed.push_back(a.table);
        }
    }
    if (!failed.empty())
        for (const std::string& alias : opened)
            s.close(alias);
    return failed;
}

// The check makes it harmless to call when some or all of the aliases are already closed.
void genClose(db::Session& s) {
    for (const Alias& a : kAliases)
        if (s.isOpen(a.alias))
            s.close(a.alias);
}

// Each calendar row leads through its frequency to a tax type, from there to a return type, and to
// the clients having that frequency. Two rows of one date whose tax types belong to the same
// return type give a client one return with two tax-type rows: returns 1, taxRows 2.
Prepared genPrepare(db::Session& s, const GenRanges& r) {
    db::Cursor& gynap = s.cursor("gynap");
    db::Cursor& gyak = s.cursor("gyak");
    db::Cursor& adonem = s.cursor("adonem");
    db::Cursor& ugyak = s.cursor("ugyak");
    db::Cursor& ugyfel = s.cursor("ugyfel1");
    db::Cursor& bevall = s.cursor("bevall");
    db::Cursor& bforg = s.cursor("bforg");
    db::Cursor& mbforg = s.cursor("mbforg");
    db::Cursor& mbforgan = s.cursor("mbforgan");

    Prepared p;
    // Provisional serials that only link mbforg to mbforgan; genSave replaces them.
    int vsszam = 1;
    // Each frequency is due on several days; its clients are looked up once.
    std::map<std::string, std::vector<std::string>> clientsOf;
    std::map<std::string, std::string> names, descriptions;
    // The returned reference stays valid while more frequencies are added, as std::map does not
    // move its elements. A frequency without clients is remembered too, as an empty list. Sorting
    // by code makes the provisional serials follow the clients within a calendar row.
    auto clients = [&](const std::string& gyakkod) -> const std::vector<std::string>& {
        auto it = clientsOf.find(gyakkod);
        if (it != clientsOf.end())
            return it->second;
        std::vector<std::string> list;
        const std::string saved = ugyak.order();
        ugyak.setOrder("gyakkod");
        ugyak.seek(gyakkod);
        for (; !ugyak.eof() && rtrim(ugyak.text("gyakkod")) == rtrim(gyakkod); ugyak.skip())
            list.push_back(ugyak.text("ukod"));
        ugyak.setOrder(saved);
        std::sort(list.begin(), list.end());
        return clientsOf.emplace(gyakkod, std::move(list)).first->second;
    };
    auto nameOf = [&](const std::string& ukod) {
        auto it = names.find(ukod);
        if (it == names.end())
            it = names.emplace(ukod, ugyfel.seek(ukod) ? ugyfel.text("unev") : std::string()).first;
        return it->second;
    };
    auto descriptionOf = [&](const std::string& bkod) {
        auto it = descriptions.find(bkod);
        if (it == descriptions.end())
            it = descriptions.emplace(bkod, bevall.seek(bkod) ? trim(bevall.text("bnev")) : std::string()).first;
        return it->second;
    };

    // The prepared returns by their key: those this walk makes, and any the tables already held.
    std::map<std::string, double> made;
    const std::string order = mbforg.order();
    // A due date matching a return already in the table adds its tax type there instead of making
    // a second one. If two rows share a key, emplace keeps the first one's serial.
    for (bool more = mbforg.goTop(); more; more = mbforg.skip())
        made.emplace(returnKey(mbforg.text("ukod"), mbforg.date("datum"), mbforg.text("bkod")), mbforg.number("sszam"));
    mbforg.setOrder(order);
    atomically(s, [&] {
        for (bool more = gynap.goTop(); more; more = gynap.skip()) {
            const db::Date d = gynap.date("gydat");
            const std::string f = gynap.text("gyakkod");
            if (d.empty() || d < r.datum1 || r.datum2 < d)
                continue;
            if (!gyak.seek(f))   // a frequency that is gone reaches no client
                continue;
            const std::string t = gyak.text("ankod");
            // A tax type missing from adonem gives a blank return type, which passes the range
            // only while the lower bound is blank.
            const std::string rkod = adonem.seek(t) ? adonem.text("bkod") : std::string();
            if (!within(rkod, r.bkod1, r.bkod2))
                continue;
            for (const std::string& c : clients(f)) {
                if (!within(c, r.ukod1, r.ukod2))
                    continue;
                const std::string key = returnKey(c, d, rkod);
                if (auto it = made.find(key); it != made.end()) {
                    mbforgan.append({{"sszam", it->second}, {"ankod", t}});
                    ++p.taxRows;
                    continue;
                }
                const double sszam = vsszam++;
                made.emplace(key, sszam);
                // Zero means the register has no such return; genSave's skip tests for a value
                // above it.
                double sszam2 = 0;
                if (bforg.seek(key)) {
                    sszam2 = bforg.number("sszam");
                    p.vanmar = true;
                }
                mbforg.append({{"sszam", sszam}, {"ukod", c}, {"ubnev", nameOf(c)}, {"bkod", rkod},
                               {"datum", d}, {"megn", descriptionOf(rkod)}, {"sszam2", sszam2}});
                mbforgan.append({{"sszam", sszam}, {"ankod", t}});
                ++p.returns;
                ++p.taxRows;
            }
        }
    });
    return p;
}

// The month is stepped only in the branch that applies, thanks to the short-circuit. For 15
// January 2025, previous takes m to 0, which becomes December 2024: 2024.12.01 to 2024.12.31.
std::pair<db::Date, db::Date> monthRange(Month which, const db::Date& today) {
    int y = today.year, m = today.month;
    if (which == Month::previous && --m == 0) {
        m = 12;
        --y;
    } else if (which == Month::next && ++m == 13) {
        m = 1;
        ++y;
    }
    const db::Date first{y, m, 1};
    // The last day is the day before the next month's first, which settles leap years: 1 March
    // 2024 less one day is 29 February. December is written out because there is no month 13.
    const db::Date last = m == 12 ? db::Date{y, 12, 31} : db::Date{y, m + 1, 1}.addDays(-1);
    return {first, last};
}

// Works in three steps: read the prepared returns, check the serials, then write. Both refusals
// come before genClear, so the prepared returns survive them.
Saved genSave(db::Session& s, Registered registered) {
    db::Cursor& bforg = s.cursor("bforg");
    db::Cursor& bforgan = s.cursor("bforgan");
    db::Cursor& kodok = s.cursor("kodok");
    db::Cursor& mbforg = s.cursor("mbforg");
    db::Cursor& mbforgan = s.cursor("mbforgan");

    Saved out;
    if (!kodok.goTop()) {
        out.message = "A sorszámok számlálója hiányzik (kodok)!";
        return out;
    }
    const int fsszam = static_cast<int>(kodok.number("fsszam"));

    // Read first, in the order the browse left, so that nothing is written before the check.
    std::vector<std::pair<double, std::vector<std::pair<std::string, db::Value>>>> returns;
    for (bool more = mbforg.goTop(); more; more = mbforg.skip()) {
        if (registered == Registered::skip && mbforg.number("sszam2") > 0)
            continue;
        returns.push_back({mbforg.number("sszam"),
                           {{"ukod", mbforg.value("ukod")},
                            {"ubnev", mbforg.value("ubnev")},
                            {"bkod", mbforg.value("bkod")},
                            {"datum", mbforg.value("datum")},
                            {"megn", mbforg.value("megn")},
                            {"kovsszam", 0.0},
                            {"elsszam", 0.0}}});
    }
    const int count = static_cast<int>(returns.size());
    // A counter below 1 starts at 1, because 0 is used as "no return" in sszam2.
    const int first = std::max(fsszam, 1);
    // From 999998, two returns end exactly on 999999 and pass, while three are refused.
    if (count > 0 && first + count - 1 > kMaxSszam) {
        out.message = "A mentéshez nincs elég szabad sorszám, semmi sem került mentésre!\nA sorszám legfeljebb " +
                      std::to_string(kMaxSszam) + " lehet; a következő szabad sorszám " + std::to_string(first) +
                      ", a mentendő bevallások száma " + std::to_string(count) + ".";
        return out;
    }

    // Tax-type rows by prepared return, in the order they were added.
    std::map<double, std::vector<db::Value>> taxes;
    mbforgan.setOrder("sszam");
    for (bool more = mbforgan.goTop(); more; more = mbforgan.skip())
        taxes[mbforgan.number("sszam")].push_back(mbforgan.value("ankod"));

    int ujsszam = first;
    if (count > 0) {
        atomically(s, [&] {
            for (auto& [prepared, values] : returns) {
                // The new serial follows the position in the list, while the tax types are still
                // found under the provisional one. If first is 501, the third return gets 503
                // whatever its provisional serial was. Tax types of skipped returns are never
                // looked up and so are not copied.
                const double sszam = ujsszam++;
                values.insert(values.begin(), {"sszam", sszam});
                bforg.append(values);
                for (const db::Value& ankod : taxes[prepared])
                    bforgan.append({{"sszam", sszam}, {"ankod", ankod}});
            }
            // Advanced in the same transaction as the rows, so a save that is rolled back uses up
            // no serials.
            kodok.replace("fsszam", double(ujsszam));
        });
    }
    // Runs after the commit, and also when every return was skipped; the counter then stays as it
    // was.
    genClear(s);
    out.done = true;
    out.returns = count;
    out.first = count > 0 ? first : 0;
    out.next = count > 0 ? ujsszam : fsszam;
    return out;
}

bool genAnyPrepared(db::Session& s) {
    return s.cursor("mbforg").count() > 0;
}

bool genClear(db::Session& s) {
    // Has to be asked before the zaps, after which nothing is left to count.
    const bool any = genAnyPrepared(s);
    s.cursor("mbforg").zap();
    s.cursor("mbforgan").zap();
    return any;
}

}  // namespace reg
