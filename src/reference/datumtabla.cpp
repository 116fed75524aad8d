#include "reference/datumtabla.h"

#include <QHeaderView>

#include <algorithm>
#include <optional>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyledItemDelegate>

#include "db/db.h"
#include "ui/env.h"
#include "ui/messages.h"

namespace reference {

namespace {

// What a cell's text stands for: a blank cell is a blank date; nullopt when it is no date.
std::optional<db::Date> cellaDatum(const QString& text) {
    if (text.trimmed().remove('.').isEmpty())
        return db::Date{};
    return db::Date::parse(text.toStdString());
}

// The cell editor: a date typed into the mask yyyy.mm.dd; a blank cell is a blank date.
class DatumDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
        auto* e = new QLineEdit(parent);
        // The mask keeps its dots in the text even when no digit is typed, which is why setData
        // removes dots before it tests for a blank cell.
        e->setInputMask(QStringLiteral("0000.00.00"));
        e->setFrame(false);
        return e;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        auto* e = static_cast<QLineEdit*>(editor);
        e->setText(index.data(Qt::EditRole).toString());
        e->setCursorPosition(0);
    }

protected:
    // A text that is no date stays in its open cell when the focus leaves it, instead of being
    // refused and dropped on the way to a button: the save takes it and says why it cannot.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusOut)
            if (auto* e = qobject_cast<QLineEdit*>(watched); e && !cellaDatum(e->text()))
                return false;
        return QStyledItemDelegate::eventFilter(watched, event);
    }
};

}  // namespace

ui::CursorGrid* olvasoRacs(ui::CursorModel* model, QWidget* parent) {
    auto* g = new ui::CursorGrid(parent);
    g->setCursorModel(model);
    // Without a model the header had no height to take.
    g->setHeaderHeight(g->horizontalHeader()->sizeHint().height());
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->verticalHeader()->hide();
    g->horizontalHeader()->setStretchLastSection(true);
    // Each column but the last is as wide as its header text plus 16 pixels; the last one
    // stretches over the rest.
    for (int c = 0; c + 1 < model->columnCount(); ++c)
        g->setColumnWidth(c, g->fontMetrics().horizontalAdvance(model->headerData(c, Qt::Horizontal).toString()) + 16);
    return g;
}

ui::CursorGrid* datumRacs(ui::CursorModel* model, QWidget* parent) {
    ui::CursorGrid* g = olvasoRacs(model, parent);
    // A year's dates are more than the grid's height shows: all of them in the window, and the
    // scroll bar beside them.
    g->setWholeTable(true);
    const QFontMetrics fm = g->fontMetrics();
    // The column takes the wider of its header and a full date. The grid's fixed width is computed
    // from the columns, so this has to be set first.
    const int text = std::max(fm.horizontalAdvance(model->headerData(0, Qt::Horizontal).toString()),
                              fm.horizontalAdvance(QStringLiteral("0000.00.00")));
    g->setColumnWidth(0, text + 24);
    g->setFixedWidth(g->widthForColumns());
    return g;
}

QStringList oszlop(const QAbstractItemModel& model, int column) {
    QStringList out;
    for (int r = 0; r < model.rowCount(); ++r)
        out << model.index(r, column).data().toString();
    return out;
}

DatumModel::DatumModel(db::Cursor& c, std::string field, QString header, QObject* parent)
    : QAbstractTableModel(parent), c_(c), field_(std::move(field)), header_(std::move(header)) {
    reload();
}

// Walks the cursor from the top and notes each record number; the cursor stays where the walk
// ends. After detach() it returns before touching the cursor.
void DatumModel::reload() {
    if (detached_)
        return;
    beginResetModel();
    rows_.clear();
    c_.setOrder("");
    for (bool ok = c_.goTop(); ok; ok = c_.skip())
        rows_.push_back(c_.recno());
    endResetModel();
}

// The rows are emptied inside a model reset, so the views let go of their indexes and have no cell
// left to ask for. From then on reload() and setData leave the cursor alone.
void DatumModel::detach() {
    beginResetModel();
    detached_ = true;
    rows_.clear();
    endResetModel();
}

// A valid parent would be a cell, and cells of a flat table have no children.
int DatumModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int DatumModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 1;
}

bool DatumModel::isEmptyDate(int row) const {
    c_.go(rows_[row]);
    return c_.date(field_).empty();
}

// Even painting a cell moves the cursor. An empty date is shown as empty text and not as the dots
// that Date::text() gives.
QVariant DatumModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    c_.go(rows_[index.row()]);
    const db::Date d = c_.date(field_);
    return d.empty() ? QString() : QString::fromStdString(d.text());
}

QVariant DatumModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o == Qt::Horizontal && section == 0 && role == Qt::DisplayRole)
        return header_;
    return {};
}

Qt::ItemFlags DatumModel::flags(const QModelIndex& index) const {
    return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
}

bool DatumModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole || detached_)
        return false;
    const std::optional<db::Date> d = cellaDatum(value.toString());
    if (!d) {
        refused_ = true;
        ui::uzen1(QStringLiteral("Hibás dátum!"));
        return false;
    }
    const uint32_t rec = rows_[index.row()];
    bool written = false;
    ui::guarded([&] {
        // A row that is gone (a blank row the save dropped) takes nothing.
        if (c_.go(rec)) {
            c_.replace(field_, *d);
            written = true;
        }
    });
    if (!written)
        return false;
    emit dataChanged(index, index);
    emit edited();
    return true;
}

