/*
 * Turns the values of the filter panel into a row test for a table and into the texts that
 * describe that test. apply is the entry for a screen: it builds the condition, sets it on the
 * table, stores the range text in the global feltet and, where statuses count, makes the two
 * header texts. The status table drives both the condition and the second header text, and its
 * index is also the index into the yes and no arrays of Szures. riport stands apart and depends on
 * the order tag and the clerk-names box alone.
 */
#include "register/szures.h"

#include <algorithm>
#include <memory>
#include <string>

#include "ui/globals.h"

namespace reg {

namespace {

// Blanks go from both ends, so the default lower bound of ten blanks becomes an empty string,
// which compareCodes treats as blanks again.
std::string trimmed(const QString& s) {
    return s.trimmed().toStdString();
}

QString dateText(const db::Date& d) {
    return QString::fromStdString(d.text());
}

QString quoted(const std::string& s) {
    return QLatin1Char('"') + QString::fromStdString(s) + QLatin1Char('"');
}

}  // namespace

// The position of an entry is its pair number everywhere, so the entries can't be reordered
// without moving the meaning of yes[i] and no[i] too. The fields are flag, the two box names, the
// two captions and the two header wordings.
const std::array<StatusPair, kStatusPairs>& statusPairs() {
    static const std::array<StatusPair, kStatusPairs> pairs{{
        {"kesz", "kesz1", "kesz2", QStringLiteral("Elkészítve"), QStringLiteral("Nincs elkészítve"),
         QStringLiteral("Elkészítve"), QStringLiteral("Nincs elkészítve")},
        {"ell", "ell1", "ell2", QStringLiteral("Ellenőrizve"), QStringLiteral("Nincs ellenőrizve"),
         QStringLiteral("Ellenőrizve"), QStringLiteral("Nincs ellenőrizve")},
        {"elk", "elk1", "elk2", QStringLiteral("Elküldve"), QStringLiteral("Nincs elküldve"),
         QStringLiteral("Elküldve"), QStringLiteral("Nincs elküldve")},
        {"nyugta", "nyugta1", "nyugta2", QStringLiteral("Nyugta"), QStringLiteral("Nincs nyugta"),
         QStringLiteral("Nyugta"), QStringLiteral("Nincs nyugta")},
        {"hiba", "hibas1", "hibas2", QStringLiteral("Hibás"), QStringLiteral("Nem hibás"),
         QStringLiteral("Hibás"), QStringLiteral("Nem hibás")},
        {"javit", "javit1", "javit2", QStringLiteral("Javítva"), QStringLiteral("Nincs javítva"),
         QStringLiteral("Javítva"), QStringLiteral("Nincs javítva")},
        {"ny", "ny1", "ny2", QStringLiteral("Ny-es"), QStringLiteral("Nem Ny-es"),
         QStringLiteral("NY-es bevallás"), QStringLiteral("Nem NY-es bevallás")},
        {"posta", "posta1", "posta2", QStringLiteral("Postázva"), QStringLiteral("Nincs postázva"),
         QStringLiteral("Postázva/személyesen beadva"), QStringLiteral("Nincs postázva")},
        {"nemkell", "nemkell1", "nemkell2", QStringLiteral("Nem kell elküldeni"),
         QStringLiteral("El kell küldeni"), QStringLiteral("Nem kell elküldeni"), QString()},
    }};
    return pairs;
}

Szures Szures::defaults(int pev) {
    Szures s;
    s.datum1 = {pev, 1, 1};
    s.datum2 = {pev + 1, 12, 31};
    return s;
}

// Example: with yes ticked and no unticked, a click that unticks yes finds the partner off, ticks
// no and returns true. If both were ticked, the same click changes yes alone and returns false.
// Ticking a box never touches the partner.
bool setStatusBox(Szures& s, int pair, bool yesBox, bool ticked) {
    bool& box = yesBox ? s.yes[pair] : s.no[pair];
    bool& partner = yesBox ? s.no[pair] : s.yes[pair];
    box = ticked;
    if (!ticked && !partner) {
        partner = true;
        return true;
    }
    return false;
}

// Returns -1, 0 or 1. "A" and "A  " are equal, because the missing places count as blanks, while
// "AB" against "A" gives 1, since B is greater than a blank. The unsigned cast puts bytes above
// 127 after the ASCII letters instead of before them.
int compareCodes(std::string_view a, std::string_view b) {
    const std::size_t n = std::max(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto ca = static_cast<unsigned char>(i < a.size() ? a[i] : ' ');
        const auto cb = static_cast<unsigned char>(i < b.size() ? b[i] : ' ');
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return 0;
}

// The field numbers are looked up once here, so the returned test doesn't search by name for each
// row. They belong to this table's layout, so the filter must be used on a table with the same
// one.
db::Filter condition(const Szures& s, const db::Cursor& table, bool statuses) {
    struct Status {
        int field;
        bool mustBe;
    };
    struct Bounds {
        double sszam1, sszam2;
        std::string datum1, datum2, bkod1, bkod2, ukod1, ukod2;
        int fSszam, fDatum, fBkod, fUkod;
        std::vector<Status> status;
    };
    // The returned function holds this block through a shared pointer, so copies of the filter
    // share one set of bounds and it lives as long as the last of them.
    auto b = std::make_shared<Bounds>();
    b->sszam1 = s.sszam1;
    b->sszam2 = s.sszam2;
    b->datum1 = s.datum1.text();
    b->datum2 = s.datum2.text();
    b->bkod1 = trimmed(s.bkod1);
    b->bkod2 = trimmed(s.bkod2);
    b->ukod1 = trimmed(s.ukod1);
    b->ukod2 = trimmed(s.ukod2);
    // A missing field throws here, while the condition is being built, and not later in the middle
    // of a scan.
    auto field = [&](const char* name) {
        const int i = table.fieldIndex(name);
        if (i < 0)
            throw db::Error(db::ErrorCode::BadArgument, table.path(), std::string("nincs ilyen mező: ") + name);
        return i;
    };
    b->fSszam = field("sszam");
    b->fDatum = field("datum");
    b->fBkod = field("bkod");
    b->fUkod = field("ukod");
    // A pair with both boxes in the same state restricts nothing and its field isn't even looked
    // up. With only yes ticked the field must be true, with only no ticked it must be false.
    if (statuses) {
        for (int i = 0; i < kStatusPairs; ++i)
            if (s.yes[i] != s.no[i])
                b->status.push_back({field(statusPairs()[i].flag), s.yes[i]});
    }
    // All bounds are inclusive, and the first failed test rejects the row.
    return [b](const db::Record& r) {
        const double sszam = r.number(b->fSszam);
        if (sszam < b->sszam1 || sszam > b->sszam2)
            return false;
        const std::string datum = r.date(b->fDatum).text();
        if (datum < b->datum1 || datum > b->datum2)
            return false;
        const std::string bkod = r.text(b->fBkod);
        if (compareCodes(b->bkod1, bkod) > 0 || compareCodes(bkod, b->bkod2) > 0)
            return false;
        // An empty upper bound counts as blanks, so it lets only blank codes through; "zzz" is
        // what leaves the range open for ordinary letters and digits.
        const std::string ukod = r.text(b->fUkod);
        if (compareCodes(b->ukod1, ukod) > 0 || compareCodes(ukod, b->ukod2) > 0)
            return false;
        for (const Status& st : b->status)
            if (r.logical(st.field) != st.mustBe)
                return false;
        return true;
    };
}

// The two numbers are filled in first. The six texts then go in through one call, so a percent
// sign inside a typed code isn't taken for another placeholder. The statuses aren't part of this
// text.
QString feltet(const Szures& s) {
    return QStringLiteral("sszam>=%1 AND sszam<=%2 AND DTOC(datum)>=%3 AND DTOC(datum)<=%4 AND "
                          "bkod>=%5 AND bkod<=%6 AND ukod>=%7 AND ukod<=%8")
        .arg(s.sszam1)
        .arg(s.sszam2)
        .arg(quoted(s.datum1.text()), quoted(s.datum2.text()), quoted(trimmed(s.bkod1)),
             quoted(trimmed(s.bkod2)), quoted(trimmed(s.ukod1)), quoted(trimmed(s.ukod2)));
}

// A range still at its widest default is left out; the dates are always written. Serials 1 to
// 999999 add nothing, but 5 to 999999 adds "Sorszám: 5 - 999999" and a gap of five blanks.
QString feltszov(const Szures& s) {
    const QString gap(5, u' ');
    QString t;
    if (!(s.sszam1 == 1 && s.sszam2 == 999999))
        t += QStringLiteral("Sorszám: ") + QString::number(s.sszam1) + QStringLiteral(" - ") +
             QString::number(s.sszam2) + gap;
    t += QStringLiteral("Dátum: ") + dateText(s.datum1) + QStringLiteral(" - ") + dateText(s.datum2);
    if (!(s.bkod1.trimmed().isEmpty() && s.bkod2 == QLatin1String("zzzzzzzzzz")))
        t += gap + QStringLiteral("Bevallás: ") + s.bkod1.trimmed() + QStringLiteral(" - ") + s.bkod2.trimmed();
    if (!(s.ukod1.trimmed().isEmpty() && s.ukod2 == QLatin1String("zzz")))
        t += gap + QStringLiteral("Ügyfél: ") + s.ukod1.trimmed() + QStringLiteral(" - ") + s.ukod2.trimmed();
    return t;
}

// Only a pair with exactly one box ticked contributes. With just the "kesz" pair set to yes the
// text is "Állapot:", three blanks, "Elkészítve" and the gap. "nemkell" set to no filters rows but
// adds no words, and if nothing was added the heading is omitted as well.
QString feltszov2(const Szures& s) {
    const QString gap(5, u' ');
    QString t;
    for (int i = 0; i < kStatusPairs; ++i) {
        const StatusPair& p = statusPairs()[i];
        if (s.yes[i] && !s.no[i])
            t += p.yesWords + gap;
        else if (!s.yes[i] && s.no[i] && !p.noWords.isEmpty())
            t += p.noWords + gap;
    }
    if (!t.trimmed().isEmpty())
        t = QStringLiteral("Állapot:") + QString(3, u' ') + t;
    return t;
}

// condition comes first because it can throw: then neither the table's filter nor the global text
// has changed. Without statuses both header texts stay empty.
Applied apply(const Szures& s, db::Cursor& table, bool statuses) {
    Applied a;
    a.filter = condition(s, table, statuses);
    table.setFilter(a.filter);
    ui::g().feltet = feltet(s);
    if (statuses) {
        a.feltszov = feltszov(s);
        a.feltszov2 = feltszov2(s);
    }
    return a;
}

// The tag is lowered first, so "DATUM" and "datum" choose alike; with the clerk names on, both
// give "bforgd2". A tag outside the three pairs, such as "sszam" or an empty one, falls back to
// "bforg".
QString riport(std::string_view order, bool unev) {
    std::string tag(order);
    std::transform(tag.begin(), tag.end(), tag.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    QString name = QStringLiteral("bforg");
    if (tag == "nagynev" || tag == "nevbd")
        name = QStringLiteral("bforgu");
    else if (tag == "bkod" || tag == "bkodud")
        name = QStringLiteral("bforgb");
    else if (tag == "datum" || tag == "datumud")
        name = QStringLiteral("bforgd");
    return unev ? name + QLatin1Char('2') : name;
}

}  // namespace reg
