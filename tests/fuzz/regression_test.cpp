// Damaged inputs that once crashed, hung or misled the engine, rebuilt here from tables the
// engine writes itself and a few bytes changed. Each must end in a clean db::Error, an index
// rebuild or the right answer. Built against the sanitized engine, so that an out-of-bounds
// access or undefined behaviour fails the test instead of passing by luck.
#include "db/crc.h"
#include "db/db.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace db;

namespace {

class Folder {
public:
    Folder() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "dorvan-fuzzreg-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        path_ = tmpl + "/";
    }
    ~Folder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::string operator/(const std::string& name) const { return path_ + name; }

private:
    std::string path_;
};

void poke(const std::string& path, uint64_t offset, const std::string& bytes) {
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(offset));
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(f.good()) << path;
}

std::string bigEndian32(uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// Where row recno starts in a table file (its deletion flag).
uint64_t rowOffset(const std::string& table, uint32_t recno) {
    std::ifstream f(table, std::ios::binary);
    unsigned char h[12] = {};
    f.read(reinterpret_cast<char*>(h), sizeof h);
    const uint64_t headerLength = h[8] | (h[9] << 8), recordLength = h[10] | (h[11] << 8);
    return headerLength + recordLength * (recno - 1);
}

std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

uint32_t get32(const std::string& b, size_t at) {
    auto u = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(b[at + i])); };
    return u(0) | (u(1) << 8) | (u(2) << 16) | (u(3) << 24);
}

std::string little32(uint32_t v) {
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}

// The index file's layout: an 8 KiB header (tag slots of 128 bytes from 1600, its checksum in
// the last four bytes), then 4 KiB pages (checksum first, entries from byte 24).
constexpr size_t kIndexHeader = 8192, kPage = 4096, kTagSlots = 1600;

// Changes bytes of an index file and gives it valid checksums again, as a writer with a bug
// would leave it: the damage is then in the structure, not in the bytes.
void pokeIndex(const std::string& path, uint64_t offset, const std::string& bytes) {
    poke(path, offset, bytes);
    std::string ix = readFile(path);
    std::string fixed = little32(crc32c(ix.data(), kIndexHeader - 4));
    for (size_t at = kIndexHeader; at + kPage <= ix.size(); at += kPage)
        ix.replace(at, 4, little32(crc32c(ix.data() + at + 4, kPage - 4)));
    ix.replace(kIndexHeader - 4, 4, fixed);
    poke(path, 0, ix);
}

std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

}  // namespace

