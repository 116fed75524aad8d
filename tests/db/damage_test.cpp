// Damaged and foreign files give a clear error or an index rebuild, never a crash or a wrong answer.
#include "db/crc.h"
#include "db/db.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sys/stat.h>

using namespace db;
using dbtest::TempDir;
using dbtest::trim;

namespace {

std::string readAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), {});
}

void writeAll(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

uint16_t le16(const std::string& b, size_t at) {
    return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8));
}
uint16_t be16(const std::string& b, size_t at) {
    return static_cast<uint16_t>((static_cast<unsigned char>(b[at]) << 8) | static_cast<unsigned char>(b[at + 1]));
}

void patch(const std::string& path, size_t offset, const std::string& bytes) {
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(static_cast<std::streamoff>(offset));
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A table of 200 clients with a memo and two tags.
void makeClients(const TempDir& dir) {
    Session s;
    Cursor& c = s.create(dir / "ugyfel", {FieldDef::text("ukod", 3), FieldDef::text("unev", 40), FieldDef::number("db", 5),
                                         FieldDef::date("datum"), FieldDef::memo("megj")},
                         {{"ukod", "ukod"}, {"nagynev", "UPPER(unev)+ukod"}});
    s.begin();
    for (int i = 1; i <= 200; ++i) {
        char code[8];
        std::snprintf(code, sizeof code, "%03d", i);
        c.append();
        c.replace({{"ukod", std::string(code)}, {"unev", "Ügyfél " + std::to_string(1000 - i)}, {"megj", std::string("memó ") + code}});
    }
    s.commit();
}

std::vector<std::string> codesInOrder(Cursor& c, const std::string& tag) {
    c.setOrder(tag);
    std::vector<std::string> out;
    for (bool ok = c.goTop(); ok; ok = c.skip()) out.push_back(c.text("ukod"));
    return out;
}

ErrorCode openError(const std::string& path) {
    try {
        Session s;
        Cursor& c = s.open(path);
        for (bool ok = c.goTop(); ok; ok = c.skip()) c.text("ukod");
    } catch (const Error& e) {
        return e.code();
    }
    return ErrorCode::BadArgument;   // "no error" is not a valid outcome here
}

// An index file's bytes as the engine lays them out: an 8 KiB header (page count at 12; tag
// slots of 128 bytes from 1600 with the key length at 14 and the root page at 16; its CRC32C in
// the last four bytes), then 4 KiB pages: the CRC32C of the rest of the page in bytes 0-3, the
// type at 4 (1 leaf, 2 internal), the tag at 5, the entry count at 6, the next and previous leaf
// at 8 and 12, the page's own number at 20, and from 24 the entries (key and row number; on an
// internal page each followed by its child page).
class IndexImage {
public:
    explicit IndexImage(std::string bytes) : b_(std::move(bytes)) {}
    uint32_t pageCount() const { return get32(12); }
    uint32_t root(int tag) const { return get32(slotOf(tag) + 16); }
    int entrySize(int tag) const { return le16(b_, slotOf(tag) + 14) + 4; }
    uint8_t type(uint32_t page) const { return static_cast<uint8_t>(b_[at(page) + 4]); }
    uint8_t tagOf(uint32_t page) const { return static_cast<uint8_t>(b_[at(page) + 5]); }
    int count(uint32_t page) const { return le16(b_, at(page) + 6); }
    uint32_t next(uint32_t page) const { return get32(at(page) + 8); }
    uint32_t childAt(uint32_t page, int i) const {
        const int es = entrySize(tagOf(page));
        return get32(at(page) + 24 + static_cast<size_t>(i) * static_cast<size_t>(es + 4) + static_cast<size_t>(es));
    }
    uint32_t firstLeaf(int tag) const {
        uint32_t no = root(tag);
        while (type(no) == 2) no = childAt(no, 0);
        return no;
    }
    uint32_t lastLeaf(int tag) const {
        uint32_t no = firstLeaf(tag);
        while (next(no)) no = next(no);
        return no;
    }
    std::vector<uint32_t> pages(uint8_t type) const {
        std::vector<uint32_t> out;
        for (uint32_t no = 2; no < pageCount(); ++no)
            if (this->type(no) == type) out.push_back(no);
        return out;
    }
    void setCount(uint32_t page, uint16_t n) { put16(at(page) + 6, n); }
    void setNext(uint32_t page, uint32_t to) { put32(at(page) + 8, to); }
    void setChild(uint32_t page, int i, uint32_t to) {
        const int es = entrySize(tagOf(page));
        put32(at(page) + 24 + static_cast<size_t>(i) * static_cast<size_t>(es + 4) + static_cast<size_t>(es), to);
    }
    void setTagOf(uint32_t page, uint8_t tag) { b_[at(page) + 5] = static_cast<char>(tag); }
    void setPageCount(uint32_t n) { put32(12, n); }
    void setRoot(int tag, uint32_t page) { put32(slotOf(tag) + 16, page); }
    void setKeyLength(int tag, uint16_t n) { put16(slotOf(tag) + 14, n); }
    // The bytes with every checksum right again, as a writer with a fault would leave them.
    std::string sealed() const {
        std::string b = b_;
        auto putCrc = [&](size_t where, const char* from, size_t n) {
            const uint32_t crc = crc32c(from, n);
            for (int i = 0; i < 4; ++i) b[where + static_cast<size_t>(i)] = static_cast<char>(crc >> (8 * i));
        };
        putCrc(8192 - 4, b.data(), 8192 - 4);
        for (size_t p = 8192; p + 4096 <= b.size(); p += 4096) putCrc(p, b.data() + p + 4, 4096 - 4);
        return b;
    }

private:
    static size_t at(uint32_t page) { return size_t{page} * 4096; }
    static size_t slotOf(int tag) { return 1600 + static_cast<size_t>(tag) * 128; }
    uint32_t get32(size_t i) const {
        auto u = [&](size_t k) { return uint32_t{static_cast<unsigned char>(b_[i + k])}; };
        return u(0) | (u(1) << 8) | (u(2) << 16) | (u(3) << 24);
    }
    void put16(size_t i, uint16_t v) {
        b_[i] = static_cast<char>(v);
        b_[i + 1] = static_cast<char>(v >> 8);
    }
    void put32(size_t i, uint32_t v) {
        for (int k = 0; k < 4; ++k) b_[i + static_cast<size_t>(k)] = static_cast<char>(v >> (8 * k));
    }
    std::string b_;
};

}  // namespace

