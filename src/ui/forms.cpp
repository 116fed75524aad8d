#include "ui/forms.h"

#include <QApplication>
#include <QEvent>
#include <QLayout>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <cmath>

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

// What a window manager's frame adds around a window, read off a window that already wears one
// (the main window, as a rule); none when no window shows one yet.
QMargins knownFrame(const QWidget* form) {
    auto framed = [](const QWidget* w) -> QMargins {
        const QWindow* handle = w->windowHandle();
        return handle && w->isVisible() ? handle->frameMargins() : QMargins();
    };
    if (const QMargins own = framed(form); !own.isNull())
        return own;
    for (const QWidget* w : QApplication::topLevelWidgets())
        if (const QMargins m = framed(w); !m.isNull())
            return m;
    return {};
}

// The frame a form must leave room for: the known one, or else a title bar and thin borders.
QMargins expectedFrame(const QWidget* form) {
    const QMargins known = knownFrame(form);
    return known.isNull() ? QMargins(4, form->fontMetrics().height() * 2, 4, 4) : known;
}

// A factor in whole hundredths, rounded down, so that what it scales stays inside the room.
double hundredthsBelow(double f) {
    return std::floor(f * 100 + 1e-6) / 100;
}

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

QRect FormBase::screenArea() const {
    const QWidget* near = parentWidget() ? parentWidget()->window() : nullptr;
    QScreen* s = near && near->screen() ? near->screen() : screen();
    if (!s)
        s = QGuiApplication::primaryScreen();
    return s ? s->availableGeometry() : QRect();
}

QSize FormBase::room() const {
    const QMargins m = expectedFrame(this);
    const QSize area = screenArea().size();
    return QSize(area.width() - m.left() - m.right(), area.height() - m.top() - m.bottom());
}

void FormBase::centre() {
    const QRect area = screenArea();
    if (area.isEmpty())
        return;
    // The frame too stays on the screen; a form larger than the screen keeps its title bar there.
    const QMargins m = knownFrame(this);
    const QSize outer(width() + m.left() + m.right(), height() + m.top() + m.bottom());
    QPoint pos = area.center() - QPoint(outer.width() / 2, outer.height() / 2);
    pos.setX(qMax(qMin(pos.x(), area.right() + 1 - outer.width()), area.left()));
    pos.setY(qMax(qMin(pos.y(), area.bottom() + 1 - outer.height()), area.top()));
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
        scaleWithin(f);
    }
    // A form its layout sizes gets that size now, so that it is centred at the size it shows.
    if (layout() && !testAttribute(Qt::WA_Resized)) {
        layout()->activate();
        adjustSize();
    }
    fitScreen();
    centre();
}

QSize FormBase::neededSize() {
    QSize need = size().expandedTo(minimumSize());
    if (layout()) {
        layout()->activate();
        need = need.expandedTo(layout()->totalMinimumSize());
    }
    return need;
}

void FormBase::scaleWithin(double f) {
    // The size the form has at scale 1, as the scaling itself takes it.
    if (layout()) {
        if (!testAttribute(Qt::WA_Resized))
            adjustSize();
        layout()->activate();
    }
    const QSize space = room();
    auto fits = [&](QSize s) { return s.width() <= space.width() && s.height() <= space.height(); };
    const QSize designed = neededSize();
    // A form placed by hand grows by its scale. In a laid-out one texts grow with their fonts,
    // which come in whole points: by more than the scale where the points round upwards; and
    // captions and labels keep room for their texts on top of that, which two hundredths cover.
    const double points = font().pointSizeF();
    auto growth = [&](double s) {
        if (!layout())
            return s;
        return 1.02 * (points > 0 ? std::max(s, std::max(1, ui::scaled(points, s)) / points) : s);
    };
    auto grown = [&](double s) {
        const double g = growth(s);
        return QSize(int(std::ceil(designed.width() * g)), int(std::ceil(designed.height() * g)));
    };
    // A form too large for the screen at the chosen scale takes the largest scale that fits.
    double take = f;
    if (!fits(grown(f))) {
        take = std::min(f, hundredthsBelow(std::min(double(space.width()) / std::max(1, designed.width()),
                                                    double(space.height()) / std::max(1, designed.height()))));
        while (take > 0.1 && !fits(grown(take)))
            take = hundredthsBelow(take - 0.01);
    }
    ui::meretez(this, take);
    scale_ = take;
    // The form holds what its layout needs, so that nothing in it is squeezed; the layout keeps
    // the form's minimum, so that the form grows with what it shows later. What does not fit
    // the screen scrolls (fitScreen).
    const QSize need = neededSize();
    if (need.width() > width() || need.height() > height())
        resize(size().expandedTo(need));
}

