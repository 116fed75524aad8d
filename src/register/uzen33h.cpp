/*
 * Puts a modal question with three buttons and hands back the number of the button chosen. A click
 * goes through choose(), which stores the answer before it closes the dialog; reject() does the
 * same for the other ways out. The free function at the end reads the stored answer once exec()
 * has returned, so the dialog's own result code is not looked at.
 */
#include "register/uzen33h.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "ui/controls.h"
#include "ui/globals.h"
#include "ui/messages.h"

namespace reg {

Uzen33h::Uzen33h(QWidget* parent) : ui::Sform(parent, ui::Tables::none(), LoadStep::none) {
    const ui::MessageFrame frame = ui::messageFrame(*this, ui::Picture::kerd);
    QVBoxLayout* outer = frame.outer;
    QHBoxLayout* body = frame.body;
    auto* text = new ui::Szov(QStringLiteral("A generált bevallások között van olyan bevallás, ami szerepel már a "
                                             "bevallások között. (ugyanezzel a dátummal, ügyféllel, bevallástípussal)"),
                              this);
    text->setObjectName(QStringLiteral("szoveg"));
    text->setWordWrap(true);
    text->setMinimumWidth(text->fontMetrics().averageCharWidth() * 84);
    body->addWidget(text, 1);

    const QString captions[3] = {QStringLiteral("Ezeket a bevallásokat kihagyja a mentésből."),
                                 QStringLiteral("Ezeket a bevallásokat is menti."),
                                 QStringLiteral("Kilépés mentés nélkül.")};
    auto* column = new QVBoxLayout;
    for (int i = 0; i < 3; ++i) {
        buttons_[i] = new ui::Ures(captions[i], this);
        buttons_[i]->setMinimumWidth(buttons_[i]->fontMetrics().averageCharWidth() * 50);
        column->addWidget(buttons_[i], 0, Qt::AlignHCenter);
        // i is captured by value, so the indexes 0, 1 and 2 give the answers 1, 2 and 3 of the
        // enum.
        connect(buttons_[i], &QPushButton::clicked, this, [this, i] { choose(i + 1); });
    }
    outer->addLayout(column);
    // Enter on the button that has the focus when the dialog opens writes nothing.
    buttons_[2]->setFocus();
}

ui::Ures* Uzen33h::button(int answer) const {
    // Answer 3 gives buttons_[2]; a number outside 1 to 3 gives nullptr.
    return answer >= 1 && answer <= 3 ? buttons_[answer - 1] : nullptr;
}

void Uzen33h::choose(int answer) {
    valasz_ = answer;
    done(QDialog::Accepted);
}

void Uzen33h::reject() {
    // The third button gives the same answer but leaves this flag as it is.
    ui::g().pvissza = false;
    valasz_ = kilep;
    done(QDialog::Rejected);
}

int uzen33h(QWidget* parent) {
    // Without a parent the question belongs to the modal window now open, if there is one.
    if (!parent)
        parent = QApplication::activeModalWidget();
    Uzen33h dialog(parent);
    dialog.exec();
    return dialog.valasz();
}

}  // namespace reg
