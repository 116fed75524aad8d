/*
 * Shows a database cursor in a table view by reading only a window of rows around the cursor's
 * current record. The model caches that window as texts and styles, and a move of the cursor is
 * followed by a re-read that ends in the refreshed signal, on which the grid puts its own current
 * cell on the same row. Keys, wheel and clicks go the other way: the grid asks the model to move
 * the cursor and reports a changed record number. The cursor is shared with whoever owns it, so
 * reading the window always has to put it back where it stood.
 */
#include "ui/gridmodel.h"

#include <QFont>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "db/db.h"

namespace ui {

// Only blanks at the end go: "AB  " gives "AB", leading blanks stay, and a text of nothing but
// blanks becomes empty.
QString rightTrimmed(const std::string& s) {
    QString t = QString::fromStdString(s);
    qsizetype n = t.size();
    while (n > 0 && t.at(n - 1) == QLatin1Char(' '))
        --n;
    t.truncate(n);
    return t;
}

QString cellText(const db::Record& record, const std::string& field) {
    const db::Value v = record.value(field);
    if (const auto* s = std::get_if<std::string>(&v))
        return rightTrimmed(*s);
    if (const auto* d = std::get_if<db::Date>(&v))
        return QString::fromStdString(d->text());
    if (const auto* b = std::get_if<bool>(&v))
        return *b ? QStringLiteral("T") : QStringLiteral("F");
    // A whole number gets no decimals and any other gets two: 12 gives "12", 12.5 gives "12.50".
    if (const auto* x = std::get_if<double>(&v))
        return QString::number(*x, 'f', *x == std::floor(*x) ? 0 : 2);
    return QString();
}

// The model keeps a reference, so the cursor must outlive it. No row is read here; the first added
// column does that.
CursorModel::CursorModel(db::Cursor& cursor, QObject* parent) : QAbstractTableModel(parent), cursor_(cursor) {}

void CursorModel::addColumn(const QString& header, const std::string& field, Qt::Alignment align) {
    // The lambda holds its own copy of the field name, because it runs at each later re-read, long
    // after the caller's string may be gone.
    addColumn(header, [field](const db::Record& r) { return cellText(r, field); }, align);
    const int i = cursor_.fieldIndex(field);
    if (i >= 0 && cursor_.fields()[static_cast<size_t>(i)].type == db::FieldType::Date)
        setWidestText(columnCount() - 1, QStringLiteral("0000.00.00"));
}

// Sends no change signal: the text is looked up through headerData when a width is worked out. A
// column that does not exist is ignored.
void CursorModel::setWidestText(int column, const QString& text) {
    if (column >= 0 && column < columnCount())
        columns_[static_cast<size_t>(column)].widest = text;
}

void CursorModel::addColumn(const QString& header, Format format, Qt::Alignment align) {
    beginResetModel();
    columns_.push_back({header, std::move(format), align, false, QString()});
    // The cached rows have one cell too few now. They are emptied, and data() shows blanks for
    // missing cells, until the refresh below reads them with the new column.
    for (Row& r : rows_)
        r.cells.clear();
    endResetModel();
    refresh();
}

void CursorModel::setRowStyle(StyleRule rule) {
    styleRule_ = std::move(rule);
    refresh();
}

// The row's background does not depend on this flag, so just the text colour and the font are
// announced as changed.
void CursorModel::setBackgroundOnly(int column) {
    if (column < 0 || column >= columnCount())
        return;
    columns_[static_cast<size_t>(column)].backgroundOnly = true;
    if (!rows_.empty())
        emit dataChanged(index(0, column), index(rowCount() - 1, column), {Qt::ForegroundRole, Qt::FontRole});
}

void CursorModel::setHighlight(bool on) {
    if (highlight_ == on)
        return;
    highlight_ = on;
    if (!rows_.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1),
                         {Qt::BackgroundRole, Qt::ForegroundRole});
}

// At least one row is kept, even for a grid with no height. An unchanged count returns early,
// which spares a re-read on resizes that do not add or remove a whole line.
void CursorModel::setPageRows(int n) {
    n = std::max(1, n);
    if (n == pageRows_)
        return;
    pageRows_ = n;
    refresh();
}

