/*
 * Lays out the medium, place and archiver choices for the forms built on this panel, and turns
 * them into a folder and an archiver run. The beall table supplies the starting values, from which
 * the controls are filled. After that a click on an option and a digit typed in its box end in the
 * same setter, which brings value, box and colours into line. location works out the folder only
 * when asked, and runArchiver starts whichever program is chosen at that moment.
 */
#include "store/forms/mentpanel.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QTimer>

#include "db/db.h"
#include "platform/drives.h"
#include "platform/pickers.h"
#include "store/folders.h"
#include "store/forms/paths.h"
#include "ui/controls.h"
#include "ui/env.h"
#include "ui/globals.h"
#include "ui/messages.h"

namespace store::forms {

namespace {

const QColor kChosen(0, 0, 255);
const QColor kPlain(0, 0, 0);

// Shows one option as chosen or not, in weight, colour and check mark together, so the caller runs
// it over all the options of a group.
void mark(QRadioButton* option, bool chosen) {
    QFont f = option->font();
    f.setBold(chosen);
    option->setFont(f);
    QPalette p = option->palette();
    for (auto role : {QPalette::WindowText, QPalette::ButtonText})
        p.setColor(role, chosen ? kChosen : kPlain);
    option->setPalette(p);
    // setChecked does not raise idClicked, so the setters can come here without being called
    // again. In an exclusive group, unchecking the checked option has no effect by itself; it goes
    // out when the loop checks the new one.
    option->setChecked(chosen);
}

bool isEnter(const QKeyEvent* k) {
    return k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
}

// The drive box holds one letter, A or B, shown upper-case and followed by a colon.
class DriveValidator : public QValidator {
public:
    using QValidator::QValidator;
    // A single letter is Intermediate so that typing can go on: "a" becomes "A" and waits for its
    // colon, "A:" is Acceptable, and "C" is refused at the keystroke.
    State validate(QString& input, int&) const override {
        input = input.toUpper();
        if (input.isEmpty() || input == QLatin1String("A") || input == QLatin1String("B"))
            return Intermediate;
        if (input == QLatin1String("A:") || input == QLatin1String("B:"))
            return Acceptable;
        return Invalid;
    }
    // QLineEdit calls this when the field is left or Enter is pressed with text that is not yet
    // acceptable; "A" becomes "A:", while an empty field stays empty.
    void fixup(QString& input) const override {
        if (input.size() == 1)
            input += QLatin1Char(':');
    }
};

// Text fields of the panel: Enter moves on instead of pressing the form's default button.
class EnterMovesOn : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && isEnter(static_cast<QKeyEvent*>(event))) {
            // QWidget moves the focus on when it gets a Tab press, so the field's normal order is
            // followed. Returning true then swallows the Enter, which would otherwise reach the
            // dialog.
            QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
            QCoreApplication::sendEvent(watched, &tab);
            return true;
        }
        return false;
    }
};

}  // namespace

// Maps each byte to the character of the same number, so 0xE9 becomes é. The length is passed
// along, so a zero byte does not cut the text short.
QString latin(const std::string& s) {
    return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

// Reads the strings as UTF-8, unlike latin above; text with accents must go through the function
// that matches its encoding.
QStringList arguments(const std::vector<std::string>& args) {
    QStringList out;
    for (const std::string& a : args)
        out << QString::fromStdString(a);
    return out;
}

// ---------------------------------------------------------------------------------------------

DigitBox::DigitBox(int low, int high, QWidget* parent)
    : QLineEdit(parent), low_(low), high_(high), value_(low) {
    setMaxLength(1);
    // Lets through any single digit, not just those in range, so that a wrong one reaches check
    // and gets its message. In a box for 1 to 2 a 7 can be typed but is then refused; a letter
    // cannot be typed at all.
    setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]?")), this));
    setAlignment(Qt::AlignCenter);
    setFixedWidth(fontMetrics().horizontalAdvance(QStringLiteral("00")) + 16);
    setText(QString::number(value_));
}

