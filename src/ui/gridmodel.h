// A grid over a table cursor that never reads more than the rows a screen shows.
//
// The model holds a window of consecutive rows of the cursor in its current order and filter,
// always containing the cursor's current row when there is one; the grid moves by moving the
// cursor. So a table of any size opens, searches and scrolls at the cost of one screen.
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QFontMetrics>
#include <QStyledItemDelegate>
#include <QTableView>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "ui/controls.h"

namespace db {
class Cursor;
class Record;
}

namespace ui {

// The header role under which a grid's model names the widest text a column shows.
constexpr int kWidestTextRole = Qt::UserRole + 1;

class CursorModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using Format = std::function<QString(const db::Record&)>;

    struct Style {
        QColor background;   // invalid: the grid's own
        QColor foreground;
        bool bold = false;
    };
    using StyleRule = std::function<std::optional<Style>(const db::Record&)>;

    explicit CursorModel(db::Cursor& cursor, QObject* parent = nullptr);

    db::Cursor& cursor() const { return cursor_; }

    // A column showing a field as stored (right blanks trimmed), or what format makes of the row.
    void addColumn(const QString& header, const std::string& field, Qt::Alignment align = Qt::AlignLeft);
    void addColumn(const QString& header, Format format, Qt::Alignment align = Qt::AlignLeft);
    // The widest text a column's cells show, whatever rows are at hand (a date's "0000.00.00"),
    // as headerData gives it for kWidestTextRole: the window scale keeps room for it. A column of
    // a date field has it by itself.
    void setWidestText(int column, const QString& text);
    // Colours and font of a row; nullopt leaves the grid's own.
    void setRowStyle(StyleRule rule);
    bool hasRowStyle() const { return bool(styleRule_); }
    // A column that takes its row's background but neither its text colour nor its bold.
    void setBackgroundOnly(int column);

    // The highlight: the current row navy with white text, every other row white with black.
    void setHighlight(bool on);
    bool highlight() const { return highlight_; }
    static QColor highlightColour() { return QColor(0, 0, 128); }

    // How many rows the window holds (the rows the grid has room for).
    void setPageRows(int n);
    int pageRows() const { return pageRows_; }

    // Re-reads the window around the cursor's current row, keeping that row on the screen line it
    // had when it can. Call it after anything moved the cursor, changed its order or filter, or
    // changed rows.
    void refresh();
    // Order and filter changes that refresh at once.
    void setOrder(const std::string& tag);

    // The width the column's texts need in fm, over the first maxRows rows of the table in its
    // order and filter; the cursor stays where it stood. For small tables.
    int widestText(int column, const QFontMetrics& fm, int maxRows = 1000) const;

    // The window row of the cursor's current row; -1 when the cursor stands on no row.
    int currentRow() const { return current_; }
    uint32_t recnoAt(int row) const;
    // Moves the cursor to the window row's record; false for a row outside the window.
    bool moveTo(int row);
    // Moves the cursor n rows in the current order (stopping at either end), then refreshes.
    void step(int n);
    void toTop();
    void toBottom();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    // The window was read again (the current row may be elsewhere now).
    void refreshed();

private:
    struct Column {
        QString header;
        Format format;
        Qt::Alignment align;
        bool backgroundOnly = false;
        QString widest;
    };
    struct Row {
        uint32_t recno = 0;
        QStringList cells;
        std::optional<Style> style;
    };
    Row readRow() const;

    db::Cursor& cursor_;
    std::vector<Column> columns_;
    StyleRule styleRule_;
    std::vector<Row> rows_;
    int current_ = -1;
    int line_ = 0;          // the screen line the current row keeps across refreshes
    int pageRows_ = 30;
    bool highlight_ = false;
};

// A stored text without the blanks that pad it to its field's width.
QString rightTrimmed(const std::string& s);

// The text a grid shows for a value: text with its right blanks trimmed, a date as yyyy.mm.dd,
// a number as its field shows it.
QString cellText(const db::Record& record, const std::string& field);

// The grid over a CursorModel: the arrow, page and Ctrl+Home/End keys and the wheel move the
// cursor; a click makes the clicked row current; the window follows the grid's height.
// Over a model whose rows have colours of their own, no selection colour paints over them: the
// current row wears a frame instead.
class CursorGrid : public Grid {
    Q_OBJECT
public:
    explicit CursorGrid(QWidget* parent = nullptr);
    void setCursorModel(CursorModel* model);
    CursorModel* cursorModel() const { return model_; }

    bool keepsRowColours() const { return model_ && model_->hasRowStyle(); }
    // Where the frame of the current row is painted, in the viewport; empty when there is none.
    QRect currentRowFrame() const;
    static QColor frameColour() { return CursorModel::highlightColour(); }

    // Puts the grid's current cell on the model's current row (keeping the column).
    void followCursor();

    // For a small table: the window holds every row, and a vertical scroll bar shows that rows
    // lie beyond the visible ones and reaches them.
    void setWholeTable(bool on);
    bool wholeTable() const { return wholeTable_; }
    // Widens the columns to their widest text (bold too: a row's style may be bold); none
    // narrower than it was.
    void fitColumnsToContents(std::initializer_list<int> columns);
    // The width that shows every column whole: columns, row header, frame and scroll bar.
    int widthForColumns() const;

signals:
    // The cursor's current row changed through the grid (keys, wheel, click).
    void currentRecordChanged();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    void moved(const std::function<void()>& move);

    CursorModel* model_ = nullptr;
    bool following_ = false;
    bool wholeTable_ = false;
};

// The painter of a CursorGrid's cells, and the base of a column's own: in a grid that keeps its
// rows' colours a cell shows neither the selection nor the focus, which the row's frame shows.
class CellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

}  // namespace ui
