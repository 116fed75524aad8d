// One open table file within a session: the table, its memo and index files, the locks this
// holder has on it, and the changes it has made but not yet committed.
//
// Sharing protocol (between every holder, in this process or another):
//  - Every reader looks at the table's change sequence (header bytes 16..19) before and after it
//    reads; a commit makes it odd while it writes and raises it by two when done, so a reader
//    that saw it move reads again. An odd sequence whose commit lock nobody holds belongs to a
//    writer that died: the next holder to take the lock puts the journaled bytes back.
//  - Changes are made only by the holder of the table's commit lock, which it takes at its first
//    change and keeps until its transaction ends, except while it waits for a lock. A change takes
//    its record or header lock and the commit lock together, or waits holding none of them
//    (lockForChange). Until the commit nothing another holder can see is written: changed rows and
//    index pages stay in memory, new rows, memo blocks and index pages go past the committed ends.
//  - A transaction that has to wait for a lock gives its commit locks back while it waits
//    (SessionCore::wait). Its changed rows stay locked, its new rows stay behind the header lock,
//    its new memo blocks are kept by moving the memo file's next-free pointer past them. When it
//    has the commit locks again it takes what others committed meanwhile and puts its index
//    changes on top of it again (resumeWriting).
//  - Bytes past the committed end that no live holder is writing (a writer killed before its
//    commit, a rollback) are cut off by the next holder of the commit lock that can take the
//    header lock, so that other programs' readers do not take them for rows.
#pragma once

#include "db/db.h"
#include "db/dbf.h"
#include "db/index.h"
#include "db/journal.h"
#include "db/keyexpr.h"
#include "db/memo.h"
#include "db/os.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace db {

struct SessionCore;

class TableHandle {
public:
    TableHandle(SessionCore& session, const std::string& path, OpenMode mode, const TableOptions& options);
    ~TableHandle();

    SessionCore& session() { return s_; }
    const std::string& path() const { return path_; }
    const std::string& folder() const { return folder_; }   // absolute, with a trailing separator
    std::pair<uint64_t, uint64_t> identity() const { return id_; }
    bool exclusive() const { return exclusive_; }
    const dbf::Header& header() const { return h_; }
    const cp::CodePage& page() const { return *page_; }
    dbf::Codec codec() const { return dbf::Codec{&h_, page_}; }
    bool indexWasRebuilt() const { return rebuilt_; }

    // --- reading -----------------------------------------------------------------------------
    // Runs fn on a consistent committed view (plus this holder's own pending changes), again when
    // another holder committed meanwhile. fn must not change anything outside itself until it
    // returns without throwing.
    template <class F>
    auto read(F&& fn) -> decltype(fn());
    void flushDeferred();              // puts the keys of the last appended row into the tags
    uint32_t count() const { return writing_ ? pendingCount_ : h_.count; }
    void readRecord(uint32_t recno, uint8_t* out);      // inside read()
    std::string readMemo(uint32_t block);               // bytes as stored
    uint32_t seenSeq() const { return seq_; }
    uint64_t version() const { return version_; }   // moves with every change made through this holder

    // Tags
    int tagCount() const;
    int tagIndex(std::string_view name) const;
    const idx::Tag& tag(int i) const;
    const key::KeyExpr& keyOf(int i) const { return keys_[static_cast<size_t>(i)]; }
    // The tags, complete: the last appended row's keys go in first.
    idx::IndexFile* index() {
        if (deferred_) flushDeferred();
        return index_.get();
    }
    void makeEntry(int tag, const uint8_t* rec, uint32_t recno, uint8_t* out) const;
    // The names of the last list of values written, with their fields, by their places in the
    // list: the callers pass the same names in the same order again and again.
    std::vector<std::pair<std::string, int>>& lastNames() { return lastNames_; }

