// The four reference lists: return types `gybevall`, tax types `gyadonem`, clerks `gyugyint` and
// clients `gyugyfel`, each in maintenance mode (from the menu) or picker mode (from a code field).
#pragma once

#include <QString>

#include <functional>
#include <memory>

#include "ui/listform.h"

namespace db {
class Session;
}

namespace reference {

// The edit forms of tax types and clients, built elsewhere and wired in by the application. Each
// works in the list's set of open tables and on its current row; uj: a new row, else the row
// whose code is given. While one is not set, the list's new and modify buttons open nothing.
struct EditForms {
    std::function<void(db::Session& tables, bool uj, const QString& code, QWidget* parent)> tkadonem;
    std::function<void(db::Session& tables, bool uj, const QString& code, QWidget* parent)> tkugyfel;
};
EditForms& editForms();

enum class List { gybevall, gyadonem, gyugyint, gyugyfel };

class ReferenceList : public ui::ListForm {
    Q_OBJECT
public:
    // Opens the list's private set of tables in the current folder (the open company-year's data
    // folder). A table that cannot be opened is told by the default error report; the list is
    // then not ready() and does not open.
    ReferenceList(List which, bool tip, QWidget* parent = nullptr);
    List which() const { return which_; }

protected:
    void editRow(bool uj, const QString& code) override;
    bool inUse(const QString& code) override;
    bool deleteCurrent() override;

private:
    db::Cursor& other(const char* alias);
    bool openTable(const char* alias);
    List which_;
};

// Opens a list modally: the code of its current row when it closed, billkod 13 when one was chosen.
QString openReferenceList(List which, const QString& startCode, bool tip, QWidget* parent = nullptr);

// Registers the four lists by their form names.
void registerLists();

// The tax number as the mask "99999999-9-99" shows it.
QString adoszam(const QString& digits);

}  // namespace reference
