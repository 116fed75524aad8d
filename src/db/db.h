// The Dorvan table engine: DBF tables with memo files, one compound index file per table,
// data-set containers, locks shared between processes, transactions and table buffering.
//
// This header is the engine's only door. Text crosses it as UTF-8; inside the files it is kept
// in the table's code page (Windows-1250 for the tables the engine creates), named by the header's
// language driver id; every id of a single-byte page that iconv converts is understood. A table
// whose id names a page the engine cannot convert (a double-byte one, or one iconv lacks) is
// read with the characters outside ASCII shown as U+FFFD, and changing its rows is refused
// (Unsupported). An unmarked table is taken as Windows-1250.
//
// Expected failures (a refused lock, a table somebody else holds, a seek that finds nothing) are
// results: bool returns or an Error whose code the caller tests. Unexpected ones (a damaged file,
// a disk error) are Errors too, carrying a Hungarian message that names the file and the reason.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace db {

// ---------------------------------------------------------------------------------------------
// Errors

enum class ErrorCode {
    NotFound,       // the file does not exist
    InUse,          // exclusive open refused, shared open refused, delete refused: somebody holds it
    LockRefused,    // a lock the operation needed was not granted within the retry time
    Damaged,        // the file is not a table / memo / index we can read, or its content is garbled
    Unsupported,    // a valid file using something the engine cannot do (e.g. writing a .dbt memo)
    BadArgument,    // programming error: unknown field, bad key expression, value of the wrong kind
    Io,             // the operating system refused a read, write, create or delete
    Conflict,       // a buffered row was changed or deleted by another holder meanwhile
};

class Error : public std::runtime_error {
public:
    Error(ErrorCode code, std::string path, const std::string& message);
    ErrorCode code() const { return code_; }
    const std::string& path() const { return path_; }   // the file concerned, may be empty
private:
    ErrorCode code_;
    std::string path_;
};

// Why a system call failed, from its error number, in the words the messages use ("megtelt a
// lemez", "a lemez csak olvasható", "a hozzáférés nincs engedélyezve ..."): callers that meet the
// system's errors themselves word them the same way.
std::string systemCause(int error);

// ---------------------------------------------------------------------------------------------
// Values

struct Date {
    int year = 0, month = 0, day = 0;     // all zero: the empty date

    bool empty() const { return year == 0; }
    static Date today();
    static Date fromDays(int64_t days);   // days since 1970-01-01
    int64_t days() const;                 // requires !empty()
    bool valid() const;                   // a real calendar date (the empty date is valid too)
    int dayOfWeek() const;                // 1 Monday .. 7 Sunday
    Date addDays(int n) const;
    // "yyyy.mm.dd"; the empty date as "    .  .  " (four blanks, point, two blanks, point, two blanks)
    std::string text() const;
    // Accepts "yyyy.mm.dd" (also '-' or '/' as separator) and the blank form; nullopt otherwise.
    static std::optional<Date> parse(std::string_view s);
    auto operator<=>(const Date&) const = default;
};

enum class FieldType : char {
    Char = 'C', Numeric = 'N', Float = 'F', Logical = 'L', Date = 'D', Memo = 'M',
    Integer = 'I', Double = 'B', Currency = 'Y', DateTime = 'T', General = 'G',
};

struct FieldDef {
    std::string name;      // at most 10 characters; matched without regard to case
    FieldType type = FieldType::Char;
    int width = 0;         // C: 1..254, N: 1..20, L: 1, D: 8, M: 10 (set automatically for L, D, M)
    int decimals = 0;

    static FieldDef text(std::string name, int width);
    static FieldDef number(std::string name, int width, int decimals = 0);
    static FieldDef logical(std::string name);
    static FieldDef date(std::string name);
    static FieldDef memo(std::string name);
};

// What a field holds: text (C and M fields, blanks kept as stored), number (N, F, I, B, Y),
// logical (L), date (D; the date part of T). monostate only for "no value" in a few APIs.
using Value = std::variant<std::monostate, std::string, double, bool, Date>;

