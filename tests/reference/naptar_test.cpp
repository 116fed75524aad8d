#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "reference/naptar.h"
#include "store/schema.h"
#include "testutil.h"

using db::Date;
using reference::datell;
using reference::kitoltes;

namespace {

struct Lista : reference::Naptar {
    std::set<Date> unnep, munka;
    bool unnepnap(const Date& d) const override { return unnep.count(d) > 0; }
    bool munkanap(const Date& d) const override { return munka.count(d) > 0; }
};

Date D(const char* s) {
    return *Date::parse(s);
}

std::vector<std::string> texts(const std::vector<Date>& v) {
    std::vector<std::string> out;
    for (const Date& d : v)
        out.push_back(d.text());
    return out;
}

}  // namespace

TEST(Datell, MovesForwardToTheFirstWorkingDay) {
    struct Case {
        const char* date;
        std::vector<const char*> unnep, munka;
        const char* expected;
    } cases[] = {
        {"2019.04.17", {}, {}, "2019.04.17"},                                      // a plain Wednesday
        {"2019.04.20", {"2019.04.22"}, {}, "2019.04.23"},                          // Saturday, Easter Monday
        {"2019.04.20", {"2019.04.22"}, {"2019.04.20"}, "2019.04.20"},              // a working Saturday
        {"2019.06.30", {}, {}, "2019.07.01"},                                      // Sunday into the next month
        {"2019.08.31", {}, {}, "2019.09.02"},
        {"2019.11.30", {}, {}, "2019.12.02"},
        {"2019.12.24", {"2019.12.24", "2019.12.25", "2019.12.26"}, {}, "2019.12.27"},
        {"2019.10.26", {"2019.10.26"}, {}, "2019.10.28"},                          // a holiday on Saturday plays no role
        {"2019.10.25", {}, {"2019.10.25"}, "2019.10.25"},                          // a weekday working day plays none
        {"2019.08.16", {"2019.08.16"}, {"2019.08.16"}, "2019.08.19"},              // Friday in both lists: a holiday
        {"2019.12.28", {}, {"2019.12.29"}, "2019.12.29"},                          // Saturday off, Sunday working
        {"2020.02.29", {}, {}, "2020.03.02"},
    };
    for (const Case& c : cases) {
        Lista l;
        for (const char* u : c.unnep)
            l.unnep.insert(D(u));
        for (const char* m : c.munka)
            l.munka.insert(D(m));
        EXPECT_EQ(datell(D(c.date), l).text(), c.expected) << c.date;
    }
    EXPECT_TRUE(datell(Date{}, Lista{}).empty());
}

TEST(Kitoltes, FillsTheDueDatesOfTheYearByTypeAndDay) {
    struct Case {
        int gytip, bnap, pev;
        std::vector<std::string> expected;
    } cases[] = {
        {1, 20, 2019, {"2019.02.20", "2019.03.20", "2019.04.23", "2019.05.20", "2019.06.20", "2019.07.22",
                       "2019.08.20", "2019.09.20", "2019.10.21", "2019.11.20", "2019.12.20", "2020.01.20"}},
        // 31: each month's last day, then moved: 30 June is a Sunday, 31 August and 30 November Saturdays.
        {1, 31, 2019, {"2019.02.28", "2019.04.01", "2019.04.30", "2019.05.31", "2019.07.01", "2019.07.31",
                       "2019.09.02", "2019.09.30", "2019.10.31", "2019.12.02", "2019.12.31", "2020.01.31"}},
        {1, 30, 2023, {"2023.02.28", "2023.03.30", "2023.05.01", "2023.05.30", "2023.06.30", "2023.07.31",
                       "2023.08.30", "2023.10.02", "2023.10.30", "2023.11.30", "2024.01.01", "2024.01.30"}},
        {1, 29, 2020, {"2020.03.02", "2020.03.30", "2020.04.29",
                       "2020.05.29", "2020.06.29", "2020.07.29", "2020.08.31", "2020.09.29", "2020.10.29",
                       "2020.11.30", "2020.12.29", "2021.01.29"}},
        // A day past every month's end gives the last days, January of the next year included.
        {1, 40, 2019, {"2019.02.28", "2019.04.01", "2019.04.30", "2019.05.31", "2019.07.01", "2019.07.31",
                       "2019.09.02", "2019.09.30", "2019.10.31", "2019.12.02", "2019.12.31", "2020.01.31"}},
        {2, 12, 2019, {"2019.04.12", "2019.07.12", "2019.10.14", "2020.01.13"}},
        {3, 20, 2019, {"2020.02.25"}},
        {3, 0, 2020, {"2021.02.25"}},
        {4, 20, 2019, {}},
        {1, 0, 2019, {}},   // a day below 1 exists in no month: the fill still ends
        {2, -5, 2019, {}},
    };
    Lista l;
    l.unnep.insert(D("2019.04.22"));
    for (const Case& c : cases)
        EXPECT_EQ(texts(kitoltes(c.gytip, c.bnap, c.pev, l)), c.expected) << c.gytip << "/" << c.bnap << "/" << c.pev;
}

TEST(Kitoltes, RefusesTypesAndDaysTheFormDoesNotTake) {
    for (int t : {0, 5, 9, -1})
        EXPECT_FALSE(reference::ervenyesTipus(t)) << t;
    for (int t : {1, 2, 3, 4})
        EXPECT_TRUE(reference::ervenyesTipus(t)) << t;
    for (int n : {0, 100, -1})
        EXPECT_FALSE(reference::ervenyesNap(n)) << n;
    for (int n : {1, 20, 31, 32, 99})
        EXPECT_TRUE(reference::ervenyesNap(n)) << n;
}

// The tables as the form reads them: deleted rows do not count, a date's order is its tag.
TEST(Datell, ReadsTheTwoTablesOfTheDataSet) {
    dbtest::TempDir dir;
    db::Session s;
    for (const char* name : {"unnepn", "munkan"}) {
        const store::TableDef& t = store::table(name);
        s.create(dir / (std::string(name) + ".dbf"), t.fields, t.tags, name);
    }
    db::Cursor& unnepn = s.cursor("unnepn");
    for (const char* d : {"2019.12.26", "2019.12.24", "2019.12.25", "2019.08.16"})
        unnepn.append({{"unap", D(d)}});
    s.cursor("munkan").append({{"mnap", D("2019.12.14")}});
    unnepn.setOrder("");
    unnepn.goTop();
    unnepn.skip(3);
    unnepn.deleteRecord();   // 16 August no longer a holiday
    EXPECT_EQ(datell(s, D("2019.12.24")).text(), "2019.12.27");
    EXPECT_EQ(datell(s, D("2019.12.14")).text(), "2019.12.14");
    EXPECT_EQ(datell(s, D("2019.12.15")).text(), "2019.12.16");
    EXPECT_EQ(datell(s, D("2019.08.16")).text(), "2019.08.16");
}
