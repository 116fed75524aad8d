/*
 * Serves one open table file with its index and memo files, sharing them with other processes
 * through byte locks. A sequence number in the table header ties the three together: even means
 * settled, odd means a commit is under way, and a number other than seq_ sends the handle through
 * catchUp. A change runs beginWrite, writeRecord or appendRecord, then journalEntry, markOdd,
 * apply, markEven and finishCommit; rollback and restoreAfterFailedCommit are the ways out.
 * Changed committed rows wait in changed_, while new rows go into the file past the count that the
 * header still shows. The rows are the authority: an index of the table's own that does not fit
 * them is built again from them.
 */
#include "db/table.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <thread>

namespace db {

namespace {

// Upper limit, in rows, of one read-ahead in readRecordBytes.
constexpr uint32_t kAhead = 64;

// Big-endian, so that memcmp orders the bytes as it orders the numbers: 258 becomes 00 00 01 02
// and sorts after 1, which is 00 00 00 01. Index entries end in a row number written this way.
void putBe32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

// Gives an empty string when there is no such file, and callers test for that with empty(). The
// extension is passed with its dot, since it is appended as it comes.
std::string findCompanion(const std::string& table, const std::string& ext) {
    auto found = os::findCaseInsensitive(os::withoutExtension(table) + ext);
    return found ? *found : std::string();
}

bool sameUuid(const dbf::Uuid& a, const dbf::Uuid& b) { return std::memcmp(a.data(), b.data(), a.size()) == 0; }

}  // namespace

// The order matters: the open lock comes before any read, the mapping before the first sequence
// check, and the code page before openIndex, which compiles key expressions with it.
TableHandle::TableHandle(SessionCore& session, const std::string& path, OpenMode mode, const TableOptions& options)
    : s_(session), path_(path), exclusive_(mode == OpenMode::Exclusive) {
    dbf_ = os::File::open(path_);
    // One byte stands for having the table open. Ordinary opens share it and an exclusive open
    // wants it alone, so an exclusive opener and any other opener shut each other out.
    if (!dbf_.tryLock(dbf::kOpenByte, 1, exclusive_)) {
        throw Error(ErrorCode::InUse, path_,
                    exclusive_ ? "Az állományt más felhasználó is használja, kizárólagosan nem nyitható meg"
                               : "Az állományt más felhasználó kizárólagosan használja");
    }
    id_ = dbf_.identity();
    folder_ = os::folderOf(os::absolute(path_));
    h_ = dbf::read(dbf_);
    indexExt_ = options.indexExtension;
    indexPath_ = findCompanion(path_, indexExt_);
    if (h_.memo == dbf::MemoKind::Fpt) memoPath_ = findCompanion(path_, options.memoExtension);
    if (h_.memo == dbf::MemoKind::Dbt) memoPath_ = findCompanion(path_, ".dbt");
    if (h_.memo != dbf::MemoKind::None && memoPath_.empty()) {
        // Some writers pair any version with either kind of memo file.
        memoPath_ = findCompanion(path_, h_.memo == dbf::MemoKind::Fpt ? ".dbt" : ".fpt");
        if (!memoPath_.empty()) h_.memo = os::extension(memoPath_) == ".dbt" ? dbf::MemoKind::Dbt : dbf::MemoKind::Fpt;
    }
    view_.map(dbf_);
    // The header above was read without a lock and may straddle a commit. If the settled number
    // differs from the one in it, the header is read again.
    uint32_t s = readSeqStable();
    if (s != h_.seq) h_ = dbf::read(dbf_);
    seq_ = h_.seq;
    // Rows a writer left past the committed end of one of our tables; a foreign table is left as
    // it is until it is written.
    if (h_.hasExtension && !dbf_.readOnly() && dbf_.size() > h_.endOffset() + 1 && dbf_.tryLock(dbf::kWriteByte, 1, true)) {
        // Set by hand because the lock was taken with a plain tryLock; releaseCommitLock does
        // nothing while this is false, and the byte would stay locked.
        commitLock_ = true;
        try {
            // A commit may have finished between reading the header and getting the lock. Cutting
            // at the old end would then throw away rows that now count.
            if (dbf::readSeq(dbf_) != h_.seq) {
                h_ = dbf::read(dbf_);
                seq_ = h_.seq;
            }
            // An odd number here is a commit that broke off. Where its rows end is for
            // recoverDeadCommit to settle from the journal, so nothing is cut.
            if (!(seq_ & 1)) cutPast(h_.endOffset(), false);
        } catch (...) {
            releaseCommitLock();
            throw;
        }
        releaseCommitLock();
    }
    page_ = &cp::get(cp::fromMark(static_cast<uint8_t>(h_.codePageMark)));
    if (!memoPath_.empty()) memo_ = std::make_unique<memo::MemoFile>(memo::MemoFile::open(memoPath_, h_.memo));
    openIndex(options);
}

// Leaves the session's touched set first, so that the session is not left with a pointer to a dead
// object. Exceptions end here, since one leaving a destructor would terminate the program.
TableHandle::~TableHandle() {
    s_.touched.erase(this);
    try {
        if (writing_) rollback();
        unlockAll();
        releaseCommitLock();
    } catch (...) {
    }
}

// Guards the whole-table operations. They replace or truncate files and read rows straight from
// the table file, so neither another user nor a pending change of our own may exist.
void TableHandle::requireExclusive(const char* what) const {
    if (!exclusive_)
        throw Error(ErrorCode::InUse, path_, std::string(what) + ": ehhez a művelethez a táblát kizárólagosan kell megnyitni");
    if (writing_) throw Error(ErrorCode::BadArgument, path_, std::string(what) + ": tranzakció közben nem végezhető");
}

// ---------------------------------------------------------------------------------------------
// Index

std::vector<TagDef> TableHandle::currentTagDefs() const {
    std::vector<TagDef> out;
    if (index_) {
        for (const auto& t : index_->header().tags) out.push_back({t.name, t.expression});
    } else if (h_.tagsKnown) {
        out = h_.tags;
    }
    return out;
}

// Keeps keys_ parallel to the index's tag list: keys_[i] computes the keys of tag i. Must run
// again whenever index_ is replaced by a file with other tags.
void TableHandle::compileKeys() {
    keys_.clear();
    if (!index_) return;
    for (const auto& t : index_->header().tags) {
        keys_.push_back(key::KeyExpr::compile(t.expression, h_, *page_));
        // Entries are laid out by the header's key length: one that its own expression does not
        // give is a garbled header.
        if (keys_.back().length() != t.keyLength || keys_.back().numeric() != t.numeric)
            throw idx::Corrupt{"az indexcímke kulcshossza nem illik a kifejezéséhez"};
    }
}

// Brings the handle to one of three states: an index that fits the table, a fresh one built from
// the rows, or none. A read-only table cannot be rebuilt, so an index that is stale or has wrong
// keys is an error there instead of being quietly ignored.
void TableHandle::openIndex(const TableOptions&) {
    std::vector<TagDef> wanted = h_.tagsKnown ? h_.tags : std::vector<TagDef>{};
    // A tag list of the table's own that names a tag twice is damaged. A sound index file gives
    // the list to mend it from; without one the tags are lost, as with a damaged index over such a
    // list: the list is written empty and the program's entry makes the missing index again.
    const bool listDamaged = !h_.repeatedTag.empty();
    if (indexPath_.empty()) {
        if (listDamaged && dbf_.readOnly())
            throw Error(ErrorCode::Damaged, path_,
                        "A tábla indexcímkéinek listája sérült (kétszer szereplő címke: " + h_.repeatedTag +
                            "), és az index nem építhető újra");
        // The table lists tags but has no index file, or its list is damaged. In the second case
        // an empty tag list may be passed, which rebuildIndex turns into no index and a cleared
        // list.
        if ((!wanted.empty() || listDamaged) && !dbf_.readOnly()) rebuildIndex(wanted, true);
        return;
    }
    try {
        index_ = idx::IndexFile::open(indexPath_);
    } catch (const idx::Corrupt&) {
        index_.reset();
        // A foreign index we cannot read is left alone; our own is rebuilt from the table.
        if (!h_.hasExtension) return;
        if (dbf_.readOnly()) throw Error(ErrorCode::Damaged, path_, "Az indexfájl sérült, és nem építhető újra");
        rebuildIndex(wanted, true);
        return;
    }
    const auto& ih = index_->header();
    // The index carries a copy of the table's sequence number, row count and date. An index
    // stamped 12 beside a table at 14 has missed a commit, for example one by a program that does
    // not know the index.
    bool stale = ih.tableSeq != h_.seq || ih.recordCount != h_.count || ih.tableDate != h_.date ||
                 (h_.hasExtension && !sameUuid(ih.tableUuid, h_.uuid));
    if (stale) {
        // The tags are read before index_ goes, as they come from its header. The file's identity
        // is kept so that rebuildIndex does not adopt the very file just rejected.
        std::vector<TagDef> tags = currentTagDefs();
        badIndex_ = index_->file().identity();
        index_.reset();
        if (dbf_.readOnly()) throw Error(ErrorCode::Damaged, path_, "Az indexfájl elavult, és nem építhető újra");
        rebuildIndex(tags, true);
        return;
    }
    try {
        compileKeys();
    } catch (const idx::Corrupt&) {
        std::vector<TagDef> tags = currentTagDefs();
        badIndex_ = index_->file().identity();
        index_.reset();
        keys_.clear();
        if (dbf_.readOnly()) throw Error(ErrorCode::Damaged, path_, "Az indexfájl sérült, és nem építhető újra");
        rebuildIndex(tags);
        return;
    } catch (const Error& e) {
        // Not a damaged index but an expression that cannot be compiled for this table. A rebuild
        // would compile the same expression and fail again, so the error is passed on.
        throw Error(ErrorCode::Damaged, indexPath_, std::string("Az index kifejezése nem illik a táblához: ") + e.what());
    }
    // The index proved sound, so its tags replace the damaged list in the table header.
    if (listDamaged && !dbf_.readOnly()) rebuildIndex(currentTagDefs());
}

int TableHandle::tagCount() const { return index_ ? static_cast<int>(index_->header().tags.size()) : 0; }
int TableHandle::tagIndex(std::string_view name) const { return index_ ? index_->tagIndex(name) : -1; }
// Needs an open index and an i from 0 to tagCount() - 1; neither is checked.
const idx::Tag& TableHandle::tag(int i) const { return index_->header().tags[static_cast<size_t>(i)]; }

// An entry is the key followed by the row number, so rows with equal keys still have distinct
// entries, ordered by row. The out buffer needs k.length() + 4 bytes.
void TableHandle::makeEntry(int tag, const uint8_t* rec, uint32_t recno, uint8_t* out) const {
    const auto& k = keys_[static_cast<size_t>(tag)];
    k.eval(rec, out);
    putBe32(out + k.length(), recno);
}

// Builds all trees from the rows into a new file, swaps it in and moves the table two numbers on.
// An empty tag list removes the index instead. With adopt set, an index that another user finished
// while we waited for the lock is taken over. A commit lock already held by the caller stays held,
// on failure too.
void TableHandle::rebuildIndex(std::vector<TagDef> tags, bool adopt) {
    const bool hadLock = commitLock_;
    if (!hadLock) takeCommitLock();
    try {
        uint32_t s = dbf::readSeq(dbf_);
        // We hold the commit lock, so an odd number cannot belong to a live writer. The commit is
        // undone before the rows are read.
        if (s & 1) {
            recoverDeadCommit();
            s = dbf::readSeq(dbf_);
        }
        if (s != h_.seq) h_ = dbf::read(dbf_);
        // Another holder may have rebuilt it into a new file while we waited for the lock.
        if (adopt && !hadLock && !tags.empty()) {
            std::string current = findCompanion(path_, indexExt_);
            if (!current.empty()) {
                try {
                    auto f = idx::IndexFile::open(current);
                    const auto& ih = f->header();
                    // Taken over only if it matches the table in every stamp, lists the same tags
                    // in the same order and is not the file rejected earlier.
                    bool fresh = f->file().identity() != badIndex_ && ih.tableSeq == s && ih.recordCount == h_.count &&
                                 ih.tableDate == h_.date && (!h_.hasExtension || sameUuid(ih.tableUuid, h_.uuid)) &&
                                 ih.tags.size() == tags.size();
                    for (size_t i = 0; fresh && i < tags.size(); ++i)
                        fresh = os::lower(ih.tags[i].name) == os::lower(tags[i].name) &&
                                ih.tags[i].expression == tags[i].expression;
                    if (fresh) {
                        index_ = std::move(f);
                        indexPath_ = current;
                        compileKeys();
                        seq_ = s;
                        // Rows read ahead may date from before the wait for the lock.
                        aheadCount_ = 0;
                        releaseCommitLock();
                        return;
                    }
                } catch (const idx::Corrupt&) {
                }
            }
        }
        // Names and expressions are checked and compiled before anything is written, so a bad tag
        // leaves the files as they were. Names have 1 to 10 characters and are compared without
        // regard to case.
        std::vector<key::KeyExpr> keys;
        std::vector<idx::Tag> infos;
        for (size_t i = 0; i < tags.size(); ++i) {
            const TagDef& t = tags[i];
            if (t.name.empty() || t.name.size() > 10) throw Error(ErrorCode::BadArgument, path_, "Hibás címkenév: " + t.name);
            for (size_t j = 0; j < i; ++j)
                if (os::lower(tags[j].name) == os::lower(t.name))
                    throw Error(ErrorCode::BadArgument, path_, "Kétszer szereplő indexcímke: " + t.name);
            if (t.expression.size() > idx::kMaxExpression)
                throw Error(ErrorCode::BadArgument, path_, "Túl hosszú indexkifejezés: " + t.name);
            keys.push_back(key::KeyExpr::compile(t.expression, h_, *page_));
            idx::Tag info;
            info.name = t.name;
            info.expression = t.expression;
            info.numeric = keys.back().numeric();
            info.keyLength = static_cast<uint16_t>(keys.back().length());
            infos.push_back(info);
        }
        if (infos.size() > static_cast<size_t>(idx::kMaxTags)) throw Error(ErrorCode::BadArgument, path_, "Túl sok indexcímke");
        std::vector<std::vector<uint8_t>> entries(infos.size());
        if (!infos.empty()) {
            std::vector<uint8_t> chunk;
            // Rows are read in blocks of up to 1 MiB. With 200-byte rows that is 5242 at a time;
            // of 12000 rows the third block starts at row 10485 and holds the last 1516.
            const uint32_t per = std::max<uint32_t>(1, (1u << 20) / h_.recordLength);
            for (uint32_t first = 1; first <= h_.count; first += per) {
                uint32_t n = std::min(per, h_.count - first + 1);
                chunk.resize(size_t{n} * h_.recordLength);
                dbf_.readExact(h_.recordOffset(first), chunk.data(), chunk.size());
                for (uint32_t i = 0; i < n; ++i) {
                    const uint8_t* rec = chunk.data() + size_t{i} * h_.recordLength;
                    if (!dbf::rowFlagValid(rec[0])) throw damagedRow(first + i);
                    // Deleted rows have no index entries. updateKeys follows the same rule, and
                    // the two must agree or later erasures would look for entries that do not
                    // exist.
                    if (rec[0] == '*') continue;
                    for (size_t t = 0; t < infos.size(); ++t) {
                        auto& v = entries[t];
                        size_t at = v.size();
                        v.resize(at + static_cast<size_t>(infos[t].entrySize()));
                        keys[t].eval(rec, v.data() + at);
                        putBe32(v.data() + at + keys[t].length(), first + i);
                    }
                }
            }
            for (size_t t = 0; t < infos.size(); ++t) {
                const size_t es = static_cast<size_t>(infos[t].entrySize());
                auto& v = entries[t];
                // Sorts positions rather than the entries themselves, whose size is known only at
                // run time. No two entries are equal, as each ends in its own row number, so the
                // unstable sort still gives one definite order.
                std::vector<uint32_t> order(v.size() / es);
                for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
                std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
                    return std::memcmp(v.data() + a * es, v.data() + b * es, es) < 0;
                });
                std::vector<uint8_t> sorted(v.size());
                for (size_t i = 0; i < order.size(); ++i) std::memcpy(sorted.data() + i * es, v.data() + order[i] * es, es);
                v.swap(sorted);
            }
        }
        // Adding two keeps the number even while making it new, so other handles notice the change
        // and follow to the new index.
        const uint32_t newSeq = s + 2;
        if (infos.empty()) {
            if (!indexPath_.empty()) os::removeFile(indexPath_);
            index_.reset();
        } else {
            idx::HeaderData base;
            base.tableUuid = h_.uuid;
            base.recordCount = h_.count;
            base.tableDate = h_.date;
            if (indexPath_.empty()) indexPath_ = os::withoutExtension(path_) + indexExt_;
            uint8_t r[4];
            os::randomBytes(r, sizeof r);
            char suffix[32];
            std::snprintf(suffix, sizeof suffix, ".%02x%02x%02x%02x.tmp", r[0], r[1], r[2], r[3]);
            // Written under a random temporary name and renamed into place, so a failure while
            // writing leaves the old index file whole and two builders do not share a temporary
            // file.
            std::string tmp = indexPath_ + suffix;
            try {
                idx::IndexFile::writeNew(tmp, base, infos, entries, newSeq);
                os::renameFile(tmp, indexPath_);
            } catch (const Error& e) {
                os::removeFile(tmp);
                throw os::toldOf(e, path_);
            } catch (...) {
                os::removeFile(tmp);
                throw;
            }
            index_ = idx::IndexFile::open(indexPath_);
        }
        // The index goes first, the table's number second. A crash between them leaves an index
        // stamped s + 2 beside a table at s, which openIndex sees as stale and rebuilds.
        dbf::writeSeq(dbf_, newSeq);
        h_.seq = newSeq;
        seq_ = newSeq;
        keys_ = std::move(keys);
        writeTagDefsToHeader(tags);
        aheadCount_ = 0;
        // Left set for the rest of the program to see; nothing here reads it.
        rebuilt_ = true;
    } catch (const idx::Corrupt& c) {
        if (!hadLock) releaseCommitLock();
        throw Error(ErrorCode::Damaged, path_, "Az index nem építhető újra: " + c.why);
    } catch (...) {
        if (!hadLock) releaseCommitLock();
        throw;
    }
    if (!hadLock) releaseCommitLock();
}

