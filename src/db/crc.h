#pragma once
#include <cstddef>
#include <cstdint>

namespace db {
// CRC-32C (Castagnoli) of a buffer; the page checksums of index and journal files.
uint32_t crc32c(const void* data, size_t n, uint32_t crc = 0);
}