// ---------------------------------------------------------------------------------------------
// Tags

struct TagDef {
    std::string name;        // at most 10 characters
    // Key expression, a closed language:
    //   expr  := part { '+' part }
    //   part  := field | "text" | UPPER(expr) | DTOC(datefield) | IIF(logicalfield, "a", "b")
    //          | STR(numfield [, width [, decimals]])
    // A field of type C is taken at its full width; DTOC gives yyyy.mm.dd (blanks with the two
    // points for the empty date). A key that is a single N or D field alone sorts by its value.
    std::string expression;
};

// ---------------------------------------------------------------------------------------------

class Session;
class TableHandle;   // engine internal: one open table file within a session

enum class OpenMode { Shared, Exclusive };

// A predicate over the current row, built by the caller from values (never from text that a user
// typed being evaluated).
class Record;
using Filter = std::function<bool(const Record&)>;

// Read-only view of one row. Valid only during the call it was passed to, or until the cursor moves.
class Record {
public:
    int fieldIndex(std::string_view name) const;            // -1 when there is no such field
    std::string text(std::string_view field) const;         // C or M: as stored (C padded with blanks)
    double number(std::string_view field) const;
    bool logical(std::string_view field) const;
    Date date(std::string_view field) const;
    Value value(std::string_view field) const;
    std::string text(int index) const;
    double number(int index) const;
    bool logical(int index) const;
    Date date(int index) const;
    Value value(int index) const;
    uint32_t recno() const;
    bool deleted() const;

    struct Impl;
    explicit Record(const Impl* impl) : impl_(impl) {}
private:
    const Impl* impl_;
};

// Result of committing a buffered cursor.
struct BufferConflict {
    uint32_t recno;
    bool deletedByOther;     // false: changed by another holder
};

// A work area: one alias of an open table with its own position, order and filter. Cursors are
// owned by their Session; the reference stays valid until the alias is closed.
class Cursor {
public:
    ~Cursor();
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;

    const std::string& alias() const;
    const std::string& path() const;        // the table file as it was found on disk
    std::string folder() const;             // its folder, with a trailing separator
    bool exclusive() const;

    // Structure
    const std::vector<FieldDef>& fields() const;
    int fieldIndex(std::string_view name) const;      // -1 when there is no such field
    bool hasField(std::string_view name) const { return fieldIndex(name) >= 0; }
    int codePage() const;                               // 1250, 852, ...; 0 when unmarked
    std::vector<TagDef> tags() const;
    bool hasTag(std::string_view name) const;

    // Order and position. In tag order only rows that satisfy nothing but the tag are walked;
    // deleted rows are never visited. With no order set, rows are walked in record number order.
    void setOrder(std::string_view tag);               // "" for record order
    const std::string& order() const;
    void setFilter(Filter f);                          // nullptr removes it
    bool hasFilter() const;

    bool goTop();                                      // false when there is no visible row
    bool goBottom();
    bool skip(int n = 1);                              // false when it ran off either end
    bool go(uint32_t recno);                           // false when recno is out of range
    bool eof() const;
    bool bof() const;
    uint32_t recno() const;                            // 0 at end of file
    uint32_t recordCount() const;                      // physical rows, deleted ones included
    uint32_t count();                                  // visible rows under the filter

    // Seek in the current tag. Text is compared exactly, trailing blanks ignored: a shorter text
    // is padded with blanks. When no key equals it, the cursor stands on the nearest following key
    // (end of file when none follows) and seek returns false.
    bool seek(std::string_view key);
    bool seek(double key);                             // tags on one N field
    bool seek(const Date& key);                        // tags on one D field
    bool found() const;

    // Reading the current row (BadArgument for an unknown field, Damaged for an unreadable value).
    std::string text(std::string_view field) const;
    double number(std::string_view field) const;
    bool logical(std::string_view field) const;
    Date date(std::string_view field) const;
    Value value(std::string_view field) const;
    bool deleted() const;
    Record record() const;