// Makes the table header agree with the index just written. Tables without our extension only lose
// the index flag, as they have no place for a tag list.
void TableHandle::writeTagDefsToHeader(const std::vector<TagDef>& tags) {
    if (dbf_.readOnly()) return;
    // The index file is our own format: the structural index flag would send other programs to
    // a file they cannot read, so a table whose index we write never carries it.
    uint8_t flag = 0;
    dbf_.readExact(28, &flag, 1);
    h_.flags = static_cast<uint8_t>(h_.flags & ~0x01);
    // The byte is written only when the bit is really set, so a table without it is not touched
    // here.
    if (flag & 0x01) {
        flag = static_cast<uint8_t>(flag & ~0x01);
        dbf_.writeAt(28, &flag, 1);
    }
    if (!h_.hasExtension) return;
    h_.tags = tags;
    h_.repeatedTag.clear();
    auto bytes = dbf::extensionBytes(h_);
    if (bytes.empty()) return;
    // Two 0xFF bytes at this place mean that no tag list is stored. Reading them back from the
    // bytes about to be written keeps the header in memory equal to the one in the file.
    h_.tagsKnown = bytes[28] != 0xFF || bytes[29] != 0xFF;
    dbf_.writeAt(h_.extensionOffset, bytes.data(), bytes.size());
}

