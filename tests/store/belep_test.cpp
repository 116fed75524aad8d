// The entry counter of a data set and the tests of who is inside.
#include "store/belep.h"
#include "store/createab.h"
#include "support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

using namespace storetest;
using namespace std::chrono_literals;

namespace {

// Member order matters: s is destroyed before dir, so the session has let go of its files by the
// time the folder object goes.
struct DataSet {
    TempDir dir;
    db::Session s;
    DataSet() {
        // Dated the day before kToday, so the first raiseBelep of a test meets an older bdat and
        // reports firstOfDay.
        store::createab(s, dir.path(), "128", db::Date{2026, 1, 4});
        // createab returns with the container open, which would leave this session inside the data
        // set from the start.
        s.closeContainer();
        s.setLockRetry(50ms);
    }
    // Works in a session of its own that ends with the call, so forcing the count leaves no alias
    // open in s.
    void setBelep(int n) {
        db::Session t;
        t.open(dir / "cegall2").replace("belep", double(n));
    }
};

const db::Date kToday{2026, 1, 5};

}  // namespace

TEST(Belep, CountsInAndOutUnderTheRowLock) {
    DataSet d;
    store::EntryCount first = store::raiseBelep(d.s, d.dir.path(), kToday);
    EXPECT_TRUE(first.counted);
    EXPECT_TRUE(first.firstOfDay);
    store::EntryCount second = store::raiseBelep(d.s, d.dir.path(), kToday);
    EXPECT_TRUE(second.counted);
    EXPECT_FALSE(second.firstOfDay);
    store::DataSetState st = store::readState(d.s, d.dir.path());
    EXPECT_EQ(st.belep, 2);
    EXPECT_EQ(st.bdat, kToday);
    EXPECT_EQ(st.cverzio, "128");
    EXPECT_TRUE(d.s.aliases().empty());

    {
        db::Session other;
        db::Cursor& c = other.open(d.dir / "cegall2");
        ASSERT_TRUE(c.lockRecord());
        // The next day is passed on purpose: bdat still holds kToday, so a result that looked at
        // the date alone would say firstOfDay, yet a refused call must report false for both.
        store::EntryCount refused = store::raiseBelep(d.s, d.dir.path(), kToday.addDays(1));
        EXPECT_FALSE(refused.counted);
        EXPECT_FALSE(refused.firstOfDay);
        EXPECT_FALSE(store::lowerBelep(d.s, d.dir.path()));
        // Reading is not refused by the row lock, and the count of 2 shows that neither refused
        // call wrote anything.
        EXPECT_EQ(store::readState(d.s, d.dir.path()).belep, 2);
    }

    EXPECT_TRUE(store::lowerBelep(d.s, d.dir.path()));
    EXPECT_TRUE(store::lowerBelep(d.s, d.dir.path()));
    EXPECT_FALSE(store::lowerBelep(d.s, d.dir.path()));   // never below zero
    EXPECT_EQ(store::readState(d.s, d.dir.path()).belep, 0);
}

TEST(Belep, MissingStateTableIsAnError) {
    DataSet d;
    std::filesystem::remove(d.dir / "cegall2.dbf");
    EXPECT_THROW(store::raiseBelep(d.s, d.dir.path(), kToday), db::Error);
    EXPECT_THROW(store::lowerBelep(d.s, d.dir.path()), db::Error);
    EXPECT_TRUE(d.s.aliases().empty());
}

TEST(Belep, StaleCounterResetOnlyWhenNobodyIsInside) {
    DataSet d;
    d.setBelep(3);
    {
        db::Session other;
        other.openContainer(d.dir / "dbbev.dbc");
        EXPECT_FALSE(store::aloneInside(d.s, d.dir.path()));
        store::StaleCount r = store::resetStaleCounter(d.s, d.dir.path());
        // While somebody holds the container a count of 3 may be genuine, so it is neither called
        // stale nor changed.
        EXPECT_FALSE(r.stale);
        EXPECT_EQ(store::readState(d.s, d.dir.path()).belep, 3);
    }
    EXPECT_TRUE(store::aloneInside(d.s, d.dir.path()));
    EXPECT_FALSE(d.s.containerOpen());

    store::StaleCount r = store::resetStaleCounter(d.s, d.dir.path());
    EXPECT_TRUE(r.stale);
    EXPECT_TRUE(r.reset);
    EXPECT_FALSE(d.s.containerOpen());
    EXPECT_EQ(store::readState(d.s, d.dir.path()).belep, 0);
    EXPECT_FALSE(store::resetStaleCounter(d.s, d.dir.path()).stale);   // zero is never stale

    // The caller's own open container does not count as somebody else once the helper closed it.
    d.s.openContainer(d.dir / "dbbev.dbc");
    EXPECT_TRUE(store::aloneInside(d.s, d.dir.path()));
}