    // Changing rows. Each change takes the lock it needs when the caller does not already hold it
    // (record lock for a change, header lock for an append) and gives it back afterwards, except
    // inside a transaction. Throws Error(LockRefused) when the lock is refused. The order in which
    // locks are taken is under Session below.
    void append();                                     // blank row, becomes current
    // A new row holding these values (the rest blank), written in one step: a refused lock or a
    // bad value stores nothing.
    void append(const std::vector<std::pair<std::string, Value>>& values);
    void replace(std::string_view field, const Value& v);
    void replace(const std::vector<std::pair<std::string, Value>>& values);
    void deleteRecord();                               // marks the current row deleted
    void recall();                                     // clears the mark

    // Locks; each attempt is retried for the session's lock retry time.
    bool lockRecord();                                 // the current row
    bool lockRecord(uint32_t recno);
    bool lockHeader();                                 // taken before an append
    bool lockTable();
    bool isLocked(uint32_t recno) const;
    void unlock(uint32_t recno);
    void unlockAll();

    // Optimistic table buffering: edits are kept in memory until committed or reverted as a whole.
    // Buffered appended rows get record numbers after the last stored row and are walked in record
    // order; tag order shows the stored rows.
    void setBuffering(bool on);
    bool buffering() const;
    bool hasBufferedChanges() const;
    // Writes every buffered change in one step. Rows that another holder changed or deleted since
    // they were read are not written; they are returned (and stay buffered) unless force is set.
    std::vector<BufferConflict> tableUpdate(bool force = false);
    void tableRevert();

    // Table-wide operations (exclusive open required unless stated).
    void zap();                                        // empties the table, keeps structure and tags
    // Appends every visible row of source, field by field by name, values cut to the target width.
    // Shared open is enough; returns the number of rows appended.
    uint32_t appendFrom(Cursor& source);
    void addField(const FieldDef& def);                // at the end; keeps every row and the tags
    void widenField(std::string_view field, int width);
    void createTag(const TagDef& tag);
    void dropTag(std::string_view name);
    void dropAllTags();
    void reindex();                                    // rebuilds every tag from the rows
    bool indexWasRebuilt() const;                      // the index was found missing, stale or damaged at open

