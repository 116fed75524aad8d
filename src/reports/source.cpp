/*
 * Flattens a main table, optional child rows and look-ups into the sequence of lines a report
 * reads. rewind() notes where the cursors stand, next() moves the children or the main table on
 * and seeks the look-ups again, and value() then reads from the cursor its alias names. finish()
 * puts the cursors back, so tables are added before the first rewind() and finish() closes the
 * run. The cursors are held by plain pointer and must outlive the source.
 */
#include "reports/report.h"

#include <algorithm>

namespace reports {

struct CursorSource::Table {
    std::string alias;
    db::Cursor* cursor = nullptr;
    std::string from;        // look-ups: "alias.field" whose value is sought
    bool onRow = true;       // false: its fields read blank on this line
};

namespace {

std::string lowered(std::string s) {
    // The unsigned char parameter matters: std::tolower is undefined for the negative values a
    // plain char can hold.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// The first dot divides, so "Cikk.Nev" gives {"cikk", "nev"}; a name without a dot gets an empty
// alias, which has() and value() take as the name of a text.
std::pair<std::string, std::string> split(const std::string& name) {
    const auto dot = name.find('.');
    if (dot == std::string::npos)
        return {std::string(), lowered(name)};
    return {lowered(name.substr(0, dot)), lowered(name.substr(dot + 1))};
}

db::Value blankOf(const db::FieldDef& f) {
    switch (f.type) {
    case db::FieldType::Char:
    case db::FieldType::Memo:
    case db::FieldType::General:
        return std::string();
    case db::FieldType::Logical:
        return false;
    case db::FieldType::Date:
    case db::FieldType::DateTime:
        return db::Date{};
    default:
        return 0.0;
    }
}

// A logical or monostate key is not sought at all: the cursor stays where it is and the result
// counts as not found.
bool seekValue(db::Cursor& c, const db::Value& key) {
    if (const auto* s = std::get_if<std::string>(&key))
        return c.seek(*s);
    if (const auto* d = std::get_if<double>(&key))
        return c.seek(*d);
    if (const auto* d = std::get_if<db::Date>(&key))
        return c.seek(*d);
    return false;
}

bool sameKey(const db::Value& a, const db::Value& b) {
    if (const auto* s = std::get_if<std::string>(&a)) {
        const auto* t = std::get_if<std::string>(&b);
        if (!t)
            return false;
        // Trailing blanks are padding here, so "AB  " equals "AB"; leading blanks still count.
        auto rtrim = [](std::string_view v) {
            while (!v.empty() && v.back() == ' ')
                v.remove_suffix(1);
            return v;
        };
        return rtrim(*s) == rtrim(*t);
    }
    return a == b;
}

}  // namespace

CursorSource::CursorSource(std::string alias, db::Cursor& main) {
    auto t = std::make_unique<Table>();
    t->alias = lowered(std::move(alias));
    t->cursor = &main;
    tables_.push_back(std::move(t));
}

CursorSource::~CursorSource() = default;

void CursorSource::repeatFor(std::string alias, db::Cursor& children, std::string parentField,
                             std::string childField) {
    auto t = std::make_unique<Table>();
    t->alias = lowered(std::move(alias));
    t->cursor = &children;
    children_ = t.get();
    // Placed straight after the main table, so look-ups added earlier still come later in the
    // list. The tables are held by unique_ptr, which keeps children_ valid when the vector moves
    // its elements.
    tables_.insert(tables_.begin() + 1, std::move(t));
    parentField_ = std::move(parentField);
    childField_ = std::move(childField);
}

void CursorSource::lookup(std::string alias, db::Cursor& cursor, std::string from) {
    auto t = std::make_unique<Table>();
    t->alias = lowered(std::move(alias));
    t->cursor = &cursor;
    t->from = std::move(from);
    tables_.push_back(std::move(t));
}

void CursorSource::setText(std::string name, const QString& text) {
    name = lowered(std::move(name));
    for (auto& [n, t] : texts_)
        if (n == name) {
            t = text;
            return;
        }
    texts_.emplace_back(std::move(name), text);
}

CursorSource::Table* CursorSource::tableOf(const std::string& alias) const {
    for (const auto& t : tables_)
        if (t->alias == alias)
            return t.get();
    return nullptr;
}

bool CursorSource::has(const std::string& name) const {
    const auto [alias, field] = split(name);
    if (alias.empty()) {
        const std::string& n = field;
        return std::any_of(texts_.begin(), texts_.end(), [&n](const auto& t) { return t.first == n; });
    }
    const Table* t = tableOf(alias);
    return t && t->cursor->hasField(field);
}

void CursorSource::rewind() {
    // Positions are taken on the first rewind() alone; a second one before finish() must not
    // replace them with places reached during the run.
    if (saved_.empty())
        for (const auto& t : tables_)
            saved_.emplace_back(t->cursor, t->cursor->recno());
    started_ = false;
}

long CursorSource::rowCount() {
    // Counts rows of the main table, not lines: a row with three children adds one here but yields
    // three lines.
    return long(tables_.front()->cursor->count());
}

void CursorSource::finish() {
    for (auto& [cursor, recno] : saved_) {
        // With no row to return to, the cursor is moved past its last row instead.
        if (recno == 0 || !cursor->go(recno)) {
            if (cursor->goBottom())
                cursor->skip();
        }
    }
    saved_.clear();
    started_ = false;
}

void CursorSource::resolveLookups() {
    // Runs in the order the look-ups were added, because value(t->from) may read a table found
    // earlier in this same loop.
    for (auto& t : tables_) {
        if (t.get() == tables_.front().get() || t.get() == children_)
            continue;
        if (t->from.empty()) {
            t->onRow = !t->cursor->eof();
            continue;
        }
        const db::Value key = value(t->from);
        t->onRow = seekValue(*t->cursor, key);
    }
}

// The main table stands on a new row: the children are sought for it.
bool CursorSource::enterRow() {
    first_ = true;
    if (children_) {
        childKey_ = tables_.front()->cursor->value(parentField_);
        db::Cursor& c = *children_->cursor;
        // When nothing is found the row still yields its one line, and childRow_ tells next() not
        // to walk the children.
        childRow_ = seekValue(c, childKey_);
        children_->onRow = childRow_;
    }
    resolveLookups();
    return true;
}

bool CursorSource::next() {
    db::Cursor& main = *tables_.front()->cursor;
    if (!started_) {
        started_ = true;
        if (!main.goTop())
            return false;
        return enterRow();
    }
    if (children_ && childRow_) {
        db::Cursor& c = *children_->cursor;
        // The walk ends at the first different key, so the children's tag must keep equal keys
        // together. For key "A1" and children A1, A1, A2 there are two lines, then the main table
        // moves on.
        if (c.skip() && sameKey(c.value(childField_), childKey_)) {
            first_ = false;
            resolveLookups();
            return true;
        }
    }
    if (!main.skip() || main.eof())
        return false;
    return enterRow();
}

db::Value CursorSource::value(const std::string& name) const {
    const auto [alias, field] = split(name);
    if (alias.empty()) {
        for (const auto& [n, t] : texts_)
            if (n == field)
                return t.toStdString();
        return std::string();
    }
    const Table* t = tableOf(alias);
    if (!t)
        return std::monostate{};
    const int i = t->cursor->fieldIndex(field);
    if (i < 0)
        return std::monostate{};
    // Off its row, a table gives a blank of the field's own type, while an unknown table or field
    // gives monostate.
    if (!t->onRow || t->cursor->eof())
        return blankOf(t->cursor->fields()[i]);
    return t->cursor->value(field);
}

}  // namespace reports
