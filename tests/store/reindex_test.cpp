// The reindex worker, the container's deletion before it, and the repair of a damaged data set.
#include "store/createab.h"
#include "store/progtables.h"
#include "store/reindex.h"
#include "store/schema.h"
#include "olddata.h"
#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <filesystem>
#include <fstream>

using namespace storetest;
namespace fs = std::filesystem;

namespace {

// Gives the schema's tags in the "name=expression" form that tagsOf() uses, so the two vectors can
// be compared directly, order of tags included.
std::vector<std::string> schemaTags(const store::TableDef& t) {
    std::vector<std::string> out;
    for (const auto& tag : t.tags) out.push_back(tag.name + "=" + tag.expression);
    return out;
}

// A program folder with its company list and one data set holding a client.
struct Fixture {
    // prog must stay declared before data, whose initialiser builds on it. data keeps its trailing
    // slash because file() and the tests append bare names to it.
    TempDir prog;
    std::string data = prog / "00119/";
    Fixture() {
        store::createbe(prog.path(), "128", 2019);
        fs::create_directory(data);
        // The session is local to the constructor, so it holds nothing once a test begins; a table
        // still held here would make the worker stop with InUse.
        db::Session s;
        store::createab(s, data, "128", db::Date{2019, 3, 1});
        db::Cursor& c = s.open(data + "ugyfel");
        c.append();
        c.replace({{"ukod", std::string("007")}, {"unev", std::string("Kovács és Társa")}});
    }
    // Gives every table (and the company list) one tag of another kind, as a stale index would.
    void spoilTags() {
        // Each table is opened exclusively under the alias "t" and closed again before the next
        // one takes the same alias. The tag is built on the table's first field, which is certain
        // to exist, and tables whose schema has no tags are passed over.
        db::Session s;
        auto spoil = [&](const std::string& path, const std::string& field) {
            db::Cursor& c = s.open(path, db::OpenMode::Exclusive, "t");
            c.dropAllTags();
            c.createTag({"regi", field});
            s.close("t");
        };
        for (const auto& t : store::dataSetTables())
            if (!t.tags.empty()) spoil(data + t.name + ".dbf", t.fields.front().name);
        spoil(prog / "ceg.dbf", "cnev");
    }
    std::string file(const std::string& name) const { return data + name; }
};

// The progress values of a full run: fourteen of them, from 0 in steps of 6 up to 13 * 6 = 78. A
// run that stops early reports only the beginning of this list.
const std::vector<int> kAllSteps = {0, 6, 12, 18, 24, 30, 36, 42, 48, 54, 60, 66, 72, 78};

}  // namespace

TEST(Reindex, RebuildsEveryTagTheCompanyListAndTheContainer) {
    Fixture f;
    f.spoilTags();
    ASSERT_TRUE(store::deleteContainer(f.data));
    // With the container proved absent here, opening it further down shows that the run made it
    // anew.
    ASSERT_FALSE(fs::exists(f.file("dbbev.dbc")));

    db::Session s;
    std::vector<int> seen;
    store::IndexResult r = store::index(s, f.data, f.prog.path(), [&](int p) { seen.push_back(p); });
    EXPECT_TRUE(r.completed);
    EXPECT_FALSE(r.error.has_value());
    EXPECT_TRUE(r.cegRetagged);
    EXPECT_EQ(seen, kAllSteps);
    // The worker must hand the caller's session back with no container and no table open, on
    // success as well as on a stop.
    EXPECT_FALSE(s.containerOpen());
    EXPECT_TRUE(s.aliases().empty());

    for (const auto& t : store::dataSetTables()) {
        if (!t.tags.empty()) {
            EXPECT_EQ(tagsOf(f.file(t.name + ".dbf")), schemaTags(t)) << t.name;
        }
    }
    EXPECT_EQ(tagsOf(f.prog / "ceg.dbf"), schemaTags(store::ceg()));

    s.openContainer(f.file("dbbev.dbc"));
    EXPECT_EQ(s.containerTables().size(), 14u);
    db::Cursor& c = s.open(f.file("ugyfel"));
    c.setOrder("nagynev");
    // The row was stored as "Kovács és Társa", so a hit on the capitals shows that the rebuilt
    // index holds keys made from the data, accented letters included, and not merely a tag
    // definition.
    EXPECT_TRUE(c.seek("KOVÁCS ÉS TÁRSA"));
}

