/*
 * Runs the dialog in which the user picks a company and tax year and enters it. Keys in the code
 * field lead to acceptCode, which finds the company in the list and enables belep_; a disabled
 * belep_ therefore also marks a code not yet accepted, and the year field tests it on gaining
 * focus. The belep method hands code, year and vid_ to company::belep, and the outcome decides
 * whether the form stays. The flags tovabb_, valaszt_ and closing_ keep the focus handlers from
 * pulling the focus back at the wrong moment.
 */
#include "company/cegvalt.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>

#include "company/figyel.h"
#include "company/helyreall.h"
#include "company/hooks.h"
#include "db/db.h"
#include "ui/ending.h"
#include "store/forms/paths.h"
#include "ui/controls.h"
#include "ui/env.h"
#include "ui/globals.h"
#include "ui/messages.h"
#include "ui/pictures.h"

namespace company {

namespace {

// The count starts at 0, so an empty or half-filled box is still valid input: n = 3 gives
// [0-9]{0,3}. Missing digits are dealt with by the form.
QRegularExpressionValidator* digits(int n, QObject* parent) {
    return new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(n)), parent);
}

// Shift is not tested, so Shift+Tab passes as plain and callers that care must check Shift
// themselves.
bool plainKey(const QKeyEvent* k) {
    return !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

// Focus changes the user makes inside the form, as opposed to windows coming and going.
bool movedByUser(Qt::FocusReason reason) {
    // The form's own setFocus calls use Tab or Other reasons and pass this test too, which is why
    // callers also look at the form's flags.
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && reason != Qt::NoFocusReason;
}

}  // namespace

// The company code: three digits; its keys decide whether the code is accepted and whether the
// focus may leave it.
class CodeField : public QLineEdit {
public:
    CodeField(Cegvalt* form) : QLineEdit(form), form_(form) {
        setMaxLength(3);
        setValidator(digits(3, this));
    }

protected:
    bool event(QEvent* e) override {
        // Tab accepts the code like Enter; it would otherwise move the focus before any key handling.
        if (e->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(e);
            if (k->key() == Qt::Key_Tab && plainKey(k) && !(k->modifiers() & Qt::ShiftModifier)) {
                // Returning true keeps Qt from moving the focus, so a refused code leaves the
                // cursor here. Shift+Tab takes the normal route backwards.
                form_->acceptCode(Cegvalt::Move::next);
                return true;
            }
        }
        return QLineEdit::event(e);
    }

    void keyPressEvent(QKeyEvent* k) override {
        // Shortcuts such as Ctrl+V go straight to the line edit: tovabb_ stays as it was, and
        // pasting three digits does not count as a third digit.
        if (!plainKey(k)) {
            QLineEdit::keyPressEvent(k);
            return;
        }
        switch (k->key()) {
        case Qt::Key_Escape:
            form_->kilep();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Down:
            form_->acceptCode(Cegvalt::Move::next);
            return;
        case Qt::Key_Up:
            form_->acceptCode(Cegvalt::Move::previous);
            return;
        case Qt::Key_F1:
            form_->picker();
            return;
        case Qt::Key_Right:
        case Qt::Key_Left:
        case Qt::Key_End:
        case Qt::Key_Home:
        case Qt::Key_Backspace:
            // From here codeFocusOut refuses to let the focus go until the code is accepted or
            // another key is typed.
            form_->tovabb_ = false;
            QLineEdit::keyPressEvent(k);
            return;
        default: {
            // Only a key that really changed the text may move on: "00" plus 7 gives "007" and
            // leaves the field, while a fourth digit is rejected and changes nothing.
            form_->tovabb_ = true;
            const QString before = text();
            QLineEdit::keyPressEvent(k);
            if (!k->text().isEmpty() && text() != before && text().size() == maxLength())
                form_->thirdDigit();
        }
        }
    }

    void focusInEvent(QFocusEvent* e) override {
        QLineEdit::focusInEvent(e);
        form_->codeFocusIn();
    }

    void focusOutEvent(QFocusEvent* e) override {
        QLineEdit::focusOutEvent(e);
        form_->codeFocusOut(e->reason());
    }

private:
    Cegvalt* form_;
};

