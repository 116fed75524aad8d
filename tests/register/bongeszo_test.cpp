// The register browse's table work: row colours, header orders, the way back from the record
// form and the delete with its tax types, on a small register made here.
#include "register/bongeszo.h"
#include "store/createab.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <chrono>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

using dbtest::TempDir;

namespace {

using Row = std::vector<std::pair<std::string, db::Value>>;

struct Register {
    TempDir dir;
    std::string folder;
    db::Session s;

    Register() : folder(dir / "") {
        store::createab(s, folder, "128", db::Date{2024, 1, 2});
        s.closeAll();
        s.closeContainer();
        s.setLockRetry(std::chrono::milliseconds(50));
    }
    void add(int sszam, const std::string& ubnev, const db::Date& datum, Row more = {}) {
        db::Session w;
        more.insert(more.begin(), {{"sszam", double(sszam)}, {"ukod", std::string("001")}, {"ubnev", ubnev},
                                   {"bkod", std::string("08")}, {"datum", datum}});
        w.open(folder + "bforg").append(more);
    }
    void tax(int sszam, const std::string& ankod) {
        db::Session w;
        w.open(folder + "bforgan").append({{"sszam", double(sszam)}, {"ankod", ankod}});
    }
    db::Cursor& bforg() {
        if (!s.isOpen("bforg"))
            s.open(folder + "bforg").setOrder("sszam");
        return s.cursor("bforg");
    }
    db::Cursor& bforgan() {
        if (!s.isOpen("bforgan"))
            s.open(folder + "bforgan").setOrder("sszam");
        return s.cursor("bforgan");
    }
    std::vector<int> taxOwners() {
        std::vector<int> out;
        db::Session r;
        db::Cursor& c = r.open(folder + "bforgan");
        for (bool on = c.goTop(); on; on = c.skip())
            out.push_back(int(c.number("sszam")));
        return out;
    }
};

int serial(db::Cursor& c) {
    return c.eof() ? 0 : int(c.number("sszam"));
}

TEST(Bongeszo, RowColours) {
    Register reg;
    struct Case {
        Row flags;
        bool darkRed, yellowBold;
    } cases[] = {
        {{}, true, false},
        {{{"kesz", true}, {"ell", true}, {"elk", true}}, true, false},
        {{{"kesz", true}, {"nyugta", true}}, false, false},
        {{{"ny", true}}, false, false},
        {{{"posta", true}}, false, false},
        {{{"nemkell", true}}, false, false},
        {{{"hiba", true}}, true, true},
        {{{"hiba", true}, {"javit", true}}, true, false},
        {{{"hiba", true}, {"nyugta", true}}, false, true},
    };
    int n = 0;
    for (const Case& c : cases)
        reg.add(++n, "Alfa", {2024, 3, 1}, c.flags);
    db::Cursor& b = reg.bforg();
    ASSERT_TRUE(b.goTop());
    for (const Case& c : cases) {
        SCOPED_TRACE(serial(b));
        const reg::RowLook look = reg::rowLook(b.record());
        EXPECT_EQ(look.foreground, c.darkRed ? QColor(128, 0, 0) : QColor(Qt::black));
        EXPECT_EQ(look.background, c.yellowBold ? QColor(255, 255, 128) : QColor(Qt::white));
        EXPECT_EQ(look.bold, c.yellowBold);
        b.skip();
    }
}

TEST(Bongeszo, HeaderTagsAreTagsOfTheRegister) {
    Register reg;
    const auto& cols = reg::browseColumns();
    ASSERT_EQ(cols.size(), 23u);
    db::Cursor& b = reg.bforg();
    for (const auto& c : cols) {
        if (c.tag) {
            EXPECT_TRUE(b.hasTag(c.tag)) << c.tag;
        }
        EXPECT_TRUE(b.hasField(c.name)) << c.name;
    }
    // The two "Elk.dát." columns order by different statuses, "Megnevezés" by none.
    EXPECT_EQ(cols[6].header, cols[10].header);
    EXPECT_STREQ(cols[6].tag, "kesz");
    EXPECT_STREQ(cols[10].tag, "elk");
    EXPECT_STREQ(cols[15].tag, "javit");
    EXPECT_STREQ(cols[16].tag, "javit");
    EXPECT_EQ(cols[22].tag, nullptr);
}

TEST(Bongeszo, BackFromTheFormPutsFilterAndOrderBack) {
    Register reg;
    reg.add(1, "Cecil", {2024, 1, 5});
    reg.add(2, "Aladár", {2023, 6, 1});   // hidden by the filter
    reg.add(3, "Bence", {2024, 2, 1});
    reg.add(5, "Dénes", {2024, 4, 1});
    db::Cursor& b = reg.bforg();
    const db::Filter thisYear = [](const db::Record& r) { return r.date("datum").year == 2024; };
    b.setOrder("nagynev");
    b.setFilter(thisYear);
    ASSERT_TRUE(b.goTop());
    ASSERT_EQ(serial(b), 3);

    reg::Allas a = reg::serialOrder(b, thisYear);
    EXPECT_EQ(a.order, "nagynev");
    EXPECT_FALSE(b.hasFilter());
    EXPECT_EQ(serial(b), 3);
    EXPECT_EQ(b.count(), 4u);

    // Found: stands on it in the order put back, and steps on from there.
    EXPECT_TRUE(reg::backFromForm(b, 1, a));
    EXPECT_EQ(b.order(), "nagynev");
    EXPECT_EQ(serial(b), 1);
    EXPECT_TRUE(b.skip());
    EXPECT_EQ(serial(b), 5);
    // A return outside the filter stays current until it is left.
    EXPECT_TRUE(reg::backFromForm(b, 2, a));
    EXPECT_EQ(serial(b), 2);
    EXPECT_TRUE(b.skip());
    EXPECT_EQ(serial(b), 3);
    // Not found: the nearest following serial, or past the end.
    EXPECT_FALSE(reg::backFromForm(b, 4, a));
    EXPECT_EQ(serial(b), 5);
    EXPECT_FALSE(reg::backFromForm(b, 9, a));
    EXPECT_TRUE(b.eof());
}

TEST(Bongeszo, DeleteMarksTheReturnAndItsTaxTypesAndStepsOn) {
    Register reg;
    reg.add(1, "Bence", {2024, 1, 5});
    reg.add(2, "Aladár", {2024, 1, 6});
    reg.add(3, "Cecil", {2024, 1, 7});
    for (auto [s, a] : {std::pair{2, "101"}, {1, "101"}, {2, "102"}, {3, "103"}, {2, "103"}})
        reg.tax(s, a);
    db::Cursor& b = reg.bforg();
    db::Cursor& an = reg.bforgan();
    b.setOrder("nagynev");

    // Aladár, Bence, Cecil: deleting the first steps to the next in that order.
    ASSERT_TRUE(b.goTop());
    ASSERT_EQ(reg::torol(reg.s, b, an), reg::Torles::torolve);
    EXPECT_EQ(serial(b), 1);
    EXPECT_EQ(reg.taxOwners(), (std::vector<int>{1, 3}));
    // The last one: stands on the new last row.
    ASSERT_TRUE(b.goBottom());
    ASSERT_EQ(reg::torol(reg.s, b, an), reg::Torles::torolve);
    EXPECT_EQ(serial(b), 1);
    EXPECT_EQ(reg.taxOwners(), (std::vector<int>{1}));
    EXPECT_EQ(b.count(), 1u);
    // No lock is left behind: another holder locks both at once.
    db::Session other;
    db::Cursor& ob = other.open(reg.folder + "bforg");
    EXPECT_TRUE(other.open(reg.folder + "bforgan").lockTable());
    ob.goTop();
    EXPECT_TRUE(ob.lockRecord());
}

TEST(Bongeszo, RefusedLockDeletesNothing) {
    Register reg;
    reg.add(1, "Alfa", {2024, 1, 5});
    reg.add(2, "Béta", {2024, 1, 6});
    reg.tax(1, "101");
    reg.tax(2, "102");
    for (bool rowLocked : {true, false}) {
        SCOPED_TRACE(rowLocked ? "row" : "tax types");
        db::Session other;
        other.setLockRetry(std::chrono::milliseconds(50));
        db::Cursor& ob = other.open(reg.folder + "bforg");
        ob.setOrder("sszam");
        db::Cursor& oan = other.open(reg.folder + "bforgan");
        ASSERT_TRUE(ob.seek(2.0));
        ASSERT_TRUE(rowLocked ? ob.lockRecord() : oan.lockTable());

        db::Cursor& b = reg.bforg();
        db::Cursor& an = reg.bforgan();
        ASSERT_TRUE(b.seek(2.0));
        EXPECT_EQ(reg::torol(reg.s, b, an), reg::Torles::foglalt);
        EXPECT_EQ(serial(b), 2);
        EXPECT_EQ(b.count(), 2u);
        EXPECT_EQ(reg.taxOwners(), (std::vector<int>{1, 2}));
        // The row lock taken before the refused table lock was given back.
        other.close("bforgan");
        other.close("bforg");
        db::Session third;
        db::Cursor& tb = third.open(reg.folder + "bforg");
        tb.setOrder("sszam");
        ASSERT_TRUE(tb.seek(2.0));
        EXPECT_TRUE(tb.lockRecord());
    }
}

// The serials of the live returns and of their live tax-type rows, as a fresh holder sees them.
std::pair<std::vector<int>, std::vector<int>> live(const std::string& folder) {
    std::vector<int> returns;
    db::Session r;
    db::Cursor& c = r.open(folder + "bforg");
    for (bool on = c.goTop(); on; on = c.skip())
        returns.push_back(int(c.number("sszam")));
    std::vector<int> taxes;
    db::Cursor& t = r.open(folder + "bforgan");
    for (bool on = t.goTop(); on; on = t.skip())
        taxes.push_back(int(t.number("sszam")));
    return {returns, taxes};
}

// A delete killed between its two tables leaves the return and its tax types as they were: the
// next holder finds both.
TEST(Bongeszo, ADeleteKilledHalfWayLeavesTheReturnWithItsTaxTypes) {
    Register reg;
    reg.add(1, "Alfa", {2024, 1, 5});
    reg.add(2, "Béta", {2024, 1, 6});
    for (auto [s, a] : {std::pair{1, "101"}, {2, "101"}, {2, "102"}})
        reg.tax(s, a);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        reg::setTorolHook([&] {
            const char half = 'h';
            if (write(fds[1], &half, 1) != 1)
                _exit(2);
            for (;;)
                pause();
        });
        db::Session s;
        db::Cursor& b = s.open(reg.folder + "bforg");
        b.setOrder("sszam");
        db::Cursor& an = s.open(reg.folder + "bforgan");
        if (b.seek(2.0))
            reg::torol(s, b, an);
        _exit(1);
    }
    close(fds[1]);
    char got = 0;
    ASSERT_EQ(read(fds[0], &got, 1), 1) << "the delete did not reach its second table";
    close(fds[0]);
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(live(reg.folder), (std::pair{std::vector<int>{1, 2}, std::vector<int>{1, 2, 2}}));

    // The same delete not stopped takes both.
    db::Cursor& b = reg.bforg();
    ASSERT_TRUE(b.seek(2.0));
    ASSERT_EQ(reg::torol(reg.s, b, reg.bforgan()), reg::Torles::torolve);
    EXPECT_EQ(live(reg.folder), (std::pair{std::vector<int>{1}, std::vector<int>{1}}));
}

}  // namespace
