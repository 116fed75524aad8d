// Our files against independent DBF tools: Debian's python3-dbfread reads what we write,
// python3-dbf writes the dBase III, FoxPro and Visual FoxPro tables we must read.
#include "db/db.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace db;
using dbtest::TempDir;
using dbtest::trim;

namespace {

// A nonzero exit is recorded as a failure together with the script's output, but the test does not
// stop there: the output is still returned, so the caller's own comparison runs as well.
std::string python(const TempDir& dir, const std::string& script) {
    std::string out;
    EXPECT_EQ(dbtest::runPython(dir, script, &out), 0) << out;
    return out;
}

}  // namespace

TEST(Interop, DbfreadReadsOurTablesAndMemos) {
    if (!dbtest::havePython()) GTEST_SKIP() << "python3-dbfread / python3-dbf are not installed";
    TempDir dir;
    {
        // The session sits in its own block so that it is destroyed, and its tables closed, before
        // the script opens the same files.
        Session s;
        Cursor& c = s.create(dir / "bevall",
                             {FieldDef::text("bkod", 10), FieldDef::text("brnev", 40), FieldDef::number("db", 6),
                              FieldDef::number("osszeg", 9, 2), FieldDef::logical("kesz"), FieldDef::date("datum"),
                              FieldDef::memo("bnev")},
                             {{"bkod", "bkod"}, {"nagynev", "UPPER(brnev)"}});
        c.append();
        c.replace({{"bkod", std::string("2608A")},
                   {"brnev", std::string("Áfa bevallás – őszi")},
                   {"db", 12.0},
                   {"osszeg", 1500.25},
                   {"kesz", true},
                   {"datum", Date{2026, 9, 20}},
                   {"bnev", std::string("Általános forgalmi adó bevallás, hosszú név ŐŰ")}});
        c.append();
        // This row is deleted right away. dbfread keeps deleted rows apart from the live ones, so
        // it must be missing from the row lines below and show up only in the "deleted 1" count.
        c.replace("bkod", std::string("törölt"));
        c.deleteRecord();
        // Only the key is filled in here, to show how blank values look from outside: the text
        // column reads as an empty string, while the number, logical, date and memo columns each
        // read as None.
        c.append();
        c.replace("bkod", std::string("2658"));
    }
    // The path is joined first, since / binds tighter than +, and then spliced into the script
    // between its quotes. The encoding printed is the one dbfread derives from the table header,
    // so it tests our code page mark too.
    std::string out = python(dir, R"(
import dbfread
t = dbfread.DBF(')" + dir / "bevall.dbf" + R"(', load=True)
print(t.encoding)
for f in t.fields:
    print(f.name, f.type, f.length, f.decimal_count)
for r in t.records:
    print('|'.join(str(r[k]) for k in r))
print('deleted', len(t.deleted))
)");
    std::vector<std::string> lines;
    // Splits at newlines without adding an empty last line: "a\nb\n" gives "a" at 0 and "b" at 2,
    // then at becomes 4, the size, and the loop ends. A last line without a newline is taken to
    // the end of the output.
    for (size_t at = 0; at < out.size();) {
        size_t nl = out.find('\n', at);
        lines.push_back(out.substr(at, nl - at));
        at = nl == std::string::npos ? out.size() : nl + 1;
    }
    // Lengths are those stored in each row, so the memo column shows the 10 characters of its
    // reference, not the length of its text. A number without decimals comes back as an integer,
    // 12 and not 12.0.
    const std::vector<std::string> expected = {
        "cp1250",
        "BKOD C 10 0",
        "BRNEV C 40 0",
        "DB N 6 0",
        "OSSZEG N 9 2",
        "KESZ L 1 0",
        "DATUM D 8 0",
        "BNEV M 10 0",
        "2608A|Áfa bevallás – őszi|12|1500.25|True|2026-09-20|Általános forgalmi adó bevallás, hosszú név ŐŰ",
        "2658||None|None|None|None|None",
        "deleted 1",
    };
    EXPECT_EQ(lines, expected);
}

