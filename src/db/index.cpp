/*
 * Keeps sorted entries in one B+ tree per tag inside a single paged file, with leaves chained both
 * ways and a checksum on every page and on the header. Lookups walk down from the tag's root
 * through a page cache, which checks each page as it is read in. Changes run between beginWrite()
 * and either flush(), which writes the changed pages and then the header, or abandon(), which
 * returns to the header saved at the start. The header follows the table's change sequence and
 * keeps a ring of recently changed pages, so refresh() can drop just the stale pages of another
 * holder's cache. Whole trees are also built bottom-up from sorted entries, for a new file or an
 * added tag.
 */
#include "db/index.h"

#include "db/crc.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace db::idx {

namespace {

constexpr char kMagic[8] = {'D', 'V', 'C', 'D', 'X', '0', '0', '1'};
// Page header bytes: 0 checksum, 4 type, 5 tag number, 6 entry count (two bytes), 8 next leaf, 12
// previous leaf, 16 sequence, 20 the page's own number. Entries start right after it. A link of 0
// ends the chain.
constexpr size_t kPageHeader = 24;
constexpr uint8_t kLeaf = 1, kInternal = 2;
constexpr size_t kRingOffset = 64;
constexpr size_t kTagOffset = 1600;
// A tag's slot: name in bytes 0..10, numeric flag at 12, key length at 14, root page at 16, entry
// count at 20, expression length at 24 and the expression from 26 on.
constexpr size_t kTagSize = 128;
constexpr size_t kCrcOffset = kHeaderSize - 4;
constexpr int kMaxDepth = 24;

// Numbers are stored low byte first and put together byte by byte, so neither alignment nor the
// machine's byte order matters: put32 of 0x01020304 writes 04 03 02 01.
uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t get32(const uint8_t* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
uint64_t get64(const uint8_t* p) { return uint64_t{get32(p)} | (uint64_t{get32(p + 4)} << 32); }
void put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void put64(uint8_t* p, uint64_t v) {
    put32(p, static_cast<uint32_t>(v));
    put32(p + 4, static_cast<uint32_t>(v >> 32));
}

int leafCapacity(int entrySize) { return static_cast<int>((kPageSize - kPageHeader) / static_cast<size_t>(entrySize)); }
// An inner slot is an entry followed by its four-byte child page number, hence the wider stride.
// Slots of inner pages must always be addressed with entrySize + 4, those of leaves with entrySize
// alone.
int internalCapacity(int entrySize) {
    return static_cast<int>((kPageSize - kPageHeader) / static_cast<size_t>(entrySize + 4));
}

// Page field access.
uint8_t type(const uint8_t* p) { return p[4]; }
int count(const uint8_t* p) { return get16(p + 6); }
void setCount(uint8_t* p, int n) { put16(p + 6, static_cast<uint16_t>(n)); }
uint32_t nextOf(const uint8_t* p) { return get32(p + 8); }
uint32_t prevOf(const uint8_t* p) { return get32(p + 12); }
void setNext(uint8_t* p, uint32_t v) { put32(p + 8, v); }
void setPrev(uint8_t* p, uint32_t v) { put32(p + 12, v); }
uint8_t* slot(uint8_t* p, int i, int stride) { return p + kPageHeader + static_cast<size_t>(i) * static_cast<size_t>(stride); }
const uint8_t* slot(const uint8_t* p, int i, int stride) {
    return p + kPageHeader + static_cast<size_t>(i) * static_cast<size_t>(stride);
}
// The child number sits behind the entry in the same slot.
uint32_t childOf(const uint8_t* p, int i, int entrySize) { return get32(slot(p, i, entrySize + 4) + entrySize); }

// memcmp of two entries, the first eight bytes compared inline: keys mostly differ there.
inline int cmp(const uint8_t* a, const uint8_t* b, size_t n) {
    if (n >= 8) {
        uint64_t x, y;
        std::memcpy(&x, a, 8);
        std::memcpy(&y, b, 8);
        // The bytes were loaded low byte first, so they are swapped to make the first byte weigh
        // most, as in memcmp. Bytes 01 02 against 02 01 load as 0x0201 and 0x0102, which would
        // order them the wrong way round.
        if (x != y) return __builtin_bswap64(x) < __builtin_bswap64(y) ? -1 : 1;
        return std::memcmp(a + 8, b + 8, n - 8);
    }
    return std::memcmp(a, b, n);
}

// First slot of a leaf whose entry is >= e (or > e with after).
int searchLeaf(const uint8_t* p, const uint8_t* e, int es, bool after = false) {
    // The answer stays within [lo, hi], so an empty leaf gives 0 and an entry above all others
    // gives count(p), which is not a valid slot. For entries 10, 20, 30 and e = 20 the result is
    // 1, or 2 with after.
    int lo = 0, hi = count(p);
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        int c = cmp(slot(p, mid, es), e, static_cast<size_t>(es));
        if (c < 0 || (after && c == 0)) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

// The sequence has to go in first because the checksum covers it. Any change to the page after
// this call makes the checksum wrong, so sealing is the last step before a write.
void sealPage(uint8_t* p, uint32_t seq) {
    put32(p + 16, seq);
    put32(p, pageCrc(p));
}

}  // namespace

// Covers all but the first four bytes, where the checksum itself is stored.
uint32_t pageCrc(const uint8_t* page) { return crc32c(page + 4, kPageSize - 4); }

// ---------------------------------------------------------------------------------------------
// Header

std::vector<uint8_t> IndexFile::headerBytes(const HeaderData& h, uint32_t tableSeq) {
    // Zero filled, so a name shorter than 11 bytes ends in a zero, which parseHeader() uses to
    // find its length.
    std::vector<uint8_t> b(kHeaderSize, 0);
    std::memcpy(b.data(), kMagic, 8);
    put32(b.data() + 8, kPageSize);
    put32(b.data() + 12, h.pageCount);
    std::memcpy(b.data() + 16, h.tableUuid.data(), 16);
    // The sequence written is the argument, not h.tableSeq; callers set both to the same value.
    put32(b.data() + 32, tableSeq);
    put32(b.data() + 36, h.recordCount);
    std::memcpy(b.data() + 40, h.tableDate.data(), 3);
    put32(b.data() + 44, static_cast<uint32_t>(h.tags.size()));
    put64(b.data() + 48, h.ringBase);
    put32(b.data() + 56, h.ringHead);
    for (int i = 0; i < kRingSize; ++i) {
        uint8_t* s = b.data() + kRingOffset + static_cast<size_t>(i) * 12;
        put64(s, h.ring[static_cast<size_t>(i)].seq);
        put32(s + 8, h.ring[static_cast<size_t>(i)].page);
    }
    for (size_t i = 0; i < h.tags.size(); ++i) {
        const Tag& t = h.tags[i];
        uint8_t* s = b.data() + kTagOffset + i * kTagSize;
        std::memcpy(s, t.name.data(), std::min<size_t>(t.name.size(), 11));
        s[12] = t.numeric ? 1 : 0;
        put16(s + 14, t.keyLength);
        put32(s + 16, t.root);
        put32(s + 20, t.count);
        size_t n = std::min(t.expression.size(), kMaxExpression);
        put16(s + 24, static_cast<uint16_t>(n));
        std::memcpy(s + 26, t.expression.data(), n);
    }
    // Must come last: it covers every byte before it.
    put32(b.data() + kCrcOffset, crc32c(b.data(), kCrcOffset));
    return b;
}

// Turns header bytes into HeaderData or throws Corrupt. Magic and checksum are tested before any
// field is used, and the ranges are tested too, since counts and page numbers from here steer
// later reads.
HeaderData IndexFile::parseHeader(const uint8_t* b, const std::string& path) {
    if (std::memcmp(b, kMagic, 8) != 0) throw Corrupt("nem a program indexfájlja");
    if (crc32c(b, kCrcOffset) != get32(b + kCrcOffset)) throw Corrupt("az indexfejléc ellenőrzőösszege hibás");
    if (get32(b + 8) != kPageSize) throw Corrupt("ismeretlen lapméret");
    HeaderData h;
    h.pageCount = get32(b + 12);
    std::memcpy(h.tableUuid.data(), b + 16, 16);
    h.tableSeq = get32(b + 32);
    h.recordCount = get32(b + 36);
    std::memcpy(h.tableDate.data(), b + 40, 3);
    uint32_t tags = get32(b + 44);
    h.ringBase = get64(b + 48);
    h.ringHead = get32(b + 56);
    // Checked before the loops below: the tag count bounds the slots read from b, and ringHead is
    // later used as an index into the ring.
    if (tags > kMaxTags || h.pageCount < kFirstPage || h.ringHead >= kRingSize) throw Corrupt("hibás indexfejléc");
    for (int i = 0; i < kRingSize; ++i) {
        const uint8_t* s = b + kRingOffset + static_cast<size_t>(i) * 12;
        h.ring[static_cast<size_t>(i)] = {get64(s), get32(s + 8)};
    }
    for (uint32_t i = 0; i < tags; ++i) {
        const uint8_t* s = b + kTagOffset + i * kTagSize;
        Tag t;
        size_t n = 0;
        while (n < 11 && s[n]) ++n;
        t.name.assign(reinterpret_cast<const char*>(s), n);
        t.numeric = s[12] != 0;
        t.keyLength = get16(s + 14);
        t.root = get32(s + 16);
        t.count = get32(s + 20);
        size_t e = get16(s + 24);
        // The expression length is tested before the bytes are copied, so the copy stays within
        // the limit. A root must be a page between kFirstPage and pageCount.
        if (e > kMaxExpression || t.name.empty() || t.keyLength == 0 || t.keyLength > 240 || t.root < kFirstPage ||
            t.root >= h.pageCount)
            throw Corrupt("hibás címke az indexfejlécben");
        t.expression.assign(reinterpret_cast<const char*>(s + 26), e);
        // Tags are found by name, letter case aside: a second tag of a name could never be reached.
        for (const Tag& have : h.tags)
            if (os::lower(have.name) == os::lower(t.name)) throw Corrupt("kétszer szereplő indexcímke: " + t.name);
        h.tags.push_back(std::move(t));
    }
    (void)path;
    return h;
}

// Opens an existing file with an empty cache. The header alone is checked here; each page is
// checked when page() first reads it.
std::unique_ptr<IndexFile> IndexFile::open(const std::string& path) {
    auto f = std::make_unique<IndexFile>();
    f->file_ = os::File::open(path);
    std::vector<uint8_t> b(kHeaderSize);
    if (f->file_.readAt(0, b.data(), b.size()) != b.size()) throw Corrupt("az indexfájl csonka");
    f->h_ = parseHeader(b.data(), path);
    // A file cut short is refused at once, before a search runs into the missing pages. The
    // product is taken in 64 bits so that a large page count cannot wrap.
    if (f->file_.size() < uint64_t{f->h_.pageCount} * kPageSize) throw Corrupt("az indexfájl rövidebb a fejlécénél");
    f->committed_ = f->h_;
    // cacheSeq_ is the table sequence the cached pages belong to; refresh() compares against it.
    f->cacheSeq_ = f->h_.tableSeq;
    return f;
}

// Finds a tag by name, with only the letters a to z folded to upper case. Returns -1 when there is
// none; other methods use the tag number as an index unchecked, so callers must test for it.
int IndexFile::tagIndex(std::string_view name) const {
    for (size_t i = 0; i < h_.tags.size(); ++i) {
        const std::string& n = h_.tags[i].name;
        if (n.size() != name.size()) continue;
        bool eq = true;
        for (size_t k = 0; k < n.size() && eq; ++k) {
            char a = n[k], b = name[k];
            if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 32);
            if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 32);
            eq = a == b;
        }
        if (eq) return static_cast<int>(i);
    }
    return -1;
}

