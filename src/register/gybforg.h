// The register browse "BEVALLÁSOK": the filed returns of the open company-year in a grid with
// their status colours, the filter panel, the orders, the printed lists, and new / modify /
// delete through the record form. From the menu it works on the register; as the list
// "gybforg" it picks a serial.
#pragma once

#include <QString>

#include "db/db.h"
#include "ui/forms.h"

class QCheckBox;
class QLabel;
class QObject;

namespace ui {
class CursorGrid;
class CursorModel;
class Ures;
}

namespace reg {

class SzuresPanel;
enum class Output;

// The browse's model of the register (bforg) of s, with its columns and row colours; the return
// types are read from "bevall" of s.
ui::CursorModel* browseModel(db::Session& s, QObject* parent);

class Gybforg : public ui::Sform {
    Q_OBJECT
public:
    // lista: picker mode. The private set of tables opens at once; see tablesOpen().
    explicit Gybforg(bool lista, QWidget* parent = nullptr);
    ~Gybforg() override;

    bool tablesOpen() const { return model_ != nullptr; }
    bool lista() const { return lista_; }
    // Runs modally and returns the serial of the row it stands on when it closes (0 for none).
    int run();
    // The serial of the current row, 0 when it stands on no row.
    int sszam() const;

    // The buttons' actions.
    void modositas();
    void kivalaszt();
    void ujBevallas();
    void torles();
    void rendezes();
    void levalogatas();
    void mindLatszik();
    // Orders by the tag of a column, as a click on its header does.
    void fejlec(int column);
    // Prints (printer dialog first), previews, or writes a PDF file of the register list.
    bool nyomtat(Output how, const QString& file = QString());
    QString report() const;

    ui::CursorGrid* grid() const { return grid_; }
    ui::CursorModel* model() const { return model_; }
    SzuresPanel* panel() const { return panel_; }
    QCheckBox* unevBox() const { return unev_; }
    ui::Ures* modButton() const { return mod_; }
    ui::Ures* ujButton() const { return uj_; }
    ui::Ures* torolButton() const { return torol_; }
    ui::Ures* nykepButton() const { return nykep_; }
    ui::Ures* nyomtatButton() const { return nyomtat_; }
    ui::Ures* rendezesButton() const { return rendez_; }
    ui::Ures* szurButton() const { return szur_; }
    ui::Ures* mindButton() const { return mind_; }
    ui::Ures* kilepButton() const { return kilep_; }
    const QString& feltszov() const { return feltszov_; }
    const QString& feltszov2() const { return feltszov2_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    db::Cursor& bforg() const;
    // Hidden while the record form is open, the register in serial order meanwhile; afterwards
    // on the serial the form returned, with the filter and the order put back.
    bool withRecordForm(bool uj, int kkdd);
    void alaphelyzet();
    // ugyfel and bevall stand on the current return's client and return type.
    void kovet();
    void redisplay();

    bool lista_;
    ui::CursorModel* model_ = nullptr;
    db::Filter szuro_;
    QString feltszov_, feltszov2_;
    ui::CursorGrid* grid_ = nullptr;
    SzuresPanel* panel_ = nullptr;
    QCheckBox* unev_ = nullptr;
    ui::Ures* mod_ = nullptr;
    ui::Ures* uj_ = nullptr;
    ui::Ures* torol_ = nullptr;
    ui::Ures* nykep_ = nullptr;
    ui::Ures* nyomtat_ = nullptr;
    ui::Ures* rendez_ = nullptr;
    ui::Ures* szur_ = nullptr;
    ui::Ures* mind_ = nullptr;
    ui::Ures* kilep_ = nullptr;
};

// Opens the browse and returns the serial it stood on; 0 when its tables could not be opened.
int gybforg(bool lista, QWidget* parent = nullptr);

// Registers the browse as the list "gybforg", the picker of a return serial: it opens on the
// last row of the default filter, whatever code it is given.
void installGybforg();

}  // namespace reg
