/*
 * Turns a JSON layout file into the Layout that the engine paints from. load() finds the file and
 * passes its bytes to parse(), which works downwards through parseBand(), parseItem() and
 * parseText(). These helpers throw Bad at the first mistake they meet, and parse() turns it into
 * message lines, so a caller gets either a layout or an error. unknownNames() is a separate step,
 * because names can be checked only against a particular source.
 */
#include "reports/layout.h"
#include "reports/report.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <set>

#include "db/db.h"

namespace reports {

namespace {

// Carries the reason for refusing a layout from any depth of the parsing up to parse(), where it
// becomes the third line of the message.
struct Bad {
    QString why;
};

// Cuts a text into literals and references in one pass. "Page {#page}: {code:mask=99-9}" gives the
// literal "Page ", the page number, the literal ": " and the value "code" with the mask "99-9". An
// empty text gives no parts.
std::vector<Part> parseText(const QString& text) {
    std::vector<Part> parts;
    QString literal;
    // Has to run before a reference is pushed and once more at the end, or the parts would lose
    // their order or the last literal. Empty literals are dropped, so "{a}{b}" gives two parts.
    auto flush = [&] {
        if (!literal.isEmpty())
            parts.push_back({Part::literal, literal, {}, {}});
        literal.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // Two opening braces stand for one printed brace. A closing brace outside a reference is
        // plain text and needs no doubling.
        if (c == u'{' && i + 1 < text.size() && text[i + 1] == u'{') {
            literal += c;
            ++i;
            continue;
        }
        if (c != u'{') {
            literal += c;
            continue;
        }
        // The nearest closing brace ends the reference, so a mask cannot contain one.
        const qsizetype end = text.indexOf(u'}', i);
        if (end < 0)
            throw Bad{QStringLiteral("Lezáratlan mezőhivatkozás: ") + text};
        QString inner = text.mid(i + 1, end - i - 1).trimmed();
        i = end;
        flush();
        Part p;
        // Only the first colon separates the name from the format; later ones stay in the mask.
        const qsizetype colon = inner.indexOf(u':');
        if (colon >= 0) {
            const QString format = inner.mid(colon + 1).trimmed();
            inner = inner.left(colon).trimmed();
            if (!format.startsWith(QStringLiteral("mask=")))
                throw Bad{QStringLiteral("Ismeretlen formátum: ") + format};
            // Skips the five characters of "mask=".
            p.mask = format.mid(5);
        }
        if (inner.isEmpty())
            throw Bad{QStringLiteral("Üres mezőhivatkozás: ") + text};
        if (inner.startsWith(u'#')) {
            static const std::pair<const char*, Part::Kind> specials[] = {
                {"#page", Part::page}, {"#date", Part::today}, {"#rows", Part::rows},
                {"#lines", Part::lines}, {"#group", Part::group}};
            bool known = false;
            for (const auto& [n, k] : specials)
                if (inner == QLatin1String(n)) {
                    p.kind = k;
                    known = true;
                }
            if (!known)
                throw Bad{QStringLiteral("Ismeretlen belső érték: ") + inner};
        } else {
            p.kind = Part::value;
            // Names are lowered here and in the "when" key, so the layout may write them in any
            // case; the source is asked for the lowered form.
            p.name = inner.toLower().toStdString();
        }
        parts.push_back(std::move(p));
    }
    flush();
    return parts;
}

// A missing key gives the fallback, or an error when it is required. A key that is present must
// hold a JSON number of at least 0: the string "5" and the number -1 are both refused, whatever
// the fallback.
double number(const QJsonObject& o, const char* key, double fallback, bool required = false) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined()) {
        if (required)
            throw Bad{QStringLiteral("Hiányzó adat: ") + QLatin1String(key)};
        return fallback;
    }
    if (!v.isDouble() || v.toDouble() < 0)
        throw Bad{QStringLiteral("Hibás szám: ") + QLatin1String(key)};
    return v.toDouble();
}

// Refuses a key that is not in the list, so that a misspelt one is reported instead of quietly
// leaving its default in force. A new key has to be added to the list of its object as well as to
// the code that reads it.
void checkKeys(const QJsonObject& o, std::initializer_list<const char*> allowed, const QString& where) {
    for (auto it = o.begin(); it != o.end(); ++it) {
        bool ok = false;
        for (const char* a : allowed)
            ok = ok || it.key() == QLatin1String(a);
        if (!ok)
            throw Bad{QStringLiteral("Ismeretlen kulcs (") + where + QStringLiteral("): ") + it.key()};
    }
}

