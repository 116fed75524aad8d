/*
 * Builds the filter panel and moves its contents to and from a Szures. The four code bounds are
 * held in arrays indexed by Bound, where a lower bound is directly followed by its upper one, and
 * the code relies on this to copy a lower bound upwards. Leaving a code runs lookUp, a choice from
 * its list runs chosen, and leaving a date runs the event filter. A click on a status box goes
 * through setStatusBox, so the panel and the filter share one pair rule. The owner reads the
 * result with values; nothing here applies a filter to a table.
 */
#include "register/szurespanel.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "db/db.h"
#include "ui/controls.h"
#include "ui/env.h"
#include "ui/globals.h"
#include "ui/messages.h"
#include "ui/picker.h"

namespace reg {

namespace {

// Only trailing blanks are padding in a stored field; leading ones belong to the value and are
// kept.
QString rtrimmed(const std::string& s) {
    std::size_t n = s.size();
    while (n > 0 && s[n - 1] == ' ')
        --n;
    return QString::fromStdString(s.substr(0, n));
}

// Both name lists follow the order of Bound, since the constructor indexes them with the same b.
const char* const kCodeNames[] = {"bkod1", "bkod2", "ukod1", "ukod2"};
const char* const kNameNames[] = {"btipus1", "btipus2", "unev1", "unev2"};

}  // namespace

QString dateShown(const db::Date& d) {
    return d.empty() ? QString() : QString::fromStdString(d.text());
}

// Three outcomes: a box holding nothing but the mask's dots gives an empty date, a real date gives
// that date, and anything unreadable or impossible, such as 2023.02.30, gives nullopt. The event
// filter complains only about the last.
std::optional<db::Date> dateOf(const QLineEdit* e) {
    if (QString(e->text()).remove(u'.').trimmed().isEmpty())
        return db::Date{};
    auto d = db::Date::parse(e->text().toStdString());
    if (d && !d->valid())
        return std::nullopt;
    return d;
}

SzuresPanel::SzuresPanel(db::Session& tables, bool statuses, QWidget* parent)
    : QFrame(parent), tables_(tables), statuses_(statuses) {
    setFrameShape(QFrame::StyledPanel);
    auto* outer = new QVBoxLayout(this);
    auto* title = new ui::Szov(QStringLiteral("SZŰRÉS"), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    outer->addWidget(title);

    auto* ranges = new QGridLayout;
    outer->addLayout(ranges);
    auto label = [&](const QString& t, int row) { ranges->addWidget(new ui::Szov(t, this), row, 0); };
    auto dash = [&](int row) { ranges->addWidget(new ui::Szov(QStringLiteral("-"), this), row, 3); };
    auto edit = [&](const char* name, int width) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setFixedWidth(width);
        return e;
    };
    label(QStringLiteral("Sorszám:"), 0);
    label(QStringLiteral("Dátum:"), 1);
    label(QStringLiteral("Bevallás:"), 2);
    label(QStringLiteral("Ügyfél:"), 3);
    // The first pass makes the lower bounds in column 1, the second the upper bounds in column 4,
    // with the dash between them in column 3.
    for (int i = 0; i < 2; ++i) {
        const int col = i == 0 ? 1 : 4;
        sszam_[i] = edit(i == 0 ? "sszam1" : "sszam2", 70);
        sszam_[i]->setMaxLength(7);
        sszam_[i]->setValidator(new QIntValidator(0, 9999999, sszam_[i]));
        ranges->addWidget(sszam_[i], 0, col);
        datum_[i] = edit(i == 0 ? "datum1" : "datum2", 90);
        datum_[i]->setInputMask(QStringLiteral("9999.99.99"));
        ranges->addWidget(datum_[i], 1, col);
        datum_[i]->installEventFilter(this);
    }
    // The hint is created before the code fields because each of them is handed the pointer,
    // although it is laid out below them.
    f3_ = new ui::F3(this);
    // The column comes from the parity of b and the row from its half: b = 2 is the lower client
    // bound in row 3, column 1, and b = 3 the upper one in row 3, column 4.
    for (int b = 0; b < 4; ++b) {
        const int col = b % 2 == 0 ? 1 : 4;
        const int row = b < 2 ? 2 : 3;
        const bool client = b >= 2;
        auto* f = new ui::CodeField(this);
        f->setObjectName(QLatin1String(kCodeNames[b]));
        f->setFixedWidth(client ? 45 : 90);
        f->setMaxLength(client ? 3 : 10);
        f->setList(client ? QStringLiteral("gyugyfel") : QStringLiteral("gybevall"));
        f->setLookup(tables_, client ? "ugyfel" : "bevall", client ? "ukod" : "bkod");
        f->setHint(f3_);
        f->setCheck([this, b] { lookUp(Bound(b)); });
        code_[b] = f;
        name_[b] = new ui::Leir(this);
        name_[b]->setObjectName(QLatin1String(kNameNames[b]));
        name_[b]->setFixedWidth(b < 2 ? 110 : 155);
        auto* cell = new QHBoxLayout;
        cell->setSpacing(4);
        cell->addWidget(code_[b]);
        cell->addWidget(name_[b]);
        cell->addStretch();
        ranges->addLayout(cell, row, col, 1, 2);
        f->copy(client ? "unev" : "btipus", name_[b]);
        connect(f, &ui::CodeField::picked, this, [this, b] { chosen(Bound(b)); });
    }
    for (int i = 0; i < 2; ++i)
        for (QLineEdit* e : {sszam_[i], datum_[i]})
            ui::passOnWhenFull(e);
    for (QLineEdit* f : code_)
        ui::passOnWhenFull(f);
    // Each bound passes on to the following one after a choice. The last one has no follower until
    // setAfterClient names it.
    for (int b = 0; b < 3; ++b)
        static_cast<ui::CodeField*>(code_[b])->setNext(code_[b + 1]);
    ranges->setColumnStretch(6, 1);
    for (int row = 0; row < 4; ++row)
        dash(row);
    // The hint keeps its room while hidden, so the status boxes below don't jump when it comes and
    // goes.
    QSizePolicy keep = f3_->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    f3_->setSizePolicy(keep);
    outer->addWidget(f3_);

    if (statuses_) {
        auto* grid = new QGridLayout;
        grid->setHorizontalSpacing(6);
        grid->setVerticalSpacing(2);
        outer->addLayout(grid);
        for (int i = 0; i < kStatusPairs; ++i) {
            const StatusPair& p = statusPairs()[i];
            // Two pairs share a grid row, each taking four columns: i = 5 gives row 2, starting at
            // column 4. With nine pairs the last row holds one.
            const int row = i / 2, col = (i % 2) * 4;
            auto box = [&](const char* name, const QString& caption, int c) {
                auto* b = new QCheckBox(caption, this);
                b->setObjectName(QLatin1String(name));
                b->setChecked(true);
                b->setFocusPolicy(Qt::NoFocus);
                grid->addWidget(b, row, c);
                return b;
            };
            yes_[i] = box(p.yesName, p.yesCaption, col);
            grid->addWidget(new ui::Kisszov(QStringLiteral("vagy"), this), row, col + 1);
            no_[i] = box(p.noName, p.noCaption, col + 2);
            grid->setColumnMinimumWidth(col + 3, 14);
            // clicked fires for the user alone, not for setChecked. So setValues and the ticking
            // of a partner don't run the pair rule again.
            connect(yes_[i], &QCheckBox::clicked, this, [this, i](bool on) { statusClicked(i, true, on); });
            connect(no_[i], &QCheckBox::clicked, this, [this, i](bool on) { statusClicked(i, false, on); });
        }
    }
    outer->addStretch();

    QWidget::setTabOrder(sszam_[0], sszam_[1]);
    QWidget::setTabOrder(sszam_[1], datum_[0]);
    QWidget::setTabOrder(datum_[0], datum_[1]);
    QWidget::setTabOrder(datum_[1], code_[0]);
    for (int b = 0; b < 3; ++b)
        QWidget::setTabOrder(code_[b], code_[b + 1]);
}

QLineEdit* SzuresPanel::field(const QString& name) const {
    return findChild<QLineEdit*>(name);
}

// Null when no box has that name, which is so for every status box on a panel built without
// statuses.
QCheckBox* SzuresPanel::box(const QString& name) const {
    return findChild<QCheckBox*>(name);
}

// The whole state is read afresh from the widgets at each call. A blank code comes back as blanks
// of full width, so untouched bounds compare equal to the defaults.
Szures SzuresPanel::values() const {
    Szures s;
    s.sszam1 = sszam_[0]->text().toInt();
    s.sszam2 = sszam_[1]->text().toInt();
    s.datum1 = dateOf(datum_[0]).value_or(db::Date{});
    s.datum2 = dateOf(datum_[1]).value_or(db::Date{});
    // A blank bound is the field's width of blanks, as the defaults hold it.
    auto code = [this](Bound b) {
        const QString t = code_[b]->text();
        return t.trimmed().isEmpty() ? QString(code_[b]->maxLength(), u' ') : t;
    };
    s.bkod1 = code(bkod1);
    s.bkod2 = code(bkod2);
    s.ukod1 = code(ukod1);
    s.ukod2 = code(ukod2);
    s.btipus1 = name_[bkod1]->text();
    s.btipus2 = name_[bkod2]->text();
    s.unev1 = name_[ukod1]->text();
    s.unev2 = name_[ukod2]->text();
    for (int i = 0; i < kStatusPairs; ++i) {
        // Without statuses the box pointers are null. The test of statuses_ comes first, so they
        // aren't followed and both sides count as ticked, which restricts nothing.
        s.yes[i] = !statuses_ || yes_[i]->isChecked();
        s.no[i] = !statuses_ || no_[i]->isChecked();
    }
    return s;
}

void SzuresPanel::setValues(const Szures& s) {
    sszam_[0]->setText(QString::number(s.sszam1));
    sszam_[1]->setText(QString::number(s.sszam2));
    datum_[0]->setText(dateShown(s.datum1));
    datum_[1]->setText(dateShown(s.datum2));
    // The blank lower bounds show as empty fields, which type as the user expects.
    const QString codes[] = {s.bkod1, s.bkod2, s.ukod1, s.ukod2};
    const QString names[] = {s.btipus1, s.btipus2, s.unev1, s.unev2};
    for (int b = 0; b < 4; ++b) {
        code_[b]->setText(codes[b].trimmed().isEmpty() ? QString() : codes[b]);
        name_[b]->setText(names[b]);
    }
    if (statuses_)
        for (int i = 0; i < kStatusPairs; ++i) {
            yes_[i]->setChecked(s.yes[i]);
            no_[i]->setChecked(s.no[i]);
        }
}

// The boxes already show the click, so a temporary Szures is filled from them for this pair only
// and given to the shared rule. When it reports a forced tick, the box that wasn't clicked is the
// one to tick.
void SzuresPanel::statusClicked(int pair, bool yesBox, bool ticked) {
    Szures s;
    s.yes[pair] = yes_[pair]->isChecked();
    s.no[pair] = no_[pair]->isChecked();
    if (setStatusBox(s, pair, yesBox, ticked)) {
        (yesBox ? no_ : yes_)[pair]->setChecked(true);
        update();
    }
}

// Fills in the name that belongs to the typed code. An unknown code clears the name but leaves the
// code standing, without a message; a blank code returns before any table is touched.
void SzuresPanel::lookUp(Bound b) {
    const QString code = code_[b]->text();
    if (code.trimmed().isEmpty())
        return;
    const bool client = b == ukod1 || b == ukod2;
    ui::guarded([&] {
        db::Cursor& t = tables_.cursor(client ? "ugyfel" : "bevall");
        const char* key = client ? "ukod" : "bkod";
        const char* name = client ? "unev" : "btipus";
        const QString trimmedCode = QString(code).remove(QRegularExpression(QStringLiteral(" +$")));
        // If the table already stands on this code and the name is shown, there is nothing to do.
        // This also keeps a later visit to an unchanged lower bound from overwriting an upper
        // bound the user has since altered.
        if (!t.eof() && rtrimmed(t.text(key)) == trimmedCode && rtrimmed(t.text(name)) == name_[b]->text())
            return;
        if (t.seek(code.toStdString())) {
            name_[b]->setText(rtrimmed(t.text(name)));
            if (copiesLower_ && (b == bkod1 || b == ukod1)) {
                // b + 1 is the upper bound of the same kind: bkod1 leads to bkod2, ukod1 to ukod2.
                code_[b + 1]->setText(code);
                name_[b + 1]->setText(name_[b]->text());
            }
        } else {
            name_[b]->clear();
        }
    });
}

// A choice in a bound's picker has put the code and its name into the bound; a lower bound's
// choice is the upper bound's too.
void SzuresPanel::chosen(Bound b) {
    if (copiesLower_ && (b == bkod1 || b == ukod1)) {
        code_[b + 1]->setText(code_[b]->text());
        name_[b + 1]->setText(name_[b]->text());
    }
}

void SzuresPanel::setAfterClient(QWidget* w) {
    afterClient_ = w;
    static_cast<ui::CodeField*>(code_[ukod2])->setNext(w);
}

// True as soon as one of the four fields reports an open list.
bool SzuresPanel::valaszt() const {
    for (QLineEdit* e : code_)
        if (static_cast<ui::CodeField*>(e)->valaszt())
            return true;
    return false;
}

void SzuresPanel::pick(QLineEdit* bound) {
    ui::g().billkod = 27;
    static_cast<ui::CodeField*>(bound)->valasztas();
}

bool SzuresPanel::eventFilter(QObject* watched, QEvent* event) {
    auto* e = qobject_cast<QLineEdit*>(watched);
    // Leaving a date checks it each time; a window that merely loses the keyboard (a message
    // box over it) is not a leaving.
    if (e && event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // A blank date passes, because dateOf returns an empty date for it and not nullopt. After
        // a bad one the focus is put back, and the event still goes on to the base class.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && !dateOf(e)) {
            ui::uzen1(QStringLiteral("Hibás dátum!"));
            e->setFocus();
        }
    }
    return QFrame::eventFilter(watched, event);
}

}  // namespace reg
