// What the register browse does to its tables, apart from its widgets: the grid's columns with
// the order each header click sets, the colours of a row, the way back from the record form and
// the delete of a return with its tax types.
#pragma once

#include <QColor>
#include <QString>

#include <functional>
#include <string>
#include <vector>

#include "db/db.h"

namespace reg {

struct BrowseColumn {
    enum Kind { plain, returnType, box, boxDate };
    QString header;
    Kind kind;
    const char* name;   // the field shown (boxDate: the date field)
    const char* flag;   // box and boxDate: the status flag
    const char* tag;    // the order a click on the header sets; nullptr: none
    int chars;          // width in average characters
};

// The 23 columns in display order.
const std::vector<BrowseColumn>& browseColumns();

// The colours of a row: dark red text while the return has none of receipt, nil return,
// posted and need-not-be-sent; light yellow and bold while an error message is not corrected.
struct RowLook {
    QColor foreground;
    QColor background;
    bool bold = false;
};
RowLook rowLook(const db::Record& r);
inline QColor sotetpiros() { return QColor(128, 0, 0); }
inline QColor vilagossarga() { return QColor(255, 255, 128); }

// The filter and order in force while the record form has the register in serial order.
struct Allas {
    db::Filter filter;
    std::string order;
};

// Takes the register out of the browse's filter and order: serial order, no filter, the same row.
Allas serialOrder(db::Cursor& bforg, db::Filter inForce);
// Stands on sszam (or the nearest following serial, past the end when none follows) in serial
// order, then puts back the filter and the order of allas. true when a return has that serial.
bool backFromForm(db::Cursor& bforg, int sszam, const Allas& allas);

enum class Torles { torolve, foglalt };
// Deletes the current return of bforg and its rows of bforgan, both cursors of s, in one
// transaction of s: the return's row lock first, then the lock of the whole of bforgan, both held
// until the commit. A refused lock rolls back and leaves everything as it was. Afterwards bforg
// stands on the next row of its order and filter, or on the last one when none follows.
Torles torol(db::Session& s, db::Cursor& bforg, db::Cursor& bforgan);
// Runs inside torol between its two tables, for tests that stop a delete there.
void setTorolHook(std::function<void()> hook);

}  // namespace reg
