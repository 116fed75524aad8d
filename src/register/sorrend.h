// The sort-order dialog "SORREND" of the register browse: six compound orders of the register.
#pragma once

#include <QStringList>

#include <string>

#include "db/db.h"
#include "ui/forms.h"

namespace ui {
class Ures;
}

namespace reg {

class Valaszto;

// The compound orders, by number: the captions of the lists screen (seven, the last the serial
// order) of which the sort dialog offers the first six, and the tag each sets.
const QStringList& sorrendCaptions();
const std::string& sorrendTag(int vsor);   // 1..7; empty for any other number

// Orders the cursor by tag, keeping it on the same row.
void setOrderKeepingRow(db::Cursor& c, const std::string& tag);

class Sorrend : public ui::Sform {
    Q_OBJECT
public:
    // Works on the browse's set of open tables: "bforg" in it takes the chosen order.
    explicit Sorrend(db::Session& tables, QWidget* parent = nullptr);

    int vsor() const;
    Valaszto* valaszto() const { return group_; }
    ui::Ures* rendezButton() const { return rendez_; }
    ui::Ures* kilepButton() const { return kilep_; }

private:
    void rendez();

    Valaszto* group_;
    ui::Ures* rendez_;
    ui::Ures* kilep_;
};

}  // namespace reg
