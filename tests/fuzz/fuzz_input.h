// The layout of one fuzz input: a nine-byte head (option bits, table length, memo length, both
// little-endian) followed by the table file, the memo file and, in the rest, the index file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzzin {

enum Option : uint8_t {
    MemoDbt = 0x01,        // the memo part is written as a dBase .dbt instead of a .fpt
    FixChecksums = 0x02,   // checksums are recomputed after mutation, so that damage gets past them
    Reindex = 0x04,        // finish with an exclusive open and a reindex
    OpenExclusive = 0x08,
    InTransaction = 0x10,  // the change runs inside begin/commit
    Buffered = 0x20,       // the change goes through table buffering
};

constexpr size_t kHeadSize = 9;

struct Parts {
    uint8_t options = 0;
    std::string table, memo, index;
};

Parts split(const uint8_t* data, size_t size);
std::string join(const Parts& p);

// Recomputes the index header and page checksums and the table's extension checksum where the
// bytes have the shape of those structures.
void fixChecksums(Parts& p);

// Reads a table's files (its memo and index companions found without regard to case).
Parts fromFiles(const std::string& tablePath, uint8_t options);

}  // namespace fuzzin
