/*
 * Creates the program folder's two tables where they are missing, rebuilds the company list's tags
 * and adds later fields to an existing settings table. Layouts and seed rows come from the schema
 * functions, and each function here works in a db::Session of its own.
 */
#include "store/progtables.h"

#include "db/db.h"
#include "store/folders.h"
#include "store/schema.h"

namespace store {

void createbe(const std::string& pakonyv, const std::string& pcver, int year) {
    const std::string folder = withSeparator(pakonyv);
    db::Session s;
    if (!hasFile(folder, "ceg.dbf")) {
        db::Cursor& c = s.create(folder + "ceg.dbf", ceg().fields, ceg().tags);
        c.append();
        c.replace(cegSeed(year));
        s.close(c.alias());
    }
    // Checked apart from ceg.dbf, so a folder that lacks just one of the two files gets that one
    // and the other stays untouched.
    if (!hasFile(folder, "beall.dbf")) {
        db::Cursor& c = s.create(folder + "beall.dbf", beall().fields);
        c.append();
        c.replace(beallSeed(pcver));
        s.close(c.alias());
    }
}

void retagCeg(const std::string& pakonyv) {
    db::Session s;
    db::Cursor& c = s.open(withSeparator(pakonyv) + "ceg.dbf", db::OpenMode::Exclusive);
    c.dropAllTags();
    for (const auto& tag : ceg().tags) c.createTag(tag);
}

bool upgradeBeall(const std::string& pakonyv) {
    db::Session s;
    db::Cursor* c = nullptr;
    try {
        c = &s.open(withSeparator(pakonyv) + "beall.dbf", db::OpenMode::Exclusive);
    } catch (const db::Error&) {
        return false;
    }
    auto setAll = [&](const char* field, const db::Value& v) {
        for (bool ok = c->goTop(); ok; ok = c->skip()) c->replace(field, v);
    };
    // Like the open, a failing change is not reported: the next start tries again.
    try {
        // The test for the field keeps a stored value: a table that already has it is not set back
        // to the default.
        if (!c->hasField("figyel")) {
            c->addField(db::FieldDef::logical("figyel"));
            setAll("figyel", true);
        }
        if (!c->hasField("novel")) {
            c->addField(db::FieldDef::number("novel", 4, 2));
            setAll("novel", 1.0);
        }
    } catch (const db::Error&) {
        return false;
    }
    return true;
}

}  // namespace store