// Reads the record under the cursor without moving it. The formats and the style rule run here,
// once per row read, and not at each repaint.
CursorModel::Row CursorModel::readRow() const {
    Row row;
    const db::Record rec = cursor_.record();
    row.recno = rec.recno();
    row.cells.reserve(static_cast<qsizetype>(columns_.size()));
    for (const Column& c : columns_)
        row.cells << c.format(rec);
    if (styleRule_)
        row.style = styleRule_(rec);
    return row;
}

void CursorModel::refresh() {
    std::vector<Row> rows;
    int current = -1;
    const uint32_t cur = cursor_.recno();
    if (cur != 0) {
        // The current row keeps its screen line: walk back that many rows for the window's top.
        // A window that has shrunk since (the grid's first layout) keeps it on its last line.
        line_ = std::min(line_, pageRows_ - 1);
        int back = 0;
        // (skip(-1) off the top leaves the cursor on the first row.)
        while (back < line_ && cursor_.skip(-1))
            ++back;
        for (int i = 0; i < pageRows_; ++i) {
            rows.push_back(readRow());
            if (!cursor_.skip(1) || cursor_.eof())
                break;
        }
        // Near the end the window fills from above instead of leaving lines empty.
        if (static_cast<int>(rows.size()) < pageRows_ && cursor_.go(rows.front().recno)) {
            // Collected from the nearest row upwards, so it is inserted in reverse to keep the
            // cursor's order.
            std::vector<Row> above;
            while (static_cast<int>(rows.size() + above.size()) < pageRows_ && cursor_.skip(-1) &&
                   !cursor_.eof() && !cursor_.bof())
                above.push_back(readRow());
            rows.insert(rows.begin(), above.rbegin(), above.rend());
        }
        // Reading has moved the cursor, so it goes back to its record before anyone is told of the
        // new window.
        cursor_.go(cur);
        // Looked up by record number, since rows filled in from above shift the line counted on
        // the way back.
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].recno == cur)
                current = static_cast<int>(i);
    } else if (cursor_.goBottom()) {
        // At the end of file: the last screen, no current row.
        for (int i = 0; i < pageRows_; ++i) {
            rows.push_back(readRow());
            if (!cursor_.skip(-1) || cursor_.bof())
                break;
        }
        // The rows were read from the last one upwards. Afterwards the cursor is stepped past the
        // last row again, to the end of file where it was found.
        std::reverse(rows.begin(), rows.end());
        cursor_.goBottom();
        cursor_.skip(1);
    }
    beginResetModel();
    rows_ = std::move(rows);
    current_ = current;
    // The line is taken from where the row really landed, for instance nearer the top when fewer
    // rows lie above it. With no current row the old line is kept for later.
    if (current_ >= 0)
        line_ = current_;
    // The signal must come after the reset has ended: followCursor sets a current index, which
    // needs the new rows in place.
    endResetModel();
    emit refreshed();
}

// Walks the real cursor from the top, so the position is noted first and restored at the end. The
// end of file has no record to return to and is reached again through the last row.
int CursorModel::widestText(int column, const QFontMetrics& fm, int maxRows) const {
    if (column < 0 || column >= columnCount())
        return 0;
    const uint32_t cur = cursor_.recno();
    const bool atEnd = cursor_.eof();
    int widest = 0;
    int n = 0;
    for (bool ok = cursor_.goTop(); ok && !cursor_.eof() && n < maxRows; ok = cursor_.skip(1), ++n)
        widest = std::max(widest, fm.horizontalAdvance(columns_[static_cast<size_t>(column)].format(cursor_.record())));
    if (atEnd || cur == 0) {
        if (cursor_.goBottom())
            cursor_.skip(1);
    } else {
        cursor_.go(cur);
    }
    return widest;
}

void CursorModel::setOrder(const std::string& tag) {
    if (cursor_.order() != tag)
        cursor_.setOrder(tag);
    refresh();
}

