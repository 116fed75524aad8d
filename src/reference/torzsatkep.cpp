/*
 * Builds the frame of the forms: formColumn installs the dialog's own layout, while buttonRow
 * returns a row that the caller still has to add to one.
 */
#include "reference/torzsatkep.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QIcon>
#include <QVBoxLayout>

#include "ui/controls.h"

namespace reference {

QVBoxLayout* formColumn(QDialog* form, const QString& heading) {
    // CustomizeWindowHint drops the default title bar buttons, so just the title is left.
    form->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    form->setModal(true);
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(26, 18, 26, 18);
    column->setSpacing(10);
    column->addWidget(ui::heading(heading, form));
    column->addWidget(new ui::Kekvonal(form));
    return column;
}

QHBoxLayout* buttonRow(QDialog* form, QPushButton*& atvesz, QPushButton*& out, const QString& outCaption) {
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    atvesz = new ui::Kilep(form);
    atvesz->setText(QStringLiteral("&Átvesz"));
    atvesz->setIcon(QIcon());   // the exit picture belongs to the way out only
    out = new ui::Kilep(form);
    out->setText(outCaption);
    for (QPushButton* b : {atvesz, out}) {
        b->setMinimumWidth(120);
        // Push buttons in a dialog are auto-default, so Enter in a field would otherwise press
        // one.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    return buttons;
}

}  // namespace reference
