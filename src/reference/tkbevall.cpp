/*
 * Edits one return type or one clerk in the table of the list that opened the form. Each
 * constructor adds its fields through the base form and, for an existing row, stands the table on
 * the code, keeps the row number in recno_, fills the fields and locks the code. The event filters
 * supply defaults and key handling as focus moves. The save button runs mentes(), which stops with
 * a message at the first failed check and otherwise hands the values to store(); only the outcome
 * `saved` closes the form.
 */
#include "reference/tkbevall.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>

#include "db/db.h"
#include "ui/controls.h"
#include "ui/globals.h"
#include "ui/messages.h"

namespace reference {

namespace {

std::string str(const QString& s) {
    return s.toStdString();
}

}  // namespace

// ---------------------------------------------------------------------------------------------

Tkbevall::Tkbevall(db::Session& tables, bool uj, const QString& code, QWidget* parent)
    : TkForm(tables, "bevall", uj, QStringLiteral("Bevallás"), parent) {
    vbkod_ = addField(QStringLiteral("Bevallás kód:"), 10, QStringLiteral("(év nélkül)"));
    ui::passOnWhenFull(vbkod_);
    vbtipus_ = addField(QStringLiteral("Bevallás típus:"), 15);
    vbrnev_ = addField(QStringLiteral("Bevallás rövid megnevezése:"), 100);
    vbnev_ = new QPlainTextEdit(this);
    vbnev_->setTabChangesFocus(true);
    vbnev_->setMinimumHeight(vbnev_->fontMetrics().lineSpacing() * 5);
    addRow(QStringLiteral("Bevallás neve:"), vbnev_);
    vbkod_->installEventFilter(this);
    vbnev_->installEventFilter(this);

    if (uj) {
        vbkod_->setFocus();
    } else {
        // store() later writes to the row numbered here. With no such row recno_ is 0 and only the
        // code asked for is shown.
        recno_ = positionOn("bkod", code);
        vbkod_->setEnabled(false);
        if (recno_) {
            vbkod_->setText(rightTrimmed(table().text("bkod")));
            vbtipus_->setText(rightTrimmed(table().text("btipus")));
            vbrnev_->setText(rightTrimmed(table().text("brnev")));
            vbnev_->setPlainText(QString::fromStdString(table().text("bnev")));
        } else {
            vbkod_->setText(code.trimmed());
        }
        vbtipus_->setFocus();
    }
}

bool Tkbevall::eventFilter(QObject* watched, QEvent* event) {
    if (watched == vbkod_ && event->type() == QEvent::FocusOut && ujrek() && vbkod_->isEnabled()) {
        // The type of a new return type defaults to the year's two digits and the code.
        const QString yy = QString::number(ui::g().pev % 100).rightJustified(2, QLatin1Char('0'));
        // Runs whenever the code field of a new row loses focus, so it replaces a type typed
        // earlier. With pev 2005 and code 08 the type becomes 0508; without the padding it would
        // be 508.
        vbtipus_->setText((yy + trimmedText(vbkod_)).left(vbtipus_->maxLength()));
    }
    if (watched == vbnev_ && event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        const bool atStart = vbnev_->textCursor().position() == 0 && !vbnev_->textCursor().hasSelection();
        // Only a bare key with the cursor at the very start and nothing selected leaves the memo;
        // elsewhere Up moves within the text and Enter starts a new line. In an empty memo Enter
        // therefore goes straight to the save button.
        if (k->modifiers() == Qt::NoModifier && atStart) {
            if (k->key() == Qt::Key_Up) {
                vbrnev_->setFocus(Qt::BacktabFocusReason);
                return true;
            }
            if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
                mentesButton()->setFocus(Qt::TabFocusReason);
                return true;
            }
        }
        if (k->key() == Qt::Key_Escape) {
            reject();
            return true;
        }
    }
    return TkForm::eventFilter(watched, event);
}

void Tkbevall::mentes() {
    const QString kod = trimmedText(vbkod_);
    if (kod.isEmpty()) {
        ui::uzen1(QStringLiteral("Adja meg a bevallás kódját!"));
        vbkod_->setFocus();
        return;
    }
    // Two return types may not share a type (two empty types count as equal).
    const QString tipus = trimmedText(vbtipus_);
    db::Cursor& t = table();
    // This walk moves the table, so positionOn() must come after it. Rows with the form's own code
    // are passed over: an unchanged type does not clash with its own row, and a new row repeating
    // an existing code gets the message about the code below.
    for (bool ok = t.goTop(); ok && !t.eof(); ok = t.skip(1)) {
        if (rightTrimmed(t.text("bkod")).trimmed() != kod && rightTrimmed(t.text("btipus")).trimmed() == tipus) {
            ui::uzen1(QStringLiteral("Ilyen bevallás típus már van!"));
            vbtipus_->setFocus();
            return;
        }
    }
    // The row's code must also equal the typed one, so that a row 08A is not taken for 08.
    const bool found = positionOn("bkod", kod) != 0 && rightTrimmed(t.text("bkod")) == kod;
    if (ujrek() && found) {
        ui::uzen1(QStringLiteral("Ilyen bevalláskód már van!"));
        vbkod_->setFocus();
        return;
    }
    const SaveOutcome outcome = store({"bkod", "bkod", str(kod)},
                                      {{"btipus", str(vbtipus_->text())},
                                       {"bnev", str(vbnev_->toPlainText())},
                                       {"brnev", str(vbrnev_->text())}});
    // Another user may have added the code between the test above and the lock, so the message is
    // needed here too.
    if (outcome == SaveOutcome::duplicate) {
        ui::uzen1(QStringLiteral("Ilyen bevalláskód már van!"));
        vbkod_->setFocus();
        return;
    }
    if (outcome == SaveOutcome::saved)
        accept();
}