// ---------------------------------------------------------------------------------------------
// Cache

void IndexFile::dropCache() {
    // Changed pages stay, because the cache holds the only copy of their new contents.
    for (uint32_t no = 0; no < cache_.end(); ++no)
        if (Page* p = cache_.find(no); p && !p->dirty) cache_.erase(no);
}

// Brings the cache and header up to the table's sequence after another holder's commits. Does
// nothing during our own write or when the sequence has not moved. All checks come before any
// state is changed, so a throw leaves the header and cache as they were.
void IndexFile::refresh(uint32_t tableSeq) {
    if (writing_ || tableSeq == cacheSeq_) return;
    std::vector<uint8_t> b(kHeaderSize);
    if (file_.readAt(0, b.data(), b.size()) != b.size()) throw Corrupt("az indexfájl csonka");
    HeaderData h = parseHeader(b.data(), path());
    // The index must stand at exactly the table's sequence; one left behind or ahead does not
    // describe the table's present rows.
    if (h.tableSeq != tableSeq) throw Corrupt("az index nem követi a táblát");
    // Tags change only in a file held exclusively or in a new file; the keys in use were made
    // for the tags as they were, and entries are laid out by their key lengths.
    bool sameTags = h.tags.size() == h_.tags.size();
    for (size_t i = 0; sameTags && i < h.tags.size(); ++i) {
        const Tag &a = h.tags[i], &was = h_.tags[i];
        // Root and count are not compared, since ordinary inserts and erases change them.
        sameTags = a.name == was.name && a.expression == was.expression && a.keyLength == was.keyLength &&
                   a.numeric == was.numeric;
    }
    if (!sameTags) throw Corrupt("az indexfejléc címkéi megváltoztak");
    // The ring lists every changed page only for sequences after ringBase. With ringBase 40, a
    // cache at 36 may have missed changes and is emptied, while one at 40 going to 44 drops just
    // the pages listed under 42 and 44. A sequence that went backwards also empties it.
    if (h.ringBase > cacheSeq_ || tableSeq < cacheSeq_) {
        cache_.clear();
    } else {
        for (const auto& s : h.ring)
            if (s.seq > cacheSeq_ && s.seq <= tableSeq) cache_.erase(s.page);
    }
    // Pages past our old end cannot be in the cache from the committed tree, but a rolled-back
    // write of ours may have left some there.
    for (uint32_t no = h_.pageCount; no < cache_.end(); ++no) cache_.erase(no);
    h_ = h;
    committed_ = h;
    cacheSeq_ = tableSeq;
}

