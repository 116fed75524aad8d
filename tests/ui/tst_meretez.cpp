/*
 * Runs ui::meretez() over small hand-built forms and compares geometry, fonts, layouts, grids,
 * column-width lists and option marks before and after. The scale is passed as an argument and
 * ui::scaled() supplies the rounding that the expected numbers follow. Tests that depend on a
 * finished layout first show the form and wait for it, then record the designed sizes, then scale.
 * Text widths are checked as bounds, not exact values, because fonts round to whole points.
 */
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <QStandardItemModel>
#include <QStyle>
#include <QtTest>

#include "ui/controls.h"
#include "ui/meretez.h"

using ui::meretez;

namespace {

// Starts from the application font, so only the size differs from what an untouched widget has.
QFont pointFont(int points) {
    QFont f = QApplication::font();
    f.setPointSize(points);
    return f;
}

// A grid over a small model: columns of the given widths, 9-point font, header 19, rows 18.
struct GridFixture {
    QWidget form;
    ui::Grid* grid;
    QStandardItemModel model{4, 3};

    // The model goes in before the column widths, since a header has no sections to size until its
    // model supplies columns. The grid is a child of the form, which deletes it; the model has
    // three columns, so widths should hold no more than three entries.
    explicit GridFixture(const QList<int>& widths) {
        form.resize(600, 400);
        grid = new ui::Grid(&form);
        grid->setGeometry(10, 20, 300, 200);
        grid->setModel(&model);
        grid->setFont(pointFont(9));
        grid->setHeaderHeight(19);
        grid->setRowHeights(18);
        for (int c = 0; c < widths.size(); ++c)
            grid->setColumnWidth(c, widths[c]);
    }
};

}  // namespace

// Keeps no state between tests: each builds its own form on the stack, so they can run singly or
// in any order.
class TestMeretez : public QObject {
    Q_OBJECT
private slots:
    void measures_data();
    void measures();
    void grid_data();
    void grid();
    void gridKeepsScaledWidthsWhenFontWouldResizeColumns();
    void cellControlKeepsFontButScalesGeometry();
    void inheritedFontsScaleOnce_data();
    void inheritedFontsScaleOnce();
    void geometryAndLayout();
    void columnWidthLists_data();
    void columnWidthLists();
    void scaleOneTouchesNothing();
    void laidOutTextsAreNotCut_data();
    void laidOutTextsAreNotCut();
    void optionMarksScale_data();
    void optionMarksScale();
};

void TestMeretez::measures_data() {
    QTest::addColumn<double>("measure");
    QTest::addColumn<double>("f");
    QTest::addColumn<int>("expected");
    QTest::newRow("grid column 75 at 1.5") << 75.0 << 1.5 << 113;
    QTest::newRow("9 points at 1.5") << 9.0 << 1.5 << 14;
    QTest::newRow("9 points at 0.5") << 9.0 << 0.5 << 5;
    QTest::newRow("header 19 at 1.5") << 19.0 << 1.5 << 29;
    QTest::newRow("row 18 at 1.5") << 18.0 << 1.5 << 27;
    // 628 x 0.8 is 502.4 and drops to 502, the counterpart to the halves above, which go up.
    QTest::newRow("990 at 0.8") << 990.0 << 0.8 << 792;
    QTest::newRow("628 at 0.8") << 628.0 << 0.8 << 502;
    // 15 * 0.7 is 10.4999... in binary; the half still rounds up.
    QTest::newRow("15 at 0.7") << 15.0 << 0.7 << 11;
    QTest::newRow("below half at 0.7") << 14.0 << 0.7 << 10;
    QTest::newRow("2.00 doubles") << 37.0 << 2.0 << 74;
}

void TestMeretez::measures() {
    QFETCH(double, measure);
    QFETCH(double, f);
    QFETCH(int, expected);
    QCOMPARE(ui::scaled(measure, f), expected);
}