// Neither checks the range nor emits chosen, so a slot connected to chosen can call it without
// starting a loop.
void DigitBox::setValue(int v) {
    value_ = v;
    setText(QString::number(v));
}

// Takes over the typed digit or sends the user back to it. In a box for 1 to 2, "2" emits
// chosen(2) and returns true; "7" or an empty box shows the message, takes the focus back and
// returns false, with value_ unchanged.
bool DigitBox::check() {
    bool ok = false;
    const int v = text().toInt(&ok);
    if (ok && v >= low_ && v <= high_) {
        if (v != value_ || text() != QString::number(value_)) {
            value_ = v;
        }
        // Emitted for an unchanged value as well, so connected slots must bear being called again
        // with the same number.
        emit chosen(value_);
        return true;
    }
    // The message box takes the focus away; without the flag focusOutEvent would start another
    // check and show the message a second time.
    checking_ = true;
    ui::uzen1(QStringLiteral("Válasszon a felsoroltak közül (%1-%2)").arg(low_).arg(high_));
    checking_ = false;
    setFocus(Qt::OtherFocusReason);
    selectAll();
    return false;
}

// Tab is caught here because QWidget::event uses it for moving the focus before keyPressEvent
// would see it. Enter is treated alike, and Shift with either key goes backwards. The key counts
// as handled even when check refuses the value, which keeps the focus in the box.
bool DigitBox::event(QEvent* e) {
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        const bool tab = k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab;
        if ((tab || isEnter(k)) && !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            k->accept();
            if (check()) {
                if (k->key() == Qt::Key_Backtab || (k->modifiers() & Qt::ShiftModifier))
                    focusPreviousChild();
                else
                    focusNextChild();
            }
            return true;
        }
    }
    return QLineEdit::event(e);
}

void DigitBox::keyPressEvent(QKeyEvent* e) {
    // A typed digit takes the place of the one shown.
    if (e->text().size() == 1 && e->text().at(0).isDigit() && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        // With a maximum length of 1 the full box would refuse a further digit, so the text is
        // replaced as a whole.
        setText(e->text());
        // Full, it passes the focus on as Tab does, once the digit is accepted.
        ui::passOn(this);
        return;
    }
    QLineEdit::keyPressEvent(e);
}

void DigitBox::focusOutEvent(QFocusEvent* e) {
    QLineEdit::focusOutEvent(e);
    // Switching to another window or opening a popup menu does not count as leaving the box, and
    // neither does the box's own message.
    if (checking_ || e->reason() == Qt::ActiveWindowFocusReason || e->reason() == Qt::PopupFocusReason)
        return;
    // A click elsewhere: checked once the click has been delivered, unless the form closed.
    QTimer::singleShot(0, this, [this] {
        // Asked again at the time of the check, as the click may have closed the form or brought
        // the focus back. With this as the timer's context, nothing runs once the box is
        // destroyed.
        if (!checking_ && window()->isVisible() && !hasFocus())
            check();
    });
}

// ---------------------------------------------------------------------------------------------