// The tax year: four digits, not tested for range.
class YearField : public QLineEdit {
public:
    YearField(Cegvalt* form) : QLineEdit(form), form_(form) {
        setMaxLength(4);
        setValidator(digits(4, this));
    }

protected:
    void keyPressEvent(QKeyEvent* k) override {
        if (plainKey(k) && k->key() == Qt::Key_Escape) {
            form_->kilep();
            return;
        }
        if (plainKey(k) && (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)) {
            focusNextChild();
            return;
        }
        // The cursor must also stand at the end: typing 9 after "201" moves on, but inserting 0
        // into "219" to make "2019" does not.
        const QString before = text();
        QLineEdit::keyPressEvent(k);
        // A box filled to its last character passes the focus on by itself.
        if (!k->text().isEmpty() && text() != before && text().size() == maxLength() &&
            cursorPosition() == maxLength())
            focusNextChild();
    }

    void focusInEvent(QFocusEvent* e) override {
        QLineEdit::focusInEvent(e);
        // Deferred to the event loop because a mouse press places the cursor after the focus
        // arrives and would undo the selection. By then yearFocusIn may have sent the focus back,
        // hence the hasFocus test.
        QTimer::singleShot(0, this, [this] {
            if (hasFocus())
                selectAll();
        });
        form_->yearFocusIn(e->reason());
    }

private:
    Cegvalt* form_;
};

Cegvalt::Cegvalt(db::Session& tables, QWidget* mainWindow)
    : ui::Kep(mainWindow, ui::Tables::shared(tables)), tables_(tables), mainWindow_(mainWindow) {
    // The title bar gets no close button, so the user leaves through the form's buttons or Escape.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 20, 28, 18);
    column->setSpacing(10);

    column->addWidget(ui::heading(QStringLiteral("Cég és könyvelési év kiválasztása"), this));
    column->addWidget(new ui::Kekvonal(this));

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);
    code_ = new CodeField(this);
    code_->setFixedWidth(code_->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 14);
    name_ = new ui::Leir(this);
    name_->setMinimumWidth(name_->fontMetrics().averageCharWidth() * 62);
    year_ = new YearField(this);
    year_->setFixedWidth(year_->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 14);
    hint_ = new ui::F3(this);
    hint_->setText2(QStringLiteral("- Cégek keresése"));
    grid->addWidget(new ui::Szov(QStringLiteral("Cég:"), this), 0, 0);
    grid->addWidget(code_, 0, 1);
    grid->addWidget(name_, 0, 2);
    grid->addWidget(new ui::Szov(QStringLiteral("Adóév:"), this), 1, 0);
    grid->addWidget(year_, 1, 1);
    grid->addWidget(hint_, 1, 2, Qt::AlignLeft);
    grid->setColumnStretch(2, 1);
    column->addLayout(grid);
    column->addSpacing(6);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    belep_ = new ui::Ures(QStringLiteral("&Belép"), this);
    belep_->setMinimumWidth(120);
    // Stays off until showCompany has filled in a company.
    belep_->setEnabled(false);
    kilep_ = new ui::Ures(QStringLiteral("&Kilép a programból"), this);
    kilep_->setIcon(ui::icon(ui::Picture::close));
    kilep_->setMinimumWidth(160);
    buttons->addWidget(belep_);
    buttons->addWidget(kilep_);
    buttons->addStretch();
    column->addLayout(buttons);

    column->addWidget(new ui::Vonal(this));
    auto* tools = new QHBoxLayout;
    repair_ = new ui::Ures(QStringLiteral("Sérült állomány helyreállítása"), this);
    figyel_ = new ui::Ures(kFigyelBe, this);
    for (QPushButton* b : {repair_, figyel_}) {
        // Without focus of their own, these buttons can be clicked while the code is half typed
        // and codeFocusOut does not fire. With autoDefault off, Enter cannot press them either.
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoDefault(false);
        tools->addWidget(b);
    }
    column->addLayout(tools);

    setTabOrder(code_, year_);
    setTabOrder(year_, belep_);
    setTabOrder(belep_, kilep_);

    connect(belep_, &QPushButton::clicked, this, &Cegvalt::belep);
    connect(kilep_, &QPushButton::clicked, this, &Cegvalt::kilep);
    connect(repair_, &QPushButton::clicked, this, &Cegvalt::repair);
    connect(figyel_, &QPushButton::clicked, this, &Cegvalt::figyelToggle);
}

QLineEdit* Cegvalt::codeField() const {
    return code_;
}

