// The window-scale form `meret`: the factor every form is scaled by, previewed on the form itself
// and saved program-wide in the settings row and in nagyitas.
#pragma once

#include <QDoubleSpinBox>

#include "ui/forms.h"

class QFrame;
class QPushButton;

namespace settings {

// The scale spinner: two decimals with the decimal comma (a typed point is taken as a comma),
// arrows stepping by 0.10 between 0.50 and 2.00; a value outside those can be typed, for the form
// to refuse.
class ScaleSpin : public QDoubleSpinBox {
    Q_OBJECT
public:
    explicit ScaleSpin(QWidget* parent = nullptr);
    void stepBy(int steps) override;
    QValidator::State validate(QString& text, int& pos) const override;
    double valueFromText(const QString& text) const override;

signals:
    void left();

protected:
    StepEnabled stepEnabled() const override;
    void focusOutEvent(QFocusEvent* e) override;
};

class Meret : public ui::Kep1 {
    Q_OBJECT
public:
    explicit Meret(QWidget* parent = nullptr);
    ~Meret() override;

    static constexpr double kLow = 0.5;
    static constexpr double kHigh = 2.0;

    double vnovel() const;
    double vnagys() const { return vnagys_; }

    ScaleSpin* spinner() const { return spin_; }
    QPushButton* megtekintesButton() const { return megtekintes_; }
    QPushButton* visszaButton() const { return vissza_; }
    QPushButton* mentesButton() const { return mentes_; }
    QPushButton* kilepesButton() const { return kilepes_; }
    QPushButton* alapButton() const { return alap_; }
    QFrame* alapFrame() const { return frame_; }

    // meretez's algorithm with vnagys as the factor.
    void smeretez();

protected:
    void closingStep() override;

private:
    bool acceptable();
    void checkLeaving();
    void preview();
    void restoreView();
    void save();
    void reset();
    // Writes novel under a record lock; false after "Az állomány foglalt!" or a failed open.
    bool writeNovel(double value);

    double vnagys_ = 1;
    bool refusing_ = false;
    ScaleSpin* spin_;
    QPushButton* megtekintes_;
    QPushButton* vissza_;
    QPushButton* mentes_;
    QPushButton* kilepes_;
    QPushButton* alap_;
    QFrame* frame_;
};

// Opens the window-scale form, modeless (one at a time: a second call brings it forward).
Meret* meret(QWidget* parent = nullptr);

}  // namespace settings
