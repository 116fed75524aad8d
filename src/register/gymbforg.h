// The prepared returns of a generation before they are saved: the browse "BEVALLÁSOK" with its
// range panel, header orders, the rows the register already holds in red, the delete of one
// prepared return, and the read-only view of one of them with its tax types. Both work in the
// generation screen's set of open tables; the order the browse leaves is the order of the save.
#pragma once

#include <functional>
#include <memory>

#include "ui/forms.h"

class QLineEdit;

namespace db {
class Session;
}
namespace ui {
class CursorGrid;
class CursorModel;
class Ures;
}

namespace reg {

// Runs run with form hidden and shows it again afterwards. The form is hidden as a plain
// widget: a dialog's own hiding would end the modal run it is in.
void hiddenWhile(QDialog* form, const std::function<void()>& run);

class AdonemLista;
class SzuresPanel;

class Gymbforg : public ui::Sform {
    Q_OBJECT
public:
    enum Column { sorszam, datum, bevallas, ugyfkod, ugyfelnev, sszam2, megnevezes };

    Gymbforg(db::Session& tables, QWidget* parent = nullptr);

    // The header click: sorts by the column's index, where it has one.
    void rendez(int column);
    void levalogatas();
    void mindLatszik();
    void megnez();
    void torles();

    SzuresPanel* panel() const { return panel_; }
    ui::CursorGrid* grid() const { return grid_; }
    ui::CursorModel* model() const { return model_; }
    ui::Ures* megnezButton() const { return megnez_; }
    ui::Ures* torlesButton() const { return torles_; }
    ui::Ures* kilepesButton() const { return kilepes_; }
    ui::Ures* mindLatszikButton() const { return mind_; }
    ui::Ures* levalogatasButton() const { return levalogat_; }

protected:
    void done(int result) override;

private:
    void focusGrid();

    db::Session& tables_;
    SzuresPanel* panel_;
    ui::CursorGrid* grid_;
    ui::CursorModel* model_;
    ui::Ures* megnez_;
    ui::Ures* torles_;
    ui::Ures* kilepes_;
    ui::Ures* mind_;
    ui::Ures* levalogat_;
};

// The view of one prepared return: client, return type, date, description and the names of its
// tax types, listed through a scratch table `tabla` in the program folder that lives as long as
// the view is open.
class Tkmbforg : public ui::Kep {
    Q_OBJECT
public:
    // uj is always false: the view never serves a new return.
    Tkmbforg(db::Session& tables, bool uj, int sszam, QWidget* parent = nullptr);
    ~Tkmbforg() override;

    QLineEdit* ukod() const { return ukod_; }
    QLineEdit* unev() const { return unev_; }
    QLineEdit* bkod() const { return bkod_; }
    QLineEdit* btipus() const { return btipus_; }
    QLineEdit* datum() const { return datum_; }
    QLineEdit* megn() const { return megn_; }
    ui::CursorGrid* adonemek() const { return grid_; }
    ui::Ures* kilepButton() const { return kilep_; }
    // The scratch table's file; empty when it could not be made.
    std::string filenev() const;

protected:
    void done(int result) override;

private:
    void fill(int sszam);

    db::Session& tables_;
    std::unique_ptr<AdonemLista> tabla_;
    QLineEdit* ukod_;
    QLineEdit* unev_;
    QLineEdit* bkod_;
    QLineEdit* btipus_;
    QLineEdit* datum_;
    QLineEdit* megn_;
    ui::CursorGrid* grid_ = nullptr;
    ui::CursorModel* model_ = nullptr;
    ui::Ures* kilep_;
};

}  // namespace reg
