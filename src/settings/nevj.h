// The about box `nevj`: the program's name, version and maker, the maker's home page and the
// download of the update installer, which ends the program.
#pragma once

#include "ui/forms.h"

class QPushButton;

namespace db {
class Session;
}

namespace settings {

class Link;

inline const QString kMaker = QStringLiteral("Kelmaro Kft.");
inline const QString kMakerAddress = QStringLiteral("1117 Budapest, Irinyi József utca 47.");
inline const QString kMakerPhone = QStringLiteral("Ügyfélszolgálat: +36 1 482 7150");
inline const QString kMakerMail = QStringLiteral("E-mail: ugyfelszolgalat@kelmaro.hu");

class Nevj : public ui::Sform {
    Q_OBJECT
public:
    // tables: the program's shared set, closed with its container before the program ends.
    explicit Nevj(db::Session& tables, QWidget* parent = nullptr);

    Link* homeLink() const { return home_; }
    Link* downloadLink() const { return download_; }
    QPushButton* okButton() const { return ok_; }

private:
    db::Session& tables_;
    Link* home_;
    Link* download_;
    QPushButton* ok_;
};

// Opens the about box, modeless (one at a time: a second call brings it forward).
Nevj* nevj(db::Session& tables, QWidget* parent = nullptr);

}  // namespace settings
