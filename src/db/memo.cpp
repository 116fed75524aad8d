/*
 * Reads memo texts by block number from FPT files and from the two dBase layouts, and appends new
 * ones to FPT files. A block number times the block size, which open() or create() settles, is the
 * position in the file. To add memos a caller takes nextFree(), passes that number through each
 * write(), which moves it on, and stores the result with writeNextFree(). write() itself leaves
 * the header alone, so the new blocks are not counted as used until that last step.
 */
#include "db/memo.h"

#include <cstring>
#include <vector>

namespace db::memo {

namespace {
constexpr uint32_t kHeader = 512;
// The limit is the same for reading and writing, so whatever write() accepts can be read back.
constexpr uint32_t kMaxMemo = 256u << 20;

uint32_t be32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
void putBe32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}
uint32_t le32(const uint8_t* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

Error damaged(const std::string& path, const std::string& why) {
    return Error(ErrorCode::Damaged, path, "A memófájl sérült: " + why);
}
}  // namespace

MemoFile MemoFile::open(const std::string& path, dbf::MemoKind kind) {
    MemoFile m;
    m.file_ = os::File::open(path);
    m.kind_ = kind;
    uint8_t h[8] = {};
    if (m.file_.readAt(0, h, 8) < 8) throw damaged(path, "a fejléc csonka");
    if (kind == dbf::MemoKind::Fpt) {
        m.blockSize_ = (uint32_t{h[6]} << 8) | h[7];
        // Block numbers are multiplied by this size and file sizes divided by it, so zero would
        // send all memos to offset 0 and make nextFree() divide by zero.
        if (m.blockSize_ == 0) throw damaged(path, "a blokkméret nulla");
    } else {
        m.blockSize_ = 512;
    }
    return m;
}

// blockSize must be from 1 to 65535: reset() divides by it and stores it in two bytes.
MemoFile MemoFile::create(const std::string& path, uint32_t blockSize) {
    MemoFile m;
    m.file_ = os::File::create(path);
    m.kind_ = dbf::MemoKind::Fpt;
    m.blockSize_ = blockSize;
    m.reset();
    return m;
}

void MemoFile::reset() {
    std::vector<uint8_t> h(kHeader, 0);
    // The first free block is the first one wholly behind the header: 8 for blocks of 64 bytes, 1
    // for blocks of 512 or more.
    putBe32(h.data(), (kHeader + blockSize_ - 1) / blockSize_);
    h[6] = static_cast<uint8_t>(blockSize_ >> 8);
    h[7] = static_cast<uint8_t>(blockSize_);
    // Cutting to nothing first drops all old memos, so block numbers still held in records become
    // invalid.
    file_.truncate(0);
    file_.writeAt(0, h.data(), h.size());
}

uint32_t MemoFile::nextFree() const {
    uint8_t h[4];
    file_.readExact(0, h, 4);
    if (kind_ != dbf::MemoKind::Fpt) return le32(h);
    const uint32_t next = be32(h);
    // New blocks go where this points: into the header it would overwrite the file's own layout,
    // past the end it would grow the file by whatever the damage says.
    const uint64_t blocks = (file_.size() + blockSize_ - 1) / blockSize_;
    // A pointer equal to the block count is allowed, as it means appending at the end. With
    // 64-byte blocks and a file of 1000 bytes, 8 to 16 pass.
    if (next < (kHeader + blockSize_ - 1) / blockSize_ || next > blocks)
        throw damaged(path(), "a fejlécben a következő szabad blokk mutatója hibás");
    return next;
}

// Stores the number high byte first, which is the FPT order; nextFree() reads other kinds low byte
// first.
void MemoFile::writeNextFree(uint32_t next) {
    uint8_t h[4];
    putBe32(h, next);
    file_.writeAt(0, h, 4);
}

std::string MemoFile::read(uint32_t block) const {
    // Block 0 stands for no memo, and write() returns it for empty text.
    if (block == 0) return {};
    const uint64_t size = file_.size();
    // Widened before multiplying, so a large block number from a damaged record cannot wrap round
    // to a valid position.
    const uint64_t pos = uint64_t{block} * blockSize_;
    if (kind_ == dbf::MemoKind::Fpt) {
        // The first 512 bytes are the file's header (blocks 0 to 7 at 64 bytes a block): a pointer
        // into them names no memo, and reading it as one would hand back "" for a lost remark.
        if (pos < kHeader) throw damaged(path(), "a memó mutatója a memófájl fejlécébe mutat");
        if (pos + 8 > size) throw damaged(path(), "a memó mutatója a fájl végén túl mutat");
        uint8_t h[8];
        file_.readExact(pos, h, 8);
        uint32_t len = be32(h + 4);
        // Tested before the string is allocated, so a damaged length costs no memory.
        if (len > kMaxMemo || pos + 8 + len > size) throw damaged(path(), "a memó hossza a fájl végén túl nyúlik");
        std::string out(len, '\0');
        file_.readExact(pos + 8, out.data(), len);
        return out;
    }
    if (pos + 1 > size) throw damaged(path(), "a memó mutatója a fájl végén túl mutat");
    // Zeroed because a short memo at the end of the file may fill only part of it.
    uint8_t h[8] = {};
    file_.readAt(pos, h, 8);
    if (h[0] == 0xFF && h[1] == 0xFF && h[2] == 0x08 && h[3] == 0x00) {
        // dBase IV: the length includes the eight header bytes.
        uint32_t len = le32(h + 4);
        // A length under 8 must be refused before the subtraction, which would wrap to a huge
        // unsigned number. A stored 13 means five bytes of text.
        if (len < 8 || len - 8 > kMaxMemo || pos + len > size) throw damaged(path(), "a memó hossza hibás");
        std::string out(len - 8, '\0');
        file_.readExact(pos + 8, out.data(), len - 8);
        return out;
    }
    // dBase III: text up to the end-of-memo mark.
    std::string out;
    std::vector<char> buf(4096);
    uint64_t at = pos;
    // Without a mark the text runs to the end of the file or until the size limit is reached, and
    // what was gathered is returned.
    while (at < size && out.size() < kMaxMemo) {
        size_t n = file_.readAt(at, buf.data(), buf.size());
        if (n == 0) break;
        for (size_t i = 0; i < n; ++i) {
            if (buf[i] == 0x1A) return out;
            out += buf[i];
        }
        at += n;
    }
    return out;
}

// Returns the block where the memo starts and moves next past it. With 64-byte blocks, 100 bytes
// and their 8-byte header need two blocks, so a next of 8 returns 8 and becomes 10.
uint32_t MemoFile::write(std::string_view bytes, uint32_t& next) {
    if (!writable()) throw Error(ErrorCode::Unsupported, path(), "Ebbe a memófájlba a program nem tud írni");
    if (bytes.size() > kMaxMemo) throw Error(ErrorCode::BadArgument, path(), "A memó túl hosszú");
    if (bytes.empty()) return 0;
    const uint32_t block = next;
    std::vector<uint8_t> buf(8 + bytes.size());
    putBe32(buf.data(), 1);
    putBe32(buf.data() + 4, static_cast<uint32_t>(bytes.size()));
    std::memcpy(buf.data() + 8, bytes.data(), bytes.size());
    const uint32_t blocks = static_cast<uint32_t>((buf.size() + blockSize_ - 1) / blockSize_);
    // Filled up to whole blocks with zeros, so that the file ends on a block boundary after an
    // append.
    buf.resize(size_t{blocks} * blockSize_, 0);
    file_.writeAt(uint64_t{block} * blockSize_, buf.data(), buf.size());
    next = block + blocks;
    return block;
}

}  // namespace db::memo
