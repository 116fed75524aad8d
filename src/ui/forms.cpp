#include "ui/forms.h"

#include <QApplication>
#include <QEvent>
#include <QLayout>
#include <QScreen>

#include "db/db.h"
#include "ui/env.h"
#include "ui/globals.h"
#include "ui/meretez.h"
#include "ui/pictures.h"

namespace ui {

namespace {

std::function<void()>& menuHook() {
    static std::function<void()> hook;
    return hook;
}

// Tooltips are a matter of the form a control stands on: only sform lets them show.
class ToolTipGate : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ToolTip) {
            if (auto* w = qobject_cast<QWidget*>(watched)) {
                if (auto* form = qobject_cast<FormBase*>(w->window()); form && !form->showsToolTips())
                    return true;
            }
        }
        return false;
    }
};

void installToolTipGate() {
    static QObject* gate = nullptr;
    if (!gate && qApp) {
        gate = new ToolTipGate(qApp);
        qApp->installEventFilter(gate);
    }
}

}  // namespace

void setMenuRebuildHook(std::function<void()> hook) {
    menuHook() = std::move(hook);
}

void rebuildMenu() {
    while (QWidget* popup = QApplication::activePopupWidget())
        if (!popup->close())
            break;
    if (menuHook())
        menuHook()();
}

FormBase::FormBase(BaseKind kind, QWidget* parent, Tables tables, LoadStep load)
    : QDialog(parent), kind_(kind) {
    installToolTipGate();
    setWindowTitle(QStringLiteral("Dorvan"));
    setWindowIcon(icon(Picture::naptar));
    if (tables.ownSession())
        own_ = std::make_unique<db::Session>();
    else
        shared_ = tables.sharedSession();
    if (load == LoadStep::standard) {
        nyithiba();
        if (db::Session* s = session())
            setall(*s);
    }
}

FormBase::~FormBase() = default;

db::Session* FormBase::session() const {
    return own_ ? own_.get() : shared_;
}

void FormBase::meretez(QWidget* o) {
    ui::meretez(o, g().nagyitas);
}

void FormBase::setSmallScaleSize(int width, int height) {
    smallScaleSize_ = QSize(width, height);
}

void FormBase::centre() {
    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s)
        return;
    const QRect area = s->availableGeometry();
    QPoint pos = area.center() - QPoint(width() / 2, height() / 2);
    pos.setX(qMax(pos.x(), area.left()));
    pos.setY(qMax(pos.y(), area.top()));
    move(pos);
}

void FormBase::openingStep() {
    if (opened_)
        return;
    opened_ = true;
    const double f = g().nagyitas;
    if (scalesItself_ && f != 1.0) {
        // The fixed size is where the scaling starts from; never less than what the form's own
        // layout needs, or its controls would be squeezed over one another.
        const QSize needed = layout() ? layout()->totalSizeHint() : QSize();
        if (f < 1.0 && smallScaleSize_.isValid())
            resize(smallScaleSize_.expandedTo(needed));
        else if (f < 1.0 && smallScaleSize_.width() > 0)
            resize(qMax(smallScaleSize_.width(), needed.width()), height());
        meretez(this);
    }
    // A form its layout sizes gets that size now, so that it is centred at the size it shows.
    if (layout() && !testAttribute(Qt::WA_Resized)) {
        layout()->activate();
        adjustSize();
    }
    centre();
}

void FormBase::setVisible(bool visible) {
    if (visible && !opened_)
        openingStep();
    QDialog::setVisible(visible);
}

void FormBase::done(int result) {
    QDialog::done(result);
    closingStep();
}

void FormBase::closingStep() {
    if (rebuildsMenu_)
        rebuildMenu();
}

Kep::Kep(QWidget* parent, Tables tables) : Kep(parent, tables, LoadStep::standard) {}
Kep::Kep(QWidget* parent, Tables tables, LoadStep load)
    : FormBase(BaseKind::kep, parent, tables, load) {}

Kep1::Kep1(QWidget* parent, Tables tables) : Kep1(parent, tables, LoadStep::standard) {}
Kep1::Kep1(QWidget* parent, Tables tables, LoadStep load)
    : FormBase(BaseKind::kep1, parent, tables, load) {}

Sform::Sform(QWidget* parent, Tables tables) : Sform(parent, tables, LoadStep::standard) {}
Sform::Sform(QWidget* parent, Tables tables, LoadStep load)
    : FormBase(BaseKind::sform, parent, tables, load) {}

}  // namespace ui