TEST(Damage, GarbledTableHeadersAreRefused) {
    TempDir dir;
    makeClients(dir);
    const std::string good = readAll(dir / "ugyfel.dbf");
    struct Case {
        const char* what;
        std::function<std::string(std::string)> damage;
    };
    const std::vector<Case> cases = {
        {"truncated header", [](std::string b) { return b.substr(0, 20); }},
        {"empty file", [](std::string) { return std::string(); }},
        {"unknown version", [](std::string b) { b[0] = '\x99'; return b; }},
        {"header longer than the file", [](std::string b) { b.replace(8, 2, "\xFF\x7F"); return b; }},
        {"more rows than the file holds", [](std::string b) { b.replace(7, 1, "\x10"); return b; }},
        {"zero-width field", [](std::string b) { b.replace(32 + 32 + 16, 1, 1, '\0'); return b; }},
        {"field running past the record", [](std::string b) { b.replace(32 + 16, 1, 1, '\xFE'); return b; }},
        {"cut in the middle of the rows", [](std::string b) { return b.substr(0, b.size() / 2); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeAll(dir / "ugyfel.dbf", c.damage(good));
        EXPECT_EQ(openError(dir / "ugyfel.dbf"), ErrorCode::Damaged);
    }
}

// A header length that does not agree with the field list (one shifted by whole records leaves
// every row inside the file) is refused before anything is read or rewritten. Our own table with
// its index, and tables as other programs write them: dBase III, FoxPro and the 0x30 family as
// python3-dbf writes them, with and without a memo and in code pages 1250 and 852. The FoxPro
// ones carry the 263-byte backlink area too, zero-filled or naming a container: a length pointing
// into it is wrong, and the rows it would read start with no deletion flag.
TEST(Damage, EveryWrongHeaderLengthIsRefusedAndLeavesTheFilesAlone) {
    TempDir dir;
    {
        Session s;
        Cursor& c = s.create(dir / "sajat", {FieldDef::text("kod", 3), FieldDef::text("nev", 12), FieldDef::number("db", 4)},
                             {{"kod", "kod"}, {"nev", "UPPER(nev)"}});
        for (int i = 1; i <= 9; ++i)
            c.append({{"kod", "K0" + std::to_string(i)}, {"nev", "Név " + std::to_string(i)}, {"db", double(i)}});
    }
    std::vector<std::string> tables = {"sajat"};
    if (dbtest::havePython()) {
        std::string out;
        // python3-dbf writes FoxPro tables only with a memo.
        const std::string script = R"(
import dbf
for kind in ['db3', 'fp', 'vfp']:
    for memo in ['', '; megj M']:
        if kind == 'fp' and not memo:
            continue
        for cp in ['cp1250', 'cp852']:
            name = 'idegen_%s%s_%s' % (kind, '_memo' if memo else '', cp[2:])
            t = dbf.Table(')" + dir.path() + R"(' + name, 'kod C(3); nev C(12); db N(4,0)' + memo, dbf_type=kind, codepage=cp)
            t.open(mode=dbf.READ_WRITE)
            for i in range(1, 10):
                t.append(('K0%d' % i, 'Név %d' % i, i) + (('memó %d' % i,) if memo else ()))
            t.close()
            print(name)
)";
        ASSERT_EQ(dbtest::runPython(dir, script, &out), 0) << out;
        for (size_t at = 0, nl; (nl = out.find('\n', at)) != std::string::npos; at = nl + 1) tables.push_back(out.substr(at, nl - at));
        ASSERT_EQ(tables.size(), 11u) << out;
        // The FoxPro one again with a container named in its backlink area, as other writers fill it.
        std::string b = readAll(dir / "idegen_fp_memo_1250.dbf");
        size_t terminator = 32;
        while (b[terminator] != '\r') terminator += 32;
        b.replace(terminator + 1, 17, "..\\adat\\dbbev.dbc");
        writeAll(dir / "idegen_fp_kapcsolt.dbf", b);
        std::filesystem::copy_file(dir / "idegen_fp_memo_1250.fpt", dir / "idegen_fp_kapcsolt.fpt");
        tables.push_back("idegen_fp_kapcsolt");
    }
    for (const auto& name : tables) {
        SCOPED_TRACE(name);
        const std::string table = dir / (name + ".dbf");
        const std::vector<std::string> companions = {dir / (name + ".cdx"), dir / (name + ".fpt"), dir / (name + ".dbt")};
        auto companionBytes = [&] {
            std::vector<std::string> out;
            for (const auto& f : companions) out.push_back(readAll(f));
            return out;
        };
        const std::string good = readAll(table);
        const std::vector<std::string> goodCompanions = companionBytes();
        const size_t right = static_cast<unsigned char>(good[8]) | (static_cast<unsigned char>(good[9]) << 8);
        const size_t recordLength = static_cast<unsigned char>(good[10]) | (static_cast<unsigned char>(good[11]) << 8);
        std::vector<size_t> opened;
        for (size_t length = 0; length <= good.size() + recordLength; ++length) {
            std::string b = good;
            b[8] = static_cast<char>(length & 0xFF);
            b[9] = static_cast<char>(length >> 8);
            writeAll(table, b);
            std::optional<ErrorCode> code;
            try {
                Session s;
                Cursor& c = s.open(table);
                for (bool ok = c.goTop(); ok; ok = c.skip())
                    for (const auto& f : c.fields()) c.value(f.name);
                c.setOrder(c.tags().empty() ? "" : "nev");
                c.goTop();
            } catch (const Error& e) {
                code = e.code();
            }
            if (!code) opened.push_back(length);
            else EXPECT_EQ(*code, ErrorCode::Damaged) << length;
            if (length != right) {
                EXPECT_TRUE(companionBytes() == goodCompanions) << "index or memo rewritten at header length " << length;
                EXPECT_TRUE(readAll(table) == b) << "table written at header length " << length;
            }
        }
        EXPECT_EQ(opened, std::vector<size_t>{right});
        writeAll(table, good);
    }
}

// What writers really leave at the ends of the header and of the rows still opens: no end-of-file
// byte, bytes past the last row (an append rolled back), padding after the field list, a field
// list without its terminator. A file too short for its rows does not.
TEST(Damage, HeaderAndFileEndsAsWritersLeaveThemStillOpen) {
    TempDir dir;
    {
        Session s;
        Cursor& c = s.create(dir / "t", {FieldDef::text("kod", 3), FieldDef::text("nev", 5)}, {{"kod", "kod"}});
        for (const char* k : {"K01", "K02", "K03"}) c.append({{"kod", std::string(k)}, {"nev", std::string("Név")}});
    }
    const std::string good = readAll(dir / "t.dbf");
    const size_t headerLength = static_cast<unsigned char>(good[8]) | (static_cast<unsigned char>(good[9]) << 8);
    // The same table as another program's: the field list and its terminator alone make the header.
    const size_t fieldsEnd = 32 + 2 * 32;
    std::string foreign = good.substr(0, fieldsEnd + 1) + good.substr(headerLength);
    foreign[8] = static_cast<char>(fieldsEnd + 1);
    foreign[9] = 0;
    auto withHeader = [](std::string b, size_t at, const std::string& insert, int erase, size_t length) {
        b.replace(at, static_cast<size_t>(erase), insert);
        b[8] = static_cast<char>(length);
        b[9] = static_cast<char>(length >> 8);
        return b;
    };
    // Other writers put the 263-byte backlink area after the terminator in every family, not
    // only in the 0x30 one, with the path of a container in it or nothing.
    std::string backlink = "..\\adat\\dbbev.dbc";
    backlink.resize(263, '\0');
    auto foxPro = [](std::string b) {
        b[0] = '\xF5';
        return b;
    };
    struct Case {
        const char* what;
        std::string bytes;
        bool opens;
    };
    const std::vector<Case> cases = {
        {"as written", good, true},
        {"no end-of-file byte", good.substr(0, good.size() - 1), true},
        {"a rolled-back row after the last", good + " K09Ödön", true},
        {"one byte short of the last row", good.substr(0, good.size() - 2), false},
        {"another program's", foreign, true},
        {"padding after the terminator", withHeader(foreign, fieldsEnd + 1, std::string(2, '\0'), 0, fieldsEnd + 3), true},
        {"no terminator", withHeader(foreign, fieldsEnd, "", 1, fieldsEnd), true},
        {"terminator left out of the header", withHeader(foreign, 0, "", 0, fieldsEnd), false},
        {"a row taken for padding", withHeader(foreign, 0, "", 0, fieldsEnd + 2), false},
        {"a backlink area naming a container", withHeader(foreign, fieldsEnd + 1, backlink, 0, fieldsEnd + 1 + 263), true},
        {"a FoxPro table's backlink area", foxPro(withHeader(foreign, fieldsEnd + 1, backlink, 0, fieldsEnd + 1 + 263)), true},
        {"the header length one row short, into the backlink area",
         withHeader(foreign, fieldsEnd + 1, backlink, 0, fieldsEnd + 1 + 263 - 9), false},
        {"the same, the backlink area empty",
         foxPro(withHeader(foreign, fieldsEnd + 1, std::string(263, '\0'), 0, fieldsEnd + 1 + 263 - 9)), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(dir / "t.cdx");
        writeAll(dir / "t.dbf", c.bytes);
        if (!c.opens) {
            EXPECT_EQ(openError(dir / "t.dbf"), ErrorCode::Damaged);
            continue;
        }
        Session s;
        Cursor& t = s.open(dir / "t");
        std::vector<std::string> codes;
        for (bool ok = t.goTop(); ok; ok = t.skip()) codes.push_back(t.text("kod") + trim(t.text("nev")));
        EXPECT_EQ(codes, (std::vector<std::string>{"K01Név", "K02Név", "K03Név"}));
    }
}

TEST(Damage, UnreadableValuesAndMemoPointersGiveErrors) {
    TempDir dir;
    makeClients(dir);
    std::string path = dir / "ugyfel.dbf";
    std::string b = readAll(path);
    const size_t headerLen = static_cast<unsigned char>(b[8]) | (static_cast<unsigned char>(b[9]) << 8);
    const size_t recLen = static_cast<unsigned char>(b[10]) | (static_cast<unsigned char>(b[11]) << 8);
    // Row 1: letters in the number, a 13th month in the date; row 2: memo block past the end.
    patch(path, headerLen + 1 + 3 + 40, "1x3  ");
    patch(path, headerLen + 1 + 3 + 40 + 5, "20261301");
    patch(path, headerLen + recLen + 1 + 3 + 40 + 5 + 8, "  99999999");
    Session s;
    Cursor& c = s.open(path);
    ASSERT_TRUE(c.go(1));
    EXPECT_EQ(c.text("ukod"), "001");
    for (const char* f : {"db", "datum"}) {
        try {
            c.value(f);
            ADD_FAILURE() << f << " read without error";
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), ErrorCode::Damaged);
            EXPECT_NE(std::string(e.what()).find("ugyfel.dbf"), std::string::npos);   // names the file
        }
    }
    c.go(2);
    try {
        c.text("megj");
        ADD_FAILURE() << "memo read without error";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::Damaged);
    }
    c.go(3);
    EXPECT_EQ(c.text("megj"), "memó 003");
}

