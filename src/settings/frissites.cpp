/*
 * Looks for a newer program version and, if there is one, offers it in a modal dialog.
 * httpletoltuj() fetches the version text, readVersionFile() turns it into an offer or nothing,
 * and Letolt shows either the download link or the order link according to the offer's flag. The
 * choice to download is passed on through the global pvissza, not through the dialog's result.
 * turnOff() clears the stored figyel flag from within the dialog.
 */
#include "settings/frissites.h"

#include <QDir>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "db/db.h"
#include "platform/http.h"
#include "settings/hosts.h"
#include "settings/links.h"
#include "store/folders.h"
#include "ui/controls.h"
#include "ui/env.h"
#include "ui/globals.h"

namespace settings {

// The fields sit at fixed places: "DORVAN - 125 2024.10" gives data "125" and version "2024.10".
// With pcver "124" that is an offer; pverzio "2024.05" has the same first four characters, so
// friss is true, while "2023.11" makes it false.
std::optional<Offer> readVersionFile(const QString& body, const QString& pcver, const QString& pverzio) {
    const QString text = body.trimmed();
    // The length limit and the prefix turn away a reply that is something else, such as an HTML
    // error page.
    if (text.isEmpty() || text.size() > 100 || !text.startsWith(QLatin1String("DORVAN")))
        return std::nullopt;
    const QString data = text.mid(9, 3);
    const QString version = text.mid(13, 22);
    // Compared as text, so the order matches that of the numbers as long as both have the same
    // count of digits.
    if (!(pcver < data))
        return std::nullopt;
    return Offer{version, !(pverzio.left(4) < version.left(4))};
}

void httpletoltuj() {
    ui::Globals& g = ui::g();
    // Changes the working directory of the whole process, and it stays changed after the return,
    // with or without an offer.
    QDir::setCurrent(g.pakonyv);
    const std::optional<Offer> offer =
        readVersionFile(platform::httpGet(versionUrl(), kVersionTimeoutMs), g.pcver, g.pverzio);
    if (!offer)
        return;
    Letolt dialog(offer->version, offer->friss);
    dialog.exec();
}

Letolt::Letolt(const QString& ujver, bool friss, QWidget* parent)
    : ui::Sform(parent), vujver_(ujver), vfriss_(friss) {
    setModal(true);
    setScalesItself(false);
    // It runs at start, before the menu bar exists.
    setRebuildsMenuOnClose(false);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(22, 16, 22, 16);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);
    grid->addWidget(ui::heading(QStringLiteral("Frissítések keresése"), this), 0, 0, 1, 2);
    auto addValue = [&](int row, const QString& caption, const QString& value) {
        grid->addWidget(new ui::Szov(caption, this), row, 0);
        auto* box = new ui::Leir(this);
        box->setText(value);
        box->setMinimumWidth(box->fontMetrics().horizontalAdvance(QStringLiteral("0")) * 24 + 12);
        grid->addWidget(box, row, 1);
    };
    addValue(1, QStringLiteral("Az Ön által használt verzió:"), ui::g().pverzio);
    addValue(2, QStringLiteral("A legfrissebb verzió:"), vujver_);

    auto* notice = new ui::Szov(QStringLiteral("Telepítés előtt minden felhasználó lépjen ki a programból!"), this);
    notice->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold;"));
    notice->setAlignment(Qt::AlignCenter);
    notice_ = notice;
    grid->addWidget(notice_, 3, 0, 1, 2);
    download_ = new Link(QStringLiteral("A program frissítésének letöltése"), installerUrl(ui::g().pverzio), this);
    order_ = new Link(QStringLiteral("A program legújabb verziójának megrendelése"), orderUrl(), this);
    for (Link* l : {download_, order_}) {
        l->setAlignment(Qt::AlignCenter);
        // Both links share one grid cell; the opposite setVisible() calls below ensure that one of
        // them shows.
        grid->addWidget(l, 4, 0, 1, 2);
    }
    download_->setAfter([this] {
        // Set before accept(), so the value is in place when exec() returns to httpletoltuj().
        ui::g().pvissza = true;
        accept();
    });
    order_->setAfter([this] { accept(); });
    download_->setVisible(vfriss_);
    order_->setVisible(!vfriss_);
    // The warning that all users must leave the program belongs to installing, so it goes with the
    // download link.
    notice_->setVisible(vfriss_);

    offFrame_ = new QFrame(this);
    offFrame_->setFrameShape(QFrame::StyledPanel);
    auto* fl = new QHBoxLayout(offFrame_);
    fl->setContentsMargins(8, 6, 8, 6);
    // The button is a child of the frame, so hiding offFrame_ in turnOff() removes both.
    off_ = new ui::Ures(QStringLiteral("Frissítések keresésének kikapcsolása"), offFrame_);
    off_->setAutoDefault(false);
    fl->addWidget(off_);
    grid->addWidget(offFrame_, 5, 0, 1, 2, Qt::AlignCenter);

    grid->addWidget(new ui::Vonal(this), 6, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    ok_ = new ui::Ures(QStringLiteral("OK"), this);
    kilep_ = new ui::Kilep(this);
    for (QPushButton* b : {ok_, kilep_}) {
        b->setMinimumWidth(100);
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    grid->addLayout(buttons, 7, 0, 1, 2);

    connect(off_, &QPushButton::clicked, this, &Letolt::turnOff);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(kilep_, &QPushButton::clicked, this, &QDialog::reject);
    ok_->setFocus();
}

void Letolt::turnOff() {
    // A table that does not open or a row that is locked changes nothing, silently.
    db::Session s;
    ui::setall(s);
    ui::quietly([&] {
        db::Cursor& c = s.open(store::withSeparator(ui::g().pakonyv.toStdString()) + "beall.dbf",
                               db::OpenMode::Shared, "beall");
        // Leaves before a lock is held, so there is nothing to unlock on this path.
        if (!c.goTop() || !c.lockRecord())
            return;
        // The frame is hidden after the flag has been written; if the field is missing or already
        // false, the button stays visible and the row is just unlocked.
        if (c.hasField("figyel") && c.logical("figyel")) {
            c.replace("figyel", false);
            offFrame_->hide();
        }
        c.unlock(c.recno());
    });
}

}  // namespace settings