    // --- changing ----------------------------------------------------------------------------
    void writeRecord(uint32_t recno, const uint8_t* rec);   // takes the commit lock if needed
    uint32_t appendRecord(const uint8_t* rec);
    uint32_t writeMemo(std::string_view bytes);             // 0 for an empty text
    bool pending() const { return writing_; }
    bool holdsCommitLock() const { return commitLock_; }
    // While its session waits for a lock (SessionCore::wait).
    void yieldCommitLock();
    bool retakeCommitLock();                                // without waiting
    void dropCommitLock();                                  // one retakeCommitLock() took
    void resumeWriting();                                   // the commit lock held again
    void resumeIfYielded();                                 // waits for the commit lock first
    void commitAlone();                                     // outside a transaction
    // Commit protocol, driven by the session for every table with pending changes.
    jnl::TableEntry journalEntry(const std::string& journalFolder);
    void markOdd();
    void apply();
    void markEven();
    void finishCommit();
    void rollback();
    void restoreAfterFailedCommit(const jnl::TableEntry& e);

    // --- locks -------------------------------------------------------------------------------
    bool lockRecord(uint32_t recno);
    bool lockHeader();
    bool lockTable();
    bool holdsRecord(uint32_t recno) const { return table_ || records_.count(recno); }
    bool holdsHeader() const { return table_ || header_; }
    void unlockRecord(uint32_t recno);
    void unlockHeader();
    void unlockAll();
    void releaseTransactionLocks();
    // What one change needs: the record locks and the header lock this holder does not have yet,
    // then the commit lock, all taken together or none kept while waiting (the rule in db.h).
    // Throws LockRefused after the retry time. The locks taken here go at endAuto() unless a
    // transaction keeps them.
    void lockForChange(const std::vector<uint32_t>& records, bool header);
    void endAuto();

    // --- whole-table work (exclusive) --------------------------------------------------------
    void zap();
    void restructure(const std::vector<FieldDef>& defs, const std::map<std::string, std::string>& renameFrom);
    void createTag(const TagDef& t);
    void dropTag(std::string_view name);
    void dropAllTags();
    void reindex();
    void requireExclusive(const char* what) const;

private:
    void openIndex(const TableOptions& options);
    void compileKeys();
    uint32_t readSeqStable();          // waits for a commit in progress, recovers a dead one
    uint32_t currentSeq();             // as it stands on disk
    bool viewCopy(uint64_t offset, void* out, size_t n);
    void readRecordBytes(uint32_t recno, uint8_t* out);
    Error damagedRow(uint32_t recno) const;
    void catchUp(uint32_t seq);
    void beginWrite();
    void takeCommitLock();
    void releaseCommitLock();
    void recoverDeadCommit();
    // Under the commit lock or exclusive. With adopt, an index another holder has rebuilt
    // meanwhile is taken instead (the index was found unusable, not asked to be rebuilt).
    void rebuildIndex(std::vector<TagDef> tags, bool adopt = false);
    std::vector<TagDef> currentTagDefs() const;
    void writeTagDefsToHeader(const std::vector<TagDef>& tags);
    void handleCorrupt(const idx::Corrupt& c);
    void writeMainHeader();
    void writeEof();
    // Under the commit lock: the end mark at end, and the file cut there when nobody can be
    // writing past it. With mark false nothing is written unless the file is longer.
    void cutPast(uint64_t end, bool mark);
    // The index entries of one row: those of old (nullptr for none) out, those of rec in.
    void updateKeys(uint32_t recno, const uint8_t* old, const uint8_t* rec);
    void releaseLockRange(uint64_t from, uint64_t to);

