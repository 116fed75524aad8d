// The register filter: which returns pass, the two header texts and the report per order.
#include <gtest/gtest.h>

#include <set>

#include "register/szures.h"
#include "store/schema.h"
#include "testutil.h"
#include "ui/globals.h"

namespace {

// One register row to enter. `flags` holds the names of the logical fields to store as true; a
// field not named there is not passed to append() at all.
struct Ret {
    double sszam;
    db::Date datum;
    std::string bkod, ukod;
    std::vector<std::string> flags;
};

// Gives each test an empty bforg table, built from the program's own table definition in a
// temporary folder. Tests enter rows with add() and ask passing() which serials a filter lets
// through.
class Register : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the session goes before the folder that holds its
    // table.
    dbtest::TempDir dir;
    db::Session s;
    // Points at the cursor that create() returns by reference; the fixture never deletes it.
    db::Cursor* bforg = nullptr;

    void SetUp() override {
        const store::TableDef& def = store::table("bforg");
        bforg = &s.create(dir / "bforg.dbf", def.fields, def.tags);
        bforg->setOrder("sszam");
    }
    void add(const Ret& r) {
        std::vector<std::pair<std::string, db::Value>> v{
            {"sszam", r.sszam}, {"datum", r.datum}, {"bkod", r.bkod}, {"ukod", r.ukod}, {"ubnev", std::string("X")}};
        for (const auto& f : r.flags)
            v.emplace_back(f, true);
        bforg->append(v);
    }
    // Returns a set, so a case states which serials pass and nothing about their order. One test
    // calls this many times on the same cursor, which works because each apply() takes the place
    // of the filter before it.
    std::set<int> passing(const reg::Szures& sz) {
        reg::apply(sz, *bforg);
        std::set<int> out;
        for (bool ok = bforg->goTop(); ok && !bforg->eof(); ok = bforg->skip())
            out.insert(int(bforg->number("sszam")));
        return out;
    }
};

TEST_F(Register, RangesPassWhatLiesWithinTheirBoundsBothEndsIncluded) {
    add({1, {2024, 1, 1}, "08", "001", {}});
    // The last day the default range allows, and a code that begins with "08" but sorts after it.
    add({2, {2025, 12, 31}, "081", "002", {}});
    add({3, {2023, 12, 31}, "08", "001", {}});           // the day before the tax year
    add({4, {}, "08", "001", {}});                       // no date
    add({5, {2024, 6, 1}, "\xc3\x81" "FA", "003", {}});  // "ÁFA": after z in the character set
    add({6, {2024, 6, 1}, "zzzzzzzzzz", "zzz", {}});
    // Both codes equal the default upper bounds, ten z for the return type and three for the
    // client, so this row passes only if the bounds are inclusive.
    add({7, {2026, 1, 1}, "08", "001", {}});

    // The default dates run from the first day of the given year to the last day of the next one,
    // 2024.01.01 to 2025.12.31.
    const reg::Szures defaults = reg::Szures::defaults(2024);
    EXPECT_EQ(passing(defaults), (std::set<int>{1, 2, 6}));

    struct Case {
        const char* what;
        std::function<void(reg::Szures&)> set;
        std::set<int> expected;
    };
    // In the first case the trailing spaces of the lower bound must not count, or "08" would fall
    // below it. In the last one "0015" lies between "001" and "002": row 1 drops out, 2 and 6
    // stay, and 5 is still held back by its return type.
    const std::vector<Case> cases{
        {"08 to 08 keeps 08 and not 081", [](auto& z) { z.bkod1 = "08        "; z.bkod2 = "08"; }, {1}},
        {"raised upper bound lets the accented code in", [](auto& z) { z.bkod2 = "\xc3\xbf"; }, {1, 2, 5, 6}},
        {"one client", [](auto& z) { z.ukod1 = "002"; z.ukod2 = "002"; }, {2}},
        {"serials 2 to 5", [](auto& z) { z.sszam1 = 2; z.sszam2 = 5; }, {2}},
        {"empty lower date lets undated in", [](auto& z) { z.datum1 = {}; }, {1, 2, 3, 4, 6}},
        {"lower bound above upper", [](auto& z) { z.sszam1 = 5; z.sszam2 = 2; }, {}},
        {"unknown client code still bounds", [](auto& z) { z.ukod1 = "0015"; }, {2, 6}},
    };
    for (const Case& c : cases) {
        // Each case changes a fresh copy of the defaults, so no bound carries over to the next.
        reg::Szures z = defaults;
        c.set(z);
        EXPECT_EQ(passing(z), c.expected) << c.what;
    }
}

