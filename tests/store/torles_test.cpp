// Deleting a company's data sets.
#include "store/createab.h"
#include "store/folders.h"
#include "store/progtables.h"
#include "store/torles.h"
#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

using namespace storetest;
namespace fs = std::filesystem;

namespace {

// A program folder whose company list has three rows: the seed 999 from createbe, then 001 and
// 002. Data sets are added by each test as needed.
struct Program {
    TempDir prog;
    Program() {
        store::createbe(prog.path(), "128", 2019);
        db::Session s;
        db::Cursor& c = s.open(prog / "ceg");
        for (const char* code : {"001", "002"}) {
            c.append();
            c.replace({{"ckod", std::string(code)}, {"cnev", std::string("Cég ") + code}});
        }
    }
    // The name is the company's code followed by the last two digits of the year, so "00119" is
    // company 001 in 2019. The session ends here and holds nothing in the folder.
    void dataSet(const std::string& name) {
        fs::create_directory(prog / name);
        db::Session s;
        store::createab(s, prog / (name + "/"), "128", db::Date{2019, 1, 2});
    }
    bool has(const std::string& name) const { return fs::exists(prog / name); }
    // Sorted, because directory iteration has no fixed order and two snapshots must compare equal.
    // It records paths, not contents, and lists a linked folder without going into it.
    std::vector<std::string> entries() const {
        std::vector<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(prog.path())) out.push_back(e.path().string());
        std::sort(out.begin(), out.end());
        return out;
    }
};

// The company list positioned on a company, as the register form leaves it.
db::Cursor& onCompany(db::Session& s, const Program& p, const std::string& code) {
    // The cursor belongs to the session, so the reference must not be used after `s` is closed or
    // gone.
    db::Cursor& c = s.open(p.prog / "ceg");
    c.setOrder("ckod");
    EXPECT_TRUE(c.seek(code));
    return c;
}

}  // namespace

TEST(Torles, OneYearOfOneCompany) {
    Program p;
    p.dataSet("00119");
    p.dataSet("00120");
    p.dataSet("00219");
    // The folder must go with all it holds, files that are not tables included.
    std::ofstream(p.prog / "00119/MENTES.PAR") << "not a table";
    const fs::path cwd = fs::current_path();

    EXPECT_EQ(store::torlesFolder(p.prog.path(), "001", "2019"), p.prog / "00119/");
    store::TorlesResult r = store::deleteYear(p.prog.path(), "001", "2019");
    EXPECT_EQ(r.result, store::Torles::Deleted) << (r.error ? r.error->what() : "");
    EXPECT_FALSE(p.has("00119"));
    EXPECT_TRUE(p.has("00120/bforg.dbf"));
    EXPECT_TRUE(p.has("00219/bforg.dbf"));
    // Deleting must leave the process in the working directory it started from.
    EXPECT_EQ(fs::current_path(), cwd);
}

TEST(Torles, NoSuchDataLeavesEverythingAsItWas) {
    Program p;
    p.dataSet("00120");
    // Folders that fit the naming but must not be deleted: 00118 has no tables in it, and 00117 is
    // a link to a folder elsewhere that does have a bforg.dbf.
    fs::create_directory(p.prog / "00118");
    std::ofstream(p.prog / "00118/jegyzet.txt") << "kept";
    fs::create_directories(p.prog / "001/x");
    std::ofstream(p.prog / "001/x/bforg.dbf") << "elsewhere";
    fs::create_directory(p.prog / "elsewhere");
    std::ofstream(p.prog / "elsewhere/bforg.dbf") << "not ours";
    fs::create_directory_symlink(p.prog / "elsewhere", p.prog / "00117");
    const auto before = p.entries();

    // The last two characters of "20/x" and "1/x" would lead to 001/x, made above with a bforg.dbf
    // inside. A year that is too short or has other characters in it must be refused, not turned
    // into a path.
    for (const char* year : {"2018", "2017", "18", "8", "20/x", "1/x", "..", "2019\\"}) {
        store::TorlesResult r = store::deleteYear(p.prog.path(), "001", year);
        EXPECT_EQ(r.result, store::Torles::NoSuchData) << year;
    }
    EXPECT_EQ(p.entries(), before);
}