void TestMeretez::grid_data() {
    QTest::addColumn<double>("f");
    QTest::addColumn<QList<int>>("widths");
    QTest::addColumn<QList<int>>("expectedWidths");
    QTest::addColumn<int>("points");
    QTest::addColumn<int>("header");
    QTest::addColumn<int>("row");
    // Most of these values land on a half on purpose: 121 x 1.5 = 181.5 gives 182, 75 x 0.5 = 37.5
    // gives 38 and a header of 19 x 0.5 = 9.5 gives 10. Truncating anywhere would show.
    QTest::newRow("1.5") << 1.5 << QList<int>{75, 40, 121} << QList<int>{113, 60, 182} << 14 << 29
                         << 27;
    QTest::newRow("0.5") << 0.5 << QList<int>{75, 40, 121} << QList<int>{38, 20, 61} << 5 << 10
                         << 9;
}

void TestMeretez::grid() {
    QFETCH(double, f);
    QFETCH(QList<int>, widths);
    QFETCH(QList<int>, expectedWidths);
    QFETCH(int, points);
    QFETCH(int, header);
    QFETCH(int, row);
    GridFixture fx(widths);

    meretez(&fx.form, f);

    for (int c = 0; c < widths.size(); ++c)
        QCOMPARE(fx.grid->columnWidth(c), expectedWidths[c]);
    QCOMPARE(fx.grid->font().pointSize(), points);
    // Header and row heights are checked twice, as the value the grid reports for itself and as
    // the height the view really uses, so that updating only one of them fails.
    QCOMPARE(fx.grid->headerHeight(), header);
    QCOMPARE(fx.grid->horizontalHeader()->height(), header);
    QCOMPARE(fx.grid->rowHeights(), row);
    QCOMPARE(fx.grid->rowHeight(0), row);
    // The headers and cells show the grid's new font.
    QCOMPARE(fx.grid->horizontalHeader()->font().pointSize(), points);
    QCOMPARE(fx.grid->geometry(), QRect(ui::scaled(10, f), ui::scaled(20, f), ui::scaled(300, f),
                                        ui::scaled(200, f)));
}

void TestMeretez::gridKeepsScaledWidthsWhenFontWouldResizeColumns() {
    GridFixture fx({75, 40, 60});
    for (int r = 0; r < 4; ++r)
        fx.model.setItem(r, 0, new QStandardItem(QStringLiteral("Hosszabb szöveg a cellában")));
    // A column that sizes itself to its contents would follow the new font; the scale wins, and
    // the texts that were whole stay whole in the font, rounded up to whole points.
    fx.grid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Interactive);
    // Sizes the column to its text in the 9-point font, so before is a width at which the text is
    // just whole. Interactive mode keeps the column from resizing itself afterwards.
    fx.grid->resizeColumnToContents(0);
    const int before = fx.grid->columnWidth(0);
    const int other = fx.grid->columnWidth(1);
    meretez(&fx.form, 1.5);
    const int after = fx.grid->columnWidth(0);
    QVERIFY2(after >= ui::scaled(before, 1.5), qPrintable(QString::number(after)));
    // The space the style leaves on both sides of a cell's text; the column has to hold it as well
    // as the text.
    const int margin = 2 * (fx.grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, fx.grid) + 1);
    QVERIFY(QFontMetrics(fx.grid->font()).horizontalAdvance(QStringLiteral("Hosszabb szöveg a cellában")) + margin <= after);
    // Far from what the font alone would make of it.
    QVERIFY(after < ui::scaled(before, 1.5) * 1.1);
    // A column without text has nothing to keep whole and gets its plain scaled width.
    QCOMPARE(fx.grid->columnWidth(1), ui::scaled(other, 1.5));
}

