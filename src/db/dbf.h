// The DBF table file: header, field layout and the coding of values in a record.
//
// Tables written by the engine are dBase III (0x03) or, with memo fields, FoxPro 2.x (0xF5) files
// with a code page mark, readable by any DBF tool. After the field terminator they carry an
// extension block the other tools skip (the header length covers it): the table's identity and
// its tag definitions, so that a lost or garbled index file can be rebuilt from the table alone.
//
// Header bytes 16..19, reserved in the format, hold the table's change sequence: odd while a
// commit is being written, raised by two on each commit. Readers use it to see other holders'
// changes and to notice a writer that died half-way.
#pragma once

#include "db/codepage.h"
#include "db/db.h"
#include "db/os.h"

#include <array>
#include <unordered_map>
#include <cstdint>
#include <string>
#include <vector>

namespace db::dbf {

// Lock bytes, far beyond any data: one shared/exclusive "open" byte, one internal commit byte,
// and a region for the header lock (offset 0) and record locks (offset recno).
constexpr uint64_t kOpenByte = (uint64_t{1} << 40) - 16;
constexpr uint64_t kWriteByte = (uint64_t{1} << 40) - 8;
constexpr uint64_t kLockBase = uint64_t{1} << 40;
constexpr uint64_t kLockSpan = uint64_t{1} << 33;

enum class MemoKind { None, Fpt, Dbt };

struct Field {
    std::string name;        // as stored, upper case for our own tables
    FieldType type;
    int width = 0;
    int decimals = 0;
    int offset = 0;          // within the record, after the deletion flag
    bool hidden = false;     // the 0x30 family's _NullFlags
    bool binaryMemo = false; // a 4-byte binary block number (0x30 family) instead of 10 digits
};

using Uuid = std::array<uint8_t, 16>;

struct Header {
    uint8_t version = 0x03;
    int codePageMark = 0;            // byte 29
    uint32_t count = 0;
    uint16_t headerLength = 0;
    uint16_t recordLength = 0;
    uint32_t seq = 0;
    std::array<uint8_t, 3> date{};
    uint8_t flags = 0;               // byte 28
    std::vector<Field> fields;
    std::vector<FieldDef> defs;      // the public view of the visible fields
    std::vector<int> visible;        // index into fields of each visible field
    std::unordered_map<uint64_t, int> byName;   // case-blind hash of a name -> visible index
    MemoKind memo = MemoKind::None;

    // Extension block (own tables only).
    bool hasExtension = false;
    Uuid uuid{};
    uint32_t extensionOffset = 0;
    uint32_t extensionCapacity = 0;
    bool tagsKnown = false;          // the extension holds the complete tag list
    std::vector<TagDef> tags;
    std::string repeatedTag;         // the extension's list names this tag twice: it is damaged

    int fieldIndex(std::string_view name) const;   // visible fields only, case-insensitive
    void indexNames();
    const Field& field(int visibleIndex) const { return fields[static_cast<size_t>(visible[static_cast<size_t>(visibleIndex)])]; }
    uint64_t recordOffset(uint32_t recno) const { return headerLength + uint64_t{recordLength} * (recno - 1); }
    uint64_t endOffset() const { return headerLength + uint64_t{recordLength} * count; }
};

// Every row starts with its deletion flag: a blank, or '*' for a deleted row. Anything else there
// means the rows are not where the header says, or the row is damaged.
inline bool rowFlagValid(uint8_t c) { return c == ' ' || c == '*'; }

// What read() does with a file that ends before the rows its header counts (a copy or a write cut
// short): refuse it as damaged, or, for the repair, count only the rows that are there whole.
enum class ShortFile { refuse, wholeRows };
// Reads and checks a header; Damaged with the reason when it is not a table we can read.
Header read(const os::File& file, ShortFile shortFile = ShortFile::refuse);
// Builds the header bytes of a new table (count 0).
std::vector<uint8_t> build(const std::vector<FieldDef>& fields, int codePage, const std::vector<TagDef>& tags,
                           Header& out);
// The 32-byte main header of h as bytes (count, date, seq, flags filled in).
std::array<uint8_t, 32> mainHeader(const Header& h);
// The extension block, sized to h.extensionCapacity; empty when it does not fit.
std::vector<uint8_t> extensionBytes(const Header& h);
void setToday(Header& h);
void validateFieldDefs(const std::vector<FieldDef>& fields);

uint32_t readSeq(const os::File& file);
void writeSeq(os::File& file, uint32_t seq);

// Values in record bytes (the record without its deletion flag is rec + 1).
struct Codec {
    const Header* h;
    const cp::CodePage* page;

    std::string rawText(const uint8_t* rec, const Field& f) const;       // bytes as stored
    std::string text(const uint8_t* rec, const Field& f) const;          // UTF-8
    double number(const uint8_t* rec, const Field& f) const;             // Damaged when unreadable
    bool logical(const uint8_t* rec, const Field& f) const;
    Date date(const uint8_t* rec, const Field& f) const;                  // Damaged when unreadable
    uint32_t memoBlock(const uint8_t* rec, const Field& f) const;        // 0 for none

    void setText(uint8_t* rec, const Field& f, std::string_view utf8) const;   // cut to width
    void setRawText(uint8_t* rec, const Field& f, std::string_view bytes) const;
    void setNumber(uint8_t* rec, const Field& f, double v) const;
    void setLogical(uint8_t* rec, const Field& f, bool v) const;
    void setDate(uint8_t* rec, const Field& f, const Date& d) const;
    void setMemoBlock(uint8_t* rec, const Field& f, uint32_t block) const;
    void blank(uint8_t* rec) const;                                        // a new empty record
};

// Lenient parses used by keys: never throw.
double parseNumberLenient(const uint8_t* p, int width, bool* ok = nullptr);
Date parseDateLenient(const uint8_t* p, bool* ok = nullptr);
bool parseLogical(uint8_t c);

}  // namespace db::dbf
