#include "settings/meret.h"

#include <QFocusEvent>
#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "db/db.h"
#include "store/folders.h"
#include "ui/controls.h"
#include "ui/env.h"
#include "ui/globals.h"
#include "ui/meretez.h"
#include "ui/messages.h"

namespace settings {

namespace {

// Removes the binary drift of decimal steps: 0.7 + 0.1 comes out just under 0.8 and is rounded
// back to 0.80.
double hundredths(double v) {
    return std::round(v * 100.0) / 100.0;
}

std::string beallFile() {
    return store::withSeparator(ui::g().pakonyv.toStdString()) + "beall.dbf";
}

}  // namespace

// ---------------------------------------------------------------------------------------------

ScaleSpin::ScaleSpin(QWidget* parent) : QDoubleSpinBox(parent) {
    // This locale makes the comma the decimal sign, which validate and valueFromText count on when
    // they replace a typed point.
    setLocale(QLocale(QLocale::Hungarian, QLocale::Hungary));
    setDecimals(2);
    // Wider than the accepted 0.50 to 2.00, so that a typed 3,00 gets as far as Meret::acceptable,
    // which explains the refusal.
    setRange(0.0, 99.99);
    setSingleStep(0.1);
    setAlignment(Qt::AlignRight);
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
}

// The clamp also brings a typed value back into range: 1.95 steps up to 2.00, and 3.00 steps down
// to 2.00, not 2.90.
void ScaleSpin::stepBy(int steps) {
    setValue(std::clamp(hundredths(value() + steps * 0.1), Meret::kLow, Meret::kHigh));
    selectAll();
}

QAbstractSpinBox::StepEnabled ScaleSpin::stepEnabled() const {
    if (isReadOnly() || !isEnabled())
        return StepNone;
    StepEnabled e = StepNone;
    // The small tolerance makes a value that differs from the limit only by floating-point error
    // count as being at it. Below the low limit only the up arrow works, above the high one only
    // the down arrow.
    if (value() > Meret::kLow + 1e-9)
        e |= StepDownEnabled;
    if (value() < Meret::kHigh - 1e-9)
        e |= StepUpEnabled;
    return e;
}

// Works on a copy and hands it back only when it is not refused. One character replaces one, so
// pos stays valid.
QValidator::State ScaleSpin::validate(QString& text, int& pos) const {
    QString t = text;
    t.replace(QLatin1Char('.'), QLatin1Char(','));
    const QValidator::State s = QDoubleSpinBox::validate(t, pos);
    if (s != QValidator::Invalid)
        text = t;
    return s;
}

double ScaleSpin::valueFromText(const QString& text) const {
    QString t = text;
    t.replace(QLatin1Char('.'), QLatin1Char(','));
    return QDoubleSpinBox::valueFromText(t);
}

void ScaleSpin::focusOutEvent(QFocusEvent* e) {
    QDoubleSpinBox::focusOutEvent(e);
    // Switching to another window or opening a popup menu does not count as leaving the field;
    // otherwise the range warning could appear merely because the user changed windows.
    if (e->reason() != Qt::ActiveWindowFocusReason && e->reason() != Qt::PopupFocusReason)
        emit left();
}

// ---------------------------------------------------------------------------------------------

Meret::Meret(QWidget* parent) : ui::Kep1(parent, ui::Tables::own()) {
    setScalesItself(false);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Méretezés"));
    resize(480, 230);

    auto* heading = ui::heading(QStringLiteral("Ablakok méretének módosítáda"), this);
    heading->setGeometry(10, 12, 460, 32);
    auto* label = new ui::Szov(QStringLiteral("Nagyítás (0.50 és 2.00 közötti szám) :"), this);
    label->setGeometry(24, 64, 300, 28);
    spin_ = new ScaleSpin(this);
    spin_->setGeometry(336, 64, 96, 28);

    megtekintes_ = new ui::Ures(QStringLiteral("Megtekintés"), this);
    megtekintes_->setGeometry(24, 112, 200, 32);
    vissza_ = new ui::Ures(QStringLiteral("Nézet visszaállítása"), this);
    vissza_->setGeometry(24, 112, 200, 32);
    vissza_->hide();
    frame_ = new QFrame(this);
    frame_->setFrameShape(QFrame::Box);
    frame_->setFrameShadow(QFrame::Sunken);
    frame_->setGeometry(238, 106, 218, 44);
    alap_ = new ui::Ures(QStringLiteral("Alapértelmezés visszaállítása"), frame_);
    alap_->setGeometry(6, 6, 206, 32);
    mentes_ = new ui::Ures(QStringLiteral("Nagyítás értékének mentése"), this);
    mentes_->setGeometry(24, 176, 240, 34);
    kilepes_ = new ui::Ures(QStringLiteral("Kilépés"), this);
    kilepes_->setGeometry(296, 176, 160, 34);
    for (QPushButton* b : {megtekintes_, vissza_, alap_}) {
        b->setFocusPolicy(Qt::ClickFocus);
        b->setAutoDefault(false);
    }
    mentes_->setAutoDefault(false);
    kilepes_->setAutoDefault(false);
    setTabOrder(spin_, mentes_);
    setTabOrder(mentes_, kilepes_);

    // The settings row gives the value shown.
    double novel = 1;
    const bool open = ui::guarded([&] {
        db::Cursor& c = session()->open(beallFile(), db::OpenMode::Shared, "beall");
        if (c.goTop() && c.hasField("novel"))
            novel = c.number("novel");
    });
    if (!open)
        ui::g().pvissza = false;
    spin_->setValue(hundredths(novel));

    connect(spin_, &ScaleSpin::left, this, [this] { QTimer::singleShot(0, this, &Meret::checkLeaving); });
    connect(megtekintes_, &QPushButton::clicked, this, &Meret::preview);
    connect(vissza_, &QPushButton::clicked, this, &Meret::restoreView);
    connect(mentes_, &QPushButton::clicked, this, &Meret::save);
    connect(kilepes_, &QPushButton::clicked, this, &QDialog::reject);
    connect(alap_, &QPushButton::clicked, this, &Meret::reset);
    spin_->setFocus();
}

Meret::~Meret() = default;

double Meret::vnovel() const {
    return hundredths(spin_->value());
}

// The gate before preview and save. On refusal it warns, then puts the focus back in the spinner
// with the text selected for retyping.
bool Meret::acceptable() {
    const double v = vnovel();
    if (v >= kLow - 1e-9 && v <= kHigh + 1e-9)
        return true;
    if (!refusing_) {
        // exec() runs its own event loop, in which a queued checkLeaving may arrive; the flag
        // keeps that from opening a second warning.
        refusing_ = true;
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Hibás adat!"),
                        QStringLiteral("A nagyítás (kicsinyítés) mértéke 0.5 és 2 között lehet!"), QMessageBox::Ok, this);
        box.exec();
        refusing_ = false;
    }
    spin_->setFocus(Qt::OtherFocusReason);
    spin_->selectAll();
    return false;
}