// The common answer to an index found damaged during use. With changes pending a rebuild is
// refused: it reads rows from the file, while the changed ones exist only in changed_, so the new
// index would not match them.
void TableHandle::handleCorrupt(const idx::Corrupt& c) {
    if (writing_)
        throw Error(ErrorCode::Damaged, indexPath_,
                    "Az indexfájl sérült (" + c.why + "); a módosítás nem folytatható, vonja vissza");
    if (dbf_.readOnly()) throw Error(ErrorCode::Damaged, indexPath_, "Az indexfájl sérült: " + c.why);
    // First the tags and the identity, then the reset: both come from index_.
    std::vector<TagDef> tags = currentTagDefs();
    if (index_) badIndex_ = index_->file().identity();
    index_.reset();
    keys_.clear();
    rebuildIndex(tags, true);
}

// ---------------------------------------------------------------------------------------------
// Sequence, catching up, recovery

bool TableHandle::viewCopy(uint64_t offset, void* out, size_t n) {
    if (view_.copy(offset, out, n)) return true;
    // The file has grown since it was mapped.
    if (!view_.mapped() || offset + n > view_.size()) view_.map(dbf_);
    return view_.copy(offset, out, n);
}

// The number is four little-endian bytes at offset 16. It may be odd; readSeqStable is the one
// that waits for a settled value.
uint32_t TableHandle::currentSeq() {
    uint8_t b[4];
    if (viewCopy(16, b, 4)) return uint32_t{b[0]} | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) | (uint32_t{b[3]} << 24);
    return dbf::readSeq(dbf_);
}

// Waits until no commit is under way. An odd number whose writer still holds the commit lock is
// waited for; one whose writer is gone is recovered on the spot. Waiting ends in an error after
// lockRetry plus 100 ms.
uint32_t TableHandle::readSeqStable() {
    using clock = std::chrono::steady_clock;
    // Every read passes here; the clock is read only once a writer is seen.
    std::optional<clock::time_point> end;
    auto pause = std::chrono::microseconds(50);
    for (;;) {
        uint32_t s = currentSeq();
        // With the commit lock in our own hands an odd number comes back at once, since waiting
        // for ourselves would not end. beginWrite relies on this and recovers it.
        if (!(s & 1) || commitLock_) return s;
        if (!dbf_.lockedByOther(dbf::kWriteByte, 1)) {
            recoverDeadCommit();
            continue;
        }
        if (!end) end = clock::now() + s_.lockRetry + std::chrono::milliseconds(100);
        if (clock::now() > *end) throw Error(ErrorCode::LockRefused, path_, "A táblát más felhasználó éppen írja");
        std::this_thread::sleep_for(pause);
        // The pause doubles from 50 microseconds (50, 100, 200 and so on) up to 5 ms, so short
        // commits cost little delay and long ones little work.
        pause = std::min(pause * 2, std::chrono::microseconds(5000));
    }
}

// Undoes a commit whose writer died between markOdd and markEven, using the journal. Returns
// without doing anything if another user has the commit lock, so callers must read the number
// again.
void TableHandle::recoverDeadCommit() {
    if (!dbf_.tryLock(dbf::kWriteByte, 1, true)) return;   // somebody else is on it
    const bool had = commitLock_;
    commitLock_ = true;
    try {
        uint32_t s = dbf::readSeq(dbf_);
        // Checked again under the lock: someone else may have recovered the table just before us.
        if (s & 1) {
            jnl::recover(path_, dbf_, s);
            dbf::Header h = dbf::read(dbf_);
            // A commit from 10 that died at 11 is closed as 12. The content is that of 10, but the
            // new number makes handles that read something in between catch up.
            const uint32_t fresh = s + 1;
            if (!dbf_.readOnly()) cutPast(h.endOffset(), true);
            std::string ip = findCompanion(path_, indexExt_.empty() ? ".cdx" : indexExt_);
            if (!ip.empty()) {
                try {
                    os::File f = os::File::open(ip);
                    std::vector<uint8_t> b(idx::kHeaderSize);
                    if (f.readAt(0, b.data(), b.size()) == b.size()) {
                        idx::HeaderData ih = idx::IndexFile::parseHeader(b.data(), ip);
                        // The restored index header still carries the old stamp. Without the new
                        // one the index would count as stale and be rebuilt for nothing.
                        ih.ringBase = fresh;
                        auto bytes = idx::IndexFile::headerBytes(ih, fresh);
                        f.writeAt(0, bytes.data(), bytes.size());
                    }
                } catch (const idx::Corrupt&) {
                    // Rebuilt by whoever reads it next.
                } catch (const Error&) {
                }
            }
            // Last of the repairs: once the number is even, readers trust the files again. Dying
            // before this line leaves it odd, and the next user starts the recovery over.
            dbf::writeSeq(dbf_, fresh);
            jnl::sweep(folder_);
        }
    } catch (...) {
        // Puts back the caller's state. A commit lock held on entry is kept, and one taken here is
        // released.
        commitLock_ = had;
        if (!had) dbf_.unlock(dbf::kWriteByte, 1);
        throw;
    }
    commitLock_ = had;
    if (!had) dbf_.unlock(dbf::kWriteByte, 1);
}

