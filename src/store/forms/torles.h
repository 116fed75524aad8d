// The deletion form `torles`: deletes one tax year of a company, or every year of it together
// with its row of the company list.
#pragma once

#include "ui/forms.h"

class QLineEdit;
class QPushButton;

namespace db {
class Session;
}

namespace store::forms {

class Torles : public ui::Kep {
    Q_OBJECT
public:
    // The company row it works on: its code and name. tables is the opener's set of open tables;
    // when the company list is open in it (alias "ceg") that cursor is used, else the list of the
    // program folder is opened for the deletion of the row.
    Torles(db::Session& tables, const QString& ckod, const QString& cnev, QWidget* parent = nullptr);

    QLineEdit* nameField() const { return name_; }
    QLineEdit* yearField() const { return year_; }
    QPushButton* torlesButton() const { return torles_; }
    QPushButton* kilepButton() const { return kilep_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void torles();
    void deleteYear(const QString& year);
    void deleteAll();

    db::Session& tables_;
    QString ckod_;
    QLineEdit* name_;
    QLineEdit* year_;
    QPushButton* torles_;
    QPushButton* kilep_;
};

// Opens the deletion form, modal, on the company row (code, name).
void torles(db::Session& tables, const QString& ckod, const QString& cnev, QWidget* parent = nullptr);

}  // namespace store::forms
