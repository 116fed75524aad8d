#include "ui/sormentes.h"

#include "ui/messages.h"

namespace ui {

namespace {

// Releases every lock the cursor holds, however the stage ends.
struct Unlock {
    db::Cursor& c;
    ~Unlock() { c.unlockAll(); }
};

bool lockRefused(const db::Error& e) {
    return e.code() == db::ErrorCode::LockRefused;
}

SaveOutcome appendCode(db::Cursor& t, const RowKey& key, uint32_t& recno) {
    if (!t.lockHeader())
        return SaveOutcome::locked;
    Unlock unlock{t};
    if (t.order() != key.codeTag)
        t.setOrder(key.codeTag);
    // Another instance may have stored the code since the form's own test.
    if (t.seek(key.code) && !t.eof())
        return SaveOutcome::duplicate;
    t.append({{key.codeField, key.code}});
    recno = t.recno();
    return SaveOutcome::saved;
}

SaveOutcome writeRow(db::Cursor& t, uint32_t recno, const Values& values) {
    if (recno == 0 || !t.go(recno) || t.deleted())
        return SaveOutcome::gone;
    if (!t.lockRecord(recno))
        return SaveOutcome::locked;
    Unlock unlock{t};
    // Deleted while the lock was being waited for: the form's values belong to no row any more.
    if (!t.go(recno) || t.deleted())
        return SaveOutcome::gone;
    t.replace(values);
    return SaveOutcome::saved;
}

}  // namespace

SaveOutcome saveRow(db::Cursor& table, const RowKey& key, bool isNew, uint32_t& recno, const Values& values) {
    try {
        if (isNew) {
            const SaveOutcome first = appendCode(table, key, recno);
            if (first != SaveOutcome::saved)
                return first;
        }
        const SaveOutcome second = writeRow(table, recno, values);
        if (second == SaveOutcome::saved)
            table.go(recno);
        return second;
    } catch (const db::Error& e) {
        if (lockRefused(e))
            return SaveOutcome::locked;
        throw;
    }
}

bool tell(SaveOutcome outcome) {
    switch (outcome) {
    case SaveOutcome::saved:
        return true;
    case SaveOutcome::locked:
        uzen1(kFoglalt);
        return false;
    case SaveOutcome::gone:
        uzen1(kTorolve);
        return false;
    case SaveOutcome::duplicate:
        return false;
    }
    return false;
}

}  // namespace ui