    struct Impl;
private:
    friend class Session;
    explicit Cursor(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

struct TableOptions {
    int codePage = 1250;
    std::string memoExtension = ".fpt";
    std::string indexExtension = ".cdx";
};

// A set of open tables: aliases, transactions and the lock retry time. Two sessions are two
// independent holders, exactly as two processes are.
//
// Locks and their order. Besides the record, header and table locks a caller can see, every table
// has a commit lock: its writer holds it from its first change to the end of its commit (in a
// transaction, to the end of the transaction), and only one holder at a time writes a table.
//  - A change needs its record lock (an append: the header lock) and then the commit lock. It
//    tries for all of them at once; when one is taken by somebody else it gives back the ones it
//    got in that try and tries again, until the retry time is up. So a change waits for others
//    holding nothing it took itself, and a transaction that holds a commit lock and needs a record
//    or the header gets it as soon as the other changes of that table let go.
//  - Locks the caller took itself (lockRecord, lockHeader, lockTable, and every lock a transaction
//    has taken so far) stay held while a change waits; the commit locks of a transaction do not.
//    A transaction that has to wait for any lock (a row, the header, the table) gives back the
//    commit locks of its tables for as long as it waits and takes them again together with what
//    it waited for. So a plain writer waits for a transaction only for a lock it needs and the
//    transaction holds (the same row; the header for an append; the table), and for the commit
//    lock only while the transaction is working, never while the transaction waits for a lock
//    the plain writer holds: an append under the caller's own lockHeader() and a transaction that
//    wants that header next both go through. The transaction keeps every row and append it made;
//    what the plain writer committed meanwhile is taken in before it goes on. For that a row the
//    transaction has changed stays locked to its end, and so does the header once it has
//    appended, also when the caller took that lock before the transaction began.
//  - Two transactions that each hold what the other needs (the same tables changed in opposite
//    orders, or rows locked in opposite orders) are a real conflict: one of them is refused after
//    the retry time. Change the tables of a transaction in one order.
class Session {
public:
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void setLockRetry(std::chrono::milliseconds t);   // default five seconds
    std::chrono::milliseconds lockRetry() const;

    // Opens a table (".dbf" added when the name has no extension; the name is matched without regard
    // to case). The alias defaults to the file name without extension, lower-cased. Opening an alias
    // that is in use throws BadArgument; opening the same file again under another alias shares
    // its locks and transaction state within this session but has its own position.
    Cursor& open(const std::string& path, OpenMode mode = OpenMode::Shared, std::string alias = "");
    // Creates (overwriting) a table and its tags and opens it exclusively.
    Cursor& create(const std::string& path, const std::vector<FieldDef>& fields,
                   const std::vector<TagDef>& tags = {}, std::string alias = "",
                   const TableOptions& options = {});
    bool isOpen(std::string_view alias) const;
    Cursor& cursor(std::string_view alias);           // BadArgument when not open
    void close(std::string_view alias);
    void closeAll();                                   // tables only; the container stays open
    std::vector<std::string> aliases() const;

    // Transactions over every table of this session.
    void begin();
    void commit();
    void rollback();
    bool inTransaction() const;

    // The data-set container ("name.dbc" with ".dct" and ".dcx" beside it).
    void openContainer(const std::string& path, OpenMode mode = OpenMode::Shared);
    void closeContainer();
    bool containerOpen() const;
    std::vector<std::string> containerTables() const;
    void addToContainer(const std::string& table);
    void removeFromContainer(const std::string& table);

    struct Impl;
private:
    friend class Cursor;
    std::unique_ptr<Impl> impl_;
};

// ---------------------------------------------------------------------------------------------
// File-level operations

void createContainer(const std::string& path);
// Deletes the container's three files; InUse while anybody has it open.
void removeContainer(const std::string& path);
// Deletes a table with its memo and index files; InUse while anybody has it open.
void removeTable(const std::string& path);
// Deletes a table's index file; InUse while anybody has the table open.
void removeIndex(const std::string& tablePath);
// Cuts a table whose file ends before the rows its header counts (a copy or a write cut short)
// back to the rows that are there whole, and writes the end mark: the repair's mend for such a
// table. Returns how many counted rows were lost; a whole table is left untouched (0). Needs the
// table to itself (InUse otherwise); Damaged when the rest of its header cannot be read.
uint32_t cutToWholeRows(const std::string& tablePath);
// Brings the tables (".dbf") of folder to what was last committed: a commit that a killed process
// left half-written is put back from its journal, rows written past the committed end are cut
// off, and journals nothing needs any more are deleted, so that a program reading the files
// themselves (an archiver, another DBF tool) sees committed rows only. A table somebody is
// writing is left to him, and one that cannot be opened to the open that needs it, which reports.
void settleFolder(const std::string& folder);
// The same for one table.
void settleTable(const std::string& tablePath);
// Writes a code page mark into a table file's header (852, 1250, 437, 850, 1252 and the other
// pages that can be converted; 0 clears it). BadArgument for a page that cannot be.
void stampCodePage(const std::string& tablePath, int codePage);
// A free name "prefix<unique>.dbf" in folder for a scratch table.
std::string scratchName(const std::string& folder, const std::string& prefix = "tmp");
// The path of an existing file whose name matches without regard to case; nullopt when none.
std::optional<std::string> findFile(const std::string& path);

// Upper-case of a UTF-8 text as the key language's UPPER() sees it (Hungarian letters included).
std::string upper(std::string_view utf8);
// Text of a number as a number(width, decimals) field shows it (right-aligned, point as separator).
std::string formatNumber(double v, int width, int decimals);

}  // namespace db
