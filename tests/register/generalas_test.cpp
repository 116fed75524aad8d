// The generation's walk and save on small data sets made here.
#include "register/generalas.h"
#include "store/createab.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using dbtest::TempDir;
using dbtest::trim;
using reg::GenRanges;

namespace {

// Test data first, then open(): genOpen() needs its tables exclusively, so rows are added through
// short sessions that close again before it runs. Its member s is the session handed to the
// generation.
struct DataSet {
    TempDir dir;
    std::string folder;
    db::Session s;

    // createab() leaves tables and container open in s. Both are closed here, or the sessions of
    // the helpers below would meet them.
    DataSet() : folder(dir / "") {
        store::createab(s, folder, "128", db::Date{2025, 1, 2});
        s.closeAll();
        s.closeContainer();
    }
    // The session ends with the call, so the row is written and the table free when it returns.
    void add(const std::string& table, const std::vector<std::pair<std::string, db::Value>>& row) {
        db::Session w;
        w.open(folder + table).append(row);
    }
    // The long name is stored with two blanks on each side, to give the preparation something to
    // trim.
    void returnType(const std::string& bkod, const std::string& bnev) {
        add("bevall", {{"bkod", bkod}, {"btipus", std::string("T-" + bkod)}, {"bnev", "  " + bnev + "  "},
                       {"brnev", std::string("rövid " + bkod)}});
    }
    void taxType(const std::string& ankod, const std::string& bkod) {
        add("adonem", {{"ankod", ankod}, {"annev", std::string("adó " + ankod)}, {"bkod", bkod}});
    }
    // A frequency of a tax type with its due dates.
    void frequency(const std::string& gyakkod, const std::string& ankod, const std::vector<db::Date>& dates) {
        // Type and day are the same for every frequency, and the returns follow the dates in gynap
        // instead: A0201 has bnap 20 here, yet its date of 25 March yields a return on the 25th.
        add("gyak", {{"gyakkod", gyakkod}, {"ankod", ankod}, {"gytip", 1.0}, {"bnap", 20.0}});
        for (const db::Date& d : dates)
            add("gynap", {{"gyakkod", gyakkod}, {"gydat", d}});
    }
    // An empty list makes a client without frequencies, for whom no return is prepared.
    void client(const std::string& ukod, const std::string& unev, const std::vector<std::string>& freqs) {
        add("ugyfel", {{"ukod", ukod}, {"unev", unev}});
        for (const auto& f : freqs)
            add("ugyak", {{"ukod", ukod}, {"gyakkod", f}});
    }
    // Puts a return straight into the register. With deleted set, the new row is only marked, so
    // it is still in the file but no longer counts.
    void registered(double sszam, const std::string& ukod, const db::Date& d, const std::string& bkod,
                    bool deleted = false) {
        db::Session w;
        db::Cursor& c = w.open(folder + "bforg");
        c.append({{"sszam", sszam}, {"ukod", ukod}, {"bkod", bkod}, {"datum", d}});
        if (deleted)
            c.deleteRecord();
    }
    // fsszam is the next serial to be given out, not the last one used: with 120 here, the first
    // saved return gets 120.
    void setCounter(double fsszam) {
        db::Session w;
        db::Cursor& c = w.open(folder + "kodok");
        c.goTop();
        c.replace("fsszam", fsszam);
    }
    // genOpen() returns the names of the tables it couldn't get, so an empty list means success. A
    // failed ASSERT leaves only this helper; the test that called it runs on.
    void open() { ASSERT_TRUE(reg::genOpen(s, folder).empty()); }

