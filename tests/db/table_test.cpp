/*
 * Runs the table engine through Session and Cursor and compares what comes back with values worked
 * out by hand or kept in a model. The table tests build their files in a temporary directory,
 * change them through a cursor, and often open them again in a new Session, so that the answer has
 * to come from disk. Cursors are stateful: order, filter and position carry over from one check to
 * the next, so many expectations depend on the calls just before them. The last two tests need no
 * table and check value formatting and the checksum.
 */
#include "db/crc.h"
#include "db/db.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>

using namespace db;
using dbtest::TempDir;
using dbtest::trim;

namespace {

// Fifty characters but more bytes, since the accented letters take two bytes each in UTF-8. A
// field width counted in bytes instead of characters would therefore show up in the padding check.
const std::string kHungarian = "Árvíztűrő tükörfúrógép ÁRVÍZTŰRŐ TÜKÖRFÚRÓGÉP őŐűŰ";

std::vector<FieldDef> clientFields() {
    return {FieldDef::text("ukod", 3), FieldDef::text("unev", 60), FieldDef::number("sszam", 6),
            FieldDef::number("osszeg", 10, 2), FieldDef::logical("kesz"), FieldDef::date("datum"), FieldDef::memo("megj")};
}

// The "kesz" tag shares its name with a field but has a compound key: "1" or "2" for the flag, ten
// characters of date, then the code. An unset flag, 2026.01.09 and code 000 give "12026.01.09000".
std::vector<TagDef> clientTags() {
    return {{"ukod", "ukod"}, {"nagynev", "UPPER(unev)"}, {"sszam", "sszam"}, {"datum", "datum"},
            {"kesz", "IIF(kesz,\"2\",\"1\")+DTOC(datum)+ukod"}};
}

// Lists one field for the rows the cursor shows, under whatever order and filter are set, and
// leaves the cursor past the last row. Numbers are cut to whole ones. Other values must be text,
// because std::get throws on a date or a logical.
std::vector<std::string> walk(Cursor& c, const std::string& field) {
    std::vector<std::string> out;
    for (bool ok = c.goTop(); ok; ok = c.skip()) {
        Value v = c.value(field);
        if (auto n = std::get_if<double>(&v)) out.push_back(std::to_string(static_cast<long long>(*n)));
        else out.push_back(trim(std::get<std::string>(v)));
    }
    return out;
}

}  // namespace

TEST(Table, WrittenValuesReadBackInAnotherSession) {
    TempDir dir;
    // The accented tail sits behind 20000 plain bytes, so a memo that is cut short or only partly
    // converted fails the comparison.
    std::string longMemo(20000, 'x');
    longMemo += kHungarian;
    {
        Session s;
        Cursor& c = s.create(dir / "ugyfel", clientFields(), clientTags());
        c.append();
        c.replace({{"ukod", std::string("001")},
                   {"unev", kHungarian},
                   {"sszam", 42.0},
                   {"osszeg", -1234.5},
                   {"kesz", true},
                   {"datum", Date{2026, 2, 28}},
                   {"megj", longMemo}});
        // The second row sets nothing but its code. The checks on row 2 below thus show what
        // untouched fields read as: false, an empty date, an empty memo and zero.
        c.append();
        c.replace("ukod", std::string("002"));
    }
    Session s;
    Cursor& c = s.open(dir / "ugyfel");
    EXPECT_EQ(c.codePage(), 1250);
    ASSERT_TRUE(c.go(1));
    EXPECT_EQ(c.text("ukod"), "001");
    EXPECT_EQ(trim(c.text("unev")), kHungarian);
    EXPECT_EQ(c.text("unev"), kHungarian + std::string(10, ' '));   // padded to 60 characters
    EXPECT_EQ(c.number("sszam"), 42);
    EXPECT_DOUBLE_EQ(c.number("osszeg"), -1234.5);
    EXPECT_TRUE(c.logical("kesz"));
    EXPECT_EQ(c.date("datum"), (Date{2026, 2, 28}));
    EXPECT_EQ(c.text("megj"), longMemo);
    ASSERT_TRUE(c.go(2));
    EXPECT_FALSE(c.logical("kesz"));
    EXPECT_TRUE(c.date("datum").empty());
    EXPECT_EQ(c.text("megj"), "");
    EXPECT_EQ(c.number("sszam"), 0);
    EXPECT_EQ(c.recordCount(), 2u);
    // Going past the last record returns false and leaves the cursor at end of file, so a later
    // read has to be preceded by a go() to a real row.
    EXPECT_FALSE(c.go(3));
    EXPECT_TRUE(c.eof());
    // Field names are matched without regard to case, unknown ones are refused.
    c.go(1);
    EXPECT_EQ(c.text("UKOD"), "001");
    EXPECT_THROW(c.text("nincs"), Error);
    EXPECT_THROW(c.replace("sszam", std::string("szöveg")), Error);
}