TEST(Torles, EveryFolderOfTheCompanyAndItsRow) {
    if (!haveDbfread()) GTEST_SKIP() << "Debian's python3-dbfread is not installed";
    Program p;
    p.dataSet("00119");
    p.dataSet("00120");
    p.dataSet("00219");
    // A company's folders are the real directories whose names begin with its code, so 001regi
    // goes as well. The file 001.txt and the link 001link begin the same way but stay, and so does
    // what the link points to.
    fs::create_directory(p.prog / "001regi");
    std::ofstream(p.prog / "001regi/a.txt") << "x";
    std::ofstream(p.prog / "001.txt") << "a file, not a folder";
    fs::create_directory(p.prog / "elsewhere");
    std::ofstream(p.prog / "elsewhere/keep.txt") << "keep";
    fs::create_directory_symlink(p.prog / "elsewhere", p.prog / "001link");

    db::Session s;
    db::Cursor& c = onCompany(s, p, "001");
    store::TorlesResult r = store::deleteCompany(c, p.prog.path());
    EXPECT_EQ(r.result, store::Torles::Deleted) << (r.error ? r.error->what() : "");
    EXPECT_EQ(r.folders.size(), 3u);
    for (const char* gone : {"00119", "00120", "001regi"}) EXPECT_FALSE(p.has(gone)) << gone;
    for (const char* kept : {"00219/bforg.dbf", "001.txt", "001link", "elsewhere/keep.txt"}) EXPECT_TRUE(p.has(kept)) << kept;

    // With 001 gone, the first in ckod order is 002, ahead of 999.
    EXPECT_EQ(c.text("ckod"), "002");   // the list stands on its first row in its order
    EXPECT_FALSE(c.seek("001"));
    s.closeAll();
    auto rows = dbfread(p.prog, p.prog / "ceg.dbf");
    // The row is marked as deleted and stays in the file, where dbfread still counts it.
    EXPECT_EQ(rows.back(), "deleted 1");
    EXPECT_EQ(rows.size(), 7u + 2u + 1u);   // fields, the two companies left, the deleted count
}

TEST(Torles, DataSetInUseIsNotDeleted) {
    Program p;
    p.dataSet("00119");
    p.dataSet("00120");
    const auto before = p.entries();
    {
        // Only 00120 is in use, yet deleting the company must leave 00119 alone too: one busy year
        // holds back everything, and the row stays in the list.
        db::Session inside;
        inside.openContainer(p.prog / "00120/dbbev.dbc");
        EXPECT_EQ(store::deleteYear(p.prog.path(), "001", "2020").result, store::Torles::InUse);

        db::Session s;
        db::Cursor& c = onCompany(s, p, "001");
        EXPECT_EQ(store::deleteCompany(c, p.prog.path()).result, store::Torles::InUse);
        EXPECT_TRUE(c.seek("001"));
        EXPECT_EQ(p.entries(), before);
    }
    {
        // A table held open counts as well, as when another company's take-over reads it.
        db::Session reader;
        reader.open(p.prog / "00119/ugyfel");
        EXPECT_EQ(store::deleteYear(p.prog.path(), "001", "2019").result, store::Torles::InUse);
        EXPECT_EQ(p.entries(), before);
    }
    {
        db::Session other;
        db::Cursor& row = onCompany(other, p, "001");
        // With every folder free, a lock on the company's row is enough to refuse, and it must be
        // noticed before any folder is removed.
        ASSERT_TRUE(row.lockRecord());
        db::Session s;
        // A short retry time, so that the test does not wait long for a lock that will not be
        // released.
        s.setLockRetry(std::chrono::milliseconds(50));
        db::Cursor& c = onCompany(s, p, "001");
        EXPECT_EQ(store::deleteCompany(c, p.prog.path()).result, store::Torles::RowLocked);
        EXPECT_EQ(p.entries(), before);
    }
    // Once the holders are gone the same call succeeds, so the refusals above left nothing locked
    // behind.
    EXPECT_EQ(store::deleteYear(p.prog.path(), "001", "2019").result, store::Torles::Deleted);
}