// Returns a page from the cache, or reads it, checks it and caches it. A hit skips the checks, as
// a page enters the cache only after passing them or through newPage(). The cache owns the page,
// so the reference lasts no longer than the page stays cached.
IndexFile::Page& IndexFile::page(uint32_t no) {
    if (Page* hit = cache_.find(no)) {
        // Gives the page another round when the hand of trimCache() comes by.
        hit->used = true;
        return *hit;
    }
    // Uses the current page count, which during a write includes our new pages; trimCache() may
    // have written and dropped some of those.
    if (no < kFirstPage || no >= h_.pageCount) throw Corrupt("a lapszám az indexfájlon kívülre mutat");
    auto p = cache_.fresh();
    const uint64_t at = uint64_t{no} * kPageSize;
    bool got = false;
    try {
        got = view_.copy(at, p->data.data(), kPageSize);
        // Maps the file anew only when there is no mapping or the page lies past its end, as after
        // the file has grown. If that does not help either, the page is read from the file.
        if (!got && (!view_.mapped() || at + kPageSize > view_.size()) && view_.map(file_))
            got = view_.copy(at, p->data.data(), kPageSize);
    } catch (const Error&) {
        throw Corrupt("az indexfájl olvasás közben megrövidült");
    }
    if (!got && file_.readAt(at, p->data.data(), kPageSize) != kPageSize) throw Corrupt("az indexfájl csonka");
    if (pageCrc(p->data.data()) != get32(p->data.data())) throw Corrupt("sérült indexlap");
    uint8_t t = type(p->data.data());
    if (t != kLeaf && t != kInternal) throw Corrupt("ismeretlen indexlap");
    // Catches a page whole in itself but written to the wrong place, which the checksum cannot
    // tell.
    if (get32(p->data.data() + 20) != no) throw Corrupt("rossz helyen álló indexlap");
    // From here on the count is trusted: it must fit the page with the entries of its own tag.
    const uint8_t* d = p->data.data();
    // The tag number gives the entry size, so it has to be a known tag before the count can be
    // judged.
    if (d[5] >= h_.tags.size()) throw Corrupt("idegen címke lapja");
    const int es = h_.tags[d[5]].entrySize();
    if (count(d) > (t == kLeaf ? leafCapacity(es) : internalCapacity(es))) throw Corrupt("túltelt indexlap");
    // Descents always take a child, and last() takes slot count - 1, so an inner page without
    // children would send them outside the slots.
    if (t == kInternal && count(d) < 1) throw Corrupt("üres belső indexlap");
    auto& ref = *p;
    cache_.put(no, std::move(p));
    return ref;
}