// 0 stands for "no such row", which moveTo relies on to refuse a row outside the window.
uint32_t CursorModel::recnoAt(int row) const {
    return row >= 0 && row < static_cast<int>(rows_.size()) ? rows_[static_cast<size_t>(row)].recno : 0;
}

// The target is already in the window, so nothing is re-read and refreshed is not sent. Only the
// marker in the row header, and the colours in highlight mode, have to be redrawn.
bool CursorModel::moveTo(int row) {
    const uint32_t r = recnoAt(row);
    if (r == 0 || !cursor_.go(r))
        return false;
    current_ = row;
    line_ = row;
    emit headerDataChanged(Qt::Vertical, 0, rowCount() - 1);
    if (highlight_)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1),
                         {Qt::BackgroundRole, Qt::ForegroundRole});
    return true;
}

void CursorModel::step(int n) {
    if (cursor_.eof()) {
        if (!cursor_.goBottom()) {
            refresh();
            return;
        }
        // Going from the end of file to the last row already counts as one step up: -1 ends there,
        // -3 goes two rows further.
        if (n < 0)
            ++n;
    }
    if (n != 0) {
        const bool ok = cursor_.skip(n);
        if (!ok && cursor_.eof())
            cursor_.goBottom();
    }
    line_ = std::clamp(line_ + n, 0, pageRows_ - 1);
    refresh();
}

void CursorModel::toTop() {
    cursor_.goTop();
    line_ = 0;
    refresh();
}

// Asking for the lowest line makes the last record close the window, with the rows before it
// above.
void CursorModel::toBottom() {
    cursor_.goBottom();
    line_ = pageRows_ - 1;
    refresh();
}

int CursorModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int CursorModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant CursorModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    const Row& row = rows_[static_cast<size_t>(index.row())];
    // Highlight mode overrides the colours of the style rule for every row, but a row's bold still
    // applies.
    const bool marked = highlight_ && index.row() == current_;
    const bool ownLook = !columns_[static_cast<size_t>(index.column())].backgroundOnly;
    switch (role) {
    case Qt::DisplayRole:
        return index.column() < row.cells.size() ? row.cells.at(index.column()) : QString();
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(columns_[static_cast<size_t>(index.column())].align | Qt::AlignVCenter);
    case Qt::BackgroundRole:
        if (marked)
            return highlightColour();
        if (highlight_)
            return QColor(Qt::white);
        if (row.style && row.style->background.isValid())
            return row.style->background;
        return {};
    case Qt::ForegroundRole:
        if (marked)
            return QColor(Qt::white);
        if (highlight_)
            return QColor(Qt::black);
        if (ownLook && row.style && row.style->foreground.isValid())
            return row.style->foreground;
        return {};
    case Qt::FontRole:
        if (ownLook && row.style && row.style->bold) {
            // Only bold is set on this font, so the delegate takes family and size from the grid's
            // own font, which may have been scaled.
            QFont f;
            f.setBold(true);
            return f;
        }
        return {};
    default:
        return {};
    }
}

QVariant CursorModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // A column without a known widest text falls through to the role test below and gives an
    // invalid value.
    if (role == kWidestTextRole && orientation == Qt::Horizontal && section >= 0 && section < columnCount() &&
        !columns_[static_cast<size_t>(section)].widest.isEmpty())
        return columns_[static_cast<size_t>(section)].widest;
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section >= 0 && section < columnCount() ? columns_[static_cast<size_t>(section)].header : QVariant();
    // The record marker.
    return section == current_ ? QStringLiteral("\u25B6") : QString();
}

// ---------------------------------------------------------------------------------------------

namespace {
// The rows a whole-table window holds at most.
constexpr int kWholeTableRows = 10000;
}  // namespace

CursorGrid::CursorGrid(QWidget* parent) : Grid(parent) {
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A scroll bar would measure the window and not the table, so it stays off unless the window
    // holds the whole table.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabKeyNavigation(false);
    setWordWrap(false);
    // A fixed width keeps the columns from shifting, as the marker is the only text in the row
    // header.
    verticalHeader()->setFixedWidth(fontMetrics().horizontalAdvance(QStringLiteral("\u25B6")) + 12);
    horizontalHeader()->setHighlightSections(false);
    // A view does not own its delegate; the grid as parent is what deletes it.
    setItemDelegate(new CellDelegate(this));
}

