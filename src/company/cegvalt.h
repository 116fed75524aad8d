// The company and tax-year selection form `cegvalt`: the program's front door. The user picks a
// company by its three-digit code and types a tax year; "Belép" enters that company-year.
#pragma once

#include "company/belepes.h"
#include "ui/forms.h"

class QLineEdit;
class QPushButton;

namespace db {
class Cursor;
class Session;
}

namespace ui {
class F3;
}

namespace company {

class CodeField;
class YearField;

class Cegvalt : public ui::Kep {
    Q_OBJECT
public:
    // Works in the program's shared set of open tables; the entry titles mainWindow.
    Cegvalt(db::Session& tables, QWidget* mainWindow);

    // Opens the form, modeless. false when it cannot open (the settings table or the company list
    // could not be opened; the default report has told why); it is then not shown.
    bool openForm();

    QLineEdit* codeField() const;
    QLineEdit* yearField() const;
    QLineEdit* nameField() const { return name_; }
    QPushButton* belepButton() const { return belep_; }
    QPushButton* kilepButton() const { return kilep_; }
    QPushButton* repairButton() const { return repair_; }
    QPushButton* figyelButton() const { return figyel_; }
    ui::F3* hint() const { return hint_; }

    QString vckod() const;
    int vev() const;
    QString vid() const { return vid_; }
    QString vcnev() const { return vcnev_; }
    // How the last "Belép" went.
    const Entry& lastEntry() const { return lastEntry_; }

public slots:
    // Every way out but an entry: "Kilép a programból", Esc, the window's close.
    void reject() override;

protected:
    void closingStep() override;

private:
    friend class CodeField;
    friend class YearField;
    enum class Move { next, previous, stay };

    db::Cursor* list();
    bool acceptCode(Move move);
    void showCompany(db::Cursor& ceg);
    void clearCompany();
    void thirdDigit();
    void picker();
    void codeFocusIn();
    void codeFocusOut(Qt::FocusReason reason);
    void yearFocusIn(Qt::FocusReason reason);
    void belep();
    void kilep();
    void figyelToggle();
    void repair();

    db::Session& tables_;
    QWidget* mainWindow_;
    CodeField* code_;
    YearField* year_;
    QLineEdit* name_;
    QPushButton* belep_;
    QPushButton* kilep_;
    QPushButton* repair_;
    QPushButton* figyel_;
    ui::F3* hint_;

    QString vid_;
    QString vcnev_;
    bool tovabb_ = true;    // the code field may be left
    bool sorveg_ = false;   // its third digit has been typed
    bool valaszt_ = false;  // its picker is open
    bool closing_ = false;
    Entry lastEntry_;
};

}  // namespace company