void IndexFile::trimCache() {
    // A clock: the hand goes round the cached pages and a page read since it last passed gets
    // another round. Inner pages stay (they are few and every search passes them); so do changed
    // pages that others can see, which must reach the file only at the commit. New leaves of a
    // write may go early: nobody else can see them until the header points at them.
    const size_t target = kCachePages * 3 / 4;
    const uint32_t end = cache_.end();
    bool wrote = false;
    // A first round may only clear the used marks and the next one evicts. The limit on steps ends
    // the loop when the remaining pages are all ones that must stay.
    for (uint64_t steps = 0; end && cache_.size() > target && steps < 3ull * end; ++steps) {
        if (hand_ >= end) hand_ = 0;
        const uint32_t no = hand_++;
        Page* p = cache_.find(no);
        if (!p || type(p->data.data()) == kInternal) continue;
        if (p->used) {
            p->used = false;
            continue;
        }
        if (p->dirty) {
            // Outside a write, or for a page the committed tree already had, the file must not be
            // touched yet.
            if (!writing_ || no < committedPages_) continue;
            // Sealed so that page() accepts it when it is read back. It carries the old sequence;
            // if it changes again, flush() seals it with the new one.
            sealPage(p->data.data(), h_.tableSeq);
            file_.writeAt(uint64_t{no} * kPageSize, p->data.data(), kPageSize);
            p->dirty = false;
            wrote = true;
        }
        cache_.erase(no);
    }
    // What cannot go (a write that changed more pages than the cache holds) stays; the next
    // round waits until the cache has grown again.
    trimAt_ = std::max(kCachePages, cache_.size() + kCachePages / 4);
    // A page written early and changed again is listed a second time, so in a long write the list
    // could far outgrow the cache. Dropping repeats and pages no longer dirty loses nothing that
    // flush() or abandon() needs.
    if (wrote && dirty_.size() > 2 * cache_.size()) {
        std::sort(dirty_.begin(), dirty_.end());
        dirty_.erase(std::unique(dirty_.begin(), dirty_.end()), dirty_.end());
        std::erase_if(dirty_, [&](uint32_t n) {
            Page* p = cache_.find(n);
            return !p || !p->dirty;
        });
    }
}

// Has to be called for each page that is changed: flush() writes only pages that are both listed
// and flagged. The flag keeps a page from being listed twice while it is dirty.
void IndexFile::makeDirty(uint32_t no, Page& p) {
    if (p.dirty) return;
    p.dirty = true;
    dirty_.push_back(no);
}

// Adds a zeroed page at the end of the file's numbering, in the cache only. The links and count
// start at 0, and the tag number too, so the caller must set byte 5 before the page is used by a
// search.
IndexFile::Page& IndexFile::newPage(uint8_t t) {
    uint32_t no = h_.pageCount++;
    auto p = cache_.fresh();
    p->data.fill(0);
    p->data[4] = t;
    p->dirty = true;
    dirty_.push_back(no);
    auto& ref = *p;
    cache_.put(no, std::move(p));
    put32(ref.data.data() + 20, no);   // every page knows its own number
    return ref;
}

// ---------------------------------------------------------------------------------------------
// Writing

void IndexFile::beginWrite() {
    writing_ = true;
    dirty_.clear();
    committedPages_ = h_.pageCount;
    committed_ = h_;
}

std::vector<uint32_t> IndexFile::changedExistingPages() const {
    // Pages that existed before are never written early, so each is listed once and still dirty.
    std::vector<uint32_t> out;
    for (uint32_t no : dirty_)
        if (no < committedPages_) out.push_back(no);
    std::sort(out.begin(), out.end());
    return out;
}

// Reads bytes as they stand in the file, past the cache, so changes not yet written are not seen.
void IndexFile::readStored(uint64_t offset, void* out, size_t n) {
    if (view_.copy(offset, out, n)) return;
    // A page added since the file was mapped.
    if ((!view_.mapped() || offset + n > view_.size()) && view_.map(file_) && view_.copy(offset, out, n)) return;
    file_.readExact(offset, out, n);
}

// Commits the write under newSeq. The header goes last, because it holds the roots and page count
// that make the new pages reachable, and the sequence that refresh() looks for.
void IndexFile::flush(uint32_t newSeq) {
    // Taken before dirty_ is emptied below. Only these pages go into the ring: no other holder can
    // have new pages cached from the committed tree.
    std::vector<uint32_t> existing = changedExistingPages();
    // A new page written early and changed again is listed twice; its flag tells.
    std::sort(dirty_.begin(), dirty_.end());
    for (uint32_t no : dirty_) {
        Page* p = cache_.find(no);
        if (!p || !p->dirty) continue;
        sealPage(p->data.data(), newSeq);
        file_.writeAt(uint64_t{no} * kPageSize, p->data.data(), kPageSize);
        p->dirty = false;
    }
    dirty_.clear();
    // So many changes would push most of the ring out. Raising the base to newSeq instead makes
    // every holder with an older cache empty it whole.
    if (existing.size() > kRingSize / 2) {
        h_.ringBase = newSeq;
    } else {
        for (uint32_t no : existing) {
            auto& s = h_.ring[h_.ringHead];
            // The entry about to be overwritten is lost to readers, so the base rises to its
            // sequence. If it was 10 and the base 6, a cache at 8 must now be emptied, while one
            // at 10 can still use the ring.
            if (s.seq > h_.ringBase) h_.ringBase = s.seq;
            s = {newSeq, no};
            h_.ringHead = (h_.ringHead + 1) % kRingSize;
        }
    }
    h_.tableSeq = newSeq;
    auto bytes = headerBytes(h_, newSeq);
    file_.writeAt(0, bytes.data(), bytes.size());
    committed_ = h_;
    cacheSeq_ = newSeq;
    writing_ = false;
    trimAt_ = kCachePages;   // what a large write kept may go now
}