// A memo pointer below the first data block names the memo file's own header, which reads as an
// empty or short memo: the remark it stood for is gone, and that is damage to be told. The first
// data block itself reads. Our own table (64-byte blocks: blocks 0 to 7 are the header) and
// python3-dbf's dBase III (.dbt, block 0 the header), FoxPro and VFP ones (128-byte blocks).
TEST(Damage, MemoPointersIntoTheMemoFileHeaderAreDamaged) {
    TempDir dir;
    const std::string remark = "Hosszú megjegyzés az ügyfélről, " + std::string(300, 'x');
    {
        Session s;
        Cursor& c = s.create(dir / "sajat", {FieldDef::text("kod", 3), FieldDef::memo("megj")});
        c.append({{"kod", std::string("001")}, {"megj", remark}});
    }
    struct Table {
        std::string name;
        bool binaryPointer;   // the 0x30 family's 4-byte block number
    };
    std::vector<Table> tables = {{"sajat", false}};
    if (dbtest::havePython()) {
        std::string out;
        ASSERT_EQ(dbtest::runPython(dir, R"(
import dbf
for kind in ['db3', 'fp', 'vfp']:
    t = dbf.Table(')" + dir.path() + R"(idegen_' + kind, 'kod C(3); megj M', dbf_type=kind, codepage='cp1250')
    t.open(mode=dbf.READ_WRITE)
    t.append(('001', ')" + remark + R"('))
    t.close()
)", &out), 0) << out;
        tables.insert(tables.end(), {{"idegen_db3", false}, {"idegen_fp", false}, {"idegen_vfp", true}});
    }
    for (const auto& t : tables) {
        SCOPED_TRACE(t.name);
        const std::string path = dir / (t.name + ".dbf");
        const std::string good = readAll(path);
        const size_t pointerAt = le16(good, 8) + 1 + 3;
        auto point = [&](uint32_t block) {
            std::string digits = std::to_string(block);
            std::string bytes = t.binaryPointer ? std::string{static_cast<char>(block), static_cast<char>(block >> 8),
                                                              static_cast<char>(block >> 16), static_cast<char>(block >> 24)}
                                                : std::string(10 - digits.size(), ' ') + digits;
            patch(path, pointerAt, bytes);
        };
        // The first data block: past the 512-byte header of a .fpt, past block 0 of a .dbt.
        const std::string fpt = readAll(dir / (t.name + ".fpt"));
        const uint32_t first = fpt.empty() ? 1 : (512 + be16(fpt, 6) - 1) / be16(fpt, 6);
        std::vector<uint32_t> intoHeader;
        for (uint32_t block : {1u, first / 2, first - 1})
            if (block >= 1 && block < first && std::find(intoHeader.begin(), intoHeader.end(), block) == intoHeader.end())
                intoHeader.push_back(block);
        for (uint32_t block : intoHeader) {
            SCOPED_TRACE(block);
            point(block);
            Session s;
            Cursor& c = s.open(path);
            ASSERT_TRUE(c.go(1));
            try {
                const std::string read = c.text("megj");
                ADD_FAILURE() << "read as \"" << read << "\"";
            } catch (const Error& e) {
                EXPECT_EQ(e.code(), ErrorCode::Damaged);
            }
        }
        writeAll(path, good);
        point(first);
        Session s;
        Cursor& c = s.open(path);
        ASSERT_TRUE(c.go(1));
        EXPECT_EQ(trim(c.text("megj")), remark);
    }
}

TEST(Damage, MissingGarbageOrStaleIndexIsRebuiltNeverTrusted) {
    TempDir dir;
    makeClients(dir);
    std::vector<std::string> byName;
    {
        Session s;
        Cursor& c = s.open(dir / "ugyfel");
        byName = codesInOrder(c, "nagynev");
    }
    ASSERT_EQ(byName.size(), 200u);
    EXPECT_EQ(byName.front(), "200");
    const std::string goodIndex = readAll(dir / "ugyfel.cdx");

    auto expectRebuilt = [&](const char* what) {
        SCOPED_TRACE(what);
        Session s;
        Cursor& c = s.open(dir / "ugyfel");
        EXPECT_EQ(codesInOrder(c, "nagynev"), byName);
        EXPECT_EQ(c.tags().size(), 2u);
        c.setOrder("ukod");
        ASSERT_TRUE(c.seek("042"));
        EXPECT_EQ(c.text("megj"), "memó 042");
    };

    std::filesystem::remove(dir / "ugyfel.cdx");
    expectRebuilt("missing");

    std::mt19937 rng(1);
    std::string garbage(goodIndex.size(), '\0');
    for (auto& ch : garbage) ch = static_cast<char>(rng());
    writeAll(dir / "ugyfel.cdx", garbage);
    expectRebuilt("garbage");

    // One damaged page deep in a tree: found when it is read.
    writeAll(dir / "ugyfel.cdx", goodIndex);
    patch(dir / "ugyfel.cdx", 8192 + 4096 * 3 + 100, std::string(40, 'Q'));
    expectRebuilt("one bad page");

    // An index from before later changes (as after restoring it alone from a backup).
    writeAll(dir / "ugyfel.cdx", goodIndex);
    {
        Session s;
        Cursor& c = s.open(dir / "ugyfel");
        c.setOrder("ukod");
        ASSERT_TRUE(c.seek("001"));
        c.replace("unev", std::string("AAA első"));
    }
    // Rebuilt, with the changed row first by name.
    auto expectRebuiltWithChange = [&](const char* what) {
        SCOPED_TRACE(what);
        Session s;
        Cursor& c = s.open(dir / "ugyfel");
        EXPECT_TRUE(c.indexWasRebuilt());
        c.setOrder("nagynev");
        c.goTop();
        EXPECT_EQ(c.text("ukod"), "001");
    };
    writeAll(dir / "ugyfel.cdx", goodIndex);
    expectRebuiltWithChange("older index");

    // The index of another table with the same tags is not taken for this one's.
    {
        TempDir other;
        makeClients(other);
        std::filesystem::copy_file(other / "ugyfel.cdx", dir / "ugyfel.cdx", std::filesystem::copy_options::overwrite_existing);
    }
    expectRebuiltWithChange("another table's index");
}

// Pages whose structure is damaged while their checksums are right, as a writer with a fault would
// leave them: counts past what a page holds, child and sibling pointers past the file, into its
// header, into another tag or round in a loop, key lengths and page numbers out of bounds. Read
// or changed, each is found and rebuilt from the rows, giving the rows in the right order; with
// a table that cannot be written it is told as damage. Never a crash, a hang or a wrong order.
TEST(Damage, DamagedIndexPagesAreRebuiltNeverTrusted) {
    TempDir dir;
    const std::string table = dir / "nevek.dbf", index = dir / "nevek.cdx";
    {
        Session s;
        Cursor& c = s.create(table, {FieldDef::text("nev", 100), FieldDef::text("kod", 3)},
                             {{"nev", "UPPER(nev)"}, {"kod", "kod"}});
        s.begin();
        for (int i = 1; i <= 500; ++i) {
            char code[8];
            std::snprintf(code, sizeof code, "%03d", i);
            c.append({{"nev", "Név " + std::to_string((i * 7919) % 500)}, {"kod", std::string(code)}});
        }
        s.commit();
    }
    const std::string goodTable = readAll(table), goodIndex = readAll(index);
    const IndexImage good(goodIndex);
    ASSERT_EQ(good.type(good.root(0)), 2) << "the name tag should have more than one leaf";
    const uint16_t leafCapacity = static_cast<uint16_t>((4096 - 24) / good.entrySize(0));
    const uint16_t internalCapacity = static_cast<uint16_t>((4096 - 24) / (good.entrySize(0) + 4));

    struct Case {
        const char* what;
        std::function<void(IndexImage&)> damage;
    };
    const uint32_t end = good.pageCount();
    const std::vector<Case> cases = {
        {"every internal page counts 65535", [](IndexImage& ix) { for (uint32_t p : ix.pages(2)) ix.setCount(p, 0xFFFF); }},
        {"every leaf counts 65535", [](IndexImage& ix) { for (uint32_t p : ix.pages(1)) ix.setCount(p, 0xFFFF); }},
        {"a leaf counts one past its room", [&](IndexImage& ix) { ix.setCount(ix.lastLeaf(0), leafCapacity + 1); }},
        {"the first leaf counts one past its room", [&](IndexImage& ix) { ix.setCount(ix.firstLeaf(0), leafCapacity + 1); }},
        {"the root counts one past its room", [&](IndexImage& ix) { ix.setCount(ix.root(0), internalCapacity + 1); }},
        {"the root counts nothing", [](IndexImage& ix) { ix.setCount(ix.root(0), 0); }},
        {"a child past the file's end", [=](IndexImage& ix) { ix.setChild(ix.root(0), 1, end + 7); }},
        {"the last child far past the end", [](IndexImage& ix) { ix.setChild(ix.root(0), ix.count(ix.root(0)) - 1, 0x7FFFFFFF); }},
        {"a child into the header", [](IndexImage& ix) { ix.setChild(ix.root(0), 0, 1); }},
        {"a child of page zero", [](IndexImage& ix) { ix.setChild(ix.root(0), 2, 0); }},
        {"a child that is the root itself", [](IndexImage& ix) { ix.setChild(ix.root(0), 0, ix.root(0)); }},
        {"a child in the other tag", [](IndexImage& ix) { ix.setChild(ix.root(0), ix.count(ix.root(0)) - 1, ix.firstLeaf(1)); }},
        {"a leaf marked as the other tag's", [](IndexImage& ix) { ix.setTagOf(ix.lastLeaf(0), 1); }},
        {"a leaf of a tag that does not exist", [](IndexImage& ix) { ix.setTagOf(ix.firstLeaf(0), 9); }},
        {"the other tag's leaf counting the name tag's room", [&](IndexImage& ix) {
             ix.setChild(ix.root(0), 0, ix.firstLeaf(1));
             ix.setTagOf(ix.firstLeaf(1), 0);
         }},
        {"the leaves in a loop", [](IndexImage& ix) { ix.setNext(ix.lastLeaf(0), ix.firstLeaf(0)); }},
        {"a leaf that follows itself", [](IndexImage& ix) {
             const uint32_t second = ix.next(ix.firstLeaf(0));
             ix.setNext(second, second);
         }},
        {"empty leaves in a loop", [](IndexImage& ix) {
             const uint32_t first = ix.firstLeaf(0), second = ix.next(first);
             ix.setCount(first, 0);
             ix.setCount(second, 0);
             ix.setNext(second, first);
         }},
        {"a leaf followed by an internal page", [](IndexImage& ix) { ix.setNext(ix.firstLeaf(0), ix.root(0)); }},
        {"a leaf followed by a page past the end", [=](IndexImage& ix) { ix.setNext(ix.firstLeaf(0), end); }},
        {"a leaf followed by the other tag's leaf", [](IndexImage& ix) { ix.setNext(ix.firstLeaf(0), ix.firstLeaf(1)); }},
        {"a key length of 65535", [](IndexImage& ix) { ix.setKeyLength(0, 0xFFFF); }},
        {"a key length of nothing", [](IndexImage& ix) { ix.setKeyLength(0, 0); }},
        {"a root past the page count", [=](IndexImage& ix) { ix.setRoot(0, end); }},
        {"a root in the header", [](IndexImage& ix) { ix.setRoot(0, 1); }},
        {"a page count past the file's end", [=](IndexImage& ix) { ix.setPageCount(end + 100); }},
    };

    // The table is the truth: the order its rows give, by name then row number.
    auto byName = [](Cursor& c) {
        c.setOrder("");
        std::vector<std::pair<std::string, uint32_t>> rows;
        for (bool ok = c.goTop(); ok; ok = c.skip()) rows.push_back({upper(trim(c.text("nev"))), c.recno()});
        std::sort(rows.begin(), rows.end());
        return rows;
    };
    auto walk = [](Cursor& c, int dir) {
        std::vector<uint32_t> seen;
        for (bool ok = dir > 0 ? c.goTop() : c.goBottom(); ok && seen.size() <= 600; ok = c.skip(dir)) seen.push_back(c.recno());
        return seen;
    };
    // Every way of reading the name order, after a change when asked: the right rows in the right order.
    auto readAndCheck = [&](Cursor& c, bool changeFirst) {
        if (changeFirst) c.append({{"nev", std::string("Név 2500")}, {"kod", std::string("999")}});
        const auto rows = byName(c);
        ASSERT_GE(rows.size(), 500u);
        std::vector<uint32_t> want;
        for (const auto& r : rows) want.push_back(r.second);
        c.setOrder("nev");
        ASSERT_TRUE(c.goBottom());
        EXPECT_EQ(c.recno(), want.back());
        EXPECT_EQ(walk(c, 1), want);
        std::vector<uint32_t> back = walk(c, -1);
        std::reverse(back.begin(), back.end());
        EXPECT_EQ(back, want);
        // Each row's own name: down through every child of the tree.
        for (const auto& [name, recno] : rows) {
            EXPECT_TRUE(c.seek(name)) << name;
            EXPECT_EQ(c.recno(), recno) << name;
        }
        c.setOrder("kod");
        EXPECT_TRUE(c.seek("042"));
        EXPECT_EQ(c.recno(), 42u);
    };

    for (const auto& k : cases) {
        for (bool changeFirst : {false, true}) {
            SCOPED_TRACE(std::string(k.what) + (changeFirst ? ", changed first" : ", read"));
            writeAll(table, goodTable);
            IndexImage ix(goodIndex);
            k.damage(ix);
            writeAll(index, ix.sealed());
            {
                Session s;
                Cursor& c = s.open(table);
                try {
                    readAndCheck(c, changeFirst);
                    EXPECT_TRUE(c.indexWasRebuilt());
                } catch (const Error& e) {
                    // A change that met the damage is refused as a whole; reading it rebuilds.
                    EXPECT_TRUE(changeFirst) << e.what();
                    EXPECT_EQ(e.code(), ErrorCode::Damaged) << e.what();
                }
            }
            // Whatever happened, the files agree again.
            Session s;
            Cursor& c = s.open(table);
            readAndCheck(c, false);
        }
    }

    // A table that cannot be written cannot have its index rebuilt: the damage is told, the
    // index stays as it was.
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.what) + ", read-only");
        writeAll(table, goodTable);
        IndexImage ix(goodIndex);
        k.damage(ix);
        const std::string damaged = ix.sealed();
        writeAll(index, damaged);
        ::chmod(table.c_str(), 0444);
        {
            dbtest::AsClerk clerk(dir.path());
            try {
                Session s;
                Cursor& c = s.open(table);
                readAndCheck(c, false);
                ADD_FAILURE() << "read through a damaged index";
            } catch (const Error& e) {
                EXPECT_EQ(e.code(), ErrorCode::Damaged) << e.what();
            }
        }
        ::chmod(table.c_str(), 0644);
        EXPECT_EQ(readAll(index), damaged);
    }
}

