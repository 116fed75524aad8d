// The settings form `beall`: the default folders of the open company-year in which the filed-return
// form starts its file pickers, kept in the data set's one-row table kodok.
#pragma once

#include "ui/forms.h"

class QLineEdit;
class QPushButton;

namespace settings {

class Beall : public ui::Kep1 {
    Q_OBJECT
public:
    // Works on the kodok of the open company-year (pkonyv), in a set of open tables of its own.
    explicit Beall(QWidget* parent = nullptr);

    // false when kodok could not be read: the default report has told why.
    bool opened() const { return opened_; }

    QLineEdit* bevallField() const { return vbhely_; }   // saved returns (kbevment)
    QLineEdit* nyugtaField() const { return vhely_; }    // receipts (knyment)
    QPushButton* bevallPick() const { return bpick_; }
    QPushButton* nyugtaPick() const { return npick_; }
    QPushButton* mentesButton() const { return mentes_; }
    QPushButton* kilepButton() const { return kilep_; }

private:
    void pick(QLineEdit* field);
    bool folderOk(QLineEdit* field);
    void save();

    bool opened_ = false;
    QLineEdit* vbhely_;
    QLineEdit* vhely_;
    QPushButton* bpick_;
    QPushButton* npick_;
    QPushButton* mentes_;
    QPushButton* kilep_;
};

// Opens the settings form, modeless (one at a time: a second call brings it forward).
Beall* beall(QWidget* parent = nullptr);

}  // namespace settings
