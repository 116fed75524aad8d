// What the reference edit forms share: a modal one-row form over its list's table and current
// row, a heading, a column of labelled fields, "Mentés" and "Kilép". Esc anywhere, and "Kilép",
// close it without saving and without a question.
#pragma once

#include <QString>

#include <cstdint>
#include <string>

#include "reference/sormentes.h"
#include "ui/forms.h"
#include "ui/gridmodel.h"

class QGridLayout;
class QLineEdit;

namespace db {
class Cursor;
class Session;
}

namespace ui {
class Kilep;
class Mentes;
}

namespace reference {

class TkForm : public ui::Kep {
    Q_OBJECT
public:
    // tables: the list's set of open tables; alias: the list's table in it.
    TkForm(db::Session& tables, const std::string& alias, bool uj, const QString& heading, QWidget* parent);

    bool ujrek() const { return ujrek_; }
    bool mhiba() const { return mhiba_; }
    ui::Mentes* mentesButton() const { return mentes_; }
    ui::Kilep* kilepButton() const { return kilep_; }

protected:
    db::Cursor& table() const { return table_; }
    // A labelled row of the form; returns the line edit of max characters.
    QLineEdit* addField(const QString& label, int maxLength, const QString& note = QString());
    void addRow(const QString& label, QWidget* field);
    // Stands the table on the code by its code tag; the row's number, 0 when it has none.
    uint32_t positionOn(const std::string& codeTag, const QString& code);
    // The two stages, telling a refused lock or a row deleted meanwhile. A new row that went
    // through its first stage stays new, so that saving it again stops at the duplicate test; a
    // duplicate found under the header lock is the form's to tell.
    SaveOutcome store(const RowKey& key, const Values& values);
    virtual void mentes() = 0;

    uint32_t recno_ = 0;

private:
    db::Cursor& table_;
    bool ujrek_;
    bool mhiba_ = false;
    QGridLayout* fields_;
    ui::Mentes* mentes_;
    ui::Kilep* kilep_;
};

// The text trimmed of blanks at both ends, as the checks compare it.
QString trimmedText(const QLineEdit* field);
using ui::rightTrimmed;

}  // namespace reference