    SessionCore& s_;
    std::string path_, indexPath_, memoPath_;
    std::string folder_;
    // The file names as the journal of a folder names them, for the folder and files they were made for.
    struct JournalNames {
        std::string folder, indexPath, memoPath;
        std::string table, index, memo;
    } journalNames_;
    std::pair<uint64_t, uint64_t> id_;
    bool exclusive_ = false;
    os::File dbf_;
    os::View view_;
    dbf::Header h_;
    const cp::CodePage* page_ = nullptr;
    std::unique_ptr<memo::MemoFile> memo_;
    std::unique_ptr<idx::IndexFile> index_;
    std::vector<key::KeyExpr> keys_;
    std::string indexExt_;
    bool rebuilt_ = false;
    std::pair<uint64_t, uint64_t> badIndex_{};   // the index file last found unusable
    uint32_t seq_ = 0;
    uint64_t version_ = 0;
    std::vector<std::pair<std::string, int>> lastNames_;

    // Pending changes.
    bool writing_ = false;
    bool commitLock_ = false;
    bool yielded_ = false;             // pending, and the commit lock was given back meanwhile
    int firstPendingByte_ = -1;        // what another commit's end mark may overwrite meanwhile
    uint32_t committedCount_ = 0, pendingCount_ = 0;
    uint32_t memoCommitted_ = 0, memoNext_ = 0;
    std::unordered_map<uint32_t, std::vector<uint8_t>> changed_;
    uint32_t deferred_ = 0;            // appended row whose keys are not in the tags yet
    std::vector<uint8_t> deferredRec_; // and its bytes, not in the file yet

    // Sequential read-ahead of committed rows.
    std::vector<uint8_t> ahead_;
    uint32_t aheadFirst_ = 0, aheadCount_ = 0, aheadSeq_ = 0, lastRead_ = 0;

    // Locks.
    std::set<uint32_t> records_;
    bool header_ = false, table_ = false;
    std::set<uint32_t> txRecords_;
    bool txHeader_ = false, txTable_ = false;
    std::vector<uint32_t> autoRecords_;
    bool autoHeader_ = false;
};

// What the tables of one session share.
struct SessionCore {
    std::chrono::milliseconds lockRetry{5000};
    bool inTransaction = false;
    std::vector<std::weak_ptr<TableHandle>> handles;
    std::set<TableHandle*> touched;                // tables that took locks or changes in the transaction
    std::vector<std::shared_ptr<TableHandle>> keepAlive;   // closed during the transaction
    std::map<std::string, std::unique_ptr<jnl::Journal>> journals;
    std::set<std::string> swept;
    // Retries attempt for the lock retry time. attempt takes all it needs or nothing; undo gives
    // back what a successful attempt took. While it waits, the tables with pending changes give
    // their commit locks back; they are taken again together with what attempt takes.
    template <class Attempt, class Undo>
    bool wait(Attempt&& attempt, Undo&& undo) {
        return attempt() || waitLonger(attempt, undo);
    }
    bool waitLonger(const std::function<bool()>& attempt, const std::function<void()>& undo);
    std::shared_ptr<TableHandle> acquire(const std::string& path, OpenMode mode, const TableOptions& options);
    void commit(std::vector<TableHandle*> tables);
    jnl::Journal& journalFor(const std::string& folder);
};

template <class F>
auto TableHandle::read(F&& fn) -> decltype(fn()) {
    for (int attempt = 0;; ++attempt) {
        try {
            if (yielded_) resumeIfYielded();
            if (!commitLock_) {
                uint32_t s = readSeqStable();
                if (s != seq_) catchUp(s);
            }
            if constexpr (std::is_void_v<decltype(fn())>) {
                fn();
                if (commitLock_ || readSeqStable() == seq_) return;
            } else {
                auto r = fn();
                if (commitLock_ || readSeqStable() == seq_) return r;
            }
        } catch (const idx::Corrupt& c) {
            // Torn by a commit that ran meanwhile: read again. Otherwise the index is damaged.
            if (!commitLock_ && currentSeq() != seq_) continue;
            handleCorrupt(c);
        }
        if (attempt > 1000) throw Error(ErrorCode::LockRefused, path_, "A táblát folyamatosan módosítják, nem olvasható");
    }
}

}  // namespace db
