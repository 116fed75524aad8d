// The client edit form `tkugyfel`: one client with the filing frequencies it files by, ticked in
// a scratch table of every frequency of the company-year, at most one per tax type.
#pragma once

#include <QColor>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/forms.h"

class QLineEdit;
class QPushButton;

namespace db {
class Cursor;
class Session;
}

namespace ui {
class CursorGrid;
class CursorModel;
}

namespace reference {

class Munkatabla;

// The background of a frequency's row: white when its tax type's code is an odd number, light
// green when it is even or no number, so that neighbouring tax types differ.
QColor gyakSzin(const std::string& gyakkod);

// The first tax type with more than one tick, in ascending code order: its code and name;
// empty when every tax type has at most one. ticks: (tax type code, tax type name) per ticked row.
struct Utkozes {
    std::string ankod, annev;
};
std::optional<Utkozes> tobbJeles(std::vector<Utkozes> ticks);

// The tax number's eleven digit positions as the mask shows them, and back.
QString adoszamMaszk(const std::string& uasz);
std::string adoszamTarolt(const QString& shown);

class Tkugyfel : public ui::Kep {
    Q_OBJECT
public:
    // tables: the client list's set, holding `ugyfel` and `ugyak`.
    Tkugyfel(db::Session& tables, bool uj, const QString& kod, QWidget* parent = nullptr);
    ~Tkugyfel() override;

    bool ujrek() const { return ujrek_; }
    QString filenev() const;
    QLineEdit* kodField() const { return kod_; }
    QLineEdit* nevField() const { return nev_; }
    QLineEdit* aszField() const { return asz_; }
    QLineEdit* kapuField() const { return kapu_; }
    ui::CursorGrid* grid() const { return grid_; }
    ui::CursorGrid* datumGrid() const { return datumGrid_; }
    QPushButton* mentesButton() const { return mentes_; }
    QPushButton* kilepButton() const { return kilep_; }

    // Ticks the frequency's row or takes the tick away (what a click on the tick does).
    void toggle(int row);
    // The work table's rows as shown: "code|ticked" per row.
    QStringList sorok() const;
    QStringList datumok() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fill();
    void ment();
    void follow();
    void padKod();

    db::Session& tables_;
    bool ujrek_;
    uint32_t recno_ = 0;
    std::unique_ptr<Munkatabla> tabla_;
    QLineEdit* kod_;
    QLineEdit* nev_;
    QLineEdit* asz_;
    QLineEdit* kapu_;
    ui::CursorModel* model_ = nullptr;
    ui::CursorGrid* grid_ = nullptr;
    ui::CursorModel* datumModel_ = nullptr;
    ui::CursorGrid* datumGrid_ = nullptr;
    QPushButton* mentes_;
    QPushButton* kilep_;
};

void tkugyfel(db::Session& tables, bool uj, const QString& kod, QWidget* parent = nullptr);

}  // namespace reference