// Deletion only hides a row: recordCount() stays at 5 while count() drops to 3, and the remaining
// rows keep their record numbers until the end.
TEST(Table, DeletedRowsAreInvisibleButKeepTheirNumbers) {
    TempDir dir;
    Session s;
    Cursor& c = s.create(dir / "t", clientFields(), clientTags());
    for (int i = 1; i <= 5; ++i) {
        c.append();
        c.replace({{"ukod", std::string("00") + char('0' + i)}, {"unev", std::string("Név ") + char('0' + i)}});
    }
    c.go(2);
    c.deleteRecord();
    c.go(4);
    c.deleteRecord();
    EXPECT_EQ(walk(c, "ukod"), (std::vector<std::string>{"001", "003", "005"}));
    c.setOrder("nagynev");
    EXPECT_EQ(walk(c, "ukod"), (std::vector<std::string>{"001", "003", "005"}));
    EXPECT_EQ(c.count(), 3u);
    c.setOrder("ukod");
    EXPECT_FALSE(c.seek("002"));
    EXPECT_EQ(c.recno(), 3u);   // the nearest following visible key
    EXPECT_EQ(c.recordCount(), 5u);
    // go() takes a record number, not a position among visible rows: 5 still reaches "005"
    // although it is the third row shown.
    ASSERT_TRUE(c.go(5));
    EXPECT_EQ(c.text("ukod"), "005");
    // A filter hides further rows, in every order and in the count.
    c.setFilter([](const Record& r) { return trim(r.text("ukod")) != "003"; });
    EXPECT_EQ(walk(c, "ukod"), (std::vector<std::string>{"001", "005"}));
    EXPECT_EQ(c.count(), 2u);
    c.setOrder("");
    EXPECT_EQ(walk(c, "ukod"), (std::vector<std::string>{"001", "005"}));
    c.setFilter(nullptr);
    // A deleted row can still be reached by its number, which is how recall() gets at it. Row 4
    // stays deleted, so the final list has 002 again but not 004.
    c.go(2);
    c.recall();
    EXPECT_EQ(walk(c, "ukod"), (std::vector<std::string>{"001", "002", "003", "005"}));
}

// The register's status tags: a row whose flag is not set sorts before every row with it set;
// among equal flags an empty date comes before any date, then dates in order.
TEST(Table, StatusTagKeyOrder) {
    struct Row {
        bool kesz;
        Date datum;
        std::string ukod;
    };
    const std::vector<Row> rows = {
        {true, {2026, 3, 1}, "005"}, {false, {}, "004"},          {true, {}, "003"},
        {false, {2026, 1, 9}, "002"}, {true, {2025, 12, 31}, "001"}, {false, {2026, 1, 9}, "000"},
    };
    // Unset flags come first: 004 has no date, then 000 and 002 share 2026.01.09 and are parted by
    // their code. Among the set flags, 003 has no date, 001 has 2025.12.31 and 005 has 2026.03.01.
    const std::vector<std::string> expected = {"004", "000", "002", "003", "001", "005"};
    TempDir dir;
    Session s;
    Cursor& c = s.create(dir / "t", clientFields(), clientTags());
    for (const auto& r : rows) {
        c.append();
        c.replace({{"ukod", r.ukod}, {"kesz", r.kesz}, {"datum", r.datum}});
    }
    c.setOrder("kesz");
    EXPECT_EQ(walk(c, "ukod"), expected);
    // Seeking "2" stands on the first row that has the flag set.
    EXPECT_FALSE(c.seek("2"));
    // No key is just "2", so the seek misses and lands on the next greater key. That is 003, whose
    // blank date sorts below digits.
    EXPECT_EQ(trim(c.text("ukod")), "003");
    // A hit needs the whole compound key, here "1", "2026.01.09" and "000" joined without
    // separators.
    EXPECT_TRUE(c.seek("1" + Date{2026, 1, 9}.text() + "000"));
}

