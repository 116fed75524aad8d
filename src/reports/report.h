// The report engine: declarative layouts (reports/<name>.json, found through the search path with
// the built-in copies as the fallback) painted band by band on a printer, a preview or a PDF file.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

#include "db/db.h"

class QPainter;
class QPrinter;
class QWidget;

namespace reports {

// What the lines of a report read: one line after another, each giving values by name
// ("alias.field", or a plain name for a text handed over with the data).
class Source {
public:
    virtual ~Source() = default;
    virtual bool has(const std::string& name) const = 0;
    // Back before the first line.
    virtual void rewind() = 0;
    // To the next line; false when there is none left.
    virtual bool next() = 0;
    virtual db::Value value(const std::string& name) const = 0;
    // Whether the line is the first one of its row (the others repeat it for its child rows).
    virtual bool firstOfRow() const { return true; }
    // How many rows a whole run reads; -1 when the source cannot tell.
    virtual long rowCount() { return -1; }
    // After the run: cursors back where they stood before it.
    virtual void finish() {}
};

// A table in its current order and under its current filter, from its first row. Each row may be
// repeated once per related child row, and every line can look rows up in other tables.
class CursorSource : public Source {
public:
    CursorSource(std::string alias, db::Cursor& main);
    ~CursorSource() override;

    // Each row yields one line per row of children whose childField equals the row's parentField,
    // sought in the children's current tag and walked in its order; a row without children yields
    // one line, on which the children's fields read blank.
    void repeatFor(std::string alias, db::Cursor& children, std::string parentField,
                   std::string childField);
    // On every line, cursor is sought in its current tag with the value of `from` ("alias.field"
    // of the main table, the children or an earlier look-up); not found, its fields read blank.
    // An empty `from` reads the cursor's current row as it stands.
    void lookup(std::string alias, db::Cursor& cursor, std::string from = {});
    // A text the layout can print by name (the header texts of a list).
    void setText(std::string name, const QString& text);

    bool has(const std::string& name) const override;
    void rewind() override;
    bool next() override;
    db::Value value(const std::string& name) const override;
    bool firstOfRow() const override { return first_; }
    long rowCount() override;
    void finish() override;

private:
    struct Table;
    Table* tableOf(const std::string& alias) const;
    void resolveLookups();
    bool enterRow();

    std::vector<std::unique_ptr<Table>> tables_;   // main, children (when any), look-ups
    std::vector<std::pair<std::string, QString>> texts_;
    std::string parentField_, childField_;
    Table* children_ = nullptr;
    db::Value childKey_;
    bool started_ = false;
    bool first_ = true;
    bool childRow_ = false;   // the children stand on a row of the current main row
    std::vector<std::pair<db::Cursor*, uint32_t>> saved_;
};

class Layout;

// A layout read and checked: either a layout or the reason it cannot be used.
struct Loaded {
    std::shared_ptr<const Layout> layout;
    QStringList error;   // the lines of the message; empty when the layout is usable
};

// Reads the layout of that name ("bforgu"): from the search path "dorvan:" first, then from the
// layouts built into the program.
Loaded load(const QString& name);
// Reads a layout from its text; name is for the messages.
Loaded parse(const QString& name, const QByteArray& text);
// The names the layout reads that source does not give; empty when it fits.
QStringList unknownNames(const Layout& layout, const Source& source);

// Paints the whole report on the printer (its page layout set from the layout) and returns the
// number of pages; -1 when the printer cannot be painted on.
int render(const Layout& layout, Source& source, QPrinter& printer);

// A run longer than this many pages (what the preview shows of a report on one screen) shows
// the progress window, whose button stops it.
constexpr int kScreenPages = 2;

// The three outputs. Each loads the layout, checks it against the source and tells the user in a
// message why it cannot run (a missing or broken layout); false then, or when the user cancelled.
bool print(const QString& name, Source& source, QWidget* parent = nullptr);     // printer dialog first
bool preview(const QString& name, Source& source, QWidget* parent = nullptr);   // maximised preview
bool toPdf(const QString& name, Source& source, const QString& file);

}  // namespace reports
