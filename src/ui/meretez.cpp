#include "ui/meretez.h"

#include <QAbstractButton>
#include <QApplication>
#include <QStyleFactory>
#include <QAbstractItemView>
#include <QFontMetrics>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QProxyStyle>
#include <QRadioButton>
#include <QStringList>
#include <QTableView>
#include <QWidget>

#include <cmath>
#include <optional>

#include "ui/controls.h"
#include "ui/gridmodel.h"

namespace ui {

int scaled(double measure, double f) {
    // The epsilon keeps products such as 15 * 0.7 = 10.4999... on the half they mean.
    return static_cast<int>(std::floor(measure * f + 0.5 + 1e-9));
}

namespace {

// The marks of check and radio boxes (and the ticks a grid paints in its cells) are measured by
// the style, not by the font: a scaled control gets a style that scales them with it.
class ScaledMarks : public QProxyStyle {
public:
    // On a copy of the program's own style, which the proxy owns.
    explicit ScaledMarks(double f) : QProxyStyle(QStyleFactory::create(QApplication::style()->name())), f_(f) {}
    double factor() const { return f_; }
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        const int base = QProxyStyle::pixelMetric(metric, option, widget);
        switch (metric) {
        case PM_IndicatorWidth:
        case PM_IndicatorHeight:
        case PM_ExclusiveIndicatorWidth:
        case PM_ExclusiveIndicatorHeight:
            return qMax(1, scaled(base, f_));
        default:
            return base;
        }
    }

private:
    double f_;
};

void scaleMarks(QWidget* w, double f) {
    if (!qobject_cast<QCheckBox*>(w) && !qobject_cast<QRadioButton*>(w) && !qobject_cast<QAbstractItemView*>(w))
        return;
    // Scaled again (the scale form shows a preview and goes back): the factors multiply.
    double total = f;
    ScaledMarks* old = nullptr;
    for (QObject* c : w->children())
        if (auto* s = dynamic_cast<ScaledMarks*>(c))
            old = s;
    if (old)
        total *= old->factor();
    if (std::abs(total - 1.0) < 1e-9) {
        w->setStyle(nullptr);
    } else {
        auto* style = new ScaledMarks(total);
        style->setParent(w);
        w->setStyle(style);
    }
    delete old;
}

using Fonts = QHash<const QWidget*, QFont>;
using Sizes = QHash<const QWidget*, QSize>;

bool inOwnWindow(const QWidget* w, const QWidget* root) {
    return w == root || !w->isWindow();
}

// Each widget's font as it stands before anything changes: fonts are inherited, so a parent that
// gets its scaled font first must not make a child scale twice.
void rememberFonts(const QWidget* w, const QWidget* root, Fonts& fonts) {
    fonts.insert(w, w->font());
    for (QObject* c : w->children())
        if (auto* cw = qobject_cast<QWidget*>(c); cw && inOwnWindow(cw, root))
            rememberFonts(cw, root, fonts);
}

QFont scaledFont(QFont font, double f) {
    if (font.pointSizeF() > 0)
        font.setPointSize(qMax(1, scaled(font.pointSizeF(), f)));
    else if (font.pixelSize() > 0)
        font.setPixelSize(qMax(1, scaled(font.pixelSize(), f)));
    return font;
}

int scaledLimit(int v, double f) {
    return v >= QWIDGETSIZE_MAX ? v : scaled(v, f);
}

void scaleSizeLimits(QWidget* w, QSize min, QSize max, double f) {
    const QSize newMax(scaledLimit(max.width(), f), scaledLimit(max.height(), f));
    const QSize newMin(scaled(min.width(), f), scaled(min.height(), f));
    if (min == newMin && max == newMax)
        return;
    w->setMinimumSize(0, 0);
    w->setMaximumSize(newMax);
    w->setMinimumSize(newMin);
}

void scaleLayout(QLayout* layout, double f) {
    const QMargins m = layout->contentsMargins();
    layout->setContentsMargins(scaled(m.left(), f), scaled(m.top(), f), scaled(m.right(), f),
                               scaled(m.bottom(), f));
    if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
        if (grid->horizontalSpacing() >= 0)
            grid->setHorizontalSpacing(scaled(grid->horizontalSpacing(), f));
        if (grid->verticalSpacing() >= 0)
            grid->setVerticalSpacing(scaled(grid->verticalSpacing(), f));
    } else if (auto* form = qobject_cast<QFormLayout*>(layout)) {
        if (form->horizontalSpacing() >= 0)
            form->setHorizontalSpacing(scaled(form->horizontalSpacing(), f));
        if (form->verticalSpacing() >= 0)
            form->setVerticalSpacing(scaled(form->verticalSpacing(), f));
    } else if (layout->spacing() >= 0) {
        layout->setSpacing(scaled(layout->spacing(), f));
    }
    for (int i = 0; i < layout->count(); ++i)
        if (QLayout* inner = layout->itemAt(i)->layout())
            scaleLayout(inner, f);
}

