/*
 * Asks for exclusive use of the data set, then closes the session's tables, deletes the container
 * and runs the rebuild in the same session. The dialog accepts itself only after a rebuild has
 * run; closingStep then opens the container again or ends the program when that fails.
 */
#include "store/forms/indexel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "db/db.h"
#include "store/folders.h"
#include "ui/ending.h"
#include "store/forms/hiba1.h"
#include "store/forms/index.h"
#include "store/forms/paths.h"
#include "store/schema.h"
#include "ui/controls.h"
#include "ui/globals.h"

namespace store::forms {

Indexel::Indexel(db::Session& tables, QWidget* parent)
    : ui::Sform(parent, ui::Tables::shared(tables)), tables_(tables) {
    setModal(true);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 20, 28, 20);
    column->setSpacing(10);
    column->addWidget(ui::heading(QStringLiteral("Állományok rendezése"), this));
    column->addWidget(new ui::Vonal(this));
    for (const QString& line : {QStringLiteral("Ehhez a művelethez az állományok kizárólagos használata szükséges!"),
                                QStringLiteral("Minden más felhasználó lépjen ki a cégből!")}) {
        auto* l = new ui::Szov(line, this);
        l->setAlignment(Qt::AlignCenter);
        column->addWidget(l);
    }
    column->addSpacing(8);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    rendezes_ = new ui::Ures(QStringLiteral("&Rendezés"), this);
    kilep_ = new ui::Kilep(this);
    for (QPushButton* b : {rendezes_, kilep_}) {
        b->setMinimumWidth(110);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    column->addLayout(buttons);

    connect(rendezes_, &QPushButton::clicked, this, &Indexel::rendezes);
    connect(kilep_, &QPushButton::clicked, this, &QDialog::reject);
    rendezes_->setFocus();
}

void Indexel::rendezes() {
    // This session's own hold on the files has to go first, or it would stand in the way of the
    // deletion.
    tables_.closeAll();
    tables_.closeContainer();
    // hiba1 only sets phiba, so a true left from an earlier attempt would stop this one as well.
    ui::g().phiba = false;
    const std::string folder = currentFolder();
    // Without a .dbc file there is nothing to delete and the rebuild goes straight on.
    if (store::hasFile(folder, std::string(store::kContainer) + ".dbc"))
        deleteContainerUnderHiba1(folder);
    if (ui::g().phiba)
        return;   // others are inside: the user may try again once they have left
    // index has already shown its error, so the result is dropped; reindexed_ tells that a rebuild
    // ran, not that it succeeded.
    index(tables_);
    reindexed_ = true;
    accept();
}

void Indexel::closingStep() {
    // Needed after a refused attempt too, since rendezes has closed the container by then.
    if (!reopenContainer(tables_))
        ui::endProgram();
    ui::Sform::closingStep();
}

}  // namespace store::forms