DatumTabla::DatumTabla(db::Cursor& c, std::string field, const QString& header, QWidget* parent)
    : ui::Grid(parent), c_(c), model_(new DatumModel(c, std::move(field), header, this)) {
    setModel(model_);
    // Without a model the header had no height to take.
    setHeaderHeight(horizontalHeader()->sizeHint().height());
    setItemDelegate(new DatumDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked |
                    QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    setTabKeyNavigation(false);
    horizontalHeader()->setStretchLastSection(true);
    verticalHeader()->hide();
    // The row has to exist before it can be made current.
    legalabbEgySor();
    setCurrentRowIndex(0);
}

void DatumTabla::detach() {
    model_->detach();
}

bool DatumTabla::atvesz() {
    const QModelIndex cell = currentIndex();
    QWidget* editor = cell.isValid() ? indexWidget(cell) : nullptr;
    if (!editor)
        return true;
    commitData(editor);
    if (model_->takeRefused()) {
        editor->setFocus();
        return false;
    }
    closeEditor(editor, QAbstractItemDelegate::NoHint);
    return true;
}

int DatumTabla::currentRowIndex() const {
    return currentIndex().isValid() ? currentIndex().row() : -1;
}

// A row out of range is ignored and the selection stays as it is.
void DatumTabla::setCurrentRowIndex(int row) {
    if (row >= 0 && row < model_->rowCount())
        setCurrentIndex(model_->index(row, 0));
}

void DatumTabla::reload() {
    model_->reload();
    setCurrentRowIndex(0);
}

// Keeps at least one row in the grid, as a date can only be typed into an existing one. An empty
// table gets a blank record, and the reload brings it into the model.
void DatumTabla::legalabbEgySor() {
    if (model_->rowCount() > 0)
        return;
    ui::guarded([&] { c_.append(); });
    model_->reload();
}

// Appends a blank record and makes the last row current after the reload. If the append fails,
// rows and selection stay and changed is not emitted.
void DatumTabla::ujSor() {
    if (!ui::guarded([&] { c_.append(); }))
        return;
    model_->reload();
    setCurrentRowIndex(model_->rowCount() - 1);
    emit changed();
}

void DatumTabla::torolAktualis() {
    const int row = currentRowIndex();
    if (row >= 0)
        ui::guarded([&] {
            c_.go(model_->recnoAt(row));
            c_.deleteRecord();
        });
    torolve();
}

// The model is not reloaded inside the loop, so row numbers and record numbers stay matched until
// the last record is done.
void DatumTabla::torolOsszes() {
    ui::guarded([&] {
        for (int row = 0; row < model_->rowCount(); ++row) {
            c_.go(model_->recnoAt(row));
            c_.deleteRecord();
        }
    });
    torolve();
}

// Common end of both deletions. The reload comes first, since the check for an empty grid counts
// the model's rows; only then is there surely a row to select.
void DatumTabla::torolve() {
    model_->reload();
    legalabbEgySor();
    setCurrentRowIndex(0);
    emit changed();
}

std::pair<QPushButton*, QPushButton*> DatumTabla::torloGombok(QWidget* parent) {
    auto* aktualis = new ui::Ures(QStringLiteral("Aktuális sor törlése"), parent);
    auto* osszes = new ui::Ures(QStringLiteral("Összes sor törlése"), parent);
    // Neither is a default button: the grid beside them keeps Enter, and no frame marks them.
    aktualis->setAutoDefault(false);
    osszes->setAutoDefault(false);
    // The click took the focus to the button; it goes back to the grid so that typing can continue
    // there. The same holds for the other button.
    connect(aktualis, &QPushButton::clicked, this, [this] {
        torolAktualis();
        setFocus();
    });
    connect(osszes, &QPushButton::clicked, this, [this] {
        torolOsszes();
        setFocus();
    });
    return {aktualis, osszes};
}

// Down, or Enter, moves to the next row; on the last row Down, or Enter on a date, first adds a blank one.
void DatumTabla::tovabb(bool enter) {
    const int row = currentRowIndex();
    if (row < 0)
        return;
    // With three rows and a date in row 2, Enter appends row 3 and goes there; with row 2 blank it
    // stays, so repeated Enter does not pile up blank rows.
    const bool last = row == model_->rowCount() - 1;
    // Enter adds a row only after a date; on earlier rows it moves on as Down does.
    if (enter && last && model_->isEmptyDate(row))
        return;
    if (last)
        ujSor();
    else
        setCurrentRowIndex(row + 1);
}

void DatumTabla::keyPressEvent(QKeyEvent* e) {
    // While a cell is being edited, or with a modifier held, keys keep the grid's usual meaning.
    if (state() != QAbstractItemView::EditingState && e->modifiers() == Qt::NoModifier) {
        if (e->key() == Qt::Key_Down) {
            tovabb(false);
            return;
        }
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            tovabb(true);
            return;
        }
    }
    ui::Grid::keyPressEvent(e);
}

// Enter in the cell editor accepts the date and then moves on as Enter does on the grid.
void DatumTabla::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    // The editor is closed first, because moving on may reload the model under it. Enter submits
    // with this hint; Esc ends with another one and leaves the row current.
    ui::Grid::closeEditor(editor, hint);
    if (hint == QAbstractItemDelegate::SubmitModelCache && !model_->takeRefused())
        tovabb(true);
}

}  // namespace reference
