/*
 * Reads and changes the first row of the state table and tests, by opening the container
 * exclusively, whether others are inside. openState puts a cursor on that row, underLock wraps
 * each write to it, and the functions that change it close the table again even when an exception
 * passes through. Before the exclusive test every table and the container of the caller's session
 * are closed, so a caller must reopen what it still needs afterwards.
 */
#include "store/belep.h"

#include "store/folders.h"
#include "store/schema.h"

#include <cmath>

namespace store {

namespace {

constexpr const char* kAlias = "cegall2";

db::Cursor& openState(db::Session& s, const std::string& folder) {
    if (s.isOpen(kAlias)) s.close(kAlias);
    db::Cursor& c = s.open(withSeparator(folder) + "cegall2.dbf", db::OpenMode::Shared, kAlias);
    if (!c.goTop()) {
        // The path is taken while the cursor is still open, for the error thrown after the close.
        std::string path = c.path();
        s.close(kAlias);
        throw db::Error(db::ErrorCode::Damaged, path, "Az állomány üres, hiányzik a belépések sora");
    }
    return c;
}

// Rounded, not cut: a counter read as 2.9999 still gives 3.
int belepOf(const db::Cursor& c) { return static_cast<int>(std::lround(c.number("belep"))); }

// Changes the state row under its record lock; false when the lock is refused.
template <class F>
bool underLock(db::Cursor& c, F change) {
    if (!c.lockRecord()) return false;
    // The record number is kept from before the change, so the record that was locked is the one
    // unlocked on both ways out.
    const uint32_t rec = c.recno();
    try {
        change();
    } catch (...) {
        c.unlock(rec);
        throw;
    }
    c.unlock(rec);
    return true;
}

std::string containerFile(const std::string& folder) { return withSeparator(folder) + kContainer + ".dbc"; }

}  // namespace

DataSetState readState(db::Session& s, const std::string& folder) {
    db::Cursor& c = openState(s, folder);
    DataSetState st{c.text("cverzio"), belepOf(c), c.date("bdat")};
    s.close(kAlias);
    return st;
}

EntryCount raiseBelep(db::Session& s, const std::string& folder, const db::Date& today) {
    db::Cursor& c = openState(s, folder);
    EntryCount r;
    try {
        r.counted = underLock(c, [&] {
            // Compared before the replace overwrites bdat: belep 2 with yesterday's bdat becomes 3
            // with today and firstOfDay true; the next entry that day gives 4 and false.
            r.firstOfDay = c.date("bdat") < today;
            c.replace({{"belep", static_cast<double>(belepOf(c) + 1)}, {"bdat", today}});
        });
        if (!r.counted) r.firstOfDay = false;
    } catch (...) {
        s.close(kAlias);
        throw;
    }
    s.close(kAlias);
    return r;
}

bool lowerBelep(db::Session& s, const std::string& folder) {
    db::Cursor& c = openState(s, folder);
    bool changed = false;
    try {
        // The result of underLock is not needed: changed stays false both for a refused lock and
        // for a counter already at 0.
        underLock(c, [&] {
            int n = belepOf(c);
            if (n > 0) {
                c.replace("belep", static_cast<double>(n - 1));
                changed = true;
            }
        });
    } catch (...) {
        s.close(kAlias);
        throw;
    }
    s.close(kAlias);
    return changed;
}

bool aloneInside(db::Session& s, const std::string& folder) {
    s.closeAll();
    s.closeContainer();
    try {
        // Any db::Error here counts as not being alone, whatever its cause.
        s.openContainer(containerFile(folder), db::OpenMode::Exclusive);
    } catch (const db::Error&) {
        return false;
    }
    s.closeContainer();
    return true;
}

StaleCount resetStaleCounter(db::Session& s, const std::string& folder) {
    StaleCount r;
    const DataSetState state = readState(s, folder);
    r.cverzio = state.cverzio;
    if (state.belep <= 0) return r;
    s.closeAll();
    s.closeContainer();
    try {
        s.openContainer(containerFile(folder), db::OpenMode::Exclusive);
    } catch (const db::Error&) {
        return r;   // somebody else is inside: the counter is right
    }
    // The container stays held exclusively while the row is rewritten, so nobody can open it
    // between the test and the reset.
    r.stale = true;
    try {
        db::Cursor& c = openState(s, folder);
        r.reset = underLock(c, [&] { c.replace("belep", 0.0); });
    } catch (...) {
        s.closeAll();
        s.closeContainer();
        throw;
    }
    s.closeAll();
    s.closeContainer();
    return r;
}

}  // namespace store
