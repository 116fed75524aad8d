/*
 * Tests saveRow on a small clerk table shared by several sessions, and in the last test by two
 * processes. Each test builds a fresh table, lets another session store, lock or delete something
 * where the case needs it, and calls saveRow through the fixture's cursor. It then checks the
 * outcome, the row number passed by reference, and the rows as a separate session reads them from
 * disk.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "reference/sormentes.h"
#include "testutil.h"

namespace {

using reference::RowKey;
using reference::SaveOutcome;
using reference::saveRow;

// A table in a temporary directory with clerks 001 and 002 as records 1 and 2, plus the cursor
// handed to saveRow. The tests rely on these record numbers.
struct Clerks {
    dbtest::TempDir dir;
    std::string path = dir / "ugyint.dbf";
    db::Session s;
    db::Cursor* c;
    Clerks() {
        {
            db::Session make;
            db::Cursor& t = make.create(path, {db::FieldDef::text("ugyintkod", 3), db::FieldDef::text("ugyintnev", 50)},
                                        {{"ugyintkod", "ugyintkod"}});
            t.append({{"ugyintkod", std::string("001")}, {"ugyintnev", std::string("Első")}});
            t.append({{"ugyintkod", std::string("002")}, {"ugyintnev", std::string("Második")}});
        }
        // A short retry time keeps the tests with refused locks from waiting long.
        s.setLockRetry(std::chrono::milliseconds(50));
        c = &s.open(path, db::OpenMode::Shared, "ugyint");
        c->setOrder("ugyintkod");
    }
    static RowKey key(const std::string& code) { return {"ugyintkod", "ugyintkod", code}; }
    // "code=name" of every live row, in code order.
    std::vector<std::string> rows() {
        std::vector<std::string> out;
        // A session of its own reads what is stored and leaves the position of the cursor under
        // test alone.
        db::Session r;
        db::Cursor& t = r.open(path, db::OpenMode::Shared, "r");
        t.setOrder("ugyintkod");
        for (bool ok = t.goTop(); ok && !t.eof(); ok = t.skip(1))
            out.push_back(dbtest::trim(t.text("ugyintkod")) + "=" + dbtest::trim(t.text("ugyintnev")));
        return out;
    }
};

reference::Values name(const std::string& n) {
    return {{"ugyintnev", n}};
}

TEST(SorMentes, NewRowIsAppendedWithItsCodeThenWritten) {
    Clerks t;
    uint32_t recno = 0;
    EXPECT_EQ(saveRow(*t.c, Clerks::key("007"), true, recno, name("Hetes")), SaveOutcome::saved);
    // Two rows exist already, so the new one is record 3; saveRow reports it through recno and
    // leaves the cursor there.
    EXPECT_EQ(recno, 3u);
    EXPECT_EQ(t.c->recno(), 3u);
    EXPECT_EQ(t.rows(), (std::vector<std::string>{"001=Első", "002=Második", "007=Hetes"}));
}

TEST(SorMentes, ModifyWritesOnlyItsRow) {
    Clerks t;
    uint32_t recno = 1;
    EXPECT_EQ(saveRow(*t.c, Clerks::key("001"), false, recno, name("Egyes")), SaveOutcome::saved);
    EXPECT_EQ(t.rows(), (std::vector<std::string>{"001=Egyes", "002=Második"}));
}

TEST(SorMentes, CodeStoredMeanwhileIsFoundUnderTheHeaderLock) {
    Clerks t;
    db::Session other;
    other.open(t.path, db::OpenMode::Shared, "o").append({{"ugyintkod", std::string("009")}});
    uint32_t recno = 0;
    EXPECT_EQ(saveRow(*t.c, Clerks::key("009"), true, recno, name("Kilences")), SaveOutcome::duplicate);
    // On a duplicate recno keeps its 0, while the cursor stands on the row that already has the
    // code. That row keeps its empty name, seen as "009=" below.
    EXPECT_EQ(recno, 0u);
    EXPECT_EQ(dbtest::trim(t.c->text("ugyintkod")), "009");
    EXPECT_EQ(t.rows(), (std::vector<std::string>{"001=Első", "002=Második", "009="}));
}

TEST(SorMentes, RefusedLocksWriteNothingOfTheirStage) {
    // A new row is stopped by the header lock and an existing one by the lock on its own record.
    // In both cases the table must stay as the fixture made it.
    struct Case {
        const char* what;
        bool isNew;
        bool holdHeader;
        std::vector<std::string> after;
    };
    for (const Case& k : {Case{"header lock", true, true, {"001=Első", "002=Második"}},
                          Case{"record lock", false, false, {"001=Első", "002=Második"}}}) {
        SCOPED_TRACE(k.what);
        Clerks t;
        db::Session other;
        db::Cursor& o = other.open(t.path, db::OpenMode::Shared, "o");
        ASSERT_TRUE(k.holdHeader ? o.lockHeader() : o.lockRecord(2));
        uint32_t recno = k.isNew ? 0 : 2;
        EXPECT_EQ(saveRow(*t.c, Clerks::key(k.isNew ? "005" : "002"), k.isNew, recno, name("Más")),
                  SaveOutcome::locked);
        EXPECT_EQ(t.rows(), k.after);
        o.unlockAll();
        // Nothing of ours is left locked.
        EXPECT_TRUE(o.lockHeader() && o.lockRecord(1) && o.lockRecord(2));
    }
}

TEST(SorMentes, RowDeletedMeanwhileWritesIntoNoOtherRow) {
    Clerks t;
    db::Session other;
    db::Cursor& o = other.open(t.path, db::OpenMode::Shared, "o");
    // Record 1 is clerk 001. The saving side still holds recno 1 from before the deletion, as a
    // form would that had loaded the row earlier.
    o.go(1);
    o.deleteRecord();
    uint32_t recno = 1;
    EXPECT_EQ(saveRow(*t.c, Clerks::key("001"), false, recno, name("Egyes")), SaveOutcome::gone);
    EXPECT_EQ(t.rows(), (std::vector<std::string>{"002=Második"}));
}

// Two instances add the same new code at one moment: one row results.
TEST(SorMentes, TwoProcessesAddingOneCodeStoreOneRow) {
    Clerks t;
    // Closed before fork, so that the children do not share an open file with the parent; each
    // opens the table for itself.
    t.s.close("ugyint");
    // The children report on ready and then wait on go, so both have looked for the code before
    // either one saves.
    int go[2], ready[2];
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe(ready), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < 2; ++i) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(go[1]);
            int code = 2;
            try {
                db::Session s;
                db::Cursor& c = s.open(t.path, db::OpenMode::Shared, "ugyint");
                c.setOrder("ugyintkod");
                // The form's own test, outside the lock, passes in both before either saves.
                const bool before = c.seek("042");
                char b = 'r';
                if (write(ready[1], &b, 1) != 1 || read(go[0], &b, 1) != 1)
                    _exit(3);
                uint32_t recno = 0;
                const SaveOutcome r = saveRow(c, Clerks::key("042"), true, recno, name("Process " + std::to_string(i)));
                // Exit codes: 0 saved, 1 duplicate, 2 another outcome, 4 the code was there too
                // early; 3 is a failed pipe and 5 an exception.
                code = before ? 4 : r == SaveOutcome::saved ? 0 : r == SaveOutcome::duplicate ? 1 : 2;
            } catch (...) {
                code = 5;
            }
            // _exit skips the destructors and exit handlers inherited from the parent; otherwise a
            // child could remove the temporary directory or go on running tests.
            _exit(code);
        }
        children.push_back(pid);
    }
    close(go[0]);
    close(ready[1]);
    char b[2];
    for (int n = 0; n < 2;) {
        // One read may deliver one byte or both, so the loop counts bytes until both children have
        // reported.
        const ssize_t got = read(ready[0], b, 2 - n);
        ASSERT_GT(got, 0);
        n += static_cast<int>(got);
    }
    close(ready[0]);
    // Each child reads one byte, so two bytes release both.
    ASSERT_EQ(write(go[1], "xx", 2), 2);
    close(go[1]);
    std::vector<int> codes;
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        codes.push_back(WEXITSTATUS(status));
    }
    // Either child may win, so the codes are sorted: one 0 and one 1, in whichever order they
    // came.
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ(codes, (std::vector<int>{0, 1}));
    int stored = 0;
    for (const std::string& r : t.rows())
        stored += r.rfind("042=", 0) == 0;
    EXPECT_EQ(stored, 1);
}

}  // namespace
