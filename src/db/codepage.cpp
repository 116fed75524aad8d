/*
 * Converts text between single-byte code pages and UTF-8, and maps the language mark of a table
 * file to a page number and back. For each page a table of 256 characters, its reverse and an
 * uppercase table are built with iconv on first use and then kept in gPages, which builtFor guards
 * with a mutex. Decoding needs only the CodePage the caller holds; encoding goes back through its
 * number to the reverse map. Characters that cannot be converted become U+FFFD on the way to UTF-8
 * and a question mark on the way back.
 */
#include "db/codepage.h"

#include "db/db.h"

#include <cwctype>
#include <iconv.h>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace db::cp {

namespace {

struct Mark {
    uint8_t mark;
    int page;
};
// The standard table of language driver ids (header byte 29).
constexpr Mark kMarks[] = {
    {0x01, 437},   {0x02, 850},   {0x03, 1252},  {0x04, 10000}, {0x08, 865},   {0x09, 437},   {0x0A, 850},
    {0x0B, 437},   {0x0D, 437},   {0x0E, 850},   {0x0F, 437},   {0x10, 850},   {0x11, 437},   {0x12, 850},
    {0x13, 932},   {0x14, 850},   {0x15, 437},   {0x16, 850},   {0x17, 865},   {0x18, 437},   {0x19, 437},
    {0x1A, 850},   {0x1B, 437},   {0x1C, 863},   {0x1D, 850},   {0x1F, 852},   {0x22, 852},   {0x23, 852},
    {0x24, 860},   {0x25, 850},   {0x26, 866},   {0x37, 850},   {0x40, 852},   {0x4D, 936},   {0x4E, 949},
    {0x4F, 950},   {0x50, 874},   {0x57, 1252},  {0x58, 1252},  {0x59, 1252},  {0x64, 852},   {0x65, 866},
    {0x66, 865},   {0x67, 861},   {0x68, 895},   {0x69, 620},   {0x6A, 737},   {0x6B, 857},   {0x6C, 863},
    {0x78, 950},   {0x79, 949},   {0x7A, 936},   {0x7B, 932},   {0x7C, 874},   {0x7D, 1255},  {0x7E, 1256},
    {0x86, 737},   {0x87, 852},   {0x88, 857},   {0x96, 10007}, {0x97, 10029}, {0x98, 10006}, {0xC8, 1250},
    {0xC9, 1251},  {0xCA, 1254},  {0xCB, 1253},  {0xCC, 1257},
};

// The mark written for a page where the table names it more than once; stored files carry these.
constexpr Mark kWritten[] = {
    {0x64, 852}, {0x65, 866}, {0x66, 865}, {0x6A, 737}, {0x6B, 857}, {0x67, 861}, {0x6C, 863},
};

bool known(int page) {
    for (const auto& m : kMarks)
        if (m.page == page) return true;
    return false;
}

// Single-byte pages only: the tables below translate byte by byte. Double-byte pages (932, 936,
// 949, 950) and those iconv lacks (620, 895, 10006) cannot be converted.
const char* iconvName(int page) {
    switch (page) {
    case 437: return "CP437";
    case 737: return "CP737";
    case 850: return "CP850";
    case 852: return "CP852";
    case 857: return "CP857";
    case 860: return "CP860";
    case 861: return "CP861";
    case 863: return "CP863";
    case 865: return "CP865";
    case 866: return "CP866";
    case 874: return "CP874";
    case 1250: return "CP1250";
    case 1251: return "CP1251";
    case 1252: return "CP1252";
    case 1253: return "CP1253";
    case 1254: return "CP1254";
    case 1255: return "CP1255";
    case 1256: return "CP1256";
    case 1257: return "CP1257";
    case 10000: return "MACINTOSH";
    case 10007: return "CP10007";
    case 10029: return "MAC-CENTRALEUROPE";
    default: return nullptr;
    }
}

// Writes one character in one to four bytes, by its size. U+0151 takes two: 0xC0 | 5 gives C5 and
// 0x80 | 0x11 gives 91.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Decodes one UTF-8 sequence; malformed input yields U+FFFD and consumes one byte.
char32_t nextUtf8(std::string_view s, size_t& i) {
    auto b = static_cast<unsigned char>(s[i]);
    // The high bits of the first byte give the length; 0 marks a byte that cannot start a
    // sequence. The caller must make sure that i is inside the text.
    int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    // A sequence cut off by the end of the text counts as malformed, so the loop below never reads
    // past it.
    if (len == 0 || i + static_cast<size_t>(len) > s.size()) {
        ++i;
        return 0xFFFD;
    }
    char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k < len; ++k) {
        auto cb = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
        // Only the first byte is consumed, so the byte that broke the sequence is read again as a
        // possible start.
        if ((cb & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        c = (c << 6) | (cb & 0x3F);
    }
    i += static_cast<size_t>(len);
    return c;
}

struct Built {
    CodePage page;
    std::unordered_map<char32_t, uint8_t> reverse;
};

// Builds all tables of one page. Bytes below 0x80 are taken as ASCII without asking iconv, so even
// a page that cannot be converted handles plain text.
std::unique_ptr<Built> build(int number) {
    auto b = std::make_unique<Built>();
    b->page.number = number;
    const char* name = iconvName(number);
    // A page without an iconv name gets the same value that a failed iconv_open returns, so one
    // test covers both cases.
    iconv_t cd = name ? iconv_open("UTF-32LE", name) : reinterpret_cast<iconv_t>(-1);
    b->page.convertible = cd != reinterpret_cast<iconv_t>(-1);
    for (int byte = 0; byte < 256; ++byte) {
        char32_t cpt = 0;
        if (byte < 0x80) {
            cpt = static_cast<char32_t>(byte);
        } else if (cd != reinterpret_cast<iconv_t>(-1)) {
            char in = static_cast<char>(byte);
            unsigned char out[8] = {};
            char* ip = &in;
            char* op = reinterpret_cast<char*>(out);
            size_t il = 1, ol = sizeof out;
            // Puts the converter back into its initial state, so a byte that failed cannot affect
            // the next one.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            // Accepted only if exactly four of the eight output bytes were used, that is, one
            // UTF-32 character. Otherwise cpt stays 0, which marks the byte as having no
            // character.
            if (iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1) && ol == sizeof out - 4) {
                cpt = static_cast<char32_t>(out[0] | (out[1] << 8) | (out[2] << 16) | (out[3] << 24));
            }
        }
        b->page.toUnicode[static_cast<size_t>(byte)] = cpt;
        // emplace keeps the first entry, so if two bytes give the same character, the lower byte
        // is the one written. Zero is entered for byte 0 alone.
        if (cpt != 0 || byte == 0) b->reverse.emplace(cpt, static_cast<uint8_t>(byte));
    }
    if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    // A second pass, because it needs the complete reverse map. In page 852 byte 8B is U+0151, its
    // capital U+0150 is found at 8A, so upper[8B] is 8A. A byte whose capital the page lacks stays
    // itself, and the test for 0 keeps bytes without a character from turning into byte 0.
    for (int byte = 0; byte < 256; ++byte) {
        char32_t u = upperChar(b->page.toUnicode[static_cast<size_t>(byte)]);
        auto it = b->reverse.find(u);
        b->page.upper[static_cast<size_t>(byte)] =
            it != b->reverse.end() && u != 0 ? it->second : static_cast<uint8_t>(byte);
    }
    return b;
}

std::mutex gMutex;
std::map<int, std::unique_ptr<Built>> gPages;

const Built& builtFor(int number) {
    // A number outside the table is served by page 1250, and the CodePage returned then carries
    // 1250 as its number.
    if (!known(number)) number = 1250;
    // The lock covers the building too, so two threads cannot build the same page. Entries are
    // never removed, so the reference stays valid after the lock is released.
    std::lock_guard<std::mutex> lock(gMutex);
    auto& slot = gPages[number];
    if (!slot) slot = build(number);
    return *slot;
}

}  // namespace