// Tags change only in an index file held exclusively or in a new file, so a header that lays them
// out otherwise when it is read again under an open table (checksum right) is damage: the keys in
// use were made by the key lengths the table was opened with. Found at the catch-up after
// another holder's commit, and rebuilt.
TEST(Damage, IndexTagsChangedUnderAnOpenTableAreRebuilt) {
    TempDir dir;
    const std::string table = dir / "nevek.dbf", index = dir / "nevek.cdx";
    for (uint16_t length : {2, 99, 101, 240}) {
        SCOPED_TRACE(length);
        {
            Session s;
            Cursor& c = s.create(table, {FieldDef::text("nev", 100)}, {{"nev", "UPPER(nev)"}});
            for (const char* n : {"Csaba", "Dénes", "Béla"}) c.append({{"nev", std::string(n)}});
        }
        Session s;
        s.open(table, OpenMode::Shared, "elso").setOrder("nev");
        {
            Session other;
            other.open(table).append({{"nev", std::string("Aba")}});
        }
        IndexImage ix(readAll(index));
        ix.setKeyLength(0, length);
        patch(index, 0, ix.sealed().substr(0, 8192));
        // Another work area of the table, in the tag's order: it makes the key of the row it stands on.
        Cursor& c = s.open(table, OpenMode::Shared, "masodik");
        c.setOrder("nev");
        std::vector<std::string> names;
        for (bool ok = c.goTop(); ok && names.size() <= 4; ok = c.skip()) names.push_back(trim(c.text("nev")));
        EXPECT_EQ(names, (std::vector<std::string>{"Aba", "Béla", "Csaba", "Dénes"}));
        EXPECT_TRUE(c.indexWasRebuilt());
        EXPECT_TRUE(c.seek(upper("Béla")));
    }

    // A table open without its index (it cannot be written, and the index was missing) when
    // another holder builds the index, whose header is then damaged the same way: not taken.
    std::filesystem::remove(index);
    ::chmod(table.c_str(), 0444);
    std::optional<dbtest::AsClerk> clerk(std::in_place, dir.path());
    Session s;
    Cursor& c = s.open(table);
    EXPECT_TRUE(c.tags().empty());
    clerk.reset();
    {
        Session other;
        Cursor& w = other.open(table);
        ASSERT_TRUE(w.hasTag("nev"));
        w.append({{"nev", std::string("Ábel")}});
    }
    IndexImage ix(readAll(index));
    ix.setKeyLength(0, 2);
    patch(index, 0, ix.sealed().substr(0, 8192));
    EXPECT_EQ(c.recordCount(), 5u);
    EXPECT_FALSE(c.hasTag("nev"));
    ::chmod(table.c_str(), 0644);
}

