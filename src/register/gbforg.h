// The screen "Bevallások generálása": the ranges of a preparation, the preparation itself, the
// look at the prepared returns, their save into the register and the ways out. Modal; it works in
// the main set of open tables and holds the register, its tax types, the counter and the two work
// tables exclusively from its opening to its closing.
#pragma once

#include <memory>

#include "register/generalas.h"
#include "ui/forms.h"

class QLineEdit;

namespace db {
class Session;
}
namespace ui {
class CodeField;
class F3;
class Ures;
}

namespace reg {

class Gbforg : public ui::Kep {
    Q_OBJECT
public:
    // Opens the screen's tables in tables; when one cannot be opened, says so once per table and
    // returns nullptr with nothing left open. Prepared returns that a stopped run left behind
    // are emptied.
    static std::unique_ptr<Gbforg> open(db::Session& tables, QWidget* parent = nullptr);
    ~Gbforg() override;

    // The ranges as the fields hold them; nullopt (after the message) when a date cannot be read.
    std::optional<GenRanges> ranges();

    // The buttons' actions.
    void elokeszites();
    void honap(Month which);
    void megnez();
    void mentes();
    void mindetTorol();
    void kilepes();

    bool prepared() const { return prepared_; }
    bool vanmar() const { return vanmar_; }

    ui::CodeField* ukod(int i) const { return code_[i]; }       // 0, 1
    ui::CodeField* bkod(int i) const { return code_[2 + i]; }
    QLineEdit* unev(int i) const { return name_[i]; }
    QLineEdit* btipus(int i) const { return name_[2 + i]; }
    QLineEdit* datum(int i) const { return datum_[i]; }
    ui::Ures* targyHonapButton() const { return month_[0]; }
    ui::Ures* elozoHonapButton() const { return month_[1]; }
    ui::Ures* kovetkezoHonapButton() const { return month_[2]; }
    ui::Ures* elokeszitesButton() const { return elokeszit_; }
    ui::Ures* megnezButton() const { return megnez_; }
    ui::Ures* mentesButton() const { return mentes_; }
    ui::Ures* torolButton() const { return torol_; }
    ui::Ures* kilepesButton() const { return kilepes_; }
    ui::F3* hint() const { return f3_; }

public slots:
    // Esc in a range field and the close box.
    void reject() override;

protected:
    void done(int result) override;

private:
    Gbforg(db::Session& tables, QWidget* parent);
    void setPrepared(bool on);
    void lookUp(int field);

    db::Session& tables_;
    bool open_ = true;
    bool prepared_ = false;
    bool vanmar_ = false;
    ui::CodeField* code_[4];
    QLineEdit* name_[4];
    QLineEdit* datum_[2];
    ui::Ures* month_[3];
    ui::Ures* elokeszit_;
    ui::Ures* megnez_;
    ui::Ures* mentes_;
    ui::Ures* torol_;
    ui::Ures* kilepes_;
    ui::F3* f3_;
};

// The menu's "Bevallás generálása": opens the screen modally when its tables can be opened.
void gbforg(db::Session& tables, QWidget* parent = nullptr);

}  // namespace reg
