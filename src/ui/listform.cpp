/*
 * Runs a list over one table cursor: keys and clicks from the search box, the grid and the buttons
 * become cursor moves or edits, and the model is then refreshed so the screen follows the cursor.
 * The cursor's position is the shared state: search, arrows, edit, delete and the returned code
 * all read or move it. A derived form calls setupList() first, since cursor_ and model_ are null
 * until then; run() then positions the cursor, spins its own event loop until the dialog finishes,
 * calls closing() and reads the code of the row the cursor stands on.
 */
#include "ui/listform.h"

#include <QEventLoop>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

#include "db/db.h"
#include "ui/controls.h"
#include "ui/globals.h"
#include "ui/messages.h"
#include "ui/pictures.h"

namespace ui {

namespace {

// Shift is left out on purpose: Shift+A gives no chord modifiers and so still counts as typing,
// while Ctrl+A does not.
Qt::KeyboardModifiers chordModifiers(const QKeyEvent* e) {
    return e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

// Enter, Esc and Tab carry control characters as text and arrows carry none, so the print test
// rejects them all.
bool typesCharacter(const QKeyEvent* e) {
    return !chordModifiers(e) && !e->text().isEmpty() && e->text().at(0).isPrint();
}

}  // namespace

// ---------------------------------------------------------------------------------------------

SearchBox::SearchBox(ListForm* form) : QLineEdit(form), form_(form) {}

// Hot keys come first, then the list's own keys when no Ctrl, Alt or Meta is held, then typed
// characters, which start a search. What is left goes to QLineEdit alone.
void SearchBox::keyPressEvent(QKeyEvent* e) {
    if (form_->hotKey(e))
        return;
    // setText() moves the caret to the end, so its place is restored: a "b" typed inside "AC"
    // gives "AbC" with the caret at 2, then "ABC" with the caret still at 2.
    const auto upperCase = [this] {
        const QString up = text().toUpper();
        if (up != text()) {
            const int caret = cursorPosition();
            setText(up);
            setCursorPosition(caret);
        }
    };
    if (!chordModifiers(e)) {
        switch (e->key()) {
        case Qt::Key_Up:
            form_->arrow(-1);
            return;
        case Qt::Key_Down:
            form_->arrow(1);
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // A choice is a press of its own: the repeats of an Enter held down since before the
            // list opened choose nothing.
            if (!e->isAutoRepeat())
                form_->enter();
            return;
        case Qt::Key_Escape:
            form_->kilepes();
            return;
        // Shortening the text searches again; when the box becomes empty, search() goes to the
        // first row in name order.
        case Qt::Key_Delete:
        case Qt::Key_Backspace:
            QLineEdit::keyPressEvent(e);
            form_->search();
            return;
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Insert:
            QLineEdit::keyPressEvent(e);
            return;
        default:
            break;
        }
    }
    if (typesCharacter(e)) {
        QLineEdit::keyPressEvent(e);
        upperCase();
        form_->search();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

void SearchBox::focusInEvent(QFocusEvent* e) {
    QLineEdit::focusInEvent(e);
    form_->boxFocusIn();
}

void SearchBox::focusOutEvent(QFocusEvent* e) {
    QLineEdit::focusOutEvent(e);
    form_->boxFocusOut();
}

// ---------------------------------------------------------------------------------------------

ListForm::ListForm(QWidget* parent, Tables tables, bool tip) : Kep(parent, tables), tip_(tip) {
    // A list closes in its own way: the menu bar is not rebuilt.
    setRebuildsMenuOnClose(false);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(8);

    auto* top = new QHBoxLayout;
    label_ = new Szov(QString(), this);
    nev_ = new SearchBox(this);
    top->addWidget(label_);
    top->addWidget(nev_, 1);
    column->addLayout(top);

    grid_ = new CursorGrid(this);
    // The filter lets gridKey() see a key before the grid does.
    grid_->installEventFilter(this);
    column->addWidget(grid_, 1);

    buttons_ = new QHBoxLayout;
    modify_ = new Ures(tip ? QStringLiteral("Módosítás (ENTER)") : QStringLiteral("Módosítás (Alt+M)"), this);
    new_ = new Ures(QString(), this);
    delete_ = new Ures(QStringLiteral("Törlés (Alt+T)"), this);
    choose_ = new Ures(QStringLiteral("Kiválaszt (Enter)"), this);
    exit_ = new Ures(tip ? QStringLiteral("Kilépés (ESC)") : QStringLiteral("Kilépés választás nélkül (ESC)"), this);
    exit_->setIcon(icon(Picture::close));
    // An auto-default button in a dialog can be clicked by Enter, which here belongs to the list's
    // own handling.
    for (Ures* b : {modify_, new_, delete_, choose_, exit_}) {
        b->setAutoDefault(false);
        // The list's buttons have no keys of their own: Esc on them does nothing.
        b->setEscAction([] {});
        b->installEventFilter(this);
        buttons_->addWidget(b);
    }
    // Tab passes over these three.
    for (Ures* b : {modify_, new_, delete_})
        b->setFocusPolicy(Qt::ClickFocus);
    // Picker mode has no deletion: the disabled button also stops Alt+T and makes torles() return
    // at once.
    choose_->setVisible(!tip);
    delete_->setEnabled(tip);
    column->addLayout(buttons_);

    setTabOrder(nev_, grid_);
    setTabOrder(grid_, choose_);
    setTabOrder(choose_, exit_);

    connect(modify_, &QPushButton::clicked, this, &ListForm::modositas);
    connect(new_, &QPushButton::clicked, this, &ListForm::ujAdat);
    connect(delete_, &QPushButton::clicked, this, [this] { torles(); });
    connect(choose_, &QPushButton::clicked, this, &ListForm::kivalaszt);
    connect(exit_, &QPushButton::clicked, this, &ListForm::kilepes);
    connect(grid_, &QAbstractItemView::doubleClicked, this, [this] { enter(); });
    connect(grid_, &CursorGrid::currentRecordChanged, this, [this] { showCurrentName(); });

    // The button pointer is copied into the action, because hotKeys_ keeps the action long after
    // this loop has ended.
    for (const auto& [keys, b] : {std::pair{Qt::ALT | Qt::Key_M, modify_}, {Qt::ALT | Qt::Key_U, new_},
                                  {Qt::ALT | Qt::Key_T, delete_}})
        addHotKey(keys, [button = b] {
            if (button->isEnabled())
                button->click();
        });
}

// Keys are tried in the order they were added, so the three added by the constructor win over a
// later action on the same combination.
void ListForm::addHotKey(QKeyCombination keys, std::function<void()> action) {
    hotKeys_.emplace_back(keys, std::move(action));
}

// Shift counts here, unlike in chordModifiers(): Alt+Shift+M does not trigger Alt+M. The action
// runs while it still lives in hotKeys_, so it must not add hot keys itself; growing the vector
// would move the running function.
bool ListForm::hotKey(const QKeyEvent* e) {
    const auto mods = e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier);
    for (const auto& [keys, action] : hotKeys_) {
        if (keys.key() == e->key() && keys.keyboardModifiers() == mods) {
            action();
            return true;
        }
    }
    return false;
}

ListForm::~ListForm() = default;

// Keeps a pointer to c, which must therefore stay alive as long as the list uses it. The columns
// are added to the model before the grid receives it, and the widths are set after that, since a
// view has no columns to size until it has a model.
void ListForm::setupList(db::Cursor& c, ListSetup setup) {
    cursor_ = &c;
    setup_ = std::move(setup);
    setWindowTitle(setup_.title);
    label_->setText(setup_.searchLabel);
    new_->setText(setup_.newCaption);
    // The box accepts no more characters than the name field holds; when the field is not found,
    // QLineEdit's own limit stays.
    if (const int w = c.fieldIndex(setup_.nameField); w >= 0)
        nev_->setMaxLength(c.fields()[static_cast<size_t>(w)].width);
    model_ = new CursorModel(c, this);
    int width = 0;
    const QFontMetrics fm = grid_->fontMetrics();
    const int unit = fm.averageCharWidth();
    // Codes are capitals and digits, wider than the average character: the code column holds
    // its full length in the widest of them.
    int codeUnit = 0;
    for (const QChar ch : QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"))
        codeUnit = std::max(codeUnit, fm.horizontalAdvance(ch));
    std::vector<int> widths;
    for (const ListSetup::Column& col : setup_.columns) {
        if (col.format)
            model_->addColumn(col.header, col.format);
        else
            model_->addColumn(col.header, col.field);
        // A column with a format is measured in average characters even if it names the code
        // field, as its text need not be the code.
        const bool code = !col.format && col.field == setup_.codeField;
        // The wider of content and heading, plus 12 pixels. A code of 6 characters at 9 pixels
        // needs 54; under a heading of 40 pixels the column becomes 54 + 12 = 66.
        widths.push_back(std::max(col.chars * (code ? codeUnit : unit), fm.horizontalAdvance(col.header)) + 12);
        width += widths.back();
    }
    grid_->setCursorModel(model_);
    for (size_t i = 0; i < widths.size(); ++i)
        grid_->setColumnWidth(static_cast<int>(i), widths[i]);
    grid_->horizontalHeader()->setStretchLastSection(true);
    grid_->setMinimumWidth(width + grid_->verticalHeader()->width() + 24);
    grid_->setMinimumHeight(grid_->rowHeights() * 18 + grid_->headerHeight());
}

// Gives a derived form's button the same treatment as the built-in ones; the event filter is what
// makes the hot keys work while it has the focus.
void ListForm::addButton(Ures* button) {
    button->setAutoDefault(false);
    button->setEscAction([] {});
    button->installEventFilter(this);
    buttons_->insertWidget(buttons_->indexOf(exit_), button);
}

QString ListForm::keres() const {
    return nev_->text();
}

uint32_t ListForm::aktrek() const {
    return cursor_ ? cursor_->recno() : 0;
}

// The code keeps its padding; torles() trims it before using it.
QString ListForm::currentCode() const {
    if (!cursor_ || cursor_->eof())
        return QString();
    return QString::fromStdString(cursor_->text(setup_.codeField));
}

// Sets billkod to 27 before anything else, so a list closed without a choice is told apart from
// kivalaszt(), which sets 13. A seek that ends past the last row is settled by afterMove(). Focus
// comes last, and gaining it turns the highlight on through boxFocusIn().
void ListForm::position(const QString& startCode) {
    g().billkod = 27;
    if (!cursor_)
        return;
    cursor_->setOrder(setup_.codeTag);
    const QString code = startCode.trimmed().toUpper();
    if (code.isEmpty())
        cursor_->goTop();
    else
        cursor_->seek(db::upper(code.toStdString()));
    afterMove();
    nev_->clear();
    nev_->setFocus(Qt::OtherFocusReason);
}

// The current row's code is returned even when the user cancelled, so a caller has to look at
// billkod to know whether it was chosen.
QString ListForm::run(const QString& startCode) {
    if (!cursor_) {
        g().billkod = 27;
        return QString();
    }
    position(startCode);
    // Modality takes effect only when a window is shown, so it is set before show().
    setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    QPointer<QEventLoop> guard(&loop);
    connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
    show();
    activateWindow();
    nev_->setFocus(Qt::OtherFocusReason);
    // Our own loop rather than exec(): hiding the list while its edit form is open must not end it.
    loop.exec();
    // Runs before the code is read, so whatever it does to the cursor shows in the result.
    closing();
    return currentCode();
}

// The list is shown again from a destructor, so it also comes back when run throws.
void ListForm::hiddenWhile(const std::function<void()>& run) {
    hide();
    struct Show {
        ListForm* f;
        ~Show() {
            f->show();
            f->activateWindow();
        }
    } again{this};
    run();
}

// A name search leaves the cursor in name order; editing and adding return it to code order, where
// it stays until the next search.
void ListForm::toCodeOrder() {
    if (cursor_ && cursor_->order() != setup_.codeTag)
        cursor_->setOrder(setup_.codeTag);
}

// Model and screen are stale after a cursor move until this runs. With no rows the cursor may
// still be at the end afterwards, so callers such as ujAdat() test eof() again.
void ListForm::afterMove() {
    if (!cursor_)
        return;
    if (cursor_->eof())
        cursor_->goBottom();
    model_->refresh();
}

void ListForm::focusGrid() {
    grid_->setFocus(Qt::OtherFocusReason);
    grid_->followCursor();
}

// The box is left as typed: writing the found name into it would overwrite what the user is still
// typing.
void ListForm::search() {
    if (cursor_->order() != setup_.nameTag)
        cursor_->setOrder(setup_.nameTag);
    const QString text = nev_->text().trimmed();
    if (text.isEmpty())
        cursor_->goTop();
    else
        cursor_->seek(db::upper(text.toStdString()));
    afterMove();
}

void ListForm::showCurrentName() {
    if (!cursor_)
        return;
    // No row left: no name to show.
    nev_->setText(cursor_->eof() ? QString() : rightTrimmed(cursor_->text(setup_.nameField)).toUpper());
    // Shows a long name from its beginning, as setText() would leave the caret at its end.
    nev_->setCursorPosition(0);
}

// Unlike the box, this keeps the stored case, so afterEdit() also notices a rename that changes
// only capitals.
QString ListForm::currentName() const {
    if (!cursor_ || cursor_->eof())
        return QString();
    return rightTrimmed(cursor_->text(setup_.nameField));
}

void ListForm::afterEdit(uint32_t recnoBefore, const QString& nameBefore) {
    // The edit form may leave another row current (a new one) or rename this one: the box names
    // the row the list now stands on, as for any other change of the current row.
    if (aktrek() != recnoBefore || currentName() != nameBefore)
        showCurrentName();
}

// Gaining the focus empties the box, so code that fills it must set the focus first and the text
// second, as typeIntoBox() does.
void ListForm::boxFocusIn() {
    nev_->clear();
    if (!model_)
        return;
    model_->setHighlight(true);
    grid_->followCursor();
}

void ListForm::boxFocusOut() {
    if (!model_)
        return;
    model_->setHighlight(false);
    grid_->followCursor();
}

// A letter typed in the grid moves on to the box: "k" becomes "K" with the caret after it, so the
// next letters extend the same search.
void ListForm::typeIntoBox(const QString& text) {
    nev_->setFocus(Qt::OtherFocusReason);
    nev_->clear();
    nev_->setText(text.toUpper());
    nev_->setCursorPosition(static_cast<int>(nev_->text().size()));
    search();
}

void ListForm::enter() {
    if (tip_)
        modositas();
    else
        kivalaszt();
}

// The name is written before the focus moves to the grid; losing the focus does not clear the box,
// so the name stays visible.
void ListForm::arrow(int n) {
    if (!cursor_)
        return;
    model_->step(n);
    showCurrentName();
    focusGrid();
}

// True means the key is used up; false passes it to the grid, which handles its own arrow and page
// keys.
bool ListForm::gridKey(QKeyEvent* e) {
    if (hotKey(e))
        return true;
    const auto mods = chordModifiers(e);
    switch (e->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // Tab, Shift+Tab and Ctrl+Tab all lead back to the box; with Alt or Meta held the key is
        // left to the grid.
        if (!(mods & ~Qt::ControlModifier)) {
            nev_->setFocus(Qt::TabFocusReason);
            nev_->setCursorPosition(0);
            return true;
        }
        return false;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (mods)
            return false;
        // The repeats of a held Enter are swallowed, so they neither choose a row nor reach the
        // grid.
        if (e->isAutoRepeat())
            return true;
        nev_->setFocus(Qt::OtherFocusReason);
        enter();
        return true;
    case Qt::Key_Escape:
        if (mods)
            return false;
        kilepes();
        return true;
    default:
        break;
    }
    if (!typesCharacter(e))
        return false;
    // The digit zero and the full stop start no search.
    if (e->text() == QLatin1String("0") || e->text() == QLatin1String("."))
        return true;
    typeIntoBox(e->text());
    return true;
}

// The grid hands over every key press, a button only those that match a hot key, so Space still
// presses the focused button.
bool ListForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == grid_ && event->type() == QEvent::KeyPress)
        return gridKey(static_cast<QKeyEvent*>(event));
    if (event->type() == QEvent::KeyPress && qobject_cast<Ures*>(watched))
        return hotKey(static_cast<QKeyEvent*>(event));
    return Kep::eventFilter(watched, event);
}

void ListForm::modositas() {
    if (!cursor_)
        return;
    toCodeOrder();
    if (cursor_->eof()) {
        uzen1(setup_.modifyMissing);
        afterMove();
        return;
    }
    // Code, record number and name are taken before the form opens, because the edit may move the
    // cursor or rename the row. afterEdit() compares them once afterMove() has settled the cursor.
    const QString code = currentCode();
    const uint32_t before = aktrek();
    const QString name = currentName();
    hiddenWhile([&] { editRow(false, code); });
    afterMove();
    focusGrid();
    afterEdit(before, name);
}

void ListForm::ujAdat() {
    if (!cursor_)
        return;
    toCodeOrder();
    const uint32_t before = aktrek();
    const QString name = currentName();
    hiddenWhile([&] { editRow(true, QString()); });
    afterMove();
    // If the table is still empty, there is no row for the grid to stand on and the focus is not
    // moved there.
    if (!cursor_->eof())
        focusGrid();
    afterEdit(before, name);
}

// The record number is kept so that the lock taken is the one released, wherever deleting leaves
// the cursor. The guard releases it on an exception too.
bool ListForm::deleteCurrent() {
    const uint32_t r = cursor_->recno();
    if (!cursor_->lockRecord(r))
        return false;
    struct Unlock {
        db::Cursor& c;
        uint32_t r;
        ~Unlock() { c.unlock(r); }
    } unlock{*cursor_, r};
    cursor_->deleteRecord();
    return true;
}

void ListForm::torles() {
    if (!cursor_ || !delete_->isEnabled())
        return;
    if (cursor_->eof()) {
        uzen1(QStringLiteral("Válassza ki a törlendő adatot!"));
        return;
    }
    // Remembered because the question and inUse() run in between; each later step returns to this
    // record by number.
    const uint32_t r = cursor_->recno();
    const QString code = currentCode().trimmed();
    if (!uzen22h(QStringLiteral("Biztosan törölni szeretné a ") + code + setup_.deleteQuestionEnd, QString())) {
        focusGrid();
        return;
    }
    if (inUse(code)) {
        uzen1(QStringLiteral("Az adat nem törölhető, szerepel más helyen is!"));
        cursor_->go(r);
        afterMove();
        focusGrid();
        return;
    }
    // Where the list stands afterwards: the next row, or the new last one.
    cursor_->go(r);
    // Found before deleting, while the row still has its place in the order. With records 5, 9 and
    // 12 in order, deleting 9 gives 12; deleting 12 gives 0, meaning no next row.
    const uint32_t next = cursor_->skip(1) && !cursor_->eof() ? cursor_->recno() : 0;
    bool ok = false;
    // An exception from the database is treated like a refused lock: the same message, and the
    // list stays on the row.
    try {
        ok = cursor_->go(r) && deleteCurrent();
    } catch (const std::exception&) {
        ok = false;
    }
    if (!ok) {
        uzen1(QStringLiteral("Az adatot más felhasználó használja!"));
        cursor_->go(r);
        afterMove();
        return;
    }
    // Falls back to the last row when there was no next one or it can no longer be reached.
    if (next == 0 || !cursor_->go(next))
        cursor_->goBottom();
    afterMove();
    focusGrid();
    showCurrentName();
}

// accept() finishes the dialog, which ends the loop in run(); the cursor is left on the chosen row
// for currentCode() to read.
void ListForm::kivalaszt() {
    g().billkod = 13;
    accept();
}

// Writes no billkod of its own; the value for leaving without a choice was set by position().
void ListForm::kilepes() {
    reject();
}

}  // namespace ui
