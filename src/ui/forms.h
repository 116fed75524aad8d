// The three form base classes. They share one implementation (FormBase) and differ only in
// whether control tooltips show; kep1 is a class of its own, not a kind of kep.
#pragma once

#include <QDialog>
#include <QSize>

#include <functional>
#include <memory>

class QScrollArea;

namespace db {
class Session;
}

namespace ui {

// The closing step of every base form rebuilds the main menu bar through this hook, which the
// application sets once its menu exists. Without a hook nothing is rebuilt.
void setMenuRebuildHook(std::function<void()> hook);
// Closes any open menu or popup, then runs the hook.
void rebuildMenu();

// The set of open tables a form works in.
class Tables {
public:
    static Tables none() { return Tables(nullptr, false); }
    static Tables own() { return Tables(nullptr, true); }         // a private set, owned by the form
    static Tables shared(db::Session& s) { return Tables(&s, false); }  // the caller's set

    db::Session* sharedSession() const { return shared_; }
    bool ownSession() const { return own_; }

private:
    Tables(db::Session* s, bool own) : shared_(s), own_(own) {}
    db::Session* shared_;
    bool own_;
};

enum class BaseKind { kep, kep1, sform };

class FormBase : public QDialog {
    Q_OBJECT
public:
    ~FormBase() override;

    BaseKind baseKind() const { return kind_; }
    bool showsToolTips() const { return kind_ == BaseKind::sform; }

    // The form's set of open tables: its own, or the caller's it was handed; nullptr when none.
    db::Session* session() const;

    // Scales o and everything inside it by nagyitas.
    void meretez(QWidget* o);

    // The six large forms first take a fixed size when nagyitas is below 1, then scale from it.
    // A height of -1 keeps the designed height.
    void setSmallScaleSize(int width, int height = -1);
    // Forms that preview their own scale, and some workers, never scale themselves.
    void setScalesItself(bool on) { scalesItself_ = on; }
    bool scalesItself() const { return scalesItself_; }
    // Pickers, message dialogs and some workers close in their own way: no menu rebuild.
    void setRebuildsMenuOnClose(bool on) { rebuildsMenu_ = on; }
    bool rebuildsMenuOnClose() const { return rebuildsMenu_; }

    // Centres the form on its screen, its frame inside the screen's free area as far as it goes.
    void centre();
    // The scale the form took when it opened: nagyitas, or less where the form would not have
    // fitted on the screen at nagyitas.
    double appliedScale() const { return scale_; }

    // The opening step: scale when nagyitas is not 1, then centre. Runs by itself before the
    // form is first shown; a form may run it earlier, it runs once.
    void openingStep();

    void setVisible(bool visible) override;

    // A form whose contents need more room than the screen has shows them in a scroll area that
    // fills the form; nullptr while they fit.
    QScrollArea* scrollArea() const { return scroll_; }

protected:
    enum class LoadStep { standard, none };
    FormBase(BaseKind kind, QWidget* parent, Tables tables, LoadStep load);

    void done(int result) override;
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    // Runs after the form has closed. The default deactivates menus and rebuilds the menu bar,
    // unless the form opted out.
    virtual void closingStep();

private:
    // Scales the form by f, or by the largest scale below it at which the form fits the screen.
    void scaleWithin(double f);
    QRect screenArea() const;
    // What the form takes at least: its size, its minimum and what its layout needs.
    QSize neededSize();
    // The room the screen leaves for the form inside its frame.
    QSize room() const;
    // Once the contents need more than the room, they move into a scroll area; the form then
    // takes what they need, as far as the room goes.
    void fitScreen();
    void scrollContents();
    void sizeToContents();
    // A form that grew past the screen's edge moves back inside it.
    void keepOnScreen();

    BaseKind kind_;
    std::unique_ptr<db::Session> own_;
    db::Session* shared_ = nullptr;
    QSize smallScaleSize_;
    bool scalesItself_ = true;
    bool rebuildsMenu_ = true;
    bool opened_ = false;
    double scale_ = 1.0;
    QScrollArea* scroll_ = nullptr;
    bool fitting_ = false;
    bool resizePending_ = false;
};

class Kep : public FormBase {
    Q_OBJECT
public:
    explicit Kep(QWidget* parent = nullptr, Tables tables = Tables::none());
protected:
    Kep(QWidget* parent, Tables tables, LoadStep load);
};

class Kep1 : public FormBase {
    Q_OBJECT
public:
    explicit Kep1(QWidget* parent = nullptr, Tables tables = Tables::none());
protected:
    Kep1(QWidget* parent, Tables tables, LoadStep load);
};

class Sform : public FormBase {
    Q_OBJECT
public:
    explicit Sform(QWidget* parent = nullptr, Tables tables = Tables::none());
protected:
    Sform(QWidget* parent, Tables tables, LoadStep load);
};

}  // namespace ui
