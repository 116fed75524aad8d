// The remains of a writer killed in the middle of a commit are put right by settling their folder,
// before anybody opens a table through the engine: a program that reads the files themselves (an
// archiver, another DBF tool) then finds the rows of the last commit and nothing of the killed one.
#include "db/db.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace db;
using dbtest::TempDir;

namespace {

namespace fs = std::filesystem;

void makeRegister(const std::string& dir) {
    {
        Session s;
        s.create(dir + "bforg.dbf",
                 {FieldDef::number("sszam", 6), FieldDef::text("ukod", 3), FieldDef::text("ubnev", 50),
                  FieldDef::text("bkod", 10), FieldDef::date("datum")},
                 {{"sszam", "sszam"}});
        s.create(dir + "bforgan.dbf", {FieldDef::number("sszam", 6), FieldDef::text("ankod", 3)},
                 {{"sszam", "sszam"}, {"ankod", "ankod"}});
    }
    dbtest::addRegisterRows(dir);
}

}  // namespace

TEST(Settle, AWriterKilledAtAnyWriteOfItsCommitLeavesTheCommittedRowsOnly) {
    if (!dbtest::havePython()) GTEST_SKIP() << "python3-dbfread is not installed";
    if (!dbtest::haveStrace()) GTEST_SKIP() << "strace is not installed";
    struct Case {
        std::vector<std::string> args;   // after the folder
        std::string before, after;
    };
    const std::string kBefore = "bforg 1,2,3\nbforgan 1,1,1,2,2,2,3,3,3\n";
    const std::vector<Case> cases = {
        {{"delete", "2"}, kBefore, "bforg 1,3\nbforgan 1,1,1,3,3,3\n"},
        {{"save", "4", "101", "102"}, kBefore, "bforg 1,2,3,4\nbforgan 1,1,1,2,2,2,3,3,3,4,4\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        TempDir pristine;
        makeRegister(pristine.path());
        int halfDone = 0, kills = 0;
        for (int k = 1;; ++k) {
            SCOPED_TRACE(k);
            TempDir work;
            for (const auto& e : fs::directory_iterator(pristine.path()))
                fs::copy_file(e.path(), work / e.path().filename().string());
            std::vector<std::string> args{c.args.front(), work.path()};
            args.insert(args.end(), c.args.begin() + 1, c.args.end());
            const bool killed = dbtest::killedAtWrite(dbtest::writer(args), k);
            const std::string seen = dbtest::outsideRegister(work.path());
            if ((seen != c.before && seen != c.after) || !dbtest::onlyCommittedRows(work.path(), {"bforg", "bforgan"})) ++halfDone;

            settleFolder(work.path());
            const std::string settled = dbtest::outsideRegister(work.path());
            EXPECT_TRUE(settled == c.before || settled == c.after) << settled;
            EXPECT_TRUE(dbtest::onlyCommittedRows(work.path(), {"bforg", "bforgan"}));
            EXPECT_TRUE(dbtest::deadJournals(work.path()).empty());
            if (!killed) {
                EXPECT_EQ(settled, c.after);
                break;
            }
            ++kills;
            ASSERT_LT(k, 200);
        }
        // The kills did land between the writes of the commit, where the files were half-done.
        EXPECT_GT(kills, 2);
        EXPECT_GT(halfDone, 0);
    }
}