// Gives up the write. Changed pages leave the cache, so the next access reads the stored contents
// again.
void IndexFile::abandon() {
    for (uint32_t no : dirty_)
        if (Page* p = cache_.find(no); p && p->dirty) cache_.erase(no);
    // New pages, also those written early.
    for (uint32_t no = committed_.pageCount; no < h_.pageCount; ++no) cache_.erase(no);
    dirty_.clear();
    trimAt_ = kCachePages;
    h_ = committed_;
    writing_ = false;
}

// Fetches a page during a descent. The depth limit turns a loop of child pointers into an error
// instead of an endless walk.
const uint8_t* IndexFile::treePage(int tagNo, uint32_t no, int depth) {
    if (depth > kMaxDepth) throw Corrupt("körbe mutató indexlapok");
    const uint8_t* p = page(no).data.data();
    // Its count fits the room of its own tag's entries, so it must be a page of this tag.
    if (p[5] != tagNo) throw Corrupt("idegen címke lapja");
    return p;
}

// Walks from the root to the leaf where e belongs. With path it records each inner page and the
// child taken, root first, which insertIntoParent() needs to climb back after a split.
uint32_t IndexFile::descendToLeaf(int tagNo, const uint8_t* e, std::vector<std::pair<uint32_t, int>>* path) {
    const Tag& t = h_.tags[static_cast<size_t>(tagNo)];
    const int es = t.entrySize();
    uint32_t no = t.root;
    for (int depth = 0;; ++depth) {
        const uint8_t* p = treePage(tagNo, no, depth);
        if (type(p) == kLeaf) return no;
        int n = count(p);
        // Last child whose lower bound is <= e (child 0 has no lower bound).
        int lo = 1, hi = n;
        // With lower bounds D, H, M for children 1 to 3 and e = J, the search ends at lo = 3 and
        // takes child 2. An entry below D ends at lo = 1 and takes child 0; one equal to a bound
        // goes to that bound's child.
        while (lo < hi) {
            int mid = (lo + hi) / 2;
            if (cmp(slot(p, mid, es + 4), e, static_cast<size_t>(es)) <= 0) lo = mid + 1;
            else hi = mid;
        }
        int child = lo - 1;
        if (path) path->push_back({no, child});
        no = childOf(p, child, es);
    }
}

// Called at the start of an operation, before any page pointer is taken, because trimming can free
// pages. page() never trims, so pointers taken afterwards are not evicted in the middle of an
// operation.
void IndexFile::maybeTrim() {
    if (cache_.size() >= trimAt_) trimCache();
}

// Adds e to the tag's tree, splitting full pages on the way up. An entry already there is left
// alone and not counted again.
void IndexFile::insert(int tagNo, const uint8_t* e) {
    maybeTrim();
    Tag& t = h_.tags[static_cast<size_t>(tagNo)];
    const int es = t.entrySize();
    std::vector<std::pair<uint32_t, int>> path;
    uint32_t leafNo = descendToLeaf(tagNo, e, &path);
    Page* leaf = &page(leafNo);
    uint8_t* p = leaf->data.data();
    int n = count(p);
    int lo = searchLeaf(p, e, es);
    if (lo < n && cmp(slot(p, lo, es), e, static_cast<size_t>(es)) == 0) return;
    ++t.count;
    const int cap = leafCapacity(es);
    if (n < cap) {
        makeDirty(leafNo, *leaf);
        // Opens a gap at lo; with lo == n nothing moves. The ranges overlap, hence memmove.
        std::memmove(slot(p, lo + 1, es), slot(p, lo, es), static_cast<size_t>(n - lo) * static_cast<size_t>(es));
        std::memcpy(slot(p, lo, es), e, static_cast<size_t>(es));
        setCount(p, n + 1);
        return;
    }
    // Split: the right half moves to a new page. Appending at the far right (rising keys) leaves
    // the old page full, so bulk appends produce packed pages. The next leaf's back pointer
    // changes too: it has to be a leaf of this tag.
    const uint32_t oldNext = nextOf(p);
    if (oldNext) {
        const uint8_t* nx = page(oldNext).data.data();
        if (type(nx) != kLeaf || nx[5] != tagNo) throw Corrupt("hibás levéllánc");
    }
    // Lays out all n + 1 entries in order with e at lo, so both halves can be cut from it
    // whichever side e falls on.
    std::vector<uint8_t> all(static_cast<size_t>(n + 1) * static_cast<size_t>(es));
    std::memcpy(all.data(), slot(p, 0, es), static_cast<size_t>(lo) * static_cast<size_t>(es));
    std::memcpy(all.data() + static_cast<size_t>(lo) * static_cast<size_t>(es), e, static_cast<size_t>(es));
    std::memcpy(all.data() + static_cast<size_t>(lo + 1) * static_cast<size_t>(es), slot(p, lo, es),
                static_cast<size_t>(n - lo) * static_cast<size_t>(es));
    // For a full leaf of 4 entries, an insert in the middle leaves 2 on the left and 3 on the
    // right; an append at the far right leaves 4 and 1. Neither half is ever empty.
    int leftCount = (lo == n && oldNext == 0) ? n : (n + 1) / 2;
    Page& right = newPage(kLeaf);
    uint32_t rightNo = get32(right.data.data() + 20);
    leaf = &page(leafNo);   // the cache may have moved
    p = leaf->data.data();
    makeDirty(leafNo, *leaf);
    uint8_t* r = right.data.data();
    r[5] = static_cast<uint8_t>(tagNo);
    std::memcpy(slot(p, 0, es), all.data(), static_cast<size_t>(leftCount) * static_cast<size_t>(es));
    setCount(p, leftCount);
    std::memcpy(slot(r, 0, es), all.data() + static_cast<size_t>(leftCount) * static_cast<size_t>(es),
                static_cast<size_t>(n + 1 - leftCount) * static_cast<size_t>(es));
    setCount(r, n + 1 - leftCount);
    // Links the new page between the old leaf and its former neighbour. All four pointers have to
    // agree, or next() and prev() would walk different chains.
    setNext(r, oldNext);
    setPrev(r, leafNo);
    setNext(p, rightNo);
    if (oldNext) {
        Page& nx = page(oldNext);
        makeDirty(oldNext, nx);
        setPrev(nx.data.data(), rightNo);
    }
    // The first entry of the right page becomes its lower bound in the parent.
    std::vector<uint8_t> sep(slot(r, 0, es), slot(r, 0, es) + es);
    insertIntoParent(tagNo, path, sep.data(), rightNo);
}

