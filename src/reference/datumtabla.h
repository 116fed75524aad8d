// The one-column grid of dates shared by the frequency form and the holiday and working-day
// editors: rows in record order, dates yyyy.mm.dd, Down or Enter on the last row adding a blank
// row, the current row or every row deleted by the form's buttons.
#pragma once

#include <QAbstractTableModel>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ui/controls.h"
#include "ui/gridmodel.h"

namespace db {
class Cursor;
}

namespace reference {

// A read-only grid over a cursor model: no row numbers, the last column stretched, every other
// column at least as wide as its header.
ui::CursorGrid* olvasoRacs(ui::CursorModel* model, QWidget* parent);
// A one-column grid of a frequency's due dates, as wide as its header.
ui::CursorGrid* datumRacs(ui::CursorModel* model, QWidget* parent);

// The texts a model shows in one column, top to bottom.
QStringList oszlop(const QAbstractItemModel& model, int column = 0);

class DatumModel : public QAbstractTableModel {
    Q_OBJECT
public:
    DatumModel(db::Cursor& c, std::string field, QString header, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    // Reads the rows again from the table.
    void reload();
    bool isEmptyDate(int row) const;
    uint32_t recnoAt(int row) const { return rows_[row]; }
    // The table is about to close: nothing is read or written from now on.
    void detach();
    // Whether the last typed value was refused; asking clears it.
    bool takeRefused() { return std::exchange(refused_, false); }

signals:
    // A date was typed into a row (the table was touched).
    void edited();

private:
    db::Cursor& c_;
    std::string field_;
    QString header_;
    std::vector<uint32_t> rows_;
    bool detached_ = false;
    bool refused_ = false;
};

class DatumTabla : public ui::Grid {
    Q_OBJECT
public:
    DatumTabla(db::Cursor& c, std::string field, const QString& header, QWidget* parent = nullptr);

    DatumModel* datumModel() const { return model_; }
    db::Cursor& cursor() const { return c_; }
    int currentRowIndex() const;
    void setCurrentRowIndex(int row);

    // A blank row at the end, made current.
    void ujSor();
    // Deletes the current row and makes the first row current; an emptied table gets a blank row.
    void torolAktualis();
    // Deletes every row and adds one blank row.
    void torolOsszes();
    // Gives an empty table its blank row.
    void legalabbEgySor();
    // The two buttons beside every date grid, "Aktuális sor törlése" and "Összes sor törlése",
    // each deleting and giving the focus back to the grid.
    std::pair<QPushButton*, QPushButton*> torloGombok(QWidget* parent);
    void reload();
    // Called by the form before its table closes: an open cell editor is dropped unsaved.
    void detach();
    // Takes what stands in an open cell into the table and closes the cell, before anything that
    // writes the table (a hot key presses a button without the cell losing the focus). false when
    // it is no date: the message has been shown and the cell stays open with it.
    bool atvesz();

signals:
    // A row was added or deleted through the grid's own keys.
    void changed();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    void tovabb(bool enter);
    void torolve();

    db::Cursor& c_;
    DatumModel* model_;
};

}  // namespace reference
