/*
 * Lets the user filter and order the register, then sends it to the printer or the preview. The
 * constructor opens the tables in the form's own session before it makes a widget, and open
 * discards the form when that fails. Both output buttons go through lista, which checks the order
 * number, has rendez filter and order bforg in place, and hands the same session to printList. The
 * report therefore reads the very cursor the screen has just set up.
 */
#include "register/lbforg.h"

#include <QCheckBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "db/db.h"
#include "register/lista.h"
#include "register/sorrend.h"
#include "register/szurespanel.h"
#include "register/valaszto.h"
#include "ui/controls.h"
#include "ui/env.h"
#include "ui/globals.h"
#include "ui/messages.h"

namespace reg {

Lbforg* Lbforg::open(QWidget* parent) {
    auto* screen = new Lbforg(parent);
    if (!screen->tablesOpen()) {
        delete screen;
        return nullptr;
    }
    // Set only once the tables are open. From here on closing the form deletes it, so the returned
    // pointer is good only until then.
    screen->setAttribute(Qt::WA_DeleteOnClose);
    screen->show();
    return screen;
}

Lbforg::Lbforg(QWidget* parent) : ui::Sform(parent, ui::Tables::own()) {
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(false);
    setSmallScaleSize(923, 466);
    ui::Globals& g = ui::g();
    QString folder = g.pkonyv;
    // openRegisterTables joins folder and table name directly, so "data" must become "data/" to
    // give "data/bforg". An empty folder stays empty, as a lone slash would point at the root.
    if (!folder.isEmpty() && !folder.endsWith(u'/'))
        folder += u'/';
    tablesOpen_ = ui::guarded([&] { openRegisterTables(*session(), folder.toStdString()); });
    // After this return the widget pointers are still null, so such a form can only be asked for
    // tablesOpen and deleted.
    if (!tablesOpen_)
        return;

    auto* outer = new QVBoxLayout(this);
    outer->addWidget(ui::heading(QStringLiteral("Lista a bevallásokról"), this));
    auto* body = new QHBoxLayout;
    outer->addLayout(body);
    panel_ = new SzuresPanel(*session(), true, this);
    body->addWidget(panel_, 1);

    auto* right = new QVBoxLayout;
    body->addLayout(right);
    sorrend_ = new Valaszto(QStringLiteral("SORREND"), sorrendCaptions(), this);
    sorrend_->setCheck([](int v) {
        if (v >= 1 && v <= 7)
            return true;
        ui::uzen1(QStringLiteral("Válasszon 1..7 lehetőségek közül!"));
        return false;
    });
    right->addWidget(sorrend_);
    unev_ = new QCheckBox(QStringLiteral("Ügyintéző neve szerepeljen a listán"), this);
    unev_->setObjectName(QStringLiteral("unev"));
    right->addWidget(unev_);
    right->addStretch();
    auto* buttons = new QHBoxLayout;
    nyomtat_ = new ui::Ures(QStringLiteral("Nyomtatás"), this);
    nykep_ = new ui::Ures(QStringLiteral("Nyom.kép"), this);
    kilep_ = new ui::Ures(QStringLiteral("Kilépés"), this);
    for (ui::Ures* b : {nyomtat_, nykep_, kilep_})
        buttons->addWidget(b);
    right->addLayout(buttons);

    panel_->setAfterClient(sorrend_->digitBox());
    setTabOrder(panel_->field(QStringLiteral("ukod2")), sorrend_->digitBox());
    setTabOrder(sorrend_->digitBox(), unev_);
    setTabOrder(unev_, nyomtat_);
    setTabOrder(nyomtat_, nykep_);
    setTabOrder(nykep_, kilep_);

    connect(nyomtat_, &QPushButton::clicked, this, [this] { lista(Output::print); });
    connect(nykep_, &QPushButton::clicked, this, [this] { lista(Output::preview); });
    connect(kilep_, &QPushButton::clicked, this, [this] { reject(); });

    g.billkod = 27;
    panel_->setDefaults(g.pev);
    sorrend_->setValue(1);
    panel_->field(QStringLiteral("sszam1"))->setFocus();
}

QString Lbforg::report() const {
    return riport(sorrendTag(sorrend_->chosen()), unev_->isChecked());
}

void Lbforg::rendez() {
    db::Cursor& bforg = session()->cursor("bforg");
    const Applied a = apply(panel_->values(), bforg);
    // Kept in members because lista passes them to printList after rendez has returned.
    feltszov_ = a.feltszov;
    feltszov2_ = a.feltszov2;
    bforg.goTop();
    setOrderKeepingRow(bforg, sorrendTag(sorrend_->chosen()));
}

bool Lbforg::lista(Output how, const QString& file) {
    const int v = sorrend_->value();
    if (v < 1 || v > 7) {
        ui::uzen1(QStringLiteral("Válasszon 1..7 lehetőségek közül!"));
        sorrend_->digitBox()->setFocus();
        return false;
    }
    // rendez and report read chosen, not value, so the checked number is set before either runs.
    sorrend_->setValue(v);
    if (!ui::guarded([&] { rendez(); }))
        return false;
    return printList(how, *session(), report(), feltszov_, feltszov2_, this, file);
}

}  // namespace reg