// Header byte 28's structural index flag would send other programs to our index files, which only
// we can read. Our tables leave it clear (a memo table keeps its memo flag, 0x02), and other tools
// read them whole without an index. A table of an older release with the flag set opens with its
// index and loses the flag at its next commit.
TEST(Interop, OurTablesDoNotClaimAStructuralIndex) {
    if (!dbtest::havePython()) GTEST_SKIP() << "python3-dbfread / python3-dbf are not installed";
    TempDir dir;
    {
        Session s;
        Cursor& u = s.create(dir / "ugyfel", {FieldDef::text("ukod", 3), FieldDef::text("unev", 20)},
                             {{"ukod", "ukod"}, {"nagynev", "UPPER(unev)"}});
        u.append({{"ukod", std::string("001")}, {"unev", std::string("Ábel")}});
        Cursor& b = s.create(dir / "bforg", {FieldDef::text("bkod", 5), FieldDef::memo("megj")}, {{"bkod", "bkod"}});
        b.append({{"bkod", std::string("A1")}, {"megj", std::string("Őszi memó")}});
    }
    // Reads byte 28 straight from each file, then lists the rows through dbfread and again through
    // dbf. One stored row therefore appears twice in the output, once per library. It can be
    // called again after a change, as it looks at the files afresh.
    auto flags = [&] {
        return python(dir, R"(
import dbf, dbfread
for name in ['ugyfel', 'bforg']:
    path = ')" + dir.path() + R"(' + name + '.dbf'
    with open(path, 'rb') as f:
        flag = f.read()[28]
    rows = [' '.join(str(v).strip() for v in r.values()) for r in dbfread.DBF(path)]
    t = dbf.Table(path)
    t.open(mode=dbf.READ_ONLY)
    rows += [' '.join(str(v).strip() for v in r) for r in t]
    t.close()
    print(name, flag, '|'.join(rows))
)");
    };
    EXPECT_EQ(flags(), "ugyfel 0 001 Ábel|001 Ábel\nbforg 2 A1 Őszi memó|A1 Őszi memó\n");

    // As the older release wrote them.
    for (const auto& [name, flag] : {std::pair{"ugyfel", '\x01'}, std::pair{"bforg", '\x03'}}) {
        // Opening for both input and output keeps the contents; output alone would truncate the
        // table. The stream closes at the end of each round, so the byte is on file before the
        // table is opened below.
        std::fstream f(dir / (std::string(name) + ".dbf"), std::ios::binary | std::ios::in | std::ios::out);
        f.seekp(28);
        // The memo table gets 3, its memo flag 2 plus the index flag 1; the other has no memo and
        // gets just 1.
        f.put(flag);
    }
    for (const char* name : {"ugyfel", "bforg"}) {
        SCOPED_TRACE(name);
        Session s;
        Cursor& c = s.open(dir / name);
        EXPECT_FALSE(c.indexWasRebuilt());
        c.setOrder(c.tags().front().name);
        ASSERT_TRUE(c.seek(std::string(name) == "ugyfel" ? "001" : "A1"));
        // No transaction is open, so this change commits by itself, which is what takes the flag
        // from 1 to 0 and from 3 to 2. It also changes the indexed key, so the index has to
        // follow.
        c.replace(c.fields().front().name, std::string(name) == "ugyfel" ? std::string("002") : std::string("B2"));
    }
    EXPECT_EQ(flags(), "ugyfel 0 002 Ábel|002 Ábel\nbforg 2 B2 Őszi memó|B2 Őszi memó\n");
    Session s;
    Cursor& c = s.open(dir / "ugyfel");
    // The index must still be accepted after the flag is gone, and must find the row under its new
    // key.
    EXPECT_FALSE(c.indexWasRebuilt());
    c.setOrder("ukod");
    EXPECT_TRUE(c.seek("002"));
}

