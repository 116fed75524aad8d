// The take-over form `torzsat`: another company of the open tax year gives return types, tax types
// and holidays; an earlier year of the open company, while the register is empty, gives clients
// and clerks. The chosen tables are replaced whole.
#pragma once

#include "ui/forms.h"

#include <QString>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace db {
class Session;
}

namespace ui {
class F3;
}

namespace reference {

class TorzsatCode;
class TorzsatYear;

class Torzsat : public ui::Kep {
    Q_OBJECT
public:
    // Works in the caller's set of open tables, inside the open company-year.
    explicit Torzsat(db::Session& tables, QWidget* parent = nullptr);
    ~Torzsat() override;

    QLineEdit* codeField() const;
    QLineEdit* yearField() const;
    QLineEdit* nameField() const { return name_; }
    QCheckBox* box(int group) const { return boxes_[group]; }   // in the order of the groups
    QPushButton* atveszButton() const { return atvesz_; }
    QPushButton* kilepButton() const { return kilep_; }
    ui::F3* hint() const { return hint_; }

    QString vckod() const;
    QString vcnev() const { return vcnev_; }
    int vev() const;
    bool vanforg() const { return vanforg_; }

protected:
    void closingStep() override;

private:
    friend class TorzsatCode;
    friend class TorzsatYear;

    void clientsRule();
    void yearRule();
    void codeLeft();
    void showCompany(const QString& code, const QString& cnev);
    void picker();
    void atvesz();
    bool known(const QString& ckod, QString* cnev);

    db::Session& tables_;
    TorzsatCode* code_;
    TorzsatYear* year_;
    QLineEdit* name_;
    QCheckBox* boxes_[5];
    QPushButton* atvesz_;
    QPushButton* kilep_;
    ui::F3* hint_;

    QString vcnev_;
    QString found_;          // the code last found in the company list
    bool vanforg_ = false;
    bool valaszt_ = false;   // the company picker is open
};

// The menu's way in: the form, modal.
void torzsat(db::Session& tables, QWidget* parent);

}  // namespace reference