// Moves the handle's view of the table to sequence number s. Only the count and date are taken
// from the header, as the structure must not change while the table is open. An index that cannot
// follow is thrown as idx::Corrupt, and callers in this file hand that to handleCorrupt.
void TableHandle::catchUp(uint32_t s) {
    uint8_t top[32];
    if (!viewCopy(0, top, 32)) dbf_.readExact(0, top, 32);
    // A scratch copy: h_ stays as it was until the lengths and the file size have been checked.
    dbf::Header fresh = h_;
    fresh.count = uint32_t{top[4]} | (uint32_t{top[5]} << 8) | (uint32_t{top[6]} << 16) | (uint32_t{top[7]} << 24);
    std::memcpy(fresh.date.data(), top + 1, 3);
    uint16_t hl = static_cast<uint16_t>(top[8] | (top[9] << 8));
    uint16_t rl = static_cast<uint16_t>(top[10] | (top[11] << 8));
    if (hl != h_.headerLength || rl != h_.recordLength)
        throw Error(ErrorCode::Damaged, path_, "A tábla szerkezete megváltozott, amíg nyitva volt");
    // A header that promises more rows than the file holds is refused here, before a read runs off
    // the end.
    if (fresh.endOffset() > dbf_.size()) throw Error(ErrorCode::Damaged, path_, "A tábla csonka");
    h_.count = fresh.count;
    h_.date = fresh.date;
    h_.seq = s;
    aheadCount_ = 0;
    if (index_) {
        try {
            index_->refresh(s);
        } catch (const idx::Corrupt&) {
            // Rebuilt by another holder into a new file: take that one.
            std::string current = findCompanion(path_, indexExt_);
            std::unique_ptr<idx::IndexFile> f;
            if (!current.empty()) {
                try {
                    f = idx::IndexFile::open(current);
                } catch (const idx::Corrupt&) {
                }
            }
            if (!f || f->header().tableSeq != s || f->header().recordCount != h_.count) {
                // The table side is already in step with s; only the index is not. With seq_ set,
                // the throw reads as damage to the index and not as a commit still to be followed.
                seq_ = s;
                throw idx::Corrupt("az index nem követi a táblát");
            }
            index_ = std::move(f);
            indexPath_ = current;
            seq_ = s;   // keys that do not fit its tags are damage, not a commit that ran meanwhile
            compileKeys();
        }
        if (index_->header().recordCount != h_.count) {
            seq_ = s;
            throw idx::Corrupt("az index rekordszáma eltér a tábláétól");
        }
    } else if (!indexPath_.empty() || h_.tagsKnown) {
        std::string current = findCompanion(path_, indexExt_);
        if (!current.empty()) {
            try {
                auto f = idx::IndexFile::open(current);
                // There was no usable index until now. One that appeared meanwhile is taken only
                // if it is stamped for exactly this state; otherwise the handle goes on without.
                if (f->header().tableSeq == s) {
                    index_ = std::move(f);
                    indexPath_ = current;
                    compileKeys();
                }
            } catch (const idx::Corrupt&) {
                index_.reset();
                keys_.clear();
            }
        }
    }
    seq_ = s;
}

// Does nothing if the lock is already held, so nested callers may call it freely. They must
// remember whether they held it before, as rebuildIndex does, because one release gives it up
// entirely.
void TableHandle::takeCommitLock() {
    if (commitLock_) return;
    if (dbf_.readOnly()) throw Error(ErrorCode::Io, path_, "A tábla csak olvasható");
    if (!os::retry(s_.lockRetry, [&] { return dbf_.tryLock(dbf::kWriteByte, 1, true); }))
        throw Error(ErrorCode::LockRefused, path_, "A táblát más felhasználó módosítja");
    commitLock_ = true;
}

void TableHandle::releaseCommitLock() {
    if (!commitLock_) return;
    // With the bytes up to the header lock, which lockForChange may have taken with it.
    dbf_.unlock(dbf::kWriteByte, dbf::kLockBase - dbf::kWriteByte);
    commitLock_ = false;
}

// ---------------------------------------------------------------------------------------------
// Reading

void TableHandle::readRecord(uint32_t recno, uint8_t* out) {
    readRecordBytes(recno, out);
    if (!dbf::rowFlagValid(out[0])) throw damagedRow(recno);
}

Error TableHandle::damagedRow(uint32_t recno) const {
    return Error(ErrorCode::Damaged, path_, "A tábla sérült: a(z) " + std::to_string(recno) + ". rekord eleje hibás");
}

// Looks in order at changed_, the deferred row, new rows in the file, the mapping, the read-ahead
// buffer and last the file. The first two exist nowhere else yet, so the order is what makes a
// handle see its own changes. The row's first byte is not checked here; readRecord does that.
void TableHandle::readRecordBytes(uint32_t recno, uint8_t* out) {
    const uint16_t rl = h_.recordLength;
    if (recno < 1 || recno > count()) throw Error(ErrorCode::BadArgument, path_, "Nincs ilyen rekord");
    if (writing_) {
        auto it = changed_.find(recno);
        if (it != changed_.end()) {
            std::memcpy(out, it->second.data(), rl);
            return;
        }
        if (recno == deferred_) {
            std::memcpy(out, deferredRec_.data(), rl);
            return;
        }
        // Our own new rows lie past the committed count and change with each write, so they are
        // kept out of the read-ahead buffer.
        if (recno > committedCount_) {
            dbf_.readExact(h_.recordOffset(recno), out, rl);
            return;
        }
    }
    if (viewCopy(h_.recordOffset(recno), out, rl)) return;
    // The buffer counts only for the sequence number it was read at, so rows from before a commit
    // are not handed out after it.
    if (aheadCount_ && aheadSeq_ == seq_ && recno >= aheadFirst_ && recno < aheadFirst_ + aheadCount_) {
        std::memcpy(out, ahead_.data() + size_t{recno - aheadFirst_} * rl, rl);
        lastRead_ = recno;
        return;
    }
    const uint32_t committed = writing_ ? committedCount_ : h_.count;
    // A second row in sequence suggests a scan. After row 89 of 100 committed ones, a request for
    // 90 reads min(64, 11) = 11 rows, 90 to 100. The last row is read singly, as nothing follows
    // it.
    if (recno == lastRead_ + 1 && recno < committed) {
        uint32_t n = std::min(kAhead, committed - recno + 1);
        ahead_.resize(size_t{n} * rl);
        dbf_.readExact(h_.recordOffset(recno), ahead_.data(), ahead_.size());
        aheadFirst_ = recno;
        aheadCount_ = n;
        aheadSeq_ = seq_;
        std::memcpy(out, ahead_.data(), rl);
    } else {
        dbf_.readExact(h_.recordOffset(recno), out, rl);
    }
    lastRead_ = recno;
}

// Block 0 means an empty memo, so it needs no memo file; writeMemo stores an empty text the same
// way.
std::string TableHandle::readMemo(uint32_t block) {
    if (block == 0) return {};
    if (!memo_) throw Error(ErrorCode::Damaged, path_, "A tábla memófájlja hiányzik");
    return memo_->read(block);
}

// ---------------------------------------------------------------------------------------------
// Changing

void TableHandle::beginWrite() {
    if (!page_->convertible)
        throw Error(ErrorCode::Unsupported, path_,
                    "A tábla kódlapját (" + std::to_string(page_->number) +
                        ") a program nem tudja átalakítani, ezért a táblába nem írhat");
    if (writing_) {
        // The transaction gave its commit lock away for a while; it must be back, with the others'
        // commits taken in, before more is written.
        if (yielded_) resumeIfYielded();
        return;
    }
    takeCommitLock();
    uint32_t s = readSeqStable();
    // An odd number under our own commit lock is a dead writer's.
    if (s & 1) {
        recoverDeadCommit();
        s = dbf::readSeq(dbf_);
    }
    if (s != seq_) {
        try {
            catchUp(s);
        } catch (const idx::Corrupt& c) {
            handleCorrupt(c);
        }
    }
    // The end mark in its place is the usual case; otherwise rows of a writer that died may follow.
    uint8_t mark = 0;
    if (!viewCopy(h_.endOffset(), &mark, 1) || mark != 0x1A) cutPast(h_.endOffset(), false);
    // From here committedCount_ is what others see and pendingCount_ includes our new rows; the
    // memo pair works the same way.
    committedCount_ = pendingCount_ = h_.count;
    memoCommitted_ = memoNext_ = memo_ && memo_->writable() ? memo_->nextFree() : 0;
    if (index_) index_->beginWrite();
    writing_ = true;
    s_.touched.insert(this);
}

// Accepts an existing row or the one right after the last, which appends. With 100 rows pending,
// 101 is a new row and 102 is refused.
void TableHandle::writeRecord(uint32_t recno, const uint8_t* rec) {
    beginWrite();
    ++version_;
    // The row just appended is still in memory, so it is only replaced there; its keys are
    // computed once, when it is flushed.
    if (recno == deferred_) {
        deferredRec_.assign(rec, rec + h_.recordLength);
        return;
    }
    flushDeferred();
    const uint16_t rl = h_.recordLength;
    const bool isNew = recno == pendingCount_ + 1;
    if (recno < 1 || recno > pendingCount_ + 1) throw Error(ErrorCode::BadArgument, path_, "Nincs ilyen rekord");
    std::vector<uint8_t> old(rl);
    if (!isNew) readRecord(recno, old.data());
    // The keys go first because the old image is needed to find the entries to erase. An index
    // error then leaves the row itself unchanged.
    updateKeys(recno, isNew ? nullptr : old.data(), rec);
    if (isNew) ++pendingCount_;
    // A committed row is visible to others and must wait for apply. A new one lies past the count
    // in the header, where nobody looks yet, so it can be written at once.
    if (recno <= committedCount_) {
        changed_[recno].assign(rec, rec + rl);
    } else {
        dbf_.writeAt(h_.recordOffset(recno), rec, rl);
    }
}