    // "sszam ukod datum bkod sszam2 [ankod ankod]" per prepared return, in serial order.
    std::vector<std::string> prepared() {
        std::vector<std::string> out;
        db::Cursor& m = s.cursor("mbforg");
        db::Cursor& t = s.cursor("mbforgan");
        // The current order of mbforg decides the serials in genSave(), so it is noted here and
        // put back at the end. Looking at the rows must not change what a later save does.
        const std::string order = m.order();
        m.setOrder("sszam");
        for (bool more = m.goTop(); more; more = m.skip()) {
            std::string line = std::to_string(int(m.number("sszam"))) + " " + trim(m.text("ukod")) + " " +
                               m.date("datum").text() + " " + trim(m.text("bkod")) + " " +
                               std::to_string(int(m.number("sszam2"))) + " [";
            // No order is set on mbforgan here: the search relies on the table already standing in
            // serial order, with the rows of one return next to each other.
            t.seek(m.number("sszam"));
            // Runs until the serial changes or the table ends. A return without tax types gives
            // "[]", since the first comparison already fails.
            for (bool first = true; !t.eof() && t.number("sszam") == m.number("sszam"); t.skip(), first = false)
                line += (first ? "" : " ") + trim(t.text("ankod"));
            out.push_back(line + "]");
        }
        m.setOrder(order);
        return out;
    }
};

db::Date D(int y, int m, int d) { return db::Date{y, m, d}; }

}  // namespace

// Two tax types of one return type: due on one day they make one return with two tax-type rows,
// on different days two returns. Serials follow dates, then frequencies, then clients.
TEST(Generalas, OneReturnPerClientDateAndReturnType) {
    // Client 002 is the telling one. Both its frequencies fall on 20 February and make one return
    // with [A01 A02], while 20 and 25 March make two. With three returns for client 001 that gives
    // 6 returns, and the shared one makes it 7 tax-type rows.
    DataSet ds;
    ds.returnType("AFA", "Általános forgalmi adó bevallás");
    ds.returnType("SZJA", "Személyi jövedelemadó");
    ds.taxType("A01", "AFA");
    ds.taxType("A02", "AFA");
    ds.taxType("S01", "SZJA");
    ds.frequency("A0101", "A01", {D(2025, 2, 20), D(2025, 3, 20)});
    ds.frequency("A0201", "A02", {D(2025, 2, 20), D(2025, 3, 25)});
    // A date in February of the following year is still inside the default range for 2025.
    ds.frequency("S0103", "S01", {D(2026, 2, 25)});
    // Client 002 is stored before 001, so serials that followed the storage order would show up in
    // the expected list.
    ds.client("002", "Beta Bt.", {"A0101", "A0201"});
    ds.client("001", "Alfa Kft.", {"A0101", "S0103"});
    ds.client("003", "Gamma Zrt.", {});
    ds.open();

    const reg::Prepared p = reg::genPrepare(ds.s, GenRanges::defaults(2025));
    EXPECT_EQ(p.returns, 6);
    EXPECT_EQ(p.taxRows, 7);
    // The register is empty, so no prepared return can be there already.
    EXPECT_FALSE(p.vanmar);
    EXPECT_EQ(ds.prepared(), (std::vector<std::string>{
                                 "1 001 2025.02.20 AFA 0 [A01]",
                                 "2 002 2025.02.20 AFA 0 [A01 A02]",
                                 "3 001 2025.03.20 AFA 0 [A01]",
                                 "4 002 2025.03.20 AFA 0 [A01]",
                                 "5 002 2025.03.25 AFA 0 [A02]",
                                 "6 001 2026.02.25 SZJA 0 [S01]",
                             }));
    // Names and descriptions come from the reference tables, the long name trimmed.
    db::Cursor& m = ds.s.cursor("mbforg");
    m.setOrder("sszam");
    // Serial 1 is the return of client 001 for 20 February, as the list above shows.
    ASSERT_TRUE(m.seek(1.0));
    EXPECT_EQ(trim(m.text("ubnev")), "Alfa Kft.");
    EXPECT_EQ(trim(m.text("megn")), "Általános forgalmi adó bevallás");
}