TEST(Interop, WeReadTablesWrittenByAnotherTool) {
    if (!dbtest::havePython()) GTEST_SKIP() << "python3-dbfread / python3-dbf are not installed";
    TempDir dir;
    // The long memo is 14 characters times 40, 560 bytes in cp1250, so it does not fit in one
    // 512-byte dBase III block. The last table is written in cp852 and then has header byte 29,
    // its code page mark, zeroed. The raw string hands \0 to Python as an escape.
    python(dir, R"(
import dbf, datetime
for kind in ['db3', 'fp', 'vfp']:
    t = dbf.Table(')" + dir.path() + R"(t_' + kind, 'name C(20); num N(8,2); flag L; day D; note M',
                  dbf_type=kind, codepage='cp1250')
    t.open(mode=dbf.READ_WRITE)
    t.append(('Árvíztűrő Ödön', 12.5, True, datetime.date(2026, 1, 5), 'hosszú memó ő ' * 40))
    t.append(('Második', -3, False, None, ''))
    t.append(('Törölt', 1, False, None, 'x'))
    dbf.delete(t[2])
    t.close()
t = dbf.Table(')" + dir.path() + R"(nomark', 'vkod C(3); vnev C(20)', dbf_type='db3', codepage='cp852')
t.open(mode=dbf.READ_WRITE)
t.append(('001', 'Kovács Ágnes'))
t.close()
with open(')" + dir.path() + R"(nomark.dbf', 'r+b') as f:
    f.seek(29)
    f.write(b'\0')
)");
    for (const char* kind : {"t_db3", "t_fp", "t_vfp"}) {
        SCOPED_TRACE(kind);
        Session s;
        Cursor& c = s.open(dir / kind);
        ASSERT_EQ(c.fields().size(), 5u);
        EXPECT_EQ(c.fields()[1].type, FieldType::Numeric);
        EXPECT_EQ(c.fields()[1].decimals, 2);
        EXPECT_EQ(c.fields()[4].type, FieldType::Memo);
        EXPECT_EQ(c.count(), 2u);   // the deleted row is invisible
        ASSERT_TRUE(c.goTop());
        EXPECT_EQ(trim(c.text("name")), "Árvíztűrő Ödön");
        EXPECT_DOUBLE_EQ(c.number("num"), 12.5);
        EXPECT_TRUE(c.logical("flag"));
        EXPECT_EQ(c.date("day"), (Date{2026, 1, 5}));
        std::string memo;
        for (int i = 0; i < 40; ++i) memo += "hosszú memó ő ";
        // Both sides are trimmed because the repeated text itself ends in a space.
        EXPECT_EQ(trim(c.text("note")), trim(memo));
        ASSERT_TRUE(c.skip());
        EXPECT_EQ(trim(c.text("name")), "Második");
        EXPECT_DOUBLE_EQ(c.number("num"), -3);
        EXPECT_TRUE(c.date("day").empty());
        EXPECT_EQ(trim(c.text("note")), "");
        // The third stored row is deleted, so the walk ends after the second.
        EXPECT_FALSE(c.skip());
    }
    // A DOS program's table in code page 852 without a mark is read as it is (wrongly); stamped
    // with 852 its text is translated. Appending it into one of ours goes by field name.
    {
        // This session ends before the file is stamped; the later open then reads the new mark.
        Session s;
        Cursor& raw = s.open(dir / "nomark");
        EXPECT_EQ(raw.codePage(), 0);
        EXPECT_NE(trim(raw.text("vnev")), "Kovács Ágnes");
    }
    stampCodePage(dir / "nomark.dbf", 852);
    Session s;
    Cursor& dos = s.open(dir / "nomark");
    EXPECT_EQ(dos.codePage(), 852);
    EXPECT_EQ(trim(dos.text("vnev")), "Kovács Ágnes");
    Cursor& own = s.create(dir / "ugyfel", {FieldDef::text("vkod", 3), FieldDef::text("vnev", 10)}, {{"vkod", "vkod"}});
    EXPECT_EQ(own.appendFrom(dos), 1u);
    own.goTop();
    // The source column is 20 wide and ours 10, so the 12-character name is cut to 10. Width
    // counts characters in the table's code page: the result takes 12 bytes as UTF-8, yet fits.
    EXPECT_EQ(own.text("vnev"), "Kovács Ágn");
}

// Every mark of code page 852 (the Czech, Hungarian and East European DOS ones) is read as 852, and
// what we write into such a table stays 852 for the other tool.
TEST(Interop, TablesMarkedWithAnyCodePage852IdReadAndWriteAs852) {
    if (!dbtest::havePython()) GTEST_SKIP() << "python3-dbfread / python3-dbf are not installed";
    TempDir dir;
    // The letters ő and ű are in code page 852 but not in 437 or 850, so reading with one of those
    // would not give this text back.
    const std::string company = "Árvíztűrő Tükörfúrógép Kft.";
    for (int mark : {0x1F, 0x22, 0x64}) {
        SCOPED_TRACE(mark);
        const std::string name = "m" + std::to_string(mark);
        python(dir, R"(
import dbf
t = dbf.Table(')" + dir.path() + name + R"(', 'vkod C(3); vnev C(40)', dbf_type='db3', codepage=)" +
                        std::to_string(mark) + R"()
t.open(mode=dbf.READ_WRITE)
t.append(('001', ')" + company + R"('))
t.close()
)");
        {
            Session s;
            Cursor& c = s.open(dir / name);
            EXPECT_EQ(c.codePage(), 852);
            ASSERT_TRUE(c.goTop());
            EXPECT_EQ(trim(c.text("vnev")), company);
            c.append({{"vkod", std::string("002")}, {"vnev", std::string("Őrségi Ügyvédi Iroda")}});
        }
        // The encoding is forced to cp852, so the text comes out right only if the stored bytes
        // are 852, whatever dbfread makes of the mark. Byte 29 is printed to show that our append
        // left the original mark, for example 31 for 0x1F, and did not put another 852 mark in its
        // place.
        std::string out = python(dir, R"(
import dbfread
t = dbfread.DBF(')" + dir / name + R"(.dbf', encoding='cp852')
with open(')" + dir / name + R"(.dbf', 'rb') as f:
    print(f.read()[29])
for r in t:
    print(r['VKOD'] + '|' + r['VNEV'].rstrip())
)");
        EXPECT_EQ(out, std::to_string(mark) + "\n001|" + company + "\n002|Őrségi Ügyvédi Iroda\n");
    }
}
