// The system's refusals (a full disk, a read-only file) come up as the table's error in words a
// clerk can act on, and what was saved before stays.
#include "db/db.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <sys/stat.h>

using namespace db;
using dbtest::TempDir;

namespace {

void makeReturns(const std::string& folder, int rows) {
    Session s;
    Cursor& c = s.create(folder + "bforg", {FieldDef::number("sszam", 8), FieldDef::text("megn", 200), FieldDef::memo("megj")},
                         {{"sszam", "STR(sszam,8)"}});
    s.begin();
    for (int i = 1; i <= rows; ++i) {
        c.append();
        c.replace({{"sszam", double(i)}, {"megn", "bevallás " + std::to_string(i)}});
    }
    s.commit();
}

uint32_t rowsOf(const std::string& table) {
    Session s;
    return s.open(table).count();
}

// The error a call ends with; none when it succeeds.
std::optional<Error> failureOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const Error& e) {
        return e;
    }
    return std::nullopt;
}

// Nothing of the system's own text and no file of the engine's own.
void expectClerkWords(const Error& e, const std::string& table, const std::string& cause) {
    EXPECT_EQ(e.code(), ErrorCode::Io);
    EXPECT_EQ(std::filesystem::path(e.path()).filename().string(), table) << e.what();
    std::string message = e.what();
    message.erase(message.size() - e.path().size() - 3);   // " (path)"
    EXPECT_NE(message.find(cause), std::string::npos) << message;
    for (const char* foreign : {"No space", "Bad file", "Permission", "Read-only", ".tmp", ".jnl", "dorvan-"})
        EXPECT_EQ(message.find(foreign), std::string::npos) << message;
}

}  // namespace

TEST(SystemErrors, AFullDiskIsToldAsTheTablesAndLosesNothingSaved) {
    dbtest::SmallDisk disk(512 * 1024);
    if (!disk.ok()) GTEST_SKIP() << "a small disk needs root to mount";
    makeReturns(disk.path(), 50);
    const uint32_t saved = rowsOf(disk / "bforg.dbf");
    disk.fill();

    // Each way a write goes: a large commit (the journal first), a memo, a change of structure.
    const std::vector<std::pair<const char*, std::function<void(Session&, Cursor&)>>> writes = {
        {"commit", [](Session& s, Cursor& c) {
             s.begin();
             for (int i = 0; i < 2000; ++i) {
                 c.append();
                 c.replace({{"sszam", double(1000 + i)}, {"megn", std::string(200, 'y')}});
             }
             s.commit();
         }},
        {"memo", [](Session&, Cursor& c) {
             c.goTop();
             c.replace("megj", std::string(300000, 'm'));
         }},
        {"new field", [&disk](Session& s, Cursor&) {
             s.close("bforg");
             Cursor& c = s.open(disk / "bforg.dbf", OpenMode::Exclusive);
             c.addField(FieldDef::text("uj", 250));
         }},
    };
    for (const auto& w : writes) {
        SCOPED_TRACE(w.first);
        const auto& write = w.second;
        Session s;
        const auto e = failureOf([&] { write(s, s.open(disk / "bforg.dbf")); });
        ASSERT_TRUE(e.has_value());
        const std::string file = std::filesystem::path(e->path()).filename().string();
        expectClerkWords(*e, file == "bforg.fpt" ? "bforg.fpt" : file == "bforg.cdx" ? "bforg.cdx" : "bforg.dbf",
                         "megtelt a lemez");
        EXPECT_TRUE(file == "bforg.dbf" || file == "bforg.fpt" || file == "bforg.cdx") << e->what();
    }
    std::filesystem::remove(disk / "filler");
    EXPECT_EQ(rowsOf(disk / "bforg.dbf"), saved);
    for (const auto& entry : std::filesystem::directory_iterator(disk.path())) {
        const std::string ext = entry.path().extension().string();
        EXPECT_TRUE(ext == ".dbf" || ext == ".fpt" || ext == ".cdx") << entry.path();
    }
}

// What a write refused by a full disk began is removed again: the journal a commit could not write
// and a table that could not be made whole. Once there is room, the same writes go through.
TEST(SystemErrors, AWriteRefusedByAFullDiskLeavesNoFileBehind) {
    dbtest::SmallDisk disk(256 * 1024);
    if (!disk.ok()) GTEST_SKIP() << "a small disk needs root to mount";
    makeReturns(disk.path(), 5);
    auto files = [&] {
        std::set<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(disk.path()))
            if (e.path().filename() != "filler") out.insert(e.path().filename().string());
        return out;
    };
    const std::set<std::string> before = files();
    const std::vector<std::pair<const char*, std::function<void(Session&)>>> writes = {
        {"one-row change", [&](Session& s) {
             Cursor& c = s.open(disk / "bforg.dbf");
             c.goTop();
             c.replace("megn", std::string("javított"));
         }},
        {"new table", [&](Session& s) {
             s.create(disk / "tmp0123456789ab", {FieldDef::text("nev", 200), FieldDef::memo("megj")},
                      {{"nev", "UPPER(nev)"}});
         }},
    };
    for (const auto& w : writes) {
        SCOPED_TRACE(w.first);
        const auto& write = w.second;
        disk.fill();
        {
            Session s;
            const auto e = failureOf([&] { write(s); });
            ASSERT_TRUE(e.has_value());
            EXPECT_NE(std::string(e->what()).find("megtelt a lemez"), std::string::npos) << e->what();
        }
        EXPECT_EQ(files(), before);
        std::filesystem::remove(disk / "filler");
        Session s;
        EXPECT_FALSE(failureOf([&] { write(s); }).has_value());
    }
}

TEST(SystemErrors, AReadOnlyTableIsToldAsReadOnly) {
    TempDir dir;
    makeReturns(dir.path(), 3);
    ::chmod((dir / "bforg.dbf").c_str(), 0444);
    dbtest::AsClerk clerk(dir.path());
    Session s;
    Cursor& c = s.open(dir / "bforg.dbf");
    ASSERT_TRUE(c.goTop());
    EXPECT_EQ(dbtest::trim(c.text("megn")), "bevallás 1");
    // A record lock, a file lock and a change: each says the table is read-only.
    for (const auto& write : std::vector<std::function<void()>>{
             [&] { c.lockRecord(); }, [&] { c.lockTable(); }, [&] { c.replace("megn", "más"); },
             [&] { c.append(); }}) {
        const auto e = failureOf(write);
        ASSERT_TRUE(e.has_value());
        expectClerkWords(*e, "bforg.dbf", "csak olvasható");
    }
    EXPECT_EQ(dbtest::trim(c.text("megn")), "bevallás 1");
}
