// Writes the fuzz target's seed inputs: valid tables made by the engine itself (memo, tags,
// Hungarian text, deleted rows, a tree of several levels) and, when a folder of tables written by
// other programs is named, those too.
//
//   fuzz_tables_seeds OUTPUT_FOLDER [FOREIGN_TABLES_FOLDER]
#include "fuzz_input.h"

#include "db/db.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace db;
namespace fs = std::filesystem;

namespace {

// The makers rely on the length of this list: codePage852 reads the first eight names, and clients
// uses the index as a month, so a thirteenth name would give month 13.
const std::vector<std::string> kNames = {
    "Árvíztűrő tükörfúrógép Kft.", "Öreg Ödön", "Szűcs Ügyvédi Iroda", "Kovács és Társa Bt.", "Éder Éva",
    "Üveges Ábel", "Őri Őrs", "Lengyel Lőrinc", "Gál Gábor", "Íjász Ilona", "Zöld Zoltán", "Nagy Anna",
};

// Folds ASCII letters only, so the result does not depend on the locale and other bytes of the
// extension stay as they are.
std::string lowerExtension(const fs::path& p) {
    std::string e = p.extension().string();
    for (auto& ch : e)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return e;
}

// Needs only the table's path, because fromFiles finds the companions by its stem. It also sets or
// clears MemoDbt to match the memo file found, so callers need not pass that bit.
void pack(const std::string& table, uint8_t options, const std::string& out) {
    fuzzin::Parts p = fuzzin::fromFiles(table, options);
    std::string bytes = fuzzin::join(p);
    std::ofstream f(out, std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream bad too, so this one test covers opening and writing; main
    // turns the exception into exit code 1.
    if (!f) throw std::runtime_error("cannot write " + out);
}

void clients(const std::string& path) {
    Session s;
    Cursor& c = s.create(path,
                         {FieldDef::text("ukod", 3), FieldDef::text("unev", 40), FieldDef::number("sszam", 6),
                          FieldDef::number("osszeg", 10, 2), FieldDef::logical("kesz"), FieldDef::date("datum"),
                          FieldDef::memo("megj")},
                         {{"ukod", "ukod"},
                          {"nagynev", "UPPER(unev)"},
                          {"sszam", "sszam"},
                          {"datum", "datum"},
                          {"kesz", "IIF(kesz,\"2\",\"1\")+DTOC(datum)+ukod"},
                          {"osszeg", "STR(osszeg,12,2)"}});
    for (size_t i = 0; i < kNames.size(); ++i) {
        char code[8];
        // Multiplying by 7 modulo 13 gives distinct codes out of row order (000, 007, 001, 008 and
        // so on), so the ukod tag has to order the rows differently from the table.
        std::snprintf(code, sizeof code, "%03zu", (i * 7) % 13);
        c.append();
        // The values cover both signs and the empty cases. The amount is -61.76 at i = 4 and
        // 1172.80 at i = 5, rows 4, 8 and 12 have an empty date, and rows 5 and 10 an empty memo.
        // Day 28 exists in every month.
        c.replace({{"ukod", std::string(code)},
                   {"unev", kNames[i]},
                   {"sszam", static_cast<double>(100 - i * 3)},
                   {"osszeg", static_cast<double>(i) * 1234.56 - 5000},
                   {"kesz", i % 3 == 0},
                   {"datum", i % 4 == 3 ? Date{} : Date{2019 + static_cast<int>(i % 3), 1 + static_cast<int>(i), 28}},
                   {"megj", i % 5 == 4 ? std::string() : kNames[i] + std::string(i * 20, i % 2 ? '-' : ' ') + "vége"}});
    }
    c.go(3);
    c.deleteRecord();
    c.go(8);
    c.deleteRecord();
    // A rolled-back change leaves memo blocks past the committed end.
    s.begin();
    // Row 5 was given an empty memo above (i = 4), so the rollback has to bring back emptiness and
    // not an earlier text.
    c.go(5);
    c.replace("megj", std::string("visszavont módosítás"));
    s.rollback();
}

void manyRows(const std::string& path) {
    Session s;
    Cursor& c = s.create(path, {FieldDef::text("nev", 100), FieldDef::number("ssz", 5)}, {{"nev", "UPPER(nev)"}});
    // Keys of 100 characters fit fewer than 41 times into a 4 KiB index page, so 130 rows need
    // several leaves and an internal page above them.
    for (int i = 0; i < 130; ++i) {
        c.append();
        // 37 and 130 share no factor, so the suffix takes each number from 0 to 129 once (0, 37,
        // 74, 111, 18 and so on) and no two keys are equal.
        c.replace({{"nev", kNames[static_cast<size_t>(i) % kNames.size()] + " " + std::to_string((i * 37) % 130)},
                   {"ssz", static_cast<double>(i)}});
    }
}

void plain(const std::string& path) {
    Session s;
    Cursor& c = s.create(path, {FieldDef::text("kod", 5), FieldDef::number("ertek", 8, 3), FieldDef::date("datum")});
    for (int i = 0; i < 5; ++i) {
        c.append();
        // Steps of 1.125 from -2 (-2, -0.875, 0.25) fit the three decimals exactly, so nothing is
        // rounded when stored.
        c.replace({{"kod", "K" + std::to_string(i)}, {"ertek", i * 1.125 - 2}, {"datum", Date{2026, 2, 1 + i}}});
    }
}

void codePage852(const std::string& path) {
    Session s;
    TableOptions o;
    // Page 852 has the Hungarian ő and ű, so the names can be stored in it without loss.
    o.codePage = 852;
    Cursor& c = s.create(path, {FieldDef::text("nev", 30), FieldDef::memo("leiras")}, {{"nagynev", "UPPER(nev)"}}, "",
                         o);
    for (int i = 0; i < 4; ++i) {
        c.append();
        c.replace({{"nev", kNames[static_cast<size_t>(i)]}, {"leiras", kNames[static_cast<size_t>(i + 4)]}});
    }
}

// Overwrites the code page byte of the header, at offset 29, and converts no text. Opening for
// both reading and writing keeps the file's contents, where writing alone would empty it. Callers
// run it after the maker has returned and its session has ended.
void markAs(const std::string& path, uint8_t mark) {
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(29);
    f.put(static_cast<char>(mark));
}

// The Hungarian DOS mark of code page 852, as other programs write it.
void codePage852Hungarian(const std::string& path) {
    codePage852(path);
    markAs(path, 0x22);
}

// A double-byte page the engine reads but never writes.
void unconvertiblePage(const std::string& path) {
    // The text in these rows is plain ASCII, so changing the mark leaves no accented letters
    // behind in the wrong encoding.
    plain(path);
    markAs(path, 0x13);
}

void emptyTable(const std::string& path) {
    Session s;
    s.create(path, {FieldDef::text("kod", 3), FieldDef::memo("szoveg"), FieldDef::logical("jel")},
             {{"kod", "kod"}, {"jel", "IIF(jel,\"I\",\"N\")+kod"}});
}

void allDeleted(const std::string& path) {
    Session s;
    Cursor& c = s.create(path, {FieldDef::text("kod", 4), FieldDef::date("datum")}, {{"datum", "DTOC(datum)+kod"}});
    for (int i = 0; i < 3; ++i) {
        c.append();
        c.replace({{"kod", std::string("D") + std::to_string(i)}, {"datum", Date{2025, 12, 29 + i}}});
        // Each row is filled before it is deleted, so the table ends with three rows of real data,
        // dated 29 to 31 December, and no live one.
        c.deleteRecord();
    }
}

void restructured(const std::string& path) {
    Session s;
    Cursor& c = s.create(path, {FieldDef::text("kod", 3), FieldDef::number("db", 4)}, {{"kod", "kod"}});
    for (int i = 0; i < 3; ++i) {
        c.append();
        c.replace({{"kod", "R" + std::to_string(i)}, {"db", static_cast<double>(i)}});
    }
    // Rows and tag exist before the structure changes, so both steps work on a filled table, and
    // the first widens the field the tag is built on. The memo field arrives last, and only row 2
    // gets a text in it.
    c.widenField("kod", 12);
    c.addField(FieldDef::memo("megj"));
    c.go(2);
    c.replace("megj", kNames[2]);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER [FOREIGN_TABLES_FOLDER]\n", argv[0]);
        return 2;
    }
    const std::string out = fs::path(argv[1]).string() + "/";
    const std::string work = out + ".work/";
    try {
        fs::create_directories(work);
        struct Maker {
            const char* name;
            void (*make)(const std::string&);
            uint8_t options;
        };
        // The option bits travel in the seed's head and choose the steps run on it. Each entry
        // sets FixChecksums, so mutated copies get past the checksums until a mutation clears that
        // bit.
        const Maker makers[] = {
            {"ugyfel", clients, fuzzin::FixChecksums},
            {"ugyfel_tx", clients, fuzzin::FixChecksums | fuzzin::InTransaction | fuzzin::Reindex},
            {"sok", manyRows, fuzzin::FixChecksums},
            {"egyszeru", plain, fuzzin::FixChecksums | fuzzin::Buffered},
            {"kodlap852", codePage852, fuzzin::FixChecksums | fuzzin::OpenExclusive},
            {"kodlap852_magyar", codePage852Hungarian, fuzzin::FixChecksums | fuzzin::InTransaction},
            {"kodlap932", unconvertiblePage, fuzzin::FixChecksums},
            {"ures", emptyTable, fuzzin::FixChecksums | fuzzin::Reindex},
            {"torolt", allDeleted, fuzzin::FixChecksums | fuzzin::Buffered | fuzzin::InTransaction},
            {"atalakitott", restructured, fuzzin::FixChecksums},
        };
        for (const auto& m : makers) {
            // Each table starts in an empty folder, so files left by an earlier maker or an
            // interrupted run cannot be packed with it.
            fs::remove_all(work);
            fs::create_directories(work);
            const std::string table = work + m.name + ".dbf";
            m.make(table);
            // The maker's own session ended when it returned, so the files are read here after it
            // has let go of them.
            pack(table, m.options, out + m.name + ".seed");
            if (std::string(m.name) == "ugyfel") {
                // The same table without its index file: the tags are rebuilt from the table.
                removeIndex(table);
                // With no .cdx to find, fromFiles leaves the index part empty.
                pack(table, m.options, out + "ugyfel_cdx_nelkul.seed");
            }
        }
        fs::remove_all(work);
        int foreign = 0;
        // A second argument that is not a folder is passed over without an error, and the count
        // printed at the end stays 0.
        if (argc > 2 && fs::is_directory(argv[2])) {
            for (const auto& e : fs::directory_iterator(argv[2])) {
                if (lowerExtension(e.path()) != ".dbf") continue;
                // The prefix keeps these seeds from overwriting the makers' own when a foreign
                // table has the same name.
                pack(e.path().string(), fuzzin::FixChecksums, out + "idegen_" + e.path().stem().string() + ".seed");
                ++foreign;
            }
        }
        std::printf("seeds written to %s (%d from other programs)\n", out.c_str(), foreign);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "seed tables could not be made: %s\n", e.what());
        return 1;
    }
    return 0;
}
