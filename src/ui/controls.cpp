/*
 * Supplies the widgets the forms are built from: push buttons, labels, display-only boxes,
 * separators, a hint box, a grid and multi-column lists. The buttons share the key and focus
 * handling of Ures; the labels share the font-driven top margin of Label. Text boxes wired through
 * passOnWhenFull leave themselves by a made-up Tab, so each box's own Tab handling still decides
 * where the focus goes. ListBox and ComboBox take their widths as one comma-separated string,
 * which columnWidthList turns into numbers for both.
 */
#include "ui/controls.h"

#include <QStyle>
#include <QStyleOptionHeader>

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QStandardItemModel>
#include <QTreeView>

#include <algorithm>

#include "ui/pictures.h"

namespace ui {

// ---------------------------------------------------------------------------------------------
// Buttons

Ures::Ures(QWidget* parent) : QPushButton(parent) {
    setCaptionColour(normalColour());
}

Ures::Ures(const QString& caption, QWidget* parent) : Ures(parent) {
    setText(caption);
}

// The disabled group is left out, so a disabled button keeps its greyed caption whichever colour
// is set here.
void Ures::setCaptionColour(const QColor& c) {
    QPalette p = palette();
    for (auto group : {QPalette::Active, QPalette::Inactive})
        p.setColor(group, QPalette::ButtonText, c);
    setPalette(p);
}

// Widens the hint of the base class so that the caption has the width of one "M" free on either
// side; the zero height leaves the base height as it is.
QSize Ures::sizeHint() const {
    QString caption = text();
    // A doubled ampersand is a visible one, a single one only marks the shortcut letter. Parking
    // the pairs first keeps them from being removed: "A && &B" ends as "A & B", which is what gets
    // measured.
    caption.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove(QLatin1Char('&'));
    caption.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    const QFontMetrics fm = fontMetrics();
    int room = fm.horizontalAdvance(caption) + 2 * fm.horizontalAdvance(QLatin1Char('M'));
    if (!icon().isNull())
        room += iconSize().width() + 4;
    return QPushButton::sizeHint().expandedTo(QSize(room, 0));
}

void Ures::focusInEvent(QFocusEvent* e) {
    setCaptionColour(focusColour());
    QPushButton::focusInEvent(e);
}

void Ures::focusOutEvent(QFocusEvent* e) {
    setCaptionColour(normalColour());
    QPushButton::focusOutEvent(e);
}

void Ures::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        // Accepted before acting, so the key does not travel on to the parent. An action set in
        // escAction_ replaces the closing of the window; it does not come in addition to it.
        e->accept();
        if (escAction_)
            escAction_();
        else if (QWidget* form = window())
            form->close();
        return;
    }
    // The keyboard presses the button that has the focus, default button or not. A key held down
    // presses it once, as Space does: its repeats would press whatever button has the focus once
    // the button's own window has closed.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) &&
        (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // Accepted even when it is a repeat that presses nothing; otherwise the event would go on
        // to the parent, where a dialog presses its default button.
        e->accept();
        if (!e->isAutoRepeat())
            click();
        return;
    }
    QPushButton::keyPressEvent(e);
}

Kilep::Kilep(QWidget* parent) : Ures(QStringLiteral("&Kilép"), parent) {
    setIcon(ui::icon(Picture::close));
}

Mentes::Mentes(QWidget* parent) : Ures(QStringLiteral("&Mentés"), parent) {
    setIcon(ui::icon(Picture::save));
    setToolTip(QStringLiteral("Mentés"));
}

Uj::Uj(QWidget* parent) : Ures(QStringLiteral("&Új"), parent) {
    setIcon(ui::icon(Picture::uj));
}

// ---------------------------------------------------------------------------------------------
// Text boxes that pass the focus on

void passOn(QWidget* from) {
    // A Tab of its own, so that a box which treats Tab in its own way (a check that may keep the
    // focus, a value taken before moving) is left the same way.
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
    // Delivered at once, not queued, so the event may live on the stack; on return the focus may
    // already be elsewhere.
    QCoreApplication::sendEvent(from, &tab);
}

namespace {

// Whether the box holds all the characters it takes (every place of its mask filled) with the
// caret after the last.
bool filled(const QLineEdit* box) {
    // For a masked box the displayed text is tested, since it shows unfilled places as blanks:
    // mask "0000" holding "12" shows "12  " and is not full. This relies on the blank being the
    // mask's placeholder and not one of its fixed characters.
    const int at = box->cursorPosition();
    if (!box->inputMask().isEmpty()) {
        const QString shown = box->displayText();
        return at >= shown.size() && !shown.contains(QLatin1Char(' '));
    }
    // A box without a mask needs a maxLength of its own; Qt's default of 32767 is practically
    // never reached.
    return box->text().size() >= box->maxLength() && at >= box->text().size();
}

}  // namespace

