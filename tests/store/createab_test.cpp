// A new data set, read back by an independent DBF reader and walked through its tags.
#include "store/createab.h"
#include "store/folders.h"
#include "store/schema.h"
#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

using namespace storetest;

namespace {

// The layout a new data set must have, field by field: name:type+width(.decimals).
const std::vector<std::pair<std::string, std::string>> kLayout = {
    {"cegall2", "cverzio:C3 belep:N2 bdat:D"},
    {"bevall", "bkod:C10 btipus:C15 bnev:M brnev:C100"},
    {"adonem", "ankod:C3 annev:C100 bkod:C10"},
    {"gyak", "gyakkod:C5 ankod:C3 gynev:C100 gytip:N1 bnap:N2"},
    {"gynap", "gyakkod:C5 gydat:D"},
    {"unnepn", "unap:D"},
    {"munkan", "mnap:D"},
    {"ugyint", "ugyintkod:C3 ugyintnev:C50 ugyintasz:C10 ugyinttaj:C9"},
    {"ugyfel", "ukod:C3 unev:C100 uasz:C11 ukapu:C15"},
    {"ugyak", "ukod:C3 gyakkod:C5"},
    {"bforg",
     "sszam:N6 ukod:C3 ubnev:C50 bkod:C10 datum:D megn:C100 igaz:C15 kesz:L keszukod:C3 keszdat:D "
     "ell:L ellukod:C3 elldat:D elk:L elkukod:C3 elkdat:D nyugta:L nyugtaukod:C3 nyugtadat:D m2m:C30 "
     "hiba:L hibaukod:C3 hibadat:D javit:L javitukod:C3 javitdat:D ny:L nyukod:C3 nydat:D "
     "posta:L postaukod:C3 postadat:D nemkell:L nemkelluko:C3 nemkelldat:D nyment:C254 bevment:C254 "
     "kovsszam:N6 elsszam:N6 megj:M"},
    {"bforgan", "sszam:N6 ankod:C3"},
    {"kodok", "fsszam:N6 knyment:C100 kbevment:C100"},
    {"mbforg", "sszam:N6 ukod:C3 ubnev:C50 bkod:C10 datum:D megn:C100 sszam2:N6"},
    {"mbforgan", "sszam:N6 ankod:C3"},
};

// Tag names in the order they must have in each index file. kodok is listed with no tags because
// it belongs to the container all the same; cegall2 is left out because it does not. The map's key
// order is also what the sorted container list is compared with.
const std::map<std::string, std::string> kTags = {
    {"bevall", "bkod nagynev"},
    {"adonem", "ankod nagynev"},
    {"gyak", "gyakkod ankod"},
    {"gynap", "gyakkod gydat gydatkod gykoddat"},
    {"unnepn", "unap"},
    {"munkan", "mnap"},
    {"ugyint", "ugyintkod nagynev"},
    {"ugyfel", "ukod nagynev"},
    {"ugyak", "ukod gyakkod ugyakkod"},
    {"bforg", "sszam ukod nagynev nevbd bkod bkodud datum datumud kesz ell elk nyugta hiba javit ny posta nemkell"},
    {"bforgan", "sszam ankod"},
    {"kodok", ""},
    {"mbforg", "sszam ukod nagynev bkod datum"},
    {"mbforgan", "sszam ankod"},
};

// Splits at white space, so an empty string gives an empty vector; the tagless kodok entry relies
// on that.
std::vector<std::string> words(const std::string& s) {
    std::istringstream in(s);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// "bkod:C10" -> "BKOD C 10 0", as dbfread prints a field.
std::string fieldLine(const std::string& def) {
    // Each layout entry must contain a colon with a type letter right after it, since neither is
    // checked here.
    const size_t colon = def.find(':');
    std::string name = def.substr(0, colon);
    for (auto& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    const char type = def[colon + 1];
    std::string size = def.substr(colon + 2);
    // L, D and M entries carry no width in the layout and take the fixed ones of the DBF format; C
    // and N start at 0 and get theirs from the digits that follow the type letter.
    int width = type == 'L' ? 1 : type == 'D' ? 8 : type == 'M' ? 10 : 0;
    int dec = 0;
    if (!size.empty()) {
        const size_t dot = size.find('.');
        // Without a dot the whole text is the width: "100" gives 100 and 0 decimals, while "8.2"
        // would give 8 and 2.
        width = std::stoi(size.substr(0, dot));
        if (dot != std::string::npos) dec = std::stoi(size.substr(dot + 1));
    }
    return name + " " + type + " " + std::to_string(width) + " " + std::to_string(dec);
}

// Builds the reader's whole output in its order: one line per field, then the rows, then the count
// of deleted records. The result is compared as a vector, so a field in the wrong place fails just
// like a missing one.
std::vector<std::string> expectedRead(const std::string& layout, const std::vector<std::string>& rows) {
    std::vector<std::string> out;
    for (const auto& f : words(layout)) out.push_back(fieldLine(f));
    out.insert(out.end(), rows.begin(), rows.end());
    out.push_back("deleted 0");
    return out;
}

const db::Date kToday{2026, 1, 5};

}  // namespace

TEST(Createab, IndependentReaderSeesEveryTableFieldAndSeed) {
    if (!haveDbfread()) GTEST_SKIP() << "Debian's python3-dbfread is not installed";
    TempDir dir;
    db::Session s;
    store::createab(s, dir.path(), "128", kToday);
    EXPECT_TRUE(s.containerOpen());
    EXPECT_TRUE(s.aliases().empty());

    for (const auto& [table, layout] : kLayout) {
        std::vector<std::string> rows;
        // Only two tables start with a row: cegall2 with version, zero counter and creation date,
        // and kodok with the number 1 and two empty texts. The others must come out with no rows
        // at all.
        if (table == "cegall2") rows = {"128|0|2026-01-05"};
        if (table == "kodok") rows = {"1||"};
        EXPECT_EQ(dbfread(dir, dir / (table + ".dbf")), expectedRead(layout, rows)) << table;
    }

    // Memo files beside the two tables with memo fields only, no index of kodok or cegall2.
    for (const auto& [table, layout] : kLayout) {
        EXPECT_EQ(std::filesystem::exists(dir / (table + ".fpt")), table == "bevall" || table == "bforg") << table;
        EXPECT_EQ(std::filesystem::exists(dir / (table + ".cdx")), table != "kodok" && table != "cegall2") << table;
    }
}

TEST(Createab, FortyFiveTagsAndTheContainer) {
    TempDir dir;
    db::Session s;
    store::createab(s, dir.path(), "128", kToday);

    // The order in which the container lists its tables is not part of the test, so it is sorted
    // to match the key order of kTags.
    std::vector<std::string> inContainer = s.containerTables();
    std::sort(inContainer.begin(), inContainer.end());
    std::vector<std::string> want;
    for (const auto& [table, tags] : kTags) want.push_back(table);
    EXPECT_EQ(inContainer, want);   // fourteen, cegall2 not among them

    size_t total = 0;
    for (const auto& [table, tags] : kTags) {
        // Compared in order, so a tag created at another position fails even when the set of names
        // is right.
        EXPECT_EQ(tagNames(dir / (table + ".dbf")), words(tags)) << table;
        total += words(tags).size();
    }
    EXPECT_EQ(total, 45u);
    EXPECT_EQ(store::dataSetTagCount(), 45);

    // The prepared returns are ordered like the register.
    std::map<std::string, std::string> bforg;
    // The text before the equals sign is the tag's name and the whole text is kept as the value. A
    // tag of mbforg must therefore match its namesake in bforg to the last character, and a name
    // unknown to bforg meets an empty string and fails.
    for (const auto& t : tagsOf(dir / "bforg.dbf")) bforg[t.substr(0, t.find('='))] = t;
    for (const auto& t : tagsOf(dir / "mbforg.dbf")) EXPECT_EQ(t, bforg[t.substr(0, t.find('='))]);
}

TEST(Createab, RegisterTagsSortAsTheFormsExpect) {
    TempDir dir;
    {
        db::Session s;
        store::createab(s, dir.path(), "128", kToday);
    }
    db::Session s;
    db::Cursor& c = s.open(dir / "bforg");
    struct Row {
        int sszam;
        const char* name;
        db::Date datum;
        bool kesz;
        db::Date keszdat;
    };
    // The rows are chosen so that each tag gives a different order. For kesz, rows 2 and 5 are
    // unset, with the empty date of 2 ahead of 2019-02-01; of the set ones, 3 has no date, then
    // come 4 (2019-01-15) and 1 (2019-03-01).
    const std::vector<Row> rows = {
        {1, "Bela bt", {2020, 1, 5}, true, {2019, 3, 1}},
        {2, "anna kft", {2019, 12, 1}, false, {}},
        {3, "Bela bt", {2019, 2, 20}, true, {}},
        {4, "anna kft", {2019, 3, 20}, true, {2019, 1, 15}},
        {5, "Cecil", {2019, 7, 1}, false, {2019, 2, 1}},
    };
    // The tags were made while the table was empty, so these appends test that the index is kept
    // up row by row, not that it can be built over finished data.
    for (const auto& r : rows) {
        c.append();
        c.replace({{"sszam", double(r.sszam)},
                   {"ubnev", std::string(r.name)},
                   {"bkod", std::string("08")},
                   {"datum", r.datum},
                   {"kesz", r.kesz},
                   {"keszdat", r.keszdat}});
    }
    // Walks the table from top to end in the order of one tag and collects sszam. An empty table
    // would give an empty list, because goTop then returns false.
    auto order = [&](const char* tag) {
        c.setOrder(tag);
        std::vector<int> out;
        for (bool ok = c.goTop(); ok; ok = c.skip()) out.push_back(static_cast<int>(c.number("sszam")));
        return out;
    };
    // Unset status first, then by status date, an empty date before the dated ones.
    EXPECT_EQ(order("kesz"), (std::vector<int>{2, 5, 3, 4, 1}));
    // Names compared upper-cased, then the date in calendar order across the year end.
    EXPECT_EQ(order("nagynev"), (std::vector<int>{4, 2, 3, 1, 5}));
    // Row 1 is dated 2020-01-05 and comes last; a key that began with the month would put it
    // first.
    EXPECT_EQ(order("datum"), (std::vector<int>{3, 4, 5, 2, 1}));
    EXPECT_EQ(order("sszam"), (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST(Createab, OverwritesAnEarlierDataSetWhateverTheLetterCase) {
    TempDir dir;
    {
        db::Session s;
        store::createab(s, dir.path(), "113", db::Date{2020, 2, 2});
        db::Cursor& c = s.open(dir / "bforg");
        c.append();
        // This row is the mark of the old data set: the count of 0 below shows that the table was
        // made anew and not just reopened.
        c.replace("ukod", std::string("001"));
    }
    // Only the case of the names changes. Where the file system tells case apart, creating
    // cegall2.dbf without looking for such a variant would leave both files in the folder.
    std::filesystem::rename(dir / "cegall2.dbf", dir / "CEGALL2.DBF");
    std::filesystem::rename(dir / "bforg.dbf", dir / "Bforg.DBF");

    db::Session s;
    store::createab(s, dir.path(), "128", kToday);
    s.closeContainer();
    EXPECT_EQ(s.open(dir / "bforg").count(), 0u);
    db::Cursor& st = s.open(dir / "cegall2");
    EXPECT_EQ(st.count(), 1u);
    EXPECT_EQ(st.text("cverzio"), "128");
    EXPECT_EQ(st.date("bdat"), kToday);
    int dbfs = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        if (e.path().extension() == ".dbf" || e.path().extension() == ".DBF") ++dbfs;
    // Fourteen tables of the container and cegall2 make 15; a leftover CEGALL2.DBF or Bforg.DBF
    // would raise the count.
    EXPECT_EQ(dbfs, 15);   // no second copy under another case
}

TEST(Folders, NamesAndCaseInsensitiveLookups) {
    // A folder name is the company code and the last two characters of the four-character year:
    // 2019 gives "19", 2000 gives "00", and year 7 is padded to "   7", so its folder keeps a
    // blank and ends in " 7".
    struct Case {
        const char* code;
        int year;
        const char* folder;
    } cases[] = {{"001", 2019, "/p/00119/"}, {"999", 2000, "/p/99900/"}, {"042", 1999, "/p/04299/"}, {"001", 7, "/p/001 7/"}};
    for (const auto& c : cases) EXPECT_EQ(store::dataFolder("/p/", c.code, c.year), c.folder) << c.year;
    EXPECT_EQ(store::year4(7), "   7");

    TempDir dir;
    // Writes a one-byte file for each expected index except ugyak.cdx, which shows that the
    // lookups go by name and never need a valid index inside.
    for (const auto& f : store::entryIndexFiles()) {
        std::string name = f;
        if (f == "bforg.cdx") name = "BFORG.CDX";
        if (f == "ugyak.cdx") continue;
        std::ofstream(dir / name) << "x";
    }
    EXPECT_EQ(store::missingIndexFiles(dir.path()), std::vector<std::string>{"ugyak.cdx"});
    // The path returned has the spelling found on disk, not the one asked for, so it can be opened
    // where case matters.
    EXPECT_EQ(store::findIn(dir.path(), "Bforg.cdx"), dir / "BFORG.CDX");
    // BFORG.CDX is present, so this also shows that the whole name is compared and not just its
    // ending.
    EXPECT_FALSE(store::hasFile(dir.path(), "mbforg.cdx"));
}