MentPanel::MentPanel(db::Session& tables, Kind kind, const QString& title, QWidget* parent)
    : ui::Sform(parent, ui::Tables::shared(tables)), tables_(tables) {
    setModal(true);
    const bool backup = kind == Kind::backup;

    // The settings give the drive, the folder and the archiver.
    const std::string beall = store::withSeparator(path(ui::g().pakonyv)) + "beall.dbf";
    // The alias has to be free for the open below, which takes the table from the program folder
    // pakonyv.
    if (tables_.isOpen("beall"))
        tables_.close("beall");
    opened_ = ui::guarded([&] {
        db::Cursor& c = tables_.open(beall, db::OpenMode::Shared, "beall");
        // Without a record the members keep their initial values. The same goes for a stored drive
        // other than A: or B: and for an archiver number outside 1 to 4: a mentpr of 7 leaves vt_
        // as it was.
        if (!c.goTop())
            return;
        const QString drive = QString::fromStdString(c.text("meghajt")).trimmed().toUpper();
        if (drive == QLatin1String("A:") || drive == QLatin1String("B:"))
            vf_ = drive;
        vut_ = QString::fromStdString(c.text("mentm")).trimmed();
        const int pr = static_cast<int>(c.number("mentpr"));
        if (pr >= 1 && pr <= 4)
            vt_ = pr;
    });

    grid_ = new QGridLayout(this);
    grid_->setContentsMargins(18, 14, 18, 14);
    grid_->setHorizontalSpacing(10);
    grid_->setVerticalSpacing(10);
    // One filter object serves both text fields; as a child of the panel it lives as long as they
    // do.
    auto* moveOn = new EnterMovesOn(this);
    grid_->addWidget(ui::heading(title, this), nextRow_++, 0, 1, 3);

    // The medium.
    auto* mediumGroup = new QGroupBox(backup ? QStringLiteral("Mentés helye")
                                             : QStringLiteral("Honnan? (Lementett adatok helye): "),
                                      this);
    auto* mg = new QGridLayout(mediumGroup);
    mediumOptions_ = {new QRadioButton(QStringLiteral("1.  Floppy meghajtó"), mediumGroup),
                      new QRadioButton(QStringLiteral("2.  Merev lemez"), mediumGroup)};
    auto* mediumButtons = new QButtonGroup(this);
    for (int i = 0; i < 2; ++i) {
        // The options answer to the mouse only; from the keyboard the choice is made in the digit
        // box, which is why the tab order leaves them out.
        mediumOptions_[i]->setFocusPolicy(Qt::NoFocus);
        // The button id is the number shown in the caption, so idClicked can feed setMedium
        // directly: index 0 has id 1.
        mediumButtons->addButton(mediumOptions_[i], i + 1);
        mg->addWidget(mediumOptions_[i], i, 0);
    }
    // The drive stands beside the floppy option; it shows with the floppy medium only.
    driveBox_ = new QLineEdit(mediumGroup);
    driveBox_->setMaxLength(2);
    driveBox_->setValidator(new DriveValidator(driveBox_));
    driveBox_->setFixedWidth(driveBox_->fontMetrics().horizontalAdvance(QStringLiteral("MMM")) + 16);
    driveBox_->setText(vf_);
    driveBox_->installEventFilter(moveOn);
    mg->addWidget(driveBox_, 0, 1, Qt::AlignLeft);
    mediumBox_ = new DigitBox(1, 2, mediumGroup);
    mg->addWidget(mediumBox_, 0, 2, 2, 1, Qt::AlignVCenter | Qt::AlignRight);
    mg->setColumnStretch(1, 1);
    grid_->addWidget(mediumGroup, nextRow_++, 0, 1, 3);

    // The place: the floppy's own controls, or the path of the folder.
    place_ = new QStackedWidget(this);
    floppyPage_ = new QWidget(place_);
    auto* fl = new QHBoxLayout(floppyPage_);
    fl->setContentsMargins(0, 0, 0, 0);
    auto* folderPage = new QWidget(place_);
    auto* pl = new QHBoxLayout(folderPage);
    pl->setContentsMargins(0, 0, 0, 0);
    pl->addWidget(new ui::Szov(QStringLiteral("Mentés helye: (Útvonal)"), folderPage));
    pathBox_ = new QLineEdit(folderPage);
    pathBox_->setMaxLength(254);
    pathBox_->setMinimumWidth(pathBox_->fontMetrics().averageCharWidth() * 30 + 16);
    pathBox_->setText(vut_);
    pathBox_->installEventFilter(moveOn);
    pl->addWidget(pathBox_, 1);
    auto* pick = new ui::Ures(QStringLiteral("..."), folderPage);
    pick->setToolTip(QStringLiteral("Mentés helyének megadása"));
    pick->setEscAction([] {});
    pick->setAutoDefault(false);
    pick->setFixedWidth(pick->fontMetrics().horizontalAdvance(QStringLiteral("....")) + 20);
    pick_ = pick;
    pl->addWidget(pick_);
    // The order of the two pages matters: szinez3 picks index 0 for the floppy and 1 for the
    // folder.
    place_->addWidget(floppyPage_);
    place_->addWidget(folderPage);
    grid_->addWidget(place_, nextRow_++, 0, 1, 3);

    // The archiver.
    auto* archiverGroup = new QGroupBox(QStringLiteral("Tömörítő program"), this);
    auto* ag = new QGridLayout(archiverGroup);
    const QStringList captions{backup ? QStringLiteral("1.  Arj (csak 32 bit)") : QStringLiteral("1.  Arj"),
                               QStringLiteral("2.  Winrar"), QStringLiteral("3.  Winrar95"),
                               QStringLiteral("4.  7-Zip")};
    auto* archiverButtons = new QButtonGroup(this);
    for (int i = 0; i < 4; ++i) {
        archiverOptions_[i] = new QRadioButton(captions[i], archiverGroup);
        archiverOptions_[i]->setFocusPolicy(Qt::NoFocus);
        archiverButtons->addButton(archiverOptions_[i], i + 1);
        ag->addWidget(archiverOptions_[i], i, 0);
    }
    archiverBox_ = new DigitBox(1, 4, archiverGroup);
    ag->addWidget(archiverBox_, 0, 1, 4, 1, Qt::AlignVCenter | Qt::AlignRight);
    ag->setColumnStretch(0, 1);
    grid_->addWidget(archiverGroup, nextRow_++, 0, 1, 3);

    auto* notice = new ui::Kisszov(
        QStringLiteral("Mentés csak akkor lehetséges, ha a mentendő adatokkal senki nem dolgozik!"), this);
    notice->setStyleSheet(QStringLiteral("color: #b00000;"));
    grid_->addWidget(notice, nextRow_++, 0, 1, 3);

    connect(mediumButtons, &QButtonGroup::idClicked, this, &MentPanel::setMedium);
    connect(archiverButtons, &QButtonGroup::idClicked, this, &MentPanel::setArchiver);
    connect(mediumBox_, &DigitBox::chosen, this, &MentPanel::setMedium);
    connect(archiverBox_, &DigitBox::chosen, this, &MentPanel::setArchiver);
    connect(driveBox_, &QLineEdit::editingFinished, this, [this] {
        // vf_ takes only a complete "A:" or "B:"; after anything else the box goes back to the
        // last good drive.
        QString d = driveBox_->text();
        if (d.size() == 1)
            d += QLatin1Char(':');
        if (d == QLatin1String("A:") || d == QLatin1String("B:"))
            vf_ = d;
        driveBox_->setText(vf_);
    });
    // textEdited comes from typing only, not from setText, so adding the colon does not call this
    // again. Typing "a" therefore shows "A:" at once.
    connect(driveBox_, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (t.size() == 1)
            driveBox_->setText(t + QLatin1Char(':'));
    });
    ui::passOnWhenFull(driveBox_);
    // textChanged also fires on setText, so a folder picked in choosePath reaches vut_ just like a
    // typed one.
    connect(pathBox_, &QLineEdit::textChanged, this, [this](const QString& t) { vut_ = t; });
    connect(pick_, &QPushButton::clicked, this, &MentPanel::choosePath);

    // One chain serves both media: Qt passes over hidden widgets, so the drive box drops out for
    // the folder, and the path and its button drop out for the floppy.
    setTabOrder(mediumBox_, driveBox_);
    setTabOrder(driveBox_, pathBox_);
    setTabOrder(pathBox_, pick_);
    setTabOrder(pick_, archiverBox_);
    // setValue emits nothing, so the marks and the visible page are set by the two calls that
    // follow.
    mediumBox_->setValue(vm_);
    archiverBox_->setValue(vt_);
    szinez3();
    szinez4();
    mediumBox_->setFocus();
}