TEST(Table, SeekExactNearestAndEnd) {
    TempDir dir;
    Session s;
    Cursor& c = s.create(dir / "t", clientFields(), clientTags());
    // The number also serves as the day in January 2026, so the "sszam" and "datum" tags put these
    // rows in the same order and the numeric checks below hold for both.
    const std::vector<std::pair<std::string, double>> rows = {
        {"Kovács Béla", 10}, {"kovács anna", 7}, {"Szabó Éva", 3}, {"Ábel Ödön", 12}, {"Zala Kft", 5}};
    for (const auto& [name, n] : rows) {
        c.append();
        c.replace({{"unev", name}, {"sszam", n}, {"datum", Date{2026, 1, static_cast<int>(n)}}});
    }
    // The upper-cased keys in order are KOVÁCS ANNA, KOVÁCS BÉLA, SZABÓ ÉVA, ZALA KFT and ÁBEL
    // ÖDÖN. The cases below follow from this list.
    c.setOrder("nagynev");
    struct Case {
        std::string key;
        bool found;
        std::string standsOn;   // "" for end of file
    };
    // A miss stands on the first key greater than the one sought. "ŐZ" is beyond ÁBEL ÖDÖN, so it
    // ends at end of file; the empty key is below everything and stands on the first row. The last
    // case has 71 characters against a 60 character field, and its first Z already outranks the
    // blank padding of ÁBEL ÖDÖN.
    const std::vector<Case> cases = {
        {"KOVÁCS BÉLA", true, "Kovács Béla"},
        {"KOVÁCS BÉLA      ", true, "Kovács Béla"},   // trailing blanks do not matter
        {"KOVÁCS", false, "kovács anna"},             // a prefix stands on the first that follows
        {"KOVÁCS ANNA", true, "kovács anna"},
        {"kovács anna", false, "Ábel Ödön"},          // exact: lower case is another key
        {"ZZZ", false, "Ábel Ödön"},                 // keys sort by character code: Á after Z
        {"ÁBEL", false, "Ábel Ödön"},
        {"ŐZ", false, ""},
        {"", false, "kovács anna"},
        {"ÁBEL ÖDÖN" + std::string(62, 'Z'), false, ""},   // longer than the key
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.key);
        EXPECT_EQ(c.seek(k.key), k.found);
        // found() has to repeat the result of the latest seek, for misses as well as hits.
        EXPECT_EQ(c.found(), k.found);
        if (k.standsOn.empty()) EXPECT_TRUE(c.eof());
        else EXPECT_EQ(trim(c.text("unev")), k.standsOn);
    }
    c.setOrder("sszam");
    EXPECT_TRUE(c.seek(7.0));
    EXPECT_EQ(trim(c.text("unev")), "kovács anna");
    // There is no 8, so the cursor moves on to 10, the next greater number.
    EXPECT_FALSE(c.seek(8.0));
    EXPECT_EQ(c.number("sszam"), 10);
    // Numeric keys sort by value. Sorted as text, 10 and 12 would come before 3.
    EXPECT_EQ(walk(c, "sszam"), (std::vector<std::string>{"3", "5", "7", "10", "12"}));
    c.setOrder("datum");
    EXPECT_TRUE(c.seek(Date{2026, 1, 12}));
    EXPECT_EQ(trim(c.text("unev")), "Ábel Ödön");
    // The latest date in the table is 2026.01.12, so nothing follows February 1 and the seek runs
    // off the end.
    EXPECT_FALSE(c.seek(Date{2026, 2, 1}));
    EXPECT_TRUE(c.eof());
    // Backwards from the end and off the top.
    EXPECT_TRUE(c.goBottom());
    EXPECT_EQ(c.number("sszam"), 12);
    // Four steps back from the fifth row reach the first: 12, 10, 7, 5, 3.
    EXPECT_TRUE(c.skip(-4));
    EXPECT_EQ(c.number("sszam"), 3);
    // Stepping back from the first row returns false and sets bof(), yet the cursor stays on that
    // row and its values remain readable.
    EXPECT_FALSE(c.skip(-1));
    EXPECT_TRUE(c.bof());
    EXPECT_EQ(c.number("sszam"), 3);
}

