#include "db/journal.h"

#include "db/crc.h"
#include "db/db.h"
#include "db/dbf.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace db::jnl {

namespace {

constexpr char kMagic[8] = {'D', 'V', 'J', 'R', 'N', 'L', '0', '1'};
// The body starts at this offset. In front of it lie the magic at 0, the state at 8, the entry
// count at 12, the body length at 16 and the body's checksum at 24, with zeros for the rest.
// parse(), write() and clear() all rely on these positions.
constexpr uint32_t kHeader = 64;
// Empty has to be zero: create() writes a header that is all zeros after the magic, and it must
// read as a journal with nothing to restore.
constexpr uint32_t kEmpty = 0, kHot = 1;

// Low byte first whatever the machine, to match get32().
void put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void put64(std::vector<uint8_t>& b, uint64_t v) {
    put32(b, static_cast<uint32_t>(v));
    put32(b, static_cast<uint32_t>(v >> 32));
}
// The length goes in front, so an empty name costs four bytes and needs no terminator; parse()
// reads it back with its str helper.
void putStr(std::vector<uint8_t>& b, const std::string& s) {
    put32(b, static_cast<uint32_t>(s.size()));
    b.insert(b.end(), s.begin(), s.end());
}
uint32_t get32(const uint8_t* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
uint64_t get64(const uint8_t* p) { return uint64_t{get32(p)} | (uint64_t{get32(p + 4)} << 32); }

bool isJournalName(const std::string& name) { return os::extension(name) == ".jnl"; }

// A journal being made: "dorvan-" and sixteen hexadecimal digits, ".tmp".
bool isUnfinishedJournal(const std::string& name) {
    return name.size() == 7 + 16 + 4 && name.rfind("dorvan-", 0) == 0 && os::extension(name) == ".tmp";
}

bool sameFile(const os::File& f, const std::string& path) {
    try {
        return os::File::open(path).identity() == f.identity();
    } catch (const Error&) {
        return false;
    }
}

// Undoes relativeTo(). An empty name stays empty and so still means that there is no such file,
// rather than turning into the folder itself.
std::string resolve(const std::string& folder, const std::string& name) {
    if (name.empty() || name[0] == '/') return name;
    return folder + name;
}

// ok says whether the contents can be used. state may already read as hot when the body turns out
// to be torn, so callers test both.
struct Parsed {
    uint32_t state = kEmpty;
    std::vector<TableEntry> entries;
    bool ok = false;
};

Parsed parse(const os::File& f) {
    Parsed out;
    uint8_t h[kHeader] = {};
    if (f.readAt(0, h, kHeader) != kHeader || std::memcmp(h, kMagic, 8) != 0) return out;
    out.state = get32(h + 8);
    uint32_t count = get32(h + 12);
    uint64_t len = get64(h + 16);
    uint32_t crc = get32(h + 24);
    // The body is left unread here, because clear() changes only the state and leaves the old
    // entries lying behind it.
    if (out.state != kHot) {
        out.ok = true;
        return out;
    }
    // Checked before the buffer is allocated, so a damaged length can neither ask for a huge block
    // nor overflow the sum. A file longer than the length is fine: a short commit may follow a
    // long one in the same journal.
    if (len > (uint64_t{1} << 32) || f.size() < kHeader + len) return out;
    std::vector<uint8_t> b(len);
    f.readExact(kHeader, b.data(), b.size());
    if (crc32c(b.data(), b.size()) != crc) return out;
    size_t pos = 0;
    // Each read below asks this first. The checksum covers the body but not the entry count in the
    // header, so a wrong count has to be stopped by running out of bytes.
    auto need = [&](size_t n) { return pos + n <= b.size(); };
    auto str = [&](std::string& s) {
        if (!need(4)) return false;
        uint32_t n = get32(b.data() + pos);
        pos += 4;
        if (!need(n)) return false;
        s.assign(reinterpret_cast<const char*>(b.data() + pos), n);
        pos += n;
        return true;
    };
    for (uint32_t i = 0; i < count; ++i) {
        TableEntry e;
        if (!str(e.table) || !str(e.index) || !str(e.memo) || !need(8)) return out;
        e.seqBefore = get32(b.data() + pos);
        uint32_t regions = get32(b.data() + pos + 4);
        pos += 8;
        for (uint32_t r = 0; r < regions; ++r) {
            // A region's fixed part is one byte for the part, eight for the offset and four for
            // the length.
            if (!need(13)) return out;
            Region reg;
            reg.part = static_cast<Part>(b[pos]);
            reg.offset = get64(b.data() + pos + 1);
            uint32_t n = get32(b.data() + pos + 9);
            pos += 13;
            if (!need(n)) return out;
            reg.bytes.assign(b.begin() + static_cast<long>(pos), b.begin() + static_cast<long>(pos + n));
            pos += n;
            e.regions.push_back(std::move(reg));
        }
        out.entries.push_back(std::move(e));
    }
    out.ok = true;
    return out;
}

// The table of entry e needs its old bytes back: its sequence is still the odd one this commit set.
bool needsRecovery(const std::string& folder, const TableEntry& e) {
    try {
        os::File t = os::File::open(resolve(folder, e.table));
        // With seqBefore 42 the commit sets 43, and only 43 matches. A table still at 42 was never
        // begun, and one at 44 has been finished or restored since.
        return dbf::readSeq(t) == e.seqBefore + 1;
    } catch (const Error&) {
        return false;
    }
}

}  // namespace

// folder must end in a slash, as it is joined to names directly. With folder "/data/",
// "/data/a.dbf" becomes "a.dbf", while "/data/sub/a.dbf" stays absolute because a slash follows
// the folder part. An empty path is returned before os::absolute() could make something of it.
std::string relativeTo(const std::string& folder, const std::string& path) {
    if (path.empty()) return path;
    std::string abs = os::absolute(path);
    if (!folder.empty() && abs.compare(0, folder.size(), folder) == 0 && abs.find('/', folder.size()) == std::string::npos)
        return abs.substr(folder.size());
    return abs;
}

std::unique_ptr<Journal> Journal::create(const std::string& folder) {
    auto j = std::make_unique<Journal>();
    j->folder_ = folder;
    for (int attempt = 0; attempt < 16; ++attempt) {
        uint8_t r[8];
        os::randomBytes(r, sizeof r);
        char name[64];
        std::snprintf(name, sizeof name, "dorvan-%02x%02x%02x%02x%02x%02x%02x%02x", r[0], r[1], r[2], r[3], r[4], r[5],
                      r[6], r[7]);
        std::string tmp = folder + name + ".tmp";
        std::string final = folder + name + ".jnl";
        if (os::exists(final) || os::exists(tmp)) continue;
        j->file_ = os::File::create(tmp);
        // Until it has its name the file is ours to remove, whatever stops its making (a full disk
        // refusing the header): nothing of a journal that never served stays behind.
        try {
            // A sweep removes such a file while it is not locked yet: only the one still under our
            // name is ours.
            if (!j->file_.tryLock(0, 1, true) || !sameFile(j->file_, tmp)) {
                j->file_.close();
                continue;
            }
            std::vector<uint8_t> h(kHeader, 0);
            std::memcpy(h.data(), kMagic, 8);
            j->file_.writeAt(0, h.data(), h.size());
            // Locked before it gets the name that others look for, so nobody takes it for a dead one.
            os::renameFile(tmp, final);
        } catch (...) {
            j->file_.close();
            try {
                os::removeFile(tmp);
            } catch (...) {
            }
            throw;
        }
        j->path_ = final;
        return j;
    }
    throw Error(ErrorCode::Io, folder, "A naplófájl nem hozható létre");
}

// Closes the file before removing it, and removes it whatever its state, so the old bytes of a hot
// journal do not outlive this object. An exception must not leave a destructor, hence the empty
// catch.
Journal::~Journal() {
    if (file_.isOpen()) {
        file_.close();
        try {
            os::removeFile(path_);
        } catch (...) {
        }
    }
}

void Journal::write(const std::vector<TableEntry>& entries) {
    // Written as it is put together, the old bytes straight from their regions, so that a large
    // commit does not hold a second copy of them. A small one (the usual one-row change) goes in
    // one write with its header in front; the sum in the header tells a torn one.
    std::vector<uint8_t> buf(kHeader, 0);
    uint64_t at = 0, len = 0;    // where buf starts in the file; the length of the entries so far
    size_t summed = kHeader;     // buf's bytes before this are in crc and len
    bool headerRoom = true;      // buf still starts with the header's place
    uint32_t crc = 0;
    // Brings crc and len up to the end of buf. It must run before buf is emptied and before a
    // region bypasses buf, since the checksum has to take the bytes in file order.
    auto sum = [&] {
        crc = crc32c(buf.data() + summed, buf.size() - summed, crc);
        len += buf.size() - summed;
        summed = buf.size();
    };
    auto flush = [&] {
        sum();
        // On the first flush the header's place is skipped, not written: until the real header
        // goes in at the end, the file keeps the state it had. The offset still advances by the
        // whole of buf, so the following bytes land behind it.
        const size_t skip = headerRoom ? kHeader : 0;
        if (buf.size() > skip) file_.writeAt(at + skip, buf.data() + skip, buf.size() - skip);
        at += buf.size();
        buf.clear();
        summed = 0;
        headerRoom = false;
    };
    for (const auto& e : entries) {
        putStr(buf, e.table);
        putStr(buf, e.index);
        putStr(buf, e.memo);
        put32(buf, e.seqBefore);
        put32(buf, static_cast<uint32_t>(e.regions.size()));
        for (const auto& r : e.regions) {
            buf.push_back(static_cast<uint8_t>(r.part));
            put64(buf, r.offset);
            put32(buf, static_cast<uint32_t>(r.bytes.size()));
            // With 100 bytes waiting in buf, a region of 60000 is copied in, while one of 70000
            // makes buf go out first and is then written from its own vector.
            if (buf.size() + r.bytes.size() <= 65536) {
                buf.insert(buf.end(), r.bytes.begin(), r.bytes.end());
            } else {
                flush();
                crc = crc32c(r.bytes.data(), r.bytes.size(), crc);
                file_.writeAt(at, r.bytes.data(), r.bytes.size());
                at += r.bytes.size();
                len += r.bytes.size();
            }
        }
    }
    sum();
    std::vector<uint8_t> h;
    h.insert(h.end(), kMagic, kMagic + 8);
    put32(h, kHot);
    put32(h, static_cast<uint32_t>(entries.size()));
    put64(h, len);
    put32(h, crc);
    h.resize(kHeader, 0);
    if (headerRoom) {
        std::memcpy(buf.data(), h.data(), kHeader);
        file_.writeAt(0, buf.data(), buf.size());
        return;
    }
    // The rest of the body goes out before the header, so the hot mark is not written until
    // everything it vouches for has been.
    flush();
    file_.writeAt(0, h.data(), h.size());
}

// Overwrites only the four state bytes. From here on parse() returns no entries, so if the process
// dies with a table's sequence still odd, recover() finds nothing to undo and the new contents
// stand.
void Journal::clear() {
    std::vector<uint8_t> h;
    put32(h, kEmpty);
    file_.writeAt(8, h.data(), h.size());
}

void recover(const std::string& tablePath, os::File& table, uint32_t oddSeq) {
    const std::string folder = os::folderOf(os::absolute(tablePath));
    // Tables are compared by file identity, as the same file can be reached under more than one
    // path.
    const auto me = table.identity();
    for (const auto& name : os::listFolder(folder)) {
        if (!isJournalName(name)) continue;
        os::File j;
        try {
            j = os::File::open(folder + name);
        } catch (const Error&) {
            continue;
        }
        if (!j.tryLock(0, 1, true)) continue;   // its process is alive
        Parsed p = parse(j);
        if (!p.ok || p.state != kHot) continue;
        for (const auto& e : p.entries) {
            // A hot journal can be left from another commit. With oddSeq 43, only an entry that
            // recorded 42 describes the bytes now half overwritten.
            if (e.seqBefore + 1 != oddSeq) continue;
            os::File t;
            try {
                t = os::File::open(resolve(folder, e.table));
            } catch (const Error&) {
                continue;
            }
            if (t.identity() != me) continue;
            for (const auto& r : e.regions) {
                // A copy, because the sequence bytes at file offsets 16 to 19 are patched before
                // writing. For a region starting at 12 and oddSeq 43, its bytes 4 to 7 become 43,
                // 0, 0, 0. A region that misses that range goes back unchanged.
                std::vector<uint8_t> bytes = r.bytes;
                if (r.part == Part::Table) {
                    // Keep the sequence odd until every part is back: readers must not take a
                    // half-restored table for a finished one.
                    for (uint64_t k = 16; k < 20; ++k)
                        if (k >= r.offset && k < r.offset + bytes.size())
                            bytes[k - r.offset] = static_cast<uint8_t>(oddSeq >> (8 * (k - 16)));
                    table.writeAt(r.offset, bytes.data(), bytes.size());
                } else {
                    const std::string& other = r.part == Part::Index ? e.index : e.memo;
                    if (other.empty()) continue;
                    try {
                        os::File f = os::File::open(resolve(folder, other));
                        f.writeAt(r.offset, bytes.data(), bytes.size());
                    } catch (const Error&) {
                    }
                }
            }
        }
    }
}

void sweep(const std::string& folder) {
    for (const auto& name : os::listFolder(folder)) {
        const bool unfinished = isUnfinishedJournal(name);
        if (!unfinished && !isJournalName(name)) continue;
        std::string path = folder + name;
        try {
            os::File j = os::File::open(path);
            if (!j.tryLock(0, 1, true)) continue;
            if (unfinished) {
                // Its maker died before it was named: it never held anything.
                os::removeFile(path);
                continue;
            }
            Parsed p = parse(j);
            bool needed = false;
            if (p.ok && p.state == kHot)
                for (const auto& e : p.entries) needed = needed || needsRecovery(folder, e);
            if (!needed) os::removeFile(path);
        } catch (const Error&) {
        }
    }
}

}  // namespace db::jnl
