// The backup form `ment`: packs the open company-year's tables, memo and container files into one
// archive made by an outside archiver, on a floppy drive or in a folder, with the marker beside it.
#pragma once

#include "store/forms/mentpanel.h"

namespace store::forms {

class Ment : public MentPanel {
    Q_OBJECT
public:
    // mode "A": the open company-year (pvkod, pev, in the program folder pakonyv). tables is the
    // program's shared set; the backup closes it, container included, before the archiver starts.
    Ment(db::Session& tables, const QString& mode, QWidget* parent = nullptr);

    QPushButton* mentesButton() const { return mentes_; }
    QPushButton* kilepButton() const { return kilep_; }
    QPushButton* floppyButton() const { return floppy_; }

private:
    void start();
    void clearFloppy();
    // Enters the location and deletes the old backup there; false (kilep) when it cannot.
    bool torles(const Location& loc);
    void mentes(const Location& loc);
    void storeSettings();

    QString mode_;
    QPushButton* mentes_;
    QPushButton* kilep_;
    QPushButton* floppy_;
};

// Opens the backup form, modal; nothing opens when the settings table cannot be opened.
void ment(db::Session& tables, const QString& mode, QWidget* parent = nullptr);

}  // namespace store::forms
