// The company register: the company list `gyugyf` (a picker over `ceg` that also adds, modifies,
// deletes and finds companies by code), the company form `tkugyf`, the search by code `keres`
// and `cegnyit`, which opens the company list and stands on the open company.
#pragma once

#include <QString>

#include "ui/forms.h"
#include "ui/listform.h"

class QLineEdit;
class QPushButton;

namespace db {
class Session;
}

namespace ui {
class Kilep;
class Mentes;
class Ures;
}

namespace company {

// Opens the company list from the program folder in tables (alias "ceg"), shared, in code order,
// standing on pvkod (or the nearest following code, or past the last row). pvissza tells whether
// it is open; a failure is told by the default error report.
bool cegnyit(db::Session& tables);

class Gyugyf : public ui::ListForm {
    Q_OBJECT
public:
    // Works on the company list the caller holds open in tables.
    Gyugyf(db::Session& tables, QWidget* parent = nullptr);
    ui::Ures* keresButton() const { return keres_; }
    void torles() override;

protected:
    void editRow(bool uj, const QString& code) override;
    void closing() override;

private:
    void keresKod();
    db::Session& tables_;
    ui::Ures* keres_;
};

// The company list as a picker: the current row's code; billkod 13 when one was chosen.
QString gyugyf(db::Session& tables, const QString& startCode, bool mode, QWidget* parent = nullptr);

class Tkugyf : public ui::Kep {
    Q_OBJECT
public:
    // uj: add a company; else modify the current row of the company list open in tables.
    Tkugyf(db::Session& tables, bool uj, QWidget* parent = nullptr);
    QLineEdit* kodField() const { return vvkod_; }
    QLineEdit* nevField() const { return pcnev_; }
    QLineEdit* irszamField() const { return pcirszam_; }
    QLineEdit* varosField() const { return pcvaros_; }
    QLineEdit* cimField() const { return pccim_; }
    ui::Mentes* mentesButton() const { return mentes_; }
    ui::Kilep* kilepButton() const { return kilep_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void codeLeft();
    void mentes();
    db::Session& tables_;
    bool uj_;
    uint32_t recno_ = 0;
    QLineEdit* vvkod_;
    QLineEdit* pcnev_;
    QLineEdit* pcirszam_;
    QLineEdit* pcvaros_;
    QLineEdit* pccim_;
    ui::Mentes* mentes_;
    ui::Kilep* kilep_;
};

// Opens the company form (cegnyit first when the list is not open); false when it cannot open.
bool tkugyf(db::Session& tables, bool uj, QWidget* parent = nullptr);
// "Cég adatainak módosítása": the company form on the open company.
void tkugyfMenu(db::Session& tables, QWidget* parent);

class Keres : public ui::Kep {
    Q_OBJECT
public:
    Keres(db::Session& tables, QWidget* parent = nullptr);
    QLineEdit* kodField() const { return kod_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* megsemButton() const { return megsem_; }
private:
    void ok();
    db::Session& tables_;
    QLineEdit* kod_;
    QPushButton* ok_;
    QPushButton* megsem_;
};

// Registers the company list as "gyugyf" and as the selection form's F1 picker.
void registerGyugyf();

}  // namespace company