void TestMeretez::cellControlKeepsFontButScalesGeometry() {
    GridFixture fx({75, 40, 60});
    auto* cell = new QLineEdit;
    cell->setFont(pointFont(9));
    // The view takes ownership and moves the control into its viewport, so the control becomes a
    // descendant of the form that the scaling can meet.
    fx.grid->setIndexWidget(fx.model.index(1, 1), cell);
    QCOMPARE(cell->parentWidget(), fx.grid->viewport());
    // The cell at row 1, column 1: one column of 75 to its left, one row of 18 above it.
    cell->setGeometry(75, 18, 40, 18);

    meretez(&fx.form, 1.5);

    // The grid's own font goes to 14 while the control in its cell stays at 9, so the scaling must
    // treat it differently from other children.
    QCOMPARE(cell->font().pointSize(), 9);
    // The view keeps a cell control on its cell, which is now 113 + 60 wide by 27 + 27 high; the
    // grid line may take a pixel.
    QCOMPARE(cell->geometry().topLeft(), QPoint(113, 27));
    QVERIFY2(qAbs(cell->width() - 60) <= 1 && qAbs(cell->height() - 27) <= 1,
             qPrintable(QStringLiteral("%1x%2").arg(cell->width()).arg(cell->height())));
    QCOMPARE(fx.grid->font().pointSize(), 14);
}

void TestMeretez::inheritedFontsScaleOnce_data() {
    QTest::addColumn<double>("f");
    QTest::addColumn<int>("expected");
    QTest::newRow("1.5") << 1.5 << 14;
    QTest::newRow("0.5") << 0.5 << 5;
}

// Qt hands a parent's font down to children that have none of their own. Scaling each widget in
// turn would multiply the label again, 14 x 1.5 = 21 in place of 14. Only the label with its own
// 12 points is to be scaled in its own right, to 18 or 6.
void TestMeretez::inheritedFontsScaleOnce() {
    QFETCH(double, f);
    QFETCH(int, expected);
    QWidget form;
    form.setFont(pointFont(9));
    auto* panel = new QWidget(&form);
    auto* inherits = new QLabel(QStringLiteral("Cég:"), panel);
    auto* own = new QLabel(QStringLiteral("Adóév:"), panel);
    own->setFont(pointFont(12));

    meretez(&form, f);

    QCOMPARE(form.font().pointSize(), expected);
    QCOMPARE(panel->font().pointSize(), expected);
    QCOMPARE(inherits->font().pointSize(), expected);
    QCOMPARE(own->font().pointSize(), ui::scaled(12, f));
}

void TestMeretez::geometryAndLayout() {
    QWidget form;
    form.resize(400, 300);
    form.move(20, 40);
    auto* placed = new QPushButton(QStringLiteral("Belép"), &form);
    placed->setGeometry(10, 11, 80, 24);
    auto* boxed = new QWidget(&form);
    boxed->setGeometry(100, 100, 200, 100);
    auto* row = new QHBoxLayout(boxed);
    row->setContentsMargins(10, 4, 10, 4);
    row->setSpacing(6);
    auto* fixed = new QPushButton(QStringLiteral("OK"));
    fixed->setFixedSize(90, 26);
    row->addWidget(fixed);

    meretez(&form, 1.5);

    QCOMPARE(form.size(), QSize(600, 450));
    // The form's position is scaled along with its size: 20,40 becomes 30,60.
    QCOMPARE(form.pos(), QPoint(30, 60));
    // Only the top edge lands on a half: 11 x 1.5 = 16.5, so 17.
    QCOMPARE(placed->geometry(), QRect(15, 17, 120, 36));
    QCOMPARE(row->contentsMargins(), QMargins(15, 6, 15, 6));
    QCOMPARE(row->spacing(), 9);
    // A fixed size is an equal minimum and maximum. Both have to be scaled, or the layout would
    // hold the button at its old 90 by 26.
    QCOMPARE(fixed->minimumSize(), QSize(135, 39));
    QCOMPARE(fixed->maximumSize(), QSize(135, 39));
}

void TestMeretez::columnWidthLists_data() {
    QTest::addColumn<QString>("widths");
    QTest::addColumn<double>("f");
    QTest::addColumn<QString>("expected");
    QTest::newRow("halved") << "50,100" << 0.5 << "25,50";
    // Blanks around a number are dropped, and an entry that is no number becomes 0 instead of
    // vanishing, so the 100 after it still belongs to the third column.
    QTest::newRow("blanks and a non-number") << " 50 , x,100" << 1.5 << "75,0,150";
    QTest::newRow("halves round up") << "25,75" << 0.5 << "13,38";
    // An empty list must come back empty, not as a width of 0.
    QTest::newRow("empty list stays") << "" << 0.5 << "";
}

