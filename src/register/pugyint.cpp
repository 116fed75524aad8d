/*
 * Lets the user choose a clerk by typing a code or from a picker, and keeps the choice in the
 * program-wide pukod. The form opens ugyint in the caller's session and closes it again in done.
 * Typing, picking and confirming all go through lookUp, which also shows the name. last_ holds the
 * last code that was found, so leaving the field unchanged does not repeat the look-up or its
 * message.
 */
#include "register/pugyint.h"

#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "register/bevallas.h"
#include "store/forms/paths.h"
#include "ui/controls.h"
#include "ui/env.h"
#include "ui/globals.h"
#include "ui/messages.h"
#include "ui/picker.h"

namespace reg {

Pugyint::Pugyint(db::Session& tables, QWidget* parent)
    : ui::Kep(parent, ui::Tables::shared(tables)), tables_(tables) {
    auto* root = new QVBoxLayout(this);
    root->addWidget(ui::heading(QStringLiteral("Ügyintéző kiválasztása"), this));
    root->addWidget(new ui::Szov(
        QStringLiteral("Bevallások állapotának rögzítésénél a kiválasztott ügyintéző lesz az alapértelmezett."), this));
    auto* row = new QGridLayout;
    row->addWidget(new ui::Szov(QStringLiteral("Ügyintéző:"), this), 0, 0);
    code_ = new QLineEdit(this);
    code_->setMaxLength(3);
    code_->setFixedWidth(50);
    row->addWidget(code_, 0, 1);
    name_ = new ui::Leir(this);
    name_->setMinimumWidth(260);
    row->addWidget(name_, 0, 2);
    f3_ = new ui::F3(this);
    row->addWidget(f3_, 1, 1, 1, 2);
    row->setColumnStretch(2, 1);
    root->addLayout(row);
    root->addWidget(new ui::Kekvonal(this));
    auto* buttons = new QHBoxLayout;
    auto* kiv = new ui::Mentes(this);
    kiv->setText(QStringLiteral("Ki&választ"));
    kivalaszt_ = kiv;
    kilep_ = new ui::Kilep(this);
    buttons->addWidget(kivalaszt_);
    buttons->addStretch();
    buttons->addWidget(kilep_);
    root->addLayout(buttons);
    // Otherwise Enter could press a button of the dialog; in the code field it is meant to move
    // the focus on.
    kivalaszt_->setAutoDefault(false);
    kilep_->setAutoDefault(false);

    code_->installEventFilter(this);
    connect(code_, &QLineEdit::textEdited, this, [this] {
        // setText moves the cursor to the end, which would disturb typing in the middle of the
        // code, so the position is put back. It does not emit textEdited, so this handler does not
        // call itself.
        const int at = code_->cursorPosition();
        code_->setText(code_->text().toUpper());
        code_->setCursorPosition(at);
    });
    ui::passOnWhenFull(code_);
    connect(kivalaszt_, &QPushButton::clicked, this, [this] { kivalaszt(); });
    connect(kilep_, &QPushButton::clicked, this, [this] { reject(); });

    ui::Globals& g = ui::g();
    open_ = ui::guarded([&] {
        db::Cursor& c = tables_.open(store::forms::path(g.pkonyv) + "ugyint", db::OpenMode::Shared, "ugyint");
        c.setOrder("ugyintkod");
    });
    code_->setText(g.pukod);
    if (!g.pukod.trimmed().isEmpty()) {
        // A remembered code that is not found is dropped from pukod at once, even if the user then
        // leaves without choosing.
        if (lookUp(g.pukod))
            last_ = g.pukod;
        else
            g.pukod.clear();
    }
}

bool Pugyint::lookUp(const QString& code) {
    bool found = false;
    if (open_)
        ui::guarded([&] { found = findClerk(tables_, code); });
    // The name comes from the row on which findClerk left the cursor. It is fetched only when
    // found is true, so a table that did not open is not touched.
    name_->setText(found ? fieldText(tables_.cursor("ugyint"), "ugyintnev") : QString());
    return found;
}

void Pugyint::leaveCode() {
    const QString code = code_->text();
    if (code.trimmed().isEmpty() || code == last_)
        return;
    if (lookUp(code)) {
        last_ = code;
    } else {
        // Forgetting the last good code makes going back to it count as a change, so its name is
        // looked up and shown again.
        last_.clear();
        ui::uzen1(QStringLiteral("Ilyen ügyintéző nincs!"));
    }
}

void Pugyint::pickCode() {
    // The picker takes the focus from the code field. The flag keeps that from running leaveCode
    // on a half-typed code, and it must be reset on each way out, exceptions included.
    valaszt_ = true;
    std::optional<QString> chosen;
    try {
        chosen = ui::pickFromList(QStringLiteral("gyugyint"), code_->text(), this);
    } catch (...) {
        valaszt_ = false;
        throw;
    }
    valaszt_ = false;
    if (!chosen)
        return;
    code_->setText(*chosen);
    if (lookUp(*chosen))
        last_ = *chosen;
    f3_->hide();
    kivalaszt_->setFocus();
}

void Pugyint::kivalaszt() {
    const QString code = code_->text();
    if (code.trimmed().isEmpty()) {
        ui::uzen1(QStringLiteral("Adja meg az ügyintézőt!"));
        name_->clear();
        code_->setFocus();
        return;
    }
    // Checked again because leaveCode only warns and does not hold the focus, so the button can be
    // reached with an unknown code.
    if (!lookUp(code)) {
        ui::uzen1(QStringLiteral("Ilyen ügyintéző nincs!"));
        code_->setFocus();
        return;
    }
    ui::g().pukod = code;
    accept();
}

void Pugyint::done(int result) {
    // Accept and reject both pass through done, so the table is closed either way and the caller's
    // other tables stay open.
    if (open_ && tables_.isOpen("ugyint"))
        tables_.close("ugyint");
    open_ = false;
    ui::Kep::done(result);
}

bool Pugyint::eventFilter(QObject* watched, QEvent* event) {
    if (watched == code_) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_F1) {
                pickCode();
                return true;
            }
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                // Moving the focus sends FocusOut to the field, and that is what checks the typed
                // code.
                focusNextChild();
                return true;
            }
        } else if (event->type() == QEvent::FocusIn) {
            f3_->show();
        } else if (event->type() == QEvent::FocusOut) {
            f3_->hide();
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            // Switching windows or opening a popup menu does not count as leaving the field, so no
            // message appears then.
            if (!valaszt_ && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                leaveCode();
        }
    }
    return ui::Kep::eventFilter(watched, event);
}

void pugyint(db::Session& tables, QWidget* parent) {
    // The form runs modally and returns nothing; the caller finds the choice in pukod.
    Pugyint form(tables, parent);
    form.exec();
}

}  // namespace reg