// Enters a newly split-off page into the level above, and splits that level in turn when it is
// full. Each call takes one step off path, so the recursion ends at the root.
void IndexFile::insertIntoParent(int tagNo, std::vector<std::pair<uint32_t, int>>& path, const uint8_t* sep,
                                 uint32_t rightNo) {
    Tag& t = h_.tags[static_cast<size_t>(tagNo)];
    const int es = t.entrySize();
    const int stride = es + 4;
    if (path.empty()) {
        // The root split: a new root above the two halves.
        uint32_t oldRoot = t.root;
        Page& root = newPage(kInternal);
        uint32_t rootNo = get32(root.data.data() + 20);
        uint8_t* p = root.data.data();
        p[5] = static_cast<uint8_t>(tagNo);
        const uint8_t* leftFirst = nullptr;
        Page& left = page(oldRoot);
        // The old root may be a leaf or an inner page, but its first slot begins with the entry
        // either way. Slot 0's entry is never compared in a descent, so it may stay zero when the
        // page is empty.
        if (count(left.data.data()) > 0) leftFirst = slot(left.data.data(), 0, type(left.data.data()) == kLeaf ? es : stride);
        p = page(rootNo).data.data();
        if (leftFirst) std::memcpy(slot(p, 0, stride), leftFirst, static_cast<size_t>(es));
        put32(slot(p, 0, stride) + es, oldRoot);
        std::memcpy(slot(p, 1, stride), sep, static_cast<size_t>(es));
        put32(slot(p, 1, stride) + es, rightNo);
        setCount(p, 2);
        // The tree grows by one level here, at the top, so all leaves keep the same depth.
        t.root = rootNo;
        return;
    }
    auto [parentNo, childIdx] = path.back();
    path.pop_back();
    Page* parent = &page(parentNo);
    uint8_t* p = parent->data.data();
    int n = count(p);
    // The new page holds the upper half of the child that was split, so it goes directly behind
    // it.
    int at = childIdx + 1;
    const int cap = internalCapacity(es);
    if (n < cap) {
        makeDirty(parentNo, *parent);
        std::memmove(slot(p, at + 1, stride), slot(p, at, stride), static_cast<size_t>(n - at) * static_cast<size_t>(stride));
        std::memcpy(slot(p, at, stride), sep, static_cast<size_t>(es));
        put32(slot(p, at, stride) + es, rightNo);
        setCount(p, n + 1);
        return;
    }
    std::vector<uint8_t> all(static_cast<size_t>(n + 1) * static_cast<size_t>(stride));
    std::memcpy(all.data(), slot(p, 0, stride), static_cast<size_t>(at) * static_cast<size_t>(stride));
    uint8_t* ins = all.data() + static_cast<size_t>(at) * static_cast<size_t>(stride);
    std::memcpy(ins, sep, static_cast<size_t>(es));
    put32(ins + es, rightNo);
    std::memcpy(ins + stride, slot(p, at, stride), static_cast<size_t>(n - at) * static_cast<size_t>(stride));
    // With n = 5 there are 6 slots, 3 for each side. Unlike in a leaf, there is no special case
    // for appending.
    int leftCount = (n + 1) / 2;
    Page& right = newPage(kInternal);
    uint32_t newNo = get32(right.data.data() + 20);
    parent = &page(parentNo);
    p = parent->data.data();
    makeDirty(parentNo, *parent);
    uint8_t* r = right.data.data();
    r[5] = static_cast<uint8_t>(tagNo);
    std::memcpy(slot(p, 0, stride), all.data(), static_cast<size_t>(leftCount) * static_cast<size_t>(stride));
    setCount(p, leftCount);
    std::memcpy(slot(r, 0, stride), all.data() + static_cast<size_t>(leftCount) * static_cast<size_t>(stride),
                static_cast<size_t>(n + 1 - leftCount) * static_cast<size_t>(stride));
    setCount(r, n + 1 - leftCount);
    // The right page's first entry goes up as its bound. It also stays in slot 0 there, where
    // descents pass over it.
    std::vector<uint8_t> up(slot(r, 0, stride), slot(r, 0, stride) + es);
    insertIntoParent(tagNo, path, up.data(), newNo);
}

// Removes e, which must be present; a missing entry means the index does not match the table.
// Pages are never merged: a leaf may end up empty and stay in the chain, and the bounds above
// remain valid, so navigation has to skip empty leaves.
void IndexFile::erase(int tagNo, const uint8_t* e) {
    maybeTrim();
    Tag& t = h_.tags[static_cast<size_t>(tagNo)];
    const int es = t.entrySize();
    uint32_t leafNo = descendToLeaf(tagNo, e, nullptr);
    Page& leaf = page(leafNo);
    uint8_t* p = leaf.data.data();
    int n = count(p);
    int lo = searchLeaf(p, e, es);
    if (lo >= n || cmp(slot(p, lo, es), e, static_cast<size_t>(es)) != 0)
        throw Corrupt("a törlendő kulcs nincs az indexben");
    makeDirty(leafNo, leaf);
    std::memmove(slot(p, lo, es), slot(p, lo + 1, es), static_cast<size_t>(n - lo - 1) * static_cast<size_t>(es));
    setCount(p, n - 1);
    if (t.count) --t.count;
}

