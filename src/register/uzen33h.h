// The three-choice question of the generation's save: what to do with the prepared returns that
// the register already holds.
#pragma once

#include "ui/forms.h"

namespace ui {
class Ures;
}

namespace reg {

class Uzen33h : public ui::Sform {
    Q_OBJECT
public:
    // The answers, as the buttons number them.
    enum { kihagy = 1, ment = 2, kilep = 3 };

    explicit Uzen33h(QWidget* parent = nullptr);

    int valasz() const { return valasz_; }
    ui::Ures* button(int answer) const;   // 1, 2 or 3

public slots:
    // Esc and every other way out that is not a button: answer 3.
    void reject() override;

private:
    void choose(int answer);
    int valasz_ = kilep;
    ui::Ures* buttons_[3];
};

// Opens the dialog modally and returns the answer: 1 skip them, 2 save them too, 3 no save.
int uzen33h(QWidget* parent = nullptr);

}  // namespace reg