// Reads one text or rule. base is the layout's font and bandHeight the height of the band around
// it; both serve as defaults, so the caller must know them first.
Item parseItem(const QJsonValue& v, const QFont& base, double bandHeight) {
    if (!v.isObject())
        throw Bad{QStringLiteral("Egy elem nem objektum.")};
    const QJsonObject o = v.toObject();
    checkKeys(o,
              {"text", "line", "x", "y", "w", "h", "align", "bold", "italic", "size", "wrap", "grow", "when",
               "first", "ifEmpty", "thickness"},
              QStringLiteral("elem"));
    Item it;
    it.line = o.value(QLatin1String("line")).toBool(false);
    if (!it.line && !o.value(QLatin1String("text")).isString())
        throw Bad{QStringLiteral("Egy elemnek nincs szövege.")};
    it.x = number(o, "x", 0);
    it.y = number(o, "y", 0);
    // A text must state its width, even if it states 0 to run to the right margin; a rule may
    // leave it out and gets 0.
    it.w = number(o, "w", 0, !it.line);
    // The default reaches to the bottom of the band: with a band of 10 and y at 4 it is 6. The max
    // keeps it at 0 for an item that starts below the band.
    it.h = number(o, "h", std::max(0.0, bandHeight - it.y));
    it.size = number(o, "size", 0);
    it.thickness = number(o, "thickness", 0.2);
    it.bold = o.value(QLatin1String("bold")).toBool(false);
    it.italic = o.value(QLatin1String("italic")).toBool(false);
    it.wrap = o.value(QLatin1String("wrap")).toBool(false);
    it.grow = o.value(QLatin1String("grow")).toBool(false);
    it.first = o.value(QLatin1String("first")).toBool(false);
    it.ifEmpty = o.value(QLatin1String("ifEmpty")).toString();
    const QString align = o.value(QLatin1String("align")).toString(QStringLiteral("left"));
    if (align == QLatin1String("left"))
        it.align = Qt::AlignLeft;
    else if (align == QLatin1String("right"))
        it.align = Qt::AlignRight;
    else if (align == QLatin1String("center"))
        it.align = Qt::AlignHCenter;
    else
        throw Bad{QStringLiteral("Hibás igazítás: ") + align};
    QString when = o.value(QLatin1String("when")).toString().trimmed();
    // "! Paid" sets whenNot and leaves the name "paid"; the second trim removes the blank after
    // the mark.
    if (when.startsWith(u'!')) {
        it.whenNot = true;
        when = when.mid(1).trimmed();
    }
    it.when = when.toLower().toStdString();
    if (!it.line)
        it.parts = parseText(o.value(QLatin1String("text")).toString());
    // Each item holds its own complete font, so painting needs no lookup. Bold and italic are set
    // from the item alone and do not follow the base font.
    it.font = base;
    if (it.size > 0)
        it.font.setPointSizeF(it.size);
    it.font.setBold(it.bold);
    it.font.setItalic(it.italic);
    return it;
}

// A band that is not in the file comes back with present false and no items. A band that is there
// must give its height, which is read before the items because their default heights depend on it.
Band parseBand(const QJsonObject& bands, const char* key, const QFont& base) {
    Band b;
    const QJsonValue v = bands.value(QLatin1String(key));
    if (v.isUndefined())
        return b;
    if (!v.isObject())
        throw Bad{QStringLiteral("Hibás sáv: ") + QLatin1String(key)};
    const QJsonObject o = v.toObject();
    checkKeys(o, {"height", "repeatHeight", "items", "repeat"}, QLatin1String(key));
    b.present = true;
    b.height = number(o, "height", 0, true);
    b.repeatHeight = number(o, "repeatHeight", 0);
    b.repeat = o.value(QLatin1String("repeat")).toBool(false);
    for (const QJsonValue& item : o.value(QLatin1String("items")).toArray())
        b.items.push_back(parseItem(item, base, b.height));
    return b;
}

// Takes only the names the source has to supply; the page number, date, counts and group text come
// from the engine.
void collect(const std::vector<Part>& parts, std::set<std::string>& names) {
    for (const Part& p : parts)
        if (p.kind == Part::value)
            names.insert(p.name);
}

}  // namespace

