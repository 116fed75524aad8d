#include "app/menu.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QKeySequence>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>

#include <exception>

#include "ui/env.h"
#include "ui/forms.h"
#include "ui/globals.h"

namespace app {

const std::vector<MenuPad>& menuPads() {
    using namespace menuid;
    static const std::vector<MenuPad> pads = {
        {QStringLiteral("cegek"), QStringLiteral("&Cégek"),
         {{atlepes, QStringLiteral("Átlépés másik cégbe vagy adóévbe")},
          {tkugyf, QStringLiteral("Cég adatainak módosítása")}}},
        {QStringLiteral("nyitas"), QStringLiteral("&Nyitás, Beállítások"),
         {{torzsat, QStringLiteral("Nyitás")},
          {torzsat2, QStringLiteral("Ügyfelek adatainak átvétele a könyvelésből")},
          {{}, {}},
          {meret, QStringLiteral("Ablakok méretének beállítása")},
          {{}, {}},
          {beall, QStringLiteral("Beállítások")}}},
        {QStringLiteral("torzsadatok"), QStringLiteral("&Törzsadatok"),
         {{tkunnep, QStringLiteral("Ünnepnapok")},
          {tkmunka, QStringLiteral("Munkanapok")},
          {gybevall, QStringLiteral("Bevallások")},
          {gyadonem, QStringLiteral("Adónemek")},
          {gyugyint, QStringLiteral("Ügyintézők")},
          {{}, {}},
          {gyugyfel, QStringLiteral("Ügyfelek")}}},
        {QStringLiteral("bevallasok"), QStringLiteral("&Bevallások"),
         {{pugyint, QStringLiteral("Ügyintéző kiválasztása")},
          {{}, {}},
          {gybforg, QStringLiteral("Bevallások")},
          {{}, {}},
          {gbforg, QStringLiteral("Bevallás generálása")}}},
        {lbforg, QStringLiteral("&Listák"), {}},
        {QStringLiteral("technikai"), QStringLiteral("&Technikai műveletek"),
         {{indexel, QStringLiteral("Adatok rendezése")},
          {{}, {}},
          {ment, QStringLiteral("Cég adatainak mentése")},
          {visszat, QStringLiteral("Cég adatainak visszatöltése")}}},
        {nevj, QStringLiteral("&Névjegy, Frissítés"), {}},
        {kezleir, QStringLiteral("&Kezelési leírás"), {}},
        {kilepes, QStringLiteral("Kilé&pés"), {}},
    };
    return pads;
}

namespace {

// Two pads share a hot key (Alt+T, Alt+N). Left to the toolkit, each press of the key would open
// the other pad, so the same keys led somewhere else on every try. The key belongs to the first
// of the two pads only; the second keeps its letter marked in its caption and is reached from the
// first with the arrow keys.
QString barCaption(const MenuPad& pad) {
    const QKeySequence own = QKeySequence::mnemonic(pad.text);
    if (own.isEmpty())
        return pad.text;
    for (const MenuPad& earlier : menuPads()) {
        if (&earlier == &pad)
            break;
        if (QKeySequence::mnemonic(earlier.text) == own)
            return QString(pad.text).remove(pad.text.indexOf(QLatin1Char('&')), 1);
    }
    return pad.text;
}

// Draws the pads whose hot key went to an earlier pad with their caption as written, letter
// marked, while the bar itself knows them without a hot key.
class PadStyle : public QProxyStyle {
public:
    PadStyle() {
        for (const MenuPad& pad : menuPads())
            if (const QString caption = barCaption(pad); caption != pad.text)
                shown_.insert(caption, pad.text);
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        if (element == CE_MenuBarItem)
            if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option))
                if (auto it = shown_.constFind(item->text); it != shown_.constEnd()) {
                    QStyleOptionMenuItem marked(*item);
                    marked.text = *it;
                    QProxyStyle::drawControl(element, &marked, painter, widget);
                    return;
                }
        QProxyStyle::drawControl(element, option, painter, widget);
    }

private:
    QHash<QString, QString> shown_;
};

QStyle* padStyle() {
    static QPointer<QStyle> style;
    if (!style) {
        style = new PadStyle;
        style->setParent(qApp);
    }
    return style;
}

}  // namespace

QString hotKeyOf(const MenuPad& pad) {
    return QKeySequence::mnemonic(barCaption(pad)).toString();
}

QStringList menuIds() {
    QStringList ids;
    for (const MenuPad& pad : menuPads()) {
        if (pad.bars.empty())
            ids << pad.id;
        for (const MenuEntry& e : pad.bars)
            if (!e.id.isEmpty())
                ids << e.id;
    }
    return ids;
}