TEST(Reindex, StopsAtATableSomebodyElseHolds) {
    Fixture f;
    f.spoilTags();
    ASSERT_TRUE(store::deleteContainer(f.data));
    db::Session other;
    other.open(f.file("ugyfel"));

    // The index files of these tables are compared byte for byte, not by their tags, so that even
    // a rewrite giving the same tags would show. The copies have to be read before the run.
    std::vector<std::string> untouched = {"ugyfel", "ugyak", "bforg", "bforgan", "mbforg", "mbforgan"};
    std::vector<std::string> before;
    for (const auto& t : untouched) before.push_back(readFile(f.file(t + ".cdx")));
    const std::string cegBefore = readFile(f.prog / "ceg.cdx");

    db::Session s;
    std::vector<int> seen;
    store::IndexResult r = store::index(s, f.data, f.prog.path(), [&](int p) { seen.push_back(p); });
    EXPECT_FALSE(r.completed);
    EXPECT_EQ(r.stoppedAt, "ugyfel");
    ASSERT_TRUE(r.error.has_value());
    EXPECT_EQ(r.error->code(), db::ErrorCode::InUse);
    EXPECT_FALSE(r.cegRetagged);
    // The run ends after the fifth value, 24; the value 30 is not reported for a run that stops at
    // `ugyfel`.
    EXPECT_EQ(seen, (std::vector<int>{0, 6, 12, 18, 24}));
    EXPECT_FALSE(fs::exists(f.file("dbbev.dbc")));
    EXPECT_TRUE(s.aliases().empty());

    for (size_t i = 0; i < untouched.size(); ++i)
        EXPECT_EQ(readFile(f.file(untouched[i] + ".cdx")), before[i]) << untouched[i];
    EXPECT_EQ(readFile(f.prog / "ceg.cdx"), cegBefore);
    // What was retagged before the stop stays retagged: the run is not rolled back. The other
    // tables keep the spoiled tag, as `bforg` shows next.
    for (const char* t : {"bevall", "adonem", "gyak", "gynap", "unnepn", "munkan", "ugyint"})
        EXPECT_EQ(tagsOf(f.file(std::string(t) + ".dbf")), schemaTags(store::table(t))) << t;
    EXPECT_EQ(tagNames(f.file("bforg.dbf")), std::vector<std::string>{"regi"});

    // Once the other holder has gone, a second run does the rest.
    other.closeAll();
    // The callback only appends, so the values of the first run have to go. The second run then
    // reports from 0 again: it starts over and does not resume at `ugyfel`.
    seen.clear();
    EXPECT_TRUE(store::index(s, f.data, f.prog.path(), [&](int p) { seen.push_back(p); }).completed);
    EXPECT_EQ(seen, kAllSteps);
    EXPECT_EQ(tagsOf(f.file("bforg.dbf")), schemaTags(store::table("bforg")));
}

// Whatever room the disk has left, the container is there whole or not at all: never one that
// lists only some of the tables, which the entry would open as if nothing had happened.
TEST(Reindex, ADiskFullWhileTheContainerIsMadeLeavesNoneHalfMade) {
    dbtest::SmallDisk disk(1024 * 1024);
    if (!disk.ok()) GTEST_SKIP() << "a small disk needs root to mount";
    Fixture f;
    ASSERT_TRUE(store::deleteContainer(f.data));
    const std::string data = disk / "00119/";
    int stoppedAtContainer = 0, completed = 0;
    // Tries 49 amounts of free room, 0 to 96 KiB in steps of 2 KiB, so that the disk runs out at
    // different points of the run.
    for (size_t leave = 0; leave <= 96 * 1024; leave += 2048) {
        SCOPED_TRACE(leave);
        // The filler of the previous round goes first, otherwise the fresh copies would find no
        // room.
        fs::remove(disk / "filler");
        fs::remove_all(data);
        fs::copy(f.data, data);
        for (const char* file : {"ceg.dbf", "ceg.cdx", "beall.dbf"})
            fs::copy_file(f.prog / file, disk / file, fs::copy_options::overwrite_existing);
        // Filling comes after the copies, so that `leave` is the room the worker itself starts
        // with.
        disk.fill(leave);
        db::Session s;
        const store::IndexResult r = store::index(s, data, disk.path());
        // No file with "_uj" in its name may remain in the data set, whether the run completed or
        // failed.
        for (const auto& e : fs::directory_iterator(data))
            EXPECT_EQ(e.path().filename().string().find("_uj"), std::string::npos) << e.path();
        if (r.completed) {
            ++completed;
            s.openContainer(data + "dbbev.dbc");
            EXPECT_EQ(s.containerTables().size(), 14u);
            continue;
        }
        EXPECT_FALSE(fs::exists(data + "dbbev.dbc"));
        ASSERT_TRUE(r.error.has_value());
        // An empty stoppedAt means that no table stopped the run; the error must then name the
        // container and tell of the full disk. Running out at a table is allowed too, but is not
        // counted here.
        if (r.stoppedAt.empty()) {
            ++stoppedAtContainer;
            EXPECT_EQ(fs::path(r.error->path()).filename(), "dbbev.dbc") << r.error->what();
            EXPECT_NE(std::string(r.error->what()).find("megtelt a lemez"), std::string::npos) << r.error->what();
        }
    }
    // The room left did run out while the container was being made, and also sufficed.
    EXPECT_GT(stoppedAtContainer, 0);
    // Without these two counts the loop could pass while every round ended the same way.
    EXPECT_GT(completed, 0);
}