// Pair 0 goes by the field kesz, pair 3 by nyugta and pair 8 by nemkell. With both boxes of a pair
// ticked the field does not matter.
TEST_F(Register, StatusPairsRestrictOnlyWhenOneBoxIsTicked) {
    add({1, {2024, 2, 1}, "A", "001", {"kesz"}});
    add({2, {2024, 2, 1}, "A", "001", {"kesz", "nyugta"}});
    add({3, {2024, 2, 1}, "A", "001", {"nemkell"}});
    // Without flags this row counts as "no" in each pair tried here.
    add({4, {2024, 2, 1}, "A", "001", {}});
    struct Case {
        int pair;
        bool yes, no;
        std::set<int> expected;
    };
    const std::vector<Case> cases{
        {0, true, false, {1, 2}},   // only "Elkészítve"
        {0, false, true, {3, 4}},   // only "Nincs elkészítve"
        {3, false, true, {1, 3, 4}},
        {8, false, true, {1, 2, 4}},  // "El kell küldeni"
        {8, true, true, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        reg::Szures z = reg::Szures::defaults(2024);
        z.yes[c.pair] = c.yes;
        z.no[c.pair] = c.no;
        EXPECT_EQ(passing(z), c.expected) << c.pair << c.yes << c.no;
    }
}

TEST_F(Register, ApplyKeepsTheRangePartInFeltet) {
    reg::Szures z = reg::Szures::defaults(2024);
    z.ukod1 = "001";
    // Only the "no" box of pair 0 stays ticked. That restricts the rows, yet the expected text
    // below has no condition for it.
    z.yes[0] = false;
    // The globals outlive a single test, so text left by an earlier one could otherwise pass for
    // the result.
    ui::g().feltet.clear();
    reg::apply(z, *bforg);
    EXPECT_EQ(ui::g().feltet.toStdString(),
              "sszam>=1 AND sszam<=999999 AND DTOC(datum)>=\"2024.01.01\" AND DTOC(datum)<=\"2025.12.31\" AND "
              "bkod>=\"\" AND bkod<=\"zzzzzzzzzz\" AND ukod>=\"001\" AND ukod<=\"zzz\"");
    EXPECT_TRUE(bforg->hasFilter());
}

// The date range is always written, the other ranges only when one of their bounds differs from
// its default. Ten z as the upper return type is the default and stays out, while "zzz" there is a
// real bound and is shown.
TEST(Szures, Feltszov) {
    struct Case {
        std::function<void(reg::Szures&)> set;
        const char* expected;
    };
    const std::vector<Case> cases{
        {[](auto&) {}, "Dátum: 2024.01.01 - 2025.12.31"},
        {[](auto& z) { z.sszam1 = 5; z.sszam2 = 100; }, "Sorszám: 5 - 100     Dátum: 2024.01.01 - 2025.12.31"},
        {[](auto& z) { z.datum1 = {}; }, "Dátum:     .  .   - 2025.12.31"},
        {[](auto& z) { z.bkod1 = " 08 "; z.bkod2 = "08"; },
         "Dátum: 2024.01.01 - 2025.12.31     Bevallás: 08 - 08"},
        {[](auto& z) { z.ukod2 = "010"; z.bkod2 = "zzzzzzzzzz"; },
         "Dátum: 2024.01.01 - 2025.12.31     Ügyfél:  - 010"},
        {[](auto& z) { z.bkod2 = "zzz"; z.ukod1 = "001"; z.ukod2 = "zzz"; },
         "Dátum: 2024.01.01 - 2025.12.31     Bevallás:  - zzz     Ügyfél: 001 - zzz"},
    };
    for (const Case& c : cases) {
        reg::Szures z = reg::Szures::defaults(2024);
        c.set(z);
        EXPECT_EQ(reg::feltszov(z).toStdString(), c.expected);
    }
}

// The texts follow the number of the pair and not the order of the clicks: 6 before 4 in the list
// still gives the text of 4 first. Pair 8 adds text only when its "yes" box is the one left.
TEST(Szures, Feltszov2) {
    struct Case {
        std::vector<std::pair<int, bool>> onlyBox;   // pair, the box left ticked (true: yes)
        const char* expected;
    };
    const std::vector<Case> cases{
        {{}, ""},
        {{{0, true}, {3, false}}, "Állapot:   Elkészítve     Nincs nyugta     "},
        {{{8, false}}, ""},
        {{{7, false}, {8, true}}, "Állapot:   Nincs postázva     Nem kell elküldeni     "},
        {{{6, true}, {4, false}}, "Állapot:   Nem hibás     NY-es bevallás     "},
        {{{7, true}, {6, false}}, "Állapot:   Nem NY-es bevallás     Postázva/személyesen beadva     "},
    };
    for (const Case& c : cases) {
        reg::Szures z = reg::Szures::defaults(2024);
        // Leaving one box ticked means clearing its partner, hence the crossed choice of array.
        for (auto [pair, yes] : c.onlyBox)
            (yes ? z.no : z.yes)[pair] = false;
        EXPECT_EQ(reg::feltszov2(z).toStdString(), c.expected);
    }
}

// setStatusBox() returns true only when it had to tick the partner again, so that a caller can
// tell a second box has changed.
TEST(Szures, APairKeepsOneBoxTicked) {
    reg::Szures z;
    EXPECT_FALSE(reg::setStatusBox(z, 0, false, false));   // "Nincs elkészítve" off
    EXPECT_TRUE(z.yes[0]);
    EXPECT_FALSE(z.no[0]);
    EXPECT_TRUE(reg::setStatusBox(z, 0, true, false));     // "Elkészítve" off as well: its partner comes back
    EXPECT_FALSE(z.yes[0]);
    EXPECT_TRUE(z.no[0]);
    EXPECT_FALSE(reg::setStatusBox(z, 0, true, true));     // ticking never unticks the partner
    EXPECT_TRUE(z.yes[0] && z.no[0]);
}

// Client orders use bforgu, return type orders bforgb and date orders bforgd; the remaining tags,
// the empty one included, fall back to bforg. Case does not matter, and the second argument adds a
// "2" to the name.
TEST(Szures, ReportForEachOrder) {
    const std::vector<std::pair<const char*, const char*>> cases{
        {"nagynev", "bforgu"}, {"nevbd", "bforgu"}, {"bkod", "bforgb"}, {"bkodud", "bforgb"},
        {"datum", "bforgd"},   {"datumud", "bforgd"}, {"sszam", "bforg"}, {"ukod", "bforg"},
        {"kesz", "bforg"},     {"nemkell", "bforg"},  {"NAGYNEV", "bforgu"}, {"", "bforg"}};
    for (auto [tag, report] : cases) {
        EXPECT_EQ(reg::riport(tag, false).toStdString(), report) << tag;
        EXPECT_EQ(reg::riport(tag, true).toStdString(), std::string(report) + "2") << tag;
    }
}

}  // namespace
