/*
 * Lays out the about box and wires its two links. The home link only opens its page, while the
 * download link also carries a follow-up that closes the tables, the container and the box and
 * then ends the program. nevj keeps to one box at a time.
 */
#include "settings/nevj.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "db/db.h"
#include "settings/hosts.h"
#include "settings/links.h"
#include "ui/controls.h"
#include "ui/ending.h"
#include "ui/globals.h"

namespace settings {

// tables is held by reference, so the session must outlive the box.
Nevj::Nevj(db::Session& tables, QWidget* parent) : ui::Sform(parent), tables_(tables) {
    setAttribute(Qt::WA_DeleteOnClose);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(28, 18, 28, 16);
    box->setSpacing(8);
    box->addWidget(ui::heading(QStringLiteral("DORVAN"), this));
    auto* version = new ui::Leir(this);
    version->setText(ui::g().pverzio);
    version->setAlignment(Qt::AlignCenter);
    // Room for 24 digits in the label's own font: at 8 pixels a digit, 8 * 24 + 12 = 204.
    version->setMinimumWidth(version->fontMetrics().horizontalAdvance(QStringLiteral("0")) * 24 + 12);
    box->addWidget(version, 0, Qt::AlignHCenter);
    box->addWidget(new ui::Vonal(this));

    auto* maker = new QHBoxLayout;
    maker->addStretch();
    maker->addWidget(new ui::Szov(QStringLiteral("Forgalmazza:"), this));
    auto* name = new ui::Szov(kMaker, this);
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    maker->addWidget(name);
    maker->addStretch();
    box->addLayout(maker);
    for (const QString& line : {kMakerAddress, kMakerPhone, kMakerMail}) {
        auto* l = new ui::Szov(line, this);
        l->setAlignment(Qt::AlignCenter);
        box->addWidget(l);
    }
    // Only the caption loses the scheme; the target keeps it, so the browser gets a full address.
    home_ = new Link(QString(homeUrl()).remove(QStringLiteral("https://")), homeUrl(), this);
    download_ = new Link(QStringLiteral("A program frissítésének letöltése"), installerUrl(ui::g().pverzio), this);
    for (Link* l : {home_, download_}) {
        l->setAlignment(Qt::AlignCenter);
        box->addWidget(l);
    }
    // Link runs this after handing the installer's address to the browser.
    download_->setAfter([this] {
        // The program ends; the entry counter stays as it is.
        tables_.closeAll();
        tables_.closeContainer();
        // With WA_DeleteOnClose the deletion is only scheduled here, so this callback and its
        // owner still exist for the next call.
        close();
        ui::endProgram();
    });

    box->addWidget(new ui::Vonal(this));
    ok_ = new ui::Ures(QStringLiteral("OK"), this);
    ok_->setMinimumWidth(100);
    ok_->setAutoDefault(false);
    box->addWidget(ok_, 0, Qt::AlignHCenter);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    ok_->setFocus();
}

Nevj* nevj(db::Session& tables, QWidget* parent) {
    // Becomes null when the closed box is deleted. tables and parent matter only when a new box is
    // built; an open one keeps those it was given.
    static QPointer<Nevj> open;
    if (!open) {
        open = new Nevj(tables, parent);
        open->show();
    }
    open->raise();
    open->activateWindow();
    return open;
}

}  // namespace settings