// textEdited comes from the user's typing only, so a value set by the program never moves the
// focus. The focus is tested again because another handler of the same edit may have moved it
// already.
void passOnWhenFull(QLineEdit* box) {
    QObject::connect(box, &QLineEdit::textEdited, box, [box] {
        if (box->hasFocus() && filled(box))
            passOn(box);
    });
}

// ---------------------------------------------------------------------------------------------
// Labels and display-only boxes

void keepRoomForAccents(QLabel* label) {
    // The top of the bounding rectangle is negative above the baseline. With a top of -15 and an
    // ascent of 13 the accents stick out by 2, which becomes the top margin; letters that fit give
    // 0. The top margin therefore belongs to this function, and a value set elsewhere is lost at
    // the next font change.
    const QFontMetrics fm(label->font());
    const int rise = std::max(0, -fm.tightBoundingRect(QStringLiteral("ÁÉÍÓÖŐÚÜŰ")).top() - fm.ascent());
    const QMargins m = label->contentsMargins();
    if (m.top() != rise)
        label->setContentsMargins(m.left(), rise, m.right(), m.bottom());
}

Label::Label(const QString& text, QWidget* parent) : QLabel(text, parent) {
    // The first font brings no change event, so the margin is worked out here once.
    keepRoomForAccents(this);
}

// Keeps the margin right when a font is set later, as heading and Kisszov do after the Label part
// is built.
void Label::changeEvent(QEvent* e) {
    QLabel::changeEvent(e);
    if (e->type() == QEvent::FontChange)
        keepRoomForAccents(this);
}

Szov::Szov(const QString& text, QWidget* parent) : Label(text, parent) {}

// The buttons belong to form, but the layout has no parent yet: the caller must add it to the
// form's own layout. The stretches at both ends keep the pair centred.
SaveExitRow saveExitRow(QWidget* form) {
    SaveExitRow row{new Mentes(form), new Kilep(form), new QHBoxLayout};
    // Its own gap: inherited from a grid whose two spacings differ it would be none.
    row.layout->setSpacing(12);
    row.layout->addStretch();
    for (Ures* b : {static_cast<Ures*>(row.mentes), static_cast<Ures*>(row.kilep)}) {
        // In a dialog an auto-default button would be pressed by Enter typed in a text box. Enter
        // still works on the focused button through Ures::keyPressEvent.
        b->setAutoDefault(false);
        b->setMinimumWidth(110);
        row.layout->addWidget(b);
    }
    row.layout->addStretch();
    return row;
}

Szov* heading(const QString& text, QWidget* parent) {
    auto* h = new Szov(text, parent);
    QFont big = h->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() + 4);
    h->setFont(big);
    h->setAlignment(Qt::AlignCenter);
    return h;
}

Kisszov::Kisszov(const QString& text, QWidget* parent) : Label(text, parent) {
    QFont f = font();
    // A font sized in pixels reports -1 points and is left alone. Otherwise one point is taken
    // off, but never below 6: 9 becomes 8, 6.5 becomes 6.
    if (f.pointSizeF() > 0)
        f.setPointSizeF(qMax(6.0, f.pointSizeF() - 1));
    setFont(f);
}

namespace {
void makeDisplayOnly(QLineEdit* box) {
    // Nobody can move the caret of a box that takes no focus: a long value shows from its start.
    QObject::connect(box, &QLineEdit::textChanged, box, [box] { box->setCursorPosition(0); });
    box->setReadOnly(true);
    box->setEnabled(false);
    box->setFocusPolicy(Qt::NoFocus);
    // Disabled, yet the value must stay readable.
    QPalette p = box->palette();
    // Colours are copied from the active group as it is now; a palette set on the box later has to
    // repeat this. The window colour as base makes the box blend into the form.
    p.setColor(QPalette::Disabled, QPalette::Text, p.color(QPalette::Active, QPalette::Text));
    p.setColor(QPalette::Disabled, QPalette::Base, p.color(QPalette::Active, QPalette::Window));
    box->setPalette(p);
}
}  // namespace

Leir::Leir(QWidget* parent) : QLineEdit(parent) {
    makeDisplayOnly(this);
}

Ttext::Ttext(QWidget* parent) : QLineEdit(parent) {
    makeDisplayOnly(this);
    setFrame(false);
}

// ---------------------------------------------------------------------------------------------
// Separators and the hint box

Vonal::Vonal(QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::NoFrame);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize Vonal::sizeHint() const {
    return QSize(100, 4);
}

void Vonal::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // At the hinted height of 4, y is 1, so the dark line lies on row 1 and the light one on row
    // 2, which looks like an engraved groove.
    const int y = height() / 2 - 1;
    p.setPen(palette().color(QPalette::Dark));
    p.drawLine(0, y, width() - 1, y);
    p.setPen(palette().color(QPalette::Light));
    p.drawLine(0, y + 1, width() - 1, y + 1);
}

Kekvonal::Kekvonal(QWidget* parent) : Vonal(parent) {}

