// Every form of the program at the window scales 0.5, 1 and 2 on the screen the test runs on: each
// control is whole (inside the part of the form that shows it, its text within it) and within
// reach (on the screen, or in a part that scrolls to it). The record form is tried with every
// status ticked, which shows the rows that follow the statuses.
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QtTest>

#include "everyform.h"
#include "ui/gridmodel.h"

using namespace everyform;

namespace {

QString nameOf(const QWidget* w) {
    QString text;
    if (auto* l = qobject_cast<const QLabel*>(w))
        text = l->text();
    else if (auto* b = qobject_cast<const QAbstractButton*>(w))
        text = b->text();
    return QStringLiteral("%1 \"%2\" %3,%4 %5x%6")
        .arg(QLatin1String(w->metaObject()->className()), text)
        .arg(w->x()).arg(w->y()).arg(w->width()).arg(w->height());
}

// The controls a clerk sees: shown, and not a part that a Qt widget makes of itself.
bool ownControl(const QWidget* w, const QWidget* form) {
    for (const QWidget* p = w->parentWidget(); p && p != form; p = p->parentWidget()) {
        if (qobject_cast<const QAbstractItemView*>(p) || qobject_cast<const QAbstractSpinBox*>(p) ||
            qobject_cast<const QComboBox*>(p))
            return false;
    }
    return w->isVisible() && !w->isWindow();
}

// The viewport of a scroll area holds a part larger than it: the part scrolls.
bool scrolledPart(const QWidget* w) {
    const QWidget* p = w->parentWidget();
    return p && qobject_cast<const QAbstractScrollArea*>(p->parentWidget()) &&
           static_cast<const QAbstractScrollArea*>(p->parentWidget())->viewport() == p;
}

QScrollArea* scrollingAncestor(const QWidget* w, const QWidget* form) {
    for (QWidget* p = w->parentWidget(); p && p != form; p = p->parentWidget())
        if (auto* a = qobject_cast<QScrollArea*>(p))
            return a;
    return nullptr;
}

// What a text needs in a control of the given font: its width and the font's full height.
QSize textNeeds(const QFont& font, const QString& text) {
    const QFontMetrics fm(font);
    const QSize s = fm.size(Qt::TextShowMnemonic, text);
    return QSize(s.width(), std::max(s.height(), fm.height()));
}

QString accentsCut(const QLabel* l) {
    const QFontMetrics fm(l->font());
    const QString first = QString(l->text()).remove(QLatin1Char('&')).section(QLatin1Char('\n'), 0, 0);
    const int lines = l->text().count(QLatin1Char('\n')) + 1;
    const QRect room = l->contentsRect();
    const int block = fm.height() + (lines - 1) * fm.lineSpacing();
    int top = room.top();
    if (l->alignment() & Qt::AlignVCenter)
        top += (room.height() - block) / 2;
    else if (l->alignment() & Qt::AlignBottom)
        top = room.bottom() + 1 - block;
    const int glyphTop = top + fm.ascent() + fm.tightBoundingRect(first).top();
    if (glyphTop < 0)
        return QStringLiteral("the tops of \"%1\" are cut by %2").arg(first).arg(-glyphTop);
    return {};
}

// What is wrong with the control, or nothing.
QString fault(QWidget* w, const QWidget* form) {
    QWidget* parent = w->parentWidget();
    if (parent && parent != form->window() && !scrolledPart(w) && !parent->rect().contains(w->geometry()))
        return QStringLiteral("stands out of its parent %1").arg(nameOf(parent));
    if (parent == form && !form->rect().contains(w->geometry()))
        return QStringLiteral("stands out of the form");
    if (auto* l = qobject_cast<QLabel*>(w); l && !l->text().isEmpty() && l->textFormat() != Qt::RichText &&
                                            !Qt::mightBeRichText(l->text())) {
        const QRect room = l->contentsRect();
        if (l->wordWrap()) {
            if (l->height() < l->heightForWidth(l->width()))
                return QStringLiteral("wrapped text is cut");
        } else {
            const QSize need = textNeeds(l->font(), l->text());
            if (room.width() < need.width() || room.height() < need.height())
                return QStringLiteral("text needs %1x%2").arg(need.width()).arg(need.height());
            // Accents over capitals (the dots of "Ü") rise above the font's ascent: the label
            // must have them inside it where its alignment draws the text.
            if (const QString clip = accentsCut(l); !clip.isEmpty())
                return clip;
        }
    }
    if (auto* b = qobject_cast<QAbstractButton*>(w); b && !b->text().isEmpty()) {
        QSize need = textNeeds(b->font(), b->text());
        if (!b->icon().isNull())
            need.rwidth() += b->iconSize().width();
        if (qobject_cast<QCheckBox*>(b) || qobject_cast<QRadioButton*>(b))
            need = need.expandedTo(QSize(b->minimumSizeHint().width(), 0));
        if (b->width() < need.width() || b->height() < need.height())
            return QStringLiteral("caption needs %1x%2").arg(need.width()).arg(need.height());
    }
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        if (e->height() < QFontMetrics(e->font()).height())
            return QStringLiteral("lower than its text");
    }
    if (auto* grid = qobject_cast<QTableView*>(w); grid && grid->model()) {
        QHeaderView* h = grid->horizontalHeader();
        // A title beyond the grid's width is reached by its scroll bar only: where none shows,
        // each title stands inside the grid, where the header draws it.
        if (!h->isHidden() && !grid->horizontalScrollBar()->isVisible()) {
            const int headerMargin = grid->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, grid);
            for (int c = 0; c < h->count(); ++c) {
                if (h->isSectionHidden(c))
                    continue;
                const QString title = grid->model()->headerData(c, Qt::Horizontal).toString();
                const int need = textNeeds(h->font(), title).width() + 2 * headerMargin;
                const int x = h->sectionViewportPosition(c);
                const int size = h->sectionSize(c);
                const int right = (h->defaultAlignment() & Qt::AlignHCenter) ? x + (size + need) / 2 : x + need;
                if (right > grid->viewport()->width() + 1)
                    return QStringLiteral("title \"%1\" ends at %2, the grid shows %3 and does not scroll")
                        .arg(title).arg(right).arg(grid->viewport()->width());
            }
        }
        // A cell's text keeps the style's margin on either side, within the line of the grid.
        const int margin = 2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1) +
                           (grid->showGrid() ? 1 : 0);
        const int headerMargin = 2 * grid->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, grid);
        for (int c = 0; c < h->count(); ++c) {
            if (h->isSectionHidden(c) || h->sectionSize(c) == 0)
                continue;
            if (!h->isHidden()) {
                const QString title = grid->model()->headerData(c, Qt::Horizontal).toString();
                const int need = textNeeds(h->font(), title).width() + headerMargin;
                if (h->sectionSize(c) < need)
                    return QStringLiteral("column \"%1\" is %2 wide, its title needs %3").arg(title).arg(h->sectionSize(c)).arg(need);
            }
            // What the column is made to show, a date of a bold row, whatever rows are at hand.
            if (const QString widest = grid->model()->headerData(c, Qt::Horizontal, ui::kWidestTextRole).toString();
                !widest.isEmpty()) {
                QFont bold = grid->font();
                bold.setBold(true);
                const int need = textNeeds(bold, widest).width() + margin;
                if (grid->columnWidth(c) < need)
                    return QStringLiteral("column %1 is %2 wide, \"%3\" needs %4").arg(c).arg(grid->columnWidth(c)).arg(widest).arg(need);
            }
            const int rows = std::min(grid->model()->rowCount(), 20);
            for (int r = 0; r < rows; ++r) {
                const QModelIndex i = grid->model()->index(r, c);
                const QString text = i.data(Qt::DisplayRole).toString();
                if (text.isEmpty())
                    continue;
                const QVariant f = i.data(Qt::FontRole);
                const QFont font = f.isValid() ? f.value<QFont>().resolve(grid->font()) : grid->font();
                const int need = textNeeds(font, text.trimmed()).width() + margin;
                if (grid->columnWidth(c) < need)
                    return QStringLiteral("cell \"%1\" needs %2, its column is %3").arg(text).arg(need).arg(grid->columnWidth(c));
            }
        }
    }
    return {};
}