// The limits a form set for itself, as they stood before its layout first ran: a layout gives
// its window a minimum of its own, which must stay the layout's to follow the scaled contents.
struct OwnLimits {
    QSize min, max;
};

void scaleGeometry(QWidget* w, const QWidget* root, double f, const std::optional<OwnLimits>& rootLimits) {
    // Read before the limits change: a larger minimum grows the widget at once.
    const QRect r = w->geometry();
    const QPoint pos = w->pos();
    if (w != root || !rootLimits)
        scaleSizeLimits(w, w->minimumSize(), w->maximumSize(), f);
    else if (rootLimits->min != QSize(0, 0) || rootLimits->max != QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX))
        scaleSizeLimits(w, rootLimits->min, rootLimits->max, f);
    if (w->isWindow()) {
        // A window its layout sizes is left to the layout, which follows the scaled contents;
        // only a size the form set itself is scaled.
        // A laid-out form is resized once its contents are scaled (meretez).
        if (w->testAttribute(Qt::WA_Resized) && !(w == root && rootLimits))
            w->resize(scaled(r.width(), f), scaled(r.height(), f));
        w->move(scaled(pos.x(), f), scaled(pos.y(), f));
    } else {
        w->setGeometry(scaled(r.x(), f), scaled(r.y(), f), scaled(r.width(), f),
                       scaled(r.height(), f));
    }
    if (w->layout())
        scaleLayout(w->layout(), f);
}

// The list of column widths, as in "50,100": each item scaled, a non-number counting as 0.
void scaleColumnWidths(QWidget* w, double f) {
    const QVariant v = w->property("columnWidths");
    if (!v.isValid())
        return;
    const QString list = v.toString();
    if (list.trimmed().isEmpty())
        return;
    QStringList out;
    for (const QString& item : list.split(QLatin1Char(','))) {
        bool ok = false;
        const double n = item.trimmed().toDouble(&ok);
        out << QString::number(scaled(ok ? n : 0, f));
    }
    w->setProperty("columnWidths", out.join(QLatin1Char(',')));
}

int headerHeight(const QHeaderView* h) {
    return h->minimumHeight() == h->maximumHeight() ? h->maximumHeight() : h->sizeHint().height();
}

void setGridFont(QTableView* grid, const QFont& font) {
    const int columns = grid->horizontalHeader()->count();
    QList<int> widths;
    for (int c = 0; c < columns; ++c)
        widths << grid->columnWidth(c);
    QHeaderView* rows = grid->verticalHeader();
    QHeaderView* header = grid->horizontalHeader();
    const int rowHeight = rows->defaultSectionSize();
    const int headHeight = headerHeight(header);

    grid->setFont(font);
    header->setFont(font);
    rows->setFont(font);

    rows->setMinimumSectionSize(qMin(rows->minimumSectionSize(), rowHeight));
    rows->setDefaultSectionSize(rowHeight);
    header->setFixedHeight(headHeight);
    for (int c = 0; c < columns; ++c)
        grid->setColumnWidth(c, widths[c]);
}

void scaleGridHeights(QTableView* grid, double f) {
    QHeaderView* rows = grid->verticalHeader();
    QHeaderView* header = grid->horizontalHeader();
    const int rowHeight = scaled(rows->defaultSectionSize(), f);
    rows->setMinimumSectionSize(qMin(rows->minimumSectionSize(), rowHeight));
    rows->setDefaultSectionSize(rowHeight);
    header->setFixedHeight(scaled(headerHeight(header), f));
}