TEST(Reindex, CompanyListInUseIsLeftAsItIs) {
    Fixture f;
    f.spoilTags();
    ASSERT_TRUE(store::deleteContainer(f.data));
    db::Session other;
    other.open(f.prog / "ceg");

    db::Session s;
    std::vector<int> seen;
    store::IndexResult r = store::index(s, f.data, f.prog.path(), [&](int p) { seen.push_back(p); });
    // A held table of the data set stops the run, but a held company list does not: all steps are
    // reported, the container is made, and only cegRetagged tells that the list was passed over.
    EXPECT_TRUE(r.completed);
    EXPECT_FALSE(r.cegRetagged);
    EXPECT_EQ(seen, kAllSteps);
    other.closeAll();
    EXPECT_EQ(tagNames(f.prog / "ceg.dbf"), std::vector<std::string>{"regi"});
    EXPECT_TRUE(fs::exists(f.file("dbbev.dbc")));
}

TEST(DeleteContainer, RefusedWhileAnotherSessionIsInside) {
    Fixture f;
    {
        // The inner block limits the other session's hold; the deletion after it succeeds because
        // that session has ended.
        db::Session other;
        other.openContainer(f.file("dbbev.dbc"));
        std::optional<db::Error> why;
        EXPECT_FALSE(store::deleteContainer(f.data, &why));
        ASSERT_TRUE(why.has_value());
        EXPECT_EQ(why->code(), db::ErrorCode::InUse);
        EXPECT_TRUE(fs::exists(f.file("dbbev.dbc")));
    }
    // The container must be found under a name in capitals too, and its .dct and .dcx companions
    // go with it.
    fs::rename(f.file("dbbev.dbc"), f.file("DBBEV.DBC"));
    EXPECT_TRUE(store::deleteContainer(f.data));
    for (const char* ext : {".dbc", ".DBC", ".dct", ".dcx"}) EXPECT_FALSE(fs::exists(f.file(std::string("dbbev") + ext)));
    EXPECT_TRUE(store::deleteContainer(f.data));   // none left: nothing to refuse
}

TEST(Repair, RebuildsIndexesAndContainerFromTheTables) {
    // Each damage is applied to a fresh fixture and then judged by the same checks, so every case
    // must leave a client with the code "007" for the final seek.
    struct Damage {
        const char* what;
        std::function<void(const std::string&)> apply;
    };
    const std::vector<Damage> damages = {
        {"index files and container deleted",
         [](const std::string& data) {
             for (const auto& e : fs::directory_iterator(data))
                 if (e.path().extension() == ".cdx") fs::remove(e.path());
             fs::remove(data + "dbbev.dbc");
         }},
        {"container garbled, a stray index left",
         [](const std::string& data) {
             std::ofstream(data + "dbbev.dbc", std::ios::trunc) << "not a container at all";
             // This index belongs to no table of the set, so rebuilding the tables' own indexes
             // would not replace it; the repair has to remove it.
             std::ofstream(data + "REGI.CDX") << "left over";
         }},
        {"a conversion that skipped the last fields of a step and stamped the version",
         [](const std::string& data) {
             fs::remove_all(data);
             fs::create_directory(data);
             writeOldDataSet(data, "103");
             db::Session s;
             db::Cursor& b = s.open(data + "bforg", db::OpenMode::Exclusive);
             for (const auto& f : {db::FieldDef::logical("posta"), db::FieldDef::text("postaukod", 3),
                                   db::FieldDef::date("postadat"), db::FieldDef::memo("megj"),
                                   db::FieldDef::logical("nemkell")})
                 b.addField(f);
             // The stamp says "128" although only five fields were added to `bforg`, so the
             // version alone no longer shows that fields are missing.
             s.open(data + "cegall2").replace("cverzio", std::string("128"));
             s.open(data + "ugyfel").append({{"ukod", std::string("007")}, {"unev", std::string("Kovács")}});
         }},
    };
    for (const auto& d : damages) {
        Fixture f;
        d.apply(f.data);
        db::Session s;
        std::vector<int> seen;
        store::RepairResult r = store::repair(s, f.data, f.prog.path(), [&](int p) { seen.push_back(p); });
        EXPECT_TRUE(r.errors.empty()) << d.what;
        EXPECT_TRUE(r.index.completed) << d.what;
        EXPECT_EQ(seen, kAllSteps) << d.what;
        EXPECT_FALSE(fs::exists(f.file("REGI.CDX"))) << d.what;
        for (const auto& t : store::dataSetTables()) {
            if (!t.tags.empty()) {
                EXPECT_EQ(tagsOf(f.file(t.name + ".dbf")), schemaTags(t)) << d.what << " " << t.name;
            }
        }
        s.openContainer(f.file("dbbev.dbc"));
        EXPECT_EQ(s.containerTables().size(), 14u) << d.what;
        db::Cursor& c = s.open(f.file("ugyfel"));
        c.setOrder("ukod");
        EXPECT_TRUE(c.seek("007")) << d.what;
        // The full width of `bforg` shows that the repair completes the fields as well as the
        // indexes.
        EXPECT_EQ(s.open(f.file("bforg")).fields().size(), 40u) << d.what;
    }
}