// The control on the screen, or, in a part that scrolls, once the part has scrolled to it.
QString outOfReach(QWidget* w, const QWidget* form, const QRect& screen) {
    if (QScrollArea* area = scrollingAncestor(w, form)) {
        // Scrolled as far as it takes to show the whole control, with the bars the form shows.
        const QRect in(w->mapTo(area->widget(), QPoint(0, 0)), w->size());
        for (auto [bar, from, to, room] : {std::tuple{area->verticalScrollBar(), in.top(), in.bottom(), area->viewport()->height()},
                                            std::tuple{area->horizontalScrollBar(), in.left(), in.right(), area->viewport()->width()}}) {
            if (bar->maximum() > 0 && !bar->isVisible())
                return QStringLiteral("beyond a scroll bar that does not show");
            bar->setValue(std::min(from, std::max(0, to + 1 - room)));
        }
        // Larger than the part of the form that shows: the bars bring each of its parts into view.
        if (w->width() > area->viewport()->width() || w->height() > area->viewport()->height())
            return {};
    }
    QRect r(w->mapToGlobal(QPoint(0, 0)), w->size());
    for (QWidget* p = w->parentWidget(); p; p = p->isWindow() ? nullptr : p->parentWidget())
        r &= QRect(p->mapToGlobal(QPoint(0, 0)), p->size());
    if (r.size() != w->size())
        return QStringLiteral("partly hidden by its parents");
    if (!screen.contains(r))
        return QStringLiteral("off the screen");
    return {};
}