// The width a column's title, the widest text it is known to show and the texts of the rows at
// hand take in a grid of the given font, with the margins the header and the cells keep.
int columnTextWidth(const QTableView* grid, int column, const QFont& font) {
    const QAbstractItemModel* model = grid->model();
    if (!model)
        return 0;
    const QStyle* style = grid->style();
    const QFontMetrics fm(font);
    int need = 0;
    if (!grid->horizontalHeader()->isHidden()) {
        const QString title = model->headerData(column, Qt::Horizontal).toString();
        if (!title.isEmpty())
            need = fm.horizontalAdvance(title) + 2 * style->pixelMetric(QStyle::PM_HeaderMargin, nullptr, grid);
    }
    const int cellMargin = 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1);
    // What the column is known to show, in bold, which some rows take.
    if (const QString widest = model->headerData(column, Qt::Horizontal, kWidestTextRole).toString(); !widest.isEmpty()) {
        QFont bold = font;
        bold.setBold(true);
        need = std::max(need, QFontMetrics(bold).horizontalAdvance(widest) + cellMargin);
    }
    const int rows = std::min(model->rowCount(), 100);
    for (int r = 0; r < rows; ++r) {
        const QModelIndex i = model->index(r, column);
        const QString text = i.data(Qt::DisplayRole).toString();
        if (text.isEmpty())
            continue;
        QFont cell = font;
        if (const QVariant v = i.data(Qt::FontRole); v.isValid())
            cell = v.value<QFont>().resolve(font);
        need = std::max(need, QFontMetrics(cell).horizontalAdvance(text) + cellMargin);
    }
    return need;
}

bool holds(const QLayout* layout, const QWidget* w) {
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget() == w)
            return true;
        if (item->layout() && holds(item->layout(), w))
            return true;
    }
    return false;
}

// A control that its parent's layout places, and that does not lay out children of its own.
bool laidOutControl(const QWidget* w) {
    const QWidget* parent = w->parentWidget();
    return !w->isWindow() && !w->layout() && parent && parent->layout() && holds(parent->layout(), w);
}

// What the layout gives a control at scale 1: its geometry once the form's layout has run, and
// for a control the layout skips (hidden for now, or inside a part that is hidden, whose layout
// has not placed it) the size it would ask for.
QSize designedSize(const QWidget* w, const QWidget* root, bool laidOut) {
    if (laidOut && w->isVisibleTo(root))
        return w->size();
    return w->sizeHint().expandedTo(w->minimumSize()).boundedTo(w->maximumSize());
}

// Top down, so that each layout works in the size its parent's layout has just given it. A layout
// that already ran keeps the geometry it gave then: a widget not yet shown gets no resize event
// when its size changes (as adjustSize() changes a form's, after running its layout at the old
// size), so each is run again at its widget's present size.
void activateLayouts(QWidget* w, const QWidget* root) {
    if (QLayout* l = w->layout()) {
        l->invalidate();
        l->activate();
    }
    for (QObject* c : w->children())
        if (auto* cw = qobject_cast<QWidget*>(c); cw && inOwnWindow(cw, root) && !cw->isHidden())
            activateLayouts(cw, root);
}

void rememberSizes(const QWidget* w, const QWidget* root, bool laidOut, Sizes& sizes) {
    if (laidOutControl(w))
        sizes.insert(w, designedSize(w, root, laidOut));
    if (qobject_cast<const QTableView*>(w))
        return;
    for (QObject* c : w->children())
        if (auto* cw = qobject_cast<QWidget*>(c); cw && inOwnWindow(cw, root))
            rememberSizes(cw, root, laidOut, sizes);
}