TEST(Table, ChangingAKeyMovesTheRowAndTwoAliasesKeepTheirOwnPositions) {
    TempDir dir;
    Session s;
    Cursor& a = s.create(dir / "t", clientFields(), clientTags(), "a");
    for (const char* k : {"001", "002", "003", "004"}) {
        a.append();
        a.replace("ukod", std::string(k));
    }
    // A second cursor on the same table within the same session, with its own order and position.
    Cursor& b = s.open(dir / "t", OpenMode::Shared, "b");
    a.setOrder("ukod");
    b.setOrder("ukod");
    ASSERT_TRUE(a.seek("002"));
    ASSERT_TRUE(b.seek("004"));
    // The change hits the key of the order that a is standing in. The cursor stays with its row
    // while the row's place in the order moves from second to last.
    a.replace("ukod", std::string("009"));
    EXPECT_FALSE(a.skip());                // 009 is now the last key
    EXPECT_EQ(b.text("ukod"), "004");
    EXPECT_TRUE(b.skip());
    EXPECT_EQ(b.text("ukod"), "009");      // the other alias sees the change at once
    EXPECT_EQ(walk(b, "ukod"), (std::vector<std::string>{"001", "003", "004", "009"}));
    EXPECT_THROW(s.open(dir / "t", OpenMode::Shared, "A"), Error);   // aliases are unique
}

// Random appends, changes and deletions against a model: every tag lists exactly the live rows,
// in key order, after the changes and after reopening.
TEST(Table, TagsFollowRandomChanges) {
    TempDir dir;
    // A fixed seed gives the same sequence of changes on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    std::map<uint32_t, std::string> model;   // recno -> name (live rows)
    // Ten names times 500 numbers allow 5000 values. With 3000 rows, repeated keys are practically
    // certain, so the tag also has to cope with equal keys.
    auto randomName = [&] {
        static const char* first[] = {"Kovács", "Szabó", "Tóth", "Nagy", "Horváth", "Kiss", "Molnár", "Németh", "Ökrös", "Ágoston"};
        std::string n = first[rng() % 10];
        n += " " + std::to_string(rng() % 500);
        return n;
    };
    // Sorts the model by upper-cased name and compares it with a walk through the tag. Only the
    // names are compared: the record number keeps the pairs apart, but rows with equal keys may
    // come in either order.
    auto check = [&](Cursor& c) {
        std::multiset<std::pair<std::string, uint32_t>> want;
        for (const auto& [r, n] : model) want.insert({upper(n), r});
        c.setOrder("nagynev");
        std::vector<std::pair<std::string, uint32_t>> got;
        for (bool ok = c.goTop(); ok; ok = c.skip()) got.push_back({upper(trim(c.text("unev"))), c.recno()});
        // The sizes must agree before the loop starts, since otherwise the iterator could run past
        // the end of the expected set.
        ASSERT_EQ(got.size(), want.size());
        auto it = want.begin();
        for (size_t i = 0; i < got.size(); ++i, ++it) {
            ASSERT_EQ(got[i].first, it->first) << i;
        }
        EXPECT_EQ(c.count(), model.size());
    };
    {
        Session s;
        Cursor& c = s.create(dir / "t", clientFields(), clientTags());
        // All the appends go into one transaction. The 4000 changes after the commit run outside
        // it, so both ways of updating the tag are covered.
        s.begin();
        for (int i = 0; i < 3000; ++i) {
            c.append();
            std::string n = randomName();
            c.replace("unev", n);
            model[c.recno()] = n;
        }
        s.commit();
        for (int i = 0; i < 4000; ++i) {
            // Record numbers start at 1 and recordCount() includes deleted rows, so the pick may
            // be a row that is already gone; the model lookup below passes over it.
            uint32_t r = 1 + rng() % c.recordCount();
            c.go(r);
            if (!model.count(r)) continue;
            if (rng() % 3 == 0) {
                c.deleteRecord();
                model.erase(r);
            } else {
                std::string n = randomName();
                c.replace("unev", n);
                model[r] = n;
            }
        }
        check(c);
    }
    Session s;
    Cursor& c = s.open(dir / "t");
    // Shows that the index on disk was accepted as it stood. Had it been built anew on opening,
    // the check after it would say nothing about the incremental updates.
    EXPECT_FALSE(c.indexWasRebuilt());
    check(c);
}

