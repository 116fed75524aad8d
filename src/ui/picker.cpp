/*
 * Keeps list openers by name and builds on them the F1 choice of a code field. valasztas() runs
 * the list and reads g().billkod to learn whether a code was chosen. It then seeks the code in the
 * lookup table, fills the field and its copy targets from the row, and moves the focus on. Two
 * flags hold back the focus handlers meanwhile: valaszt_ while the list is open, moving_ while the
 * focus moves to next_.
 */
#include "ui/picker.h"

#include <QFocusEvent>
#include <QHash>
#include <QKeyEvent>

#include "db/db.h"
#include "ui/controls.h"
#include "ui/globals.h"
#include "ui/gridmodel.h"

namespace ui {

namespace {

QHash<QString, ListOpener>& lists() {
    static QHash<QString, ListOpener> l;
    return l;
}

}  // namespace

// Windows coming and going (the list itself, a message) are not the user leaving the field.
bool leftByUser(Qt::FocusReason reason) {
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && reason != Qt::NoFocusReason;
}

void registerList(const QString& name, ListOpener opener) {
    if (opener)
        lists().insert(name, std::move(opener));
    else
        lists().remove(name);
}

bool hasList(const QString& name) {
    return lists().contains(name);
}

QString openList(const QString& name, const QString& startCode, bool mode, QWidget* parent, db::Session* tables) {
    // Set before the name is looked up, so an unknown list, or an opener that leaves billkod
    // alone, counts as no choice: the callers here accept only 13.
    g().billkod = 27;
    const auto it = lists().constFind(name);
    if (it == lists().constEnd())
        return startCode;
    // A copy: the list may register lists itself while it runs.
    const ListOpener opener = it.value();
    return opener(startCode, mode, parent, tables);
}

std::optional<QString> pickFromList(const QString& name, const QString& startCode, QWidget* parent,
                                    db::Session* tables) {
    const QString code = openList(name, startCode, false, parent, tables);
    // The code alone cannot tell: an unknown list hands back startCode, which looks like a choice.
    if (g().billkod != 13)
        return std::nullopt;
    return code;
}

// ---------------------------------------------------------------------------------------------

CodeField::CodeField(QWidget* parent) : QLineEdit(parent) {}

void CodeField::setLookup(db::Session& tables, const std::string& alias, const std::string& tag,
                          const std::string& codeField) {
    // Only the address is kept, so the session must outlive the field's use of it.
    tables_ = &tables;
    alias_ = alias;
    tag_ = tag;
    codeField_ = codeField.empty() ? tag : codeField;
}

void CodeField::copy(const std::string& field, QLineEdit* target) {
    copies_.emplace_back(field, target);
}

void CodeField::copy(std::function<void(const db::Cursor&)> setter) {
    setters_.push_back(std::move(setter));
}

bool CodeField::valasztas() {
    valaszt_ = true;
    const QString start = startCode_ ? startCode_(text()) : text();
    // Clears the flag even if the opener throws; left set, it would make the field ignore later
    // focus changes.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{valaszt_};
    kodvissza_ = openList(list_, start, false, window(), listTables_);
    valaszt_ = false;
    if (g().billkod != 13)
        return false;

    bool found = false;
    if (tables_ && tables_->isOpen(alias_)) {
        db::Cursor& c = tables_->cursor(alias_);
        // A copy of the cursor's order, put back only after the copies and setters have read the
        // row found under tag_.
        const std::string order = c.order();
        if (order != tag_)
            c.setOrder(tag_);
        found = c.seek(kodvissza_.toStdString()) && !c.eof();
        if (found) {
            setText(rightTrimmed(c.text(codeField_)));
            for (const auto& [field, target] : copies_)
                target->setText(rightTrimmed(c.text(field)));
            for (const auto& set : setters_)
                set(c);
        }
        if (order != tag_)
            c.setOrder(order);
    } else {
        // Without an open lookup table the code is taken as it came, and no copies or setters run.
        setText(kodvissza_.trimmed());
        found = true;
    }
    if (!found) {
        // Gone meanwhile: the field holds the code and its own check tells the user.
        setText(kodvissza_.trimmed());
        if (check_)
            check_();
        return false;
    }
    if (hint_)
        hint_->hide();
    emit picked(text());
    // The code was just looked up: moving on needs no check of it.
    if (next_) {
        // setFocus() sends this field its focusOutEvent() at once, with a reason that counts as
        // the user leaving; the flag stops check_ there.
        moving_ = true;
        next_->setFocus(Qt::TabFocusReason);
        moving_ = false;
    }
    return true;
}

void CodeField::keyPressEvent(QKeyEvent* e) {
    // Shift+F1 opens the list too, while Ctrl or Alt leaves the key to QLineEdit.
    if (e->key() == Qt::Key_F1 && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        e->accept();
        valasztas();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

void CodeField::focusInEvent(QFocusEvent* e) {
    QLineEdit::focusInEvent(e);
    if (valaszt_)
        return;
    if (hint_)
        hint_->show();
}

void CodeField::focusOutEvent(QFocusEvent* e) {
    QLineEdit::focusOutEvent(e);
    if (valaszt_ || !leftByUser(e->reason()))
        return;
    if (hint_)
        hint_->hide();
    if (check_ && !moving_)
        check_();
}

}  // namespace ui
