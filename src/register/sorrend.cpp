/*
 * Turns a number from one to seven into a caption and an index tag, and lets the user apply one of
 * the first six to the open register. The captions and tags are two parallel lists, so entry n of
 * one must mean the same order as entry n of the other. Sorrend shows the captions in a choice
 * group, and its button passes the chosen number through sorrendTag to setOrderKeepingRow on
 * "bforg".
 */
#include "register/sorrend.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "db/db.h"
#include "register/valaszto.h"
#include "ui/controls.h"
#include "ui/env.h"

namespace reg {

const QStringList& sorrendCaptions() {
    static const QStringList captions{
        QStringLiteral(" 1.  Ügyfél         +    Dátum        +    Bevallás"),
        QStringLiteral(" 2.  Ügyfél         +    Bevallás     +    Dátum"),
        QStringLiteral(" 3.  Bevallás     +    Ügyfél         +    Dátum"),
        QStringLiteral(" 4.  Bevallás     +    Dátum        +    Ügyfél      "),
        QStringLiteral(" 5.  Dátum        +    Bevallás     +    Ügyfél"),
        QStringLiteral(" 6.  Dátum        +    Ügyfél         +     Bevallás"),
        QStringLiteral(" 7.  Sorszám"),
    };
    return captions;
}

// Slot 0 holds the empty tag, so any number out of range lands there: 3 gives "bkodud", 7 gives
// "sszam", 0 and 8 both give the empty one.
const std::string& sorrendTag(int vsor) {
    static const std::string tags[] = {"", "nagynev", "nevbd", "bkodud", "bkod", "datum", "datumud", "sszam"};
    return tags[vsor >= 1 && vsor <= 7 ? vsor : 0];
}

// The row number is read before the order changes and is gone to afterwards. A row number of 0
// means there is no row to return to, so the go is skipped.
void setOrderKeepingRow(db::Cursor& c, const std::string& tag) {
    const uint32_t recno = c.recno();
    c.setOrder(tag);
    if (recno != 0)
        c.go(recno);
}

Sorrend::Sorrend(db::Session& tables, QWidget* parent) : ui::Sform(parent, ui::Tables::shared(tables)) {
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(ui::heading(QStringLiteral("SORREND"), this));
    group_ = new Valaszto(QString(), sorrendCaptions().mid(0, 6), this);
    outer->addWidget(group_);
    auto* buttons = new QHBoxLayout;
    rendez_ = new ui::Ures(QStringLiteral("Rendez"), this);
    kilep_ = new ui::Ures(QStringLiteral("Kilépés"), this);
    buttons->addStretch();
    buttons->addWidget(rendez_);
    buttons->addWidget(kilep_);
    outer->addLayout(buttons);
    connect(rendez_, &QPushButton::clicked, this, [this] { rendez(); });
    connect(kilep_, &QPushButton::clicked, this, [this] { reject(); });
    setTabOrder(group_->digitBox(), rendez_);
    setTabOrder(rendez_, kilep_);
    group_->digitBox()->setFocus();
    group_->digitBox()->selectAll();
}

int Sorrend::vsor() const {
    return group_->value();
}

// A value outside 1 to 6 leaves the order as it was, yet the dialog still closes as accepted.
void Sorrend::rendez() {
    const int v = vsor();
    if (v >= 1 && v <= 6)
        ui::guarded([&] { setOrderKeepingRow(session()->cursor("bforg"), sorrendTag(v)); });
    accept();
}

}  // namespace reg