void tickEveryStatus(QWidget* form) {
    if (auto* t = qobject_cast<reg::Tkbforg*>(form))
        for (int i = 0; i < reg::kStatusCount; ++i)
            if (!t->statusRow(i).toggle->isChecked())
                t->statusRow(i).toggle->click();
}

}  // namespace

class TestWholeAtScale : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { ui::g().nagyitas = 1; }
    void everyControlWholeAndInReach_data();
    void everyControlWholeAndInReach();
};

void TestWholeAtScale::everyControlWholeAndInReach_data() {
    addForms();
}

void TestWholeAtScale::everyControlWholeAndInReach() {
    QFETCH(Make, make);
    const QString shots = qEnvironmentVariable("DORVAN_SHOTS");
    QStringList faults;
    for (double f : {0.5, 1.0, 2.0}) {
        Setting setting;   // resets the globals: the scale comes after it
        ui::ScriptedMessages m;
        ui::g().nagyitas = f;
        const std::unique_ptr<QWidget> made = make(setting);
        QVERIFY(made);
        QWidget* form = made.get();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        QApplication::setActiveWindow(form);
        tickEveryStatus(form);
        QTest::qWait(20);
        const QRect screen = form->screen()->availableGeometry();
        const QString where = QStringLiteral("at %1 on %2x%3: ").arg(f).arg(screen.width()).arg(screen.height());
        if (!shots.isEmpty())
            form->grab().save(QStringLiteral("%1/%2_%3_%4.png").arg(shots, QString::fromUtf8(QTest::currentDataTag()).replace(' ', '_'))
                                  .arg(f).arg(screen.width()));
        if (!screen.contains(form->frameGeometry()))
            faults << where + QStringLiteral("the form, %1 x %2, is larger than the screen")
                                  .arg(form->frameGeometry().width()).arg(form->frameGeometry().height());
        for (QWidget* w : form->findChildren<QWidget*>()) {
            if (!ownControl(w, form))
                continue;
            QString why = fault(w, form);
            if (why.isEmpty() && (w->focusPolicy() != Qt::NoFocus || qobject_cast<QLabel*>(w)))
                why = outOfReach(w, form, screen);
            if (!why.isEmpty())
                faults << where + nameOf(w) + QStringLiteral(": ") + why;
        }
    }
    QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("\n  ") + faults.join(QStringLiteral("\n  "))));
}

QTEST_MAIN(TestWholeAtScale)
#include "tst_wholeatscale.moc"
