// The list-and-picker form family: a grid over one table with an incremental search by name, the
// navy highlight of the current row, new / modify / delete through the list's edit form, and the
// two modes it opens in (maintenance from the menu, picker from a code field).
#pragma once

#include <QLineEdit>
#include <QString>

#include <cstdint>
#include <functional>
#include <utility>
#include <string>
#include <vector>

#include "ui/forms.h"
#include "ui/gridmodel.h"

class QHBoxLayout;
class QLabel;

namespace db {
class Cursor;
}

namespace ui {

class Ures;
class ListForm;

// The search box: every key passes through the list's key table first.
class SearchBox : public QLineEdit {
    Q_OBJECT
public:
    explicit SearchBox(ListForm* form);
protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
private:
    ListForm* form_;
};

struct ListSetup {
    QString title;              // window title
    std::string codeTag;        // code order, and the tag the starting code is sought in
    std::string codeField;      // what the list returns
    std::string nameTag = "nagynev";
    std::string nameField;      // shown in the search box
    QString searchLabel;        // "Bevallás neve:"
    QString newCaption;         // "Uj bevallás (Alt+U)"
    QString modifyMissing;      // "Válassza ki a módosítandó bevallást!"
    QString deleteQuestionEnd;  // " kódú bevallást?"
    struct Column {
        QString header;
        std::string field;
        CursorModel::Format format;   // when set, shown instead of the field
        int chars = 10;               // width in average characters
    };
    std::vector<Column> columns;
};

class ListForm : public Kep {
    Q_OBJECT
public:
    // tip: true for maintenance mode, false for picker mode.
    ListForm(QWidget* parent, Tables tables, bool tip);
    ~ListForm() override;

    // Positions on the starting code, runs modally and returns the current row's code (full
    // field width; empty when there is no row). billkod is 27 unless a row was chosen.
    QString run(const QString& startCode);
    // Opening without running: the position and the focus as run() gives them (for tests).
    void position(const QString& startCode);

    bool tip() const { return tip_; }
    QString keres() const;
    uint32_t aktrek() const;
    QString currentCode() const;
    bool ready() const { return cursor_ != nullptr; }

    SearchBox* searchBox() const { return nev_; }
    CursorGrid* grid() const { return grid_; }
    CursorModel* model() const { return model_; }
    QLabel* searchLabel() const { return label_; }
    Ures* modifyButton() const { return modify_; }
    Ures* newButton() const { return new_; }
    Ures* deleteButton() const { return delete_; }
    Ures* chooseButton() const { return choose_; }
    Ures* exitButton() const { return exit_; }

    // The actions of the buttons and keys.
    void modositas();
    void ujAdat();
    virtual void torles();
    void kivalaszt();
    void kilepes();

protected:
    // Builds the grid over c (the list's table, open in the form's set) and the captions.
    void setupList(db::Cursor& c, ListSetup setup);
    db::Cursor& table() const { return *cursor_; }
    const ListSetup& setup() const { return setup_; }

    // Opens the edit form: a new row, or the current row (its code given).
    virtual void editRow(bool uj, const QString& code) = 0;
    // The delete guard: true when the row is used elsewhere and must stay.
    virtual bool inUse(const QString& code) {
        (void)code;
        return false;
    }
    // Marks the current row deleted; false when a lock was refused (nothing deleted).
    virtual bool deleteCurrent();
    // A hot key of the list: it acts wherever the focus is in the list (search box, grid, buttons).
    void addHotKey(QKeyCombination keys, std::function<void()> action);
    // Runs before the result is read when the list closes.
    virtual void closing() {}
    // A button beside the list's own ones, before the exit button.
    void addButton(Ures* button);

    // The list hides itself while an edit or another form of its own is open.
    void hiddenWhile(const std::function<void()>& run);
    void toCodeOrder();
    // After anything moved the cursor: the last row when it ran past the end, repaint, aktrek.
    void afterMove();
    void focusGrid();

private:
    friend class SearchBox;
    bool gridKey(QKeyEvent* e);
    bool hotKey(const QKeyEvent* e);
    bool eventFilter(QObject* watched, QEvent* event) override;
    void search();
    // The box shows the current row's name (empty when no row is current).
    void showCurrentName();
    QString currentName() const;
    void afterEdit(uint32_t recnoBefore, const QString& nameBefore);
    void boxFocusIn();
    void boxFocusOut();
    void typeIntoBox(const QString& text);
    void enter();
    void arrow(int n);

    bool tip_;
    db::Cursor* cursor_ = nullptr;
    ListSetup setup_;
    QLabel* label_;
    SearchBox* nev_;
    CursorGrid* grid_;
    CursorModel* model_ = nullptr;
    Ures* modify_;
    Ures* new_;
    Ures* delete_;
    Ures* choose_;
    Ures* exit_;
    QHBoxLayout* buttons_;
    std::vector<std::pair<QKeyCombination, std::function<void()>>> hotKeys_;
};

}  // namespace ui