// A number laid out wider than 63 characters (a foreign table's numeric field, or a seek by number
// in a wide text tag) was formatted through a 64-byte buffer and read past its end.
TEST(FuzzRegression, NumbersAreLaidOutInAnyWidth) {
    struct Case {
        double v;
        int width, decimals;
        std::string want;
    };
    const Case cases[] = {
        {5, 100, 0, std::string(99, ' ') + "5"},
        {-1.5, 80, 2, std::string(75, ' ') + "-1.50"},
        {1, 250, 240, std::string(8, ' ') + "1." + std::string(240, '0')},
        {123456, 5, 0, "*****"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatNumber(c.v, c.width, c.decimals), c.want) << c.width;

    Folder dir;
    Session s;
    Cursor& t = s.create(dir / "szeles", {FieldDef::text("nev", 100)}, {{"nev", "nev"}});
    t.append();
    t.replace("nev", std::string("Árvíztűrő"));
    t.setOrder("nev");
    EXPECT_FALSE(t.seek(1.0));
    EXPECT_FALSE(t.found());
}

// A row whose key bytes were changed behind an index that still matches the table's header. The
// walk in tag order used to recompute the row's key, step back before it and go round for ever;
// taking the key from the index instead ends the walk but shows the rows in the stale order. The
// table is the truth: the stale index has to be found and rebuilt.
TEST(FuzzRegression, RowChangedBehindAnIntactIndexIsFoundStale) {
    Folder dir;
    const std::string table = dir / "nevek.dbf";
    {
        Session s;
        Cursor& c = s.create(table, {FieldDef::text("nev", 5)}, {{"nev", "nev"}});
        for (const char* n : {"A", "B", "C"}) {
            c.append();
            c.replace("nev", std::string(n));
        }
    }
    poke(table, rowOffset(table, 3) + 1, "A    ");

    Session s;
    Cursor& c = s.open(table);
    c.setOrder("nev");
    auto walk = [&] {
        std::vector<uint32_t> walked;
        for (bool ok = c.goTop(); ok && walked.size() <= 3; ok = c.skip()) walked.push_back(c.recno());
        return walked;
    };
    try {
        EXPECT_LE(walk().size(), 3u);
        // Found stale on the way and rebuilt from the rows: by key, then row number.
        EXPECT_EQ(walk(), (std::vector<uint32_t>{1, 3, 2}));
        EXPECT_TRUE(c.indexWasRebuilt());
    } catch (const Error&) {
        // Told as damage: fine too.
    }
}

// Tags over no rows: building their empty trees and a header without tags passed a null pointer
// to memcpy.
TEST(FuzzRegression, TagsOverNoRowsBuildCleanly) {
    Folder dir;
    Session s;
    Cursor& c = s.create(dir / "ures", {FieldDef::text("kod", 3), FieldDef::memo("megj")},
                         {{"kod", "kod"}, {"nagykod", "UPPER(kod)"}});
    c.reindex();
    c.setOrder("kod");
    EXPECT_FALSE(c.goTop());
    EXPECT_EQ(c.count(), 0u);
    c.dropAllTags();
    EXPECT_TRUE(c.tags().empty());
    c.append();
    c.replace("kod", std::string("001"));
    EXPECT_EQ(c.count(), 1u);
}

// The memo file's next-free pointer is where new memo blocks go. Pointing into the header, the
// next memo overwrote the header and was stored as "no memo"; pointing far past the end, it grew
// the file by gigabytes of nothing. Either is damage to be told, and nothing that was there may
// change.
TEST(FuzzRegression, DamagedMemoNextFreePointerIsRefused) {
    for (uint32_t next : {0u, 1u, 7u, 5000u, 0x0D000021u}) {
        SCOPED_TRACE(next);
        Folder dir;
        const std::string table = dir / "jegyzet.dbf", memo = dir / "jegyzet.fpt";
        {
            Session s;
            Cursor& c = s.create(table, {FieldDef::text("kod", 3), FieldDef::memo("megj")});
            for (const char* m : {"első memó, tükörfúrógéppel", "második"}) {
                c.append();
                c.replace("megj", std::string(m));
            }
        }
        poke(memo, 0, bigEndian32(next));
        const auto size = std::filesystem::file_size(memo);
        {
            Session s;
            Cursor& c = s.open(table);
            ASSERT_TRUE(c.go(1));
            try {
                c.replace("megj", std::string("új szöveg"));
                ADD_FAILURE() << "a memo was written through a damaged header";
            } catch (const Error& e) {
                EXPECT_EQ(e.code(), ErrorCode::Damaged) << e.what();
            }
        }
        EXPECT_EQ(std::filesystem::file_size(memo), size);
        Session s;
        Cursor& c = s.open(table);
        ASSERT_TRUE(c.go(1));
        EXPECT_EQ(c.text("megj"), "első memó, tükörfúrógéppel");
        ASSERT_TRUE(c.go(2));
        EXPECT_EQ(trimmed(c.text("megj")), "második");
    }
}

// An STR() width of more digits than an int holds came out of the key compiler as
// std::out_of_range instead of a db::Error, from a tag definition and from a damaged table alike.
TEST(FuzzRegression, OversizedStrWidthIsABadExpression) {
    Folder dir;
    const std::string table = dir / "szamok.dbf";
    {
        Session s;
        Cursor& c = s.create(table, {FieldDef::number("ertek", 8, 2)}, {{"ertek", "STR(ertek,12,2)"}});
        c.append();
        c.replace("ertek", 12.5);
        for (const char* e : {"STR(ertek,99999999999)", "STR(ertek,10,99999999999999999999)"}) {
            try {
                c.createTag({"rossz", e});
                ADD_FAILURE() << e;
            } catch (const Error& err) {
                EXPECT_EQ(err.code(), ErrorCode::BadArgument) << e;
            }
        }
    }
    // The same width in the tag list the table keeps for rebuilding a lost index: the extension
    // block after the field list ("DORVANX1", capacity, identity, tag count, payload length,
    // payload checksum, then name and expression of each tag, each ending in a zero byte).
    removeIndex(table);
    const size_t ext = readFile(table).find("DORVANX1");
    ASSERT_NE(ext, std::string::npos);
    const std::string payload = std::string("ertek") + '\0' + "STR(ertek,99999999999)" + '\0';
    poke(table, ext + 28, std::string{1, 0, static_cast<char>(payload.size()), 0} + little32(crc32c(payload.data(), payload.size())));
    poke(table, ext + 36, payload);
    Session s;
    try {
        Cursor& c = s.open(table);
        EXPECT_EQ(c.recordCount(), 1u);
    } catch (const Error&) {
        // Told as damage: fine.
    }
}

// A tag's key length in the index header that its own expression does not give: entries were
// laid out by the header and keys written by the expression, past the end of the buffer.
TEST(FuzzRegression, KeyLengthThatDisagreesWithItsExpressionIsRebuilt) {
    for (uint16_t length : {1, 2, 9, 240}) {
        SCOPED_TRACE(length);
        Folder dir;
        const std::string table = dir / "kodok.dbf", index = dir / "kodok.cdx";
        {
            Session s;
            Cursor& c = s.create(table, {FieldDef::text("ukod", 3)}, {{"ukod", "ukod"}});
            for (const char* k : {"002", "001"}) {
                c.append();
                c.replace("ukod", std::string(k));
            }
        }
        pokeIndex(index, kTagSlots + 14, std::string{static_cast<char>(length), static_cast<char>(length >> 8)});
        Session s;
        try {
            Cursor& c = s.open(table);
            c.setOrder("ukod");
            std::vector<uint32_t> walked;
            for (bool ok = c.goTop(); ok && walked.size() <= 2; ok = c.skip()) walked.push_back(c.recno());
            EXPECT_EQ(walked, (std::vector<uint32_t>{2, 1}));
            EXPECT_TRUE(c.seek("001"));
        } catch (const Error&) {
            // Told as damage: fine too.
        }
    }
}

// A separator in an internal page that sends lookups to the wrong leaf (checksums intact): a step
// that looks the next key up from the current one fell through to the next leaf's first entry,
// which was the current one again, and stood on the same row for ever.
TEST(FuzzRegression, MisroutingSeparatorDoesNotLoopTheWalk) {
    Folder dir;
    const std::string table = dir / "hosszu.dbf", index = dir / "hosszu.cdx";
    const uint32_t rows = 40;   // keys of 100 characters: two leaves under one root
    {
        Session s;
        Cursor& c = s.create(table, {FieldDef::text("nev", 100)}, {{"nev", "nev"}});
        for (uint32_t i = 1; i <= rows; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "K%02u", i);
            c.append();
            c.replace("nev", std::string(name));
        }
    }
    // Root: entries of key + row number (104 bytes) and child page (4 bytes); the second
    // separator made greater than every key.
    const std::string ix = readFile(index);
    const uint64_t root = uint64_t{get32(ix, kTagSlots + 16)} * kPage;
    ASSERT_EQ(static_cast<unsigned char>(ix[root + 4]), 2) << "the root should be an internal page";
    pokeIndex(index, root + 24 + 108, std::string(104, '\xFF'));

    Session s;
    Cursor& c = s.open(table);
    c.setOrder("nev");
    auto walk = [&] {
        std::vector<uint32_t> walked;
        for (bool ok = c.goTop(); ok && walked.size() <= rows; ok = c.skip()) walked.push_back(c.recno());
        return walked;
    };
    std::vector<uint32_t> all(rows);
    for (uint32_t i = 0; i < rows; ++i) all[i] = i + 1;
    try {
        EXPECT_LE(walk().size(), rows);
        // From a row reached by number, not through the tag, the step has to look its key up.
        ASSERT_TRUE(c.go(20));
        EXPECT_TRUE(c.skip());
        EXPECT_EQ(c.recno(), 21u);
        EXPECT_EQ(walk(), all);
    } catch (const Error&) {
        // Told as damage: fine too.
    }
}