uint8_t CodePage::encode(char32_t c) const {
    if (c < 0x80) return static_cast<uint8_t>(c);
    const auto& rev = builtFor(number).reverse;
    auto it = rev.find(c);
    return it == rev.end() ? static_cast<uint8_t>('?') : it->second;
}

const CodePage& get(int number) { return builtFor(number).page; }

int fromMark(uint8_t mark) {
    for (const auto& m : kMarks)
        if (m.mark == mark) return m.page;
    return 0;
}

uint8_t toMark(int number) {
    // An unknown number is tested here as page 1250, but matches neither table below and still
    // ends in 0.
    if (!get(number).convertible) return 0;
    // Searched first because it overrides the order of kMarks: 852 is written as 0x64, although
    // kMarks names it first under 0x1F. A page missing here, such as 1252, gets its first mark in
    // kMarks, 0x03.
    for (const auto& m : kWritten)
        if (m.page == number) return m.mark;
    for (const auto& m : kMarks)
        if (m.page == number) return m.mark;
    return 0;
}

std::string toUtf8(const CodePage& page, std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    // Runs of plain ASCII (most of every text, and the blanks that pad it) go across whole.
    size_t i = 0;
    while (i < bytes.size()) {
        size_t run = i;
        while (run < bytes.size() && static_cast<unsigned char>(bytes[run]) < 0x80) ++run;
        out.append(bytes.data() + i, run - i);
        if (run == bytes.size()) break;
        const char32_t c = page.toUnicode[static_cast<unsigned char>(bytes[run])];
        // 0 can only mean a byte without a character here, as a real zero byte is below 0x80 and
        // went across with the run.
        appendUtf8(out, c ? c : 0xFFFD);
        i = run + 1;
    }
    return out;
}

