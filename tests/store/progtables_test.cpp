// The program folder's company list and settings table.
#include "store/progtables.h"
#include "store/schema.h"
#include "support.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace storetest;

// The tables are written by the engine but read back by dbfread, so their layout is judged by an
// independent reader. The version and year passed in reappear in the seeds: 2026 in AKTEV and
// "128" in VERZIO.
TEST(Createbe, MakesTheMissingTablesWithTheirSeeds) {
    if (!haveDbfread()) GTEST_SKIP() << "Debian's python3-dbfread is not installed";
    TempDir dir;
    store::createbe(dir.path(), "128", 2026);
    EXPECT_EQ(dbfread(dir, dir / "ceg.dbf"),
              (std::vector<std::string>{"CKOD C 3 0", "CNEV C 60 0", "CIRSZAM C 4 0", "CVAROS C 50 0", "CCIM C 50 0",
                                        "AKTEV N 4 0", "AKTID C 2 0", "999|MINTA törzsadatok átvételéhez||||2026|01",
                                        "deleted 0"}));
    EXPECT_EQ(dbfread(dir, dir / "beall.dbf"),
              (std::vector<std::string>{"MEGHAJT C 2 0", "VERZIO C 3 0", "MODKELL L 1 0", "MENTM C 30 0",
                                        "MENTPR N 1 0", "CEGKOD C 3 0", "NOVEL N 4 2", "FIGYEL L 1 0",
                                        "A:|128|False|C:\\MENTBEV|4||1.0|True", "deleted 0"}));
    EXPECT_EQ(tagsOf(dir / "ceg.dbf"), (std::vector<std::string>{"nagynev=UPPER(cnev)", "ckod=ckod"}));
    EXPECT_FALSE(std::filesystem::exists(dir / "beall.cdx"));

    // Present tables are left as they are, whatever the letter case of their names.
    {
        // The session ends with this block, before the file is renamed.
        db::Session s;
        db::Cursor& c = s.open(dir / "ceg");
        c.append();
        c.replace("ckod", std::string("001"));
    }
    std::filesystem::rename(dir / "ceg.dbf", dir / "CEG.DBF");
    std::filesystem::remove(dir / "beall.dbf");
    store::createbe(dir.path(), "130", 2027);
    db::Session s;
    // Two rows are the seed and the "001" added above; a table made anew would hold one. The "130"
    // below shows that the removed beall was created again by the second call.
    EXPECT_EQ(s.open(dir / "ceg").count(), 2u);
    EXPECT_EQ(s.open(dir / "beall").text("verzio"), "130");
}

TEST(Createbe, CompanyListRetaggedOnlyWhenNobodyHasIt) {
    TempDir dir;
    store::createbe(dir.path(), "128", 2026);
    // Without its index file the list has no tags, so the seeks at the end can succeed only if
    // retagCeg built both again.
    std::filesystem::remove(dir / "ceg.cdx");
    {
        db::Session other;
        other.open(dir / "ceg");
        // A list in use is reported by an exception here, while upgradeBeall below answers false.
        EXPECT_THROW(store::retagCeg(dir.path()), db::Error);
    }
    store::retagCeg(dir.path());
    db::Session s;
    db::Cursor& c = s.open(dir / "ceg");
    c.setOrder("nagynev");
    // The tag's expression is UPPER(cnev), so the key has to be put in upper case the same way.
    EXPECT_TRUE(c.seek(db::upper("MINTA törzsadatok átvételéhez")));
    c.setOrder("ckod");
    EXPECT_TRUE(c.seek("999"));
}

TEST(UpgradeBeall, AddsTheTwoLateFieldsWhenItHasTheTable) {
    TempDir dir;
    {
        db::Session s;
        // Six of the eight fields createbe gives this table; novel and figyel are the two left
        // out.
        db::Cursor& c = s.create(dir / "beall.dbf",
                                 {db::FieldDef::text("meghajt", 2), db::FieldDef::text("verzio", 3),
                                  db::FieldDef::logical("modkell"), db::FieldDef::text("mentm", 30),
                                  db::FieldDef::number("mentpr", 1), db::FieldDef::text("cegkod", 3)});
        c.append();
        c.replace({{"mentm", std::string("D:\\MENT")}, {"cegkod", std::string("001")}});
    }
    {
        db::Session other;
        other.open(dir / "beall");
        EXPECT_FALSE(store::upgradeBeall(dir.path()));
        // The refused upgrade must not have changed the table under the session that has it open.
        EXPECT_FALSE(other.cursor("beall").hasField("figyel"));
    }
    EXPECT_TRUE(store::upgradeBeall(dir.path()));
    EXPECT_TRUE(store::upgradeBeall(dir.path()));   // a second start finds nothing to do
    db::Session s;
    db::Cursor& c = s.open(dir / "beall");
    ASSERT_EQ(c.fields().size(), 8u);
    // The row that was already there gets the same values in the new fields as createbe's seed
    // row: True and 1.0.
    EXPECT_TRUE(c.logical("figyel"));
    EXPECT_EQ(c.number("novel"), 1.0);
    // Text comes back padded to the field's width: 7 characters and 23 blanks make 30.
    EXPECT_EQ(c.text("mentm"), std::string("D:\\MENT") + std::string(23, ' '));
    EXPECT_EQ(c.text("cegkod"), "001");
}
