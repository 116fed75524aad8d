// The reindex dialog `indexel`: asks the user to be alone in the data set, deletes its container
// and runs the worker; on closing, whichever way, the company-year's container is opened again.
#pragma once

#include "ui/forms.h"

class QPushButton;

namespace db {
class Session;
}

namespace store::forms {

class Indexel : public ui::Sform {
    Q_OBJECT
public:
    // Works in the caller's set of open tables with the data set's folder current.
    explicit Indexel(db::Session& tables, QWidget* parent = nullptr);

    QPushButton* rendezesButton() const { return rendezes_; }
    QPushButton* kilepButton() const { return kilep_; }
    // Whether a rebuild ran while the dialog was open.
    bool reindexed() const { return reindexed_; }

protected:
    void closingStep() override;

private:
    void rendezes();

    db::Session& tables_;
    QPushButton* rendezes_;
    QPushButton* kilep_;
    bool reindexed_ = false;
};

}  // namespace store::forms
