/*
 * Puts a table made of arbitrary bytes through reading, changing, reopening and reindexing, and
 * aborts when the engine contradicts itself. An Error from the engine is mostly an accepted answer
 * and is swallowed by attempt(); results that cannot both be true go to finding(), which ends the
 * process. writeFiles() lays out the input and exercise() runs the steps, with the option bits
 * choosing open mode, transaction, buffering and reindexing. The steps use separate sessions one
 * after another, so a later one sees what an earlier one left on disk.
 */
#include "exercise.h"

#include "db/db.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

namespace fuzzex {

using namespace db;

namespace {

const std::string kHungarian = "Árvíztűrő tükörfúrógép ŐŰ őű";

// Returns false only when the engine throws its own Error. Other exceptions pass through to the
// caller, and finding() aborts without throwing, so neither can be mistaken for a refusal.
template <class F>
bool attempt(F&& fn) {
    try {
        fn();
        return true;
    } catch (const Error&) {
        return false;
    }
}

// As attempt(), telling whether a failure may have left a change half-made.
template <class F>
bool attemptChange(F&& fn, bool* harmful) {
    try {
        fn();
        return true;
    } catch (const Error& e) {
        // These two codes count as a refusal that changed nothing. The flag is only ever set,
        // never cleared, so one variable can gather the outcome of several calls.
        if (e.code() != ErrorCode::BadArgument && e.code() != ErrorCode::Unsupported) *harmful = true;
        return false;
    }
}

// Changes only A to Z, so the bytes of UTF-8 letters pass through untouched whatever the locale.
std::string lowerAscii(std::string s) {
    for (auto& ch : s)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return s;
}

std::string describe(const Cursor& c) { return c.path() + " [" + c.order() + "]"; }

bool numeric(FieldType t) {
    return t == FieldType::Numeric || t == FieldType::Float || t == FieldType::Integer || t == FieldType::Double ||
           t == FieldType::Currency;
}

// Wraps every read by itself, so that one damaged field does not keep the others from being read.
// The values are dropped; what counts is that the read ends in a value or an Error.
void readRow(Cursor& c) {
    attempt([&] { (void)c.deleted(); });
    for (const auto& f : c.fields()) {
        switch (f.type) {
        case FieldType::Char: case FieldType::Memo: attempt([&] { (void)c.text(f.name); }); break;
        case FieldType::Logical: attempt([&] { (void)c.logical(f.name); }); break;
        case FieldType::Date: case FieldType::DateTime: attempt([&] { (void)c.date(f.name); }); break;
        default:
            if (numeric(f.type)) attempt([&] { (void)c.number(f.name); });
        }
        // Reads each field a second time through the untyped call, which for types the switch has
        // no reader for is the only read.
        attempt([&] { (void)c.value(f.name); });
    }
}

// Visible rows in record order; a row read fails alone, a step failing ends the walk.
std::vector<uint32_t> recordWalk(Cursor& c, bool read) {
    std::vector<uint32_t> seen;
    attempt([&] {
        c.setOrder("");
        const uint32_t total = c.recordCount();
        for (bool ok = c.goTop(); ok; ok = c.skip()) {
            const uint32_t r = c.recno();
            // Row numbers must lie in 1 to total and, by the next check, rise strictly. Together
            // these also bound the walk: it cannot take more steps than there are rows.
            if (r == 0 || r > total) finding("record order stands on row " + std::to_string(r) + " of " + std::to_string(total));
            if (!seen.empty() && r <= seen.back()) finding("record order goes back from row " + std::to_string(seen.back()));
            if (c.deleted()) finding("record order visits deleted row " + std::to_string(r));
            seen.push_back(r);
            if (read) readRow(c);
        }
    });
    return seen;
}

// Returns the rows in key order. When an Error ends the walk early, complete is false and the list
// is only a beginning, not to be compared with the table.
std::vector<uint32_t> tagWalk(Cursor& c, const TagDef& t, bool read, bool* complete) {
    std::vector<uint32_t> seen;
    *complete = attempt([&] {
        c.setOrder(t.name);
        const uint32_t total = c.recordCount();
        for (bool ok = c.goTop(); ok; ok = c.skip()) {
            // Each step moves to a greater entry, and a row has only one: more steps than rows
            // means the walk has gone round, or shows a row twice.
            if (seen.size() >= total) finding("tag walk visits more rows than the table holds: " + describe(c));
            seen.push_back(c.recno());
            if (c.recno() == 0) finding("tag walk stands on no row: " + describe(c));
            // The record order walk reads every row; here the first few are enough.
            if (read && seen.size() <= 8) readRow(c);
        }
    });
    return seen;
}

// Goes back up to five rows from the end, then forward three, so that the cursor also changes
// direction in mid-walk.
void backwards(Cursor& c) {
    attempt([&] {
        if (!c.goBottom()) return;
        for (int i = 0; i < 5 && c.skip(-1); ++i) readRow(c);
        c.skip(3);
    });
}

void seeks(Cursor& c, const std::string& probe) {
    auto after = [&](bool hit) {
        if (hit && c.eof()) finding("seek reports a hit at end of file: " + describe(c));
        if (hit != c.found()) finding("seek and found() disagree: " + describe(c));
        if (!c.eof()) readRow(c);
    };
    // An empty key, a short one, a value taken from the table itself, and one of 300 characters
    // that is longer than most keys could be.
    for (const std::string& s : {std::string(), std::string("A"), probe, std::string(300, 'z')})
        attempt([&] { after(c.seek(s)); });
    // Numbers and dates are tried whatever kind of key the tag has. Where they do not fit, an
    // Error is accepted, but a reported hit must still agree with found() and eof().
    attempt([&] { after(c.seek(1.0)); });
    attempt([&] { after(c.seek(-12345.678)); });
    attempt([&] { after(c.seek(Date{2024, 2, 29})); });
    attempt([&] { after(c.seek(Date{})); });
}

// Everything a reader can do, once.
void readEverything(Cursor& c) {
    // Becomes the first character field of the first visible row, which gives the seeks a value
    // that really occurs. It stays empty when there is no such row or field.
    std::string probe;
    attempt([&] {
        (void)c.codePage();
        (void)c.exclusive();
        (void)c.folder();
    });
    std::vector<uint32_t> rows = recordWalk(c, true);
    attempt([&] {
        if (!rows.empty() && c.go(rows.front()))
            for (const auto& f : c.fields())
                if (f.type == FieldType::Char) {
                    probe = c.text(f.name);
                    break;
                }
    });
    // Row numbers just outside the valid range on both sides, then the largest 32-bit one.
    attempt([&] { (void)c.go(0); });
    attempt([&] { (void)c.go(c.recordCount() + 1); });
    attempt([&] { (void)c.go(0xFFFFFFFFu); });
    backwards(c);
    attempt([&] { (void)c.count(); });
    std::vector<TagDef> tags;
    attempt([&] { tags = c.tags(); });
    for (const auto& t : tags) {
        bool complete = false;
        tagWalk(c, t, true, &complete);
        attempt([&] {
            c.setOrder(t.name);
            (void)c.count();
            backwards(c);
            seeks(c, probe);
        });
    }
    attempt([&] {
        c.setOrder("");
        // Lets through odd row numbers only, a rule that the walk below can check without reading
        // a field.
        c.setFilter([](const Record& r) { return r.recno() % 2 == 1; });
        (void)c.count();
        for (bool ok = c.goTop(); ok; ok = c.skip())
            if (c.recno() % 2 == 0) finding("a filtered walk stands on a row the filter refuses");
        c.setFilter(nullptr);
    });
}

// Character fields come back padded to their width: "FuzzText12" in a field 12 wide ends in two
// blanks, which must not count as a difference.
bool sameText(const std::string& a, const std::string& b) {
    auto trimmed = [](std::string s) {
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    };
    return trimmed(a) == trimmed(b);
}

// When the engine itself built the index from this table (or there is none), every tag must
// hold exactly the visible rows, count() must agree with the walk, and a seek for a row's own
// key on a single-field tag must find it.
void checkAgreement(Cursor& c) {
    std::vector<TagDef> tags;
    if (!attempt([&] { tags = c.tags(); })) return;
    if (!tags.empty() && !c.indexWasRebuilt()) return;
    std::vector<uint32_t> rows;
    bool complete = attempt([&] {
        c.setOrder("");
        const uint32_t total = c.recordCount();
        for (bool ok = c.goTop(); ok; ok = c.skip()) {
            rows.push_back(c.recno());
            if (rows.size() > total) finding("record order walk is longer than the table");
        }
    });
    // A walk cut short by an Error gives no full list to hold the count or the tags against.
    if (!complete) return;
    std::optional<uint32_t> counted;
    attempt([&] { counted = c.count(); });
    if (counted && *counted != rows.size())
        finding("count() says " + std::to_string(*counted) + ", the walk found " + std::to_string(rows.size()) + ": " +
                describe(c));
    for (const auto& t : tags) {
        bool tagComplete = false;
        std::vector<uint32_t> inTag = tagWalk(c, t, false, &tagComplete);
        if (!tagComplete) continue;
        // The tag yields key order while rows is in record order, so sorting makes the two
        // comparable. A row that is missing, extra or listed twice still shows.
        std::sort(inTag.begin(), inTag.end());
        if (inTag != rows)
            finding("tag " + t.name + " walks " + std::to_string(inTag.size()) + " rows, the table has " +
                    std::to_string(rows.size()) + " visible: " + c.path());
        // Seeks on the first rows' own values.
        std::string expr = t.expression;
        int field = c.fieldIndex(expr);
        // Only a tag whose expression is a plain field name can be checked this way; for something
        // like UPPER(x) the field's value is not the key.
        if (field < 0) continue;
        const FieldDef f = c.fields()[static_cast<size_t>(field)];
        for (size_t i = 0; i < rows.size() && i < 4; ++i) {
            std::optional<bool> hit;
            attempt([&] {
                c.setOrder("");
                if (!c.go(rows[i])) return;
                if (f.type == FieldType::Char) {
                    std::string v = c.text(f.name);
                    // The replacement character shows that the original byte is lost, so seeking
                    // this text need not lead back to the stored key.
                    if (v.find("\xEF\xBF\xBD") != std::string::npos) return;   // a byte without a character
                    c.setOrder(t.name);
                    hit = c.seek(v);
                } else if (f.type == FieldType::Date) {
                    Date d = c.date(f.name);
                    c.setOrder(t.name);
                    hit = c.seek(d);
                } else if (f.type == FieldType::Numeric || f.type == FieldType::Float) {
                    double v = c.number(f.name);
                    c.setOrder(t.name);
                    hit = c.seek(v);
                }
            });
            // An empty hit means that no seek was finished, because of an Error or a type not
            // covered above. Only a definite miss is a finding.
            if (hit && !*hit) finding("seek misses the key of row " + std::to_string(rows[i]) + " in tag " + t.name + ": " + c.path());
        }
    }
}

struct Written {
    // Zero stands for no row; change() fills this in once the update and the commit have gone
    // through.
    uint32_t recno = 0;
    std::map<std::string, Value> values;   // field name -> the value that must read back
};

Value valueFor(const FieldDef& f, int codePage) {
    switch (f.type) {
    // Cut to the field: a width of 4 gives "Fuzz". A negative width is raised to 0 first, since it
    // would otherwise turn into a huge size_t.
    case FieldType::Char: return std::string("FuzzText12").substr(0, static_cast<size_t>(std::max(0, f.width)));
    // Both pages contain all the accented letters of the text, so it must read back exactly. Other
    // pages get plain ASCII.
    case FieldType::Memo: return codePage == 1250 || codePage == 852 ? kHungarian : std::string("memo text");
    case FieldType::Logical: return true;
    case FieldType::Date: case FieldType::DateTime: return Date{2024, 2, 29};
    default: return 5.0;
    }
}

// One append and a value into each field, alone, in a transaction or buffered.
std::optional<Written> change(const std::string& path, uint8_t options) {
    Session s;
    s.setLockRetry(std::chrono::milliseconds(20));
    Cursor* cp = nullptr;
    if (!attempt([&] { cp = &s.open(path, options & fuzzin::OpenExclusive ? OpenMode::Exclusive : OpenMode::Shared); }))
        return std::nullopt;
    Cursor& c = *cp;
    const bool tx = options & fuzzin::InTransaction, buffered = options & fuzzin::Buffered;
    // Kept so that the row count after a rollback can be compared with the state before the
    // append.
    uint32_t before = 0;
    if (!attempt([&] { before = c.recordCount(); })) return std::nullopt;
    Written w;
    bool failed = false;
    if (tx) s.begin();
    if (buffered) c.setBuffering(true);
    if (!attempt([&] { c.append(); })) {
        if (tx) s.rollback();
        return std::nullopt;
    }
    const int page = c.codePage();
    std::map<std::string, int> names;
    // Names are counted in lower case because the engine matches them without regard to case, so
    // NEV and nev would reach the same field.
    for (const auto& f : c.fields()) ++names[lowerAscii(f.name)];
    for (const auto& f : c.fields()) {
        // A name that two fields share reaches only the first of them.
        if (names[lowerAscii(f.name)] > 1) continue;
        Value v = valueFor(f, page);
        // Only accepted values are recorded. A refused field is left out and readBack() does not
        // expect anything of it.
        if (attemptChange([&] { c.replace(f.name, v); }, &failed)) w.values[f.name] = v;
    }
    // Buffered changes must be written out before the commit below, or the transaction would close
    // without them.
    if (buffered && !attempt([&] { c.tableUpdate(true); })) {
        if (tx) s.rollback();
        return std::nullopt;
    }
    if (tx) {
        // A failed change inside a transaction is undone as a whole.
        if (failed) {
            s.rollback();
            w.values.clear();
            w.recno = 0;
            // The cursor must remain usable after the rollback, and the appended row must be gone
            // from the count.
            readEverything(c);
            uint32_t after = 0;
            if (attempt([&] { after = c.recordCount(); }) && after != before)
                finding("rollback left " + std::to_string(after) + " rows, there were " + std::to_string(before));
            return std::nullopt;
        }
        if (!attempt([&] { s.commit(); })) return std::nullopt;
    }
    w.recno = c.recno();
    if (w.recno == 0) finding("the appended row is not current after the change: " + path);
    readEverything(c);
    checkAgreement(c);
    return w;
}

// Here an Error is itself a finding: the change was reported as done, so the table has to open and
// give back the row and every recorded value.
void readBack(const std::string& path, const Written& w) {
    Session s;
    s.setLockRetry(std::chrono::milliseconds(20));
    Cursor* cp = nullptr;
    try {
        cp = &s.open(path);
    } catch (const Error& e) {
        finding(std::string("the table does not open again after a committed change: ") + e.what());
    }
    Cursor& c = *cp;
    try {
        if (!c.go(w.recno)) finding("the appended row " + std::to_string(w.recno) + " is gone after reopening " + path);
        for (const auto& [name, want] : w.values) {
            Value got = c.value(name);
            // Compares the kind of value first. std::get on the wrong kind would throw a standard
            // exception that the handler for Error does not catch.
            bool same = got.index() == want.index();
            if (same && std::holds_alternative<std::string>(want))
                same = sameText(std::get<std::string>(got), std::get<std::string>(want));
            else if (same)
                same = got == want;
            if (!same) finding("field " + name + " of the appended row reads back differently: " + path);
        }
    } catch (const Error& e) {
        finding(std::string("the appended row does not read back: ") + e.what());
    }
    readEverything(c);
    checkAgreement(c);
}

// Needs the table exclusively. An Error at any point, opening included, just ends this step.
void reindexed(const std::string& path) {
    Session s;
    s.setLockRetry(std::chrono::milliseconds(20));
    attempt([&] {
        Cursor& c = s.open(path, OpenMode::Exclusive);
        c.reindex();
        checkAgreement(c);
        readEverything(c);
    });
}

}  // namespace

// The message is flushed before the abort, which makes no promise to write out buffers. The
// abnormal exit is what marks the input as failing.
[[noreturn]] void finding(const std::string& what) {
    std::fprintf(stderr, "\n*** FINDING: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

// Deletes everything in the folder first, so the folder must hold nothing else. It must also end
// in a separator, because file names are simply appended to it.
std::string writeFiles(const std::string& folder, const fuzzin::Parts& p) {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) std::filesystem::remove_all(e.path(), ec);
    auto put = [&](const std::string& name, const std::string& bytes) {
        std::ofstream out(folder + name, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    };
    put("t.dbf", p.table);
    // An empty part writes no file, so a table can also be tried without its memo or index file.
    // The option bit picks the memo extension.
    if (!p.memo.empty()) put(p.options & fuzzin::MemoDbt ? "t.dbt" : "t.fpt", p.memo);
    if (!p.index.empty()) put("t.cdx", p.index);
    return folder + "t.dbf";
}

void exercise(const std::string& path, uint8_t options) {
    {
        // Reads without changing anything. The block ends this session before change() opens the
        // same files, possibly for exclusive use.
        Session s;
        s.setLockRetry(std::chrono::milliseconds(20));
        Cursor* c = nullptr;
        if (!attempt([&] { c = &s.open(path, options & fuzzin::OpenExclusive ? OpenMode::Exclusive : OpenMode::Shared); }))
            return;
        readEverything(*c);
        checkAgreement(*c);
    }
    // Reading back makes sense only when change() reports a finished append; after a refusal or
    // rollback there is no row to look for.
    if (auto w = change(path, options)) readBack(path, *w);
    if (options & fuzzin::Reindex) reindexed(path);
}

}  // namespace fuzzex
