// The remains of a writer killed in the middle of a commit are put right by settling their folder,
// before anybody opens a table through the engine: a program that reads the files themselves (an
// archiver, another DBF tool) then finds the rows of the last commit and nothing of the killed one.
#include "db/db.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

using namespace db;
using dbtest::TempDir;

namespace {

namespace fs = std::filesystem;

void makeRegister(const std::string& dir) {
    Session s;
    Cursor& b = s.create(dir + "bforg.dbf",
                         {FieldDef::number("sszam", 6), FieldDef::text("ukod", 3), FieldDef::text("ubnev", 50),
                          FieldDef::text("bkod", 10), FieldDef::date("datum")},
                         {{"sszam", "sszam"}});
    Cursor& a = s.create(dir + "bforgan.dbf", {FieldDef::number("sszam", 6), FieldDef::text("ankod", 3)},
                         {{"sszam", "sszam"}, {"ankod", "ankod"}});
    for (int i = 1; i <= 3; ++i) {
        b.append({{"sszam", double(i)}, {"ukod", std::string("00") + char('0' + i)}, {"bkod", std::string("0801")}});
        for (const char* an : {"101", "102", "103"}) a.append({{"sszam", double(i)}, {"ankod", std::string(an)}});
    }
}

// What dbfread finds: the serials of the live rows of each table, in file order.
std::string outside(const TempDir& scripts, const std::string& dir) {
    std::string out;
    const int rc = dbtest::runPython(scripts,
                                     "import dbfread\n"
                                     "for t in ('bforg', 'bforgan'):\n"
                                     "    rows = dbfread.DBF('" + dir + "' + t + '.dbf', load=True).records\n"
                                     "    print(t, ','.join(str(int(r['SSZAM'])) for r in rows))\n",
                                     &out);
    EXPECT_EQ(rc, 0) << out;
    return out;
}

std::set<std::string> engineFiles(const std::string& dir) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string ext = e.path().extension().string();
        if (ext == ".jnl" || ext == ".tmp") out.insert(e.path().filename().string());
    }
    return out;
}

// Each table's file ends with the rows its header counts: nothing past the end mark.
bool onlyCommittedRows(const std::string& dir) {
    for (const char* t : {"bforg.dbf", "bforgan.dbf"}) {
        std::ifstream in(dir + t, std::ios::binary);
        unsigned char top[12] = {};
        in.read(reinterpret_cast<char*>(top), sizeof top);
        const uint32_t count = top[4] | top[5] << 8 | top[6] << 16 | uint32_t{top[7]} << 24;
        const uintmax_t end = (top[8] | top[9] << 8) + uintmax_t{count} * (top[10] | top[11] << 8) + 1;
        if (fs::file_size(dir + t) != end) return false;
    }
    return true;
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
    TempDir scripts;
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
            const std::string seen = outside(scripts, work.path());
            if ((seen != c.before && seen != c.after) || !onlyCommittedRows(work.path())) ++halfDone;

            settleFolder(work.path());
            const std::string settled = outside(scripts, work.path());
            EXPECT_TRUE(settled == c.before || settled == c.after) << settled;
            EXPECT_TRUE(onlyCommittedRows(work.path()));
            EXPECT_TRUE(engineFiles(work.path()).empty());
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
