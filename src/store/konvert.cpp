/*
 * Brings the tables of an older data set up to date by running a fixed list of version-coded
 * steps. konvert empties the session, takes the container exclusively, reads the stored version,
 * lets addMissingFields apply every step above it and writes the new version only after that. Then
 * it closes everything, deletes the container and rebuilds the index. The steps test what a table
 * already has before they change it, so running one again after an interrupted conversion adds
 * nothing twice.
 */
#include "store/konvert.h"

#include "store/folders.h"
#include "store/schema.h"

#include <functional>
#include <vector>

namespace store {

namespace {

using db::FieldDef;

// Versions compare as text, so they must have equal length. An empty version becomes three blanks,
// which sort below every code, and longer text is cut to three characters.
std::string three(std::string s) {
    s.resize(3, ' ');
    return s;
}

void addMissing(db::Cursor& c, const FieldDef& f) {
    if (!c.hasField(f.name)) c.addField(f);
}

// Only ever widens: a field of 100 goes to 254, one already at 254 is left alone, and a missing
// field is passed over.
void widenTo(db::Cursor& c, const char* field, int width) {
    int i = c.fieldIndex(field);
    if (i >= 0 && c.fields()[static_cast<size_t>(i)].width < width) c.widenField(field, width);
}

struct Step {
    const char* code;
    const char* table;
    std::function<void(db::Cursor&)> change;
};

// The steps run in the order listed, with no sorting. Order matters where they build on each
// other: 112 adds bevment with width 100 and 113 widens it to 254; the other way round, 113 would
// find no field and the width would stay 100.
const std::vector<Step>& steps() {
    static const std::vector<Step> all = {
        {"103", "mbforg", [](db::Cursor& c) { addMissing(c, FieldDef::number("sszam2", 6)); }},
        {"103", "bforg",
         [](db::Cursor& c) {
             addMissing(c, FieldDef::text("nyment", 100));
             addMissing(c, FieldDef::number("kovsszam", 6));
             addMissing(c, FieldDef::number("elsszam", 6));
         }},
        {"106", "bforg",
         [](db::Cursor& c) {
             addMissing(c, FieldDef::logical("posta"));
             addMissing(c, FieldDef::text("postaukod", 3));
             addMissing(c, FieldDef::date("postadat"));
             addMissing(c, FieldDef::memo("megj"));
         }},
        {"109", "kodok", [](db::Cursor& c) { addMissing(c, FieldDef::text("knyment", 100)); }},
        {"109", "bforg",
         [](db::Cursor& c) {
             addMissing(c, FieldDef::logical("nemkell"));
             addMissing(c, FieldDef::text("nemkelluko", 3));
             addMissing(c, FieldDef::date("nemkelldat"));
         }},
        {"112", "bforg", [](db::Cursor& c) { addMissing(c, FieldDef::text("bevment", 100)); }},
        {"112", "kodok", [](db::Cursor& c) { addMissing(c, FieldDef::text("kbevment", 100)); }},
        {"113", "bforg",
         [](db::Cursor& c) {
             widenTo(c, "bevment", 254);
             widenTo(c, "nyment", 254);
         }},
        {"128", "bforg", [](db::Cursor& c) { addMissing(c, FieldDef::text("m2m", 30)); }},
    };
    return all;
}

}  // namespace

bool needsConversion(const std::string& cverzio, const std::string& pcver) { return three(cverzio) < three(pcver); }

void addMissingFields(db::Session& s, const std::string& folder, const std::string& version, std::string* failedTable) {
    const std::string dir = withSeparator(folder);
    const std::string from = three(version);
    for (const auto& step : steps()) {
        // The step of the stored version itself is skipped: from "109" the codes 112, 113 and 128
        // run.
        if (!(std::string(step.code) > from)) continue;
        // Set before the opening, so that a throw from the opening or the change leaves the name
        // of the table at fault; it is cleared once all steps are through.
        if (failedTable) *failedTable = step.table;
        db::Cursor& c = s.open(dir + step.table + ".dbf", db::OpenMode::Exclusive, step.table);
        step.change(c);
        s.close(step.table);
    }
    if (failedTable) failedTable->clear();
}

KonvertResult konvert(db::Session& s, const std::string& folder, const std::string& pakonyv, const std::string& pcver,
                      const Progress& progress) {
    const std::string dir = withSeparator(folder);
    const std::string dbc = dir + kContainer + ".dbc";
    KonvertResult r;
    s.closeAll();
    s.closeContainer();

    try {
        s.openContainer(dbc, db::OpenMode::Exclusive);
    } catch (const db::Error& e) {
        r.error = e;
        return r;
    }

    // A throwing step leaves its table open, so the session is emptied before the error is handed
    // back. pvissza is still false on all these paths.
    auto fail = [&](const db::Error& e, const std::string& table) {
        s.closeAll();
        s.closeContainer();
        r.error = e;
        r.failedTable = table;
        return r;
    };

    std::string cverzio;
    try {
        db::Cursor& st = s.open(dir + "cegall2.dbf", db::OpenMode::Shared, "cegall2");
        if (!st.goTop()) throw db::Error(db::ErrorCode::Damaged, st.path(), "Az állomány üres, az adatok verziója nem állapítható meg");
        cverzio = three(st.text("cverzio"));
    } catch (const db::Error& e) {
        return fail(e, "cegall2");
    }

    try {
        addMissingFields(s, dir, cverzio, &r.failedTable);
    } catch (const db::Error& e) {
        return fail(e, r.failedTable);
    }

    try {
        // The cursor is still open from reading the version. No step names this table; one that
        // did would have addMissingFields open it a second time under the same alias.
        db::Cursor& st = s.cursor("cegall2");
        st.goTop();
        st.replace("cverzio", pcver);
    } catch (const db::Error& e) {
        return fail(e, "cegall2");
    }
    s.closeAll();
    s.closeContainer();
    r.pvissza = true;

    // pvissza is already true here, so a container that cannot be deleted is reported beside a
    // completed conversion, with reindexRan left false.
    if (!deleteContainer(dir, &r.error)) {
        r.phiba = true;
        return r;
    }
    r.reindexRan = true;
    r.index = index(s, dir, pakonyv, progress);
    return r;
}

}  // namespace store