// Holds back at most one row: the previous one is flushed before the new one takes its place.
// Without an index there are no keys to save, so the row is written directly.
uint32_t TableHandle::appendRecord(const uint8_t* rec) {
    beginWrite();
    flushDeferred();
    ++version_;
    const uint32_t recno = ++pendingCount_;
    // A new row is nearly always filled in right after; it is written, and its keys go in, once
    // it is.
    if (index_) {
        deferred_ = recno;
        deferredRec_.assign(rec, rec + h_.recordLength);
    } else {
        dbf_.writeAt(h_.recordOffset(recno), rec, h_.recordLength);
    }
    return recno;
}

// Must run before anything that needs every new row in the file and the index, such as
// journalEntry. As deferred_ is 0 when nothing waits, extra calls cost nothing.
void TableHandle::flushDeferred() {
    if (!deferred_) return;
    const uint32_t recno = deferred_;
    const std::vector<uint8_t>& rec = deferredRec_;
    dbf_.writeAt(h_.recordOffset(recno), rec.data(), rec.size());
    deferred_ = 0;
    updateKeys(recno, nullptr, rec.data());
}

// Moves one row's entries from the old image to the new one in every tag. A null old image is a
// new row. Deleting a row only erases, undeleting only inserts, and a row deleted both before and
// after needs nothing.
void TableHandle::updateKeys(uint32_t recno, const uint8_t* old, const uint8_t* rec) {
    if (!index_) return;
    const bool hadOld = old && old[0] != '*';
    const bool hasNew = rec[0] != '*';
    if (!hadOld && !hasNew) return;
    uint8_t a[256], b[256];
    try {
        for (int t = 0; t < tagCount(); ++t) {
            if (hadOld) makeEntry(t, old, recno, a);
            if (hasNew) makeEntry(t, rec, recno, b);
            // An unchanged key needs no work in the tree. The row number is the same in both
            // entries, so comparing them whole compares the keys.
            if (hadOld && hasNew && std::memcmp(a, b, static_cast<size_t>(tag(t).entrySize())) == 0) continue;
            if (hadOld) index_->erase(t, a);
            if (hasNew) index_->insert(t, b);
        }
    } catch (const idx::Corrupt& c) {
        throw Error(ErrorCode::Damaged, indexPath_,
                    "Az indexfájl sérült (" + c.why + "); a módosítás nem folytatható, vonja vissza");
    }
}

// Blocks are given out from memoNext_, which reaches the memo file's header only in apply or
// yieldCommitLock. After a rollback the same blocks are therefore used again.
uint32_t TableHandle::writeMemo(std::string_view bytes) {
    if (bytes.empty()) return 0;
    if (!memo_) throw Error(ErrorCode::Damaged, path_, "A tábla memófájlja hiányzik");
    beginWrite();
    return memo_->write(bytes, memoNext_);
}

// Collects the present bytes of each place that apply is going to overwrite, so it must run before
// apply. New rows are left out, since restoring the old count already removes them from the table.
jnl::TableEntry TableHandle::journalEntry(const std::string& folder) {
    flushDeferred();
    jnl::TableEntry e;
    JournalNames& n = journalNames_;
    // The relative names are worked out again only when the folder or one of the paths has
    // changed, as every commit comes through here.
    if (n.folder != folder || n.table.empty() || n.indexPath != indexPath_ || n.memoPath != memoPath_) {
        n.folder = folder;
        n.indexPath = indexPath_;
        n.memoPath = memoPath_;
        n.table = jnl::relativeTo(folder, path_);
        n.index = indexPath_.empty() ? std::string() : jnl::relativeTo(folder, indexPath_);
        n.memo = memoPath_.empty() ? std::string() : jnl::relativeTo(folder, memoPath_);
    }
    e.table = n.table;
    if (index_) e.index = n.index;
    if (memo_) e.memo = n.memo;
    e.seqBefore = seq_;
    jnl::Region top{jnl::Part::Table, 0, std::vector<uint8_t>(32)};
    if (!viewCopy(0, top.bytes.data(), 32)) dbf_.readExact(0, top.bytes.data(), 32);
    e.regions.push_back(std::move(top));
    // Reads the old row from the file; the bytes in changed_ are the new ones.
    for (const auto& [recno, bytes] : changed_) {
        jnl::Region r{jnl::Part::Table, h_.recordOffset(recno), std::vector<uint8_t>(h_.recordLength)};
        dbf_.readExact(r.offset, r.bytes.data(), r.bytes.size());
        e.regions.push_back(std::move(r));
    }
    if (memo_ && memoNext_ != memoCommitted_) {
        // Only the first four bytes of the memo file, where its next-free pointer is. New blocks
        // need no undo, as the old pointer makes them free again.
        jnl::Region r{jnl::Part::Memo, 0, std::vector<uint8_t>(4)};
        memo_->file().readExact(0, r.bytes.data(), 4);
        e.regions.push_back(std::move(r));
    }
    if (index_) {
        jnl::Region r{jnl::Part::Index, 0, std::vector<uint8_t>(idx::kHeaderSize)};
        index_->readStored(0, r.bytes.data(), r.bytes.size());
        e.regions.push_back(std::move(r));
        for (uint32_t no : index_->changedExistingPages()) {
            jnl::Region p{jnl::Part::Index, uint64_t{no} * idx::kPageSize, std::vector<uint8_t>(idx::kPageSize)};
            index_->readStored(p.offset, p.bytes.data(), p.bytes.size());
            e.regions.push_back(std::move(p));
        }
    }
    return e;
}

// From this moment readers wait, and a crash is recognised by the odd number. The journal must
// therefore be complete before this call.
void TableHandle::markOdd() { dbf::writeSeq(dbf_, seq_ + 1); }

// Writes the pending change into the files while the number is odd. With seq_ at 10 the header is
// written as 11 and the index already as 12, the number markEven gives the table at the end.
void TableHandle::apply() {
    for (const auto& [recno, bytes] : changed_) dbf_.writeAt(h_.recordOffset(recno), bytes.data(), bytes.size());
    if (memo_ && memoNext_ != memoCommitted_) memo_->writeNextFree(memoNext_);
    // Set before the header and the end mark are written, as both are derived from it.
    h_.count = pendingCount_;
    dbf::setToday(h_);
    h_.seq = seq_ + 1;
    if (index_) {
        index_->header().recordCount = h_.count;
        index_->header().tableDate = h_.date;
        index_->flush(seq_ + 2);
    }
    writeMainHeader();
    writeEof();
}

// The step that makes the commit valid: readers accept the files again and find the index stamped
// with the same number. All writes of apply must come before it.
void TableHandle::markEven() {
    dbf::writeSeq(dbf_, seq_ + 2);
    seq_ += 2;
    h_.seq = seq_;
}

// Makes the pending state the committed one in memory. The files are finished by now.
void TableHandle::finishCommit() {
    ++version_;
    writing_ = false;
    changed_.clear();
    committedCount_ = pendingCount_ = h_.count;
    memoCommitted_ = memoNext_;
    aheadCount_ = 0;
    // A plain append gives its commit lock back with its header lock, at endAuto().
    if (!autoHeader_ || s_.inTransaction) releaseCommitLock();
}

// Throws away the pending change. Changed committed rows were only in memory, so just the new rows
// have to be taken out of the file.
void TableHandle::rollback() {
    if (!writing_) return;
    ++version_;
    const bool appended = pendingCount_ > committedCount_;
    deferred_ = 0;
    changed_.clear();
    pendingCount_ = committedCount_;
    memoNext_ = memoCommitted_;
    if (index_) index_->abandon();
    // Must be cleared, and the counts made equal, before cutPast below, which refuses to cut while
    // our own new rows are pending.
    writing_ = false;
    yielded_ = false;
    firstPendingByte_ = -1;
    aheadCount_ = 0;
    // The new rows written so far go, and the end mark they overwrote comes back.
    if (appended && commitLock_) {
        try {
            cutPast(h_.endOffset(), true);
        } catch (const Error&) {
        }
    }
    releaseCommitLock();
}

