/*
 * Translates between the bytes of a DBF file and the engine's in-memory header and field values.
 * For an existing file, read() parses the header and checks each part before a later step relies
 * on it; for a new table, build() fills a Header from field definitions and returns the matching
 * bytes. Behind the field list sits the engine's own block with a uuid and the tag list, written
 * by extensionBytes() and taken back by parseExtension(). The Codec methods work on one raw row
 * whose byte 0 is the deletion flag, so a field starts at 1 + offset. Nothing here takes a lock.
 */
#include "db/dbf.h"

#include "db/crc.h"

#include <cmath>
#include <cstring>
#include <ctime>

namespace db::dbf {

namespace {

// Layout of the extension block: magic at 0, capacity of the whole block at 8, uuid at 12, tag
// count at 28, payload length at 30, payload CRC at 32, and from 36 the payload. parseExtension,
// checkHeaderLength and extensionBytes all use these offsets and must change together.
constexpr char kExtMagic[8] = {'D', 'O', 'R', 'V', 'A', 'N', 'X', '1'};
constexpr size_t kExtHeader = 36;
constexpr size_t kBacklink = 263;

// The get and put helpers go byte by byte, lowest byte first, so they depend neither on the byte
// order of the machine nor on the alignment of p.
uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
void put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

bool vfpFamily(uint8_t v) { return v == 0x30 || v == 0x31 || v == 0x32; }

bool knownVersion(uint8_t v) {
    switch (v) {
    case 0x02: case 0x03: case 0x04: case 0x05: case 0x30: case 0x31: case 0x32: case 0x43: case 0x63:
    case 0x7B: case 0x83: case 0x8B: case 0x8E: case 0xCB: case 0xE5: case 0xF5: case 0xFB:
        return true;
    default:
        return false;
    }
}

// Asked only once read() has met a memo field, so falling back to Fpt does not give a memo file to
// a table without one.
MemoKind memoKindFor(uint8_t v) {
    switch (v) {
    case 0x7B: case 0x83: case 0x8B: case 0x8E: case 0xCB: return MemoKind::Dbt;
    default: return MemoKind::Fpt;
    }
}

Error damaged(const os::File& f, const std::string& why) {
    return Error(ErrorCode::Damaged, f.path(), "A tábla sérült vagy nem olvasható: " + why);
}

// Folds ASCII letters only; other bytes must be identical. nameHash folds the same way, and the
// two have to agree, or the lookup by hash would miss names that are equal here.
bool upperEq(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

std::string upperAscii(std::string s) {
    for (auto& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

// A block that fails a check is ignored without an error: the table then reads as one without
// extension. Once hasExtension is set, a fault in the tag list costs only the list, and tagsKnown
// stays false, which is not the same as a known list with no tags in it.
void parseExtension(Header& h, const uint8_t* p, size_t avail) {
    if (avail < kExtHeader || std::memcmp(p, kExtMagic, 8) != 0) return;
    uint32_t capacity = get32(p + 8);
    if (capacity < kExtHeader || capacity > avail) return;
    uint16_t tagCount = get16(p + 28);
    uint16_t payload = get16(p + 30);
    // Must stand before the checksum: the payload length comes from the file, and this bound keeps
    // crc32c inside the header buffer.
    if (kExtHeader + payload > capacity) return;
    if (crc32c(p + kExtHeader, payload) != get32(p + 32)) return;
    h.hasExtension = true;
    std::memcpy(h.uuid.data(), p + 12, 16);
    h.extensionCapacity = capacity;
    // extensionBytes writes this count when the tags did not fit the block. The uuid and the
    // capacity still hold; only the tag list is unknown.
    if (tagCount == 0xFFFF) return;
    std::vector<TagDef> tags;
    size_t pos = kExtHeader, end = kExtHeader + payload;
    // Takes the text up to the next zero byte and steps past it; it fails when the payload ends
    // first. Names and expressions alternate, so a tag NEV on UPPER(NEV) is stored as "NEV", 0,
    // "UPPER(NEV)", 0.
    auto readZ = [&](std::string& out) {
        size_t start = pos;
        while (pos < end && p[pos] != 0) ++pos;
        if (pos >= end) return false;
        out.assign(reinterpret_cast<const char*>(p + start), pos - start);
        ++pos;
        return true;
    };
    // The tags are gathered in a local list, so that a return halfway never leaves a partial list
    // in the header.
    for (uint16_t i = 0; i < tagCount; ++i) {
        TagDef t;
        if (!readZ(t.name) || !readZ(t.expression)) return;
        // A name twice is no list to rebuild an index from: one of the two tags would be lost.
        for (const auto& have : tags)
            if (upperEq(have.name, t.name)) {
                h.repeatedTag = t.name;
                return;
            }
        tags.push_back(std::move(t));
    }
    h.tags = std::move(tags);
    h.tagsKnown = true;
}

// The header length must be what the field list makes it: the descriptors and their terminator,
// the backlink area where there is one, then our extension block when one follows. A length
// shifted by whole records still leaves the rows inside the file, so this is what tells it. Zero
// bytes after the expected end are padding (a zero-filled backlink area among them); the first row
// is checked apart, since a length pointing into such padding would read it as rows. Returns
// where the part after the terminator and backlink area starts.
size_t checkHeaderLength(const os::File& file, const Header& h, const std::vector<uint8_t>& hdr, size_t end,
                         int fieldWidths) {
    if (end >= hdr.size() || hdr[end] != 0x0D) {
        // A field list without its terminator: the descriptors must fill the header and make up
        // the record exactly, and no terminator may follow just past the header.
        uint8_t next = 0;
        bool terminatorBeyond = file.readAt(hdr.size(), &next, 1) == 1 && next == 0x0D;
        // Three fields without a terminator end at 32 + 3 * 32 = 128, so only a header length of
        // exactly 128 passes, with a record as long as the three widths plus the flag byte. A 0x0D
        // found at 128 means the stated length stops one byte short.
        if (end != hdr.size() || fieldWidths + 1 != h.recordLength || terminatorBeyond)
            throw damaged(file, "hibás fejléchossz, nem illik a mezők leírásához");
        return hdr.size();
    }
    // The 0x30 family always has the 263-byte backlink area; writers of the other families (FoxPro
    // among them) add it too, with whatever they keep in it.
    const size_t backlinked = end + 1 + kBacklink;
    // The shorter layout is tried first. A backlink area with content in it is not all zero, so it
    // fails that try and is accepted by the second one.
    const std::vector<size_t> bases = vfpFamily(h.version) ? std::vector<size_t>{backlinked}
                                                           : std::vector<size_t>{end + 1, backlinked};
    for (const size_t base : bases) {
        size_t expected = base;
        uint8_t ext[kExtHeader];
        // Read from the file and not from hdr, so a block lying beyond a header length that is too
        // small is still noticed. With one field the block starts at 65; with a capacity of 1088
        // the header must be at least 1153 bytes long.
        if (file.readAt(base, ext, kExtHeader) == kExtHeader && std::memcmp(ext, kExtMagic, 8) == 0 &&
            get32(ext + 8) >= kExtHeader)
            expected = base + get32(ext + 8);
        bool agrees = hdr.size() >= expected;
        for (size_t i = expected; agrees && i < hdr.size(); ++i) agrees = hdr[i] == 0;
        if (agrees) return base;
    }
    throw damaged(file, "hibás fejléchossz, nem illik a mezők leírásához");
}

}  // namespace

namespace {
// Names differing only in ASCII case get the same hash. The multiplication wraps modulo 2^64,
// which is well defined for unsigned numbers.
uint64_t nameHash(std::string_view name) {
    uint64_t h = 1469598103934665603ull;
    for (char c : name) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    }
    return h;
}
}  // namespace

// Stores positions in visible, not in fields. It has to run again after either list changes;
// read() and build() call it once both are filled.
void Header::indexNames() {
    byName.clear();
    for (size_t i = 0; i < visible.size(); ++i)
        byName.emplace(nameHash(fields[static_cast<size_t>(visible[i])].name), static_cast<int>(i));
}

// The result counts visible fields only, so it fits visible and defs, while fields needs the step
// through visible. With a hidden field first and NEV second, NEV gives 0 and visible[0] is 1. Two
// names may share a hash, so a hit is compared by name, and the scan below settles a collision as
// well as a name that does not exist.
int Header::fieldIndex(std::string_view name) const {
    auto it = byName.find(nameHash(name));
    if (it != byName.end() && upperEq(fields[static_cast<size_t>(visible[static_cast<size_t>(it->second)])].name, name))
        return it->second;
    for (size_t i = 0; i < visible.size(); ++i) {
        const std::string& n = fields[static_cast<size_t>(visible[i])].name;
        if (n.size() == name.size() && upperEq(n, name)) return static_cast<int>(i);
    }
    return -1;
}

// Apart from the first size test, the order of the checks matters: the field list is needed to
// judge the header length, and the header length to judge the row count and find the first row.
// Unless shortFile is refuse, a file with too few rows is accepted with a smaller count, in memory
// only.
Header read(const os::File& file, ShortFile shortFile) {
    uint64_t size = file.size();
    if (size < 32) throw damaged(file, "a fejléc csonka");
    uint8_t top[32];
    file.readExact(0, top, 32);
    Header h;
    h.version = top[0];
    if (!knownVersion(h.version)) throw damaged(file, "ismeretlen táblaformátum");
    std::memcpy(h.date.data(), top + 1, 3);
    h.count = get32(top + 4);
    h.headerLength = get16(top + 8);
    h.recordLength = get16(top + 10);
    h.seq = get32(top + 16);
    h.flags = top[28];
    h.codePageMark = top[29];
    // 65 is the 32-byte main header, one 32-byte field descriptor and the terminator. The upper
    // bound makes sure the whole header can be read below.
    if (h.headerLength < 65 || h.headerLength > size) throw damaged(file, "hibás fejléchossz");
    // A row is its flag byte and at least one byte of data. This also keeps the division by
    // recordLength further down from dividing by zero.
    if (h.recordLength < 2) throw damaged(file, "hibás rekordhossz");

    std::vector<uint8_t> hdr(h.headerLength);
    file.readExact(0, hdr.data(), hdr.size());
    size_t pos = 32;
    int offset = 0;
    // Stops at the terminator or when less than a whole descriptor is left, so no field is read
    // past the buffer. checkHeaderLength decides later whether the place it stopped at is
    // acceptable.
    while (pos + 32 <= hdr.size() && hdr[pos] != 0x0D) {
        const uint8_t* d = hdr.data() + pos;
        Field f;
        size_t n = 0;
        while (n < 11 && d[n] != 0) ++n;
        f.name.assign(reinterpret_cast<const char*>(d), n);
        if (f.name.empty()) throw damaged(file, "üres mezőnév");
        // Control characters betray a garbled descriptor. Bytes above 0x7F pass, although
        // validateFieldDefs would not allow them in a new table.
        for (char c : f.name)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) throw damaged(file, "hibás mezőnév");
        char t = static_cast<char>(d[11]);
        f.width = d[16];
        f.decimals = d[17];
        switch (t) {
        case 'C': f.type = FieldType::Char; break;
        case 'V': f.type = FieldType::Char; break;
        case 'N': f.type = FieldType::Numeric; break;
        case 'F': f.type = FieldType::Float; break;
        case 'L': f.type = FieldType::Logical; break;
        case 'D': f.type = FieldType::Date; break;
        // A memo pointer four bytes wide is a binary number, any other width holds it as text
        // digits; memoBlock, setMemoBlock and blank all branch on this flag.
        case 'M': f.type = FieldType::Memo; f.binaryMemo = f.width == 4; break;
        case 'I': case '+': f.type = FieldType::Integer; break;
        // The same letter is an 8-byte number in the 0x30 family and a memo in the others, so the
        // version byte has to be known before the fields are read.
        case 'B': f.type = vfpFamily(h.version) ? FieldType::Double : FieldType::Memo; f.binaryMemo = f.width == 4; break;
        case 'O': f.type = FieldType::Double; break;
        case 'Y': f.type = FieldType::Currency; break;
        case 'T': case '@': f.type = FieldType::DateTime; break;
        // A hidden field keeps its room in the row, so the offsets after it stay right, but it
        // gets no entry in visible or defs and cannot be found by name.
        case '0': f.type = FieldType::General; f.hidden = true; break;
        default: f.type = FieldType::General; break;
        }
        if (f.width == 0) throw damaged(file, "nulla szélességű mező: " + f.name);
        // The Codec reads and writes these types at a fixed 4 or 8 bytes whatever f.width says, so
        // another width would reach into the next field or past the row.
        if ((f.type == FieldType::Integer && f.width != 4) || (f.type == FieldType::Double && f.width != 8) ||
            (f.type == FieldType::Currency && f.width != 8) || (f.type == FieldType::DateTime && f.width != 8) ||
            (f.type == FieldType::Date && f.width != 8))
            throw damaged(file, "hibás mezőszélesség: " + f.name);
        // Offsets are the running sum of the widths and leave out the flag byte, which the Codec
        // adds. Widths 10, 8 and 5 give offsets 0, 10 and 18, and the row needs 24 bytes.
        f.offset = offset;
        offset += f.width;
        h.fields.push_back(std::move(f));
        pos += 32;
    }
    if (h.fields.empty()) throw damaged(file, "nincs mezője");
    if (offset + 1 > h.recordLength) throw damaged(file, "a mezők nem férnek a rekordba");
    const size_t dataStart = checkHeaderLength(file, h, hdr, pos, offset);
    if (h.endOffset() > size) {
        if (shortFile == ShortFile::refuse)
            throw damaged(file, "a tábla csonka, kevesebb rekord van benne, mint a fejléc mondja");
        // Only whole rows count. With a header of 1153 bytes, rows of 21 and a file of 1368, 215 /
        // 21 gives 10 rows, and the 5 bytes left over are not counted.
        h.count = static_cast<uint32_t>((size - h.headerLength) / h.recordLength);
    }
    if (h.count > 0) {
        uint8_t flag = 0;
        file.readExact(h.headerLength, &flag, 1);
        if (!rowFlagValid(flag)) throw damaged(file, "hibás fejléchossz, az első rekord nem a helyén kezdődik");
    }

    bool anyMemo = false;
    for (size_t i = 0; i < h.fields.size(); ++i) {
        const auto& f = h.fields[i];
        if (f.type == FieldType::Memo) anyMemo = true;
        if (!f.hidden) {
            h.visible.push_back(static_cast<int>(i));
            FieldDef def;
            def.name = f.name;
            def.type = f.type;
            def.width = f.width;
            def.decimals = f.decimals;
            h.defs.push_back(std::move(def));
        }
    }
    if (anyMemo) h.memo = memoKindFor(h.version);
    h.indexNames();

    if (dataStart < hdr.size()) {
        // Starts where checkHeaderLength found the end of the field list and the backlink area.
        // The offset is recorded only when the block was accepted.
        parseExtension(h, hdr.data() + dataStart, hdr.size() - dataStart);
        if (h.hasExtension) h.extensionOffset = static_cast<uint32_t>(dataStart);
    }
    // Earlier releases marked our tables as having a structural index; the index is ours alone,
    // so the mark goes with the next header the engine writes.
    if (h.hasExtension) h.flags = static_cast<uint8_t>(h.flags & ~0x01);
    return h;
}

// Stricter than read(), which has to accept tables made by other programs: here only the types the
// engine creates pass. The width of L, D and M is not looked at, because build() sets it.
void validateFieldDefs(const std::vector<FieldDef>& fields) {
    if (fields.empty()) throw Error(ErrorCode::BadArgument, "", "Egy táblának legalább egy mezője kell legyen");
    for (size_t i = 0; i < fields.size(); ++i) {
        const auto& f = fields[i];
        if (f.name.empty() || f.name.size() > 10)
            throw Error(ErrorCode::BadArgument, "", "Hibás mezőnév: " + f.name);
        for (char c : f.name)
            if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
                throw Error(ErrorCode::BadArgument, "", "Hibás mezőnév: " + f.name);
        for (size_t j = 0; j < i; ++j)
            if (upperEq(fields[j].name, f.name)) throw Error(ErrorCode::BadArgument, "", "Kétszer szereplő mező: " + f.name);
        bool ok = false;
        switch (f.type) {
        case FieldType::Char: ok = f.width >= 1 && f.width <= 254; break;
        case FieldType::Numeric: case FieldType::Float:
            // Decimals need room for the point and one digit before it: width 5 takes 3 decimals
            // ("9.999") but not 4. Zero decimals are tested apart, since width 1 would otherwise
            // fail on 0 <= -1.
            ok = f.width >= 1 && f.width <= 20 && f.decimals >= 0 && (f.decimals == 0 || f.decimals <= f.width - 2);
            break;
        case FieldType::Logical: case FieldType::Date: case FieldType::Memo: ok = true; break;
        default: ok = false;
        }
        if (!ok) throw Error(ErrorCode::BadArgument, "", "Hibás mezőleírás: " + f.name);
    }
}

// The counterpart of the first part of read(), with the same offsets. Bytes that Header has no
// member for come out as zero.
std::array<uint8_t, 32> mainHeader(const Header& h) {
    std::array<uint8_t, 32> b{};
    b[0] = h.version;
    std::memcpy(b.data() + 1, h.date.data(), 3);
    put32(b.data() + 4, h.count);
    put16(b.data() + 8, h.headerLength);
    put16(b.data() + 10, h.recordLength);
    put32(b.data() + 16, h.seq);
    b[28] = h.flags;
    b[29] = static_cast<uint8_t>(h.codePageMark);
    return b;
}

// The result is as long as the block's capacity, so writing it over the old block does not move
// the rows. A tag list that does not fit is left out whole and marked with the count 0xFFFF, never
// cut. A capacity below 36 gives an empty vector.
std::vector<uint8_t> extensionBytes(const Header& h) {
    std::vector<uint8_t> payload;
    for (const auto& t : h.tags) {
        payload.insert(payload.end(), t.name.begin(), t.name.end());
        payload.push_back(0);
        payload.insert(payload.end(), t.expression.begin(), t.expression.end());
        payload.push_back(0);
    }
    // The payload length is stored in 16 bits. Each tag takes at least its two zero bytes, so a
    // list that fits can never have 0xFFFF tags and be mistaken for the mark.
    bool fits = kExtHeader + payload.size() <= h.extensionCapacity && payload.size() < 0xFFFF;
    if (!fits) payload.clear();
    std::vector<uint8_t> out(h.extensionCapacity, 0);
    if (out.size() < kExtHeader) return {};
    std::memcpy(out.data(), kExtMagic, 8);
    put32(out.data() + 8, h.extensionCapacity);
    std::memcpy(out.data() + 12, h.uuid.data(), 16);
    put16(out.data() + 28, fits ? static_cast<uint16_t>(h.tags.size()) : 0xFFFF);
    put16(out.data() + 30, static_cast<uint16_t>(payload.size()));
    put32(out.data() + 32, crc32c(payload.data(), payload.size()));
    if (!payload.empty()) std::memcpy(out.data() + kExtHeader, payload.data(), payload.size());
    return out;
}

// The year is stored as one byte counted from 1900, so 2024 becomes 124. The date is the local
// one.
void setToday(Header& h) {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    h.date = {static_cast<uint8_t>(tm.tm_year % 256), static_cast<uint8_t>(tm.tm_mon + 1),
              static_cast<uint8_t>(tm.tm_mday)};
}

// Fills h and returns the bytes of the complete header, terminator and extension block included;
// both describe the same table with no rows. What h held before is dropped. Bad definitions, a row
// or a header longer than 65535 bytes throw BadArgument.
std::vector<uint8_t> build(const std::vector<FieldDef>& defs, int codePage, const std::vector<TagDef>& tags,
                           Header& h) {
    validateFieldDefs(defs);
    h = Header{};
    int offset = 0;
    bool memo = false;
    for (const auto& d : defs) {
        Field f;
        f.name = upperAscii(d.name);
        f.type = d.type;
        f.width = d.width;
        f.decimals = d.decimals;
        if (d.type == FieldType::Logical) f.width = 1;
        if (d.type == FieldType::Date) f.width = 8;
        if (d.type == FieldType::Memo) {
            f.width = 10;
            memo = true;
        }
        // Only N and F have decimals; a value given for another type is cleared and not written to
        // the file.
        if (d.type != FieldType::Numeric && d.type != FieldType::Float) f.decimals = 0;
        f.offset = offset;
        offset += f.width;
        FieldDef pub = d;
        // Must come before the field is pushed, while the size of the list is still this field's
        // own index. The public definition gets the corrected name and widths, so callers see what
        // the file holds and not what they passed.
        h.visible.push_back(static_cast<int>(h.fields.size()));
        pub.name = f.name;
        pub.width = f.width;
        pub.decimals = f.decimals;
        h.defs.push_back(pub);
        h.fields.push_back(std::move(f));
    }
    if (offset + 1 > 0xFFFF) throw Error(ErrorCode::BadArgument, "", "A rekord túl hosszú");
    h.indexNames();
    // Both versions are outside the 0x30 family, so checkHeaderLength looks for the block right
    // after the terminator, where it is placed below. memoKindFor also answers Fpt for 0xF5, so a
    // table read back agrees with h.memo.
    h.version = memo ? 0xF5 : 0x03;
    h.memo = memo ? MemoKind::Fpt : MemoKind::None;
    h.codePageMark = cp::toMark(codePage);
    h.recordLength = static_cast<uint16_t>(offset + 1);
    // No structural index flag (0x01): other programs cannot read our index files.
    h.flags = memo ? 0x02 : 0;
    h.tags = tags;
    h.tagsKnown = true;
    h.hasExtension = true;
    os::randomBytes(h.uuid.data(), h.uuid.size());
    size_t need = kExtHeader;
    for (const auto& t : tags) need += t.name.size() + t.expression.size() + 2;
    // Room for tags added later without rewriting the table.
    h.extensionCapacity = static_cast<uint32_t>(((need + 1024 + 63) / 64) * 64);
    size_t fieldsEnd = 32 + 32 * h.fields.size() + 1;
    h.extensionOffset = static_cast<uint32_t>(fieldsEnd);
    size_t total = fieldsEnd + h.extensionCapacity;
    if (total > 0xFFFF) throw Error(ErrorCode::BadArgument, "", "A táblafejléc túl hosszú");
    h.headerLength = static_cast<uint16_t>(total);
    setToday(h);

    std::vector<uint8_t> out(total, 0);
    auto top = mainHeader(h);
    std::memcpy(out.data(), top.data(), 32);
    for (size_t i = 0; i < h.fields.size(); ++i) {
        uint8_t* d = out.data() + 32 + 32 * i;
        const Field& f = h.fields[i];
        // The name has at most 10 characters, so the zero-filled buffer leaves the eleventh byte
        // as its terminator.
        std::memcpy(d, f.name.data(), f.name.size());
        d[11] = static_cast<uint8_t>(f.type);
        d[16] = static_cast<uint8_t>(f.width);
        d[17] = static_cast<uint8_t>(f.decimals);
    }
    out[fieldsEnd - 1] = 0x0D;
    auto ext = extensionBytes(h);
    std::memcpy(out.data() + fieldsEnd, ext.data(), ext.size());
    return out;
}

// Reads just the four bytes of the counter, so it can be looked at without parsing the header. The
// offset 16 is the one read() and mainHeader() use for seq.
uint32_t readSeq(const os::File& file) {
    uint8_t b[4];
    file.readExact(16, b, 4);
    return get32(b);
}

void writeSeq(os::File& file, uint32_t seq) {
    uint8_t b[4];
    put32(b, seq);
    file.writeAt(16, b, 4);
}

// ---------------------------------------------------------------------------------------------

double parseNumberLenient(const uint8_t* p, int width, bool* ok) {
    // A field of blanks or zero bytes is a good 0. "  12,5 " gives 12.5, since a comma serves as a
    // point too; "1 2", "1.2.3" and a lone "-" are bad and give 0 with *ok false. ok may be null.
    int i = 0;
    while (i < width && (p[i] == ' ' || p[i] == 0)) ++i;
    if (i == width) {
        if (ok) *ok = true;
        return 0;
    }
    bool neg = false;
    if (p[i] == '-' || p[i] == '+') {
        neg = p[i] == '-';
        ++i;
    }
    // scale is also the state: 0 until the separator, then the divisor of the next decimal. "3.25"
    // goes 3, then 2 / 10, then 5 / 100. A second separator finds scale set and ends as bad.
    double v = 0, scale = 0;
    bool digits = false, good = true;
    for (; i < width; ++i) {
        uint8_t c = p[i];
        if (c >= '0' && c <= '9') {
            digits = true;
            if (scale > 0) {
                v += (c - '0') / scale;
                scale *= 10;
            } else {
                v = v * 10 + (c - '0');
            }
        } else if ((c == '.' || c == ',') && scale == 0) {
            scale = 10;
        } else if (c == ' ' || c == 0) {
            for (; i < width; ++i)
                if (p[i] != ' ' && p[i] != 0) good = false;
            break;
        } else {
            good = false;
            break;
        }
    }
    if (!digits) good = false;
    if (ok) *ok = good;
    if (!good) return 0;
    return neg ? -v : v;
}

// Eight blanks, '0' characters or zero bytes, also mixed, are the empty date. Anything else must
// be eight digits forming a real date: "20240230" fails, and so does a year of 0000 with a month
// or day. A failure returns the empty date, so only *ok tells the two apart.
Date parseDateLenient(const uint8_t* p, bool* ok) {
    bool blank = true;
    for (int i = 0; i < 8; ++i)
        if (p[i] != ' ' && p[i] != '0' && p[i] != 0) blank = false;
    if (blank) {
        if (ok) *ok = true;
        return {};
    }
    int v[8];
    for (int i = 0; i < 8; ++i) {
        if (p[i] < '0' || p[i] > '9') {
            if (ok) *ok = false;
            return {};
        }
        v[i] = p[i] - '0';
    }
    Date d{v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3], v[4] * 10 + v[5], v[6] * 10 + v[7]};
    if (!d.valid() || d.empty()) {
        if (ok) *ok = false;
        return {};
    }
    if (ok) *ok = true;
    return d;
}

// Any other byte, a blank included, reads as false and not as an error.
bool parseLogical(uint8_t c) { return c == 'T' || c == 't' || c == 'Y' || c == 'y'; }

std::string Codec::rawText(const uint8_t* rec, const Field& f) const {
    return std::string(reinterpret_cast<const char*>(rec + 1 + f.offset), static_cast<size_t>(f.width));
}

std::string Codec::text(const uint8_t* rec, const Field& f) const {
    return cp::toUtf8(*page, std::string_view(reinterpret_cast<const char*>(rec + 1 + f.offset), static_cast<size_t>(f.width)));
}

// Text that is no number throws Damaged instead of passing for 0. Currency is kept as a whole
// number of ten-thousandths: 125000 stands for 12.5.
double Codec::number(const uint8_t* rec, const Field& f) const {
    const uint8_t* p = rec + 1 + f.offset;
    switch (f.type) {
    case FieldType::Integer: return static_cast<int32_t>(get32(p));
    case FieldType::Double: {
        double d;
        std::memcpy(&d, p, 8);
        return d;
    }
    case FieldType::Currency: {
        int64_t v;
        std::memcpy(&v, p, 8);
        return static_cast<double>(v) / 10000.0;
    }
    case FieldType::Numeric: case FieldType::Float: {
        bool ok = true;
        double v = parseNumberLenient(p, f.width, &ok);
        if (!ok) throw Error(ErrorCode::Damaged, "", "A(z) " + f.name + " mező tartalma nem szám");
        return v;
    }
    default: throw Error(ErrorCode::BadArgument, "", "A(z) " + f.name + " mező nem szám típusú");
    }
}

bool Codec::logical(const uint8_t* rec, const Field& f) const {
    if (f.type != FieldType::Logical) throw Error(ErrorCode::BadArgument, "", "A(z) " + f.name + " mező nem logikai");
    return parseLogical(rec[1 + f.offset]);
}

Date Codec::date(const uint8_t* rec, const Field& f) const {
    const uint8_t* p = rec + 1 + f.offset;
    // The first four bytes hold a Julian day number and 0 is the empty date. 2440588 is
    // 1970-01-01, the day fromDays counts from, so 2440589 gives 1970-01-02. The time in the last
    // four bytes is not read.
    if (f.type == FieldType::DateTime) {
        int32_t jdn = static_cast<int32_t>(get32(p));
        if (jdn == 0) return {};
        return Date::fromDays(int64_t{jdn} - 2440588);
    }
    if (f.type != FieldType::Date) throw Error(ErrorCode::BadArgument, "", "A(z) " + f.name + " mező nem dátum");
    bool ok = true;
    Date d = parseDateLenient(p, &ok);
    if (!ok) throw Error(ErrorCode::Damaged, "", "A(z) " + f.name + " mező tartalma nem dátum");
    return d;
}

uint32_t Codec::memoBlock(const uint8_t* rec, const Field& f) const {
    const uint8_t* p = rec + 1 + f.offset;
    if (f.binaryMemo) return get32(p);
    bool ok = true;
    double v = parseNumberLenient(p, f.width, &ok);
    // The range is checked before the cast, because converting a double that does not fit uint32_t
    // is undefined. A blank field passes as block 0, the form in which setMemoBlock stores 0.
    if (!ok || v < 0 || v > 4.0e9 || v != std::floor(v))
        throw Error(ErrorCode::Damaged, "", "A(z) " + f.name + " memómező mutatója hibás");
    return static_cast<uint32_t>(v);
}

// Longer text is cut at the field width, and shorter text is filled up with blanks so that nothing
// of the old value remains: in a field of 5, "ab" becomes "ab" and three blanks.
void Codec::setRawText(uint8_t* rec, const Field& f, std::string_view bytes) const {
    uint8_t* p = rec + 1 + f.offset;
    size_t n = std::min(bytes.size(), static_cast<size_t>(f.width));
    std::memcpy(p, bytes.data(), n);
    std::memset(p + n, ' ', static_cast<size_t>(f.width) - n);
}

void Codec::setText(uint8_t* rec, const Field& f, std::string_view utf8) const {
    // Converted before the cut, so the width counts bytes of the code page and no UTF-8 sequence
    // is split.
    setRawText(rec, f, cp::fromUtf8(*page, utf8));
}

void Codec::setNumber(uint8_t* rec, const Field& f, double v) const {
    uint8_t* p = rec + 1 + f.offset;
    switch (f.type) {
    case FieldType::Integer: put32(p, static_cast<uint32_t>(static_cast<int32_t>(std::llround(v)))); return;
    case FieldType::Double: std::memcpy(p, &v, 8); return;
    case FieldType::Currency: {
        int64_t c = std::llround(v * 10000.0);
        std::memcpy(p, &c, 8);
        return;
    }
    case FieldType::Numeric: case FieldType::Float: {
        std::string s = formatNumber(v, f.width, f.decimals);
        // formatNumber's asterisks mark a number too wide for the field. The test comes before the
        // copy, so a refused value leaves the row as it was.
        if (s.find('*') != std::string::npos)
            throw Error(ErrorCode::BadArgument, "", "A szám nem fér el a(z) " + f.name + " mezőben");
        std::memcpy(p, s.data(), static_cast<size_t>(f.width));
        return;
    }
    default: throw Error(ErrorCode::BadArgument, "", "A(z) " + f.name + " mező nem szám típusú");
    }
}

void Codec::setLogical(uint8_t* rec, const Field& f, bool v) const {
    if (f.type != FieldType::Logical) throw Error(ErrorCode::BadArgument, "", "A(z) " + f.name + " mező nem logikai");
    rec[1 + f.offset] = v ? 'T' : 'F';
}

void Codec::setDate(uint8_t* rec, const Field& f, const Date& d) const {
    uint8_t* p = rec + 1 + f.offset;
    // Storing a date sets the time half to zero, so a time of day that was there is lost.
    if (f.type == FieldType::DateTime) {
        put32(p, d.empty() ? 0 : static_cast<uint32_t>(d.days() + 2440588));
        put32(p + 4, 0);
        return;
    }
    if (f.type != FieldType::Date) throw Error(ErrorCode::BadArgument, "", "A(z) " + f.name + " mező nem dátum");
    // The empty date counts as valid and goes on to the blank form below.
    if (!d.valid()) throw Error(ErrorCode::BadArgument, "", "Érvénytelen dátum a(z) " + f.name + " mezőben");
    if (d.empty()) {
        std::memset(p, ' ', 8);
        return;
    }
    // yyyymmdd (a valid date has a year of 1 to 9999), without the cost of printf on every date
    // field written.
    auto digits = [p](int at, int width, int v) {
        // Fills from the right, which supplies the leading zeros: month 3 in two places gives '3'
        // and then '0' before it, so 2024.03.05 is stored as 20240305.
        for (int k = width - 1; k >= 0; --k, v /= 10) p[at + k] = static_cast<uint8_t>('0' + v % 10);
    };
    digits(0, 4, d.year);
    digits(4, 2, d.month);
    digits(6, 2, d.day);
}

void Codec::setMemoBlock(uint8_t* rec, const Field& f, uint32_t block) const {
    uint8_t* p = rec + 1 + f.offset;
    if (f.binaryMemo) {
        put32(p, block);
        return;
    }
    if (block == 0) {
        std::memset(p, ' ', static_cast<size_t>(f.width));
        return;
    }
    // Right-aligned digits; foreign tables have memo fields of any width from 1 to 255.
    const std::string digits = std::to_string(block);
    const size_t width = static_cast<size_t>(f.width);
    // Thrown before the field is touched. Block 42 in a field of 10 is eight blanks and "42"; a
    // field of 1 can hold blocks up to 9 only.
    if (digits.size() > width)
        throw Error(ErrorCode::Unsupported, "", "A(z) " + f.name + " memómező túl keskeny a memó helyének tárolásához");
    std::memset(p, ' ', width - digits.size());
    std::memcpy(p + width - digits.size(), digits.data(), digits.size());
}

// The blank in byte 0 also marks the row as not deleted. Binary fields are then set to zero, since
// four blanks in an Integer field would read as 538976288.
void Codec::blank(uint8_t* rec) const {
    std::memset(rec, ' ', h->recordLength);
    for (const auto& f : h->fields) {
        bool binary = f.hidden || f.type == FieldType::Integer || f.type == FieldType::Double ||
                      f.type == FieldType::Currency || f.type == FieldType::DateTime || f.binaryMemo;
        if (binary) std::memset(rec + 1 + f.offset, 0, static_cast<size_t>(f.width));
    }
}

}  // namespace db::dbf