QLineEdit* Cegvalt::yearField() const {
    return year_;
}

QString Cegvalt::vckod() const {
    return code_->text();
}

int Cegvalt::vev() const {
    // Empty text and "0000" both give 0, which belep treats as no year.
    return year_->text().trimmed().toInt();
}

bool Cegvalt::openForm() {
    ui::Globals& g = ui::g();
    // Lowered again in closingStep.
    g.menutilt = true;
    const std::optional<bool> on = figyel(tables_);
    if (!on)
        return false;
    figyel_->setText(figyelCaption(*on));
    // cegny returns at once if the list is already open, so everything is closed first to get it
    // freshly opened from the program folder.
    tables_.closeAll();
    tables_.closeContainer();
    store::forms::makeCurrent(g.pakonyv);
    if (!cegny(tables_))
        return false;

    db::Cursor& ceg = tables_.cursor("ceg");
    // A default that showCompany may replace: with pev 2019, a company whose aktev is 2018 shows
    // 2018, and one with aktev 0 shows 2019.
    year_->setText(QString::number(g.pev));
    if (!g.pvkod.trimmed().isEmpty() && findCompany(ceg, g.pvkod)) {
        showCompany(ceg);
    } else {
        clearCompany();
        code_->clear();
    }
    show();
    activateWindow();
    code_->setFocus(Qt::OtherFocusReason);
    return true;
}

// Opens the list again if something closed it meanwhile. The pointer is good only while that table
// stays open, so fetch it anew after calls that work on tables_.
db::Cursor* Cegvalt::list() {
    if (!cegny(tables_))
        return nullptr;
    return &tables_.cursor("ceg");
}

// The list must already stand on the company's row. Besides the display, this fixes the vid_ that
// belep later passes on.
void Cegvalt::showCompany(db::Cursor& ceg) {
    code_->setText(fieldText(ceg, "ckod"));
    vcnev_ = fieldText(ceg, "cnev");
    name_->setText(vcnev_);
    // Shows a long name from its beginning.
    name_->setCursorPosition(0);
    belep_->setEnabled(true);
    year_->setText(QString::number(offeredYear(ceg)));
    vid_ = fieldText(ceg, "aktid");
}

// The year and vid_ keep their old values; with belep_ disabled they wait for the next
// showCompany.
void Cegvalt::clearCompany() {
    vcnev_.clear();
    name_->clear();
    belep_->setEnabled(false);
}

// Pads the code to three digits, so "7" is looked up as "007". On false a message has been shown
// and the focus is back in the code field; a list that cannot be opened ends the same way as an
// unknown code.
bool Cegvalt::acceptCode(Move move) {
    QString code = code_->text().trimmed();
    if (code.isEmpty()) {
        ui::uzen1(QStringLiteral("Adja meg az ügyfél kódját!"));
        clearCompany();
        code_->setFocus(Qt::OtherFocusReason);
        return false;
    }
    code = code.rightJustified(3, QLatin1Char('0'));
    code_->setText(code);
    db::Cursor* ceg = list();
    if (!ceg || !findCompany(*ceg, code)) {
        ui::uzen1(kNincsCeg);
        clearCompany();
        code_->setFocus(Qt::OtherFocusReason);
        return false;
    }
    showCompany(*ceg);
    // Must be set before the focus moves, or codeFocusOut would pull it back. Since showCompany
    // has enabled belep_, yearFocusIn does not accept the code a second time.
    tovabb_ = true;
    switch (move) {
    case Move::next:
        year_->setFocus(Qt::TabFocusReason);
        break;
    case Move::previous:
        focusNextPrevChild(false);
        break;
    // Used by yearFocusIn, when the focus is already where it belongs.
    case Move::stay:
        break;
    }
    return true;
}

// Does no lookup itself. Disabling belep_ makes yearFocusIn call acceptCode as the focus arrives,
// which also covers overtyping a code accepted earlier.
void Cegvalt::thirdDigit() {
    sorveg_ = true;
    belep_->setEnabled(false);
    hint_->hide();
    year_->setFocus(Qt::TabFocusReason);
}