// Layouts size controls from their size hints, and much of a hint (frames, padding, the icon)
// does not follow the font. So a placed control gets its designed size scaled as its minimum,
// and, in a direction it does not expand in, as its maximum too. Labels keep their maximum, and
// radio and check boxes their maximum width: their text may grow after the form has opened (a
// chosen option turns bold).
void holdScaledSize(QWidget* w, QSize designed, double f, const QFont& original) {
    QSize target(scaled(designed.width(), f), scaled(designed.height(), f));
    // A caption grows with its font, whose size is rounded to whole points, and the rest of the
    // button with the scale.
    if (auto* button = qobject_cast<QAbstractButton*>(w); button && !button->text().isEmpty()) {
        const QString caption = QString(button->text()).remove(QLatin1Char('&'));
        const int before = QFontMetrics(original).horizontalAdvance(caption);
        const int after = button->fontMetrics().horizontalAdvance(caption);
        target.setWidth(qMax(target.width(), scaled(designed.width() - before, f) + after));
    }
    // A label's text and an option's caption also grow with the rounded font, and the mark of a
    // radio or check box keeps its size whatever the scale: such a control takes the width its
    // text needs, though never more than its designed width on a form that shrinks.
    auto* label = qobject_cast<QLabel*>(w);
    const bool option = qobject_cast<QRadioButton*>(w) || qobject_cast<QCheckBox*>(w);
    if ((label && !label->wordWrap() && !label->text().isEmpty()) ||
        (option && !static_cast<QAbstractButton*>(w)->text().isEmpty())) {
        const QSize need = w->sizeHint();
        target.setWidth(qMax(target.width(), f < 1 ? qMin(need.width(), designed.width()) : need.width()));
        // Its lines whole in the rounded font, whatever the scale.
        target.setHeight(qMax(target.height(), need.height()));
    }
    // A wrapping label as tall as its text wraps in the new font.
    if (label && label->wordWrap() && !label->text().isEmpty())
        target.setHeight(qMax(target.height(), label->heightForWidth(target.width())));
    // A size the form fixed itself has been scaled with the limits already, exactly.
    if (w->minimumWidth() == w->maximumWidth())
        target.setWidth(w->minimumWidth());
    if (w->minimumHeight() == w->maximumHeight())
        target.setHeight(w->minimumHeight());
    const QSizePolicy policy = w->sizePolicy();
    QSize max = w->maximumSize();
    if (!label && !option && !(policy.expandingDirections() & Qt::Horizontal))
        max.setWidth(target.width());
    if (!label && !(policy.expandingDirections() & Qt::Vertical))
        max.setHeight(target.height());
    w->setMinimumSize(0, 0);
    w->setMaximumSize(max.expandedTo(target));
    w->setMinimumSize(target);
}

// A part that set its own minimum (scaled with it) holds at least what its layout now needs:
// texts grow with fonts rounded to whole points, by a little more than the scale. Inner parts
// first, so that an outer one counts their new minimums.
void holdLayoutMinimums(QWidget* w, const QWidget* root) {
    for (QObject* c : w->children())
        if (auto* cw = qobject_cast<QWidget*>(c); cw && inOwnWindow(cw, root) && !qobject_cast<QAbstractItemView*>(cw) &&
                                                  !qobject_cast<QAbstractSpinBox*>(cw))
            holdLayoutMinimums(cw, root);
    if (w == root || !w->layout())
        return;
    const QSize min = w->minimumSize();
    if (min.isNull())
        return;
    const QSize need = w->layout()->totalMinimumSize();
    if (need.width() > min.width() || need.height() > min.height())
        w->setMinimumSize(min.expandedTo(QSize(min.width() ? need.width() : 0, min.height() ? need.height() : 0)));
}

struct Scaling {
    const QWidget* root;
    double f;
    Fonts fonts;
    Sizes sizes;
    std::optional<OwnLimits> rootLimits;
};

