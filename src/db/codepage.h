// Conversion between UTF-8 and the single-byte code pages of table files, and the upper-casing
// that index keys use. Tables are built once per code page with iconv.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace db::cp {

struct CodePage {
    int number = 1250;
    // False for a page the engine cannot translate: only the ASCII part of its text is known,
    // and nothing may be written in it.
    bool convertible = true;
    std::array<char32_t, 256> toUnicode{};     // byte -> code point (0 for bytes with none)
    std::array<uint8_t, 256> upper{};          // byte -> upper-cased byte
    uint8_t encode(char32_t c) const;          // '?' when the code page has no such character
};

// The code page a table's text is stored in. 0 (unmarked) and pages no mark names are taken as
// the program's own page, Windows-1250: such text is read as it is, without translation.
const CodePage& get(int number);
int fromMark(uint8_t mark);                    // header byte 29 -> code page number (0 unmarked)
uint8_t toMark(int number);                    // the mark written for a page; 0 when none can be

std::string toUtf8(const CodePage& page, std::string_view bytes);
std::string fromUtf8(const CodePage& page, std::string_view utf8);
char32_t upperChar(char32_t c);
std::string upperUtf8(std::string_view utf8);

}  // namespace db::cp
