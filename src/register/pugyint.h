// The default clerk form `pugyint`: the clerk whose code and name a ticked status takes.
#pragma once

#include "ui/forms.h"

class QLineEdit;
class QPushButton;

namespace db {
class Session;
}

namespace ui {
class F3;
}

namespace reg {

class Pugyint : public ui::Kep {
    Q_OBJECT
public:
    // tables: the set current when the form opens; the clerk table is opened in it and closed again.
    explicit Pugyint(db::Session& tables, QWidget* parent = nullptr);

    QLineEdit* codeField() const { return code_; }
    QLineEdit* nameField() const { return name_; }
    QPushButton* kivalasztButton() const { return kivalaszt_; }
    QPushButton* kilepButton() const { return kilep_; }
    ui::F3* f3() const { return f3_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int result) override;

private:
    bool lookUp(const QString& code);
    void leaveCode();
    void pickCode();
    void kivalaszt();

    db::Session& tables_;
    bool open_ = false;
    bool valaszt_ = false;
    QString last_;
    QLineEdit* code_;
    QLineEdit* name_;
    QPushButton* kivalaszt_;
    QPushButton* kilep_;
    ui::F3* f3_;
};

// The menu's "Ügyintéző kiválasztása": opens the form modally.
void pugyint(db::Session& tables, QWidget* parent = nullptr);

}  // namespace reg