void scaleObject(QWidget* o, const Scaling& sc, bool inCell) {
    auto* grid = qobject_cast<QTableView*>(o);
    const QWidget* root = sc.root;
    const double f = sc.f;
    const Fonts& fonts = sc.fonts;
    const Sizes& sizes = sc.sizes;

    scaleGeometry(o, root, f, sc.rootLimits);
    scaleMarks(o, f);
    if (auto* button = qobject_cast<QAbstractButton*>(o); button && !button->icon().isNull()) {
        const QSize icon = button->iconSize();
        button->setIconSize(QSize(scaled(icon.width(), f), scaled(icon.height(), f)));
    }
    const QFont original = fonts.value(o, o->font());
    if (inCell)
        o->setFont(original);  // stays as it was, whatever the grid's new font is
    else if (grid)
        setGridFont(grid, scaledFont(original, f));
    else
        o->setFont(scaledFont(original, f));
    // A label of the control classes keeps its room for accents by itself; any other takes it in
    // its new font, which rounding may have made tight.
    if (auto* label = qobject_cast<QLabel*>(o); label && !qobject_cast<Label*>(label) && !inCell)
        keepRoomForAccents(label);
    if (auto it = sizes.constFind(o); it != sizes.constEnd() && !inCell)
        holdScaledSize(o, *it, f, original);

    if (grid)
        scaleGridHeights(grid, f);
    scaleColumnWidths(o, f);

    if (grid) {
        // A grid's parts are its columns and the controls in its cells. A column whose title and
        // cells were whole stays so: their texts grow with the font, rounded to whole points, by
        // a little more than the scale.
        QHeaderView* header = grid->horizontalHeader();
        int columns = 0;
        // Beyond the texts and their margins: the grid's line, and a pixel for the texts' fractions.
        const int slack = (grid->showGrid() ? 1 : 0) + 1;
        for (int c = 0; c < header->count(); ++c) {
            const int width = grid->columnWidth(c);
            int take = scaled(width, f);
            if (header->stretchLastSection() && header->visualIndex(c) == header->count() - 1) {
                // A last column that stretches takes what the others leave it, whatever width it
                // had before its grid was first shown: here, what its texts need.
                take = columnTextWidth(grid, c, grid->font()) + slack;
            } else if (width > 0 && columnTextWidth(grid, c, original) <= width) {
                take = std::max(take, columnTextWidth(grid, c, grid->font()) + slack);
            }
            if (!header->isSectionHidden(c))
                columns += take;
            grid->setColumnWidth(c, take);
        }
        // A grid of a fixed width, just wide enough for its columns, stays so.
        if (grid->minimumWidth() == grid->maximumWidth()) {
            int need = 2 * grid->frameWidth() + columns;
            if (!grid->verticalHeader()->isHidden())
                need += grid->verticalHeader()->sizeHint().width();
            if (grid->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
                need += grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, grid);
            if (need > grid->width())
                grid->setFixedWidth(need);
        }
        for (QObject* c : grid->viewport()->children())
            if (auto* cw = qobject_cast<QWidget*>(c); cw && inOwnWindow(cw, root))
                scaleObject(cw, sc, true);
        return;
    }
    // A spin box lays out its own editor, which follows the box's new size and font.
    if (qobject_cast<QAbstractSpinBox*>(o))
        return;
    for (QObject* c : o->children())
        if (auto* cw = qobject_cast<QWidget*>(c); cw && inOwnWindow(cw, root))
            scaleObject(cw, sc, false);
}

}  // namespace

void meretez(QWidget* o, double f) {
    if (!o || f == 1.0 || !(f > 0))
        return;
    Scaling sc{o, f, {}, {}, std::nullopt};
    // The designed geometry first: a form its layout sizes takes its size at scale 1, and every
    // layout inside it places its controls.
    bool laidOut = false;
    if (o->isWindow() && o->layout()) {
        // A minimum its layout gave the form is the layout's, not the form's own: left to the
        // layout, it follows what the form shows later (rows shown on demand).
        const QSize min = o->minimumSize() == o->layout()->totalMinimumSize() ? QSize(0, 0) : o->minimumSize();
        sc.rootLimits = OwnLimits{min, o->maximumSize()};
        if (!o->testAttribute(Qt::WA_Resized))
            o->adjustSize();
        activateLayouts(o, o);
        laidOut = true;
    }
    rememberFonts(o, o, sc.fonts);
    rememberSizes(o, o, laidOut, sc.sizes);
    const QSize designed = o->size();
    scaleObject(o, sc, false);
    if (laidOut) {
        // The layouts take the scaled contents (and give the form its new minimum) before the
        // form takes its scaled size.
        activateLayouts(o, o);
        holdLayoutMinimums(o, o);
        activateLayouts(o, o);
        o->resize(scaled(designed.width(), f), scaled(designed.height(), f));
    }
}

}  // namespace ui