// Narrows one range at a time over the same data, which also hold links that lead nowhere.
TEST(Generalas, RangesAndMissingReferenceRows) {
    struct Case {
        const char* name;
        GenRanges r;
        std::vector<std::string> expect;
    };
    GenRanges clients = GenRanges::defaults(2025);
    // Both bounds are the same code and that client is still found, so the bounds belong to the
    // range.
    clients.ukod1 = "002";
    clients.ukod2 = "002";
    GenRanges types = GenRanges::defaults(2025);
    types.bkod1 = "B";
    types.bkod2 = "B";
    GenRanges dates = GenRanges::defaults(2025);
    dates.datum1 = D(2025, 3, 1);
    dates.datum2 = D(2025, 3, 31);
    GenRanges reversed = GenRanges::defaults(2025);
    // Reversed bounds are not swapped; they match nothing.
    reversed.ukod1 = "003";
    reversed.ukod2 = "001";
    GenRanges noEnd = GenRanges::defaults(2025);
    // An empty upper date doesn't mean "without limit": no date passes, and nothing is prepared.
    noEnd.datum2 = db::Date{};
    const std::vector<Case> cases = {
        {"defaults", GenRanges::defaults(2025),
         {"1 001 2025.02.20 A 0 [A01]", "2 002 2025.02.20 A 0 [A01]", "3 001 2025.03.20 B 0 [B01]",
          "4 002 2025.03.20  0 [X01]"}},
        {"one client", clients, {"1 002 2025.02.20 A 0 [A01]", "2 002 2025.03.20  0 [X01]"}},
        {"one return type", types, {"1 001 2025.03.20 B 0 [B01]"}},
        {"one month", dates, {"1 001 2025.03.20 B 0 [B01]", "2 002 2025.03.20  0 [X01]"}},
        {"lower bound above upper", reversed, {}},
        {"no upper date", noEnd, {}},
    };
    // A new data set for each case keeps the rows prepared by one case out of the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataSet ds;
        ds.returnType("A", "a");
        ds.returnType("B", "b");
        ds.taxType("A01", "A");
        ds.taxType("B01", "B");
        ds.frequency("A0101", "A01", {D(2025, 2, 20), D(2027, 1, 20)});   // the second is past the year
        ds.frequency("B0101", "B01", {D(2025, 3, 20)});
        // A missing tax type still gives a return, but with an empty return type, hence the two
        // blanks in "2025.03.20  0". When the range of return types is narrowed to B, this return
        // drops out.
        ds.frequency("X0101", "X01", {D(2025, 3, 20)});                      // its tax type is gone
        ds.add("gynap", {{"gyakkod", std::string("Z0101")}, {"gydat", D(2025, 4, 1)}});  // its frequency is gone
        // Z0101 has a due date but no row in gyak, and the expected lists show that such a date
        // gives no return at all.
        ds.client("001", "Alfa", {"A0101", "B0101", "Z0101"});
        ds.client("002", "Beta", {"A0101", "X0101"});
        ds.open();
        reg::genPrepare(ds.s, c.r);
        EXPECT_EQ(ds.prepared(), c.expect);
    }
}

// A return the register holds is prepared all the same, with its serial; a deleted one is no
// such return.
TEST(Generalas, RegisteredReturnsAreMarked) {
    // The fifth item of a line is the serial the register already holds. The return of 20 February
    // gets 7, while that of 20 March gets 0, because number 8 is deleted.
    DataSet ds;
    ds.returnType("A", "a");
    ds.taxType("A01", "A");
    ds.frequency("A0101", "A01", {D(2025, 2, 20), D(2025, 3, 20)});
    ds.client("001", "Alfa", {"A0101"});
    ds.registered(7, "001", D(2025, 2, 20), "A");
    ds.registered(8, "001", D(2025, 3, 20), "A", true);
    ds.open();
    const reg::Prepared p = reg::genPrepare(ds.s, GenRanges::defaults(2025));
    // One registered return among those prepared is enough to set the flag.
    EXPECT_TRUE(p.vanmar);
    EXPECT_EQ(ds.prepared(), (std::vector<std::string>{"1 001 2025.02.20 A 7 [A01]", "2 001 2025.03.20 A 0 [A01]"}));
}