void FormBase::fitScreen() {
    if (fitting_ || !layout())
        return;
    fitting_ = true;
    if (!scroll_) {
        layout()->activate();
        const QSize need = layout()->totalMinimumSize();
        const QSize space = room();
        if (!space.isEmpty() && (need.width() > space.width() || need.height() > space.height()))
            scrollContents();
    }
    if (scroll_)
        sizeToContents();
    else if (isVisible())
        keepOnScreen();
    fitting_ = false;
}

void FormBase::keepOnScreen() {
    const QRect area = screenArea();
    const QRect frame = frameGeometry();
    if (area.isEmpty() || area.contains(frame))
        return;
    // As little a move as takes the frame back inside the screen, its top left first.
    QPoint to = frame.topLeft();
    to.setX(qMax(area.left(), qMin(to.x(), area.right() + 1 - frame.width())));
    to.setY(qMax(area.top(), qMin(to.y(), area.bottom() + 1 - frame.height())));
    move(pos() + (to - frame.topLeft()));
}

void FormBase::scrollContents() {
    auto* contents = new QWidget;
    contents->setObjectName(QStringLiteral("tartalom"));
    // Taken from the form, the layout brings the controls it places with it; those the form
    // placed by hand go along, where they stood.
    contents->setLayout(layout());
    const QObjectList kids = children();
    for (QObject* c : kids) {
        auto* w = qobject_cast<QWidget*>(c);
        if (!w || w->isWindow() || w == contents)
            continue;
        const QRect at = w->geometry();
        const bool shown = !w->isHidden();
        w->setParent(contents);
        w->setGeometry(at);
        w->setVisible(shown);
    }
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("gorgetes"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setWidget(contents);
    contents->installEventFilter(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll_);
    // The keyboard's way through the form brings each control into view.
    connect(qApp, &QApplication::focusChanged, scroll_, [area = scroll_](QWidget*, QWidget* now) {
        if (!now || !area->widget() || !area->widget()->isAncestorOf(now))
            return;
        // The whole control, not only its text cursor, as ensureWidgetVisible() would.
        const QPoint centre = now->mapTo(area->widget(), now->rect().center());
        area->ensureVisible(centre.x(), centre.y(), now->width() / 2 + 8, now->height() / 2 + 8);
    });
    setMinimumSize(0, 0);
    scroll_->show();
}

void FormBase::sizeToContents() {
    QWidget* contents = scroll_->widget();
    contents->layout()->activate();
    const QSize need = contents->layout()->totalMinimumSize();
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll_);
    const QSize space = room();
    QSize want(need.width(), need.height());
    // A scroll bar takes room across the other direction.
    if (want.height() > space.height())
        want.rwidth() += bar;
    if (want.width() > space.width())
        want.rheight() += bar;
    want = want.boundedTo(space);
    if (want != size()) {
        resize(want);
        if (isVisible())
            centre();
    }
}

bool FormBase::event(QEvent* e) {
    const bool done = QDialog::event(e);
    // What the form shows grew (or shrank): see again whether it fits.
    if (e->type() == QEvent::LayoutRequest && opened_)
        fitScreen();
    return done;
}

bool FormBase::eventFilter(QObject* watched, QEvent* e) {
    if (scroll_ && watched == scroll_->widget() && e->type() == QEvent::LayoutRequest && !resizePending_) {
        resizePending_ = true;
        // After the contents' own layout has taken its new size.
        QTimer::singleShot(0, this, [this] {
            resizePending_ = false;
            if (!scroll_)
                return;
            // The scroll area learns of its contents' new size only from a request of its own.
            QEvent request(QEvent::LayoutRequest);
            QCoreApplication::sendEvent(scroll_, &request);
            sizeToContents();
        });
    }
    return QDialog::eventFilter(watched, e);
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