TEST(Table, ZapAppendFromAndRestructureKeepWhatTheyShould) {
    TempDir dir;
    Session s;
    // Differs from the target on purpose: "unev" is 100 wide against 60, and "mas" has no
    // counterpart there. No alias is given, and the table is later closed under its file name,
    // "forras".
    Cursor& src = s.create(dir / "forras", {FieldDef::text("ukod", 3), FieldDef::text("unev", 100),
                                           FieldDef::text("mas", 5), FieldDef::memo("megj")}, {});
    const std::string longName(90, 'N');
    for (int i = 0; i < 3; ++i) {
        src.append();
        src.replace({{"ukod", std::string("00") + char('1' + i)}, {"unev", longName}, {"megj", std::string("memó ") + char('1' + i)}});
    }
    src.go(2);
    src.deleteRecord();
    Cursor& dst = s.create(dir / "cel", clientFields(), clientTags());
    dst.append();
    dst.replace("ukod", std::string("999"));
    // Emptying the table removes the row with code 999 but keeps the structure and the tags, so
    // the rows appended next are indexed without further setup.
    dst.zap();
    EXPECT_EQ(dst.recordCount(), 0u);
    EXPECT_EQ(dst.tags().size(), clientTags().size());
    // Two and not three, because the deleted source row is left out.
    EXPECT_EQ(dst.appendFrom(src), 2u);
    dst.setOrder("ukod");
    EXPECT_EQ(walk(dst, "ukod"), (std::vector<std::string>{"001", "003"}));
    dst.goTop();
    EXPECT_EQ(trim(dst.text("unev")), std::string(60, 'N'));   // cut to the target width
    EXPECT_EQ(dst.text("megj"), "memó 1");

    // Restructuring must carry over the rows, memos and tags. The name stays at 60 letters, since
    // widening cannot bring back what appendFrom() cut off.
    dst.widenField("unev", 120);
    dst.addField(FieldDef::text("uj", 8));
    // Field names come back in upper case, whatever case they were given in.
    EXPECT_EQ(dst.fields().back().name, "UJ");
    EXPECT_EQ(dst.fields()[1].width, 120);
    dst.setOrder("nagynev");
    dst.goTop();
    EXPECT_EQ(trim(dst.text("unev")), std::string(60, 'N'));
    EXPECT_EQ(dst.text("megj"), "memó 1");
    EXPECT_EQ(trim(dst.text("uj")), "");
    dst.setOrder("ukod");
    EXPECT_TRUE(dst.seek("003"));
    EXPECT_EQ(dst.text("megj"), "memó 3");
    // The field is 120 wide by now, and a smaller width is refused instead of cutting the data.
    EXPECT_THROW(dst.widenField("unev", 10), Error);

    // Whole-table work needs the table to itself.
    s.close("forras");
    Session other;
    Cursor& shared = other.open(dir / "forras");
    // The second session opened the table in the default mode, without exclusive use, so both
    // calls must throw.
    EXPECT_THROW(shared.zap(), Error);
    EXPECT_THROW(shared.addField(FieldDef::text("x", 1)), Error);
}

