/*
 * Lays out the frame of a one-row edit form and carries the row access its derived forms share.
 * The constructor builds the heading, an empty field grid and the buttons; derived constructors
 * then fill the grid through addField() and addRow(), and a click on save reaches their mentes().
 * The table is a reference into the list's session, so positionOn() moves the list's own cursor
 * too.
 */
#include "reference/tkform.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "db/db.h"
#include "ui/controls.h"

namespace reference {

QString trimmedText(const QLineEdit* field) {
    return field->text().trimmed();
}

TkForm::TkForm(db::Session& tables, const std::string& alias, bool uj, const QString& heading, QWidget* parent)
    : ui::Kep(parent, ui::Tables::shared(tables)), table_(tables.cursor(alias)), ujrek_(uj) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 16, 24, 16);
    column->setSpacing(10);
    column->addWidget(ui::heading(heading, this));
    column->addWidget(new ui::Kekvonal(this));
    fields_ = new QGridLayout;
    fields_->setHorizontalSpacing(10);
    fields_->setVerticalSpacing(8);
    fields_->setColumnStretch(1, 1);
    column->addLayout(fields_);
    column->addWidget(new ui::Vonal(this));
    auto* buttons = new QHBoxLayout;
    mentes_ = new ui::Mentes(this);
    kilep_ = new ui::Kilep(this);
    for (ui::Ures* b : {static_cast<ui::Ures*>(mentes_), static_cast<ui::Ures*>(kilep_)}) {
        // In a QDialog, Enter in a line edit clicks an auto-default button; without this, Enter
        // could save or close the form halfway through the fields.
        b->setAutoDefault(false);
        b->setMinimumWidth(110);
    }
    buttons->addStretch();
    buttons->addWidget(mentes_);
    buttons->addWidget(kilep_);
    buttons->addStretch();
    column->addLayout(buttons);
    connect(mentes_, &QPushButton::clicked, this, [this] { mentes(); });
    connect(kilep_, &QPushButton::clicked, this, &QDialog::reject);
}

void TkForm::addRow(const QString& label, QWidget* field) {
    const int row = fields_->rowCount();
    fields_->addWidget(new ui::Szov(label, this), row, 0, Qt::AlignLeft | Qt::AlignTop);
    fields_->addWidget(field, row, 1);
}

QLineEdit* TkForm::addField(const QString& label, int maxLength, const QString& note) {
    auto* box = new QLineEdit(this);
    box->setMaxLength(maxLength);
    // Long fields do not widen the form without limit: 100 characters get the width of 62, while
    // 10 get 12.
    const int chars = std::min(maxLength, 60) + 2;
    box->setMinimumWidth(box->fontMetrics().averageCharWidth() * chars);
    if (note.isEmpty()) {
        addRow(label, box);
    } else {
        auto* holder = new QWidget(this);
        auto* line = new QHBoxLayout(holder);
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(box);
        line->addWidget(new ui::Kisszov(note, holder));
        line->addStretch();
        box->setMaximumWidth(box->minimumWidth());
        addRow(label, holder);
    }
    return box;
}

// Leaves the table on the row found, so the caller can read its fields at once.
uint32_t TkForm::positionOn(const std::string& codeTag, const QString& code) {
    if (table_.order() != codeTag)
        table_.setOrder(codeTag);
    if (!table_.seek(code.toStdString()) || table_.eof())
        return 0;
    return table_.recno();
}

SaveOutcome TkForm::store(const RowKey& key, const Values& values) {
    // saveRow() gets a local copy, so recno_ keeps its value whatever the outcome.
    uint32_t recno = ujrek_ ? 0 : recno_;
    const SaveOutcome outcome = saveRow(table_, key, ujrek_, recno, values);
    mhiba_ = outcome == SaveOutcome::locked || outcome == SaveOutcome::gone;
    tell(outcome);
    return outcome;
}

}  // namespace reference