void TestMeretez::columnWidthLists() {
    QFETCH(QString, widths);
    QFETCH(double, f);
    QFETCH(QString, expected);
    QWidget form;
    auto* list = new ui::ListBox(&form);
    list->setColumnCount(3);
    list->setColumnWidths(widths);
    auto* combo = new ui::ComboBox(&form);
    combo->addRow({QStringLiteral("001"), QStringLiteral("Első Kft.")});
    combo->setColumnWidths(widths);

    meretez(&form, f);

    QCOMPARE(list->columnWidths(), expected);
    QCOMPARE(combo->columnWidths(), expected);
    // The widths are applied to the columns too.
    const QList<int> numbers = ui::columnWidthList(expected);
    // Bounded by both counts, as a list may name fewer columns than the box has.
    for (int c = 0; c < numbers.size() && c < list->columnCount(); ++c)
        QCOMPARE(list->columnWidth(c), numbers[c]);
}

void TestMeretez::scaleOneTouchesNothing() {
    GridFixture fx({75, 40, 60});
    auto* label = new QLabel(QStringLiteral("Cég:"), &fx.form);
    label->setGeometry(5, 6, 70, 20);
    meretez(&fx.form, 1.0);
    QCOMPARE(label->geometry(), QRect(5, 6, 70, 20));
    // Qt sets this attribute when a widget is given a font of its own. Its absence shows that the
    // label still inherits, which comparing point sizes would not reveal.
    QVERIFY(!label->testAttribute(Qt::WA_SetFont));
    QCOMPARE(fx.grid->columnWidth(0), 75);
    QCOMPARE(fx.grid->rowHeights(), 18);
}

void TestMeretez::laidOutTextsAreNotCut_data() {
    QTest::addColumn<double>("f");
    QTest::newRow("0.5") << 0.5;
    QTest::newRow("0.8") << 0.8;
    QTest::newRow("1.5") << 1.5;
}

// Fonts are rounded to whole points and an option's mark keeps its size, so a label or an option
// held at exactly its scaled width would lose the end of its text.
void TestMeretez::laidOutTextsAreNotCut() {
    QFETCH(double, f);
    QWidget form;
    auto* grid = new QGridLayout(&form);
    auto* label = new QLabel(QStringLiteral("Elmentett bevallások helye:"));
    grid->addWidget(label, 0, 0);
    grid->addWidget(new QLineEdit, 0, 1);
    auto* plain = new QRadioButton(QStringLiteral("1.  Floppy meghajtó"));
    auto* bold = new QRadioButton(QStringLiteral("2.  Merev lemez"));
    QFont b = bold->font();
    b.setBold(true);
    bold->setFont(b);
    auto* options = new QVBoxLayout;
    options->addWidget(plain);
    options->addWidget(bold);
    grid->addLayout(options, 1, 0);
    // A hint box that shows later: its layout has not placed its text yet.
    auto* later = new QFrame;
    auto* laterRow = new QHBoxLayout(later);
    auto* key = new QLabel(QStringLiteral("F1"));
    laterRow->addWidget(key);
    laterRow->addStretch();
    later->hide();
    grid->addWidget(later, 2, 0);
    // The empty third column takes the spare width, so the text columns keep to what their texts
    // need and a cut would show.
    grid->setColumnStretch(2, 1);
    form.setFont(pointFont(9));
    form.resize(600, 200);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QList<QWidget*> texts{label, plain, bold};
    QList<int> designed;
    for (QWidget* w : texts)
        designed << w->width();

    // Taken from the size hint, since the hidden box's layout has not given the label a width yet.
    const int keyHint = key->sizeHint().width();

    meretez(&form, f);
    // Activated once while the box is hidden and again after it shows, so the widths below are the
    // layout's final ones without waiting for events.
    form.layout()->activate();
    later->show();
    form.layout()->activate();
    // Guards the other direction: a label scaled before it was placed must not be held at some
    // arbitrary large width. One pixel is left for rounding.
    QVERIFY2(key->width() <= qMax(ui::scaled(keyHint, f), key->sizeHint().width()) + 1,
             qPrintable(QStringLiteral("F1 %1 wide").arg(key->width())));

    for (int i = 0; i < texts.size(); ++i) {
        QWidget* w = texts[i];
        const QString what = QStringLiteral("#%1: %2 of %3, designed %4").arg(i).arg(w->width()).arg(w->sizeHint().width()).arg(designed[i]);
        // Enlarged texts must have their full hint. Reduced ones may stop at the designed width,
        // because a smaller scale must not make them wider. With a designed width of 100, a scale
        // of 0.5 and a hint of 60, anything from 60 to 100 passes.
        QVERIFY2(w->width() >= (f < 1 ? qMin(w->sizeHint().width(), designed[i]) : w->sizeHint().width()), qPrintable(what));
        QVERIFY2(w->width() >= ui::scaled(designed[i], f), qPrintable(what));
        if (f < 1)
            QVERIFY2(w->width() <= designed[i], qPrintable(what));
    }
    // An option chosen after the form has opened turns bold and still shows its whole caption.
    QFont chosen = plain->font();
    // Bold text is wider, so this fails if the scaling left the option pinned to the width of its
    // plain caption.
    chosen.setBold(true);
    plain->setFont(chosen);
    form.layout()->activate();
    QVERIFY2(plain->width() >= plain->sizeHint().width(),
             qPrintable(QStringLiteral("%1 of %2").arg(plain->width()).arg(plain->sizeHint().width())));
}

