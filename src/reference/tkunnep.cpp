/*
 * Edits one list of dates in its own set of open tables, and serves both the holiday list and the
 * weekend working-day list through the Datumlista it is given. Edits collect in the cursor's
 * buffer, and saving first takes over the open cell, then drops rows without a date, then updates
 * the table. Leaving goes through the same commit when the user chooses to save, and otherwise
 * reverts the buffer. A form whose table failed to open has no widgets and must not be run.
 */
#include "reference/tkunnep.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <tuple>

#include "db/db.h"
#include "reference/datumtabla.h"
#include "ui/controls.h"
#include "ui/env.h"
#include "ui/messages.h"

namespace reference {

namespace {

const char* const kHint2 = "Figyeljen oda a következő év elejére is (12 havi bevallások)!";

}  // namespace

// The form keeps a reference to this object in lista_ and reads the field name from it at every
// commit, so it has static lifetime; a temporary would leave that reference dangling.
const Datumlista& unnepnapok() {
    static const Datumlista l{"unnepn", "unap", "Ünnepnapok", "Sorolja fel az aktuális év ünnepnapjait!", "Ünnepnapok"};
    return l;
}

const Datumlista& munkanapok() {
    static const Datumlista l{"munkan", "mnap", "Hétvégére eső munkanapok",
                              "Sorolja fel az aktuális év hétvégére eső munkanapjait!", "Munkanapok"};
    return l;
}

Tkunnep::Tkunnep(const Datumlista& lista, QWidget* parent) : ui::Kep(parent, ui::Tables::own()), lista_(lista) {
    setModal(true);
    setWindowTitle(QStringLiteral("Dorvan"));
    db::Cursor* c = nullptr;
    // Buffering is switched on before the grid gets the cursor, so no edit can reach the table
    // before commit().
    loaded_ = ui::quietly([&] {
        c = &session()->open(lista.table);
        c->setBuffering(true);
    });
    // Returning here leaves grid_ and the buttons null, which is why the destructor tests grid_
    // and reject() tests loaded_.
    if (!loaded_) {
        ui::uzen1(QStringLiteral("Az állomány foglalt!"));
        return;
    }
    ui::setall(*session());

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(20, 14, 20, 14);
    v->setSpacing(8);
    v->addWidget(ui::heading(QString::fromUtf8(lista.heading), this));
    v->addWidget(new ui::Szov(QString::fromUtf8(lista.hint1), this));
    v->addWidget(new ui::Szov(QString::fromUtf8(kHint2), this));

    auto* middle = new QHBoxLayout;
    grid_ = new DatumTabla(*c, lista.field, QString::fromUtf8(lista.header), this);
    grid_->setFixedWidth(grid_->fontMetrics().horizontalAdvance(QStringLiteral("2019.12.31")) * 2 + 40);
    grid_->setMinimumHeight(grid_->rowHeights() * 14 + grid_->headerHeight());
    middle->addStretch();
    middle->addWidget(grid_);
    auto* side = new QVBoxLayout;
    std::tie(aktualis_, osszes_) = grid_->torloGombok(this);
    side->addWidget(aktualis_);
    side->addWidget(osszes_);
    side->addStretch();
    middle->addLayout(side);
    middle->addStretch();
    v->addLayout(middle);
    v->addWidget(new ui::Vonal(this));

    const ui::SaveExitRow buttons = ui::saveExitRow(this);
    mentes_ = buttons.mentes;
    kilep_ = buttons.kilep;
    // Esc on these two leaves at once, committing nothing.
    for (ui::Ures* b : {static_cast<ui::Ures*>(buttons.mentes), static_cast<ui::Ures*>(buttons.kilep)})
        b->setEscAction([this] { ui::Kep::reject(); });
    v->addLayout(buttons.layout);

    connect(mentes_, &QPushButton::clicked, this, &Tkunnep::mentes);
    connect(kilep_, &QPushButton::clicked, this, &Tkunnep::kilep);
    grid_->setFocus();
}

Tkunnep::~Tkunnep() {
    // Child widgets are destroyed only later, in the QWidget destructor, so the grid must let go
    // of the cursor here.
    if (grid_)
        grid_->detach();
}

void Tkunnep::reject() {
    if (loaded_)
        kilep();
    else
        ui::Kep::reject();
}

// A failed or declined update reloads the grid and returns false, so the form stays open.
bool Tkunnep::commit() {
    db::Cursor& c = grid_->cursor();
    std::vector<db::BufferConflict> conflicts;
    if (!ui::guarded([&] {
            c.setOrder("");
            for (bool ok = c.goTop(); ok; ok = c.skip())
                if (c.date(lista_.field).empty())
                    c.deleteRecord();
            conflicts = c.tableUpdate();
        })) {
        grid_->reload();
        return false;
    }
    if (!conflicts.empty()) {
        // Another user saved this list since it was read here; overwrite only when asked to.
        if (!ui::uzen22i(QStringLiteral("A listát közben más felhasználó is módosította!"),
                         QStringLiteral("Menti ennek ellenére a változásokat?"))) {
            grid_->reload();
            return false;
        }
        // The plain update reported conflicts; passing true repeats it as the overwrite the user
        // has just agreed to.
        if (!ui::guarded([&] { c.tableUpdate(true); })) {
            grid_->reload();
            return false;
        }
    }
    return true;
}

void Tkunnep::mentes() {
    // The open cell must be taken over first, or its date would be missing from the update.
    if (grid_->atvesz() && commit())
        ui::Kep::accept();
}

void Tkunnep::kilep() {
    // A date still open in its cell is a change that the question may save.
    if (!grid_->atvesz())
        return;
    db::Cursor& c = grid_->cursor();
    if (c.hasBufferedChanges()) {
        if (ui::uzen22i(QStringLiteral("Menti a változásokat?"), QString())) {
            if (!commit())
                return;
        } else {
            ui::guarded([&] { c.tableRevert(); });
        }
    }
    // Calls the base version by name, because this class's reject() leads back to kilep() and
    // would recurse.
    ui::Kep::reject();
}

void tkunnep(QWidget* parent) {
    Tkunnep form(unnepnapok(), parent);
    if (form.loaded())
        form.exec();
}

void tkmunka(QWidget* parent) {
    Tkunnep form(munkanapok(), parent);
    if (form.loaded())
        form.exec();
}

}  // namespace reference