MentPanel::~MentPanel() = default;

QString MentPanel::folderText() const {
    return vut_;
}

// Reached from a click on an option as well as from the digit box; writing the value back keeps
// the box right after a click.
void MentPanel::setMedium(int v) {
    vm_ = v;
    mediumBox_->setValue(v);
    szinez3();
}

void MentPanel::setArchiver(int v) {
    vt_ = v;
    archiverBox_->setValue(v);
    szinez4();
}

// Besides the marks it decides which place page and whether the drive box is seen, so it has to
// run after each change of vm_.
void MentPanel::szinez3() {
    for (int i = 0; i < 2; ++i)
        mark(mediumOptions_[i], vm_ == i + 1);
    place_->setCurrentIndex(vm_ == 1 ? 0 : 1);
    driveBox_->setVisible(vm_ == 1);
}

void MentPanel::szinez4() {
    for (int i = 0; i < 4; ++i)
        mark(archiverOptions_[i], vt_ == i + 1);
}

void MentPanel::choosePath() {
    // A path without a local form opens the picker with an empty start folder.
    const QString start = platform::localPath(vut_.trimmed()).value_or(QString());
    const QString chosen = platform::chooseFolder(this, start, QStringLiteral("Mentés helye:"));
    // An empty answer from the picker leaves the path as it was.
    if (!chosen.trimmed().isEmpty())
        pathBox_->setText(chosen);
    pathBox_->setFocus();
}

