// The main menu bar: its pads and bars in order, the rule that skips the pads while a form is in
// charge (menutilt), and the binding of each entry to the handler the application registers.
#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

class QAction;
class QMainWindow;
class QMenu;
class QMenuBar;

namespace db {
class Session;
}

namespace app {

// Handler names: the form or action each entry opens. A pad without bars is an entry itself.
namespace menuid {
inline const QString atlepes = QStringLiteral("atlepes");      // company switch
inline const QString tkugyf = QStringLiteral("tkugyf");
inline const QString torzsat = QStringLiteral("torzsat");
inline const QString torzsat2 = QStringLiteral("torzsat2");
inline const QString meret = QStringLiteral("meret");
inline const QString beall = QStringLiteral("beall");
inline const QString tkunnep = QStringLiteral("tkunnep");
inline const QString tkmunka = QStringLiteral("tkmunka");
inline const QString gybevall = QStringLiteral("gybevall");
inline const QString gyadonem = QStringLiteral("gyadonem");
inline const QString gyugyint = QStringLiteral("gyugyint");
inline const QString gyugyfel = QStringLiteral("gyugyfel");
inline const QString pugyint = QStringLiteral("pugyint");
inline const QString gybforg = QStringLiteral("gybforg");
inline const QString gbforg = QStringLiteral("gbforg");
inline const QString lbforg = QStringLiteral("lbforg");
inline const QString indexel = QStringLiteral("indexel");
inline const QString ment = QStringLiteral("ment");            // backup
inline const QString visszat = QStringLiteral("visszat");      // restore
inline const QString nevj = QStringLiteral("nevj");
inline const QString kezleir = QStringLiteral("kezleir");
inline const QString kilepes = QStringLiteral("kilepes");      // exit
}  // namespace menuid

struct MenuEntry {
    QString id;    // empty: a separator line
    QString text;  // caption; '&' marks the hot key of a pad
};

struct MenuPad {
    QString id;    // the pad's own handler when it has no bars
    QString text;
    std::vector<MenuEntry> bars;
};

// Every pad and bar, in order.
const std::vector<MenuPad>& menuPads();
// The hot key that opens the pad ("Alt+T"), empty when it has none: of two pads whose captions
// mark the same letter, only the first is opened by it.
QString hotKeyOf(const MenuPad& pad);
// The handler id of every bar and of every pad without bars, in menu order.
QStringList menuIds();

class MainMenu : public QObject {
    Q_OBJECT
public:
    // Builds nothing yet; the closing step of the base forms calls menu() from now on.
    explicit MainMenu(QMainWindow& window);
    ~MainMenu() override;

    // An entry without a handler is shown unavailable.
    void setHandler(const QString& id, std::function<void()> handler);
    void removeHandler(const QString& id);
    bool hasHandler(const QString& id) const;

    // The menu program: takes the old menu bar down and builds it anew.
    void menu();

    QMenuBar* bar() const;
    // The pad or bar of the current menu bar with this id, nullptr when there is none.
    QAction* action(const QString& id) const;
    QMenu* padMenu(const QString& padId) const;

    // Whether the entry can be chosen right now: its pad is not skipped and it has a handler.
    bool available(const QString& id) const;
    // Applies the skip rule and the handlers to the current menu bar.
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void run(const QString& id);

    QMainWindow& window_;
    QPointer<QMenuBar> bar_;
    // Bars replaced while one of their actions was still being delivered: they go only once the
    // handler has returned to the loop that delivered it. Deleting them from inside the handler
    // (its forms run event loops of their own) would pull the bar from under the event.
    int running_ = 0;
    std::vector<QPointer<QMenuBar>> retired_;
    QHash<QString, QAction*> actions_;
    QHash<QString, QString> padOf_;   // bar id -> pad id
    QHash<QString, std::function<void()>> handlers_;
};

// The wrapper most menu actions run in: the pads are skipped while the form is open (a modal form
// holds the call until it closes), every table of the shared set is closed first, and the pads
// come alive again afterwards, also when the form fails.
void wrapped(db::Session& shared, const std::function<void()>& openForm);

}  // namespace app