TEST(Table, FileNamesMatchWithoutRegardToCaseAndScratchNamesAreFree) {
    TempDir dir;
    {
        Session s;
        s.create(dir / "Ceg.DBF", {FieldDef::text("ckod", 3)}, {{"ckod", "ckod"}});
    }
    Session s;
    EXPECT_NO_THROW(s.open(dir / "ceg", OpenMode::Shared, "a"));
    EXPECT_NO_THROW(s.open(dir / "CEG.dbf", OpenMode::Shared, "b"));
    EXPECT_TRUE(findFile(dir / "ceg.cdx").has_value());
    EXPECT_THROW(s.open(dir / "nincs"), Error);
    std::set<std::string> names;
    for (int i = 0; i < 20; ++i) {
        std::string n = scratchName(dir.path(), "tmp");
        // rfind() with position 0 looks only at the start, so this checks that the name begins
        // with the directory.
        EXPECT_EQ(n.rfind(dir.path(), 0), 0u);
        names.insert(n);
    }
    // The set drops duplicates, so 20 entries mean that no name was given twice, although the test
    // itself creates no file between the calls.
    EXPECT_EQ(names.size(), 20u);
}

TEST(Table, CodePagesAndStamping) {
    TempDir dir;
    {
        Session s;
        Cursor& c = s.create(dir / "dos", {FieldDef::text("vnev", 20)}, {}, "", TableOptions{852});
        c.append();
        c.replace("vnev", std::string("Ábel Ő"));
    }
    // The bytes on disk are code page 852 ("Á" is 0xB5 there).
    std::ifstream f(dir / "dos.dbf", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(f)), {});
    // Byte 29 of the table header holds the code page mark, and 0x64 stands for page 852.
    EXPECT_EQ(static_cast<unsigned char>(bytes[29]), 0x64);
    // The literal is split because a hex escape takes every hex digit that follows: written in one
    // piece, the "be" of "bel" would become part of the escape.
    EXPECT_NE(bytes.find("\xB5" "bel \x8A"), std::string::npos);
    {
        Session s;
        EXPECT_EQ(trim(s.open(dir / "dos").text("vnev")), "Ábel Ő");
    }
    // Unmarked, the same bytes are taken as they are (the program's own code page).
    stampCodePage(dir / "dos.dbf", 0);
    {
        Session s;
        Cursor& c = s.open(dir / "dos");
        EXPECT_EQ(c.codePage(), 0);
        EXPECT_NE(trim(c.text("vnev")), "Ábel Ő");
    }
    // Stamping changes only how the text is interpreted. Once the mark is back, the same stored
    // bytes read correctly again.
    stampCodePage(dir / "dos.dbf", 852);
    Session s;
    EXPECT_EQ(trim(s.open(dir / "dos").text("vnev")), "Ábel Ő");
    EXPECT_THROW(stampCodePage(dir / "dos.dbf", 12345), Error);
}

