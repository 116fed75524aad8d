// The update check at start `httpletoltuj` and its dialog `letolt`.
#pragma once

#include <QString>

#include <optional>

#include "ui/forms.h"

class QFrame;
class QPushButton;

namespace settings {

class Link;

// How long the check may wait for the maker's server.
inline constexpr int kVersionTimeoutMs = 3000;

struct Offer {
    QString version;   // the newest version text
    bool friss;        // true: an update within the release line; false: a later line
};

// What a version file offers a program of data version pcver and version text pverzio; nullopt
// when it offers nothing or is no version file of ours.
std::optional<Offer> readVersionFile(const QString& body, const QString& pcver, const QString& pverzio);

// The check: fetches the version file and opens the dialog when it offers a newer version. pvissza
// is left true when the user chose the download.
void httpletoltuj();

class Letolt : public ui::Sform {
    Q_OBJECT
public:
    Letolt(const QString& ujver, bool friss, QWidget* parent = nullptr);

    QString vujver() const { return vujver_; }
    bool vfriss() const { return vfriss_; }
    QWidget* notice() const { return notice_; }
    Link* downloadLink() const { return download_; }
    Link* orderLink() const { return order_; }
    QPushButton* offButton() const { return off_; }
    QFrame* offFrame() const { return offFrame_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* kilepButton() const { return kilep_; }

private:
    void turnOff();

    QString vujver_;
    bool vfriss_;
    QWidget* notice_;
    Link* download_;
    Link* order_;
    QPushButton* off_;
    QFrame* offFrame_;
    QPushButton* ok_;
    QPushButton* kilep_;
};

}  // namespace settings
