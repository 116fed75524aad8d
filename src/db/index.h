// The compound index file: one B+tree per tag in 4 KiB pages, two header pages in front.
//
// Entries are the key bytes followed by the record number (big-endian), so duplicates of a key
// sort by record number and memcmp orders everything. Deleted rows are not in any tag.
//
// The file is only ever changed by the holder of its table's commit lock: ordinary changes go to
// dirty pages in memory and reach the file at commit (pages that existed before are journaled
// first); structural work (new tags, rebuilds) appends pages and switches the header, or writes a
// whole new file and renames it over the old one. Other holders keep clean copies of pages and
// drop the ones that the header's ring of recently written pages names when the table's change
// sequence moves on, so catching up after a small change costs a few page reads.
#pragma once

#include "db/dbf.h"
#include "db/os.h"

#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace db::idx {

constexpr uint32_t kPageSize = 4096;
constexpr uint32_t kHeaderSize = 8192;
constexpr uint32_t kFirstPage = kHeaderSize / kPageSize;
constexpr int kMaxTags = 48;
constexpr int kRingSize = 128;
constexpr size_t kMaxExpression = 96;
constexpr size_t kCachePages = 32768;   // pages kept per open index (128 MiB), beyond a write's changes

// The index is not usable (garbled page, wrong header); the table rebuilds it.
struct Corrupt : std::runtime_error {
    explicit Corrupt(std::string w) : std::runtime_error("Sérült indexfájl: " + w), why(std::move(w)) {}
    std::string why;
};

struct Tag {
    std::string name;
    std::string expression;
    bool numeric = false;
    uint16_t keyLength = 0;
    uint32_t root = 0;
    uint32_t count = 0;
    int entrySize() const { return keyLength + 4; }
};

struct HeaderData {
    uint32_t pageCount = kFirstPage;
    dbf::Uuid tableUuid{};
    uint32_t tableSeq = 0;
    uint32_t recordCount = 0;
    std::array<uint8_t, 3> tableDate{};
    uint64_t ringBase = 0;
    uint32_t ringHead = 0;
    struct Slot {
        uint64_t seq = 0;
        uint32_t page = 0;
    };
    std::array<Slot, kRingSize> ring{};
    std::vector<Tag> tags;
};

struct Pos {
    uint32_t page = 0;
    int slot = 0;
    bool valid() const { return page != 0; }
};

class IndexFile {
public:
    static std::unique_ptr<IndexFile> open(const std::string& path);   // Corrupt / Error
    // A fresh file with the given tags, built from entries already sorted per tag.
    static void writeNew(const std::string& path, const HeaderData& base, const std::vector<Tag>& tags,
                         const std::vector<std::vector<uint8_t>>& sortedEntries, uint32_t tableSeq);

    const std::string& path() const { return file_.path(); }
    os::File& file() { return file_; }
    const HeaderData& header() const { return h_; }
    HeaderData& header() { return h_; }
    int tagIndex(std::string_view name) const;

    // Reader side: bring the cached view up to the table's committed sequence.
    void refresh(uint32_t tableSeq);
    uint32_t cachedSeq() const { return cacheSeq_; }
    void dropCache();

    // Writer side.
    void beginWrite();                 // the commit lock is held; later changes stay in memory
    bool writing() const { return writing_; }
    void insert(int tag, const uint8_t* entry);
    void erase(int tag, const uint8_t* entry);   // Corrupt when the entry is not there
    // Pages that existed on disk before this write and have been changed (to journal).
    std::vector<uint32_t> changedExistingPages() const;
    // Bytes as they stand in the file (through the view when it covers them).
    void readStored(uint64_t offset, void* out, size_t n);
    void flush(uint32_t newSeq);       // writes dirty pages and the header (tableSeq = newSeq)
    void abandon();                    // rollback: forget every change since beginWrite
    void appendTag(const Tag& t, const std::vector<uint8_t>& sortedEntries, uint32_t tableSeq);

    // Navigation within a tag.
    Pos lowerBound(int tag, const uint8_t* entry);
    Pos upperBound(int tag, const uint8_t* entry);
    Pos first(int tag);
    Pos last(int tag);
    Pos next(Pos p);
    Pos prev(Pos p);
    const uint8_t* entry(int tag, Pos p);         // keyLength + 4 bytes
    // Every entry of a tag in order (for checks and rebuild comparisons).
    void forEach(int tag, const std::function<void(const uint8_t*)>& fn);

    static std::vector<uint8_t> headerBytes(const HeaderData& h, uint32_t tableSeq);
    static HeaderData parseHeader(const uint8_t* bytes, const std::string& path);

private:
    struct Page {
        std::array<uint8_t, kPageSize> data;
        bool dirty = false;
        bool used = true;    // read since the last sweep of the cache
    };
    Page& page(uint32_t no);
    Page& newPage(uint8_t type);
    void makeDirty(uint32_t no, Page& p);
    // A page of a tag's tree, depth levels below its root.
    const uint8_t* treePage(int tag, uint32_t no, int depth);
    uint32_t descendToLeaf(int tag, const uint8_t* entry, std::vector<std::pair<uint32_t, int>>* path);
    void insertIntoParent(int tag, std::vector<std::pair<uint32_t, int>>& path, const uint8_t* sep, uint32_t right);
    void trimCache();
    void maybeTrim();
    static void buildTree(os::File& f, uint32_t& pageCount, Tag& t, const std::vector<uint8_t>& entries,
                          uint32_t seq, int tagNo);

    os::File file_;
    os::View view_;      // pages are copied out of it; read() is the fallback
    HeaderData h_;
    HeaderData committed_;
    // Pages by number: a plain array, since page numbers are dense and this is the hottest lookup.
    class Cache {
    public:
        Page* find(uint32_t no) const { return no < slots_.size() ? slots_[no].get() : nullptr; }
        void put(uint32_t no, std::unique_ptr<Page> p) {
            if (no >= slots_.size()) slots_.resize(std::max<size_t>(no + 1, slots_.size() * 2));
            if (!slots_[no]) ++count_;
            slots_[no] = std::move(p);
        }
        void erase(uint32_t no) {
            if (no < slots_.size() && slots_[no]) {
                if (spare_.size() < kSpare) spare_.push_back(std::move(slots_[no]));
                slots_[no].reset();
                --count_;
            }
        }
        // A page to fill, its bytes not cleared: the pages that went recently are reused.
        std::unique_ptr<Page> fresh() {
            if (spare_.empty()) return std::unique_ptr<Page>(new Page);
            std::unique_ptr<Page> p = std::move(spare_.back());
            spare_.pop_back();
            p->dirty = false;
            p->used = true;
            return p;
        }
        void clear() {
            slots_.clear();
            spare_.clear();
            count_ = 0;
        }
        size_t size() const { return count_; }
        uint32_t end() const { return static_cast<uint32_t>(slots_.size()); }

    private:
        static constexpr size_t kSpare = kCachePages / 4;   // what one round of the clock lets go
        std::vector<std::unique_ptr<Page>> slots_;
        std::vector<std::unique_ptr<Page>> spare_;
        size_t count_ = 0;
    };
    Cache cache_;
    uint32_t cacheSeq_ = 0;
    bool writing_ = false;
    uint32_t committedPages_ = 0;
    uint32_t hand_ = 0;              // where the cache's clock stands
    size_t trimAt_ = kCachePages;    // the cache size that starts the next round
    // Pages made dirty since beginWrite, so that a commit costs what it changed, not the index's size.
    std::vector<uint32_t> dirty_;
};

uint32_t pageCrc(const uint8_t* page);

}  // namespace db::idx
