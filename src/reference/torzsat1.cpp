/*
 * Offers to take the base tables of the sample company for the open year, or to go on without
 * them, and stays open when a check or the replacement fails.
 */
#include "reference/torzsat1.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "reference/torzsatkep.h"
#include "reference/torzsatmunka.h"
#include "store/folders.h"
#include "store/forms/paths.h"
#include "ui/controls.h"
#include "ui/globals.h"
#include "ui/messages.h"

namespace reference {

Torzsat1::Torzsat1(db::Session& tables, QWidget* parent)
    : ui::Kep(parent, ui::Tables::shared(tables)), tables_(tables) {
    QVBoxLayout* column =
        formColumn(this, QStringLiteral("Bevallás és adónem és ünnepnap törzsek átvétele a minta állományból"));
    column->setSpacing(14);

    column->addLayout(buttonRow(this, atvesz_, tovabb_, QStringLiteral("&Tovább átvétel nélkül")));

    connect(atvesz_, &QPushButton::clicked, this, &Torzsat1::atvesz);
    connect(tovabb_, &QPushButton::clicked, this, &QDialog::reject);
    atvesz_->setFocus();
}

// Checks everything that can be checked before replaceTables touches the target.
void Torzsat1::atvesz() {
    const ui::Globals& g = ui::g();
    // The sample company cannot be its own source.
    if (g.pvkod == kSample) {
        ui::uzen1(kSajat);
        return;
    }
    const std::string source =
        store::dataFolder(store::withSeparator(store::forms::path(g.pakonyv)), kSample.toStdString(), g.pev);
    // The sample needs a data set for the open year itself; no other year is tried.
    if (!hasDataSet(source)) {
        ui::uzen12(QStringLiteral("Nincs mintaállomány!"), noDataLine(kSample, g.pev));
        return;
    }
    const std::string target = store::withSeparator(store::forms::path(g.pkonyv));
    // finishTakeOver and accept run only after a full success, so a failure lets the user try
    // again or leave by the other button.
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
