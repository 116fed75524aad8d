// A choice panel: numbered options beside a one-digit box bound to the same value. Tab passes
// over the options, so the digit box is the keyboard's way in; the chosen option shows bold and
// blue, the others plain and black.
#pragma once

#include <QFrame>
#include <QStringList>

#include <functional>
#include <vector>

class QLineEdit;
class QRadioButton;

namespace reg {

class Valaszto : public QFrame {
    Q_OBJECT
public:
    Valaszto(const QString& title, const QStringList& captions, QWidget* parent = nullptr);

    // The digit in the box (0 when blank).
    int value() const;
    // Shows v in the box and, when it names an option, chooses that option.
    void setValue(int v);
    // The option shown as chosen, 1-based.
    int chosen() const { return chosen_; }
    int count() const { return int(options_.size()); }

    QLineEdit* digitBox() const { return digit_; }
    QRadioButton* option(int i) const { return options_.at(std::size_t(i - 1)); }

    // Decides whether a digit left in the box is taken; a refused one keeps the focus in the box.
    // Without it every digit is taken (one outside the options leaves the choice shown as it was).
    void setCheck(std::function<bool(int)> check) { check_ = std::move(check); }

    // The colour of the chosen option.
    static QColor chosenColour() { return QColor(0, 0, 255); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void szinez();

    QLineEdit* digit_;
    std::vector<QRadioButton*> options_;
    int chosen_ = 1;
    std::function<bool(int)> check_;
};

}  // namespace reg
