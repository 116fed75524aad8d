/*
 * Turns one flat byte string into the parts of a table and back, so that fuzzer, mutator and seed
 * maker share one format. Splitting accepts input of any length, and its result can be joined
 * again. Seeds go the other way: files are read from disk into parts, which are then joined.
 * Checksum repair is a separate step on parts already split, and it leaves alone a part whose
 * shape it does not recognise.
 */
#include "fuzz_input.h"

#include "db/crc.h"
#include "db/db.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace fuzzin {

namespace {

uint32_t get32(const uint8_t* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s += static_cast<char>(v >> (8 * i));
}
uint8_t* bytes(std::string& s) { return reinterpret_cast<uint8_t*>(s.data()); }

// Index file: an 8 KiB header checksummed in its last four bytes, then 4 KiB pages whose first
// four bytes checksum the rest of the page.
constexpr size_t kIndexHeader = 8192, kPage = 4096;

void fixIndex(std::string& ix) {
    if (ix.size() < kIndexHeader || std::memcmp(ix.data(), "DVCDX001", 8) != 0) return;
    uint8_t* b = bytes(ix);
    put32(b + kIndexHeader - 4, db::crc32c(b, kIndexHeader - 4));
    for (size_t at = kIndexHeader; at + kPage <= ix.size(); at += kPage)
        put32(b + at, db::crc32c(b + at + 4, kPage - 4));
}

// Table: the extension block after the field terminator ("DORVANX1", capacity, identity, tag
// count, payload length, payload checksum, payload).
void fixTable(std::string& t) {
    if (t.size() < 32) return;
    uint8_t* b = bytes(t);
    // The header length claimed in bytes 8 and 9 is cut to the real size, so offsets checked
    // against it below stay inside the string.
    const size_t headerLength = std::min<size_t>(t.size(), size_t{b[8]} | (size_t{b[9]} << 8));
    size_t term = 0;
    for (size_t pos = 32; pos < headerLength; pos += 32)
        if (b[pos] == 0x0D) {
            term = pos;
            break;
        }
    // Zero can mean "no terminator" because the search starts at 32. With two fields the
    // terminator is at 96, the extension at 97 (263 later for the types tested below) and its
    // payload 36 bytes further.
    if (!term) return;
    size_t ext = term + 1;
    if (b[0] == 0x30 || b[0] == 0x31 || b[0] == 0x32) ext += 263;
    if (ext + 36 > headerLength || std::memcmp(b + ext, "DORVANX1", 8) != 0) return;
    const size_t payload = size_t{b[ext + 30]} | (size_t{b[ext + 31]} << 8);
    if (ext + 36 + payload > headerLength) return;
    put32(b + ext + 32, db::crc32c(b + ext + 36, payload));
}

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

Parts split(const uint8_t* data, size_t size) {
    Parts p;
    uint8_t head[kHeadSize] = {};
    std::memcpy(head, data, std::min(size, kHeadSize));
    p.options = head[0];
    size_t at = std::min(size, kHeadSize);
    auto take = [&](size_t want) {
        // A length beyond the remaining bytes takes what is left: 20 bytes of input claiming a
        // table of 1000 give it 11 and leave memo and index empty.
        size_t n = std::min<size_t>(want, size - at);
        std::string s(reinterpret_cast<const char*>(data + at), n);
        at += n;
        return s;
    };
    p.table = take(get32(head + 1));
    p.memo = take(get32(head + 5));
    p.index = take(size);
    return p;
}

std::string join(const Parts& p) {
    std::string out;
    out += static_cast<char>(p.options);
    put32(out, static_cast<uint32_t>(p.table.size()));
    put32(out, static_cast<uint32_t>(p.memo.size()));
    out += p.table;
    out += p.memo;
    out += p.index;
    return out;
}

void fixChecksums(Parts& p) {
    fixIndex(p.index);
    fixTable(p.table);
}

Parts fromFiles(const std::string& tablePath, uint8_t options) {
    Parts p;
    p.options = options;
    p.table = slurp(tablePath);
    // The path must end in a four-character extension such as ".dbf".
    std::string stem = tablePath.substr(0, tablePath.size() - 4);
    // An .fpt wins over a .dbt, and MemoDbt follows the file found; with neither, the caller's bit
    // stays.
    if (auto f = db::findFile(stem + ".fpt")) {
        p.memo = slurp(*f);
        p.options = static_cast<uint8_t>(p.options & ~MemoDbt);
    } else if (auto d = db::findFile(stem + ".dbt")) {
        p.memo = slurp(*d);
        p.options = static_cast<uint8_t>(p.options | MemoDbt);
    }
    if (auto c = db::findFile(stem + ".cdx")) p.index = slurp(*c);
    return p;
}

}  // namespace fuzzin