// The selection mode is chosen here, by whether the model has a style rule at this moment, so set
// the rule before handing the model over.
void CursorGrid::setCursorModel(CursorModel* model) {
    model_ = model;
    setModel(model);
    if (wholeTable_)
        model_->setPageRows(kWholeTableRows);
    if (keepsRowColours())
        setSelectionMode(QAbstractItemView::NoSelection);
    connect(model, &CursorModel::refreshed, this, &CursorGrid::followCursor);
    followCursor();
}

void CursorGrid::setWholeTable(bool on) {
    wholeTable_ = on;
    setVerticalScrollBarPolicy(on ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    // Without a model only the flag is kept, and setCursorModel applies the row count later.
    if (!model_)
        return;
    if (on)
        model_->setPageRows(kWholeTableRows);
    else if (rowHeights() > 0)
        model_->setPageRows(viewport()->height() / rowHeights());
}

// Each column is measured twice over the table, in plain and in bold, because a style may turn any
// row bold. That cost is meant for small tables.
void CursorGrid::fitColumnsToContents(std::initializer_list<int> columns) {
    if (!model_)
        return;
    QFont boldFont = font();
    boldFont.setBold(true);
    const QFontMetrics plain(font()), bold(boldFont);
    const int margin = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1) + 8;
    for (int c : columns) {
        const int header = horizontalHeader()->fontMetrics().horizontalAdvance(
                               model_->headerData(c, Qt::Horizontal).toString()) + 16;
        const int text = std::max(model_->widestText(c, plain), model_->widestText(c, bold)) + margin;
        setColumnWidth(c, std::max({columnWidth(c), header, text}));
    }
}

