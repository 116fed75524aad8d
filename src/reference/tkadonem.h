// The tax type edit form `tkadonem`: one tax type and, once it is stored, its filing frequencies
// with their due dates, the only way to the frequency form.
#pragma once

#include <QString>

#include <cstdint>

#include "ui/forms.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace db {
class Session;
}

namespace ui {
class CodeField;
class CursorGrid;
class CursorModel;
class F3;
}

namespace reference {

class Tkadonem : public ui::Kep {
    Q_OBJECT
public:
    // tables: the tax-type list's set, its `adonem` standing in code order.
    Tkadonem(db::Session& tables, bool uj, const QString& kod, QWidget* parent = nullptr);
    ~Tkadonem() override;

    bool ujrek() const { return ujrek_; }
    QLineEdit* kodField() const { return kod_; }
    ui::CodeField* bkodField() const { return bkod_; }
    QLineEdit* btipusBox() const { return btipus_; }
    QLineEdit* nevField() const { return nev_; }
    ui::F3* hint() const { return f3_; }
    QPushButton* mentesButton() const { return mentes_; }
    QPushButton* kilepButton() const { return kilep_; }
    QWidget* frequencySection() const { return section_; }
    ui::CursorGrid* gyakGrid() const { return gyakGrid_; }
    ui::CursorGrid* datumGrid() const { return datumGrid_; }
    QPushButton* ujButton() const { return uj_; }
    QPushButton* modositasButton() const { return modositas_; }
    QPushButton* torlesButton() const { return torles_; }
    QPushButton* kilepesButton() const { return kilepes_; }

    // The frequencies shown ("code|name") and the due dates of the current one.
    QStringList gyakok() const;
    QStringList datumok() const;

private:
    void bkodCheck();
    void ment();
    void tilt1();
    void showFrequencies();
    void followFrequency();
    QString currentGyakkod() const;
    void ujGyak();
    void modositas();
    void torles();

    db::Session& tables_;
    bool ujrek_;
    uint32_t recno_ = 0;
    QString vankod_;
    QString lastBkod_, lastBtipus_;

    QLineEdit* kod_;
    ui::CodeField* bkod_;
    QLineEdit* btipus_;
    QLineEdit* nev_;
    ui::F3* f3_;
    QPushButton* mentes_;
    QPushButton* kilep_;
    QWidget* section_;
    ui::CursorModel* gyakModel_;
    ui::CursorModel* datumModel_;
    ui::CursorGrid* gyakGrid_;
    ui::CursorGrid* datumGrid_;
    QPushButton* uj_;
    QPushButton* modositas_;
    QPushButton* torles_;
    QPushButton* kilepes_;
};

// Opens the form modally in the list's set of open tables.
void tkadonem(db::Session& tables, bool uj, const QString& kod, QWidget* parent = nullptr);

}  // namespace reference