// Errors on single regions are passed over so that the rest are still put back. In the end the
// handle is out of the change and its commit lock released, whatever happened.
void TableHandle::restoreAfterFailedCommit(const jnl::TableEntry& e) {
    // A commit that failed half-way (a disk error): put the journaled bytes back ourselves.
    for (const auto& r : e.regions) {
        try {
            if (r.part == jnl::Part::Table) dbf_.writeAt(r.offset, r.bytes.data(), r.bytes.size());
            else if (r.part == jnl::Part::Index && index_) index_->file().writeAt(r.offset, r.bytes.data(), r.bytes.size());
            else if (r.part == jnl::Part::Memo && memo_) memo_->file().writeAt(r.offset, r.bytes.data(), r.bytes.size());
        } catch (const Error&) {
        }
    }
    // With seqBefore at 10 the failed commit had reached 11; the restored state is published as
    // 12, so a handle that saw anything in between catches up.
    const uint32_t fresh = e.seqBefore + 2;
    ++version_;
    writing_ = false;
    deferred_ = 0;
    changed_.clear();
    aheadCount_ = 0;
    try {
        dbf::writeSeq(dbf_, fresh);
        h_ = dbf::read(dbf_);
        cutPast(h_.endOffset(), true);
        seq_ = fresh;
        committedCount_ = pendingCount_ = h_.count;
        if (index_) {
            std::vector<uint8_t> b(idx::kHeaderSize);
            index_->file().readExact(0, b.data(), b.size());
            idx::HeaderData ih = idx::IndexFile::parseHeader(b.data(), indexPath_);
            ih.ringBase = fresh;
            auto bytes = idx::IndexFile::headerBytes(ih, fresh);
            index_->file().writeAt(0, bytes.data(), bytes.size());
            // Opened anew because the object in memory still holds the pages of the failed commit.
            // If that finds damage, the handle goes on without an index.
            index_ = idx::IndexFile::open(indexPath_);
        }
    } catch (const idx::Corrupt&) {
        index_.reset();
    } catch (const Error&) {
    }
    releaseCommitLock();
}

void TableHandle::commitAlone() {
    if (writing_) s_.commit({this});
}

void TableHandle::writeMainHeader() {
    auto top = dbf::mainHeader(h_);
    dbf_.writeAt(0, top.data(), top.size());
}

// The position comes from h_.count, so the count must already be the new one.
void TableHandle::writeEof() {
    uint8_t eof = 0x1A;
    dbf_.writeAt(h_.endOffset(), &eof, 1);
}

// ---------------------------------------------------------------------------------------------
// Locks

bool TableHandle::lockRecord(uint32_t recno) {
    if (holdsRecord(recno)) return true;
    const uint32_t visible = writing_ ? pendingCount_ : read([&] { return h_.count; });
    if (recno < 1 || recno > visible) return false;
    if (writing_ && recno > committedCount_) return true;   // our own new row: nobody else sees it
    if (!s_.wait([&] { return dbf_.tryLock(dbf::kLockBase + recno, 1, true); },
                 [&] { dbf_.unlock(dbf::kLockBase + recno, 1); }))
        return false;
    records_.insert(recno);
    // Remembered separately, because locks taken inside a transaction stay until
    // releaseTransactionLocks, while earlier ones can be given up sooner.
    if (s_.inTransaction) {
        txRecords_.insert(recno);
        s_.touched.insert(this);
    }
    return true;
}

bool TableHandle::lockHeader() {
    if (holdsHeader()) return true;
    if (!s_.wait([&] { return dbf_.tryLock(dbf::kLockBase, 1, true); }, [&] { dbf_.unlock(dbf::kLockBase, 1); }))
        return false;
    header_ = true;
    if (s_.inTransaction) {
        txHeader_ = true;
        s_.touched.insert(this);
    }
    return true;
}

// Locks the whole range of header and row bytes at once. On the way back the range is released
// piecewise, so that header and row locks held before are not lost.
bool TableHandle::lockTable() {
    if (table_) return true;
    if (!s_.wait([&] { return dbf_.tryLock(dbf::kLockBase, dbf::kLockSpan, true); },
                 [&] { releaseLockRange(dbf::kLockBase, dbf::kLockBase + dbf::kLockSpan); }))
        return false;
    table_ = true;
    if (s_.inTransaction) {
        txTable_ = true;
        s_.touched.insert(this);
    }
    return true;
}

// With rows 5 and 9 held and no header lock, the bytes before 5, between 5 and 9, and after 9 are
// released. This needs records_ in ascending order, since the position only moves forward.
void TableHandle::releaseLockRange(uint64_t from, uint64_t to) {
    // Give back [from, to) except the bytes of locks still held one by one.
    uint64_t at = from;
    auto keep = [&](uint64_t byte) {
        if (byte > at) dbf_.unlock(at, byte - at);
        at = byte + 1;
    };
    if (header_) keep(dbf::kLockBase);
    for (uint32_t r : records_) keep(dbf::kLockBase + r);
    if (to > at) dbf_.unlock(at, to - at);
}

void TableHandle::unlockRecord(uint32_t recno) {
    // Kept until the transaction ends: taken inside it, or a row it has changed.
    if (s_.inTransaction && (txRecords_.count(recno) || changed_.count(recno))) return;
    if (!records_.erase(recno)) return;
    // Under a table lock the byte belongs to the larger lock; unlocking it would open a hole in
    // it.
    if (!table_) dbf_.unlock(dbf::kLockBase + recno, 1);
}

void TableHandle::unlockHeader() {
    // New rows not yet committed depend on this lock: another user who got it could append at the
    // same place.
    if (s_.inTransaction && (txHeader_ || pendingCount_ > committedCount_)) return;
    if (!header_) return;
    header_ = false;
    if (!table_) dbf_.unlock(dbf::kLockBase, 1);
}

void TableHandle::unlockAll() {
    if (s_.inTransaction && (txTable_ || txHeader_ || !txRecords_.empty() || writing_)) {
        // Locks from before the transaction go, except those of rows it has changed; those
        // taken inside stay to its end.
        for (auto it = records_.begin(); it != records_.end();) {
            if (!txRecords_.count(*it) && !changed_.count(*it)) {
                if (!table_) dbf_.unlock(dbf::kLockBase + *it, 1);
                it = records_.erase(it);
            } else {
                ++it;
            }
        }
        return;
    }
    // No transaction has a claim on the locks, so one call for the whole span frees header, rows
    // and table together.
    records_.clear();
    header_ = table_ = false;
    dbf_.unlock(dbf::kLockBase, dbf::kLockSpan);
}

// Called with the transaction over: drops what was taken inside it and keeps what was held before.
// The sets are emptied first, so nothing counts as belonging to the transaction any more.
void TableHandle::releaseTransactionLocks() {
    const bool tbl = txTable_, hdr = txHeader_;
    std::set<uint32_t> recs;
    recs.swap(txRecords_);
    txTable_ = txHeader_ = false;
    for (uint32_t r : recs)
        if (records_.erase(r) && !table_) dbf_.unlock(dbf::kLockBase + r, 1);
    if (hdr && header_) {
        header_ = false;
        if (!table_) dbf_.unlock(dbf::kLockBase, 1);
    }
    // Comes after the rows and header, as releaseLockRange keeps whatever is still recorded. If
    // row 5 was locked before the transaction and row 8 inside it, only 5 stays locked.
    if (tbl && table_) {
        table_ = false;
        releaseLockRange(dbf::kLockBase, dbf::kLockBase + dbf::kLockSpan);
    }
}

// Gets the row locks, perhaps the header lock, and the commit lock for one step, all or nothing,
// and then begins the change. Locks taken here outside a transaction are noted as automatic, and
// endAuto gives them back.
void TableHandle::lockForChange(const std::vector<uint32_t>& records, bool header) {
    if (dbf_.readOnly()) throw Error(ErrorCode::Io, path_, "A tábla csak olvasható");
    std::vector<uint32_t> need;
    // Skips rows already locked, our own new rows and repeated numbers. A repeated number would
    // otherwise be locked twice and released out of step.
    for (uint32_t r : records)
        if (!holdsRecord(r) && !(writing_ && r > committedCount_) && std::find(need.begin(), need.end(), r) == need.end())
            need.push_back(r);
    const bool needHeader = header && !holdsHeader();
    // Everything this step needs is tried at once; when any of it is taken, what this attempt did
    // get goes back before the next one, so that nobody waits for a lock this step is holding.
    bool commitRefused = false;
    std::vector<uint32_t> got;
    bool gotHeader = false, gotCommit = false;
    auto giveBack = [&] {
        for (uint32_t r : got) dbf_.unlock(dbf::kLockBase + r, 1);
        if (gotHeader) dbf_.unlock(dbf::kLockBase, 1);
        if (gotCommit) releaseCommitLock();
        got.clear();
        gotHeader = gotCommit = false;
    };
    auto attempt = [&] {
        commitRefused = false;
        // A plain append's header and commit lock, when both are free, in one call: the bytes
        // between them are nobody's.
        if (needHeader && need.empty() && !commitLock_ &&
            dbf_.tryLock(dbf::kWriteByte, dbf::kLockBase + 1 - dbf::kWriteByte, true)) {
            gotHeader = commitLock_ = gotCommit = true;
            return true;
        }
        // Nothing else has been taken at this point, so a refusal needs no giveBack.
        if (needHeader && !(gotHeader = dbf_.tryLock(dbf::kLockBase, 1, true))) return false;
        for (uint32_t r : need) {
            if (!dbf_.tryLock(dbf::kLockBase + r, 1, true)) {
                giveBack();
                return false;
            }
            got.push_back(r);
        }
        if (!commitLock_) {
            if (!dbf_.tryLock(dbf::kWriteByte, 1, true)) {
                commitRefused = true;
                giveBack();
                return false;
            }
            commitLock_ = gotCommit = true;
        }
        return true;
    };
    if (!s_.wait(attempt, giveBack)) {
        // The two messages tell a user whether someone is just committing or is holding the row
        // itself.
        if (commitRefused) throw Error(ErrorCode::LockRefused, path_, "A táblát más felhasználó módosítja");
        throw Error(ErrorCode::LockRefused, path_, "Az adatot más felhasználó használja!");
    }
    for (uint32_t r : got) {
        records_.insert(r);
        if (s_.inTransaction) txRecords_.insert(r);
        else autoRecords_.push_back(r);
    }
    if (gotHeader) {
        header_ = true;
        if (s_.inTransaction) txHeader_ = true;
        else autoHeader_ = true;
    }
    if (s_.inTransaction) s_.touched.insert(this);
    try {
        beginWrite();
    } catch (...) {
        // If the change did not begin, no commit or rollback will follow to release the commit
        // lock.
        if (!writing_) releaseCommitLock();
        throw;
    }
}