// ---------------------------------------------------------------------------------------------
// Building whole trees

void IndexFile::buildTree(os::File& f, uint32_t& pageCount, Tag& t, const std::vector<uint8_t>& entries, uint32_t seq,
                          int tagNo) {
    const int es = t.entrySize();
    const size_t n = entries.size() / static_cast<size_t>(es);
    t.count = static_cast<uint32_t>(n);
    const int leafCap = leafCapacity(es);
    // Leaves about a tenth of each leaf free so that early inserts do not split at once: capacity
    // 100 gives 90, and 5 gives 4. With 250 entries and a fill of 90 the leaves get 90, 90 and 70.
    const int fill = std::max(1, leafCap - std::max(1, leafCap / 10));
    std::vector<std::pair<std::vector<uint8_t>, uint32_t>> level;   // first entry, page
    std::vector<uint8_t> buf;
    const size_t batchPages = 64;
    buf.reserve(batchPages * kPageSize);
    uint32_t batchStart = pageCount;
    // The buffer holds consecutive pages from batchStart on. It must be called after pageCount has
    // been raised for the last page added, as the next batch starts there.
    auto writeBatch = [&] {
        if (!buf.empty()) f.writeAt(uint64_t{batchStart} * kPageSize, buf.data(), buf.size());
        buf.clear();
        batchStart = pageCount;
    };
    // An empty tag still gets one empty leaf, since every tag needs a root page.
    size_t leaves = n == 0 ? 1 : (n + static_cast<size_t>(fill) - 1) / static_cast<size_t>(fill);
    const uint32_t firstLeaf = pageCount;
    for (size_t i = 0; i < leaves; ++i) {
        std::array<uint8_t, kPageSize> pg{};
        pg[4] = kLeaf;
        pg[5] = static_cast<uint8_t>(tagNo);
        size_t from = i * static_cast<size_t>(fill);
        size_t cnt = std::min(static_cast<size_t>(fill), n - std::min(n, from));
        setCount(pg.data(), static_cast<int>(cnt));
        if (cnt) std::memcpy(slot(pg.data(), 0, es), entries.data() + from * static_cast<size_t>(es), cnt * static_cast<size_t>(es));
        uint32_t no = firstLeaf + static_cast<uint32_t>(i);
        put32(pg.data() + 20, no);
        // All leaves are written before any inner page, so their numbers are consecutive and the
        // neighbours are known in advance.
        setPrev(pg.data(), i == 0 ? 0 : no - 1);
        setNext(pg.data(), i + 1 == leaves ? 0 : no + 1);
        sealPage(pg.data(), seq);
        // An empty leaf passes up no entry. It is then the only page of the tree, so no parent
        // ever asks for one.
        level.push_back({std::vector<uint8_t>(slot(pg.data(), 0, es), slot(pg.data(), 0, es) + (cnt ? es : 0)), no});
        buf.insert(buf.end(), pg.begin(), pg.end());
        ++pageCount;
        if (buf.size() >= batchPages * kPageSize) writeBatch();
    }
    const int stride = es + 4;
    const int intCap = internalCapacity(es);
    // At least 2 children per page, or a level would never get smaller and the loop below would
    // not end.
    const int intFill = std::max(2, intCap - std::max(1, intCap / 10));
    // Builds one level of parents per round until a single page is left. With a fill of 90, 100
    // pages get 2 parents, of 90 and 10 children, and these get one root.
    while (level.size() > 1) {
        std::vector<std::pair<std::vector<uint8_t>, uint32_t>> up;
        size_t nodes = (level.size() + static_cast<size_t>(intFill) - 1) / static_cast<size_t>(intFill);
        for (size_t i = 0; i < nodes; ++i) {
            std::array<uint8_t, kPageSize> pg{};
            pg[4] = kInternal;
            pg[5] = static_cast<uint8_t>(tagNo);
            size_t from = i * static_cast<size_t>(intFill);
            size_t cnt = std::min(static_cast<size_t>(intFill), level.size() - from);
            for (size_t k = 0; k < cnt; ++k) {
                uint8_t* s = slot(pg.data(), static_cast<int>(k), stride);
                const auto& [first, child] = level[from + k];
                std::memcpy(s, first.data(), first.size());
                put32(s + es, child);
            }
            setCount(pg.data(), static_cast<int>(cnt));
            uint32_t no = pageCount;
            put32(pg.data() + 20, no);
            sealPage(pg.data(), seq);
            // A parent's lower bound is that of its first child.
            up.push_back({level[from].first, no});
            buf.insert(buf.end(), pg.begin(), pg.end());
            ++pageCount;
            if (buf.size() >= batchPages * kPageSize) writeBatch();
        }
        level = std::move(up);
    }
    writeBatch();
    t.root = level.front().second;
}

// Creates a complete index file at path. sortedEntries needs one list for each tag, in the same
// order, because a tag's position is the number stored in its pages. The identity, record count
// and date come from base.
void IndexFile::writeNew(const std::string& path, const HeaderData& base, const std::vector<Tag>& tags,
                         const std::vector<std::vector<uint8_t>>& sortedEntries, uint32_t tableSeq) {
    os::File f = os::File::create(path);
    HeaderData h = base;
    h.tags = tags;
    h.pageCount = kFirstPage;
    h.ring = {};
    h.ringHead = 0;
    // The ring starts empty, so caches older than this sequence cannot be brought up from it and
    // are emptied.
    h.ringBase = tableSeq;
    for (size_t i = 0; i < h.tags.size(); ++i)
        buildTree(f, h.pageCount, h.tags[i], sortedEntries[i], tableSeq, static_cast<int>(i));
    h.tableSeq = tableSeq;
    auto bytes = headerBytes(h, tableSeq);
    f.writeAt(0, bytes.data(), bytes.size());
}