TEST(Table, EveryMarkOfAPageReadsInThatPageAndStampingWritesTheUsualMark) {
    TempDir dir;
    struct Case {
        int page;
        uint8_t stamped;                // the mark our own tables and stampCodePage write
        std::vector<uint8_t> national;  // other marks of the same page
        std::string text;
    };
    const std::vector<Case> cases = {
        {852, 0x64, {0x1F, 0x22, 0x23, 0x40, 0x87}, "Árvíztűrő Tükörfúrógép Kft."},
        {1250, 0xC8, {}, "Árvíztűrő Tükörfúrógép Kft."},
        {437, 0x01, {0x09, 0x0F, 0x1B}, "Müller Straße Ñ"},
        {850, 0x02, {0x10, 0x1A, 0x37}, "Müller Straße Ø"},
        {1252, 0x03, {0x57, 0x58, 0x59}, "Müller Straße €"},
        {866, 0x65, {0x26}, "Привет"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        const std::string table = dir / ("p" + std::to_string(c.page) + ".dbf");
        {
            Session s;
            // The tag is on the upper-cased name, so the seek below needs the page for the key's
            // case conversion as well as for the text.
            Cursor& t = s.create(table, {FieldDef::text("nev", 40)}, {{"nev", "UPPER(nev)"}}, "", TableOptions{c.page});
            t.append({{"nev", c.text}});
        }
        // Opens the file anew at each call, so it reports the mark now on disk.
        auto mark = [&] {
            std::ifstream f(table, std::ios::binary);
            f.seekg(29);
            return static_cast<uint8_t>(f.get());
        };
        EXPECT_EQ(mark(), c.stamped);
        // The usual mark is tried last, so the loop leaves the table with the mark it was created
        // with.
        std::vector<uint8_t> all = c.national;
        all.push_back(c.stamped);
        for (uint8_t m : all) {
            SCOPED_TRACE(static_cast<int>(m));
            std::fstream f(table, std::ios::binary | std::ios::in | std::ios::out);
            f.seekp(29);
            f.put(static_cast<char>(m));
            f.close();
            Session s;
            Cursor& t = s.open(table);
            EXPECT_EQ(t.codePage(), c.page);
            t.setOrder("nev");
            ASSERT_TRUE(t.seek(upper(c.text)));
            EXPECT_EQ(trim(t.text("nev")), c.text);
        }
        // Clearing the mark first makes sure that the next check sees a mark written by
        // stampCodePage() and not one left over from the loop.
        stampCodePage(table, 0);
        EXPECT_EQ(mark(), 0);
        stampCodePage(table, c.page);
        EXPECT_EQ(mark(), c.stamped);
    }
}

// A mark naming a page the engine cannot translate (a double-byte page, or one iconv lacks): the
// table stays readable, its unknown characters shown as such, but nothing is written into it.
TEST(Table, ATableInACodePageWeCannotConvertIsReadButNotWritten) {
    TempDir dir;
    const std::string table = dir / "idegen.dbf";
    for (auto [mark, page] : std::vector<std::pair<uint8_t, int>>{{0x13, 932}, {0x7A, 936}, {0x68, 895}, {0x98, 10006}}) {
        SCOPED_TRACE(page);
        {
            Session s;
            Cursor& c = s.create(table, {FieldDef::text("kod", 4), FieldDef::text("nev", 10), FieldDef::memo("megj")},
                                 {{"kod", "kod"}});
            // Created in the default page so that the row can be written at all; the foreign mark
            // is patched into the header afterwards. The text has one letter outside ASCII, and
            // that is the one expected to come back as U+FFFD.
            c.append({{"kod", std::string("A1")}, {"nev", std::string("Ab\xC5\x91" "c")}, {"megj", std::string("memo")}});
        }
        {
            std::fstream f(table, std::ios::binary | std::ios::in | std::ios::out);
            f.seekp(29);
            f.put(static_cast<char>(mark));
        }
        std::ifstream in(table, std::ios::binary);
        // A copy of the whole file, compared byte for byte after the refused writes to show that
        // none of them left a trace.
        const std::string before((std::istreambuf_iterator<char>(in)), {});
        Session s;
        Cursor& c = s.open(table);
        EXPECT_EQ(c.codePage(), page);
        c.setOrder("kod");
        ASSERT_TRUE(c.seek("A1"));
        EXPECT_EQ(trim(c.text("nev")), "Ab\xEF\xBF\xBD" "c");   // U+FFFD, not a letter of another page
        EXPECT_EQ(c.text("megj"), "memo");
        const std::vector<std::pair<const char*, std::function<void()>>> writes = {
            {"append", [&] { c.append(); }},
            {"append with values", [&] { c.append({{"kod", std::string("B2")}}); }},
            {"replace", [&] { c.replace("kod", std::string("C3")); }},
            {"memo", [&] { c.replace("megj", std::string("más")); }},
            {"delete", [&] { c.deleteRecord(); }},
            {"buffered", [&] {
                 c.setBuffering(true);
                 c.replace("kod", std::string("D4"));
                 c.tableUpdate(true);
             }},
        };
        for (const auto& [what, write] : writes) {
            SCOPED_TRACE(what);
            try {
                write();
                ADD_FAILURE() << "written";
            } catch (const Error& e) {
                EXPECT_EQ(e.code(), ErrorCode::Unsupported);
                // The message has to name the page, so that the user can tell why the table is
                // read-only.
                EXPECT_NE(std::string(e.what()).find(std::to_string(page)), std::string::npos) << e.what();
            }
        }
        c.tableRevert();
        c.setBuffering(false);
        EXPECT_EQ(c.recordCount(), 1u);
        std::ifstream again(table, std::ios::binary);
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), {}), before);
        // The table is let go before it is stamped and before the next round creates it again
        // under the same name.
        s.closeAll();
        // Nor are tables made or stamped in such a page.
        EXPECT_THROW(stampCodePage(table, page), Error);
        TableOptions o;
        o.codePage = page;
        EXPECT_THROW(s.create(dir / "uj", {FieldDef::text("kod", 4)}, {}, "", o), Error);
    }
}