void Meret::checkLeaving() {
    // A disabled spinner means that a preview is on, and its value was already accepted there.
    if (!isVisible() || refusing_ || spin_->hasFocus() || !spin_->isEnabled())
        return;
    acceptable();
}

void Meret::smeretez() {
    ui::meretez(this, vnagys_);
}

void Meret::preview() {
    if (!acceptable())
        return;
    // Must be set before smeretez, which reads the factor from vnagys_.
    vnagys_ = vnovel();
    smeretez();
    centre();
    megtekintes_->hide();
    vissza_->show();
    // With the reset button hidden and the spinner disabled, vnovel() cannot change through them
    // until restoreView needs it again.
    frame_->hide();
    spin_->setEnabled(false);
}

void Meret::restoreView() {
    // The inverse undoes the preview: after 1.25 the factor is 0.8, and 1.25 * 0.8 = 1.
    vnagys_ = 1.0 / vnovel();
    smeretez();
    centre();
    vissza_->hide();
    megtekintes_->show();
    frame_->show();
    // Enabled before setFocus, because a disabled widget cannot take the focus.
    spin_->setEnabled(true);
    spin_->setFocus();
}

// Opens the table again if it is not open, for instance after a failed open in the constructor. ok
// tells whether the guarded step ran through, locked whether the row was reached and locked;
// success needs both.
bool Meret::writeNovel(double value) {
    db::Session& s = *session();
    if (!s.isOpen("beall") &&
        !ui::guarded([&] { s.open(beallFile(), db::OpenMode::Shared, "beall"); }))
        return false;
    bool locked = false;
    const bool ok = ui::guarded([&] {
        db::Cursor& c = s.cursor("beall");
        if (!c.goTop() || !c.lockRecord())
            return;
        locked = true;
        c.replace("novel", value);
        c.unlock(c.recno());
    });
    if (ok && !locked)
        ui::uzen1(QStringLiteral("Az állomány foglalt!"));
    return ok && locked;
}

// Each failure returns early, so the form stays open and nagyitas keeps its old value.
void Meret::save() {
    if (!acceptable())
        return;
    const double v = vnovel();
    if (!writeNovel(v))
        return;
    ui::g().nagyitas = v;
    close();
}

// Unlike save, leaves the form open. The spinner goes to 1,00 before the write, whatever its
// result.
void Meret::reset() {
    spin_->setValue(1.0);
    if (writeNovel(1.0))
        ui::g().nagyitas = 1.0;
    update();
}

void Meret::closingStep() {
    // The table may be closed already, since the open in the constructor can fail.
    if (session()->isOpen("beall"))
        session()->close("beall");
    ui::Kep1::closingStep();
}

Meret* meret(QWidget* parent) {
    static QPointer<Meret> open;
    if (!open) {
        open = new Meret(parent);
        open->show();
    }
    open->raise();
    open->activateWindow();
    return open;
}

}  // namespace settings