// Two tags of one name (letter case aside): the second is never found, every seek on it goes to
// the first. create() refuses them; an index file that holds them is damaged and rebuilt from the
// table's own tag list, and a tag list in the table that holds them is damaged and mended from a
// sound index file; with none, it is no list to rebuild from and the tags are gone.
TEST(Damage, TwoTagsOfOneNameAreRefusedAndNeverOpened) {
    TempDir dir;
    {
        Session s;
        try {
            s.create(dir / "ketszer", {FieldDef::text("ukod", 3), FieldDef::text("unev", 20)},
                     {{"ukod", "ukod"}, {"UKOD", "UPPER(unev)"}});
            ADD_FAILURE() << "created with two tags of one name";
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), ErrorCode::BadArgument);
        }
        EXPECT_FALSE(findFile(dir / "ketszer.dbf"));
    }
    const std::vector<TagDef> tags = {{"ukod", "ukod"}, {"unev", "UPPER(unev)"}};
    {
        Session s;
        Cursor& c = s.create(dir / "ugyfel", {FieldDef::text("ukod", 3), FieldDef::text("unev", 20)}, tags);
        for (const char* who : {"001Zoltán", "002Ábel", "003Márta"})
            c.append({{"ukod", std::string(who, 3)}, {"unev", std::string(who + 3)}});
    }
    const std::string table = dir / "ugyfel.dbf", index = dir / "ugyfel.cdx";
    const std::string goodTable = readAll(table), goodIndex = readAll(index);

    // The second tag renamed "UKOD", checksums mended, as a writer with the fault left them.
    auto secondNamedTwiceInIndex = [&] {
        std::string b = readAll(index);
        b.replace(1600 + 128, 4, "UKOD");
        const uint32_t crc = crc32c(b.data(), 8192 - 4);
        for (int i = 0; i < 4; ++i) b[8188 + static_cast<size_t>(i)] = static_cast<char>(crc >> (8 * i));
        writeAll(index, b);
    };
    auto secondNamedTwiceInTable = [&] {
        // The table's own list follows the two field descriptors and their terminator:
        // 36 bytes of heading (payload length at 30, its checksum at 32), then name and expression pairs.
        const size_t at = 32 + 2 * 32 + 1;
        std::string b = readAll(table);
        b.replace(at + 36 + 10, 4, "UKOD");   // past "ukod\0ukod\0"
        const uint32_t crc = crc32c(b.data() + at + 36, le16(b, at + 30));
        for (int i = 0; i < 4; ++i) b[at + 32 + static_cast<size_t>(i)] = static_cast<char>(crc >> (8 * i));
        writeAll(table, b);
    };
    struct Case {
        const char* what;
        std::function<void()> damage;
        bool rebuiltAsCreated;
        bool readOnlyOpens;   // with a sound index, a table that cannot be written still reads right
    };
    const std::vector<Case> cases = {
        {"the index names a tag twice", secondNamedTwiceInIndex, true, false},
        {"the table's list names a tag twice", secondNamedTwiceInTable, true, true},
        {"the table's list names a tag twice, no index", [&] { secondNamedTwiceInTable(); std::filesystem::remove(index); }, false, false},
        {"both name it twice", [&] { secondNamedTwiceInTable(); secondNamedTwiceInIndex(); }, false, false},
    };
    auto expectTagsAsTheirExpressionsSay = [](Cursor& t) {
        const std::vector<TagDef> have = t.tags();
        for (size_t i = 0; i < have.size(); ++i)
            for (size_t j = 0; j < i; ++j) EXPECT_NE(upper(have[i].name), upper(have[j].name));
        // Whatever tag stands under a name, it is the one its expression says.
        if (t.hasTag("ukod")) {
            t.setOrder("ukod");
            EXPECT_TRUE(t.seek("002"));
            EXPECT_EQ(trim(t.text("unev")), "Ábel");
        }
        if (t.hasTag("unev")) {
            t.setOrder("unev");
            EXPECT_TRUE(t.seek(upper("Márta")));
            EXPECT_EQ(t.text("ukod"), "003");
        }
    };
    auto sameTags = [](const std::vector<TagDef>& a, const std::vector<TagDef>& b) {
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(a[i].name, b[i].name);
            EXPECT_EQ(a[i].expression, b[i].expression);
        }
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeAll(table, goodTable);
        writeAll(index, goodIndex);
        c.damage();
        std::vector<TagDef> have;
        {
            Session s;
            Cursor& t = s.open(table);
            have = t.tags();
            EXPECT_TRUE(t.indexWasRebuilt());
            if (c.rebuiltAsCreated) sameTags(have, tags);
            expectTagsAsTheirExpressionsSay(t);
        }
        // The table's own list is sound again: an index lost now is rebuilt with the same tags.
        std::filesystem::remove(index);
        Session s;
        Cursor& t = s.open(table);
        sameTags(t.tags(), have);
        if (have.empty()) {
            EXPECT_FALSE(t.indexWasRebuilt());
        }
    }

    // A table that cannot be written: read through a sound index, or told as damaged.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", read-only");
        writeAll(table, goodTable);
        writeAll(index, goodIndex);
        c.damage();
        const std::string damagedTable = readAll(table);
        ::chmod(table.c_str(), 0444);
        {
            dbtest::AsClerk clerk(dir.path());
            try {
                Session s;
                Cursor& t = s.open(table);
                EXPECT_TRUE(c.readOnlyOpens);
                sameTags(t.tags(), tags);
                expectTagsAsTheirExpressionsSay(t);
            } catch (const Error& e) {
                EXPECT_FALSE(c.readOnlyOpens) << e.what();
                EXPECT_EQ(e.code(), ErrorCode::Damaged) << e.what();
                EXPECT_NE(std::string(e.what()).find("ugyfel.dbf"), std::string::npos) << e.what();
            }
        }
        ::chmod(table.c_str(), 0644);
        EXPECT_EQ(readAll(table), damagedTable);
    }
}