// ---------------------------------------------------------------------------------------------

QString Tkugyint::padded(const QString& code) {
    // The comparison goes by characters, not by value: 7 becomes 007 and 1A becomes 01A, but 0 and
    // 00 sort before 000 and A1 after 999, so these come back as they were.
    const QString c = code.trimmed();
    if (c.isEmpty() || c < QLatin1String("000") || c > QLatin1String("999"))
        return code;
    return c.rightJustified(3, QLatin1Char('0'));
}

Tkugyint::Tkugyint(db::Session& tables, bool uj, const QString& code, QWidget* parent)
    : TkForm(tables, "ugyint", uj, QStringLiteral("Ügyintéző"), parent) {
    vkod_ = addField(QStringLiteral("Ügyintéző kódja:"), 3);
    vkod_->setMaximumWidth(vkod_->fontMetrics().averageCharWidth() * 6 + 12);
    vnev_ = addField(QStringLiteral("Ügyintéző neve:"), 50);
    vasz_ = addField(QStringLiteral("Adóazonosító jel:"), 10);
    vtaj_ = addField(QStringLiteral("TAJ-szám:"), 9);
    vkod_->installEventFilter(this);
    connect(vkod_, &QLineEdit::textEdited, this, [this](const QString& s) {
        // textEdited comes only from the user's editing, so setText() does not call this again. It
        // does put the caret at the end, which would disturb typing in the middle of the code.
        if (s != s.toUpper()) {
            const int caret = vkod_->cursorPosition();
            vkod_->setText(s.toUpper());
            vkod_->setCursorPosition(caret);
        }
    });
    for (QLineEdit* e : {vkod_, vasz_, vtaj_})
        ui::passOnWhenFull(e);
    if (uj) {
        vkod_->setFocus();
    } else {
        recno_ = positionOn("ugyintkod", code);
        vkod_->setEnabled(false);
        if (recno_) {
            vkod_->setText(rightTrimmed(table().text("ugyintkod")));
            vnev_->setText(rightTrimmed(table().text("ugyintnev")));
            vasz_->setText(rightTrimmed(table().text("ugyintasz")));
            vtaj_->setText(rightTrimmed(table().text("ugyinttaj")));
        } else {
            vkod_->setText(code.trimmed());
        }
        vnev_->setFocus();
    }
}

bool Tkugyint::eventFilter(QObject* watched, QEvent* event) {
    if (watched == vkod_ && event->type() == QEvent::FocusOut)
        vkod_->setText(padded(vkod_->text()));
    return TkForm::eventFilter(watched, event);
}

void Tkugyint::mentes() {
    // Padded again because saving may start before the field has lost focus; otherwise 7 would be
    // tested and stored instead of 007.
    vkod_->setText(padded(vkod_->text()));
    const QString kod = trimmedText(vkod_);
    if (kod.isEmpty()) {
        ui::uzen1(QStringLiteral("Adja meg az ügyintéző kódját!"));
        vkod_->setFocus();
        return;
    }
    // Only a new row is looked up; for an existing one recno_ already names the row to write.
    if (ujrek() && positionOn("ugyintkod", kod) != 0 && rightTrimmed(table().text("ugyintkod")) == kod) {
        ui::uzen1(QStringLiteral("Ilyen ugyintézőkód már van!"));
        vkod_->setFocus();
        return;
    }
    const SaveOutcome outcome = store({"ugyintkod", "ugyintkod", str(kod)},
                                      {{"ugyintnev", str(vnev_->text())},
                                       {"ugyintasz", str(vasz_->text())},
                                       {"ugyinttaj", str(vtaj_->text())}});
    if (outcome == SaveOutcome::duplicate) {
        ui::uzen1(QStringLiteral("Ilyen ugyintézőkód már van!"));
        vkod_->setFocus();
        return;
    }
    if (outcome == SaveOutcome::saved)
        accept();
}

}  // namespace reference