// Adds a tag to the open file by building its tree behind the existing pages; the trees already
// there are not touched.
void IndexFile::appendTag(const Tag& tag, const std::vector<uint8_t>& sortedEntries, uint32_t tableSeq) {
    if (h_.tags.size() >= kMaxTags) throw Error(ErrorCode::BadArgument, path(), "Túl sok indexcímke");
    Tag t = tag;
    // A copy is counted up, so a failed build leaves h_ with its old page count and tags.
    uint32_t pages = h_.pageCount;
    // The number stored in the pages is the position that push_back below gives the tag.
    buildTree(file_, pages, t, sortedEntries, tableSeq, static_cast<int>(h_.tags.size()));
    h_.pageCount = pages;
    h_.tags.push_back(t);
    h_.tableSeq = tableSeq;
    h_.ringBase = tableSeq;
    auto bytes = headerBytes(h_, tableSeq);
    file_.writeAt(0, bytes.data(), bytes.size());
    committed_ = h_;
    cacheSeq_ = tableSeq;
}

// ---------------------------------------------------------------------------------------------
// Navigation

Pos IndexFile::lowerBound(int tagNo, const uint8_t* e) {
    maybeTrim();
    const int es = h_.tags[static_cast<size_t>(tagNo)].entrySize();
    uint32_t no = descendToLeaf(tagNo, e, nullptr);
    const uint8_t* p = page(no).data.data();
    int n = count(p);
    int lo = searchLeaf(p, e, es);
    if (lo < n) return {no, lo};
    // Every entry of this leaf is below e, so the answer is the first entry of a later leaf. On an
    // empty leaf the slot is -1, which next() also takes as the end of the page.
    return next(Pos{no, n - 1});
}

// Like lowerBound(), but passes over an entry equal to e.
Pos IndexFile::upperBound(int tagNo, const uint8_t* e) {
    maybeTrim();
    const int es = h_.tags[static_cast<size_t>(tagNo)].entrySize();
    uint32_t no = descendToLeaf(tagNo, e, nullptr);
    const uint8_t* p = page(no).data.data();
    int n = count(p);
    int lo = searchLeaf(p, e, es, true);
    if (lo < n) return {no, lo};
    return next(Pos{no, n - 1});
}

Pos IndexFile::first(int tagNo) {
    maybeTrim();
    const Tag& t = h_.tags[static_cast<size_t>(tagNo)];
    uint32_t no = t.root;
    for (int depth = 0;; ++depth) {
        const uint8_t* p = treePage(tagNo, no, depth);
        // Slot -1 stands before the first entry, so next() goes on to the first leaf that is not
        // empty.
        if (type(p) == kLeaf) return count(p) > 0 ? Pos{no, 0} : next(Pos{no, -1});
        no = childOf(p, 0, t.entrySize());
    }
}

Pos IndexFile::last(int tagNo) {
    maybeTrim();
    const Tag& t = h_.tags[static_cast<size_t>(tagNo)];
    uint32_t no = t.root;
    for (int depth = 0;; ++depth) {
        const uint8_t* p = treePage(tagNo, no, depth);
        // For an empty leaf, slot 0 makes prev() move on to the leaf before.
        if (type(p) == kLeaf) return count(p) > 0 ? Pos{no, count(p) - 1} : prev(Pos{no, 0});
        no = childOf(p, count(p) - 1, t.entrySize());
    }
}

// Steps to the following entry, over empty leaves, and returns an invalid position at the end. A
// position is just a page and a slot, so an insert or erase in between can make it point at
// another entry.
Pos IndexFile::next(Pos pos) {
    maybeTrim();
    const uint8_t* p = page(pos.page).data.data();
    if (pos.slot + 1 < count(p)) return {pos.page, pos.slot + 1};
    uint32_t no = nextOf(p);
    for (uint32_t guard = 0; no != 0; ++guard) {
        // A chain cannot be longer than the file has pages; going on past that means the links run
        // in a circle.
        if (guard > h_.pageCount) throw Corrupt("körbe mutató indexlapok");
        const uint8_t* q = page(no).data.data();
        if (type(q) != kLeaf) throw Corrupt("hibás levéllánc");
        if (count(q) > 0) return {no, 0};
        no = nextOf(q);
    }
    return {};
}

Pos IndexFile::prev(Pos pos) {
    maybeTrim();
    const uint8_t* p = page(pos.page).data.data();
    if (pos.slot > 0) return {pos.page, pos.slot - 1};
    uint32_t no = prevOf(p);
    for (uint32_t guard = 0; no != 0; ++guard) {
        if (guard > h_.pageCount) throw Corrupt("körbe mutató indexlapok");
        const uint8_t* q = page(no).data.data();
        if (type(q) != kLeaf) throw Corrupt("hibás levéllánc");
        if (count(q) > 0) return {no, count(q) - 1};
        no = prevOf(q);
    }
    return {};
}

// Returns a pointer into the cached page, not a copy. It must be used or copied before the next
// call that may trim the cache.
const uint8_t* IndexFile::entry(int tagNo, Pos pos) {
    const int es = h_.tags[static_cast<size_t>(tagNo)].entrySize();
    const uint8_t* p = page(pos.page).data.data();
    // A leaf reached through a sibling pointer may be another tag's, laid out by other entries.
    if (pos.slot < 0 || pos.slot >= count(p) || p[5] != tagNo) throw Corrupt("hibás indexpozíció");
    return slot(p, pos.slot, es);
}

void IndexFile::forEach(int tagNo, const std::function<void(const uint8_t*)>& fn) {
    // fn gets the entry in place and must copy what it wants to keep, as next() may drop the page.
    // It must not change the tree, since the walk goes on from a page and slot number.
    for (Pos p = first(tagNo); p.valid(); p = next(p)) fn(entry(tagNo, p));
}

}  // namespace db::idx
