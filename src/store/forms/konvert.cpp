/*
 * Converts the data set of the current folder while a form without buttons stays on screen.
 * konvert builds the form over the active window; run does the work in one go, shows the report
 * that fits the outcome, publishes pvissza and closes the form. Until finishing_ is set, reject
 * and closeEvent refuse to close it.
 */
#include "store/forms/konvert.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QVBoxLayout>

#include <stdexcept>

#include "db/db.h"
#include "store/forms/hiba1.h"
#include "store/forms/index.h"
#include "store/forms/paths.h"
#include "store/konvert.h"
#include "ui/controls.h"
#include "ui/env.h"
#include "ui/globals.h"

namespace store::forms {

Konvert::Konvert(db::Session& tables, QWidget* parent)
    : ui::Sform(parent, ui::Tables::shared(tables)), tables_(tables) {
    setRebuildsMenuOnClose(false);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(36, 28, 36, 28);
    text_ = new QLabel(kKonvertText, this);
    QFont f = text_->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() + 2);
    text_->setFont(f);
    text_->setAlignment(Qt::AlignCenter);
    column->addWidget(text_);
}

QString Konvert::text() const {
    return text_->text();
}

bool Konvert::textFits() const {
    const int needed = text_->fontMetrics().horizontalAdvance(text_->text());
    const QRect r = text_->geometry();
    // QRect::right() is the last column inside the label: in a window 400 wide it may be 398 at
    // most, which leaves one free column.
    return r.left() > 0 && r.right() < width() - 1 && needed <= r.width();
}

void Konvert::run() {
    show();
    // The work below blocks this function, so the form gets its chance to paint now; user input is
    // left waiting.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    tables_.closeAll();
    tables_.closeContainer();
    ui::g().phiba = false;

    store::KonvertResult r;
    {
        // The scope closes the progress window before a message is shown.
        IndexWindow w(kKonvertIndexTitle);
        // The conversion's own text stays readable above the narrower progress window.
        w.placeBelow(this);
        r = store::konvert(tables_, currentFolder(), path(ui::g().pakonyv), ui::g().pcver.toStdString(),
                           w.progress());
    }
    // One report at most: phiba is looked at only when pvissza is true, and the reindex result
    // only when phiba is false.
    if (!r.pvissza) {
        if (r.error)
            ui::hibajelentes(*r.error);
    } else if (r.phiba) {
        // hiba1 does not read its argument, so both branches show the same message; the second
        // merely supplies an exception where none was kept.
        if (r.error)
            hiba1(*r.error);
        else
            hiba1(std::runtime_error("dbbev"));
    } else if (r.reindexRan) {
        reportIndexResult(r.index);
    }
    ui::g().pvissza = r.pvissza;

    // Set before done, so that a close event raised by it is let through.
    finishing_ = true;
    done(QDialog::Accepted);
}

// QDialog calls reject on Esc, so the key has no effect while the conversion runs.
void Konvert::reject() {
    if (finishing_)
        ui::Sform::reject();
}

void Konvert::closeEvent(QCloseEvent* e) {
    if (finishing_)
        ui::Sform::closeEvent(e);
    else
        e->ignore();
}

void konvert(db::Session& tables) {
    QWidget* parent = QApplication::activeModalWidget();
    if (!parent)
        parent = QApplication::activeWindow();
    Konvert form(tables, parent);
    form.run();
}

}  // namespace store::forms
