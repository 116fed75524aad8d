// Conversion of data sets that older releases left behind.
#include "store/createab.h"
#include "store/konvert.h"
#include "store/progtables.h"
#include "store/schema.h"
#include "olddata.h"
#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <sys/wait.h>
#include <unistd.h>

using namespace storetest;
using db::FieldDef;
namespace fs = std::filesystem;

namespace {

// Gives each field as name, type letter and width, such as "SSZAM:N6", in physical order; decimals
// are not shown. The session ends with the call, so the table is free again for a conversion,
// which needs it exclusively.
std::vector<std::string> fieldsOf(const std::string& table) {
    db::Session s;
    std::vector<std::string> out;
    for (const auto& f : s.open(table).fields())
        out.push_back(f.name + ":" + static_cast<char>(f.type) + std::to_string(f.width));
    return out;
}

// Writes the schema's tags as "name=expression" in schema order, to be compared whole with what
// tagsOf reads from a table.
std::vector<std::string> schemaTags(const store::TableDef& t) {
    std::vector<std::string> out;
    for (const auto& tag : t.tags) out.push_back(tag.name + "=" + tag.expression);
    return out;
}

// The 28 fields the old layouts used here have in common, in physical order. It has to stay above
// kConvertedRegister, which is built from it at start-up: objects of one source file are
// initialised in the order they are defined.
const std::vector<std::string> kOldRegister = {
    "SSZAM:N6",     "UKOD:C3",    "UBNEV:C50",   "BKOD:C10",   "DATUM:D8",   "MEGN:C100",   "IGAZ:C15",
    "KESZ:L1",      "KESZUKOD:C3", "KESZDAT:D8", "ELL:L1",     "ELLUKOD:C3", "ELLDAT:D8",   "ELK:L1",
    "ELKUKOD:C3",   "ELKDAT:D8",  "NYUGTA:L1",   "NYUGTAUKOD:C3", "NYUGTADAT:D8", "HIBA:L1", "HIBAUKOD:C3",
    "HIBADAT:D8",   "JAVIT:L1",   "JAVITUKOD:C3", "JAVITDAT:D8", "NY:L1",    "NYUKOD:C3",   "NYDAT:D8"};

// Takes the first list by value, so appending to it leaves the constant it came from untouched.
std::vector<std::string> plus(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The converted register: the old fields, then those of each later version in order, both paths 254 wide.
const std::vector<std::string> kConvertedRegister =
    plus(kOldRegister, {"NYMENT:C254", "KOVSSZAM:N6", "ELSSZAM:N6", "POSTA:L1", "POSTAUKOD:C3", "POSTADAT:D8",
                        "MEGJ:M10", "NEMKELL:L1", "NEMKELLUKO:C3", "NEMKELLDAT:D8", "BEVMENT:C254", "M2M:C30"});

// A program folder of the given version with one data set, 00118, in that version's layout. It
// holds just enough rows to show whether a conversion keeps them: a live and a deleted one in
// bforg, one added to bevall, and a number in kodok.
struct OldSet {
    TempDir prog;
    // Initialised from prog, so it has to be declared after it.
    std::string data = prog / "00118/";
    explicit OldSet(const std::string& version) {
        store::createbe(prog.path(), version, 2018);
        fs::create_directory(data);
        writeOldDataSet(data, version);
        // Local to the constructor: its tables are closed before a test starts a conversion, which
        // would otherwise find them in use.
        db::Session s;
        db::Cursor& b = s.open(data + "bforg");
        b.append();
        b.replace({{"sszam", 12.0},
                   {"ukod", std::string("007")},
                   {"ubnev", std::string("Kovács és Társa")},
                   {"datum", db::Date{2018, 4, 12}},
                   {"kesz", true}});
        // The 102 layout does not have this field yet, so the path is written only where there is
        // room for it.
        if (b.hasField("nyment")) b.replace("nyment", std::string("C:\\NYUGTA\\007.pdf"));
        b.append();
        b.replace("sszam", 13.0);
        // Deleted rows stay in the table, so number 13 lets the tests tell count() from
        // recordCount().
        b.deleteRecord();
        db::Cursor& v = s.open(data + "bevall");
        v.append();
        v.replace({{"bkod", std::string("1808")}, {"bnev", std::string("Havi járulékbevallás, hosszú név")}});
        db::Cursor& k = s.open(data + "kodok");
        // No append here: the row is already there from writeOldDataSet.
        k.replace("fsszam", 14.0);
    }
};

}  // namespace

TEST(Konvert, OldestLayoutGainsEveryLaterFieldKeepingRowsAndMemos) {
    OldSet old("103");
    // Pins the starting point. The path field is 100 wide here and 254 afterwards, so widening is
    // tested along with adding.
    ASSERT_EQ(fieldsOf(old.data + "bforg.dbf"), plus(kOldRegister, {"NYMENT:C100", "KOVSSZAM:N6", "ELSSZAM:N6"}));

    db::Session s;
    std::vector<int> seen;
    // The callback collects the progress values; the last one expected is 78, not 100.
    store::KonvertResult r = store::konvert(s, old.data, old.prog.path(), "128", [&](int p) { seen.push_back(p); });
    ASSERT_TRUE(r.pvissza) << (r.error ? r.error->what() : "");
    EXPECT_FALSE(r.phiba);
    EXPECT_TRUE(r.reindexRan);
    EXPECT_TRUE(r.index.completed);
    EXPECT_EQ(seen.back(), 78);
    // konvert has to give back the container it opened, since the session is used again below.
    EXPECT_FALSE(s.containerOpen());

    EXPECT_EQ(fieldsOf(old.data + "bforg.dbf"), kConvertedRegister);
    // The paths in kodok stay 100 wide, unlike those in the register.
    EXPECT_EQ(fieldsOf(old.data + "kodok.dbf"), (std::vector<std::string>{"FSSZAM:N6", "KNYMENT:C100", "KBEVMENT:C100"}));
    EXPECT_EQ(fieldsOf(old.data + "mbforg.dbf").back(), "SSZAM2:N6");
    // Checks the tags of all tables in the schema, not just those that gained fields, as the
    // reindexing covers the whole data set.
    for (const auto& t : store::dataSetTables())
        EXPECT_EQ(tagsOf(old.data + t.name + ".dbf"), schemaTags(t)) << t.name;

    s.openContainer(old.data + "dbbev.dbc");
    EXPECT_EQ(s.containerTables().size(), 14u);
    db::Cursor& st = s.open(old.data + "cegall2");
    EXPECT_EQ(st.text("cverzio"), "128");
    EXPECT_EQ(st.date("bdat"), (db::Date{2019, 5, 2}));   // as the old release left it

    db::Cursor& b = s.open(old.data + "bforg");
    EXPECT_EQ(b.count(), 1u);
    EXPECT_EQ(b.recordCount(), 2u);   // the deleted row stays, hidden
    // This order is over a field the old layout did not have. Finding row 12 through it shows that
    // the index was built from the converted rows.
    b.setOrder("posta");
    ASSERT_TRUE(b.goTop());
    EXPECT_EQ(b.number("sszam"), 12.0);
    // The name has 15 letters and blanks, but á, é and á take two bytes each in UTF-8, so its
    // length is 18 bytes. The rest of the field is padding.
    EXPECT_EQ(b.text("ubnev").substr(0, 18), "Kovács és Társa");
    EXPECT_TRUE(b.logical("kesz"));
    EXPECT_EQ(b.text("nyment").substr(0, 17), "C:\\NYUGTA\\007.pdf");
    // The 17 characters of the path are followed by blanks up to the new width.
    EXPECT_EQ(b.text("nyment").size(), 254u);
    // Writing to a new memo and a new text field shows that they are usable, not merely listed in
    // the header.
    b.replace({{"megj", std::string("Javított bevallás követi")}, {"m2m", std::string("ABC123")}});
    EXPECT_EQ(b.text("megj"), "Javított bevallás követi");

    db::Cursor& v = s.open(old.data + "bevall");
    EXPECT_EQ(v.text("bnev"), "Havi járulékbevallás, hosszú név");
    EXPECT_EQ(s.open(old.data + "kodok").number("fsszam"), 14.0);
}

// Starting from 113 has to end in the same fields in the same order as starting from 103, so the
// two routes cannot drift apart.
TEST(Konvert, LaterLayoutGainsOnlyTheArrivalIdentifier) {
    OldSet old("113");
    db::Session s;
    store::KonvertResult r = store::konvert(s, old.data, old.prog.path(), "128");
    ASSERT_TRUE(r.pvissza);
    EXPECT_EQ(fieldsOf(old.data + "bforg.dbf"), kConvertedRegister);
    db::Session t;
    EXPECT_EQ(t.open(old.data + "cegall2").text("cverzio"), "128");
}

TEST(Konvert, CurrentDataSetIsLeftAlone) {
    EXPECT_FALSE(store::needsConversion("128", "128"));
    // A data set newer than the program is left alone too; an empty version counts as old.
    EXPECT_FALSE(store::needsConversion("130", "128"));
    EXPECT_TRUE(store::needsConversion("113", "128"));
    EXPECT_TRUE(store::needsConversion("", "128"));

    TempDir prog;
    const std::string data = prog / "00126/";
    fs::create_directory(data);
    {
        // The block ends the creating session, so that the tables are not held open when konvert
        // runs.
        db::Session s;
        store::createab(s, data, "128", db::Date{2026, 1, 5});
    }
    std::vector<std::vector<std::string>> before;
    for (const auto& t : store::dataSetTables()) before.push_back(fieldsOf(data + t.name + ".dbf"));
    db::Session s;
    // Having nothing to do counts as success. Only the field lists are compared afterwards, not
    // the rows.
    ASSERT_TRUE(store::konvert(s, data, prog.path(), "128").pvissza);
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(fieldsOf(data + store::dataSetTables()[i].name + ".dbf"), before[i]);
}

TEST(Konvert, FailsWhileSomebodyIsInsideAndChangesNothing) {
    OldSet old("103");
    db::Session other;
    // An open container is enough to keep the conversion out, even with no table open.
    other.openContainer(old.data + "dbbev.dbc");

    db::Session s;
    store::KonvertResult r = store::konvert(s, old.data, old.prog.path(), "128");
    EXPECT_FALSE(r.pvissza);
    ASSERT_TRUE(r.error.has_value());
    EXPECT_EQ(r.error->code(), db::ErrorCode::InUse);
    EXPECT_FALSE(r.reindexRan);
    // 28 common fields and the 3 that 103 has on top make 31; a started conversion would show
    // more.
    EXPECT_EQ(fieldsOf(old.data + "bforg.dbf").size(), kOldRegister.size() + 3);
    db::Session t;
    EXPECT_EQ(t.open(old.data + "cegall2").text("cverzio"), "103");
}

TEST(Konvert, TableOfAStepMissingLeavesTheVersionForTheNextEntry) {
    OldSet old("103");
    // Renamed rather than deleted, so that the same table with its row can be put back for the
    // second run.
    fs::rename(old.data + "kodok.dbf", old.data + "kodok.sav");

    db::Session s;
    store::KonvertResult r = store::konvert(s, old.data, old.prog.path(), "128");
    EXPECT_FALSE(r.pvissza);
    EXPECT_EQ(r.failedTable, "kodok");
    ASSERT_TRUE(r.error.has_value());
    EXPECT_EQ(r.error->code(), db::ErrorCode::NotFound);
    EXPECT_FALSE(s.containerOpen());
    {
        db::Session t;
        // The version may move on only when all steps are done. It is what makes the next run try
        // again.
        EXPECT_EQ(t.open(old.data + "cegall2").text("cverzio"), "103");
    }

    // With the table back, the next run finishes the job from where the steps stood.
    fs::rename(old.data + "kodok.sav", old.data + "kodok.dbf");
    ASSERT_TRUE(store::konvert(s, old.data, old.prog.path(), "128").pvissza);
    // Steps before the failure may already have added their fields to the register. Comparing the
    // whole list shows that the second run neither repeats nor skips any of them.
    EXPECT_EQ(fieldsOf(old.data + "bforg.dbf"), kConvertedRegister);
    EXPECT_EQ(fieldsOf(old.data + "kodok.dbf").size(), 3u);
}

TEST(Konvert, StateTableMissingFails) {
    OldSet old("103");
    // cegall2 holds the version, so without it there is no telling which steps are due and no
    // field may be touched.
    fs::remove(old.data + "cegall2.dbf");
    db::Session s;
    store::KonvertResult r = store::konvert(s, old.data, old.prog.path(), "128");
    EXPECT_FALSE(r.pvissza);
    EXPECT_EQ(r.failedTable, "cegall2");
    EXPECT_EQ(fieldsOf(old.data + "bforg.dbf").size(), kOldRegister.size() + 3);
}

namespace {

// What a conversion stopped inside a step leaves: the fields of the steps before, and only the first
// ones of the step it was in. The version is still the old one.
struct PartlyConverted {
    const char* version;
    std::vector<FieldDef> added;
};

// A dbf file starts with a 32-byte header, followed by one 32-byte descriptor per field and a
// closing 0x0D. The name is in the first 11 bytes of a descriptor. A file that cannot be read
// gives an empty list.
std::vector<std::string> fieldNamesIn(const std::string& dbf) {
    // Read from the header itself: the table is held exclusively by the conversion meanwhile.
    std::vector<std::string> names;
    std::ifstream in(dbf, std::ios::binary);
    // Room for the header and 63 fields; the converted register has 40.
    std::vector<char> head(32 * 64);
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    // gcount() keeps the loop inside what was really read when the file is shorter than the
    // buffer. strnlen stops at 11 bytes in case a name has no closing zero.
    for (size_t at = 32; at + 32 <= static_cast<size_t>(in.gcount()) && head[at] != 0x0D; at += 32)
        names.emplace_back(head.data() + at, strnlen(head.data() + at, 11));
    return names;
}

bool has(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The ASSERT leaves only this helper, not the test that called it, so the caller's own checks
// still run after a failure.
void expectConverted(const OldSet& old, const store::KonvertResult& r) {
    ASSERT_TRUE(r.pvissza) << (r.error ? r.error->what() : "");
    EXPECT_TRUE(r.index.completed) << (r.index.error ? r.index.error->what() : "");
    EXPECT_EQ(fieldsOf(old.data + "bforg.dbf"), kConvertedRegister);
    EXPECT_EQ(fieldsOf(old.data + "kodok.dbf").size(), 3u);
    for (const auto& t : store::dataSetTables())
        EXPECT_EQ(tagsOf(old.data + t.name + ".dbf"), schemaTags(t)) << t.name;
    db::Session t;
    EXPECT_EQ(t.open(old.data + "cegall2").text("cverzio"), "128");
}

}  // namespace

TEST(Konvert, AStepStoppedBetweenItsFieldsIsCompletedByTheNextRun) {
    // The first case stops after the path field, the second between a flag's user and its date,
    // the third in a later step with just the flag in place.
    const std::vector<PartlyConverted> cases = {
        {"102", {FieldDef::text("nyment", 100)}},
        {"103", {FieldDef::logical("posta"), FieldDef::text("postaukod", 3)}},
        {"103",
         {FieldDef::logical("posta"), FieldDef::text("postaukod", 3), FieldDef::date("postadat"), FieldDef::memo("megj"),
          FieldDef::text("knyment", 100), FieldDef::logical("nemkell")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " + " + c.added.back().name);
        OldSet old(c.version);
        {
            db::Session s;
            for (const auto& f : c.added) {
                // knyment belongs to kodok, the other fields in the cases to the register.
                const std::string table = f.name == "knyment" ? "kodok" : "bforg";
                db::Cursor& t = s.open(old.data + table, db::OpenMode::Exclusive);
                t.addField(f);
                // The next field may open the same table again, and an exclusive open would
                // collide with this one.
                s.close(table);
            }
        }
        db::Session s;
        // The version still names the old layout, so the run starts from the same step again and
        // has to pass over the fields that are already there.
        expectConverted(old, store::konvert(s, old.data, old.prog.path(), "128"));
        db::Cursor& b = s.open(old.data + "bforg");
        b.setOrder("nemkell");
        ASSERT_TRUE(b.goTop());
        EXPECT_EQ(b.number("sszam"), 12.0);
    }
}

TEST(Konvert, AConversionKilledBetweenTheFieldsOfAStepCompletesOnTheNextRun) {
    // Large enough that each field added takes a while, so the kill falls between two of them.
    OldSet old("103");
    {
        db::Session s;
        db::Cursor& b = s.open(old.data + "bforg", db::OpenMode::Exclusive);
        s.begin();
        // Numbers 100 to 30099, clear of rows 12 and 13 from the fixture.
        for (int i = 0; i < 30000; ++i)
            b.append({{"sszam", double(100 + i)}, {"ukod", std::string("007")}, {"ubnev", std::string("Hét Kft.")}});
        s.commit();
    }
    // The filling session has ended by now, so the child does not inherit open tables.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        db::Session s;
        store::konvert(s, old.data, old.prog.path(), "128");
        // Leaves at once: returning would carry the child on through the test and destroy its copy
        // of the fixture, which belongs to the parent.
        _exit(0);
    }
    bool killed = false;
    for (;;) {
        int st = 0;
        kill(pid, SIGSTOP);
        // Waits until the child has really stopped, so the header does not change while it is
        // read. If the child has ended instead, it is reaped here and the loop ends with killed
        // still false.
        if (waitpid(pid, &st, WUNTRACED) != pid || !WIFSTOPPED(st)) break;   // it finished first
        const std::vector<std::string> names = fieldNamesIn(old.data + "bforg.dbf");
        // The moment wanted: the flag has been added, the field that follows it in the same step
        // has not.
        if (has(names, "NEMKELL") && !has(names, "NEMKELLUKO")) {
            kill(pid, SIGKILL);
            // Reaping the child makes sure it is gone, and its file locks with it, before the
            // tables are opened below.
            waitpid(pid, &st, 0);
            killed = true;
            break;
        }
        kill(pid, SIGCONT);
        usleep(300);
    }
    // A run in which the kill came too late proves nothing, so it fails instead of passing.
    ASSERT_TRUE(killed) << "the conversion ended before it could be stopped inside step 109";
    {
        db::Session t;
        EXPECT_EQ(t.open(old.data + "cegall2").text("cverzio"), "103");
    }

    db::Session s;
    expectConverted(old, store::konvert(s, old.data, old.prog.path(), "128"));
    // The 30000 rows added above and row 12; the deleted row 13 is not counted.
    EXPECT_EQ(s.open(old.data + "bforg").count(), 30001u);
}
