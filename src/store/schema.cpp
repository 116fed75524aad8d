/*
 * Defines the program's tables in code: their fields, tags and first rows. The data set's tables
 * are built once into one list, whose order is also the order in which the reindex works; cegall2,
 * ceg and beall stand apart from it, and the lookup by name searches both. The container order and
 * the entry's index files are separate lists of names, so a new or renamed table has to be entered
 * there by hand.
 */
#include "store/schema.h"

#include <algorithm>

namespace store {

namespace {

using db::FieldDef;
using db::TagDef;

FieldDef C(const char* name, int width) { return FieldDef::text(name, width); }
// Without a third argument the field holds whole numbers.
FieldDef N(const char* name, int width, int decimals = 0) { return FieldDef::number(name, width, decimals); }
FieldDef L(const char* name) { return FieldDef::logical(name); }
FieldDef D(const char* name) { return FieldDef::date(name); }
FieldDef M(const char* name) { return FieldDef::memo(name); }

// A status flag sorts unset returns first, then by the status date.
TagDef statusTag(const std::string& flag, const std::string& date) {
    // For kesz and keszdat this gives IIF(kesz,"2","1")+DTOC(keszdat)+bkod+ukod. The tag takes the
    // flag field's own name, and rows with the same flag and date are ordered by bkod, then ukod.
    return {flag, "IIF(" + flag + ",\"2\",\"1\")+DTOC(" + date + ")+bkod+ukod"};
}

std::vector<TableDef> buildTables() {
    std::vector<TableDef> t;
    // Each entry gives name, fields and tags, then a fourth list that only kodok fills. Tags built
    // with UPPER need an upper-case search text, or the key is not found.
    t.push_back({"bevall",
                 {C("bkod", 10), C("btipus", 15), M("bnev"), C("brnev", 100)},
                 {{"bkod", "bkod"}, {"nagynev", "UPPER(brnev)"}},
                 {}});
    t.push_back({"adonem",
                 {C("ankod", 3), C("annev", 100), C("bkod", 10)},
                 {{"ankod", "ankod"}, {"nagynev", "UPPER(annev)"}},
                 {}});
    t.push_back({"gyak",
                 {C("gyakkod", 5), C("ankod", 3), C("gynev", 100), N("gytip", 1), N("bnap", 2)},
                 {{"gyakkod", "gyakkod"}, {"ankod", "ankod"}},
                 {}});
    // DTOC turns the date into text so that it can be joined with gyakkod. The two joined tags
    // hold the same parts in opposite order: one groups by day, the other by code.
    t.push_back({"gynap",
                 {C("gyakkod", 5), D("gydat")},
                 {{"gyakkod", "gyakkod"},
                  {"gydat", "gydat"},
                  {"gydatkod", "DTOC(gydat)+gyakkod"},
                  {"gykoddat", "gyakkod+DTOC(gydat)"}},
                 {}});
    t.push_back({"unnepn", {D("unap")}, {{"unap", "unap"}}, {}});
    t.push_back({"munkan", {D("mnap")}, {{"mnap", "mnap"}}, {}});
    t.push_back({"ugyint",
                 {C("ugyintkod", 3), C("ugyintnev", 50), C("ugyintasz", 10), C("ugyinttaj", 9)},
                 {{"ugyintkod", "ugyintkod"}, {"nagynev", "UPPER(ugyintnev)"}},
                 {}});
    t.push_back({"ugyfel",
                 {C("ukod", 3), C("unev", 100), C("uasz", 11), C("ukapu", 15)},
                 {{"ukod", "ukod"}, {"nagynev", "UPPER(unev)"}},
                 {}});
    // Both fields have fixed widths, so the joined key is always 3 + 5 = 8 characters and two
    // different pairs cannot give the same key.
    t.push_back({"ugyak",
                 {C("ukod", 3), C("gyakkod", 5)},
                 {{"ukod", "ukod"}, {"gyakkod", "gyakkod"}, {"ugyakkod", "ukod+gyakkod"}},
                 {}});

    // Nine status groups repeat one pattern: a logical flag, a three-character code and a date.
    // The code field of nemkell is spelled nemkelluko because a dbf field name holds ten
    // characters at most. The first eight tags are plain or joined sort orders and the nine status
    // tags follow; the reindex counts on the position of the eighth for its progress bar.
    TableDef bforg{"bforg",
                   {N("sszam", 6),      C("ukod", 3),        C("ubnev", 50),      C("bkod", 10),
                    D("datum"),         C("megn", 100),      C("igaz", 15),       L("kesz"),
                    C("keszukod", 3),   D("keszdat"),        L("ell"),            C("ellukod", 3),
                    D("elldat"),        L("elk"),            C("elkukod", 3),     D("elkdat"),
                    L("nyugta"),        C("nyugtaukod", 3),  D("nyugtadat"),      C("m2m", 30),
                    L("hiba"),          C("hibaukod", 3),    D("hibadat"),        L("javit"),
                    C("javitukod", 3),  D("javitdat"),       L("ny"),             C("nyukod", 3),
                    D("nydat"),         L("posta"),          C("postaukod", 3),   D("postadat"),
                    L("nemkell"),       C("nemkelluko", 3),  D("nemkelldat"),     C("nyment", 254),
                    C("bevment", 254),  N("kovsszam", 6),    N("elsszam", 6),     M("megj")},
                   {{"sszam", "sszam"},
                    {"ukod", "ukod+DTOC(datum)+bkod"},
                    {"nagynev", "UPPER(ubnev)+DTOC(datum)+bkod"},
                    {"nevbd", "UPPER(ubnev)+bkod+DTOC(datum)"},
                    {"bkod", "bkod+DTOC(datum)+UPPER(ubnev)"},
                    {"bkodud", "bkod+UPPER(ubnev)+DTOC(datum)"},
                    {"datum", "DTOC(datum)+bkod+UPPER(ubnev)"},
                    {"datumud", "DTOC(datum)+UPPER(ubnev)+bkod"},
                    statusTag("kesz", "keszdat"),
                    statusTag("ell", "elldat"),
                    statusTag("elk", "elkdat"),
                    statusTag("nyugta", "nyugtadat"),
                    statusTag("hiba", "hibadat"),
                    statusTag("javit", "javitdat"),
                    statusTag("ny", "nydat"),
                    statusTag("posta", "postadat"),
                    statusTag("nemkell", "nemkelldat")},
                   {}};
    // Pushed as a copy, so bforg stays intact for the lookup of its tags below.
    t.push_back(bforg);

    t.push_back({"bforgan", {N("sszam", 6), C("ankod", 3)}, {{"sszam", "sszam"}, {"ankod", "ankod"}}, {}});
    // The only table of the data set without tags, so the reindex opens and closes it without
    // building anything.
    t.push_back({"kodok",
                 {N("fsszam", 6), C("knyment", 100), C("kbevment", 100)},
                 {},
                 {{"fsszam", 1.0}}});

    // Copies a tag of bforg by name, so that both tables sort by the same expression. An unknown
    // name gives an empty TagDef without any error. The receiving table must have every field the
    // expression names; mbforg lacks the status fields, so the status tags cannot be borrowed for
    // it.
    auto bforgTag = [&](const char* name) {
        for (const auto& tag : bforg.tags)
            if (tag.name == name) return tag;
        return TagDef{};
    };
    t.push_back({"mbforg",
                 {N("sszam", 6), C("ukod", 3), C("ubnev", 50), C("bkod", 10), D("datum"), C("megn", 100),
                  N("sszam2", 6)},
                 {bforgTag("sszam"), bforgTag("ukod"), bforgTag("nagynev"), bforgTag("bkod"), bforgTag("datum")},
                 {}});
    t.push_back({"mbforgan", {N("sszam", 6), C("ankod", 3)}, {{"sszam", "sszam"}, {"ankod", "ankod"}}, {}});
    return t;
}

std::string lower(std::string_view s) {
    std::string out(s);
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which
    // accented letters can give as plain char.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

}  // namespace

const std::vector<TableDef>& dataSetTables() {
    // Built at the first call and kept until the program ends, so references and pointers into the
    // list stay valid.
    static const std::vector<TableDef> tables = buildTables();
    return tables;
}

const TableDef& cegall2() {
    static const TableDef t{"cegall2", {C("cverzio", 3), N("belep", 2), D("bdat")}, {}, {}};
    return t;
}

// pcver has to fit the three characters of cverzio.
Row cegall2Seed(const std::string& pcver, const db::Date& today) {
    return {{"cverzio", pcver}, {"belep", 0.0}, {"bdat", today}};
}

const TableDef& ceg() {
    static const TableDef t{"ceg",
                            {C("ckod", 3), C("cnev", 60), C("cirszam", 4), C("cvaros", 50), C("ccim", 50),
                             N("aktev", 4), C("aktid", 2)},
                            {{"nagynev", "UPPER(cnev)"}, {"ckod", "ckod"}},
                            {}};
    return t;
}

// cirszam, cvaros and ccim are not named, so they keep what the appended row holds.
Row cegSeed(int year) {
    return {{"ckod", std::string("999")},
            {"cnev", std::string("MINTA törzsadatok átvételéhez")},
            {"aktev", static_cast<double>(year)},
            {"aktid", std::string("01")}};
}

// novel and figyel are defined a second time in upgradeBeall; type and width have to agree, or new
// and upgraded tables differ.
const TableDef& beall() {
    static const TableDef t{"beall",
                            {C("meghajt", 2), C("verzio", 3), L("modkell"), C("mentm", 30), N("mentpr", 1),
                             C("cegkod", 3), N("novel", 4, 2), L("figyel")},
                            {},
                            {}};
    return t;
}

// novel 1 and figyel true are also what upgradeBeall writes into an older table, so both kinds
// start alike.
Row beallSeed(const std::string& pcver) {
    return {{"meghajt", std::string("A:")}, {"verzio", pcver},       {"modkell", false},
            {"mentm", std::string("C:\\MENTBEV")}, {"mentpr", 4.0}, {"cegkod", std::string()},
            {"novel", 1.0},                  {"figyel", true}};
}

// Only the wanted name is lowered, so "BFORG" finds bforg, but the names in the definitions
// themselves have to be in lower case. An unknown name gives nullptr.
const TableDef* findTable(std::string_view name) {
    const std::string want = lower(name);
    for (const auto& t : dataSetTables())
        if (t.name == want) return &t;
    for (const TableDef* t : {&cegall2(), &ceg(), &beall()})
        if (t->name == want) return t;
    return nullptr;
}

// For callers that cannot go on without the table: an unknown name throws instead of giving
// nullptr.
const TableDef& table(std::string_view name) {
    if (const TableDef* t = findTable(name)) return *t;
    throw db::Error(db::ErrorCode::BadArgument, "", "Ismeretlen tábla: " + std::string(name));
}

// Holds the same fourteen tables as the data set list, but with kodok last instead of before
// mbforg. The reindex also moves its bar by positions in this list.
const std::vector<std::string>& containerOrder() {
    static const std::vector<std::string> order = {"bevall", "adonem", "gyak",    "gynap",  "unnepn",
                                                   "munkan", "ugyint", "ugyfel",  "ugyak",  "bforg",
                                                   "bforgan", "mbforg", "mbforgan", "kodok"};
    return order;
}

// Eleven files: kodok has no tags, and mbforg and mbforgan are not listed although they have some.
const std::vector<std::string>& entryIndexFiles() {
    static const std::vector<std::string> files = {"bevall.cdx", "adonem.cdx", "gyak.cdx",   "gynap.cdx",
                                                   "unnepn.cdx", "munkan.cdx", "ugyint.cdx", "ugyfel.cdx",
                                                   "ugyak.cdx",  "bforg.cdx",  "bforgan.cdx"};
    return files;
}

// With the present layouts this gives 45, of which bforg has 17. The two tags of ceg are not
// counted.
int dataSetTagCount() {
    int n = 0;
    for (const auto& t : dataSetTables()) n += static_cast<int>(t.tags.size());
    return n;
}

}  // namespace store