int CursorGrid::widthForColumns() const {
    int w = 2 * frameWidth();
    if (!verticalHeader()->isHidden())
        w += verticalHeader()->width();
    for (int c = 0; model_ && c < model_->columnCount(); ++c)
        w += columnWidth(c);
    // Counted by policy, even while the bar is not showing, so that its appearing does not cover
    // part of a column.
    if (verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
        w += style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    return w;
}

void CursorGrid::followCursor() {
    if (!model_)
        return;
    // While this is set, currentChanged takes the change as the grid catching up with the cursor,
    // not as a click that should move it.
    following_ = true;
    const int row = model_->currentRow();
    // Without a current cell the column is -1, which becomes the first column.
    const int column = std::max(0, currentIndex().column());
    if (row < 0) {
        selectionModel()->clear();
    } else if (model_->highlight()) {
        // The highlight stands in for the grid's own current row.
        selectionModel()->clearSelection();
        selectionModel()->setCurrentIndex(model_->index(row, column), QItemSelectionModel::NoUpdate);
    } else {
        setCurrentIndex(model_->index(row, column));
    }
    following_ = false;
    viewport()->update();
}

QRect CursorGrid::currentRowFrame() const {
    if (!keepsRowColours() || model_->currentRow() < 0 || model_->columnCount() == 0)
        return {};
    const QHeaderView* h = horizontalHeader();
    int left = -1, right = -1;
    // Goes through the columns in the order they appear on screen, so that moved or hidden ones
    // still give the outer edges of the visible row.
    for (int v = 0; v < h->count(); ++v) {
        const int c = h->logicalIndex(v);
        if (h->isSectionHidden(c))
            continue;
        if (left < 0)
            left = columnViewportPosition(c);
        right = columnViewportPosition(c) + columnWidth(c);
    }
    if (left < 0)
        return {};
    const int row = model_->currentRow();
    return QRect(left, rowViewportPosition(row), right - left, rowHeight(row));
}

// The frame is drawn after the cells, so it lies on top of their backgrounds.
void CursorGrid::paintEvent(QPaintEvent* e) {
    Grid::paintEvent(e);
    const QRect frame = currentRowFrame();
    if (frame.isEmpty())
        return;
    // Thick enough to be seen on any of the rows' colours, and scaled with the rows.
    const int width = std::max(2, rowHeights() / 9);
    QPainter p(viewport());
    const QColor c = frameColour();
    p.fillRect(QRect(frame.left(), frame.top(), frame.width(), width), c);
    // QRect's bottom() is the last pixel inside: with top 40, height 20 and width 2 it is 59, and
    // the strip starts at 58. The right edge below works the same way.
    p.fillRect(QRect(frame.left(), frame.bottom() + 1 - width, frame.width(), width), c);
    p.fillRect(QRect(frame.left(), frame.top(), width, frame.height()), c);
    p.fillRect(QRect(frame.right() + 1 - width, frame.top(), width, frame.height()), c);
}

// Compares record numbers around the move, so Up on the first row reports nothing. When the move
// refreshed the window, the grid has followed already by the time listeners hear of it.
void CursorGrid::moved(const std::function<void()>& move) {
    if (!model_)
        return;
    const uint32_t before = model_->cursor().recno();
    move();
    if (model_->cursor().recno() != before)
        emit currentRecordChanged();
}

void CursorGrid::keyPressEvent(QKeyEvent* e) {
    if (!model_) {
        Grid::keyPressEvent(e);
        return;
    }
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    // One row less than the window, so a row of the old page stays in view: with 10 rows, paging
    // down from row 10 on the last line shows 10 to 19.
    const int page = std::max(1, model_->pageRows() - 1);
    switch (e->key()) {
    case Qt::Key_Up:
        moved([&] { model_->step(-1); });
        return;
    case Qt::Key_Down:
        moved([&] { model_->step(1); });
        return;
    case Qt::Key_PageUp:
        moved([&] { ctrl ? model_->toTop() : model_->step(-page); });
        return;
    case Qt::Key_PageDown:
        moved([&] { ctrl ? model_->toBottom() : model_->step(page); });
        return;
    // Without Ctrl, Home and End go to the base class, as do the keys not handled here.
    case Qt::Key_Home:
        if (ctrl) {
            moved([&] { model_->toTop(); });
            return;
        }
        break;
    case Qt::Key_End:
        if (ctrl) {
            moved([&] { model_->toBottom(); });
            return;
        }
        break;
    default:
        break;
    }
    Grid::keyPressEvent(e);
}

void CursorGrid::wheelEvent(QWheelEvent* e) {
    if (wholeTable_) {
        Grid::wheelEvent(e);
        return;
    }
    // A usual wheel notch is 120 units, so it moves three rows. Turning away from the user is
    // positive and must go up, hence the minus sign below.
    const int steps = e->angleDelta().y() / 40;
    if (model_ && steps != 0) {
        moved([&] { model_->step(-steps); });
        e->accept();
        return;
    }
    Grid::wheelEvent(e);
}

void CursorGrid::resizeEvent(QResizeEvent* e) {
    Grid::resizeEvent(e);
    // A partly visible line is not counted: a height of 300 with rows of 22 gives 13. A
    // whole-table window does not depend on the height and is left alone.
    if (model_ && !wholeTable_ && rowHeights() > 0)
        model_->setPageRows(viewport()->height() / rowHeights());
}

void CursorGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    Grid::currentChanged(current, previous);
    // Moving to another column of the same row is no move of the cursor, and an invalid index, as
    // after clearing the selection, has no row to go to.
    if (following_ || !model_ || !current.isValid() || current.row() == model_->currentRow())
        return;
    moved([&] { model_->moveTo(current.row()); });
    // The row's frame spans many cells, more than the view redraws by itself when its current cell
    // changes.
    viewport()->update();
}

// A delegate derived from this one should call it when overriding, or selection and focus would
// paint over the row's colours. In a view that is not a CursorGrid the option stays as the base
// class made it.
void CellDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    if (const auto* grid = qobject_cast<const CursorGrid*>(option->widget); grid && grid->keepsRowColours())
        option->state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
}

}  // namespace ui
