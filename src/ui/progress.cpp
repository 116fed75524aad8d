#include "ui/progress.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include "ui/controls.h"

namespace ui {

Progress::Progress(const QString& title, QWidget* parent) : Kep(parent) {
    setRebuildsMenuOnClose(false);
    setScalesItself(false);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 18, 24, 18);
    column->setSpacing(12);
    title_ = new QLabel(title, this);
    QFont big = title_->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() + 3);
    title_->setFont(big);
    title_->setAlignment(Qt::AlignCenter);
    wait_ = new QLabel(QStringLiteral("Kis türelmet kérek!"), this);
    wait_->setAlignment(Qt::AlignCenter);
    bar_ = new QProgressBar(this);
    bar_->setRange(0, 100);
    bar_->setValue(0);
    bar_->setTextVisible(true);
    bar_->setFormat(QStringLiteral("%p%"));
    bar_->setAlignment(Qt::AlignCenter);
    bar_->setMinimumWidth(420);
    column->addWidget(title_);
    column->addWidget(wait_);
    column->addWidget(bar_);
}

void Progress::setTitle(const QString& title) {
    title_->setText(title);
    refresh();
}

QString Progress::title() const {
    return title_->text();
}

QString Progress::waitText() const {
    return wait_->text();
}

void Progress::setPercent(int percent) {
    bar_->setValue(qBound(0, percent, 100));
    refresh();
}

void Progress::advance(int points) {
    setPercent(bar_->value() + points);
}

int Progress::percent() const {
    return bar_->value();
}

QString Progress::percentText() const {
    return bar_->text();
}

void Progress::refresh() {
    // The work holds the one thread; let the window paint, but take no input meanwhile, save
    // the click on the stop button (the window is modal: the other windows take none).
    if (isVisible())
        QCoreApplication::processEvents(stop_ ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
}

void Progress::allowStop() {
    if (stop_)
        return;
    stop_ = new Ures(QStringLiteral("&Megszakítás"), this);
    stop_->setAutoDefault(false);
    // Keys typed ahead while the work started do not stop it: only a click or Alt+M does.
    stop_->setFocusPolicy(Qt::NoFocus);
    stop_->setMinimumWidth(stop_->sizeHint().width() + 24);
    // The press already stops: the work need not wait for the button to come up again.
    connect(stop_, &QPushButton::pressed, this, [this] {
        stopped_ = true;
        stop_->setEnabled(false);
    });
    layout()->addWidget(stop_);
    static_cast<QVBoxLayout*>(layout())->setAlignment(stop_, Qt::AlignHCenter);
    setWindowModality(Qt::ApplicationModal);
}

void Progress::finish() {
    finishing_ = true;
    done(QDialog::Accepted);
}

void Progress::reject() {
    if (finishing_)
        Kep::reject();
}

void Progress::closeEvent(QCloseEvent* e) {
    if (finishing_)
        Kep::closeEvent(e);
    else
        e->ignore();
}

}  // namespace ui