// A memo field of another width than the usual 10 (a foreign or damaged field list): the block
// number was cut to the field's width, so the row pointed at another block and the new memo was
// lost without a word; wider than 31, the digits were copied from past the end of a buffer.
TEST(FuzzRegression, MemoPointerThatDoesNotFitItsFieldIsRefused) {
    // Field list: kod C(3) at 32, megj M at 64; width is byte 16 of a field, the record length
    // bytes 10 and 11 of the header.
    for (int width : {1, 2, 200}) {
        SCOPED_TRACE(width);
        Folder dir;
        const std::string table = dir / "memok.dbf";
        const std::string first(900, 'x');   // enough blocks that the next one has three digits
        {
            Session s;
            Cursor& c = s.create(table, {FieldDef::text("kod", 3), FieldDef::memo("megj")});
            if (width < 10) {
                c.append();
                c.replace("megj", first);
            }
        }
        const int recordLength = 1 + 3 + width;
        poke(table, 64 + 16, std::string(1, static_cast<char>(width)));
        if (width > 10) poke(table, 10, std::string{static_cast<char>(recordLength), static_cast<char>(recordLength >> 8)});

        Session s;
        Cursor& c = s.open(table);
        c.append();
        const uint32_t row = c.recno();
        std::string before;
        try {
            before = c.text("megj");
        } catch (const Error&) {
        }
        bool written = false;
        try {
            c.replace("megj", std::string("Árvíztűrő tükörfúrógép"));
            written = true;
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), ErrorCode::Unsupported) << e.what();
        }
        Session again;
        Cursor& r = again.open(table);
        ASSERT_TRUE(r.go(row));
        if (written)
            EXPECT_EQ(r.text("megj"), "Árvíztűrő tükörfúrógép");
        else
            EXPECT_EQ(r.text("megj"), before);
    }
}