std::string fromUtf8(const CodePage& page, std::string_view utf8) {
    // Codes, numbers and most names are plain ASCII, the same in every page.
    size_t ascii = 0;
    while (ascii < utf8.size() && static_cast<unsigned char>(utf8[ascii]) < 0x80) ++ascii;
    if (ascii == utf8.size()) return std::string(utf8);
    std::string out;
    out.reserve(utf8.size());
    out.append(utf8.data(), ascii);
    // Fetched once for the whole text, so the lock is not taken again for each character.
    const auto& rev = builtFor(page.number).reverse;
    for (size_t i = ascii; i < utf8.size();) {
        auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        // Malformed input comes back as U+FFFD one byte at a time, so each bad byte normally ends
        // as its own question mark.
        char32_t c = nextUtf8(utf8, i);
        auto it = rev.find(c);
        out += it == rev.end() ? '?' : static_cast<char>(it->second);
    }
    return out;
}

// Simple one-to-one capitals for Latin, Greek and Cyrillic letters; a character outside the ranges
// is returned unchanged.
char32_t upperChar(char32_t c) {
    if (c >= 'a' && c <= 'z') return c - 32;
    if (c < 0x80) return c;
    // 0xF7 is the division sign; subtracting 32 would turn it into the multiplication sign.
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 32;
    if (c == 0xFF) return 0x178;
    // Must come before the next range, where the odd 0x131 would become 0x130, the dotted capital.
    if (c == 0x131) return 'I';
    // Here capitals are even and the small letter follows: 0x151 gives 0x150. In the next two
    // ranges capitals are odd: 0x13A gives 0x139.
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return (c & 1) ? c - 1 : c;
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c : c - 1;
    if (c == 0x17F) return 'S';
    // 0x3C2, the final sigma, is left out because the place 32 below it holds no letter.
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 32;   // Greek
    if (c >= 0x430 && c <= 0x44F) return c - 32;                 // Cyrillic
    if (c >= 0x450 && c <= 0x45F) return c - 80;
    return c;
}

std::string upperUtf8(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            out += static_cast<char>(b >= 'a' && b <= 'z' ? b - 32 : b);
            ++i;
            continue;
        }
        // The result can be longer than the input: a malformed byte becomes U+FFFD, which takes
        // three bytes.
        appendUtf8(out, upperChar(nextUtf8(utf8, i)));
    }
    return out;
}

}  // namespace db::cp

namespace db {
std::string upper(std::string_view utf8) { return cp::upperUtf8(utf8); }
}  // namespace db
