/*
 * Sessions, cursors and transactions over shared table handles: a session opens tables, a cursor
 * moves through one of them, and the session core lets cursors on the same file share a handle and
 * carries out commits. A move searches inside the handle's read(), then copies the row it found
 * into the cursor or goes to end of file. A direct change locks, reads the row again, writes it,
 * and commits at once unless a transaction is open, in which case Session::commit() writes every
 * touched table together. With buffering on, changes stay in the cursor until tableUpdate() sends
 * them down the same road. The rest keeps the container, an ordinary table under other extensions,
 * and works on whole table files that nobody has open.
 */
#include "db/db.h"
#include "db/table.h"

#include <algorithm>
#include <cstring>
#include <sys/stat.h>

namespace db {

namespace {

// The base itself is no row: append() numbers from base + 1, so the first buffered new row is
// 0x80000001 and a plain greater-than test tells it from a stored row.
constexpr uint32_t kBufferedBase = 0x80000000u;   // provisional numbers of buffered appended rows

// "stock" becomes "stock.dbf", while a name that brings an extension of its own is taken as it is.
std::string tablePath(const std::string& path) {
    return os::extension(path).empty() ? path + ".dbf" : path;
}

// "/data/Stock.dbf" gives "stock". Lower case matters because Session::Impl::find() lowers what it
// is asked for and compares it with the stored alias exactly.
std::string defaultAlias(const std::string& path) { return os::lower(os::withoutExtension(os::fileName(path))); }

// A little-endian number of n bytes, as the table header keeps its counts and lengths.
uint32_t littleEndian(const uint8_t* p, int n) {
    uint32_t v = 0;
    // Starts at the highest byte and shifts down to the lowest: the bytes 34 12 give 0x12, then
    // 0x1234. The result holds four bytes at most.
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

// Device and inode, so that two spellings of a path, or two links to one file, count as the same
// table. A file that cannot be looked at gives {0, 0}.
std::pair<uint64_t, uint64_t> identityOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {0, 0};
    return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// SessionCore

std::shared_ptr<TableHandle> SessionCore::acquire(const std::string& path, OpenMode mode, const TableOptions& options) {
    auto id = identityOf(path);
    // The list does not keep handles alive. An entry whose last owner is gone locks to null and is
    // dropped in passing.
    for (auto it = handles.begin(); it != handles.end();) {
        auto h = it->lock();
        if (!h) {
            it = handles.erase(it);
            continue;
        }
        if (h->identity() == id) {
            // An exclusive request cannot be met by a handle already open shared. The other way
            // round works: a shared request gets the exclusive handle, and the options passed with
            // it are not looked at.
            if (mode == OpenMode::Exclusive && !h->exclusive())
                throw Error(ErrorCode::InUse, path, "A tábla már nyitva van megosztva, kizárólagosan nem nyitható meg");
            return h;
        }
        ++it;
    }
    // Journals left by processes that died outside a commit are cleared once per folder.
    std::string folder = os::folderOf(os::absolute(path));
    // insert() reports true just the first time a folder is seen. The path is made absolute first,
    // so a relative and a full spelling of one folder are swept once.
    if (swept.insert(folder).second) jnl::sweep(folder);
    auto h = std::make_shared<TableHandle>(*this, path, mode, options);
    // Listed after the constructor has succeeded, so a table that fails to open leaves no entry
    // behind.
    handles.push_back(h);
    return h;
}

// Waits for a lock without blocking those who hold it. attempt takes the wanted lock and undo
// gives it back; true means that attempt succeeded and every commit lock given up for the wait is
// held again.
bool SessionCore::waitLonger(const std::function<bool()>& attempt, const std::function<void()>& undo) {
    // Whoever holds what we wait for may need one of our commit locks to finish (a plain change
    // under a lock its caller took): none is kept while we wait.
    std::vector<TableHandle*> yielded;
    for (TableHandle* t : touched)
        if (t->pending() && t->holdsCommitLock()) {
            t->yieldCommitLock();
            yielded.push_back(t);
        }
    // With no commit lock to give up, nothing has to be taken back, and a plain wait is enough.
    if (yielded.empty()) return os::retry(lockRetry, attempt);
    // Takes the given-up locks back all together or not at all. If the first two tables are
    // regained and the third is refused, the two are dropped again, so that no part of the set is
    // held through the next pause.
    auto retake = [&] {
        std::vector<TableHandle*> took;
        for (TableHandle* t : yielded) {
            if (t->holdsCommitLock()) continue;
            if (!t->retakeCommitLock()) {
                for (TableHandle* back : took) back->dropCommitLock();
                return false;
            }
            took.push_back(t);
        }
        return true;
    };
    // Both halves must succeed in the same round. When the wanted lock is gained but the commit
    // locks are not, undo() lets it go before the next attempt, or two sessions could each hold
    // what the other waits for.
    const bool ok = os::retry(lockRetry, [&] {
        if (!attempt()) return false;
        if (retake()) return true;
        undo();
        return false;
    });
    // Refused: the commit locks alone come back (or at the next use of their tables).
    if (!ok) os::retry(lockRetry, retake);
    // Done after a refusal as well as after success, since every table in this list was made to
    // yield above.
    for (TableHandle* t : yielded) t->resumeWriting();
    return ok;
}

// One journal per folder, made at the folder's first commit and used again for later ones. If
// create() throws, the empty slot stays in the map and the next call tries again.
jnl::Journal& SessionCore::journalFor(const std::string& folder) {
    auto& j = journals[folder];
    if (!j) j = jnl::Journal::create(folder);
    return *j;
}

// Writes the pending changes of several tables as one. The order carries the guarantee: old bytes
// in hot journals, then sequences odd, then new bytes, then journals cleared, then sequences even.
// A process dying before the clear leaves what recover() needs to put the old bytes back; after
// the clear the new bytes stand.
void SessionCore::commit(std::vector<TableHandle*> tables) {
    std::vector<TableHandle*> ts;
    for (auto* t : tables)
        if (t->pending()) ts.push_back(t);
    // Tables without pending changes are left out, and if none remain no journal is made or
    // written.
    if (ts.empty()) return;
    // Comes before journalEntry() collects old bytes, for tables that a wait in waitLonger() left
    // without their commit lock.
    for (auto* t : ts) t->resumeIfYielded();
    // The distinct folders, in order of first appearance. Two tables in one folder share a
    // journal; two tables in two folders need two journals.
    std::vector<std::string> folders;
    for (auto* t : ts) {
        const std::string& f = t->folder();
        if (std::find(folders.begin(), folders.end(), f) == folders.end()) folders.push_back(f);
    }
    // The journal is the engine's own: a failure to write it is told as the table's.
    auto aboutTable = [&](const Error& e) {
        // Told by the extension of the file the error names: a .jnl or .tmp file is replaced by
        // the first table of the commit, and an error about any other file passes unchanged.
        const std::string ext = os::extension(e.path());
        return ext == ".jnl" || ext == ".tmp" ? os::toldOf(e, ts.front()->path()) : e;
    };
    // The entries of the first folder are kept in memory. They stand in the order of ts, so
    // first[i] belongs to ts[i] when a failed commit is undone below.
    std::vector<jnl::TableEntry> first;
    try {
        for (const auto& f : folders) {
            std::vector<jnl::TableEntry> entries;
            // Every table of the commit goes into every folder's journal, not just the tables of
            // that folder. The folder is passed because names in a journal are relative to it
            // where they can be.
            for (auto* t : ts) entries.push_back(t->journalEntry(f));
            journalFor(f).write(entries);
            if (first.empty()) first = std::move(entries);
        }
    } catch (const Error& e) {
        throw aboutTable(e);
    }
    try {
        // All tables are marked before the first one is written. Marking and applying table by
        // table would let a crash leave one table changed while another still looked untouched.
        for (auto* t : ts) t->markOdd();
        for (auto* t : ts) t->apply();
        // The commit point. The journals may be cleared just when apply() has succeeded for every
        // table, because clearing gives up the means of going back.
        for (const auto& f : folders) journalFor(f).clear();
        for (auto* t : ts) t->markEven();
    } catch (...) {
        // This process still has the old bytes in memory, so it undoes the commit at once instead
        // of leaving it to recover().
        for (size_t i = 0; i < ts.size(); ++i) ts[i]->restoreAfterFailedCommit(first[i]);
        for (const auto& f : folders) {
            // A failure to clear is swallowed here, so that the caller hears of the error that
            // stopped the commit and the remaining folders still get their turn.
            try {
                journalFor(f).clear();
            } catch (...) {
            }
        }
        // Throws the exception being handled once more to learn its type. An Error is retold as
        // the table's; anything else, such as a failed allocation, goes on unchanged.
        try {
            throw;
        } catch (const Error& e) {
            throw aboutTable(e);
        }
    }
    // Outside the try block on purpose: the commit is complete by now, and a failure here must not
    // lead to the old bytes being put back.
    for (auto* t : ts) t->finishCommit();
}

// ---------------------------------------------------------------------------------------------
// Record

struct BufRow {
    // orig is the row as it stood when the first buffered change touched it, which tableUpdate()
    // compares with the file to find conflicts. cur is what the cursor shows and will write.
    std::vector<uint8_t> orig, cur;
    std::map<int, std::string> memos;   // visible field index -> UTF-8 text
    bool appended = false;
};

// A view that owns nothing. The pointers lead into a row copy and a buffer held elsewhere, so a
// Record is good just as long as those bytes stay in place.
struct Record::Impl {
    TableHandle* t;
    const uint8_t* rec;
    uint32_t recno;
    // Null unless the row has buffered changes. It is needed for memo texts, which are not part of
    // the record bytes.
    const BufRow* buffered;
};

namespace {

const dbf::Field& fieldOf(const TableHandle& t, int i) {
    // Indexes count the visible fields from 0, so a table with three of them takes 0 to 2 and
    // refuses -1 and 3.
    if (i < 0 || i >= static_cast<int>(t.header().visible.size()))
        throw Error(ErrorCode::BadArgument, t.path(), "Nincs ilyen mező");
    return t.header().field(i);
}

int requireField(const TableHandle& t, std::string_view name) {
    int i = t.header().fieldIndex(name);
    if (i < 0) throw Error(ErrorCode::BadArgument, t.path(), "Nincs ilyen mező: " + std::string(name));
    return i;
}

// Names the table in errors that carry no path. An error that already names a file, such as the
// memo file, keeps that name.
Error withPath(const Error& e, const std::string& path) {
    return e.path().empty() ? Error(e.code(), path, e.what()) : e;
}

std::string textOf(TableHandle& t, const uint8_t* rec, int i, const BufRow* b) {
    const dbf::Field& f = fieldOf(t, i);
    try {
        if (f.type == FieldType::Memo) {
            // The buffered text comes first, because the record bytes of a buffered row still hold
            // the block number of the old memo.
            if (b) {
                auto it = b->memos.find(i);
                if (it != b->memos.end()) return it->second;
            }
            return cp::toUtf8(t.page(), t.readMemo(t.codec().memoBlock(rec, f)));
        }
        if (f.type == FieldType::Char) return t.codec().text(rec, f);
    } catch (const Error& e) {
        throw withPath(e, t.path());
    }
    // Reached by every type other than Char and Memo. Numbers, dates and logicals are not turned
    // into text here; valueOf() returns them as their own type.
    throw Error(ErrorCode::BadArgument, t.path(), "A(z) " + f.name + " mező nem szöveges");
}

double numberOf(TableHandle& t, const uint8_t* rec, int i) {
    try {
        return t.codec().number(rec, fieldOf(t, i));
    } catch (const Error& e) {
        throw withPath(e, t.path());
    }
}
bool logicalOf(TableHandle& t, const uint8_t* rec, int i) {
    try {
        return t.codec().logical(rec, fieldOf(t, i));
    } catch (const Error& e) {
        throw withPath(e, t.path());
    }
}
Date dateOf(TableHandle& t, const uint8_t* rec, int i) {
    try {
        return t.codec().date(rec, fieldOf(t, i));
    } catch (const Error& e) {
        throw withPath(e, t.path());
    }
}

// The field type decides which alternative the Value holds. DateTime comes back as a Date, and the
// types not listed go through number() and come back as double.
Value valueOf(TableHandle& t, const uint8_t* rec, int i, const BufRow* b) {
    switch (fieldOf(t, i).type) {
    case FieldType::Char: case FieldType::Memo: return textOf(t, rec, i, b);
    case FieldType::Logical: return logicalOf(t, rec, i);
    case FieldType::Date: case FieldType::DateTime: return dateOf(t, rec, i);
    case FieldType::General: throw Error(ErrorCode::Unsupported, t.path(), "Ez a mezőtípus nem olvasható");
    default: return numberOf(t, rec, i);
    }
}

}  // namespace

int Record::fieldIndex(std::string_view name) const { return impl_->t->header().fieldIndex(name); }
// The overloads by name look the field up and pass its index to those below. A name the table
// lacks throws BadArgument, while fieldIndex() answers with a negative number.
std::string Record::text(std::string_view f) const { return text(requireField(*impl_->t, f)); }
double Record::number(std::string_view f) const { return number(requireField(*impl_->t, f)); }
bool Record::logical(std::string_view f) const { return logical(requireField(*impl_->t, f)); }
Date Record::date(std::string_view f) const { return date(requireField(*impl_->t, f)); }
Value Record::value(std::string_view f) const { return value(requireField(*impl_->t, f)); }
std::string Record::text(int i) const { return textOf(*impl_->t, impl_->rec, i, impl_->buffered); }
double Record::number(int i) const { return numberOf(*impl_->t, impl_->rec, i); }
bool Record::logical(int i) const { return logicalOf(*impl_->t, impl_->rec, i); }
Date Record::date(int i) const { return dateOf(*impl_->t, impl_->rec, i); }
Value Record::value(int i) const { return valueOf(*impl_->t, impl_->rec, i, impl_->buffered); }
uint32_t Record::recno() const { return impl_->recno; }
// Byte 0 of a record is its deletion flag, '*' for deleted. The fields begin one byte later.
bool Record::deleted() const { return impl_->rec[0] == '*'; }

// ---------------------------------------------------------------------------------------------
// Cursor

struct Cursor::Impl {
    SessionCore* core = nullptr;
    std::shared_ptr<TableHandle> t;
    std::string alias, orderName;
    // -1 means record order. The number is just a position in the index and can shift when tags
    // are dropped or rebuilt; orderName is what lasts, and checkTag() brings the two together
    // again.
    int tag = -1;
    Filter filter;

    uint32_t recno = 0;          // 0: end of file
    bool bof = false, found = false;
    std::vector<uint8_t> entry;  // in tag order: the current row's entry
    // Where the current row's entry was last seen in the tag, while nothing has changed since.
    idx::Pos hint;
    uint32_t hintSeq = 0;
    uint64_t hintVersion = ~uint64_t{0};
    idx::Pos lastPos;            // set by walkTag: where the row it returned stands

    std::vector<uint8_t> rec;    // copy of the current row
    // Row, sequence and version together say what rec holds. Row 0 matches no row, so the first
    // use of a new cursor reads the table.
    uint32_t recFor = 0, recSeq = 0;
    uint64_t recVersion = ~uint64_t{0};

    // The Record handed out points here, so the next call of record() changes what an earlier
    // Record shows.
    Record::Impl view{};         // what record() hands out

    bool buffering = false;
    // Keyed by row number and therefore sorted: changed stored rows come first, then new rows in
    // the order they were appended. tableUpdate() relies on this to write new rows in that order.
    std::map<uint32_t, BufRow> buf;
    uint32_t appended = 0;       // buffered appended rows so far

    uint32_t stored() const { return t->count(); }
    bool isBufferedNew(uint32_t r) const { return r > kBufferedBase; }

    const BufRow* bufRow(uint32_t r) const {
        if (!buffering) return nullptr;
        auto it = buf.find(r);
        return it == buf.end() ? nullptr : &it->second;
    }

    // Reads row r into out; inside t->read().
    void load(uint32_t r, std::vector<uint8_t>& out) {
        // Gives the buffered version of a row where there is one and the file's bytes otherwise,
        // so walks and filters see the cursor's own unsaved changes.
        out.resize(t->header().recordLength);
        if (const BufRow* b = bufRow(r)) {
            out = b->cur;
            return;
        }
        t->readRecord(r, out.data());
    }

    bool passes(uint32_t r, const std::vector<uint8_t>& bytes) const {
        // Deleted rows are turned away before the filter runs. The filter gets a Record over local
        // data, which it must not keep after it returns.
        if (bytes[0] == '*') return false;
        if (!filter) return true;
        Record::Impl ri{t.get(), bytes.data(), r, bufRow(r)};
        return filter(Record(&ri));
    }

    bool exists(uint32_t r) const {
        // A provisional number counts just while its row is in the buffer. Stored rows run from 1
        // to the present count, so 0 never exists.
        if (isBufferedNew(r)) return buffering && buf.count(r);
        return r >= 1 && r <= stored();
    }

    // The current row; a blank row at end of file.
    const uint8_t* current() {
        // A row number past the present count reads as a blank row too, not just end of file.
        // Fields can then be read without a check, and give whatever the codec makes of a blank
        // record.
        if (recno == 0 || !exists(recno)) {
            rec.assign(t->header().recordLength, ' ');
            t->codec().blank(rec.data());
            return rec.data();
        }
        if (const BufRow* b = bufRow(recno)) return b->cur.data();
        t->read([&] {
            // The copy in rec serves again while row, sequence and version all agree; if one
            // differs the row is read afresh. Asking for ten fields of an unchanged row costs one
            // read.
            if (recFor != recno || recSeq != t->seenSeq() || recVersion != t->version()) {
                rec.resize(t->header().recordLength);
                t->readRecord(recno, rec.data());
                recFor = recno;
                recSeq = t->seenSeq();
                recVersion = t->version();
            }
        });
        return rec.data();
    }

    void setEntryFor(uint32_t r, const std::vector<uint8_t>& bytes) {
        // In record order there is no entry to make. In tag order the entry is where step() sets
        // out from, so it has to be renewed whenever the cursor stands somewhere new.
        if (tag < 0) return;
        entry.resize(static_cast<size_t>(t->tag(tag).entrySize()));
        t->makeEntry(tag, bytes.data(), r, entry.data());
    }

    // Makes r the current row. The row bytes are swapped in, not copied: afterwards the caller's
    // vector holds the previous row and must not be taken for this one.
    void standOn(uint32_t r, std::vector<uint8_t>& bytes, idx::Pos at = {}) {
        recno = r;
        bof = false;
        if (tag >= 0 && at.valid()) {
            // For a row with buffered changes the index still holds the old key, so the entry just
            // walked, and not one made from the row's bytes, marks its place in the tag.
            entry = walked;   // found through the tag: the entry it stands at
        } else {
            setEntryFor(r, bytes);
        }
        rec.swap(bytes);
        recFor = r;
        recSeq = t->seenSeq();
        recVersion = t->version();
        // With no position given the hint is invalid, and the next step() searches the tag by
        // entry instead.
        hint = at;
        hintSeq = recSeq;
        hintVersion = recVersion;
    }

    void toEof() {
        recno = 0;
        bof = false;
    }

    uint32_t recnoOf(const uint8_t* e) const {
        // An entry is the key followed by the row number, highest byte first, so equal keys sort
        // by row number. With a key of 10 bytes, bytes 10 to 13 holding 00 00 01 02 mean row 258.
        const uint8_t* p = e + t->tag(tag).keyLength;
        return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
    }

    // Walks the tag from pos in direction dir until a visible row; returns its number (0 none)
    // and leaves its entry in walked. from, when given, is the entry the walk sets out from.
    // The table is the truth: entries out of order, entries of rows that are not there or are
    // deleted, and a key its row does not give mean a stale or garbled index.
    std::vector<uint8_t> walked, walkKey;
    uint32_t walkTag(idx::Pos pos, int dir, std::vector<uint8_t>& bytes, const uint8_t* from = nullptr) {
        idx::IndexFile* ix = t->index();
        const size_t es = static_cast<size_t>(t->tag(tag).entrySize());
        walked.resize(es);
        walkKey.resize(es);
        bool havePrev = from != nullptr;
        // With a starting entry given, the first entry visited is held to the order as well, so a
        // bad position cannot lead the walk back over ground already covered.
        if (from) std::memcpy(walked.data(), from, es);
        while (pos.valid()) {
            const uint8_t* e = ix->entry(tag, pos);
            if (havePrev) {
                // The order must be strict, since the row number makes each entry unique. This
                // also ends every walk: pages linked in a circle would bring back an entry already
                // passed and fail here.
                const int order = std::memcmp(e, walked.data(), es);
                if (dir > 0 ? order <= 0 : order >= 0) throw idx::Corrupt("az index sorrendje hibás");
            }
            std::memcpy(walked.data(), e, es);
            havePrev = true;
            const uint32_t r = recnoOf(walked.data());
            // Checked before load(), so that a garbled entry cannot lead to a read outside the
            // table's rows.
            if (r < 1 || r > stored()) throw idx::Corrupt("az index nem létező rekordra mutat");
            load(r, bytes);
            const BufRow* b = bufRow(r);
            // A stored row that is deleted has no business in the tag. A row deleted just in the
            // buffer still has its entry, so it is passed over without complaint.
            if (!b && bytes[0] == '*') throw idx::Corrupt("az index törölt rekordra mutat");
            if (passes(r, bytes)) {
                // The key is compared for rows without buffered changes. A buffered row may have a
                // new key already while the index keeps the old one until the update is written.
                if (!b) {
                    t->makeEntry(tag, bytes.data(), r, walkKey.data());
                    if (std::memcmp(walkKey.data(), walked.data(), es) != 0) throw idx::Corrupt("az index eltér a táblától");
                }
                // Left for land() and seekBytes(), which hand it to standOn() as the hint for the
                // next step.
                lastPos = pos;
                return r;
            }
            pos = dir > 0 ? ix->next(pos) : ix->prev(pos);
        }
        lastPos = {};
        return 0;
    }

    // Record order: from r (inclusive) in direction dir; buffered new rows follow the stored ones.
    uint32_t walkRecords(uint32_t r, int dir, std::vector<uint8_t>& bytes) {
        const uint32_t n = stored();
        // The highest number a walk can meet: with three buffered new rows 0x80000003, with none
        // the base itself, which stands for no row.
        const uint32_t lastNew = buffering ? kBufferedBase + appended : kBufferedBase;
        while (true) {
            if (dir > 0) {
                if (r >= 1 && r <= n) {
                } else if (r > n && r <= kBufferedBase) {
                    // Jumps the gap between the last stored row and the first buffered one. With 5
                    // stored rows, row 6 becomes 0x80000001, and the walk ends there if nothing
                    // was appended.
                    r = kBufferedBase + 1;
                    if (r > lastNew) return 0;
                } else if (r > lastNew) {
                    return 0;
                }
            } else {
                // Going back crosses the same gap. With 5 stored and 2 new rows the walk visits
                // 0x80000002 and 0x80000001, then the base turns into 5, and 0 ends it.
                if (r > lastNew) r = lastNew;
                if (r == kBufferedBase) r = n;
                if (r > n && r < kBufferedBase) r = n;
                if (r == 0) return 0;
            }
            if (exists(r)) {
                load(r, bytes);
                if (passes(r, bytes)) return r;
            }
            if (dir > 0) ++r;
            else --r;
        }
    }

    uint32_t top(std::vector<uint8_t>& bytes) {
        if (tag >= 0) return walkTag(t->index()->first(tag), 1, bytes);
        return walkRecords(1, 1, bytes);
    }
    uint32_t bottom(std::vector<uint8_t>& bytes) {
        if (tag >= 0) {
            uint32_t r = walkTag(t->index()->last(tag), -1, bytes);
            return r;
        }
        // Starts one past the last new row. walkRecords() pulls this back to the last new row, or
        // to the last stored row when there is none.
        return walkRecords(kBufferedBase + appended + 1, -1, bytes);
    }
    uint32_t step(int dir, std::vector<uint8_t>& bytes) {
        if (tag >= 0) {
            // Buffered new rows are not in the index until they are written, so in tag order there
            // is no neighbour to step to.
            if (isBufferedNew(recno)) return 0;
            idx::IndexFile* ix = t->index();
            idx::Pos p;
            const size_t es = entry.size();
            // The quick way: if nothing has changed since the row was found and its entry still
            // stands at the remembered position, the neighbour is one move away and no search is
            // needed.
            if (hint.valid() && hintSeq == t->seenSeq() && hintVersion == t->version() &&
                std::memcmp(ix->entry(tag, hint), entry.data(), es) == 0) {
                p = dir > 0 ? ix->next(hint) : ix->prev(hint);
            } else {
                // Otherwise the place is searched by entry: forward the first entry greater than
                // ours, backward the one before the first that is not less. This works even if our
                // own entry has left the tag meanwhile.
                p = dir > 0 ? ix->upperBound(tag, entry.data()) : ix->lowerBound(tag, entry.data());
                // No entry at or after ours means that all of them lie before it, so the step back
                // leads to the last one.
                if (dir < 0) p = p.valid() ? ix->prev(p) : ix->last(tag);
            }
            return walkTag(p, dir, bytes, entry.data());
        }
        // From row 1 a step back gives 0, which walkRecords() answers with no row.
        return walkRecords(dir > 0 ? recno + 1 : recno - 1, dir, bytes);
    }

    void checkTag() {
        // The number alone proves nothing, because another tag may have moved into its place. The
        // names are compared without regard to case, and a mismatch sends the tag to be looked up
        // again by name.
        if (tag >= 0 && (tag >= t->tagCount() || os::lower(t->tag(tag).name) != os::lower(orderName))) {
            tag = t->tagIndex(orderName);
            if (tag < 0) throw Error(ErrorCode::Damaged, t->path(), "Az index elveszett: " + orderName);
        }
    }

    bool seekBytes(std::string probe, bool textKey);

    // The key of the order's tag, for a probe. The tag is looked up again first: an index found
    // damaged and not rebuilt has no keys left to take it from.
    const key::KeyExpr& seekKey() {
        if (tag < 0) throw Error(ErrorCode::BadArgument, t->path(), "Kereséshez indexsorrend kell");
        t->read([&] { checkTag(); });
        return t->keyOf(tag);
    }

    // Finds a row with find(bytes) on a consistent view and stands on it, or at end of file.
    template <class F>
    bool land(F&& find) {
        std::vector<uint8_t> bytes;
        uint32_t r = t->read([&] {
            checkTag();
            return find(bytes);
        });
        // No row found means end of file. found is left alone by such moves; seekBytes() is what
        // sets it.
        if (!r) {
            toEof();
            return false;
        }
        // In record order an empty position is passed, since lastPos could then only come from an
        // earlier walk through a tag.
        standOn(r, bytes, tag >= 0 ? lastPos : idx::Pos{});
        return true;
    }
};

Cursor::Cursor(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Cursor::~Cursor() = default;

const std::string& Cursor::alias() const { return impl_->alias; }
const std::string& Cursor::path() const { return impl_->t->path(); }
std::string Cursor::folder() const { return os::folderOf(os::absolute(impl_->t->path())); }
bool Cursor::exclusive() const { return impl_->t->exclusive(); }
const std::vector<FieldDef>& Cursor::fields() const { return impl_->t->header().defs; }
int Cursor::fieldIndex(std::string_view name) const { return impl_->t->header().fieldIndex(name); }
int Cursor::codePage() const { return cp::fromMark(static_cast<uint8_t>(impl_->t->header().codePageMark)); }

std::vector<TagDef> Cursor::tags() const {
    std::vector<TagDef> out;
    for (int i = 0; i < impl_->t->tagCount(); ++i) out.push_back({impl_->t->tag(i).name, impl_->t->tag(i).expression});
    return out;
}
bool Cursor::hasTag(std::string_view name) const { return impl_->t->tagIndex(name) >= 0; }

void Cursor::setOrder(std::string_view tag) {
    auto& m = *impl_;
    // An empty name returns to record order. The cursor stays on its row.
    if (tag.empty()) {
        m.tag = -1;
        m.orderName.clear();
        return;
    }
    int i = m.t->read([&] { return m.t->tagIndex(tag); });
    if (i < 0) throw Error(ErrorCode::BadArgument, m.t->path(), "Nincs ilyen indexcímke: " + std::string(tag));
    m.tag = i;
    // The spelling of the tag itself is kept, not the caller's, so order() gives the name as the
    // index has it.
    m.orderName = m.t->tag(i).name;
    // The current row needs its entry in the new tag, or the next skip() would set out from the
    // old order. Buffered new rows are left out, since step() does not look for them in a tag.
    if (m.recno && !m.isBufferedNew(m.recno)) {
        const uint8_t* r = m.current();
        std::vector<uint8_t> bytes(r, r + m.t->header().recordLength);
        m.t->read([&] { m.setEntryFor(m.recno, bytes); });
    }
}

const std::string& Cursor::order() const { return impl_->orderName; }
// The cursor does not move. A current row that the new filter would reject stays current until the
// next move.
void Cursor::setFilter(Filter f) { impl_->filter = std::move(f); }
bool Cursor::hasFilter() const { return static_cast<bool>(impl_->filter); }

bool Cursor::goTop() {
    return impl_->land([&](std::vector<uint8_t>& b) { return impl_->top(b); });
}

bool Cursor::goBottom() {
    return impl_->land([&](std::vector<uint8_t>& b) { return impl_->bottom(b); });
}

bool Cursor::skip(int n) {
    auto& m = *impl_;
    // A skip of nothing just tells whether there is a current row.
    if (n == 0) return m.recno != 0;
    const int dir = n > 0 ? 1 : -1;
    for (int i = 0; i < std::abs(n); ++i) {
        // From end of file, going forward fails at once. Going back, the last row counts as the
        // first step, so skip(-2) lands on the last row but one.
        if (m.recno == 0) {
            if (dir > 0) return false;
            // From the end of file one step back is the last row.
            if (!goBottom()) return false;
            continue;
        }
        if (!m.land([&](std::vector<uint8_t>& b) { return m.step(dir, b); })) {
            if (dir < 0) {
                // Off the top: on the first row, at the beginning of file.
                goTop();
                // Set after goTop(), because landing on a row clears bof. On a table with no
                // visible row the cursor is at end of file and beginning of file at once.
                m.bof = true;
            }
            return false;
        }
    }
    return true;
}

// Goes by number alone, with no regard to the filter or the deletion flag, so a cursor can stand
// on a row that skip() would pass over.
bool Cursor::go(uint32_t recno) {
    auto& m = *impl_;
    bool ok = m.t->read([&] { return m.exists(recno); });
    if (!ok) {
        m.toEof();
        return false;
    }
    std::vector<uint8_t> bytes;
    m.t->read([&] {
        m.load(recno, bytes);
        // Has to come before standOn(), which makes the row's entry for whatever tag the number
        // stands for.
        m.checkTag();
        m.standOn(recno, bytes);
    });
    return true;
}

// Also true when the row number has stopped existing, for instance because the table has fewer
// rows now than when the cursor moved.
bool Cursor::eof() const { return impl_->recno == 0 || !impl_->exists(impl_->recno); }
bool Cursor::bof() const { return impl_->bof; }
uint32_t Cursor::recno() const { return eof() ? 0 : impl_->recno; }
// Deleted rows count and buffered new ones do not; count() gives the rows a walk would visit.
uint32_t Cursor::recordCount() const {
    return impl_->t->read([&] { return impl_->t->count(); });
}

uint32_t Cursor::count() {
    auto& m = *impl_;
    // With neither filter nor buffering, the entry count kept in the index header is the answer
    // and no row is read. In record order the first tag serves.
    if (!m.filter && !m.buffering && m.t->tagCount() > 0) {
        return m.t->read([&] {
            int t = m.tag >= 0 ? m.tag : 0;
            return m.t->index()->header().tags[static_cast<size_t>(t)].count;
        });
    }
    return m.t->read([&] {
        uint32_t n = 0;
        std::vector<uint8_t> bytes;
        // Walks the numbers without standing on any row, so the cursor stays where it was.
        for (uint32_t r = m.walkRecords(1, 1, bytes); r; r = m.walkRecords(r + 1, 1, bytes)) ++n;
        return n;
    });
}

bool Cursor::Impl::seekBytes(std::string probe, bool textKey) {
    // Finds the first visible row at or after the probe. The probe is brought to key length first:
    // short text is filled with spaces and binary keys with zeros, so that whole keys are
    // compared.
    if (tag < 0) throw Error(ErrorCode::BadArgument, t->path(), "Kereséshez indexsorrend kell");
    std::vector<uint8_t> bytes;
    bool hit = false;
    uint32_t r = t->read([&] {
        checkTag();
        const idx::Tag& tg = t->tag(tag);
        const size_t kl = tg.keyLength;
        bool longer = false;
        if (textKey) {
            // With a key length of 5, "SMITH  " is cut to "SMITH" and can match, since just spaces
            // were lost. "SMITHY" has more than the key can hold, so it is sought behind every
            // "SMITH" and never counts as a hit.
            if (probe.size() > kl) {
                for (size_t i = kl; i < probe.size(); ++i)
                    if (probe[i] != ' ') longer = true;
                probe.resize(kl);
            }
            probe.resize(kl, ' ');
        } else {
            probe.resize(kl, '\0');
        }
        // The four bytes behind the key stand for the row number. Zeros sort before every real row
        // of that key, since rows begin at 1, and FF bytes sort after them all.
        std::vector<uint8_t> e(kl + 4, longer ? 0xFF : 0x00);
        std::memcpy(e.data(), probe.data(), kl);
        idx::IndexFile* ix = t->index();
        idx::Pos p = longer ? ix->upperBound(tag, e.data()) : ix->lowerBound(tag, e.data());
        uint32_t got = walkTag(p, 1, bytes, e.data());
        hit = false;
        if (got && !longer) {
            // The key is made from the row as the cursor sees it. If a buffered change altered the
            // key, the new value decides whether this is a hit.
            std::vector<uint8_t> mine(static_cast<size_t>(tg.entrySize()));
            t->makeEntry(tag, bytes.data(), got, mine.data());
            hit = std::memcmp(mine.data(), probe.data(), kl) == 0;
        }
        return got;
    });
    found = hit;
    // A miss still leaves the cursor on the next greater visible row when there is one. The caller
    // learns from the result, or from found(), that it is not the key asked for.
    if (!r) {
        toEof();
        return false;
    }
    standOn(r, bytes, lastPos);
    return hit;
}

bool Cursor::seek(std::string_view key) {
    auto& m = *impl_;
    const auto& k = m.seekKey();
    // Text against a numeric key is read as a number first, so "42" is sought as 42 in the
    // sortable 8-byte form. The comparison then runs on binary bytes, not on digits.
    if (k.numeric()) {
        bool ok = true;
        double v = dbf::parseNumberLenient(reinterpret_cast<const uint8_t*>(key.data()), static_cast<int>(key.size()), &ok);
        return m.seekBytes(k.seekNumber(v), false);
    }
    return m.seekBytes(k.seekText(key), true);
}

bool Cursor::seek(double key) {
    auto& m = *impl_;
    const auto& k = m.seekKey();
    // A number sought in a tag that is not numeric is matched as text, so it is filled with spaces
    // instead of zeros.
    return m.seekBytes(k.seekNumber(key), !k.numeric());
}

bool Cursor::seek(const Date& key) {
    auto& m = *impl_;
    return m.seekBytes(m.seekKey().seekDate(key), true);
}

bool Cursor::found() const { return impl_->found; }

std::string Cursor::text(std::string_view f) const {
    auto& m = *impl_;
    int i = requireField(*m.t, f);
    const uint8_t* r = m.current();
    return textOf(*m.t, r, i, m.bufRow(m.recno));
}
double Cursor::number(std::string_view f) const { return numberOf(*impl_->t, impl_->current(), requireField(*impl_->t, f)); }
bool Cursor::logical(std::string_view f) const { return logicalOf(*impl_->t, impl_->current(), requireField(*impl_->t, f)); }
Date Cursor::date(std::string_view f) const { return dateOf(*impl_->t, impl_->current(), requireField(*impl_->t, f)); }
Value Cursor::value(std::string_view f) const {
    auto& m = *impl_;
    int i = requireField(*m.t, f);
    const uint8_t* r = m.current();
    return valueOf(*m.t, r, i, m.bufRow(m.recno));
}
bool Cursor::deleted() const { return impl_->current()[0] == '*'; }

Record Cursor::record() const {
    auto& m = *impl_;
    const uint8_t* r = m.current();
    // The current row is gathered into the cursor's own view, so the Record lasts until the next
    // move or the next call of record().
    m.view = Record::Impl{m.t.get(), r, recno(), m.bufRow(m.recno)};
    return Record(&m.view);
}

namespace {

// Puts values into record bytes. Memo texts are handed to writeMemo (or kept by the buffer).
void applyValues(TableHandle& t, std::vector<uint8_t>& rec, const std::vector<std::pair<std::string, Value>>& values,
                 const std::function<void(int, const dbf::Field&, const std::string&)>& memo) {
    const dbf::Codec c = t.codec();
    // Remembers by place which field each name led to. A loop that appends a thousand rows with
    // the same list of names looks each name up once.
    auto& last = t.lastNames();
    if (last.size() < values.size()) last.resize(values.size(), {std::string(), -1});
    size_t place = 0;
    for (const auto& [name, v] : values) {
        auto& known = last[place++];
        // The name at this place must match exactly, otherwise it is looked up again. An unknown
        // name throws before the remembered pair is replaced.
        if (known.second < 0 || known.first != name) known = {name, requireField(t, name)};
        const int i = known.second;
        const dbf::Field& f = t.header().field(i);
        // Nothing is converted: a Char or Memo field takes a string, a date field a Date, a
        // numeric field a double, and any other alternative is refused.
        auto wrong = [&] { return Error(ErrorCode::BadArgument, t.path(), "Nem illő érték a(z) " + f.name + " mezőbe"); };
        switch (f.type) {
        case FieldType::Char:
            if (auto s = std::get_if<std::string>(&v)) c.setText(rec.data(), f, *s);
            else throw wrong();
            break;
        case FieldType::Memo:
            // A memo's text does not go into the record. What belongs there is a block number,
            // known after the text has been written, so the caller decides when that happens.
            if (auto s = std::get_if<std::string>(&v)) memo(i, f, *s);
            else throw wrong();
            break;
        case FieldType::Logical:
            if (auto b = std::get_if<bool>(&v)) c.setLogical(rec.data(), f, *b);
            else throw wrong();
            break;
        case FieldType::Date: case FieldType::DateTime:
            if (auto d = std::get_if<Date>(&v)) c.setDate(rec.data(), f, *d);
            else throw wrong();
            break;
        case FieldType::General: throw Error(ErrorCode::Unsupported, t.path(), "Ez a mezőtípus nem írható");
        default:
            if (auto n = std::get_if<double>(&v)) c.setNumber(rec.data(), f, *n);
            else throw wrong();
        }
    }
}

// One change outside a transaction: locks and commit around it, everything undone on failure.
template <class F>
void change(SessionCore& core, TableHandle& t, F&& fn) {
    // The commit stands inside the try block, so a commit that fails is rolled back just like a
    // failed change.
    try {
        fn();
        if (!core.inTransaction) t.commitAlone();
    } catch (...) {
        // Inside a transaction nothing is undone here; the changes made so far wait for
        // Session::commit() or Session::rollback(). endAuto() runs on every way out.
        if (!core.inTransaction) t.rollback();
        t.endAuto();
        throw;
    }
    t.endAuto();
}

}  // namespace

void Cursor::append() { append({}); }

void Cursor::append(const std::vector<std::pair<std::string, Value>>& values) {
    auto& m = *impl_;
    std::vector<uint8_t> rec(m.t->header().recordLength);
    m.t->codec().blank(rec.data());
    if (m.buffering) {
        BufRow row;
        // The new row's original is a blank record. It is not used to find conflicts, since nobody
        // else can have seen the row.
        row.orig = rec;
        applyValues(*m.t, rec, values, [&](int i, const dbf::Field&, const std::string& s) { row.memos[i] = s; });
        row.cur = rec;
        row.appended = true;
        // Counted up after the values were accepted, so a refused append uses up no number and
        // leaves nothing in the buffer.
        uint32_t r = kBufferedBase + ++m.appended;
        m.buf[r] = std::move(row);
        m.recno = r;
        m.bof = false;
        return;
    }
    // Values are checked before anything is locked or written.
    applyValues(*m.t, rec, values, [](int, const dbf::Field&, const std::string&) {});
    uint32_t r = 0;
    change(*m.core, *m.t, [&] {
        // No existing row is named; the second argument asks for what appending needs.
        m.t->lockForChange({}, true);
        // The same values are applied again, this time writing the memo texts. Doing so under the
        // lock means that a value refused by the first pass has cost no memo block.
        applyValues(*m.t, rec, values, [&](int, const dbf::Field& f, const std::string& s) {
            m.t->codec().setMemoBlock(rec.data(), f, m.t->writeMemo(cp::fromUtf8(m.t->page(), s)));
        });
        r = m.t->appendRecord(rec.data());
    });
    // The cursor stands on the new row even if the filter would hide it.
    m.standOn(r, rec);
}

void Cursor::replace(std::string_view field, const Value& v) { replace({{std::string(field), v}}); }

void Cursor::replace(const std::vector<std::pair<std::string, Value>>& values) {
    auto& m = *impl_;
    if (eof()) throw Error(ErrorCode::BadArgument, m.t->path(), "Nincs aktuális rekord (fájl vége)");
    const uint32_t r = m.recno;
    if (m.buffering) {
        // The first buffered change to a row copies it from the file. Later changes work on that
        // copy, and orig stays as it was first read.
        auto it = m.buf.find(r);
        if (it == m.buf.end()) {
            BufRow row;
            m.t->read([&] { m.load(r, row.orig); });
            row.cur = row.orig;
            it = m.buf.emplace(r, std::move(row)).first;
        }
        BufRow& row = it->second;
        // Works on copies, so that a list of values refused half-way leaves the buffered row as it
        // was.
        std::vector<uint8_t> cur = row.cur;
        std::map<int, std::string> memos = row.memos;
        applyValues(*m.t, cur, values, [&](int i, const dbf::Field&, const std::string& s) { memos[i] = s; });
        row.cur = std::move(cur);
        row.memos = std::move(memos);
        return;
    }
    std::vector<uint8_t> rec;
    change(*m.core, *m.t, [&] {
        m.t->lockForChange({r}, false);
        // Read again under the lock: another holder may have changed the row since we read it.
        m.t->read([&] { m.load(r, rec); });
        // Fields not named keep the values just read under the lock, so another holder's change to
        // a different field of this row survives.
        applyValues(*m.t, rec, values, [&](int, const dbf::Field& f, const std::string& s) {
            m.t->codec().setMemoBlock(rec.data(), f, m.t->writeMemo(cp::fromUtf8(m.t->page(), s)));
        });
        m.t->writeRecord(r, rec.data());
    });
    m.standOn(r, rec);
}

// Shared by deleteRecord() and recall(), which differ just in the flag they set. The current row
// stays current after being deleted; the next move is what leaves it.
static void setDeletedFlag(Cursor::Impl& m, SessionCore& core, bool del, uint32_t r) {
    if (m.buffering) {
        auto it = m.buf.find(r);
        if (it == m.buf.end()) {
            BufRow row;
            m.t->read([&] { m.load(r, row.orig); });
            row.cur = row.orig;
            it = m.buf.emplace(r, std::move(row)).first;
        }
        // Just the flag byte of the buffered copy changes. Deleting and then recalling an
        // otherwise unchanged row makes it equal to its original again, and tableUpdate() then
        // skips it.
        it->second.cur[0] = del ? '*' : ' ';
        return;
    }
    std::vector<uint8_t> rec;
    change(core, *m.t, [&] {
        m.t->lockForChange({r}, false);
        m.t->read([&] { m.load(r, rec); });
        rec[0] = del ? '*' : ' ';
        m.t->writeRecord(r, rec.data());
    });
    m.t->read([&] { m.standOn(r, rec); });
}

void Cursor::deleteRecord() {
    if (eof()) throw Error(ErrorCode::BadArgument, path(), "Nincs aktuális rekord (fájl vége)");
    setDeletedFlag(*impl_, *impl_->core, true, impl_->recno);
}

void Cursor::recall() {
    if (eof()) throw Error(ErrorCode::BadArgument, path(), "Nincs aktuális rekord (fájl vége)");
    setDeletedFlag(*impl_, *impl_->core, false, impl_->recno);
}

// A buffered new row has no place in the file yet, so there is nothing to lock and the answer is
// false.
bool Cursor::lockRecord() { return !eof() && !impl_->isBufferedNew(impl_->recno) && impl_->t->lockRecord(impl_->recno); }
bool Cursor::lockRecord(uint32_t recno) { return recno >= 1 && impl_->t->lockRecord(recno); }
bool Cursor::lockHeader() { return impl_->t->lockHeader(); }
bool Cursor::lockTable() { return impl_->t->lockTable(); }
bool Cursor::isLocked(uint32_t recno) const { return impl_->t->holdsRecord(recno); }
void Cursor::unlock(uint32_t recno) { impl_->t->unlockRecord(recno); }
void Cursor::unlockAll() { impl_->t->unlockAll(); }

void Cursor::setBuffering(bool on) {
    // Switching buffering off throws away changes not yet written. Whoever wants them kept calls
    // tableUpdate() first.
    if (!on && !impl_->buf.empty()) tableRevert();
    impl_->buffering = on;
}
bool Cursor::buffering() const { return impl_->buffering; }

bool Cursor::hasBufferedChanges() const {
    for (const auto& [r, row] : impl_->buf) {
        if (row.appended) return true;
        // A row changed and then changed back does not count, but a memo text does even if it
        // equals the stored one, since it is not compared with the file.
        if (row.cur != row.orig || !row.memos.empty()) return true;
    }
    return false;
}

// Writes the whole buffer as one change. Without force, one conflict is enough for nothing to be
// written, and the buffer stays for another try. With force the rows are written and the conflicts
// are returned all the same.
std::vector<BufferConflict> Cursor::tableUpdate(bool force) {
    auto& m = *impl_;
    std::vector<BufferConflict> conflicts;
    if (m.buf.empty()) return conflicts;
    auto findConflicts = [&] {
        conflicts.clear();
        std::vector<uint8_t> now(m.t->header().recordLength);
        for (const auto& [r, row] : m.buf) {
            // New rows have nothing in the file to conflict with, and a row past the present count
            // cannot be read.
            if (row.appended || r > m.stored()) continue;
            m.t->readRecord(r, now.data());
            // Any differing byte is a conflict, whichever field it lies in. A memo changed by
            // somebody shows too, since a changed memo gets a new block number. The flag tells
            // that the row was deleted in the meantime.
            if (now != row.orig) conflicts.push_back({r, now[0] == '*' && row.orig[0] != '*'});
        }
    };
    // A first look before any lock is taken, so that an update bound to be refused holds up
    // nobody.
    m.t->read(findConflicts);
    if (!conflicts.empty() && !force) return conflicts;
    std::map<uint32_t, uint32_t> renumbered;
    auto skipped = [](const BufRow& row) {
        // A new row deleted while still in the buffer never reaches the file. A stored row is
        // skipped when neither its bytes nor its memos changed.
        return row.appended ? row.cur[0] == '*' : row.cur == row.orig && row.memos.empty();
    };
    std::vector<uint32_t> rows;
    bool appends = false;
    for (const auto& [r, row] : m.buf) {
        if (skipped(row)) continue;
        if (row.appended) appends = true;
        else rows.push_back(r);
    }
    bool refused = false;
    change(*m.core, *m.t, [&] {
        m.t->lockForChange(rows, appends);
        // Once more under the locks: a row changed between that look and the lock is a conflict too.
        m.t->read(findConflicts);
        if (!conflicts.empty() && !force) {
            // Left by a normal return, not an exception, because the caller expects a list.
            // Outside a transaction the rollback comes first, so the commit that change() then
            // tries has no changes from here.
            refused = true;
            if (!m.core->inTransaction) m.t->rollback();
            return;
        }
        for (auto& [r, row] : m.buf) {
            if (skipped(row)) continue;
            // A copy takes the new memo block numbers. If a later row fails, the buffered row
            // still holds its former ones and can be written again.
            std::vector<uint8_t> rec = row.cur;
            for (const auto& [i, text] : row.memos)
                m.t->codec().setMemoBlock(rec.data(), m.t->header().field(i), m.t->writeMemo(cp::fromUtf8(m.t->page(), text)));
            if (row.appended) renumbered[r] = m.t->appendRecord(rec.data());
            else m.t->writeRecord(r, rec.data());
        }
    });
    if (refused) return conflicts;
    const uint32_t was = m.recno;
    // The buffer is emptied after change() has returned without throwing; until then a failure
    // loses none of the user's changes.
    m.buf.clear();
    m.appended = 0;
    // A cursor on a buffered new row follows it to its real number: 0x80000001 may have become row
    // 6. If the row was skipped because it was deleted, the cursor goes to end of file.
    if (m.isBufferedNew(was)) {
        auto it = renumbered.find(was);
        if (it != renumbered.end()) go(it->second);
        else m.toEof();
    } else if (was) {
        go(was);
    }
    return conflicts;
}

void Cursor::tableRevert() {
    auto& m = *impl_;
    const uint32_t was = m.recno;
    m.buf.clear();
    m.appended = 0;
    // The provisional row the cursor stood on is gone with the buffer, so it moves to the first
    // row.
    if (m.isBufferedNew(was)) goTop();
}

void Cursor::zap() {
    impl_->t->zap();
    impl_->toEof();
}
// Copies the rows the source shows, in record order, as one change: outside a transaction a
// failure half-way takes back the rows already appended. Neither cursor moves.
uint32_t Cursor::appendFrom(Cursor& source) {
    auto& m = *impl_;
    auto& src = *source.impl_;
    const dbf::Header& th = m.t->header();
    const dbf::Header& sh = src.t->header();
    // Field pairs by name.
    std::vector<std::pair<int, int>> pairs;
    // Fields are matched by name, whatever their order. A target field without a namesake stays
    // blank, and a source field without one is not copied.
    for (size_t i = 0; i < th.visible.size(); ++i) {
        int j = sh.fieldIndex(th.field(static_cast<int>(i)).name);
        if (j >= 0) pairs.push_back({static_cast<int>(i), j});
    }
    uint32_t n = 0;
    const dbf::Codec tc = m.t->codec();
    const dbf::Codec sc = src.t->codec();
    std::vector<uint8_t> in, out(th.recordLength);
    change(*m.core, *m.t, [&] {
        m.t->lockForChange({}, true);
        std::vector<uint8_t> bytes;
        const Filter keep = src.filter;
        for (uint32_t r = src.t->read([&] { return src.walkRecords(1, 1, bytes); }); r;
             r = src.t->read([&] { return src.walkRecords(r + 1, 1, bytes); })) {
            tc.blank(out.data());
            for (auto [ti, si] : pairs) {
                const dbf::Field& tf = th.field(ti);
                const dbf::Field& sf = sh.field(si);
                // Unlike applyValues(), types that do not fit are no error here: the target field
                // just stays blank.
                switch (tf.type) {
                case FieldType::Char:
                    if (sf.type == FieldType::Char || sf.type == FieldType::Memo) tc.setText(out.data(), tf, textOf(*src.t, bytes.data(), si, nullptr));
                    break;
                case FieldType::Memo:
                    if (sf.type == FieldType::Char || sf.type == FieldType::Memo) {
                        std::string s = textOf(*src.t, bytes.data(), si, nullptr);
                        tc.setMemoBlock(out.data(), tf, m.t->writeMemo(cp::fromUtf8(m.t->page(), s)));
                    }
                    break;
                case FieldType::Logical:
                    if (sf.type == FieldType::Logical) tc.setLogical(out.data(), tf, sc.logical(bytes.data(), sf));
                    break;
                case FieldType::Date: case FieldType::DateTime:
                    // Read leniently from the raw bytes and not through the codec. Field offsets
                    // leave out the deletion flag, hence the extra 1.
                    if (sf.type == FieldType::Date || sf.type == FieldType::DateTime)
                        tc.setDate(out.data(), tf, dbf::parseDateLenient(bytes.data() + 1 + sf.offset));
                    break;
                default:
                    if (sf.type == FieldType::Numeric || sf.type == FieldType::Float || sf.type == FieldType::Integer ||
                        sf.type == FieldType::Double || sf.type == FieldType::Currency) {
                        double v = 0;
                        try {
                            // A source number that cannot be read leaves v at 0, and that is what
                            // the target gets.
                            v = sc.number(bytes.data(), sf);
                        } catch (const Error&) {
                        }
                        try {
                            tc.setNumber(out.data(), tf, v);
                        } catch (const Error&) {
                            // Too wide for the target: left blank rather than stored as asterisks.
                        }
                    }
                }
            }
            m.t->appendRecord(out.data());
            ++n;
        }
        (void)keep;
    });
    return n;
}

void Cursor::addField(const FieldDef& def) {
    auto defs = fields();
    defs.push_back(def);
    impl_->t->restructure(defs, {});
    // Records have a new length now, so the cursor's row copy and position no longer fit; end of
    // file is a defined place to start from. widenField() does the same.
    impl_->toEof();
}

void Cursor::widenField(std::string_view field, int width) {
    auto defs = fields();
    int i = fieldIndex(field);
    if (i < 0) throw Error(ErrorCode::BadArgument, path(), "Nincs ilyen mező: " + std::string(field));
    if (defs[static_cast<size_t>(i)].type != FieldType::Char)
        throw Error(ErrorCode::BadArgument, path(), "Csak szöveges mező szélesíthető");
    // The present width is accepted; just a smaller one, which could cut text off, is refused.
    if (width < defs[static_cast<size_t>(i)].width) throw Error(ErrorCode::BadArgument, path(), "A mező nem keskenyíthető");
    defs[static_cast<size_t>(i)].width = width;
    impl_->t->restructure(defs, {});
    impl_->toEof();
}

void Cursor::createTag(const TagDef& tag) {
    impl_->t->createTag(tag);
    // Tag numbers may have changed, so the cursor's own order is looked up again by name.
    impl_->checkTag();
}
void Cursor::dropTag(std::string_view name) {
    impl_->t->dropTag(name);
    // Dropping the tag in use returns the cursor to record order. checkTag() would report that tag
    // as lost.
    if (os::lower(std::string(name)) == os::lower(impl_->orderName)) setOrder("");
    else impl_->checkTag();
}
void Cursor::dropAllTags() {
    impl_->t->dropAllTags();
    setOrder("");
}
void Cursor::reindex() {
    impl_->t->reindex();
    impl_->checkTag();
}
bool Cursor::indexWasRebuilt() const { return impl_->t->indexWasRebuilt(); }

// ---------------------------------------------------------------------------------------------
// Session

struct Session::Impl {
    // Declared first and so destroyed last: the cursors below hold pointers to it.
    SessionCore core;
    std::vector<std::unique_ptr<Cursor>> cursors;   // in the order opened
    std::unique_ptr<Cursor> container;

    // Case does not matter to the caller, because stored aliases are in lower case already.
    Cursor* find(std::string_view alias) {
        for (auto& c : cursors)
            if (c->alias() == os::lower(std::string(alias))) return c.get();
        return nullptr;
    }

    // Expects an alias in lower case that is not in use; open() and create() see to both. The
    // cursor joins the list after goTop(), so a table that fails on its first read is not left
    // open. Later additions do not move the Cursor returned.
    Cursor& attach(std::shared_ptr<TableHandle> h, std::string alias) {
        auto impl = std::make_unique<Cursor::Impl>();
        impl->core = &core;
        impl->t = std::move(h);
        impl->alias = std::move(alias);
        std::unique_ptr<Cursor> c(new Cursor(std::move(impl)));
        c->goTop();
        cursors.push_back(std::move(c));
        return *cursors.back();
    }

    void release(std::unique_ptr<Cursor>& c) {
        // A transaction remembers its tables by plain pointer. If a changed table is closed before
        // the end, its handle is kept here, or commit() would reach for an object that is gone.
        if (core.inTransaction && core.touched.count(c->impl_->t.get())) core.keepAlive.push_back(c->impl_->t);
        c.reset();
    }
};

Session::Session() : impl_(std::make_unique<Impl>()) {}

Session::~Session() {
    try {
        // A session that ends inside a transaction takes the changes back. Errors are swallowed,
        // because an exception must not leave a destructor.
        if (impl_->core.inTransaction) rollback();
    } catch (...) {
    }
    impl_->cursors.clear();
    impl_->container.reset();
    impl_->core.keepAlive.clear();
}

void Session::setLockRetry(std::chrono::milliseconds t) { impl_->core.lockRetry = t; }
std::chrono::milliseconds Session::lockRetry() const { return impl_->core.lockRetry; }

Cursor& Session::open(const std::string& path, OpenMode mode, std::string alias) {
    std::string want = tablePath(path);
    auto found = os::findCaseInsensitive(want);
    if (!found) throw Error(ErrorCode::NotFound, want, "A tábla nem található");
    if (alias.empty()) alias = defaultAlias(want);
    alias = os::lower(alias);
    // Checked before the file is opened, so a taken alias costs neither a handle nor a lock.
    if (impl_->find(alias)) throw Error(ErrorCode::BadArgument, want, "Ez a munkaterület-név már foglalt: " + alias);
    auto h = impl_->core.acquire(*found, mode, {});
    return impl_->attach(std::move(h), alias);
}

// Makes the files of a new table and opens it exclusively. Everything that can be refused from the
// arguments alone is checked before the old table of that name is removed.
Cursor& Session::create(const std::string& path, const std::vector<FieldDef>& fields, const std::vector<TagDef>& tags,
                        std::string alias, const TableOptions& options) {
    std::string want = tablePath(path);
    if (alias.empty()) alias = defaultAlias(want);
    alias = os::lower(alias);
    if (impl_->find(alias)) throw Error(ErrorCode::BadArgument, want, "Ez a munkaterület-név már foglalt: " + alias);
    if (options.codePage && !cp::toMark(options.codePage))
        throw Error(ErrorCode::BadArgument, want, "Ismeretlen vagy nem átalakítható kódlap: " + std::to_string(options.codePage));
    dbf::Header h;
    std::vector<uint8_t> head = dbf::build(fields, options.codePage, tags, h);
    for (size_t i = 0; i < tags.size(); ++i) {
        const TagDef& t = tags[i];
        if (t.name.empty() || t.name.size() > 10) throw Error(ErrorCode::BadArgument, want, "Hibás címkenév: " + t.name);
        // Compared without regard to case, since a tag is later found by name that way: "Name" and
        // "NAME" would be one tag.
        for (size_t j = 0; j < i; ++j)
            if (os::lower(tags[j].name) == os::lower(t.name))
                throw Error(ErrorCode::BadArgument, want, "Kétszer szereplő indexcímke: " + t.name);
        // The compiled expression is thrown away. The call is made so that an expression the table
        // cannot serve is refused while nothing has been touched.
        key::KeyExpr::compile(t.expression, h, cp::get(options.codePage));
    }
    if (auto existing = os::findCaseInsensitive(want)) {
        // Fails if somebody has the old table open. The new table takes over the spelling of the
        // old file name.
        removeTable(*existing);
        want = *existing;
    }
    // Removes memo and index files left over under this name even when the table itself was gone,
    // or under extensions removeTable() does not know. Otherwise the new table could meet an old
    // companion.
    for (const auto& ext : {options.memoExtension, options.indexExtension})
        if (auto old = os::findCaseInsensitive(os::withoutExtension(want) + ext)) os::removeFile(*old);
    // A table that cannot be made whole (a full disk) leaves none of its files behind.
    std::vector<std::string> made;
    try {
        {
            os::File f = os::File::create(want);
            made.push_back(want);
            f.writeAt(0, head.data(), head.size());
            // An empty table is its header followed by the end-of-file byte.
            uint8_t eof = 0x1A;
            f.writeAt(head.size(), &eof, 1);
            if (h.memo != dbf::MemoKind::None) {
                // Noted before the file is made, so that a memo file broken off half-way is
                // removed too. A name with no file behind it does no harm, since removing a
                // missing file is no error.
                made.push_back(os::withoutExtension(want) + options.memoExtension);
                memo::MemoFile::create(made.back());
            }
        }
        made.push_back(os::withoutExtension(want) + options.indexExtension);
        auto handle = impl_->core.acquire(want, OpenMode::Exclusive, options);
        return impl_->attach(std::move(handle), alias);
    } catch (...) {
        // Failures to remove are swallowed, so that the caller gets the error that stopped the
        // making of the table.
        for (const auto& f : made) {
            try {
                os::removeFile(f);
            } catch (...) {
            }
        }
        throw;
    }
}

bool Session::isOpen(std::string_view alias) const { return impl_->find(alias) != nullptr; }

Cursor& Session::cursor(std::string_view alias) {
    Cursor* c = impl_->find(alias);
    if (!c) throw Error(ErrorCode::BadArgument, "", "Nincs nyitva ilyen munkaterület: " + std::string(alias));
    return *c;
}

// An alias that is not open is passed over in silence.
void Session::close(std::string_view alias) {
    auto& v = impl_->cursors;
    for (auto it = v.begin(); it != v.end(); ++it) {
        if ((*it)->alias() == os::lower(std::string(alias))) {
            impl_->release(*it);
            v.erase(it);
            return;
        }
    }
}

void Session::closeAll() {
    for (auto& c : impl_->cursors) impl_->release(c);
    impl_->cursors.clear();
}

std::vector<std::string> Session::aliases() const {
    std::vector<std::string> out;
    for (const auto& c : impl_->cursors) out.push_back(c->alias());
    return out;
}

void Session::begin() {
    if (impl_->core.inTransaction) throw Error(ErrorCode::BadArgument, "", "Már folyamatban van egy tranzakció");
    impl_->core.inTransaction = true;
    // Filled anew by the changes that follow; commit() and rollback() work from this set.
    impl_->core.touched.clear();
}

void Session::commit() {
    auto& core = impl_->core;
    if (!core.inTransaction) throw Error(ErrorCode::BadArgument, "", "Nincs folyamatban tranzakció");
    std::vector<TableHandle*> ts(core.touched.begin(), core.touched.end());
    try {
        core.commit(ts);
    } catch (...) {
        // If the commit fails, every touched table loses its pending changes and the transaction
        // is over. The caller has to begin a new one, not commit again.
        for (auto* t : ts) t->rollback();
        core.inTransaction = false;
        for (auto* t : ts) t->releaseTransactionLocks();
        core.touched.clear();
        core.keepAlive.clear();
        throw;
    }
    core.inTransaction = false;
    for (auto* t : ts) t->releaseTransactionLocks();
    core.touched.clear();
    // Comes last, since the pointers in ts may lead to handles that nothing else keeps alive.
    core.keepAlive.clear();
}

void Session::rollback() {
    auto& core = impl_->core;
    // Without a transaction this does nothing, so it can be called on any way out.
    if (!core.inTransaction) return;
    std::vector<TableHandle*> ts(core.touched.begin(), core.touched.end());
    for (auto* t : ts) t->rollback();
    core.inTransaction = false;
    for (auto* t : ts) t->releaseTransactionLocks();
    core.touched.clear();
    core.keepAlive.clear();
}

bool Session::inTransaction() const { return impl_->core.inTransaction; }

// ---------------------------------------------------------------------------------------------
// Container

namespace {
const TableOptions kContainerFiles{1250, ".dct", ".dcx"};

std::string containerPath(const std::string& path) {
    return os::extension(path).empty() ? path + ".dbc" : path;
}
}  // namespace

void createContainer(const std::string& path) {
    // A session of its own, which closes the new container's files when the function returns.
    Session s;
    s.create(containerPath(path),
             {FieldDef::text("objectname", 128), FieldDef::text("objecttype", 10), FieldDef::memo("property")},
             {{"objectname", "UPPER(objectname)"}}, "container", kContainerFiles);
}

void removeContainer(const std::string& path) {
    std::string p = containerPath(path);
    auto found = os::findCaseInsensitive(p);
    if (!found) throw Error(ErrorCode::NotFound, p, "Az adatbázis nem található");
    {
        os::File f = os::File::open(*found);
        // The lock on the open byte is refused while anybody else has the container open, and it
        // is held until all three files are gone.
        if (!f.tryLock(dbf::kOpenByte, 1, true))
            throw Error(ErrorCode::InUse, *found, "Az adatbázist más felhasználó használja, nem törölhető");
        for (const auto& ext : {std::string(".dct"), std::string(".dcx")})
            if (auto c = os::findCaseInsensitive(os::withoutExtension(*found) + ext)) os::removeFile(*c);
        // The main file goes last. If removing a companion fails, the container can still be found
        // and the removal tried again.
        os::removeFile(*found);
    }
}

// Replaces a container already open. Its table does not go through acquire(), and its cursor is
// kept apart from the others, so aliases() does not list it.
void Session::openContainer(const std::string& path, OpenMode mode) {
    if (impl_->container) closeContainer();
    std::string p = containerPath(path);
    auto found = os::findCaseInsensitive(p);
    if (!found) throw Error(ErrorCode::NotFound, p, "Az adatbázis nem található");
    auto h = std::make_shared<TableHandle>(impl_->core, *found, mode, kContainerFiles);
    auto impl = std::make_unique<Cursor::Impl>();
    impl->core = &impl_->core;
    impl->t = std::move(h);
    impl->alias = "dbc";
    impl_->container.reset(new Cursor(std::move(impl)));
    if (impl_->container->hasTag("objectname")) impl_->container->setOrder("objectname");
}

void Session::closeContainer() { impl_->container.reset(); }
bool Session::containerOpen() const { return impl_->container != nullptr; }

std::vector<std::string> Session::containerTables() const {
    std::vector<std::string> out;
    if (!impl_->container) return out;
    Cursor& c = *impl_->container;
    for (bool ok = c.goTop(); ok; ok = c.skip()) {
        std::string type = c.text("objecttype");
        // True when the text begins with "Table", so spaces filling up the field do not matter.
        if (type.rfind("Table", 0) == 0) {
            std::string name = c.text("objectname");
            while (!name.empty() && name.back() == ' ') name.pop_back();
            out.push_back(name);
        }
    }
    return out;
}

void Session::addToContainer(const std::string& table) {
    if (!impl_->container) throw Error(ErrorCode::BadArgument, "", "Nincs nyitva adatbázis");
    Cursor& c = *impl_->container;
    std::string name = os::lower(table);
    // The tag is built on UPPER(objectname), so the name is sought in upper case although it is
    // stored in lower case. A table already listed is not added twice.
    if (c.hasTag("objectname") && c.seek(db::upper(name))) return;
    c.append();
    c.replace({{"objectname", name}, {"objecttype", std::string("Table")}});
}

void Session::removeFromContainer(const std::string& table) {
    if (!impl_->container) throw Error(ErrorCode::BadArgument, "", "Nincs nyitva adatbázis");
    Cursor& c = *impl_->container;
    std::string want = db::upper(table);
    for (bool ok = c.goTop(); ok;) {
        std::string name = c.text("objectname");
        while (!name.empty() && name.back() == ' ') name.pop_back();
        if (db::upper(name) == want) {
            c.deleteRecord();
            // The cursor now stands on a deleted row, so the search starts over. Each round
            // removes one match from view, which ends the loop once every entry of that name is
            // gone.
            ok = c.goTop();
        } else {
            ok = c.skip();
        }
    }
}

// ---------------------------------------------------------------------------------------------
// File-level operations

void removeTable(const std::string& path) {
    std::string p = tablePath(path);
    auto found = os::findCaseInsensitive(p);
    if (!found) throw Error(ErrorCode::NotFound, p, "A tábla nem található");
    os::File f = os::File::open(*found);
    // Refused while anybody else has the table open. The lock stays until the function returns,
    // after the last file is removed.
    if (!f.tryLock(dbf::kOpenByte, 1, true))
        throw Error(ErrorCode::InUse, *found, "A táblát más felhasználó használja, nem törölhető");
    for (const auto& ext : {".fpt", ".dbt", ".cdx"})
        if (auto c = os::findCaseInsensitive(os::withoutExtension(*found) + ext)) os::removeFile(*c);
    // Last, so that after a failure above the table is still found and can be removed in a second
    // try.
    os::removeFile(*found);
}

void removeIndex(const std::string& path) {
    std::string p = tablePath(path);
    auto found = os::findCaseInsensitive(p);
    if (!found) throw Error(ErrorCode::NotFound, p, "A tábla nem található");
    os::File f = os::File::open(*found);
    if (!f.tryLock(dbf::kOpenByte, 1, true))
        throw Error(ErrorCode::InUse, *found, "A táblát más felhasználó használja, az indexe nem törölhető");
    if (auto c = os::findCaseInsensitive(os::withoutExtension(*found) + ".cdx")) os::removeFile(*c);
}

// Brings a table's header into line with the rows its file really holds, and returns how many
// counted rows were lost. If the header says 10 and 7 whole rows are there, it writes 7 and
// returns 3. The change sequence moves on to the next even number: 6 and 7 both become 8.
uint32_t cutToWholeRows(const std::string& path) {
    auto found = os::findCaseInsensitive(tablePath(path));
    if (!found) throw Error(ErrorCode::NotFound, path, "A tábla nem található");
    os::File f = os::File::open(*found);
    if (!f.tryLock(dbf::kOpenByte, 1, true))
        throw Error(ErrorCode::InUse, *found, "A táblát más felhasználó használja, nem javítható");
    // The row count is read raw from offset 4 first, because dbf::read() is asked to report just
    // the rows that are whole.
    uint8_t counted[4];
    f.readExact(4, counted, 4);
    const uint32_t before = littleEndian(counted, 4);
    const dbf::Header h = dbf::read(f, dbf::ShortFile::wholeRows);
    // Nothing to cut, and the file is not written at all.
    if (h.count == before) return 0;
    const uint8_t now[4] = {static_cast<uint8_t>(h.count), static_cast<uint8_t>(h.count >> 8),
                            static_cast<uint8_t>(h.count >> 16), static_cast<uint8_t>(h.count >> 24)};
    f.writeAt(4, now, 4);
    // A new change for every holder and index that knew the old count.
    if (h.hasExtension) dbf::writeSeq(f, (h.seq | 1) + 1);
    const uint8_t eof = 0x1A;
    // The end-of-file byte goes right behind the last whole row, and the file ends after it, so no
    // part of a broken row remains.
    f.writeAt(h.endOffset(), &eof, 1);
    f.truncate(h.endOffset() + 1);
    return before - h.count;
}

namespace {

// What a writer that died leaves in a table's file: its change sequence still odd (a commit being
// written), or bytes past the rows the header counts. Only such a table needs opening.
bool unsettled(const std::string& path) {
    try {
        os::File f = os::File::open(path);
        uint8_t top[20];
        // A file too short for these fields is not a table that opening could settle.
        if (f.readAt(0, top, sizeof top) != sizeof top) return false;
        auto le = [&](int at, int n) { return littleEndian(top + at, n); };
        // Expected are the header, the rows and one end-of-file byte: a header of 296 bytes and 10
        // rows of 50 make 797, and anything longer has bytes past the counted rows. The product is
        // taken in 64 bits, so a large table does not wrap.
        return (le(16, 4) & 1) || f.size() > le(8, 2) + uint64_t{le(10, 2)} * le(4, 4) + 1;
    } catch (const Error&) {
        return false;
    }
}

void settleIn(Session& s, const std::string& path) {
    if (!unsettled(path)) return;
    try {
        // Opening a table is what puts it back: a dead writer's commit is recovered and rows past
        // the committed end are cut off before anybody reads it.
        s.open(path, OpenMode::Shared, "settle");
    } catch (const Error&) {
    }
    // Frees the alias for the next file of the folder.
    if (s.isOpen("settle")) s.close("settle");
}

}  // namespace

void settleTable(const std::string& path) {
    Session s;
    // No waiting: a table somebody has locked is in use and is left to them.
    s.setLockRetry(std::chrono::milliseconds(0));
    settleIn(s, tablePath(path));
}

void settleFolder(const std::string& folder) {
    // An empty name stays empty and means the current folder; any other gets its separator, so
    // that names can be put straight behind it.
    const std::string dir = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    Session s;
    s.setLockRetry(std::chrono::milliseconds(0));
    for (const auto& name : os::listFolder(dir))
        if (os::extension(name) == ".dbf") settleIn(s, dir + name);
    // Runs after the tables, so that a journal one of them still needed has been used before old
    // journals are cleared away.
    try {
        jnl::sweep(os::absolute(dir));
    } catch (const Error&) {
    }
}

void stampCodePage(const std::string& path, int codePage) {
    auto found = os::findCaseInsensitive(tablePath(path));
    if (!found) throw Error(ErrorCode::NotFound, path, "A tábla nem található");
    os::File f = os::File::open(*found);
    dbf::read(f);   // only a readable table is stamped
    // Page 0 clears the mark. A page for which there is no mark is refused before anything is
    // written.
    uint8_t mark = codePage ? cp::toMark(codePage) : 0;
    if (codePage && !mark)
        throw Error(ErrorCode::BadArgument, *found, "Ismeretlen vagy nem átalakítható kódlap: " + std::to_string(codePage));
    f.writeAt(29, &mark, 1);
}

// Makes up an unused table name without creating the file: folder, prefix, twelve hex digits from
// six random bytes, and ".dbf". A name already taken in any mix of case is drawn again.
std::string scratchName(const std::string& folder, const std::string& prefix) {
    for (;;) {
        uint8_t r[6];
        os::randomBytes(r, sizeof r);
        char buf[32];
        std::snprintf(buf, sizeof buf, "%02x%02x%02x%02x%02x%02x", r[0], r[1], r[2], r[3], r[4], r[5]);
        std::string name = folder + prefix + buf + ".dbf";
        if (!os::findCaseInsensitive(name)) return name;
    }
}

std::optional<std::string> findFile(const std::string& path) { return os::findCaseInsensitive(path); }

}  // namespace db
