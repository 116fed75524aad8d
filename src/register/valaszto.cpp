/*
 * Keeps a one-digit box and a column of radio buttons in step. Both ways in meet in setValue(): a
 * click calls it at once, a typed digit only when the box loses the focus and the check, if set,
 * accepts it. szinez() then redraws the options from chosen_, the one record of the choice.
 */
#include "register/valaszto.h"

#include <QFocusEvent>
#include <QGridLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpressionValidator>

#include "ui/controls.h"

namespace reg {

Valaszto::Valaszto(const QString& title, const QStringList& captions, QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::StyledPanel);
    auto* grid = new QGridLayout(this);
    if (!title.isEmpty()) {
        auto* heading = new ui::Szov(title, this);
        QFont bold = heading->font();
        bold.setBold(true);
        heading->setFont(bold);
        grid->addWidget(heading, 0, 0, 1, 2);
    }
    digit_ = new QLineEdit(this);
    digit_->setObjectName(QStringLiteral("vsor"));
    digit_->setMaxLength(1);
    digit_->setFixedWidth(28);
    digit_->setAlignment(Qt::AlignCenter);
    // The pattern also accepts an empty box, which value() reads as 0.
    digit_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]?")), digit_));
    digit_->installEventFilter(this);
    ui::passOnWhenFull(digit_);
    grid->addWidget(digit_, 1, 0, Qt::AlignTop);
    for (int i = 0; i < captions.size(); ++i) {
        auto* o = new QRadioButton(captions[i], this);
        o->setObjectName(QStringLiteral("opcio%1").arg(i + 1));
        o->setFocusPolicy(Qt::NoFocus);
        // Qt does not let the checked button of an exclusive group be unchecked, and szinez() has
        // to set each button by itself.
        o->setAutoExclusive(false);
        o->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        // A click on the option already chosen unchecks it; setValue() checks it again through
        // szinez().
        connect(o, &QRadioButton::clicked, this, [this, i] { setValue(i + 1); });
        grid->addWidget(o, i + 1, 1);
        options_.push_back(o);
    }
    grid->setColumnStretch(2, 1);
    setValue(1);
}

int Valaszto::value() const {
    return digit_->text().toInt();
}

void Valaszto::setValue(int v) {
    digit_->setText(QString::number(v));
    // With three options, 7 stays in the box while chosen_ keeps its old number, so value() and
    // chosen() can differ.
    if (v >= 1 && v <= count())
        chosen_ = v;
    szinez();
}

void Valaszto::szinez() {
    for (int i = 0; i < count(); ++i) {
        QRadioButton* o = options_[std::size_t(i)];
        const bool on = i + 1 == chosen_;
        o->setChecked(on);
        QFont f = o->font();
        f.setBold(on);
        o->setFont(f);
        QPalette p = o->palette();
        p.setColor(QPalette::WindowText, on ? chosenColour() : QColor(0, 0, 0));
        p.setColor(QPalette::ButtonText, on ? chosenColour() : QColor(0, 0, 0));
        o->setPalette(p);
    }
}

bool Valaszto::eventFilter(QObject* watched, QEvent* event) {
    if (watched == digit_ && event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // Switching windows or opening a popup does not count as leaving the box.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            const int v = value();
            if (check_ && !check_(v)) {
                digit_->setFocus();
                // Returning false lets the box handle the event itself as well.
                return false;
            }
            setValue(v);
        }
    }
    return QFrame::eventFilter(watched, event);
}

}  // namespace reg