// The layout is put into the result only as the last step of the try block, so a mistake found
// halfway leaves the pointer null and the error filled in. The error has three lines: what
// happened, the file name, the reason.
Loaded parse(const QString& name, const QByteArray& text) {
    Loaded result;
    const QString file = name + QStringLiteral(".json");
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) {
        // A syntax error is reported with its position; a well-formed document whose top level is,
        // for example, an array gets the other text.
        result.error = {QStringLiteral("A jelentésminta hibás:"), file,
                        doc.isObject() || err.error != QJsonParseError::NoError
                            ? err.errorString() + QStringLiteral(" (") + QString::number(err.offset) +
                                  QStringLiteral(". karakter)")
                            : QStringLiteral("A minta nem objektum.")};
        return result;
    }
    try {
        const QJsonObject o = doc.object();
        checkKeys(o, {"page", "font", "group", "bands", "comment"}, QStringLiteral("minta"));
        auto layout = std::make_shared<Layout>();
        layout->name = name;
        // A missing "page" or "font" object reads as an empty one, so its defaults apply:
        // portrait, the margins set in Layout, 9 points.
        const QJsonObject page = o.value(QLatin1String("page")).toObject();
        checkKeys(page, {"orientation", "margins"}, QStringLiteral("page"));
        const QString orientation = page.value(QLatin1String("orientation")).toString(QStringLiteral("portrait"));
        if (orientation == QLatin1String("landscape"))
            layout->orientation = QPageLayout::Landscape;
        else if (orientation != QLatin1String("portrait"))
            throw Bad{QStringLiteral("Hibás lapállás: ") + orientation};
        if (page.contains(QLatin1String("margins"))) {
            const QJsonArray m = page.value(QLatin1String("margins")).toArray();
            if (m.size() != 4)
                throw Bad{QStringLiteral("A margók száma nem négy.")};
            // The order in the file is that of QMarginsF: left, top, right, bottom, in
            // millimetres.
            layout->margins = QMarginsF(m[0].toDouble(), m[1].toDouble(), m[2].toDouble(), m[3].toDouble());
        }
        const QJsonObject font = o.value(QLatin1String("font")).toObject();
        checkKeys(font, {"family", "size"}, QStringLiteral("font"));
        layout->font = QFont(font.value(QLatin1String("family")).toString(QStringLiteral("DejaVu Sans")));
        layout->font.setPointSizeF(number(font, "size", 9));
        const QJsonObject bands = o.value(QLatin1String("bands")).toObject();
        checkKeys(bands,
                  {"reportHeader", "pageHeader", "groupHeader", "detail", "groupFooter", "reportFooter",
                   "pageFooter"},
                  QStringLiteral("bands"));
        // The font has to be complete by now, because each item copies it while its band is read.
        layout->reportHeader = parseBand(bands, "reportHeader", layout->font);
        layout->pageHeader = parseBand(bands, "pageHeader", layout->font);
        layout->groupHeader = parseBand(bands, "groupHeader", layout->font);
        layout->detail = parseBand(bands, "detail", layout->font);
        layout->groupFooter = parseBand(bands, "groupFooter", layout->font);
        layout->reportFooter = parseBand(bands, "reportFooter", layout->font);
        layout->pageFooter = parseBand(bands, "pageFooter", layout->font);
        if (!layout->detail.present)
            throw Bad{QStringLiteral("Nincs részletező sáv (detail).")};
        // The group key uses the same syntax as an item's text, so "{a}/{b}" starts a new group
        // when either value changes.
        if (o.contains(QLatin1String("group")))
            layout->groupKey = parseText(o.value(QLatin1String("group")).toString());
        result.layout = std::move(layout);
    } catch (const Bad& bad) {
        result.error = {QStringLiteral("A jelentésminta hibás:"), file, bad.why};
    }
    return result;
}

// Directories on the "dorvan" search path are tried in order and the first hit wins. The layout
// built into the program's resources is used only when none of them has the file, so a file on
// disk takes precedence over it.
Loaded load(const QString& name) {
    const QString file = name + QStringLiteral(".json");
    QString found;
    for (const QString& dir : QDir::searchPaths(QStringLiteral("dorvan"))) {
        if (auto p = db::findFile(QDir(dir).filePath(file).toStdString())) {
            found = QString::fromStdString(*p);
            break;
        }
    }
    if (found.isEmpty() && QFile::exists(QStringLiteral(":/reports/") + file))
        found = QStringLiteral(":/reports/") + file;
    if (found.isEmpty())
        return {nullptr, {QStringLiteral("A jelentésminta nem található:"), file}};
    QFile f(found);
    if (!f.open(QIODevice::ReadOnly))
        return {nullptr, {QStringLiteral("A jelentésminta nem olvasható:"), found}};
    return parse(name, f.readAll());
}

// Gathers the names from the texts and conditions of all seven bands and from the group key. The
// set removes repeats and sorts, so a name used in five items is reported once. An empty list
// means that the source knows every name.
QStringList unknownNames(const Layout& layout, const Source& source) {
    std::set<std::string> names;
    for (const Band* b : {&layout.reportHeader, &layout.pageHeader, &layout.groupHeader, &layout.detail,
                          &layout.groupFooter, &layout.reportFooter, &layout.pageFooter})
        for (const Item& it : b->items) {
            collect(it.parts, names);
            if (!it.when.empty())
                names.insert(it.when);
        }
    collect(layout.groupKey, names);
    QStringList unknown;
    for (const std::string& n : names)
        if (!source.has(n))
            unknown << QString::fromStdString(n);
    return unknown;
}

}  // namespace reports