TEST(Damage, ForeignIndexFileIsLeftAlone) {
    TempDir dir;
    // A table without our header extension (another program's) beside an index we cannot read.
    if (!dbtest::havePython()) GTEST_SKIP() << "python3-dbf is not installed";
    std::string out;
    ASSERT_EQ(dbtest::run(std::string(DEBIAN_PYTHON) + " -c \"import dbf; t = dbf.Table('" + dir.path() +
                              "cegek', 'vkod C(3)', dbf_type='db3'); t.open(mode=dbf.READ_WRITE); t.append(('001',)); t.close()\"",
                          &out),
              0)
        << out;
    writeAll(dir / "cegek.cdx", std::string(10000, 'F'));
    Session s;
    Cursor& c = s.open(dir / "cegek");
    EXPECT_TRUE(c.tags().empty());
    EXPECT_EQ(c.count(), 1u);
    EXPECT_EQ(readAll(dir / "cegek.cdx"), std::string(10000, 'F'));
}

TEST(Damage, ATableShortenedByAnotherProgramWhileOpenGivesAnError) {
    TempDir dir;
    makeClients(dir);
    Session s;
    Cursor& c = s.open(dir / "ugyfel");
    ASSERT_TRUE(c.go(150));
    EXPECT_EQ(c.text("ukod"), "150");
    std::filesystem::resize_file(dir / "ugyfel.dbf", 2000);
    try {
        c.go(199);
        c.text("ukod");
        ADD_FAILURE() << "read past the end of the shortened file";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::Damaged);
    }
    EXPECT_EQ(openError(dir / "ugyfel.dbf"), ErrorCode::Damaged);
}

