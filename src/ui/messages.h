// The six message dialogs and the error report, all shown through one replaceable service so
// that tests can see every message and answer every question.
#pragma once

#include <QString>
#include <QStringList>

#include <deque>
#include <vector>

#include "ui/forms.h"
#include "ui/pictures.h"

class QHBoxLayout;
class QVBoxLayout;
class QPushButton;
class QLabel;

namespace ui {

enum class MessageKind {
    uzen1,    // one line, "OK"
    uzen12,   // two lines, "OK"
    uzen13,   // three lines, "OK"
    uzen22i,  // two lines, "Igen" / "Nem", "Igen" has the focus
    uzen22h,  // two lines, "Igen" / "Nem", "Nem" has the focus
    uzen23h,  // three lines, "Igen" / "Nem", "Nem" has the focus
    hiba,     // the default error report: "OK"
};

bool isQuestion(MessageKind kind);
const char* kindName(MessageKind kind);

struct Message {
    MessageKind kind = MessageKind::uzen1;
    QStringList lines;
};

class MessageService {
public:
    virtual ~MessageService() = default;
    // Shows the message and returns when it has been dismissed; for a question, the answer.
    virtual bool show(const Message& message) = 0;
};

// The service in force: the real modal dialogs unless a test put its own in place.
MessageService& messageService();
// nullptr puts the real dialogs back.
void setMessageService(MessageService* service);

// For tests: records every message and answers the questions from a script, in order. It puts
// itself in force while it lives. A question that finds the script empty is answered no and
// counted, so a test can tell an unexpected question from an expected one.
class ScriptedMessages : public MessageService {
public:
    ScriptedMessages();
    ~ScriptedMessages() override;
    ScriptedMessages(const ScriptedMessages&) = delete;
    ScriptedMessages& operator=(const ScriptedMessages&) = delete;

    ScriptedMessages& answer(bool yes);
    bool show(const Message& message) override;

    const std::vector<Message>& seen() const { return seen_; }
    int unscripted() const { return unscripted_; }
    std::size_t answersLeft() const { return answers_.size(); }
    void clear();

private:
    MessageService* previous_;
    std::deque<bool> answers_;
    std::vector<Message> seen_;
    int unscripted_ = 0;
};

// The dialogs. Each takes exactly as many lines as it shows; an unused line is an empty text.
// The questions leave their answer in pvissza and also return it.
void uzen1(const QString& szoveg);
void uzen12(const QString& szoveg, const QString& szoveg2);
void uzen13(const QString& szoveg, const QString& szoveg2, const QString& szoveg3);
bool uzen22i(const QString& szoveg1, const QString& szoveg2);
bool uzen22h(const QString& szoveg1, const QString& szoveg2);
bool uzen23h(const QString& szoveg1, const QString& szoveg2, const QString& szoveg3);

// The window every dialog of this kind shares: modal, no close box, no menu rebuild when it closes,
// and a picture at the left of its body row. The body row stands in outer; the dialog fills both.
struct MessageFrame {
    QVBoxLayout* outer;
    QHBoxLayout* body;
};
MessageFrame messageFrame(Sform& dialog, Picture picture);

// The real dialog behind every kind. Modal, no close box; its lines stand in display-only fields
// that never take the focus, a picture beside them. Each line is shown whole: the dialog widens to
// its longest line as far as the screen allows, and a line longer than that wraps.
class Uzen : public Sform {
    Q_OBJECT
public:
    Uzen(MessageKind kind, const QStringList& lines, QWidget* parent = nullptr);

    MessageKind kind() const { return kind_; }
    int lineCount() const;
    QLabel* lineField(int i) const;
    QPushButton* okButton() const { return ok_; }      // message dialogs and the error report
    QPushButton* igenButton() const { return igen_; }  // questions
    QPushButton* nemButton() const { return nem_; }
    bool answer() const { return answer_; }

    void setVisible(bool visible) override;

public slots:
    void reject() override;

private:
    void finish(bool yes);
    void fitLines();

    MessageKind kind_;
    std::vector<QLabel*> fields_;
    QPushButton* ok_ = nullptr;
    QPushButton* igen_ = nullptr;
    QPushButton* nem_ = nullptr;
    bool answer_ = false;
    bool fitted_ = false;
};

}  // namespace ui
