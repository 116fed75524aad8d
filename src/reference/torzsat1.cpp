#include "reference/torzsat1.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "reference/torzsatmunka.h"
#include "store/folders.h"
#include "store/forms/paths.h"
#include "ui/controls.h"
#include "ui/globals.h"
#include "ui/messages.h"

namespace reference {

Torzsat1::Torzsat1(db::Session& tables, QWidget* parent)
    : ui::Kep(parent, ui::Tables::shared(tables)), tables_(tables) {
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 20, 28, 20);
    column->setSpacing(14);
    column->addWidget(
        ui::heading(QStringLiteral("Bevallás és adónem és ünnepnap törzsek átvétele a minta állományból"), this));
    column->addWidget(new ui::Kekvonal(this));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    atvesz_ = new ui::Kilep(this);
    atvesz_->setText(QStringLiteral("&Átvesz"));
    atvesz_->setIcon(QIcon());
    tovabb_ = new ui::Kilep(this);
    tovabb_->setText(QStringLiteral("&Tovább átvétel nélkül"));
    for (QPushButton* b : {atvesz_, tovabb_}) {
        b->setMinimumWidth(120);
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    column->addLayout(buttons);

    connect(atvesz_, &QPushButton::clicked, this, &Torzsat1::atvesz);
    connect(tovabb_, &QPushButton::clicked, this, &QDialog::reject);
    atvesz_->setFocus();
}

void Torzsat1::atvesz() {
    const ui::Globals& g = ui::g();
    if (g.pvkod == kSample) {
        ui::uzen1(kSajat);
        return;
    }
    const std::string source =
        store::dataFolder(store::withSeparator(store::forms::path(g.pakonyv)), kSample.toStdString(), g.pev);
    if (!hasDataSet(source)) {
        ui::uzen12(QStringLiteral("Nincs mintaállomány!"), noDataLine(kSample, g.pev));
        return;
    }
    const std::string target = store::withSeparator(store::forms::path(g.pkonyv));
    if (!replaceTables(tables_, target, source, sampleTables()))
        return;
    finishTakeOver(tables_);
    accept();
}

void torzsat1(db::Session& tables, QWidget* parent) {
    Torzsat1 form(tables, parent);
    form.exec();
}

}  // namespace reference
