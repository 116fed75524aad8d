// The picker protocol: lists are opened by their form name, so that any form can offer a code
// from a list without linking the room that builds it, and a code field that knows its list.
//
// A list opened as a picker sets billkod to 27, stands on the starting code (or the nearest
// following one, the last row when none follows) and sets billkod to 13 when the user chooses a
// row. It always returns its current row's code; the caller uses it only when billkod is 13.
#pragma once

#include <QLineEdit>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace db {
class Cursor;
class Session;
}

namespace ui {

class F3;

// Opens a list modally and returns its current row's code when it closes. mode: true for
// maintenance, false for picker. tables: the caller's set of open tables, for the lists that work
// in it (the company list); the reference lists open a private set of their own.
using ListOpener = std::function<QString(const QString& startCode, bool mode, QWidget* parent, db::Session* tables)>;

void registerList(const QString& name, ListOpener opener);
bool hasList(const QString& name);
// A list that is not registered leaves billkod at 27 and returns the starting code.
QString openList(const QString& name, const QString& startCode, bool mode, QWidget* parent = nullptr,
                 db::Session* tables = nullptr);
// A button's way to offer a list: the chosen code, nullopt when the list was left without a choice.
std::optional<QString> pickFromList(const QString& name, const QString& startCode = QString(),
                                    QWidget* parent = nullptr, db::Session* tables = nullptr);

// Whether a focus change is the user leaving a field: windows coming and going (a list, a
// message) are not.
bool leftByUser(Qt::FocusReason reason);

// A code field that knows its list. F1 opens the list as a picker with the field's text; on a
// choice it positions the caller's own table on the code by its code tag, puts the code into the
// field, copies the named fields into the form and moves the focus on. While its list is open
// (valaszt) leaving the field runs no check; otherwise the check runs whenever the field is left.
// The hint box shows while the field has the focus.
class CodeField : public QLineEdit {
    Q_OBJECT
public:
    explicit CodeField(QWidget* parent = nullptr);

    void setList(const QString& name) { list_ = name; }
    const QString& list() const { return list_; }
    // The caller's table that a choice positions: alias in tables, its code tag and code field.
    void setLookup(db::Session& tables, const std::string& alias, const std::string& tag,
                   const std::string& codeField = std::string());
    // After a choice, the row's field goes into target (right blanks trimmed) ...
    void copy(const std::string& field, QLineEdit* target);
    // ... or the positioned cursor is handed to a setter of the caller's own.
    void copy(std::function<void(const db::Cursor&)> setter);
    void setHint(F3* hint) { hint_ = hint; }
    // Where the focus goes after a choice; none: it stays in the field.
    void setNext(QWidget* next) { next_ = next; }
    // The field's own check, run when the focus leaves it and the list is not open.
    void setCheck(std::function<void()> check) { check_ = std::move(check); }
    // The starting code the list is opened with; by default the field's text.
    void setStartCode(std::function<QString(const QString&)> f) { startCode_ = std::move(f); }
    // The set of open tables handed to the list (for lists that work in their caller's set).
    void setListTables(db::Session* tables) { listTables_ = tables; }

    // F1: opens the list. true when a row was chosen (billkod 13) and taken over.
    bool valasztas();
    bool valaszt() const { return valaszt_; }
    const QString& kodvissza() const { return kodvissza_; }

signals:
    // A row was chosen and its fields copied.
    void picked(const QString& code);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    QString list_;
    db::Session* tables_ = nullptr;
    db::Session* listTables_ = nullptr;
    std::string alias_, tag_, codeField_;
    std::vector<std::pair<std::string, QLineEdit*>> copies_;
    std::vector<std::function<void(const db::Cursor&)>> setters_;
    F3* hint_ = nullptr;
    QWidget* next_ = nullptr;
    std::function<void()> check_;
    std::function<QString(const QString&)> startCode_;
    bool valaszt_ = false;
    bool moving_ = false;
    QString kodvissza_;
};

}  // namespace ui