MainMenu::MainMenu(QMainWindow& window) : QObject(&window), window_(window) {
    ui::setMenuRebuildHook([this] { menu(); });
    qApp->installEventFilter(this);
}

MainMenu::~MainMenu() {
    ui::setMenuRebuildHook(nullptr);
    for (const QPointer<QMenuBar>& old : retired_)
        delete old.data();
}

void MainMenu::setHandler(const QString& id, std::function<void()> handler) {
    handlers_.insert(id, std::move(handler));
    refresh();
}

void MainMenu::removeHandler(const QString& id) {
    handlers_.remove(id);
    refresh();
}

bool MainMenu::hasHandler(const QString& id) const {
    auto it = handlers_.constFind(id);
    return it != handlers_.constEnd() && *it;
}

void MainMenu::menu() {
    while (QWidget* popup = QApplication::activePopupWidget())
        if (!popup->close())
            break;
    actions_.clear();
    padOf_.clear();

    auto* bar = new QMenuBar(&window_);
    // The old bar may be in the middle of delivering the very action that led here: then it is
    // only taken out of the window now, and deleted when that action's handler has returned.
    if (QMenuBar* old = window_.menuBar(); running_ > 0 && old && old != bar && window_.layout()) {
        window_.layout()->setMenuBar(nullptr);
        old->hide();
        old->setParent(nullptr);
        retired_.push_back(old);
    }
    bar->setStyle(padStyle());
    window_.setMenuBar(bar);
    bar_ = bar;
    for (const MenuPad& pad : menuPads()) {
        const QString caption = barCaption(pad);
        if (pad.bars.empty()) {
            QAction* a = bar->addAction(caption);
            const QString id = pad.id;
            connect(a, &QAction::triggered, this, [this, id] { run(id); });
            actions_.insert(id, a);
            continue;
        }
        QMenu* m = bar->addMenu(caption);
        actions_.insert(pad.id, m->menuAction());
        connect(m, &QMenu::aboutToShow, this, &MainMenu::refresh);
        for (const MenuEntry& entry : pad.bars) {
            if (entry.id.isEmpty()) {
                m->addSeparator();
                continue;
            }
            QAction* a = m->addAction(entry.text);
            const QString id = entry.id;
            connect(a, &QAction::triggered, this, [this, id] { run(id); });
            actions_.insert(id, a);
            padOf_.insert(id, pad.id);
        }
    }
    refresh();
}

QMenuBar* MainMenu::bar() const {
    return bar_;
}

QAction* MainMenu::action(const QString& id) const {
    return actions_.value(id, nullptr);
}

QMenu* MainMenu::padMenu(const QString& padId) const {
    QAction* a = action(padId);
    return a ? a->menu() : nullptr;
}

bool MainMenu::available(const QString& id) const {
    const QString pad = padOf_.value(id, id);
    if (ui::g().menutilt && pad != menuid::kezleir)
        return false;
    if (id == pad && padMenu(pad))
        return true;
    return hasHandler(id);
}

void MainMenu::refresh() {
    for (auto it = actions_.constBegin(); it != actions_.constEnd(); ++it) {
        const bool on = available(it.key());
        if (it.value()->isEnabled() != on)
            it.value()->setEnabled(on);
    }
}

bool MainMenu::eventFilter(QObject* watched, QEvent* event) {
    // menutilt is a plain value, so the rule is evaluated whenever the bar is about to be used or
    // seen. A hot key is looked up before the bar sees it, and changing a pad re-registers the
    // bar's hot keys, so key presses are caught at their shortcut check, wherever the focus is.
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        refresh();
        break;
    case QEvent::Paint:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Show:
        if (watched == bar_)
            refresh();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void MainMenu::run(const QString& id) {
    if (!available(id))
        return;
    const std::function<void()> handler = handlers_.value(id);
    struct Running {
        MainMenu& m;
        explicit Running(MainMenu& menu) : m(menu) { ++m.running_; }
        ~Running() {
            if (--m.running_ > 0)
                return;
            // Back in the loop that is delivering the action: a deferred delete posted here runs
            // after that event is done.
            for (const QPointer<QMenuBar>& old : m.retired_)
                if (old)
                    old->deleteLater();
            m.retired_.clear();
        }
    } running(*this);
    try {
        handler();
    } catch (const std::exception& e) {
        ui::hibajelentes(e);
    }
    // A form that did not open rebuilt nothing; without this the bar would go on showing the
    // pads skipped while it was trying, until the user happened to touch it.
    refresh();
}

void wrapped(db::Session& shared, const std::function<void()>& openForm) {
    struct Clear {
        ~Clear() { ui::g().menutilt = false; }
    } clear;
    ui::g().menutilt = true;
    ui::allbe(shared);
    openForm();
}

}  // namespace app