// Ends a step that ran with automatic locks; outside a transaction it comes after the commit or
// rollback.
void TableHandle::endAuto() {
    for (uint32_t r : autoRecords_) unlockRecord(r);
    autoRecords_.clear();
    // Mirrors the single call in lockForChange: the commit byte and the header byte go back
    // together. Not under a table lock, which must keep the header byte.
    if (autoHeader_ && commitLock_ && !writing_ && !s_.inTransaction && header_ && !table_) {
        header_ = commitLock_ = false;
        dbf_.unlock(dbf::kWriteByte, dbf::kLockBase + 1 - dbf::kWriteByte);
    } else if (autoHeader_) {
        unlockHeader();
    }
    if (!writing_ && !s_.inTransaction) releaseCommitLock();
    autoHeader_ = false;
}

// Lets others commit while our transaction stays open. The change is only parked: writing_ stays
// true, and resumeWriting must run before the next write or commit.
void TableHandle::yieldCommitLock() {
    if (!writing_ || !commitLock_) return;
    // Others' commits meanwhile allocate memo blocks from the next-free pointer: it goes past
    // ours now (a rollback then leaves them unused, as a changed memo leaves its old block).
    if (memo_ && memoNext_ != memoCommitted_) {
        memo_->writeNextFree(memoNext_);
        memoCommitted_ = memoNext_;
    }
    // Nobody else appends while we hold the header lock, but their commits write the end mark
    // where our first new row begins.
    firstPendingByte_ = -1;
    // With 100 committed rows, the first byte of row 101 is where others put their end mark. It is
    // saved here, unless that row is still deferred and not in the file at all.
    if (pendingCount_ > committedCount_ && deferred_ != committedCount_ + 1) {
        uint8_t b = 0;
        dbf_.readExact(h_.recordOffset(committedCount_ + 1), &b, 1);
        firstPendingByte_ = b;
    }
    yielded_ = true;
    releaseCommitLock();
}

// True means that this very call took the lock; it is false also when the lock was held already.
// It tries once and does not wait.
bool TableHandle::retakeCommitLock() {
    if (commitLock_) return false;
    if (!dbf_.tryLock(dbf::kWriteByte, 1, true)) return false;
    commitLock_ = true;
    return true;
}

void TableHandle::dropCommitLock() { releaseCommitLock(); }

void TableHandle::resumeIfYielded() {
    if (!yielded_) return;
    if (!commitLock_ && !os::retry(s_.lockRetry, [&] { return retakeCommitLock(); }))
        throw Error(ErrorCode::LockRefused, path_, "A táblát más felhasználó módosítja");
    resumeWriting();
}

// Takes the parked change up again over whatever others committed meanwhile. Needs the commit lock
// and returns without effect if it is missing.
void TableHandle::resumeWriting() {
    if (!yielded_ || !commitLock_) return;
    uint32_t s = dbf::readSeq(dbf_);
    // Recovery runs while writing_ is still true, so its cutPast leaves our new rows alone.
    if (s & 1) {
        recoverDeadCommit();
        s = dbf::readSeq(dbf_);
    }
    if (firstPendingByte_ >= 0) {
        const uint8_t b = static_cast<uint8_t>(firstPendingByte_);
        dbf_.writeAt(h_.recordOffset(committedCount_ + 1), &b, 1);
        firstPendingByte_ = -1;
    }
    // Another holder may have written new index pages where ours went early, even without a
    // commit: the index changes are made again, from the pending rows, over what is committed now.
    if (index_) index_->abandon();
    // handleCorrupt refuses to rebuild while a change is pending, so the flag is lowered until the
    // handle has caught up.
    writing_ = false;
    try {
        if (s != seq_) {
            try {
                catchUp(s);
            } catch (const idx::Corrupt& c) {
                handleCorrupt(c);
            }
        }
        // Without new rows of our own the others' count is simply taken over, say 102 instead of
        // 100. With new rows the count must not have moved, as they would lie on top of the
        // others'.
        if (pendingCount_ == committedCount_) committedCount_ = pendingCount_ = h_.count;
        else if (h_.count != committedCount_)
            throw Error(ErrorCode::Damaged, path_, "A tábla új sorait más is írta a tranzakció közben");
        // The larger pointer wins, so that neither our blocks nor the others' are given out again:
        // ours at 40 and theirs at 55 give 55.
        if (memo_ && memo_->writable()) memoCommitted_ = memoNext_ = std::max(memoNext_, memo_->nextFree());
        writing_ = true;
        ++version_;
        aheadCount_ = 0;
        if (index_) {
            index_->beginWrite();
            std::vector<uint8_t> old(h_.recordLength), rec(h_.recordLength);
            for (const auto& [recno, bytes] : changed_) {
                dbf_.readExact(h_.recordOffset(recno), old.data(), old.size());
                updateKeys(recno, old.data(), bytes.data());
            }
            for (uint32_t r = committedCount_ + 1; r <= pendingCount_; ++r) {
                // Its entries go in when flushDeferred writes it; adding them here would insert
                // them twice.
                if (r == deferred_) continue;
                dbf_.readExact(h_.recordOffset(r), rec.data(), rec.size());
                updateKeys(r, nullptr, rec.data());
            }
        }
    } catch (...) {
        // Still a pending change, so that rollback has something to undo; yielded_ stays true as
        // well.
        writing_ = true;
        throw;
    }
    yielded_ = false;
}

// Makes the file end with its end mark at the given offset. With end at 1000 a sound file has 1001
// bytes; one of 1300 is cut by 299. With mark set the end byte is rewritten even when nothing can
// be cut.
void TableHandle::cutPast(uint64_t end, bool mark) {
    if (dbf_.readOnly() || (writing_ && pendingCount_ > committedCount_)) return;
    const uint64_t size = dbf_.size();
    if (size <= end + 1 && !mark) return;
    // Nobody writes past the end without the header lock: when another holds it, the bytes there
    // may be its pending rows.
    const bool had = holdsHeader();
    const bool cut = size > end + 1 && (had || dbf_.tryLock(dbf::kLockBase, 1, true));
    if (!cut && !mark) return;
    try {
        const uint8_t eof = 0x1A;
        dbf_.writeAt(end, &eof, 1);
        if (cut) dbf_.truncate(end + 1);
    } catch (...) {
        if (cut && !had) dbf_.unlock(dbf::kLockBase, 1);
        throw;
    }
    if (cut && !had) dbf_.unlock(dbf::kLockBase, 1);
}

// ---------------------------------------------------------------------------------------------
// Whole-table work

void TableHandle::zap() {
    requireExclusive("A tábla kiürítése");
    std::vector<TagDef> tags = currentTagDefs();
    takeCommitLock();
    h_.count = 0;
    dbf::setToday(h_);
    h_.seq = seq_ + 2;
    // Some platforms refuse to shorten a file while it is mapped, and a mapping past the new end
    // must not be read.
    view_.unmap();
    dbf_.truncate(h_.headerLength);
    writeMainHeader();
    writeEof();
    seq_ = h_.seq;
    view_.map(dbf_);
    if (memo_ && memo_->writable()) memo_->reset();
    aheadCount_ = 0;
    releaseCommitLock();
    index_.reset();
    rebuildIndex(tags);
}

