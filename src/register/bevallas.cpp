/*
 * Carries a stored return into the values the form edits and keeps the form's tax-type list in a
 * scratch table. openRecordTables has to run first: the look-ups, loadReturn and the list's fill
 * methods reach tables by alias and count on the orders set there. The cursors belong to the
 * session and are shared, so a look-up moves the row for everybody using that alias. The second
 * aliases bforg1 and adonem1 give a cursor that can move without disturbing the first.
 */
#include "register/bevallas.h"

namespace reg {

// The position here must equal the value in enum Status: elk is 2, so status[elk] is filled from
// the third entry. Reordering one means reordering the other.
const std::array<StatusDef, kStatusCount>& statuses() {
    static const std::array<StatusDef, kStatusCount> defs = {{
        {"kesz", "keszdat", "keszukod", QStringLiteral("Elkészítve:")},
        {"ell", "elldat", "ellukod", QStringLiteral("Ellenőrizve:")},
        {"elk", "elkdat", "elkukod", QStringLiteral("Elküldve:")},
        {"nyugta", "nyugtadat", "nyugtaukod", QStringLiteral("Nyugta érkezett:")},
        {"hiba", "hibadat", "hibaukod", QStringLiteral("Hibaüzenet:")},
        {"javit", "javitdat", "javitukod", QStringLiteral("Hiba javítva:")},
        {"ny", "nydat", "nyukod", QStringLiteral("NY-es küldve:")},
        {"posta", "postadat", "postaukod", QStringLiteral("Postázva / szemé-\nlyesen beadva:")},
        {"nemkell", "nemkelldat", "nemkelluko", QStringLiteral("Nem kell elküldeni:")},
    }};
    return defs;
}

// Leading blanks stay. "A1" stored in a field of four goes from n = 4 to n = 2, and a field of
// blanks alone gives an empty string.
QString fieldText(const db::Cursor& c, std::string_view field) {
    QString t = QString::fromStdString(c.text(field));
    qsizetype n = t.size();
    while (n > 0 && t.at(n - 1) == QLatin1Char(' '))
        --n;
    t.truncate(n);
    return t;
}

std::string str(const QString& s) {
    return s.toStdString();
}

namespace {

// A blank code is refused before the seek, so the cursor keeps its old row; callers must test the
// result before they read from it.
bool seekCode(db::Cursor& c, const QString& code) {
    // A code longer than the key cannot be stored, so it names nothing.
    return !code.trimmed().isEmpty() && c.seek(str(code));
}

}  // namespace

bool findClient(db::Session& s, const QString& ukod) {
    return seekCode(s.cursor("ugyfel"), ukod);
}

bool findReturnType(db::Session& s, const QString& bkod) {
    return seekCode(s.cursor("bevall"), bkod);
}

bool findClerk(db::Session& s, const QString& kod) {
    return seekCode(s.cursor("ugyint"), kod);
}

// Zero and negative numbers are refused without moving the cursor; the index key is numeric, hence
// the double.
bool findReturn(db::Cursor& bforg, int sszam) {
    return sszam > 0 && bforg.seek(static_cast<double>(sszam));
}

void openRecordTables(db::Session& s, const std::string& dataFolder) {
    struct Open {
        const char* table;
        const char* alias;
        const char* tag;
    };
    static const Open opens[] = {
        {"bforg", "bforg", "sszam"},   {"bforg", "bforg1", "sszam"},        {"bforgan", "bforgan", "sszam"},
        {"ugyfel", "ugyfel", "ukod"},  {"bevall", "bevall", "bkod"},        {"adonem", "adonem", "ankod"},
        {"adonem", "adonem1", "ankod"}, {"ugyint", "ugyint", "ugyintkod"}, {"kodok", "kodok", ""},
    };
    // The table name is joined straight to dataFolder, which therefore has to end in a separator.
    for (const Open& o : opens) {
        db::Cursor& c = s.open(dataFolder + o.table, db::OpenMode::Shared, o.alias);
        c.setOrder(o.tag);
    }
}

AdonemLista::AdonemLista(db::Session& s, const std::string& programFolder) : s_(s) {
    file_ = db::scratchName(programFolder, "tabla");
    // add cuts its texts to the widths given here, 3 and 100, so the two places change together.
    s_.create(file_,
              {db::FieldDef::logical("anvan"), db::FieldDef::text("ankod", 3), db::FieldDef::text("annev", 100)},
              {}, "tabla");
}

AdonemLista::~AdonemLista() {
    // The table must be closed before its file is removed. Nothing may be thrown out of a
    // destructor, as that would end the program.
    try {
        if (s_.isOpen("tabla"))
            s_.close("tabla");
        db::removeTable(file_);
    } catch (const std::exception&) {
        // A scratch table that cannot be removed now is only a stray file; nothing depends on it.
    }
}

db::Cursor& AdonemLista::tabla() const {
    return s_.cursor("tabla");
}

// Walks the shared `tabla` cursor to its end, so a caller that needs the current row has to return
// to it; contains has the same effect.
std::vector<AdonemSor> AdonemLista::rows() const {
    std::vector<AdonemSor> out;
    db::Cursor& t = tabla();
    for (bool on = t.goTop(); on; on = t.skip())
        out.push_back({t.recno(), t.logical("anvan"), fieldText(t, "ankod"), fieldText(t, "annev")});
    return out;
}

bool AdonemLista::contains(const QString& ankod) const {
    const QString want = ankod.trimmed();
    for (const AdonemSor& r : rows())
        if (r.ankod == want)
            return true;
    return false;
}

void AdonemLista::add(const QString& ankod, const QString& annev) {
    tabla().append({{"anvan", false}, {"ankod", str(ankod.left(3))}, {"annev", str(annev.left(100))}});
}

void AdonemLista::remove(uint32_t recno) {
    db::Cursor& t = tabla();
    // A number kept from an earlier rows() may name a row already removed; a second removal does
    // nothing.
    if (t.go(recno) && !t.deleted())
        t.deleteRecord();
}

void AdonemLista::clear() {
    tabla().zap();
}

QString AdonemLista::nameOf(const QString& ankod) const {
    db::Cursor& a = s_.cursor("adonem1");
    return seekCode(a, ankod) ? fieldText(a, "annev") : QString();
}

void AdonemLista::fillFromReturnType(const QString& bkod) {
    clear();
    const QString want = bkod.trimmed();
    db::Cursor& a = s_.cursor("adonem1");
    // bkod is not the order's key, so the whole table is read; the ankod order of adonem1 makes
    // the codes arrive sorted.
    for (bool on = a.goTop(); on; on = a.skip()) {
        if (fieldText(a, "bkod") != want)
            continue;
        const QString code = fieldText(a, "ankod");
        // A code met twice is listed once, with the name from its first row.
        if (!contains(code))
            add(code, fieldText(a, "annev"));
    }
    tabla().goTop();
}

void AdonemLista::fillFromReturn(int sszam) {
    db::Cursor& an = s_.cursor("bforgan");
    // In sszam order the rows of one return stand together. With keys 4, 7, 7, 9 and sszam 7, the
    // seek lands on the first 7, two rows are added and 9 ends the walk. The list is not emptied
    // first, so the rows join whatever it holds.
    for (bool on = an.seek(static_cast<double>(sszam)); on; on = an.skip()) {
        if (static_cast<int>(an.number("sszam")) != sszam)
            break;
        const QString code = fieldText(an, "ankod");
        add(code, nameOf(code));
    }
    tabla().goTop();
}

void loadReturn(db::Session& s, Bevallas& b) {
    db::Cursor& r = s.cursor("bforg");
    b.sszam = static_cast<int>(r.number("sszam"));
    b.datum = r.date("datum");
    b.ukod = fieldText(r, "ukod");
    b.bkod = fieldText(r, "bkod");
    b.megn = fieldText(r, "megn");
    b.igaz = fieldText(r, "igaz");
    b.nyment = fieldText(r, "nyment");
    b.bevment = fieldText(r, "bevment");
    b.kovsszam = b.kovsszam0 = static_cast<int>(r.number("kovsszam"));
    b.elsszam = b.elsszam0 = static_cast<int>(r.number("elsszam"));
    // Unlike the other texts, megj keeps its trailing blanks.
    b.megj = QString::fromStdString(r.text("megj"));
    // A code that its table no longer has leaves the name empty instead of failing the load.
    b.unev = findClient(s, b.ukod) ? fieldText(s.cursor("ugyfel"), "unev") : QString();
    b.btipus = findReturnType(s, b.bkod) ? fieldText(s.cursor("bevall"), "btipus") : QString();
    for (int i = 0; i < kStatusCount; ++i) {
        const StatusDef& d = statuses()[i];
        StatusValue& v = b.status[i];
        v.on = r.logical(d.flag);
        v.dat = r.date(d.date);
        v.ukod = fieldText(r, d.clerk);
        v.unev = findClerk(s, v.ukod) ? fieldText(s.cursor("ugyint"), "ugyintnev") : QString();
    }
    // Reads the status filled by the loop above, so it has to follow it; without elk the stored
    // m2m is not taken over.
    b.m2m = b.status[elk].on ? fieldText(r, "m2m") : QString();
    b.ujrek = false;
}

}  // namespace reg
