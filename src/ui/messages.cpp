/*
 * Turns a request such as uzen12 or uzen22h into a Message and hands it to whichever
 * MessageService is in force, which blocks until it has an answer. The default service builds a
 * modal Uzen for each message; a ScriptedMessages takes its place while it lives and answers from
 * a queue. Questions also leave their answer in g().pvissza, where callers can read it later. An
 * Uzen is sized twice: roughly in its constructor, then exactly on first showing, once its fonts
 * are final.
 */
#include "ui/messages.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/windowhints.h"
#include "ui/controls.h"
#include "ui/globals.h"
#include "ui/pictures.h"

namespace ui {

// Decides three things together: which buttons the dialog has, whether its answer counts, and
// whether a scripted answer is consumed.
bool isQuestion(MessageKind kind) {
    return kind == MessageKind::uzen22i || kind == MessageKind::uzen22h ||
           kind == MessageKind::uzen23h;
}

const char* kindName(MessageKind kind) {
    switch (kind) {
    case MessageKind::uzen1: return "uzen1";
    case MessageKind::uzen12: return "uzen12";
    case MessageKind::uzen13: return "uzen13";
    case MessageKind::uzen22i: return "uzen22i";
    case MessageKind::uzen22h: return "uzen22h";
    case MessageKind::uzen23h: return "uzen23h";
    case MessageKind::hiba: return "hiba";
    }
    return "";
}

// ---------------------------------------------------------------------------------------------
// The service

namespace {

class DialogService : public MessageService {
public:
    // An open modal dialog is preferred as parent over the active window, so that the message
    // stands above the dialog that raised it. exec() blocks, and the answer is read while the
    // dialog still exists.
    bool show(const Message& message) override {
        QWidget* parent = QApplication::activeModalWidget();
        if (!parent)
            parent = QApplication::activeWindow();
        Uzen dialog(message.kind, message.lines, parent);
        dialog.exec();
        return dialog.answer();
    }
};

// Null stands for the real dialogs. The pointer is not owned.
MessageService*& current() {
    static MessageService* service = nullptr;
    return service;
}

}  // namespace

// The choice is made afresh on each call, so a replacement takes effect from the next message.
MessageService& messageService() {
    static DialogService real;
    return current() ? *current() : real;
}

// The service must outlive its time in force, since only its address is kept.
void setMessageService(MessageService* service) {
    current() = service;
}

// Remembers the service it displaces, so scripts can nest. They must then be destroyed in reverse
// order, or a destructor would put back a service that is already gone.
ScriptedMessages::ScriptedMessages() : previous_(current()) {
    setMessageService(this);
}

ScriptedMessages::~ScriptedMessages() {
    setMessageService(previous_);
}

ScriptedMessages& ScriptedMessages::answer(bool yes) {
    answers_.push_back(yes);
    return *this;
}

// With the single answer yes queued, a uzen1 returns false and leaves the queue alone, the next
// uzen22i takes the yes, and a uzen22h after it gets no and raises unscripted_ to 1. All three are
// in seen_.
bool ScriptedMessages::show(const Message& message) {
    seen_.push_back(message);
    if (!isQuestion(message.kind))
        return false;
    if (answers_.empty()) {
        ++unscripted_;
        return false;
    }
    const bool yes = answers_.front();
    answers_.pop_front();
    return yes;
}

// Empties the script and the record but stays in force.
void ScriptedMessages::clear() {
    answers_.clear();
    seen_.clear();
    unscripted_ = 0;
}

// ---------------------------------------------------------------------------------------------
// The dialogs

namespace {

// The result is dropped and pvissza keeps the answer of the last question.
void tell(MessageKind kind, QStringList lines) {
    messageService().show(Message{kind, std::move(lines)});
}

// Setting pvissza here makes it hold for any service, including one that never opens an Uzen.
bool ask(MessageKind kind, QStringList lines) {
    const bool yes = messageService().show(Message{kind, std::move(lines)});
    g().pvissza = yes;
    return yes;
}

}  // namespace

void uzen1(const QString& szoveg) {
    tell(MessageKind::uzen1, {szoveg});
}

void uzen12(const QString& szoveg, const QString& szoveg2) {
    tell(MessageKind::uzen12, {szoveg, szoveg2});
}

void uzen13(const QString& szoveg, const QString& szoveg2, const QString& szoveg3) {
    tell(MessageKind::uzen13, {szoveg, szoveg2, szoveg3});
}

bool uzen22i(const QString& szoveg1, const QString& szoveg2) {
    return ask(MessageKind::uzen22i, {szoveg1, szoveg2});
}

bool uzen22h(const QString& szoveg1, const QString& szoveg2) {
    return ask(MessageKind::uzen22h, {szoveg1, szoveg2});
}

bool uzen23h(const QString& szoveg1, const QString& szoveg2, const QString& szoveg3) {
    return ask(MessageKind::uzen23h, {szoveg1, szoveg2, szoveg3});
}

// ---------------------------------------------------------------------------------------------
// The real dialog

namespace {

int linesOf(MessageKind kind) {
    switch (kind) {
    case MessageKind::uzen1: return 1;
    case MessageKind::uzen12:
    case MessageKind::uzen22i:
    case MessageKind::uzen22h: return 2;
    case MessageKind::uzen13:
    case MessageKind::uzen23h:
    case MessageKind::hiba: return 3;
    }
    return 1;
}

Picture pictureOf(MessageKind kind) {
    if (kind == MessageKind::hiba)
        return Picture::hiba;
    return isQuestion(kind) ? Picture::kerd : Picture::misc02;
}

// A line of the dialog: shows its text but never takes the focus or an edit.
QLabel* makeLineField(QWidget* parent, const QString& text) {
    auto* field = new QLabel(parent);
    field->setTextFormat(Qt::PlainText);
    field->setTextInteractionFlags(Qt::NoTextInteraction);
    field->setFocusPolicy(Qt::NoFocus);
    field->setWordWrap(true);
    field->setText(text);
    return field;
}

// The width the lines take: the longest line whole, as far as room lets the dialog widen; a
// longer line wraps within it.
int linesWidth(const std::vector<QLabel*>& fields, int room) {
    // The fields must not be empty, and the first one's font stands for all of them.
    const QFontMetrics fm = fields.front()->fontMetrics();
    // Short texts still ask for 40 average characters, and the result never falls below 20,
    // however small room is. With an average of 7 pixels, a 500 pixel line in a room of 400 gives
    // 400, and in a room of 100 gives 140.
    int longest = fm.averageCharWidth() * 40;
    for (const QLabel* f : fields)
        longest = std::max(longest, fm.horizontalAdvance(f->text()) + 2);
    return std::max(fm.averageCharWidth() * 20, std::min(longest, room));
}

}  // namespace

MessageFrame messageFrame(Sform& dialog, Picture pictureKind) {
    dialog.setRebuildsMenuOnClose(false);
    dialog.setModal(true);
    dialog.setWindowModality(Qt::ApplicationModal);
    platform::withoutWindowButtons(&dialog);

    MessageFrame frame{new QVBoxLayout(&dialog), new QHBoxLayout};
    auto* pictureLabel = new QLabel(&dialog);
    pictureLabel->setObjectName(QStringLiteral("picture"));
    // Painted large and shown at a fixed size, so that the window scale enlarges it cleanly.
    pictureLabel->setPixmap(picture(pictureKind, 96));
    pictureLabel->setScaledContents(true);
    pictureLabel->setFixedSize(40, 40);
    frame.body->addWidget(pictureLabel, 0, Qt::AlignTop);
    frame.outer->addLayout(frame.body);
    return frame;
}

Uzen::Uzen(MessageKind kind, const QStringList& lines, QWidget* parent)
    : Sform(parent, Tables::none(), LoadStep::none), kind_(kind) {
    const MessageFrame frame = messageFrame(*this, pictureOf(kind));
    QVBoxLayout* outer = frame.outer;
    QHBoxLayout* body = frame.body;
    auto* column = new QVBoxLayout;
    const int n = linesOf(kind);
    // The kind fixes the number of fields: missing lines become empty ones and surplus lines are
    // dropped.
    for (int i = 0; i < n; ++i) {
        QLabel* field = makeLineField(this, i < lines.size() ? lines[i] : QString());
        fields_.push_back(field);
        column->addWidget(field);
    }
    // A first width, so that the window scale finds the dialog about as large as it will be.
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    const double f = g().nagyitas > 0 ? g().nagyitas : 1.0;
    // Room is in unscaled pixels, because the scale enlarges the dialog afterwards. A 1920 pixel
    // screen at 1.5 leaves 1280; less 40 for the picture and 6 times a font height of 16, that is
    // 1144.
    const int room = s ? int(s->availableGeometry().width() / f) - 40 - 6 * fontMetrics().height() : QWIDGETSIZE_MAX;
    const int width = linesWidth(fields_, room);
    for (QLabel* field : fields_) {
        field->setMinimumWidth(width);
        // An empty line keeps the height of a line.
        field->setMinimumHeight(field->fontMetrics().lineSpacing());
    }
    body->addLayout(column, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    if (isQuestion(kind)) {
        igen_ = new Ures(QStringLiteral("&Igen"), this);
        nem_ = new Ures(QStringLiteral("&Nem"), this);
        for (QPushButton* b : {igen_, nem_}) {
            b->setMinimumWidth(90);
            buttons->addWidget(b);
        }
        connect(igen_, &QPushButton::clicked, this, [this] { finish(true); });
        connect(nem_, &QPushButton::clicked, this, [this] { finish(false); });
        // Only uzen22i starts on yes; for the other questions a hasty Enter means no.
        QPushButton* first = kind == MessageKind::uzen22i ? igen_ : nem_;
        first->setDefault(true);
        first->setFocus();
    } else {
        ok_ = new QPushButton(QStringLiteral("OK"), this);
        ok_->setMinimumWidth(90);
        ok_->setDefault(true);
        buttons->addWidget(ok_);
        connect(ok_, &QPushButton::clicked, this, [this] { finish(true); });
        ok_->setFocus();
    }
    buttons->addStretch();
    outer->addLayout(buttons);
}

void Uzen::setVisible(bool visible) {
    if (visible && !fitted_) {
        // Set before the work, so that a nested call cannot repeat it. openingStep must come
        // before fitLines, which measures the fonts as they then are.
        fitted_ = true;
        openingStep();
        fitLines();
    }
    Sform::setVisible(visible);
}

// The lines measured again in the font the window scale gave them: as wide as the longest line,
// within what the screen leaves beside the picture and the margins, and as tall as their wrapping.
void Uzen::fitLines() {
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s || fields_.empty())
        return;
    // Brings the geometry up to date, since the next line subtracts real widths: a 500 pixel
    // dialog with 400 pixel lines has 100 beside them.
    layout()->activate();
    const int beside = width() - fields_.front()->width();
    const int frame = 2 * fontMetrics().height();
    const int width = linesWidth(fields_, s->availableGeometry().width() - frame - beside);
    for (QLabel* field : fields_) {
        field->setMinimumWidth(width);
        field->setMinimumHeight(field->heightForWidth(width));
    }
    // The old minimum would keep the dialog from shrinking. Centring comes last because it depends
    // on the final size.
    setMinimumSize(0, 0);
    layout()->invalidate();
    layout()->activate();
    adjustSize();
    centre();
}

int Uzen::lineCount() const {
    return static_cast<int>(fields_.size());
}

QLabel* Uzen::lineField(int i) const {
    return i >= 0 && i < lineCount() ? fields_[i] : nullptr;
}

// Every button and reject() end here. The answer is stored before done() ends exec(), as the
// caller reads it right afterwards. OK passes true, yet answer_ stays false for a plain message.
void Uzen::finish(bool yes) {
    answer_ = isQuestion(kind_) && yes;
    if (isQuestion(kind_))
        g().pvissza = answer_;
    done(yes ? QDialog::Accepted : QDialog::Rejected);
}

// Esc, from wherever the focus is, and every other way out that is not a button: no.
void Uzen::reject() {
    finish(false);
}

}  // namespace ui

