// The lists screen "Lista a bevallásokról": the register printed or previewed as a list, filtered
// by the panel, in one of seven orders, with or without the clerks' names. Modeless; it works in
// a set of open tables of its own that closes with it.
#pragma once

#include <QString>

#include "ui/forms.h"

class QCheckBox;

namespace ui {
class Ures;
}

namespace reg {

class SzuresPanel;
class Valaszto;
enum class Output;

class Lbforg : public ui::Sform {
    Q_OBJECT
public:
    // Opens the screen beside the other forms; nullptr when its tables cannot be opened (the
    // default error report has said why).
    static Lbforg* open(QWidget* parent);

    explicit Lbforg(QWidget* parent = nullptr);
    bool tablesOpen() const { return tablesOpen_; }

    // Applies the panel to the register, stands on its first row and takes the order of vsor.
    void rendez();
    // Prints (printer dialog first), previews, or writes a PDF file of the list.
    bool lista(Output how, const QString& file = QString());
    // The report the current choices print.
    QString report() const;

    SzuresPanel* panel() const { return panel_; }
    Valaszto* sorrend() const { return sorrend_; }
    QCheckBox* unevBox() const { return unev_; }
    ui::Ures* nyomtatButton() const { return nyomtat_; }
    ui::Ures* nykepButton() const { return nykep_; }
    ui::Ures* kilepButton() const { return kilep_; }
    const QString& feltszov() const { return feltszov_; }
    const QString& feltszov2() const { return feltszov2_; }

private:
    bool tablesOpen_ = false;
    SzuresPanel* panel_ = nullptr;
    Valaszto* sorrend_ = nullptr;
    QCheckBox* unev_ = nullptr;
    ui::Ures* nyomtat_ = nullptr;
    ui::Ures* nykep_ = nullptr;
    ui::Ures* kilep_ = nullptr;
    QString feltszov_, feltszov2_;
};

}  // namespace reg
