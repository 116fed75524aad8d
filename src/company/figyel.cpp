/*
 * Reads and flips one logical field in the first row of beall.dbf. Each public call opens the
 * table through openBeall, works inside ui::guarded and closes the table again before it returns,
 * so nothing stays open between calls. The optional result is filled only on success.
 */
#include "company/figyel.h"

#include "db/db.h"
#include "store/folders.h"
#include "store/forms/paths.h"
#include "ui/env.h"
#include "ui/globals.h"
#include "ui/messages.h"

namespace company {

namespace {

constexpr const char* kAlias = "beall";

bool openBeall(db::Session& s) {
    if (s.isOpen(kAlias))
        s.close(kAlias);
    return ui::guarded([&] {
        s.open(store::withSeparator(store::forms::path(ui::g().pakonyv)) + "beall.dbf", db::OpenMode::Shared, kAlias);
    });
}

bool valueOf(const db::Cursor& c) {
    return c.hasField("figyel") ? c.logical("figyel") : true;
}

}  // namespace

QString figyelCaption(bool on) {
    return on ? kFigyelKi : kFigyelBe;
}

std::optional<bool> figyel(db::Session& s) {
    if (!openBeall(s))
        return std::nullopt;
    std::optional<bool> on;
    ui::guarded([&] {
        db::Cursor& c = s.cursor(kAlias);
        // An empty table reads as on, just as a table without the field does.
        on = c.goTop() ? valueOf(c) : true;
    });
    s.close(kAlias);
    return on;
}

std::optional<bool> figyelValt(db::Session& s) {
    if (!openBeall(s))
        return std::nullopt;
    std::optional<bool> now;
    ui::guarded([&] {
        db::Cursor& c = s.cursor(kAlias);
        // Without the field (the upgrade has not yet had the table to itself) nothing can be written.
        if (!c.goTop() || !c.hasField("figyel") || !c.lockRecord())
            return;
        const uint32_t rec = c.recno();
        // now is set only after the write has returned; if replace throws, the row is unlocked and
        // now stays empty.
        try {
            const bool on = !valueOf(c);
            c.replace("figyel", on);
            now = on;
        } catch (...) {
            c.unlock(rec);
            throw;
        }
        c.unlock(rec);
    });
    s.close(kAlias);
    if (!now)
        ui::uzen1(QStringLiteral("A beall.dbf állományba írás nem történt meg!"));
    return now;
}

}  // namespace company