// Gives nullopt only for an empty folder text, after telling the user. A drive or path that leads
// to no local folder still comes back, with its shown text but an empty path, so the caller must
// look at path and exists before using it.
std::optional<MentPanel::Location> MentPanel::location(const QString& emptyMessage) {
    Location loc;
    std::optional<QString> local;
    if (vm_ == 1) {
        loc.shown = vf_;
        local = platform::driveFolder(vf_.at(0));
    } else {
        loc.shown = vut_.trimmed();
        if (loc.shown.isEmpty()) {
            ui::uzen1(emptyMessage);
            pathBox_->setFocus();
            return std::nullopt;
        }
        // One closing separator is dropped, so "D:\ment\" is shown as "D:\ment"; a text of a
        // single character is kept, since "/" alone is the root.
        if (loc.shown.size() > 1 && (loc.shown.endsWith(QLatin1Char('\\')) || loc.shown.endsWith(QLatin1Char('/'))))
            loc.shown.chop(1);
        // A relative result is completed below: "ment" with pakonyv "/prog" becomes "/prog/ment".
        local = platform::localPath(loc.shown);
        // A relative folder is taken from the program folder, where the archiver runs.
        if (local)
            local = QDir::cleanPath(QDir(ui::g().pakonyv).absoluteFilePath(*local));
    }
    if (local) {
        loc.path = *local;
        if (loc.path.size() > 1 && loc.path.endsWith(QLatin1Char('/')))
            loc.path.chop(1);
        // A plain file of that name does not count as an existing location.
        loc.exists = QFileInfo(loc.path).isDir();
    }
    return loc;
}

// Runs the chosen archiver in folder, with the form disabled so that it takes no clicks meanwhile.
// It shows no message itself; the caller has to judge from the returned Run whether the program
// started and succeeded.
platform::Run MentPanel::runArchiver(const std::vector<std::string>& args, const QString& folder) {
    setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const platform::Run run =
        platform::runToEnd(QString::fromLatin1(store::archiver(vt_).program), arguments(args), folder);
    // Override cursors are stacked in Qt, so each one set needs its own restore, or the wait
    // cursor would stay.
    QApplication::restoreOverrideCursor();
    setEnabled(true);
    return run;
}

}  // namespace store::forms
