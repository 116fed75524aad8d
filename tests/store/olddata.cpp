/*
 * Writes an old data set by starting from the current schema and taking away what came later. The
 * field lists of `bforg` and `kodok` are put together by hand for each version, the other tables
 * copy the schema's, and the schema's tags are then filtered against the resulting fields. One
 * session keeps the container open throughout, and each table is created, closed and then added to
 * it.
 */
#include "olddata.h"

#include "db/db.h"
#include "store/schema.h"

#include <algorithm>
#include <stdexcept>

namespace storetest {

namespace {

using db::FieldDef;

// The register as the first releases had it; later fields were added after these.
std::vector<FieldDef> bforgBase() {
    std::vector<FieldDef> f = {FieldDef::number("sszam", 6), FieldDef::text("ukod", 3), FieldDef::text("ubnev", 50),
                               FieldDef::text("bkod", 10),   FieldDef::date("datum"),   FieldDef::text("megn", 100),
                               FieldDef::text("igaz", 15)};
    // Three fields per name: "kesz" gives kesz, keszukod and keszdat. With 7 fields before the
    // loop and 3 after it the base has 28; version 103 brings it to 31 and 113 to 39.
    for (const char* st : {"kesz", "ell", "elk", "nyugta", "hiba", "javit"}) {
        f.push_back(FieldDef::logical(st));
        f.push_back(FieldDef::text(std::string(st) + "ukod", 3));
        f.push_back(FieldDef::date(std::string(st) + "dat"));
    }
    f.push_back(FieldDef::logical("ny"));
    f.push_back(FieldDef::text("nyukod", 3));
    f.push_back(FieldDef::date("nydat"));
    return f;
}

// Blanks out function names, literals and punctuation, so that the words left must be field names:
// UPPER(cnev) leaves cnev. A schema tag using another function or literal needs it added to the
// list below, or the tag is silently dropped.
bool hasFields(const std::vector<FieldDef>& fields, const std::string& expression) {
    // The tags of the old releases were those of today whose fields existed.
    std::string e = expression;
    for (const char* word : {"UPPER", "DTOC", "IIF", "\"2\"", "\"1\""}) {
        const std::string w = word;
        for (size_t at; (at = e.find(w)) != std::string::npos;) e.replace(at, w.size(), std::string(w.size(), ' '));
    }
    for (char& ch : e)
        if (ch == '(' || ch == ')' || ch == '+' || ch == ',') ch = ' ';
    size_t at = 0;
    // Trailing blanks leave `at` at the end, so `end` equals `at` and no empty name is looked up.
    while (at < e.size()) {
        while (at < e.size() && e[at] == ' ') ++at;
        size_t end = e.find(' ', at);
        if (end == std::string::npos) end = e.size();
        if (end > at) {
            std::string name = e.substr(at, end - at);
            if (std::none_of(fields.begin(), fields.end(), [&](const FieldDef& f) { return f.name == name; }))
                return false;
        }
        at = end;
    }
    return true;
}

}  // namespace

void writeOldDataSet(const std::string& folder, const std::string& version) {
    // Checked before anything is written, so an unknown version leaves the folder untouched.
    if (version != "102" && version != "103" && version != "113")
        throw std::invalid_argument("no layout for version " + version);
    const bool v102 = version == "102";
    const bool v113 = version == "113";

    std::vector<FieldDef> bforg = bforgBase();
    if (!v102) {
        bforg.push_back(FieldDef::text("nyment", v113 ? 254 : 100));
        bforg.push_back(FieldDef::number("kovsszam", 6));
        bforg.push_back(FieldDef::number("elsszam", 6));
    }
    if (v113) {
        // "nemkelluko" is cut to ten characters, the longest name a DBF field can have.
        for (const auto& f : {FieldDef::logical("posta"), FieldDef::text("postaukod", 3), FieldDef::date("postadat"),
                              FieldDef::memo("megj"), FieldDef::logical("nemkell"), FieldDef::text("nemkelluko", 3),
                              FieldDef::date("nemkelldat"), FieldDef::text("bevment", 254)})
            bforg.push_back(f);
    }
    std::vector<FieldDef> kodok = {FieldDef::number("fsszam", 6)};
    if (v113) {
        kodok.push_back(FieldDef::text("knyment", 100));
        kodok.push_back(FieldDef::text("kbevment", 100));
    }

    // The folder is joined to file names as it stands, so it must end in a slash.
    db::createContainer(folder + "dbbev.dbc");
    db::Session s;
    s.openContainer(folder + "dbbev.dbc");
    {
        db::Cursor& c = s.create(folder + "cegall2.dbf", store::cegall2().fields);
        c.append();
        c.replace({{"cverzio", version}, {"belep", 0.0}, {"bdat", db::Date{2019, 5, 2}}});
        s.close("cegall2");
    }
    for (const auto& t : store::dataSetTables()) {
        std::vector<FieldDef> fields = t.name == "bforg" ? bforg : t.name == "kodok" ? kodok : t.fields;
        // Works on a copy of the schema's list and relies on sszam2 being its last field.
        if (v102 && t.name == "mbforg") fields.pop_back();   // sszam2 came with 103
        std::vector<db::TagDef> tags;
        for (const auto& tag : t.tags)
            if (hasFields(fields, tag.expression)) tags.push_back(tag);
        db::Cursor& c = s.create(folder + t.name + ".dbf", fields, tags);
        if (t.name == "kodok") {
            c.append();
            c.replace("fsszam", 1.0);
        }
        s.close(t.name);
        s.addToContainer(t.name);
    }
}

}  // namespace storetest