// Checks that the order chosen for the work table becomes the order of the new serials, and that
// skipped returns leave no gap in them.
TEST(Generalas, SaveTakesConsecutiveSerialsInTheCurrentOrder) {
    DataSet ds;
    ds.returnType("A", "a");
    ds.taxType("A01", "A");
    ds.taxType("A02", "A");
    ds.frequency("A0101", "A01", {D(2025, 2, 20)});
    ds.frequency("A0201", "A02", {D(2025, 2, 20)});
    // The names run against the codes: by name the clients come as 002, 004, 003, 005, 001. The
    // two orders therefore can't give the same serials by chance.
    ds.client("001", "Zeta", {"A0101", "A0201"});
    ds.client("002", "Alfa", {"A0101"});
    ds.client("003", "Mu", {"A0101"});
    ds.client("004", "Beta", {"A0101"});
    ds.client("005", "Omega", {"A0101"});
    // Serial 50 lies below the counter, so reading the register from 120 on leaves this row out of
    // the comparison.
    ds.registered(50, "003", D(2025, 2, 20), "A");
    ds.setCounter(120);

    struct Case {
        const char* name;
        reg::Registered how;
        const char* order;
        std::vector<std::string> expect;   // "sszam ukod [ankod...]" of the new register rows
        // The counter after the save: 120 + 5 = 125 when all five are saved, 124 when client 003
        // is skipped.
        double next;
    };
    const std::vector<Case> cases = {
        {"all, by client", reg::Registered::save, "ukod",
         {"120 001 [A01 A02]", "121 002 [A01]", "122 003 [A01]", "123 004 [A01]", "124 005 [A01]"}, 125},
        {"by name", reg::Registered::save, "nagynev",
         {"120 002 [A01]", "121 004 [A01]", "122 003 [A01]", "123 005 [A01]", "124 001 [A01 A02]"}, 125},
        {"registered skipped", reg::Registered::skip, "ukod",
         {"120 001 [A01 A02]", "121 002 [A01]", "122 004 [A01]", "123 005 [A01]"}, 124},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataSet fresh;
        // The same data in a fresh data set per case.
        for (const char* t : {"bevall", "adonem", "gyak", "gynap", "ugyfel", "ugyak", "bforg", "kodok"}) {
            db::Session from, to;
            // zap() needs the table exclusively. It clears the rows createab() put in, such as the
            // counter row of kodok; otherwise that row would stand before the copied one and
            // goTop() would find the wrong counter.
            db::Cursor& target = to.open(fresh.folder + t, db::OpenMode::Exclusive);
            target.zap();
            target.appendFrom(from.open(ds.folder + t));
        }
        fresh.open();
        reg::genPrepare(fresh.s, GenRanges::defaults(2025));
        // Set after the preparation and before the save, as genSave() takes the rows in whatever
        // order is current.
        fresh.s.cursor("mbforg").setOrder(c.order);
        const reg::Saved saved = reg::genSave(fresh.s, c.how);
        ASSERT_TRUE(saved.done) << saved.message;
        EXPECT_EQ(saved.next, c.next);
        std::vector<std::string> rows;
        db::Cursor& b = fresh.s.cursor("bforg");
        db::Cursor& t = fresh.s.cursor("bforgan");
        t.setOrder("sszam");
        b.setOrder("sszam");
        // The search lands on the first new row, since the counter stood at 120, and the loop then
        // reads to the end of the table.
        for (bool more = b.seek(120.0); more && !b.eof(); more = b.skip()) {
            std::string line = std::to_string(int(b.number("sszam"))) + " " + trim(b.text("ukod")) + " [";
            t.seek(b.number("sszam"));
            for (bool first = true; !t.eof() && t.number("sszam") == b.number("sszam"); t.skip(), first = false)
                line += (first ? "" : " ") + trim(t.text("ankod"));
            rows.push_back(line + "]");
            // A generated return starts without the "kesz" status.
            EXPECT_FALSE(b.logical("kesz"));
            EXPECT_EQ(b.date("datum"), D(2025, 2, 20));
        }
        EXPECT_EQ(rows, c.expect);
        fresh.s.cursor("kodok").goTop();
        // The stored counter has to agree with the returned one, or the next save would give out
        // the same serials again.
        EXPECT_EQ(fresh.s.cursor("kodok").number("fsszam"), c.next);
        // After a successful save both work tables are empty, so the same returns can't be saved a
        // second time from them.
        EXPECT_EQ(fresh.s.cursor("mbforg").count(), 0u);
        EXPECT_EQ(fresh.s.cursor("mbforgan").count(), 0u);
    }
}