// The repair's mend of a table cut short: its whole rows stay, with their memos and a rebuilt
// index; what was cut is counted. A whole table is not touched, a held one is refused.
TEST(Damage, ATableCutShortIsCutBackToItsWholeRows) {
    TempDir dir;
    makeClients(dir);
    const std::string table = dir / "ugyfel.dbf";
    const std::string whole = readAll(table);
    const uint16_t headerLength = le16(whole, 8), recordLength = le16(whole, 10);
    EXPECT_EQ(cutToWholeRows(table), 0u);
    EXPECT_EQ(readAll(table), whole);

    std::filesystem::resize_file(table, whole.size() - 100);
    ASSERT_EQ(openError(table), ErrorCode::Damaged);
    const uint32_t lost = cutToWholeRows(table);
    const uint32_t left = (whole.size() - 100 - headerLength) / recordLength;
    EXPECT_EQ(lost, 200 - left);
    EXPECT_GE(lost, 1u);
    EXPECT_EQ(std::filesystem::file_size(table), headerLength + uint64_t{left} * recordLength + 1);
    Session s;
    Cursor& c = s.open(table);
    EXPECT_EQ(c.count(), left);
    ASSERT_TRUE(c.go(left));
    EXPECT_EQ(c.text("megj"), "memó " + std::string(c.text("ukod")));
    std::vector<std::string> codes = codesInOrder(c, "ukod");
    ASSERT_EQ(codes.size(), left);
    char last[8];
    std::snprintf(last, sizeof last, "%03u", left);
    EXPECT_EQ(codes.back(), last);
    EXPECT_TRUE(std::is_sorted(codes.begin(), codes.end()));
    c.append({{"ukod", std::string("999")}});
    EXPECT_EQ(c.count(), left + 1);

    // Held by another: refused, untouched.
    std::filesystem::resize_file(table, std::filesystem::file_size(table) - 100);
    const std::string held = readAll(table);
    try {
        cutToWholeRows(table);
        ADD_FAILURE() << "cut while another holder has it open";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::InUse);
    }
    s.closeAll();
    EXPECT_EQ(readAll(table), held);
    // A header that cannot be read is damage, not a cut.
    patch(table, 8, std::string("\x01\x00", 2));
    try {
        cutToWholeRows(table);
        ADD_FAILURE() << "cut a table whose header is garbled";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::Damaged);
    }
}