void Cegvalt::picker() {
    const auto& gyugyf = hooks().gyugyf;
    if (!gyugyf)
        return;
    db::Cursor* ceg = list();
    if (!ceg)
        return;
    ui::Globals& g = ui::g();
    // Preset so that closing the picker without a choice counts as none; only 13 after the call is
    // taken as a selection.
    g.billkod = 27;
    // Keeps codeFocusOut quiet while the picker has the focus. It is reset on an exception too,
    // otherwise that check would stay off.
    valaszt_ = true;
    QString chosen;
    try {
        chosen = gyugyf(tables_, code_->text().trimmed().rightJustified(3, QLatin1Char('0')), false);
    } catch (...) {
        valaszt_ = false;
        throw;
    }
    valaszt_ = false;
    // The picker worked on the same tables, so the earlier pointer is not reused.
    ceg = list();
    if (g.billkod != 13 || !ceg || !findCompany(*ceg, chosen)) {
        code_->setFocus(Qt::OtherFocusReason);
        return;
    }
    showCompany(*ceg);
    tovabb_ = true;
    hint_->hide();
    year_->setFocus(Qt::TabFocusReason);
}

void Cegvalt::codeFocusIn() {
    // A field that is entered and left untouched lets the focus go freely.
    tovabb_ = true;
    sorveg_ = false;
    hint_->show();
}

void Cegvalt::codeFocusOut(Qt::FocusReason reason) {
    hint_->hide();
    if (valaszt_ || closing_ || tovabb_ || !movedByUser(reason))
        return;
    // Moved in the field without accepting it: it must be accepted before the focus may leave.
    belep_->setEnabled(false);
    code_->setFocus(Qt::OtherFocusReason);
}

// Reached by mouse click as well as by key, so an unaccepted code is checked whichever way the
// user gets to the year.
void Cegvalt::yearFocusIn(Qt::FocusReason reason) {
    if (!belep_->isEnabled() && !closing_ && movedByUser(reason))
        acceptCode(Move::stay);
}

void Cegvalt::belep() {
    if (closing_)
        return;
    // Without a year there is no data folder to name: a blank year would make "999 0".
    if (vev() <= 0) {
        ui::uzen1(QStringLiteral("Adja meg az adóévet!"));
        year_->setFocus(Qt::OtherFocusReason);
        return;
    }
    lastEntry_ = company::belep(tables_, mainWindow_, this, vckod(), vev(), vid_);
    switch (lastEntry_.outcome) {
    case EntryOutcome::NoSuchCompany:
    case EntryOutcome::Declined:
    case EntryOutcome::Failed:
        // The entry's own windows may have taken the activation.
        activateWindow();
        code_->setFocus(Qt::OtherFocusReason);
        break;
    case EntryOutcome::Entered:
    case EntryOutcome::EnteredWithoutList: {
        ui::allbe(tables_);
        // closing_ goes up before done, so focus changes while the form disappears no longer start
        // an acceptance. The reindex offer comes after done and stands over the main window;
        // EnteredWithoutList never gets one, as offersReindex requires Entered.
        const Entry entry = lastEntry_;
        closing_ = true;
        done(QDialog::Accepted);
        if (entry.offersReindex())
            reindexOffer(tables_, mainWindow_);
        break;
    }
    case EntryOutcome::ProgramEnded:
        // The end of the program is already under way, so the form only hides and does not call
        // endProgram.
        closing_ = true;
        hide();
        break;
    }
}

void Cegvalt::kilep() {
    if (closing_)
        return;
    // Makes a second call return at once, for instance when reject arrives while the form is
    // closing.
    closing_ = true;
    done(QDialog::Rejected);
    ui::endProgram();
}

// Qt's own ways of dismissing a dialog, such as Escape on a button, thus also end the program.
void Cegvalt::reject() {
    kilep();
}

void Cegvalt::closingStep() {
    // After a successful entry these tables are already closed, hence the tests.
    if (tables_.isOpen("ceg"))
        tables_.close("ceg");
    if (tables_.isOpen("beall"))
        tables_.close("beall");
    ui::g().menutilt = false;
    ui::Kep::closingStep();
}

void Cegvalt::figyelToggle() {
    // An empty result leaves the caption as it was.
    if (const std::optional<bool> now = figyelValt(tables_))
        figyel_->setText(figyelCaption(*now));
}

void Cegvalt::repair() {
    // On true the form goes away as it does for ProgramEnded: hidden, with closing_ blocking
    // further actions. On false it stays open for another try.
    if (helyreallit(tables_, vckod(), vev())) {
        closing_ = true;
        hide();
    }
}

}  // namespace company