// Copies all rows into a new file with the new structure and renames it over the old one, so an
// error during copying leaves the table as it was. renameFrom maps the lower-case new name to the
// old one.
void TableHandle::restructure(const std::vector<FieldDef>& defs, const std::map<std::string, std::string>& renameFrom) {
    requireExclusive("A tábla szerkezetének módosítása");
    lastNames_.clear();
    std::vector<TagDef> tags = currentTagDefs();
    dbf::Header nh;
    std::vector<uint8_t> head = dbf::build(defs, page_->number, tags, nh);
    nh.codePageMark = h_.codePageMark;
    nh.count = h_.count;
    nh.seq = seq_ + 2;
    head[29] = static_cast<uint8_t>(nh.codePageMark);
    auto top = dbf::mainHeader(nh);
    // Replaces the first 32 bytes with those for the real count and sequence number, which were
    // set after the header was built.
    std::memcpy(head.data(), top.data(), 32);

    std::string tmp = path_ + ".tmp";
    os::File out;
    try {
        out = os::File::create(tmp);
    } catch (const Error& e) {
        throw os::toldOf(e, path_);
    }
    try {
        // Locked before it gets the table's name, so that nobody can open the new file between the
        // rename and the end of this method.
        if (!out.tryLock(dbf::kOpenByte, 1, true)) throw Error(ErrorCode::Io, tmp, "Az átmeneti fájl nem zárolható");
        out.writeAt(0, head.data(), head.size());
        dbf::Codec from = codec();
        dbf::Codec to{&nh, page_};
        // Source field of each new field: the same name, or the old name it was renamed from.
        std::vector<const dbf::Field*> src;
        for (const auto& nf : nh.fields) {
            std::string name = nf.name;
            auto it = renameFrom.find(os::lower(name));
            if (it != renameFrom.end()) name = it->second;
            int vis = h_.fieldIndex(name);
            const dbf::Field* f = nullptr;
            if (vis >= 0) {
                // fieldIndex counts visible fields only, while h_.fields holds hidden ones too.
                // With A, a hidden field and B, B is number 1 by name but stands at position 2.
                int seen = 0;
                for (const auto& of : h_.fields) {
                    if (of.hidden) continue;
                    if (seen++ == vis) f = &of;
                }
            }
            src.push_back(f);
        }
        std::vector<uint8_t> oldRec(h_.recordLength), newRec(nh.recordLength);
        std::vector<uint8_t> buf;
        const uint32_t per = std::max<uint32_t>(1, (1u << 20) / nh.recordLength);
        uint64_t writeAt = nh.headerLength;
        for (uint32_t r = 1; r <= h_.count; ++r) {
            dbf_.readExact(h_.recordOffset(r), oldRec.data(), oldRec.size());
            if (!dbf::rowFlagValid(oldRec[0])) throw damagedRow(r);
            // Starts from a blank row, so new fields, and fields whose old type has no conversion
            // below, come out empty.
            to.blank(newRec.data());
            newRec[0] = oldRec[0];
            for (size_t i = 0; i < nh.fields.size(); ++i) {
                const dbf::Field* of = src[i];
                const dbf::Field& nf = nh.fields[i];
                if (!of) continue;
                if (of->type == FieldType::Char && nf.type == FieldType::Char) {
                    to.setRawText(newRec.data(), nf, from.rawText(oldRec.data(), *of));
                } else if (of->type == nf.type && (nf.type == FieldType::Logical || nf.type == FieldType::Date) &&
                           of->width == nf.width) {
                    std::memcpy(newRec.data() + 1 + nf.offset, oldRec.data() + 1 + of->offset, static_cast<size_t>(nf.width));
                } else if (of->type == FieldType::Memo && nf.type == FieldType::Memo) {
                    // Only the block number is carried over; the memo file itself is not rewritten
                    // and stays valid for the new table.
                    to.setMemoBlock(newRec.data(), nf, from.memoBlock(oldRec.data(), *of));
                } else if ((nf.type == FieldType::Numeric || nf.type == FieldType::Float) &&
                           (of->type == FieldType::Numeric || of->type == FieldType::Float || of->type == FieldType::Integer)) {
                    // Text that cannot be read as a number becomes 0 and does not stop the work.
                    bool ok = true;
                    double v = of->type == FieldType::Integer ? from.number(oldRec.data(), *of)
                                                               : dbf::parseNumberLenient(oldRec.data() + 1 + of->offset, of->width, &ok);
                    to.setNumber(newRec.data(), nf, ok ? v : 0);
                }
            }
            buf.insert(buf.end(), newRec.begin(), newRec.end());
            if (buf.size() >= size_t{per} * nh.recordLength) {
                out.writeAt(writeAt, buf.data(), buf.size());
                writeAt += buf.size();
                buf.clear();
            }
        }
        buf.push_back(0x1A);
        out.writeAt(writeAt, buf.data(), buf.size());
        os::renameFile(tmp, path_);
    } catch (const Error& e) {
        out.close();
        os::removeFile(tmp);
        throw os::toldOf(e, path_);
    } catch (...) {
        out.close();
        os::removeFile(tmp);
        throw;
    }
    // The new file carries our exclusive open already.
    view_.unmap();
    dbf_ = std::move(out);
    view_.map(dbf_);
    id_ = dbf_.identity();
    h_ = dbf::read(dbf_);
    seq_ = h_.seq;
    aheadCount_ = 0;
    // The new structure has its first memo field, so the memo file does not exist yet.
    if (h_.memo != dbf::MemoKind::None && !memo_) {
        memoPath_ = os::withoutExtension(path_) + ".fpt";
        memo_ = std::make_unique<memo::MemoFile>(memo::MemoFile::create(memoPath_));
    }
    index_.reset();
    keys_.clear();
    rebuildIndex(tags);
}

// Adds a tag, or gives an existing one of the same name a new expression. Names are compared
// without regard to case.
void TableHandle::createTag(const TagDef& t) {
    requireExclusive("Indexcímke létrehozása");
    std::vector<TagDef> tags = currentTagDefs();
    bool replaced = false;
    for (auto& have : tags)
        if (os::lower(have.name) == os::lower(t.name)) {
            have.expression = t.expression;
            replaced = true;
        }
    if (!replaced) tags.push_back(t);
    // Replacing a tag, or having no index yet, means writing the whole file again.
    if (!index_ || replaced) {
        index_.reset();
        rebuildIndex(tags);
        return;
    }
    // Only the new tree is built; the others stay as they are.
    key::KeyExpr k = key::KeyExpr::compile(t.expression, h_, *page_);
    if (t.name.empty() || t.name.size() > 10) throw Error(ErrorCode::BadArgument, path_, "Hibás címkenév: " + t.name);
    if (t.expression.size() > idx::kMaxExpression) throw Error(ErrorCode::BadArgument, path_, "Túl hosszú indexkifejezés");
    idx::Tag info;
    info.name = t.name;
    info.expression = t.expression;
    info.numeric = k.numeric();
    info.keyLength = static_cast<uint16_t>(k.length());
    const size_t es = static_cast<size_t>(info.entrySize());
    std::vector<uint8_t> entries;
    std::vector<uint8_t> rec(h_.recordLength);
    for (uint32_t r = 1; r <= h_.count; ++r) {
        dbf_.readExact(h_.recordOffset(r), rec.data(), rec.size());
        if (!dbf::rowFlagValid(rec[0])) throw damagedRow(r);
        if (rec[0] == '*') continue;
        size_t at = entries.size();
        entries.resize(at + es);
        k.eval(rec.data(), entries.data() + at);
        putBe32(entries.data() + at + k.length(), r);
    }
    std::vector<uint32_t> order(entries.size() / es);
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](uint32_t a, uint32_t b) { return std::memcmp(entries.data() + a * es, entries.data() + b * es, es) < 0; });
    std::vector<uint8_t> sorted(entries.size());
    for (size_t i = 0; i < order.size(); ++i) std::memcpy(sorted.data() + i * es, entries.data() + order[i] * es, es);
    // Stamped with the present number: no row has changed, and with the table open exclusively
    // there is no other handle to notify.
    index_->appendTag(info, sorted, seq_);
    keys_.push_back(std::move(k));
    writeTagDefsToHeader(tags);
}

// Dropping the last tag leaves an empty list, and rebuildIndex then removes the index file.
void TableHandle::dropTag(std::string_view name) {
    requireExclusive("Indexcímke törlése");
    std::vector<TagDef> tags = currentTagDefs();
    auto it = std::find_if(tags.begin(), tags.end(), [&](const TagDef& t) { return os::lower(t.name) == os::lower(std::string(name)); });
    if (it == tags.end()) throw Error(ErrorCode::BadArgument, path_, "Nincs ilyen indexcímke: " + std::string(name));
    tags.erase(it);
    index_.reset();
    rebuildIndex(tags);
}

void TableHandle::dropAllTags() {
    requireExclusive("Az indexcímkék törlése");
    index_.reset();
    keys_.clear();
    rebuildIndex({});
}

// Reads the tag list before closing the index, then builds every tree again from the rows, without
// looking for an index to take over.
void TableHandle::reindex() {
    requireExclusive("Újraindexelés");
    std::vector<TagDef> tags = currentTagDefs();
    index_.reset();
    keys_.clear();
    rebuildIndex(tags);
}

}  // namespace db