TEST(Values, DatesAndNumbers) {
    EXPECT_EQ(Date{}.text(), "    .  .  ");
    EXPECT_EQ((Date{2026, 1, 5}).text(), "2026.01.05");
    EXPECT_EQ(Date::parse("2024.02.29"), (Date{2024, 2, 29}));
    EXPECT_FALSE(Date::parse("2023.02.29"));
    // Blank text is a valid empty date, unlike the impossible February 29 of 2023, which yields no
    // value.
    EXPECT_EQ(Date::parse("    .  .  "), Date{});
    // December 27, 2026 is a Sunday, which counts as 7.
    EXPECT_EQ((Date{2026, 12, 27}).dayOfWeek(), 7);
    EXPECT_EQ((Date{2026, 12, 31}).addDays(1), (Date{2027, 1, 1}));
    EXPECT_EQ(formatNumber(3.5, 6, 2), "  3.50");
    // Seven digits do not fit a width of 6, so the field fills with asterisks instead of showing a
    // shortened number.
    EXPECT_EQ(formatNumber(1234567, 6, 0), "******");
    EXPECT_EQ(upper("árvíztűrő őű"), "ÁRVÍZTŰRŐ ŐŰ");
}

// Index pages and journals carry CRC-32C. The fast path must give the plain definition's sum at
// every length and alignment, or the files written before would all read as damaged.
TEST(Checksum, FastPathAgreesWithTheDefinition) {
    // CRC-32C one bit at a time, lowest bit first, starting from all ones and inverted at the end.
    // No bytes at all give 0.
    auto plain = [](const unsigned char* p, size_t n) {
        uint32_t c = ~0u;
        for (size_t i = 0; i < n; ++i) {
            c ^= p[i];
            for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0x82F63B78u : c >> 1;
        }
        return ~c;
    };
    // The published check value for these nine digits. It ties crc32c() to the standard, not just
    // to the loop above.
    EXPECT_EQ(crc32c("123456789", 9), 0xE3069283u);
    std::mt19937 rng(7);
    std::vector<unsigned char> bytes(20000);
    for (auto& b : bytes) b = static_cast<unsigned char>(rng());
    // Lengths cluster around 8 and 4080 to catch errors at block edges, and the offsets shift the
    // start off alignment. The furthest read ends at 5 + 19990 = 19995, within the 20000 bytes.
    for (size_t n : {0, 1, 7, 8, 4079, 4080, 4081, 4092, 8188, 12241, 19990})
        for (size_t at : {0, 1, 5}) EXPECT_EQ(crc32c(bytes.data() + at, n), plain(bytes.data() + at, n)) << n << " at " << at;
}
