// What the backup form `ment` and the restore form `visszat` share: the medium and archiver
// choice panels with their digit boxes, the drive and path boxes, the settings they start from,
// and the resolution of the location a backup goes to or is read from.
#pragma once

#include <QLineEdit>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/process.h"
#include "store/mentes.h"
#include "ui/forms.h"

class QButtonGroup;
class QGridLayout;
class QLabel;
class QPushButton;
class QRadioButton;
class QStackedWidget;

namespace db {
class Session;
}

namespace store::forms {

// A one-digit box bound to a numbered choice. A typed digit replaces the one shown; leaving the
// box (Enter, Tab or a click elsewhere) with a digit outside low..high is refused with the message
// "Válasszon a felsoroltak közül (low-high)" and the focus stays. Enter moves on to the next control.
class DigitBox : public QLineEdit {
    Q_OBJECT
public:
    DigitBox(int low, int high, QWidget* parent = nullptr);
    int value() const { return value_; }
    void setValue(int v);

signals:
    void chosen(int value);

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    bool check();
    int low_, high_, value_;
    bool checking_ = false;
};

// A marker's bytes as the questions show them.
QString latin(const std::string& s);
// An archiver's argument list.
QStringList arguments(const std::vector<std::string>& args);

class MentPanel : public ui::Sform {
    Q_OBJECT
public:
    ~MentPanel() override;

    // false when the settings table could not be opened: the default report has told why and
    // the form is not to be shown.
    bool opened() const { return opened_; }

    int medium() const { return vm_; }
    int archiverChoice() const { return vt_; }
    QString drive() const { return vf_; }
    QString folderText() const;

    DigitBox* mediumBox() const { return mediumBox_; }
    DigitBox* archiverBox() const { return archiverBox_; }
    QLineEdit* driveBox() const { return driveBox_; }
    QLineEdit* pathBox() const { return pathBox_; }
    QPushButton* pickButton() const { return pick_; }
    QRadioButton* mediumOption(int i) const { return mediumOptions_.at(i - 1); }
    QRadioButton* archiverOption(int i) const { return archiverOptions_.at(i - 1); }

protected:
    enum class Kind { backup, restore };
    MentPanel(db::Session& tables, Kind kind, const QString& title, QWidget* parent);

    struct Location {
        QString shown;   // as the user gave it, one trailing separator cut: the messages name it
        QString path;    // this system's folder; empty when its drive does not exist
        bool exists = false;
    };
    // The location of the chosen medium; nullopt (after the message, focus in the path box) when
    // the folder medium has an empty path.
    std::optional<Location> location(const QString& emptyMessage);
    store::Medium storeMedium() const { return vm_ == 1 ? store::Medium::floppy : store::Medium::folder; }
    // Runs the chosen archiver with args in folder to its end; the form takes no input meanwhile.
    platform::Run runArchiver(const std::vector<std::string>& args, const QString& folder);

    db::Session& tables_;
    QGridLayout* grid_;                  // the rows below the panels are the forms' own
    QWidget* floppyPage_;                // the forms add to the floppy medium's row
    int nextRow_ = 0;

private:
    void setMedium(int v);
    void setArchiver(int v);
    void szinez3();
    void szinez4();
    void choosePath();

    int vm_ = 2;
    QString vf_ = QStringLiteral("A:");
    QString vut_;
    int vt_ = 4;
    bool opened_ = false;

    DigitBox* mediumBox_;
    DigitBox* archiverBox_;
    QLineEdit* driveBox_;
    QLineEdit* pathBox_;
    QPushButton* pick_;
    QStackedWidget* place_;
    std::array<QRadioButton*, 2> mediumOptions_{};
    std::array<QRadioButton*, 4> archiverOptions_{};
};

}  // namespace store::forms
