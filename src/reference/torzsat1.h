// The take-over form `torzsat1`, offered right after a company-year was created: the return types,
// tax types with their frequencies and due dates, and the holidays of the sample company's data
// set of the same year.
#pragma once

#include "ui/forms.h"

class QPushButton;

namespace db {
class Session;
}

namespace reference {

class Torzsat1 : public ui::Kep {
    Q_OBJECT
public:
    // Works in the caller's set of open tables, while the new data set's container is open.
    explicit Torzsat1(db::Session& tables, QWidget* parent = nullptr);

    QPushButton* atveszButton() const { return atvesz_; }
    QPushButton* tovabbButton() const { return tovabb_; }

private:
    void atvesz();

    db::Session& tables_;
    QPushButton* atvesz_;
    QPushButton* tovabb_;
};

void torzsat1(db::Session& tables, QWidget* parent);

}  // namespace reference