F3::F3(QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::NoFrame);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    key_ = new QLabel(QStringLiteral("F1"), this);
    QFont bold = key_->font();
    bold.setBold(true);
    key_->setFont(bold);
    what_ = new QLabel(QStringLiteral("-  Keresés"), this);
    row->addWidget(key_);
    row->addWidget(what_);
    row->addStretch();
    // An explicit hide outlasts the showing of the parent, so the hint stays out of sight until
    // the form shows it.
    hide();
}

void F3::setText2(const QString& text) {
    what_->setText(text);
}

QString F3::text1() const {
    return key_->text();
}

QString F3::text2() const {
    return what_->text();
}

// ---------------------------------------------------------------------------------------------
// Grid, list box, combo box

Grid::Grid(QWidget* parent) : QTableView(parent) {
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    // A header without sections (no model yet) hints at height 0; take what one section needs.
    QStyleOptionHeader section;
    section.initFrom(horizontalHeader());
    section.text = QStringLiteral("Ág");
    const int sectionHeight =
        style()->sizeFromContents(QStyle::CT_HeaderSection, &section, QSize(), horizontalHeader()).height();
    setHeaderHeight(qMax(horizontalHeader()->sizeHint().height(), sectionHeight));
    setRowHeights(verticalHeader()->defaultSectionSize());
}

void Grid::setHeaderHeight(int h) {
    // Sets minimum and maximum alike, which is why headerHeight can read the maximum and be right
    // even before the first layout.
    horizontalHeader()->setFixedHeight(h);
}

int Grid::headerHeight() const {
    return horizontalHeader()->maximumHeight();
}

void Grid::setRowHeights(int h) {
    // The minimum is only ever lowered, so that it does not exceed the new default height.
    verticalHeader()->setMinimumSectionSize(qMin(verticalHeader()->minimumSectionSize(), h));
    verticalHeader()->setDefaultSectionSize(h);
}

int Grid::rowHeights() const {
    return verticalHeader()->defaultSectionSize();
}

QList<int> columnWidthList(const QString& widths) {
    QList<int> out;
    if (widths.trimmed().isEmpty())
        return out;
    for (const QString& item : widths.split(QLatin1Char(','))) {
        bool ok = false;
        const int n = item.trimmed().toInt(&ok);
        // An item that is no number counts as 0 rather than being dropped, so the later widths
        // stay with their columns: "60,,x,80" gives 60, 0, 0, 80.
        out << (ok ? n : 0);
    }
    return out;
}

ListBox::ListBox(QWidget* parent) : QTreeWidget(parent) {
    setRootIsDecorated(false);
    setHeaderHidden(true);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Lets a width of 0 really hide a column.
    header()->setMinimumSectionSize(0);
}

void ListBox::setColumnWidths(const QString& widths) {
    widths_ = widths;
    const QList<int> list = columnWidthList(widths);
    // Without widths the last column takes the remaining room; with them each column keeps exactly
    // its own.
    header()->setStretchLastSection(list.isEmpty());
    if (list.isEmpty())
        return;
    // Columns are only added, never removed, so a list shorter than the column count leaves the
    // others as they were.
    if (columnCount() < list.size())
        setColumnCount(static_cast<int>(list.size()));
    for (int c = 0; c < list.size(); ++c)
        setColumnWidth(c, list[c]);
}

ComboBox::ComboBox(QWidget* parent) : QComboBox(parent) {
    auto* view = new QTreeView(this);
    view->setRootIsDecorated(false);
    view->setHeaderHidden(true);
    view->setUniformRowHeights(true);
    view->setItemsExpandable(false);
    // addRow casts the model and applyWidths the view to these very types; the model cast is
    // unchecked, so the model must not be replaced by one of another kind.
    setModel(new QStandardItemModel(0, 1, this));
    setView(view);
}

void ComboBox::addRow(const QStringList& columns) {
    auto* m = static_cast<QStandardItemModel*>(model());
    if (m->columnCount() < columns.size())
        m->setColumnCount(static_cast<int>(columns.size()));
    QList<QStandardItem*> items;
    for (const QString& c : columns)
        items << new QStandardItem(c);
    // The model takes ownership of the items. A row shorter than the column count leaves its last
    // cells empty.
    m->appendRow(items);
    // Widths do not take on columns that do not exist yet. With "60,120" set on a new box only the
    // first column is there; the second gets its 120 here, once a row has brought it.
    applyWidths();
}

void ComboBox::setColumnWidths(const QString& widths) {
    widths_ = widths;
    applyWidths();
}

void ComboBox::applyWidths() {
    auto* tree = qobject_cast<QTreeView*>(view());
    const QList<int> list = columnWidthList(widths_);
    if (!tree || list.isEmpty())
        return;
    tree->header()->setMinimumSectionSize(0);
    tree->header()->setStretchLastSection(false);
    int total = 0;
    for (int c = 0; c < list.size(); ++c) {
        tree->setColumnWidth(c, list[c]);
        total += list[c];
    }
    // Makes the drop-down list wide enough for all the given columns even when the box itself is
    // narrower: 60, 0 and 120 ask for 180.
    tree->setMinimumWidth(total);
}

}  // namespace ui