// A save that would take a serial past six digits writes nothing; one of no live returns only
// empties the work tables.
TEST(Generalas, SaveRefusesSerialsPastSixDigitsAndSavesNothingOfNothing) {
    // Two returns from 999999 on would need 999999 and 1000000. The first would still fit, but the
    // save is refused as a whole.
    DataSet ds;
    ds.returnType("A", "a");
    ds.taxType("A01", "A");
    ds.frequency("A0101", "A01", {D(2025, 2, 20), D(2025, 3, 20)});
    ds.client("001", "Alfa", {"A0101"});
    ds.setCounter(999999);
    ds.open();
    reg::genPrepare(ds.s, GenRanges::defaults(2025));
    reg::Saved saved = reg::genSave(ds.s, reg::Registered::save);
    EXPECT_FALSE(saved.done);
    EXPECT_NE(saved.message.find("999999"), std::string::npos);
    EXPECT_EQ(ds.s.cursor("bforg").count(), 0u);
    // The prepared returns survive the refusal and can still be worked on.
    EXPECT_EQ(ds.s.cursor("mbforg").count(), 2u);

    // Delete both prepared returns, as the browse may: nothing is appended, the counter stays.
    db::Cursor& m = ds.s.cursor("mbforg");
    // Goes back to the top after each delete, as goTop() passes over rows marked deleted; it gives
    // false once none is left.
    for (bool more = m.goTop(); more; more = m.goTop())
        m.deleteRecord();
    saved = reg::genSave(ds.s, reg::Registered::save);
    // With nothing to number, the full counter is no obstacle, and the save counts as done.
    EXPECT_TRUE(saved.done);
    EXPECT_EQ(saved.returns, 0);
    ds.s.cursor("kodok").goTop();
    EXPECT_EQ(ds.s.cursor("kodok").number("fsszam"), 999999);
    // count() would be zero already, since both rows were deleted before the save. recordCount()
    // shows that the marked rows are gone from the table too.
    EXPECT_EQ(ds.s.cursor("mbforg").recordCount(), 0u);
}

// The rows go over a change of year in both directions and start from days the other month doesn't
// have: one month back from 31 March ends on 28 February in 2025 and on the 29th in the leap year
// 2024.
TEST(Generalas, MonthPresets) {
    using reg::Month;
    struct Case {
        Month which;
        db::Date today, first, last;
    };
    const std::vector<Case> cases = {
        {Month::current, D(2025, 12, 15), D(2025, 12, 1), D(2025, 12, 31)},
        {Month::next, D(2025, 11, 20), D(2025, 12, 1), D(2025, 12, 31)},
        {Month::next, D(2025, 12, 3), D(2026, 1, 1), D(2026, 1, 31)},
        {Month::previous, D(2025, 1, 10), D(2024, 12, 1), D(2024, 12, 31)},
        {Month::previous, D(2025, 3, 31), D(2025, 2, 1), D(2025, 2, 28)},
        {Month::previous, D(2024, 3, 31), D(2024, 2, 1), D(2024, 2, 29)},
        {Month::current, D(2025, 4, 30), D(2025, 4, 1), D(2025, 4, 30)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.today.text());
        EXPECT_EQ(reg::monthRange(c.which, c.today), std::make_pair(c.first, c.last));
    }
}

// Another holder of one of the five tables: the screen's tables are not opened, and the names
// of the refused ones come back, one per table.
TEST(Generalas, ExclusiveHoldOfTheFiveTables) {
    // An ordinary open by another session is enough to refuse the exclusive one. That session must
    // live through the call, or the tables would be free again.
    DataSet ds;
    db::Session other;
    other.open(ds.folder + "bforg");
    other.open(ds.folder + "bforgan");
    const std::vector<std::string> failed = reg::genOpen(ds.s, ds.folder);
    // Both names are returned, so the attempt doesn't stop at the first refused table.
    EXPECT_EQ(failed, (std::vector<std::string>{"bforg", "bforgan"}));
    // The tables that could be had are closed again as well: a failed open leaves the session with
    // none.
    EXPECT_TRUE(ds.s.aliases().empty());
}
