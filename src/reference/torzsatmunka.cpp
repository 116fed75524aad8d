/*
 * Fills whole reference tables of one data set from another in two passes. The first pass reads
 * each source table into a scratch table shaped like its target; the second opens each target
 * exclusively, empties it and appends the scratch rows. The table lists at the top decide what is
 * replaced and in which order, and carry the question asked when somebody else holds a table. All
 * work goes through the caller's session under fixed aliases, so each alias is closed before it is
 * opened again. A completed run is ended by finishTakeOver, which reopens the container before
 * success is told.
 */
#include "reference/torzsatmunka.h"

#include <memory>
#include <vector>

#include "db/db.h"
#include "reference/munkatabla.h"
#include "store/folders.h"
#include "store/schema.h"
#include "store/forms/paths.h"
#include "ui/ending.h"
#include "ui/env.h"
#include "ui/messages.h"

namespace reference {

namespace {

const QString kBusyAdonem = QStringLiteral("Jelenleg más felhsználó dolgozik az adónem törzzsel!");
const QString kBusyUgyint = QStringLiteral("Jelenleg más felhsználó dolgozik a ügyintéző törzzsel!");

const TakeOverTable kBevall{"bevall", QStringLiteral("Jelenleg más felhsználó dolgozik a bevallás törzzsel!")};
const TakeOverTable kAdonem{"adonem", kBusyAdonem};
const TakeOverTable kGyak{"gyak", kBusyAdonem};
const TakeOverTable kGynap{"gynap", kBusyAdonem};
const TakeOverTable kUnnepn{"unnepn", QStringLiteral("Jelenleg más felhsználó dolgozik a ünnepnap törzzsel!")};
const TakeOverTable kMunkan{"munkan", QStringLiteral("Jelenleg más felhsználó dolgozik a munkanap törzzsel!")};

// One alias serves both the look at the target's fields and the reading of the source, so it has
// to be closed between the two.
const char* kSourceAlias = "forras";

const QString kNemValtozott = QStringLiteral("Az adatok nem változtak.");
const QString kTablaNemValtozott = QStringLiteral("Ez a tábla nem változott, az előtte levők átvétele megtörtént.");
const QString kUresMaradt = QStringLiteral("A tábla üresen maradt, az átvételt meg kell ismételni.");

// Makes closing harmless when the alias is not open, so it can be called before an open and again
// after a failure.
void closeAlias(db::Session& s, const std::string& alias) {
    if (s.isOpen(alias))
        s.close(alias);
}

std::string tablePath(const std::string& folder, const char* table) {
    return store::withSeparator(folder) + table + ".dbf";
}

}  // namespace

// The lists are static, so the returned reference stays valid after the call. The order inside a
// list is the order in which replaceTables fills the tables.
const std::vector<TakeOverTable>& groupTables(Group group) {
    static const std::vector<TakeOverTable> bevall{kBevall};
    static const std::vector<TakeOverTable> adonem{kAdonem, kGyak, kGynap};
    static const std::vector<TakeOverTable> unnep{kUnnepn, kMunkan};
    static const std::vector<TakeOverTable> ugyfel{
        {"ugyfel", QStringLiteral("Jelenleg más felhsználó dolgozik a ügyfél törzzsel!")}};
    // The flag on ugyak makes replaceTables check its rows against ugyfel and gyak of the target
    // folder. This group stands last in kGroups, so groups replaced earlier in a run are already
    // in place for that check.
    static const std::vector<TakeOverTable> ugyint{{"ugyint", kBusyUgyint}, {"ugyak", kBusyUgyint, true}};
    switch (group) {
    case Group::bevall: return bevall;
    case Group::adonem: return adonem;
    case Group::unnep: return unnep;
    case Group::ugyfel: return ugyfel;
    case Group::ugyint: return ugyint;
    }
    // Reached only with a value outside the enumeration; it keeps a valid reference in every case.
    return bevall;
}

const std::vector<TakeOverTable>& sampleTables() {
    static const std::vector<TakeOverTable> tables{kBevall, kAdonem, kGyak, kGynap, kUnnepn, kMunkan};
    return tables;
}

bool hasDataSet(const std::string& folder) {
    return store::hasFile(folder, std::string(store::kContainer) + ".dct");
}

QString noDataLine(const QString& ckod, int year) {
    return QStringLiteral("A ") + ckod + QStringLiteral(" kódú ügyfélnek nincs adata ") + QString::number(year) +
           QStringLiteral(" évben!");
}

db::Cursor* openAlone(db::Session& s, const std::string& path, const std::string& alias, const QString& busyLine) {
    closeAlias(s, alias);
    for (int attempt = 0;; ++attempt) {
        try {
            return &s.open(path, db::OpenMode::Exclusive, alias);
        } catch (const db::Error& e) {
            // Only a table in use leads to the question below. Any other error is reported at once
            // and not tried again.
            if (e.code() != db::ErrorCode::InUse) {
                ui::nyithiba();
                ui::reportError(e);
                return nullptr;
            }
        }
        // Without the exclusive hold the table can be neither emptied nor filled: one more try
        // when the user asks for it, then the run stops.
        if (attempt > 0 || !ui::uzen23h(kKizarolagos, busyLine, QStringLiteral("Folytatás?")))
            return nullptr;
    }
}

bool replaceTables(db::Session& s, const std::string& target, const std::string& source,
                   const std::vector<TakeOverTable>& tables) {
    // What a killed instance left half-written in the source goes first: its files are read whole.
    ui::quietly([&] { db::settleFolder(source); });
    // Each source is copied into a scratch table of its target's shape, so that the targets are
    // filled from rows already read.
    std::vector<std::unique_ptr<Munkatabla>> copies;
    for (const TakeOverTable& t : tables) {
        const bool read = ui::underHandler(
            [](const std::exception& e) { ui::hibajelentes(e, kNemValtozott); },
            [&] {
                // The field list comes from the target, so the scratch rows already have the
                // target's shape when they are appended to it. The target is opened shared here
                // and closed before the source takes over the alias.
                std::vector<db::FieldDef> shape;
                closeAlias(s, kSourceAlias);
                shape = s.open(tablePath(target, t.table), db::OpenMode::Shared, kSourceAlias).fields();
                closeAlias(s, kSourceAlias);
                // The number keeps the scratch aliases apart: for adonem, gyak and gynap the
                // suffixes are 1, 2 and 3, taken from the size of copies before each one is added.
                copies.push_back(std::make_unique<Munkatabla>(
                    s, shape, std::string(Munkatabla::kAlias) + std::to_string(copies.size() + 1)));
                copies.back()->cursor().appendFrom(s.open(tablePath(source, t.table), db::OpenMode::Shared, kSourceAlias));
            });
        // Closed outside the handled step because an error inside it may have left the alias open.
        closeAlias(s, kSourceAlias);
        if (!read)
            return false;
    }
    // Second pass: from here on a failure can leave earlier tables already replaced, which is why
    // the message depends on i.
    for (size_t i = 0; i < tables.size(); ++i) {
        const TakeOverTable& t = tables[i];
        db::Cursor* to = openAlone(s, tablePath(target, t.table), t.table, t.busyLine);
        if (!to)
            return false;
        // The fill is one step of the engine, whole or not at all; what stopped it may have come
        // after the table was emptied.
        uint32_t rows = 0;
        const bool ok = ui::underHandler(
            [&](const std::exception& e) {
                // Example: with 12 rows before and none now, the table was emptied but not filled,
                // and the user is told to repeat. With 12 still there, the zap had not happened. A
                // table that was empty from the start does not count as emptied.
                bool emptied = false;
                // If the count itself fails, emptied stays false and the first error is still the
                // one reported.
                try {
                    emptied = rows > 0 && to->recordCount() == 0;
                } catch (const std::exception&) {
                }
                ui::hibajelentes(e, emptied ? kUresMaradt : i == 0 ? kNemValtozott : kTablaNemValtozott);
            },
            [&] {
                db::Cursor& copy = copies[i]->cursor();
                // Loose links are removed from the scratch copy before the target is emptied, so a
                // failure here leaves the target as it was.
                if (t.dropsLooseLinks)
                    dropLooseLinks(s, copy, target);
                rows = to->recordCount();
                to->zap();
                to->appendFrom(copy);
            });
        closeAlias(s, t.table);
        if (!ok)
            return false;
    }
    return true;
}

// Looks each row's client and frequency up under aliases of its own, so a ugyfel or gyak the
// caller has open is not moved.
int dropLooseLinks(db::Session& s, db::Cursor& ugyak, const std::string& folder) {
    const std::string clients = "ugyfel_kapcs";
    const std::string frequencies = "gyak_kapcs";
    closeAlias(s, clients);
    closeAlias(s, frequencies);
    // Closes both look-up tables on every way out, also when an open or a seek throws.
    struct Closer {
        db::Session& s;
        std::vector<std::string> aliases;
        ~Closer() {
            for (const std::string& a : aliases)
                closeAlias(s, a);
        }
    } closer{s, {clients, frequencies}};
    db::Cursor& ugyfel = s.open(tablePath(folder, "ugyfel"), db::OpenMode::Shared, clients);
    db::Cursor& gyak = s.open(tablePath(folder, "gyak"), db::OpenMode::Shared, frequencies);
    ugyfel.setOrder("ukod");
    gyak.setOrder("gyakkod");
    ugyak.setOrder("");
    // Record numbers are collected first and the rows deleted afterwards, so deleting cannot
    // disturb the walk.
    std::vector<uint32_t> loose;
    for (bool ok = ugyak.goTop(); ok; ok = ugyak.skip())
        if (!ugyfel.seek(ugyak.text("ukod")) || !gyak.seek(ugyak.text("gyakkod")))
            loose.push_back(ugyak.recno());
    for (uint32_t recno : loose) {
        ugyak.go(recno);
        ugyak.deleteRecord();
    }
    return static_cast<int>(loose.size());
}

bool finishTakeOver(db::Session& s) {
    if (!store::forms::reopenContainer(s)) {
        ui::endProgram();
        return false;
    }
    ui::uzen1(kSiker);
    return true;
}

}  // namespace reference
