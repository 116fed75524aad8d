// The restore form `visszat`: reads the marker at a location, checks it, deletes the index files of
// the data sets it covers, has the archiver extract the archive into the program folder and ends
// the program.
#pragma once

#include "store/forms/mentpanel.h"

namespace store::forms {

class Visszat : public MentPanel {
    Q_OBJECT
public:
    // tables is the program's shared set, every table and the container closed by the caller.
    explicit Visszat(db::Session& tables, QWidget* parent = nullptr);

    QPushButton* visszaButton() const { return vissza_; }
    QPushButton* kilepButton() const { return kilep_; }

protected:
    void closingStep() override;

private:
    void start();
    // The work after the question; false (kilep) when it stopped.
    bool vissza(const Location& loc, const store::Marker& m);

    QPushButton* vissza_;
    QPushButton* kilep_;
};

// Opens the restore form, modal; nothing opens when the settings table cannot be opened. A
// completed restore has ended the program when this returns.
void visszat(db::Session& tables, QWidget* parent = nullptr);

// Tells of each restore of the program folder pakonyv that stopped before all its data folders
// were in place: whose backup, how many of its folders are restored, and that restoring it again
// completes it.
void tellStoppedRestores(const std::string& pakonyv);

}  // namespace store::forms