void TestMeretez::optionMarksScale_data() {
    QTest::addColumn<double>("f");
    QTest::newRow("0.5") << 0.5;
    QTest::newRow("1.5") << 1.5;
    QTest::newRow("2") << 2.0;
}

// The mark of a check or radio box, and a tick a grid paints in a cell, grow and shrink with
// the form: where the control paints its mark.
void TestMeretez::optionMarksScale() {
    QFETCH(double, f);
    QWidget form;
    auto* column = new QVBoxLayout(&form);
    auto* box = new QCheckBox(QStringLiteral("Ügyintéző szerepeljen"));
    auto* option = new QRadioButton(QStringLiteral("1.  Floppy meghajtó"));
    auto* grid = new ui::Grid;
    for (QWidget* w : std::initializer_list<QWidget*>{box, option, grid})
        column->addWidget(w);
    form.setFont(pointFont(9));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Asks the style for the mark's rectangle the way the control does when painting, passing the
    // widget so that the answer can differ from one control to another.
    auto mark = [](QAbstractButton* b) {
        QStyleOptionButton o;
        o.initFrom(b);
        o.text = b->text();
        const auto element = qobject_cast<QCheckBox*>(b) ? QStyle::SE_CheckBoxIndicator : QStyle::SE_RadioButtonIndicator;
        return b->style()->subElementRect(element, &o, b).size();
    };
    // A grid has no mark of its own to measure, so the style's indicator width for that widget
    // stands for the tick in its cells.
    auto tick = [](QWidget* w) { return w->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, w); };
    const QSize boxMark = mark(box), optionMark = mark(option);
    const int gridTick = tick(grid);

    meretez(&form, f);
    QCOMPARE(mark(box), QSize(ui::scaled(boxMark.width(), f), ui::scaled(boxMark.height(), f)));
    QCOMPARE(mark(option), QSize(ui::scaled(optionMark.width(), f), ui::scaled(optionMark.height(), f)));
    QCOMPARE(tick(grid), ui::scaled(gridTick, f));
    QVERIFY(box->sizeHint().height() >= mark(box).height());
    // The scale form's preview and its way back: the marks are as designed again.
    meretez(&form, 1 / f);
    QCOMPARE(mark(box), boxMark);
    QCOMPARE(mark(option), optionMark);
    QCOMPARE(tick(grid), gridTick);
}

// Supplies main() with the QApplication that has to exist before the tests create widgets or ask
// for the application font.
QTEST_MAIN(TestMeretez)
#include "tst_meretez.moc"