// An index found damaged while a cursor stood in its order, whose rebuild then stopped at a
// damaged row: the index was gone, but a seek still took the old tag's key and read past the end
// of the keys. The seek has to tell the damage too.
TEST(FuzzRegression, SeekAfterAnIndexThatCouldNotBeRebuiltIsAnError) {
    Folder dir;
    const std::string table = dir / "kodok.dbf";
    {
        Session s;
        Cursor& c = s.create(table, {FieldDef::text("kod", 3)}, {{"kod", "kod"}});
        for (const char* k : {"001", "002", "003", "004", "005"}) c.append({{"kod", std::string(k)}});
    }
    poke(table, rowOffset(table, 3), std::string(1, '\0'));
    poke(dir / "kodok.cdx", kIndexHeader + 100, "QQQQ");

    Session s;
    Cursor& c = s.open(table);
    c.setOrder("kod");
    for (int i = 0; i < 2; ++i) {
        try {
            i == 0 ? c.goTop() : c.seek("002");
            ADD_FAILURE() << "read through a damaged index and row";
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), ErrorCode::Damaged) << e.what();
        }
    }
}

// Entry counts past a page's room on index pages (checksums right), 65535 or just past it: the
// last entry of a tag was taken from an internal page's count and read far past the page in
// goBottom, and a leaf's walked the keys out of memory past its end, in the wrong order or into
// a crash. A count that does not fit its page is damage.
TEST(FuzzRegression, PageCountsPastTheirRoomAreDamage) {
    std::vector<std::string> byName;
    for (int i = 0; i < 500; ++i) byName.push_back("Név " + std::to_string(i));
    std::sort(byName.begin(), byName.end());
    // Entries of 100 key bytes and a row number; an internal page's carry a child page too.
    const uint16_t leafRoom = (4096 - 24) / 104, internalRoom = (4096 - 24) / 108;
    struct Case {
        char type;
        uint16_t count;
    };
    for (const Case k : {Case{'\2', 0xFFFF}, Case{'\1', 0xFFFF}, Case{'\2', internalRoom + 1}, Case{'\1', leafRoom + 1}}) {
        SCOPED_TRACE(std::to_string(k.type) + ": " + std::to_string(k.count));
        Folder dir;
        const std::string table = dir / "nevek.dbf", index = dir / "nevek.cdx";
        {
            Session s;
            Cursor& c = s.create(table, {FieldDef::text("nev", 100)}, {{"nev", "UPPER(nev)"}});
            for (int i = 1; i <= 500; ++i) c.append({{"nev", "Név " + std::to_string((i * 7919) % 500)}});
        }
        std::string ix = readFile(index);
        for (size_t at = kIndexHeader; at + kPage <= ix.size(); at += kPage)
            if (ix[at + 4] == k.type) ix.replace(at + 6, 2, {static_cast<char>(k.count), static_cast<char>(k.count >> 8)});
        pokeIndex(index, 0, ix);

        Session s;
        Cursor& c = s.open(table);
        c.setOrder("nev");
        try {
            ASSERT_TRUE(c.goBottom());
            EXPECT_EQ(trimmed(c.text("nev")), byName.back());
            std::vector<std::string> walked;
            for (bool ok = c.goTop(); ok && walked.size() <= byName.size(); ok = c.skip()) walked.push_back(trimmed(c.text("nev")));
            EXPECT_EQ(walked, byName);
            EXPECT_TRUE(c.indexWasRebuilt());
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), ErrorCode::Damaged) << e.what();
        }
    }
}
