// The two date-list editors: `tkunnep` the public holidays, `tkmunka` the weekend working days.
// Every change waits in the table's buffer until it is saved or reverted as a whole.
#pragma once

#include <QString>

#include "ui/forms.h"

class QPushButton;

namespace reference {

class DatumTabla;

struct Datumlista {
    const char* table;
    const char* field;
    const char* heading;
    const char* hint1;
    const char* header;
};

const Datumlista& unnepnapok();
const Datumlista& munkanapok();

class Tkunnep : public ui::Kep {
    Q_OBJECT
public:
    explicit Tkunnep(const Datumlista& lista, QWidget* parent = nullptr);
    ~Tkunnep() override;

    // false when the table could not be opened ("Az állomány foglalt!" has been shown).
    bool loaded() const { return loaded_; }

    DatumTabla* grid() const { return grid_; }
    QPushButton* aktualisButton() const { return aktualis_; }
    QPushButton* osszesButton() const { return osszes_; }
    QPushButton* mentesButton() const { return mentes_; }
    QPushButton* kilepButton() const { return kilep_; }

public slots:
    // Esc outside the two buttons and the window's close leave as "Kilép" does.
    void reject() override;

private:
    void mentes();
    void kilep();
    // Drops blank rows and commits; false when the form must stay open.
    bool commit();

    const Datumlista& lista_;
    bool loaded_ = false;
    DatumTabla* grid_ = nullptr;
    QPushButton* aktualis_ = nullptr;
    QPushButton* osszes_ = nullptr;
    QPushButton* mentes_ = nullptr;
    QPushButton* kilep_ = nullptr;
};

// Open the editors modally.
void tkunnep(QWidget* parent = nullptr);
void tkmunka(QWidget* parent = nullptr);

}  // namespace reference
