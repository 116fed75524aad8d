/*
 * Edits one tax return of the register, new or existing, in a modal form with its own set of open
 * tables. build lays out the controls, then nyit fills them from the record, and only after that
 * does loaded() allow tkbforg to show the form. While the user works, the event filter looks codes
 * up as fields are left, and tilt marks the form as changed. mentesClick collects the controls
 * into b_, hands it to mentes with the tax-type list and, on success, turns the form read-only. A
 * linked return opens as another Tkbforg on top, and its serial comes back as the return value.
 */
#include "register/tkbforg.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QUrl>
#include <QVBoxLayout>

#include "store/forms/paths.h"
#include "ui/controls.h"
#include "ui/env.h"
#include "ui/globals.h"
#include "ui/messages.h"
#include "ui/picker.h"

namespace sf = store::forms;

namespace reg {

namespace {

// The hook lives inside a function, so it exists at first use even if that comes early in
// start-up. While it is empty, showPrint keeps both print buttons hidden.
PrintHook& printHook() {
    static PrintHook hook;
    return hook;
}

const QString kNincsSor = QStringLiteral("A bevallás nincs a nyilvántartásban (sorszám: %1).");

QString dateText(const db::Date& d) {
    return d.empty() ? QString() : QString::fromStdString(d.text());
}

db::Date dateOf(const QLineEdit* box) {
    // An impossible date counts as none: the save asks for a date instead of storing garbage.
    auto d = db::Date::parse(box->text().toStdString());
    return d && d->valid() ? *d : db::Date{};
}

// Blank or unreadable text gives 0, which the callers take to mean that no return is linked.
int serialOf(const QLineEdit* box) {
    return box->text().trimmed().toInt();
}

// The part after the semicolon makes a blank the filler of the mask, so an unfilled date shows
// spaces between its dots.
QLineEdit* dateBox(QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setInputMask(QStringLiteral("9999.99.99; "));
    e->setFixedWidth(90);
    return e;
}

// Without a positive width the layout decides how wide the box is.
QLineEdit* textBox(int maxLength, QWidget* parent, int width = -1) {
    auto* e = new QLineEdit(parent);
    e->setMaxLength(maxLength);
    if (width > 0)
        e->setFixedWidth(width);
    return e;
}

// Six characters and the upper limit 999999 go together; change one and the other has to follow.
QLineEdit* serialBox(QWidget* parent) {
    auto* e = textBox(6, parent, 70);
    e->setValidator(new QIntValidator(0, 999999, e));
    return e;
}

// A button the keyboard passes over.
ui::Ures* sideButton(const QString& caption, QWidget* parent) {
    auto* b = new ui::Ures(caption, parent);
    b->setFocusPolicy(Qt::ClickFocus);
    b->setAutoDefault(false);
    return b;
}

QWidget* captionPair(const QString& text, const QString& small, QWidget* parent) {
    auto* w = new QWidget(parent);
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(new ui::Szov(text, w));
    v->addWidget(new ui::Kisszov(small, w));
    return w;
}

}  // namespace

// An open form notices a new hook the next time it calls showPrint; the click handlers test it
// again for themselves.
void setPrintHook(PrintHook hook) {
    printHook() = std::move(hook);
}

// The tax-type list as the grid shows it: one column, the names.
class AdonemModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;
    // The rows are swapped between the begin and end calls, as views need. A reset also drops the
    // view's current row, so refreshList sets one again.
    void reset(std::vector<AdonemSor> rows) {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
    }
    const std::vector<AdonemSor>& rows() const { return rows_; }
    // The list is flat, so an index that is itself a row has no children.
    int rowCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : int(rows_.size()); }
    int columnCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : 1; }
    QVariant data(const QModelIndex& i, int role) const override {
        if (role == Qt::DisplayRole && i.isValid())
            return rows_[i.row()].annev;
        return {};
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        if (role == Qt::DisplayRole && o == Qt::Horizontal)
            return QStringLiteral("Adónemek");
        return {};
    }

private:
    std::vector<AdonemSor> rows_;
};

// The controls must exist before nyit writes into them, and the tables must be open before it
// reads. If opening fails, the error is reported and loaded_ stays false, so tkbforg returns
// without showing the form.
Tkbforg::Tkbforg(const Nyitas& n, QWidget* parent) : ui::Kep(parent, ui::Tables::own()) {
    setRebuildsMenuOnClose(false);
    setSmallScaleSize(837);
    build();
    try {
        openRecordTables(*session(), sf::path(ui::g().pkonyv));
        list_ = std::make_unique<AdonemLista>(*session(), sf::path(ui::g().pakonyv));
    } catch (const std::exception& e) {
        ui::reportError(e);
        return;
    }
    model_->reset({});
    nyit(n);
}

// Covers a form destroyed without passing through done, for example one whose loading failed; done
// does the same for a form that is closed.
Tkbforg::~Tkbforg() {
    if (session() && session()->inTransaction())
        session()->rollback();
}

// The later passes over all buttons and line edits find only what has been created so far, so new
// controls belong above them. Showing and hiding isn't settled here but in nyit and nyugtaall.
void Tkbforg::build() {
    auto* root = new QVBoxLayout(this);

    // The return itself.
    auto* top = new QGridLayout;
    top->addWidget(new ui::Szov(QStringLiteral("Sorszám:"), this), 0, 0);
    sszam_ = new ui::Leir(this);
    sszam_->setFixedWidth(70);
    top->addWidget(sszam_, 0, 1);
    top->addWidget(new ui::Szov(QStringLiteral("Dátum:"), this), 0, 2, Qt::AlignRight);
    datum_ = dateBox(this);
    top->addWidget(datum_, 0, 3);
    f3_ = new ui::F3(this);
    top->addWidget(f3_, 0, 4, Qt::AlignRight);
    top->addWidget(new ui::Szov(QStringLiteral("Ügyfél:"), this), 1, 0);
    ukod_ = textBox(3, this, 50);
    top->addWidget(ukod_, 1, 1);
    unev_ = new ui::Leir(this);
    top->addWidget(unev_, 1, 2, 1, 3);
    top->addWidget(new ui::Szov(QStringLiteral("Bevallás:"), this), 2, 0);
    bkod_ = textBox(10, this, 100);
    top->addWidget(bkod_, 2, 1);
    btipus_ = new ui::Leir(this);
    top->addWidget(btipus_, 2, 2, 1, 3);
    top->addWidget(new ui::Szov(QStringLiteral("Megnevezés:"), this), 3, 0);
    megn_ = textBox(100, this);
    top->addWidget(megn_, 3, 1, 1, 4);
    top->addWidget(new ui::Szov(QStringLiteral("Igazoló kód:"), this), 4, 0);
    igaz_ = textBox(100, this);
    top->addWidget(igaz_, 4, 1, 1, 4);
    top->setColumnStretch(4, 1);
    root->addLayout(top);
    root->addWidget(new ui::Kekvonal(this));

    // The statuses with the rows that follow them, and the tax types beside them.
    auto* middle = new QHBoxLayout;
    auto* statusBox = new QWidget(this);
    auto* st = new QGridLayout(statusBox);
    st->setContentsMargins(0, 0, 0, 0);
    st->setVerticalSpacing(3);
    st->addWidget(new ui::Kisszov(QStringLiteral("Nyomja meg a nyomógombot!"), this), 0, 0, 1, 2);
    st->addWidget(new ui::Szov(QStringLiteral("Dátum"), this), 0, 2);
    st->addWidget(new ui::Szov(QStringLiteral("Ügyintéző"), this), 0, 3, 1, 2);
    int row = 1;
    // Puts a full-width row below the current status and advances row, so the following status
    // lands underneath it.
    auto extra = [&](QWidget* w) {
        st->addWidget(w, row++, 0, 1, 5);
        return w;
    };
    auto rowWidget = [&]() {
        auto* w = new QWidget(this);
        auto* h = new QHBoxLayout(w);
        h->setContentsMargins(20, 0, 0, 0);
        return std::pair{w, h};
    };
    for (int i = 0; i < kStatusCount; ++i) {
        const StatusDef& d = statuses()[i];
        if (i == ny)
            st->addWidget(captionPair(d.label, QStringLiteral("(nullás nyilatkozat)"), this), row, 0);
        else
            st->addWidget(new ui::Szov(d.label, this), row, 0);
        StatusRow& s = status_[i];
        s.toggle = new QPushButton(QStringLiteral("–"), this);
        s.toggle->setCheckable(true);
        s.toggle->setFixedSize(28, 24);
        s.toggle->setFocusPolicy(Qt::ClickFocus);
        s.toggle->setAutoDefault(false);
        s.datum = dateBox(this);
        s.ukod = textBox(3, this, 50);
        s.unev = new ui::Leir(this);
        s.unev->setMinimumWidth(160);
        // The boxes of an unticked status keep their room, so the columns stand still.
        for (QWidget* w : {static_cast<QWidget*>(s.datum), static_cast<QWidget*>(s.ukod), static_cast<QWidget*>(s.unev)}) {
            QSizePolicy p = w->sizePolicy();
            p.setRetainSizeWhenHidden(true);
            w->setSizePolicy(p);
        }
        st->addWidget(s.toggle, row, 1);
        st->addWidget(s.datum, row, 2);
        st->addWidget(s.ukod, row, 3);
        st->addWidget(s.unev, row, 4);
        ++row;
        // These two statuses have the same kind of row, a path with a search and a view button.
        // bev decides which set of members receives the widgets.
        if (i == kesz || i == nyugta) {
            auto [w, h] = rowWidget();
            const bool bev = i == kesz;
            h->addWidget(captionPair(bev ? QStringLiteral("Mentett bevallás:") : QStringLiteral("Mentett nyugta fájl:"),
                                     QStringLiteral("(elérési úttal)"), w));
            QLineEdit* path = textBox(254, w);
            path->setMinimumWidth(260);
            h->addWidget(path, 1);
            auto* keres = sideButton(QStringLiteral("Keres"), w);
            auto* megnez = sideButton(QStringLiteral("Megnéz"), w);
            h->addWidget(keres);
            h->addWidget(megnez);
            (bev ? bevment_ : nyment_) = path;
            (bev ? bevmentKeres_ : nymentKeres_) = keres;
            (bev ? bevmentMegnez_ : nymentMegnez_) = megnez;
            (bev ? bevmentRow_ : nymentRow_) = extra(w);
        } else if (i == elk) {
            auto [w, h] = rowWidget();
            h->addWidget(new ui::Szov(QStringLiteral("M2M érkeztetési azonosító:"), w));
            m2m_ = textBox(30, w, 240);
            h->addWidget(m2m_);
            h->addStretch();
            m2mRow_ = extra(w);
        } else if (i == javit) {
            auto [w, h] = rowWidget();
            h->addWidget(new ui::Szov(QStringLiteral("Javító bevallás sorszáma:"), w));
            kovsszam_ = serialBox(w);
            h->addWidget(kovsszam_);
            kovKeres_ = sideButton(QStringLiteral("Keres"), w);
            h->addWidget(kovKeres_);
            valasz_ = sideButton(QStringLiteral("Javító bevallás elkészítése"), w);
            h->addWidget(valasz_);
            h->addStretch();
            kovRow_ = extra(w);
        }
    }
    {
        // This row depends on no status. nyit hides it and it appears again when the return
        // corrects another one.
        auto [w, h] = rowWidget();
        h->setContentsMargins(0, 4, 0, 0);
        h->addWidget(new ui::Szov(QStringLiteral("A javított bevallás sorszáma:"), w));
        elsszam_ = serialBox(w);
        h->addWidget(elsszam_);
        elsMegnez_ = sideButton(QStringLiteral("Megnéz"), w);
        h->addWidget(elsMegnez_);
        h->addStretch();
        elsRow_ = extra(w);
    }
    st->setRowStretch(row, 1);
    // Room for the widest row that follows a status, so that ticking one does not widen the form.
    statusBox->ensurePolished();
    // Measured now, while every extra row is still visible; after nyugtaall has hidden some of
    // them the hint would come out smaller.
    statusBox->setMinimumWidth(statusBox->minimumSizeHint().width());
    middle->addWidget(statusBox, 3);

    auto* right = new QVBoxLayout;
    auto* grid = new ui::Grid(this);
    model_ = new AdonemModel(grid);
    grid->setModel(model_);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->horizontalHeader()->show();
    grid->setHeaderHeight(24);
    grid->setRowHeights(22);
    grid->verticalHeader()->hide();
    grid->setMinimumWidth(250);
    adonemek_ = grid;
    right->addWidget(grid, 1);
    auto* uj = sideButton(QStringLiteral("Új adónem kiválasztása"), this);
    auto* torol = sideButton(QStringLiteral("Adónem törlése"), this);
    uj->setEscAction([] {});
    torol->setEscAction([] {});
    ujAdonem_ = uj;
    adonemTorles_ = torol;
    right->addWidget(uj);
    right->addWidget(torol);
    middle->addLayout(right, 2);
    root->addLayout(middle, 1);
    root->addWidget(new ui::Kekvonal(this));

    auto* remark = new QHBoxLayout;
    remark->addWidget(new ui::Szov(QStringLiteral("Megjegyzés:"), this), 0, Qt::AlignTop);
    megj_ = new QPlainTextEdit(this);
    megj_->setTabChangesFocus(true);
    megj_->setFixedHeight(56);
    remark->addWidget(megj_, 1);
    root->addLayout(remark);

    auto* buttons = new QHBoxLayout;
    mentesFrame_ = new QFrame(this);
    static_cast<QFrame*>(mentesFrame_)->setFrameShape(QFrame::StyledPanel);
    auto* mf = new QHBoxLayout(mentesFrame_);
    mf->setContentsMargins(2, 2, 2, 2);
    mentes_ = new ui::Mentes(mentesFrame_);
    mf->addWidget(mentes_);
    buttons->addWidget(mentesFrame_);
    nyomtatas_ = new ui::Ures(QStringLiteral("&Nyomtatás"), this);
    // K belongs to "Kilép".
    nyomkep_ = new ui::Ures(QStringLiteral("Nyom.ké&p"), this);
    buttons->addWidget(nyomtatas_);
    buttons->addWidget(nyomkep_);
    buttons->addStretch();
    kilep_ = new ui::Kilep(this);
    buttons->addWidget(kilep_);
    root->addLayout(buttons);
    // In a dialog an auto-default button can be pressed by Return in a field, while here Return
    // moves on to the next field.
    for (QPushButton* b : findChildren<QPushButton*>())
        b->setAutoDefault(false);

    // What marks the form changed, and what each control does.
    for (QLineEdit* e : findChildren<QLineEdit*>())
        if (!e->isReadOnly())
            connect(e, &QLineEdit::textEdited, this, [this] { tilt(); });
    // textChanged also fires when feltolt loads the remark, so having the focus is what tells
    // typing from loading.
    connect(megj_, &QPlainTextEdit::textChanged, this, [this] {
        if (megj_->hasFocus())
            tilt();
    });
    for (QLineEdit* e : {ukod_, bkod_, kovsszam_, elsszam_, megn_, igaz_, bevment_, nyment_, m2m_, datum_})
        e->installEventFilter(this);
    for (int i = 0; i < kStatusCount; ++i) {
        StatusRow& s = status_[i];
        s.ukod->installEventFilter(this);
        s.datum->installEventFilter(this);
        s.toggle->installEventFilter(this);
        // setText sends the cursor to the end, so its place is saved and put back; otherwise
        // typing in the middle of a code would jump. setText doesn't emit textEdited, so the
        // handler isn't called again.
        connect(s.ukod, &QLineEdit::textEdited, this, [e = s.ukod] {
            const int at = e->cursorPosition();
            e->setText(e->text().toUpper());
            e->setCursorPosition(at);
        });
        // Runs for clicks only. feltolt ticks the buttons with setChecked, so loaded dates and
        // clerks aren't replaced by today's.
        connect(s.toggle, &QPushButton::clicked, this, [this, i](bool on) {
            setStatus(i, on);
            tilt();
        });
    }
    megj_->installEventFilter(this);
    adonemek_->installEventFilter(this);
    connect(bevmentKeres_, &QPushButton::clicked, this, [this] { keres(true); });
    connect(nymentKeres_, &QPushButton::clicked, this, [this] { keres(false); });
    connect(bevmentMegnez_, &QPushButton::clicked, this, [this] { megnez(bevment_->text()); });
    connect(nymentMegnez_, &QPushButton::clicked, this, [this] { megnez(nyment_->text()); });
    connect(kovKeres_, &QPushButton::clicked, this, [this] { kovKeresClick(); });
    connect(valasz_, &QPushButton::clicked, this, [this] { valaszClick(); });
    connect(elsMegnez_, &QPushButton::clicked, this, [this] { elsMegnezClick(); });
    connect(ujAdonem_, &QPushButton::clicked, this, [this] { ujAdonemClick(); });
    connect(adonemTorles_, &QPushButton::clicked, this, [this] { adonemTorlesClick(); });
    connect(mentes_, &QPushButton::clicked, this, [this] { mentesClick(); });
    connect(kilep_, &QPushButton::clicked, this, [this] { kilepClick(); });
    connect(nyomtatas_, &QPushButton::clicked, this, [this] {
        if (printHook())
            printHook()(*this, false);
    });
    connect(nyomkep_, &QPushButton::clicked, this, [this] {
        if (printHook())
            printHook()(*this, true);
    });

    // The code, serial and date boxes move on once full.
    for (QLineEdit* e : {datum_, ukod_, bkod_, kovsszam_, elsszam_})
        ui::passOnWhenFull(e);
    // The status boxes also move on when full, just as the main fields do.
    for (StatusRow& s : status_) {
        ui::passOnWhenFull(s.datum);
        ui::passOnWhenFull(s.ukod);
    }

    setTabOrder(datum_, ukod_);
    setTabOrder(ukod_, bkod_);
    setTabOrder(bkod_, megn_);
    setTabOrder(megn_, igaz_);
}

// Three ways in. A new return starts with today's date, an existing one is loaded by n.kkdd, and a
// new return opened from another copies its client and type from n.elozo first. Every early return
// leaves loaded_ false.
void Tkbforg::nyit(const Nyitas& n) {
    db::Session& s = *session();
    besszam_ = n.kkdd;
    lista_ = n.lista;
    hely_ = n.hely;
    elsRow_->hide();
    try {
        if (n.lista && n.uj) {
            // The link to the corrected return is set even if that return isn't found below; in
            // that case the other fields just stay empty.
            b_.elsszam = n.elozo;
            elsRow_->show();
            elsMegnez_->setEnabled(false);
            // The earlier return is read through "bforg1", so "bforg" isn't moved by it.
            db::Cursor& other = s.cursor("bforg1");
            if (findReturn(other, n.elozo)) {
                ukod_->setText(fieldText(other, "ukod"));
                unev_->setText(fieldText(other, "ubnev"));
                bkod_->setText(fieldText(other, "bkod"));
                megn_->setText(fieldText(other, "megn"));
                btipus_->setText(findReturnType(s, bkod_->text()) ? fieldText(s.cursor("bevall"), "btipus")
                                                                   : QString());
                list_->fillFromReturn(n.elozo);
                // With the copied codes remembered as already checked, leaving the client field
                // looks nothing up, and leaving the return type doesn't replace the copied megn_
                // text.
                lastUkod_ = ukod_->text();
                lastBkod_ = bkod_->text();
            }
        }
        // A form opened from another one gets a yellow background, which tells it from the one
        // beneath.
        if (n.lista) {
            QPalette p = palette();
            p.setColor(QPalette::Window, QColor(255, 255, 128));
            setPalette(p);
            setAutoFillBackground(true);
        }

        ui::Globals& g = ui::g();
        // The preset clerk is checked once per form. Its name is kept in vpunev_ for setStatus; a
        // code that isn't in the clerk table is cleared from the globals, so statuses are then
        // ticked without a clerk.
        if (!g.pukod.trimmed().isEmpty()) {
            if (findClerk(s, g.pukod))
                vpunev_ = fieldText(s.cursor("ugyint"), "ugyintnev");
            else
                g.pukod.clear();
        }

        if (n.uj) {
            ujrek_ = true;
            b_.ujrek = true;
            datum_->setText(dateText(db::Date::today()));
            db::Cursor& kodok = s.cursor("kodok");
            // An empty "kodok" table gives serial 1. The number is shown again from b after the
            // save, so the one here is only what the form starts with.
            sszam_->setText(QString::number(kodok.goTop() ? int(kodok.number("fsszam")) : 1));
            showPrint(false);
        } else {
            // findReturn also places "bforg" on the row, which feltolt relies on.
            if (!findReturn(s.cursor("bforg"), n.kkdd)) {
                ui::uzen1(kNincsSor.arg(n.kkdd));
                return;
            }
            ujrek_ = false;
            feltolt();
            // Date, client and type of an existing return can't be edited here; a new one leaves
            // them open until it is saved.
            datum_->setEnabled(false);
            ukod_->setEnabled(false);
            bkod_->setEnabled(false);
            showPrint(true);
        }
        // feltolt doesn't write this box, so both branches get it from b_ here.
        elsszam_->setText(QString::number(b_.elsszam));
        refreshList();
    } catch (const std::exception& e) {
        ui::reportError(e);
        return;
    }
    // Needs the toggles and the kovsszam_ number in place, as it derives visibility and the button
    // caption from them.
    nyugtaall();
    if (n.lista && !n.uj)
        keptilt();
    // Set last, so that nothing done while filling the form counts as a change and the exit
    // question doesn't come up for an untouched return.
    vvalt_ = false;
    loaded_ = true;
}

// loadReturn gets no serial number, so the right row has to be current before this call.
// Everything shown afterwards comes from b_, apart from the tax types, which list_ fetches by the
// loaded serial.
void Tkbforg::feltolt() {
    db::Session& s = *session();
    loadReturn(s, b_);
    sszam_->setText(QString::number(b_.sszam));
    datum_->setText(dateText(b_.datum));
    ukod_->setText(b_.ukod);
    unev_->setText(b_.unev);
    bkod_->setText(b_.bkod);
    btipus_->setText(b_.btipus);
    megn_->setText(b_.megn);
    igaz_->setText(b_.igaz);
    nyment_->setText(b_.nyment);
    bevment_->setText(b_.bevment);
    kovsszam_->setText(QString::number(b_.kovsszam));
    megj_->setPlainText(b_.megj);
    m2m_->setText(b_.m2m);
    lastUkod_ = b_.ukod;
    lastBkod_ = b_.bkod;
    for (int i = 0; i < kStatusCount; ++i) {
        const StatusValue& v = b_.status[i];
        StatusRow& r = status_[i];
        r.toggle->setChecked(v.on);
        r.toggle->setText(v.on ? QStringLiteral("✓") : QStringLiteral("–"));
        r.datum->setText(dateText(v.dat));
        r.ukod->setText(v.ukod);
        r.unev->setText(v.unev);
        // A clerk code without a name isn't remembered as checked, so leaving its field looks it
        // up once more.
        lastClerk_[i] = v.unev.isEmpty() ? QString() : v.ukod;
    }
    if (b_.elsszam > 0)
        elsRow_->show();
    list_->fillFromReturn(b_.sszam);
}

QLineEdit* Tkbforg::unevField() const {
    return unev_;
}

QLineEdit* Tkbforg::btipusField() const {
    return btipus_;
}

// The four statuses with a row below them; for the others the result is null, which the caller has
// to test.
QWidget* Tkbforg::extraRow(int status) const {
    switch (status) {
    case kesz: return bevmentRow_;
    case elk: return m2mRow_;
    case nyugta: return nymentRow_;
    case javit: return kovRow_;
    default: return nullptr;
    }
}

// Writes into b_ itself and returns a reference to it. Members without a control, such as
// kovsszam0 and elsszam0, keep what was there before, and what the save changes in the result is
// seen in b_ too.
Bevallas& Tkbforg::collect() {
    Bevallas& b = b_;
    b.sszam = sszam_->text().toInt();
    b.datum = dateOf(datum_);
    b.ukod = ukod_->text();
    b.unev = unev_->text();
    b.bkod = bkod_->text();
    b.btipus = btipus_->text();
    b.megn = megn_->text();
    b.igaz = igaz_->text();
    b.megj = megj_->toPlainText();
    b.m2m = m2m_->text();
    b.bevment = bevment_->text().trimmed();
    b.nyment = nyment_->text().trimmed();
    b.kovsszam = serialOf(kovsszam_);
    b.elsszam = serialOf(elsszam_);
    b.ujrek = ujrek_;
    for (int i = 0; i < kStatusCount; ++i) {
        const StatusRow& r = status_[i];
        StatusValue& v = b.status[i];
        v.on = r.toggle->isChecked();
        // An unticked status is stored without a date whatever its hidden box holds. Its clerk
        // boxes were emptied by setStatus when it was unticked.
        v.dat = v.on ? dateOf(r.datum) : db::Date{};
        v.ukod = r.ukod->text();
        v.unev = r.unev->text();
    }
    return b;
}

// Ticking fills in today's date and the preset clerk; unticking empties all three boxes. The old
// values aren't kept, so unticking and ticking again gives today's date and not the earlier one.
void Tkbforg::setStatus(int i, bool on) {
    StatusRow& r = status_[i];
    r.toggle->setChecked(on);
    r.toggle->setText(on ? QStringLiteral("✓") : QStringLiteral("–"));
    if (on) {
        r.datum->setText(dateText(db::Date::today()));
        r.ukod->setText(ui::g().pukod);
        r.unev->setText(vpunev_);
        // Remembering the preset code spares a look-up on leaving the field, because its name has
        // just been filled in from vpunev_.
        lastClerk_[i] = ui::g().pukod;
    } else {
        r.datum->setText(QString());
        r.ukod->clear();
        r.unev->clear();
        lastClerk_[i].clear();
    }
    nyugtaall();
    // Comes after nyugtaall, since the date box has to be visible before it can take the keyboard.
    if (on)
        r.datum->setFocus();
}

// Derives all visibility from the toggles, so it can be called at any time and as often as needed.
// It changes no values.
void Tkbforg::nyugtaall() {
    for (int i = 0; i < kStatusCount; ++i) {
        const StatusRow& r = status_[i];
        const bool on = r.toggle->isChecked();
        r.datum->setVisible(on);
        r.ukod->setVisible(on);
        r.unev->setVisible(on);
        if (QWidget* w = extraRow(i))
            w->setVisible(on);
    }
    // The caption tells what valaszClick will do: with serial 120 in the box it opens that return,
    // with 0 or a blank it starts a new one.
    valasz_->setText(serialOf(kovsszam_) > 0 ? QStringLiteral("Megnéz")
                                             : QStringLiteral("Javító bevallás elkészítése"));
}

// Asking for the buttons isn't enough; without a hook they stay hidden even when on is true.
void Tkbforg::showPrint(bool on) {
    const bool can = on && static_cast<bool>(printHook());
    nyomtatas_->setVisible(can);
    nyomkep_->setVisible(can);
}

// Print goes away with the first change and comes back after a successful save, so what is printed
// isn't an unsaved state.
void Tkbforg::tilt() {
    vvalt_ = true;
    showPrint(false);
}

// One way only: nothing turns these controls on again. The view button of the corrected return and
// the button for the correcting one aren't in the list, so linked returns can still be opened from
// a read-only form.
void Tkbforg::keptilt() {
    readOnly_ = true;
    for (QWidget* w : std::initializer_list<QWidget*>{
             datum_, ukod_, bkod_, megn_, igaz_, megj_, bevment_, bevmentKeres_, bevmentMegnez_, nyment_,
             nymentKeres_, nymentMegnez_, m2m_, kovsszam_, elsszam_, kovKeres_, ujAdonem_, adonemTorles_, mentes_})
        w->setEnabled(false);
    for (StatusRow& r : status_) {
        r.toggle->setEnabled(false);
        r.datum->setEnabled(false);
        r.ukod->setEnabled(false);
    }
}

// To be called after each change to list_, as the model holds its own copy of the rows. The first
// row becomes current; an empty list has none, and adonemTorlesClick checks for that.
void Tkbforg::refreshList() {
    model_->reset(list_->rows());
    if (model_->rowCount() > 0)
        adonemek_->setCurrentIndex(model_->index(0, 0));
}

// Fills the list from the return type in the code box and shows the result.
void Tkbforg::adonemtolt() {
    list_->fillFromReturnType(bkod_->text());
    refreshList();
}

std::optional<QString> Tkbforg::pick(const QString& list, const QString& code) {
    // While the list is open the field that lost the focus to it runs no check.
    valaszt_ = true;
    std::optional<QString> chosen;
    // The flag has to be lowered on an exception as well; if it stayed up, no field would be
    // checked on leaving any more. The exception itself goes on to the caller.
    try {
        chosen = ui::pickFromList(list, code, this);
    } catch (...) {
        valaszt_ = false;
        throw;
    }
    valaszt_ = false;
    return chosen;
}

// tell decides about messages only; the look-up runs either way. lastUkod_ changes on a hit alone,
// so an unknown code is tried again each time the field is left.
void Tkbforg::leaveUkod(bool tell) {
    const QString code = ukod_->text();
    if (code.trimmed().isEmpty()) {
        if (tell)
            ui::uzen1(QStringLiteral("Adja meg az ügyfél kódját!"));
        return;
    }
    if (code == lastUkod_)
        return;
    if (ui::guarded([&] {
            if (findClient(*session(), code)) {
                unev_->setText(fieldText(session()->cursor("ugyfel"), "unev"));
                lastUkod_ = code;
            } else if (tell) {
                ui::uzen1(QStringLiteral("Ilyen Ügyfél nincs!"));
            }
        }))
        return;
}

void Tkbforg::leaveBkod(bool tell) {
    const QString code = bkod_->text();
    if (code.trimmed().isEmpty()) {
        if (tell)
            ui::uzen1(QStringLiteral("Adja meg a bevallást!"));
        return;
    }
    ui::guarded([&] {
        // An unchanged code still refills the tax types from the return type, but btipus_ and
        // megn_ are left alone, so a name the user has edited survives.
        if (code == lastBkod_) {
            adonemtolt();
            return;
        }
        if (findReturnType(*session(), code)) {
            db::Cursor& bv = session()->cursor("bevall");
            btipus_->setText(fieldText(bv, "btipus"));
            // A newly found type overwrites megn_ with its own name; the user can edit it
            // afterwards.
            megn_->setText(fieldText(bv, "brnev"));
            lastBkod_ = code;
            adonemtolt();
        } else if (tell) {
            ui::uzen1(QStringLiteral("Ilyen bevallás nincs!"));
        }
    });
}

// A blank or already checked code returns at once. An unknown one clears both the name and the
// remembered code, so typing the earlier clerk again does a fresh look-up and brings the name
// back.
void Tkbforg::leaveClerk(int i, bool tell) {
    StatusRow& r = status_[i];
    const QString code = r.ukod->text();
    if (code.trimmed().isEmpty() || code == lastClerk_[i])
        return;
    ui::guarded([&] {
        if (findClerk(*session(), code)) {
            r.unev->setText(fieldText(session()->cursor("ugyint"), "ugyintnev"));
            lastClerk_[i] = code;
        } else {
            r.unev->clear();
            lastClerk_[i].clear();
            if (tell)
                ui::uzen1(QStringLiteral("Ilyen ügyintéző nincs!"));
        }
    });
}

// setText doesn't count as typing, so tilt is called by hand. Remembering the code keeps the
// leaving check from repeating the look-up when the focus moves on. If the list is closed without
// a choice, nothing changes.
void Tkbforg::pickUkod() {
    if (auto code = pick(QStringLiteral("gyugyfel"), ukod_->text())) {
        ukod_->setText(*code);
        ui::guarded([&] {
            if (findClient(*session(), *code)) {
                unev_->setText(fieldText(session()->cursor("ugyfel"), "unev"));
                lastUkod_ = *code;
            }
        });
        tilt();
        bkod_->setFocus();
    }
}

// Same pattern as pickUkod, with the tax types refilled as well. The focus skips megn_, which the
// chosen type has just filled in, and goes to igaz_.
void Tkbforg::pickBkod() {
    if (auto code = pick(QStringLiteral("gybevall"), bkod_->text())) {
        bkod_->setText(*code);
        ui::guarded([&] {
            if (findReturnType(*session(), *code)) {
                db::Cursor& bv = session()->cursor("bevall");
                btipus_->setText(fieldText(bv, "btipus"));
                megn_->setText(fieldText(bv, "brnev"));
                lastBkod_ = *code;
            }
            adonemtolt();
        });
        tilt();
        igaz_->setFocus();
    }
}

// A clerk can sit in any status row, so the focus goes to whatever comes next instead of to a
// fixed field.
void Tkbforg::pickClerk(int i) {
    StatusRow& r = status_[i];
    if (auto code = pick(QStringLiteral("gyugyint"), r.ukod->text())) {
        r.ukod->setText(*code);
        ui::guarded([&] {
            if (findClerk(*session(), *code)) {
                r.unev->setText(fieldText(session()->cursor("ugyint"), "ugyintnev"));
                lastClerk_[i] = *code;
            }
        });
        tilt();
        focusNextChild();
    }
}

// Serves both path boxes: bev chooses the box and the field of "kodok" that holds the starting
// folder. If that can't be read or isn't a folder, the dialog opens at its own default place.
void Tkbforg::keres(bool bev) {
    QLineEdit* box = bev ? bevment_ : nyment_;
    QString folder;
    ui::guarded([&] {
        db::Cursor& kodok = session()->cursor("kodok");
        if (kodok.goTop())
            folder = fieldText(kodok, bev ? "kbevment" : "knyment").trimmed();
    });
    QFileDialog dialog(this, QStringLiteral("Dokumentum megkeresése"));
    // The labels set below are for Qt's own dialog, so the desktop's is turned off.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QStringLiteral("*"));
    dialog.setLabelText(QFileDialog::FileName, QStringLiteral("Dokumentum"));
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Választ"));
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        dialog.setDirectory(folder);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        QString name = QDir::toNativeSeparators(dialog.selectedFiles().first()).trimmed();
        // 254 is also the length limit of the two path boxes. A longer name is cut to its first
        // 254 characters after the message.
        if (name.size() > 254) {
            ui::uzen12(QStringLiteral("A fájl nevét max. 254 karakter hosszan tudja elmenteni."),
                       QStringLiteral("A keresett fájl neve elérési úttal ennél hosszabb nem lehet!"));
            name = name.left(254);
        }
        box->setText(name);
    }
    tilt();
}

void Tkbforg::megnez(const QString& path) {
    const QString file = path.trimmed();
    // An empty path must be caught before the URL is made, because the absolute path of an empty
    // name wouldn't name a document.
    if (file.isEmpty() || !QFileInfo::exists(file)) {
        ui::uzen1(QStringLiteral("A megadott fájl nem található!"));
        return;
    }
    // Opened by the desktop's associated program; the path is never run as a command.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()));
}

void Tkbforg::kovKeresClick() {
    if (auto code = pick(QStringLiteral("gybforg"), kovsszam_->text())) {
        const int n = code->trimmed().toInt();
        // A return can't be its own correction; on a match the box keeps its previous number.
        if (n == sszam_->text().toInt()) {
            ui::uzen1(QStringLiteral("Az javítás nem egyezhet meg ezzel a bevallással!"));
            return;
        }
        kovsszam_->setText(QString::number(n));
        // The number has just changed, so the caption of the button beside it has to be worked out
        // again.
        nyugtaall();
        valasz_->setEnabled(true);
        tilt();
        kovsszam_->setFocus();
    }
}

// The linked form is shifted by 30 and 25 pixels so that this one stays visible behind it. lista
// makes it yellow, and read-only if it shows an existing return.
void Tkbforg::openLinked(const Nyitas& n) {
    Nyitas linked = n;
    linked.lista = true;
    linked.hely = pos() + QPoint(30, 25);
    const int got = tkbforg(linked, this);
    // A new form starts from kkdd 0, so leaving it unsaved returns 0 and nothing changes here. If
    // it was saved as, say, 152, that number goes into kovsszam_ and this form counts as changed.
    if (n.uj && got != serialOf(kovsszam_) && got > 0) {
        kovsszam_->setText(QString::number(got));
        nyugtaall();
        tilt();
    }
}

// A correction points back to this return by serial number, so this return has to be saved first.
// After that a positive kovsszam_ opens the existing correction, and otherwise a new one starts
// with this serial as elozo.
void Tkbforg::valaszClick() {
    if (ujrek_) {
        ui::uzen12(QStringLiteral("Javító bevallást csak mentett bevalláshoz lehet felvinni."),
                   QStringLiteral("Mentse el ezt a bevallást, majd utána vigye fel a javító bevallást."));
        return;
    }
    if (int kov = serialOf(kovsszam_); kov > 0)
        openLinked({.uj = false, .kkdd = kov});
    else
        openLinked({.uj = true, .kkdd = 0, .elozo = sszam_->text().toInt()});
}

void Tkbforg::elsMegnezClick() {
    if (int els = serialOf(elsszam_); els > 0)
        openLinked({.uj = false, .kkdd = els});
    else
        ui::uzen1(QStringLiteral("Adja meg a sorszámot (>0)"));
}

// Adds to the list held for this form; the code must not be in it already. A code that isn't found
// in "adonem1" is still added, with an empty name.
void Tkbforg::ujAdonemClick() {
    auto code = pick(QStringLiteral("gyadonem"), QString());
    if (!code)
        return;
    ui::guarded([&] {
        if (list_->contains(*code)) {
            ui::uzen1(QStringLiteral("Ilyen adónem már van a táblázatban!"));
        } else {
            db::Cursor& a = session()->cursor("adonem1");
            const QString name = a.seek(str(*code)) ? fieldText(a, "annev") : QString();
            list_->add(*code, name);
            refreshList();
        }
    });
    tilt();
}

void Tkbforg::adonemTorlesClick() {
    const QModelIndex at = adonemek_->currentIndex();
    if (!at.isValid() || at.row() >= model_->rowCount()) {
        ui::uzen1(QStringLiteral("Álljon rá a törlendő adónemre!"));
        adonemek_->setFocus();
        return;
    }
    // A copy, not a reference: the question runs its own event loop, and refreshList later
    // replaces the model's rows.
    const AdonemSor row = model_->rows()[at.row()];
    if (!ui::uzen22i(QStringLiteral("Biztosan törölni szeretné a következő adónemet?"), row.annev))
        return;
    // The row is removed by its record number, not by its place in the grid.
    ui::guarded([&] { list_->remove(row.recno); });
    refreshList();
    tilt();
}

// mentes reports through r whether it succeeded, how it stopped and which field needs attention.
// The serials in b are shown again before that is judged, because the save can have changed them.
void Tkbforg::mentesClick() {
    Bevallas& b = collect();
    const SaveResult r = mentes(*session(), b, *list_);
    sszam_->setText(QString::number(b.sszam));
    if (r.kind != SaveResult::stopped)
        kovsszam_->setText(QString::number(b.kovsszam));
    // Shows the name b now holds for the clerk at fault, so the row agrees with the data when the
    // focus arrives there.
    if (r.focus == Focus::clerk)
        status_[r.status].unev->setText(b.status[r.status].unev);
    switch (r.focus) {
    case Focus::datum: datum_->setFocus(); break;
    case Focus::ukod: ukod_->setFocus(); break;
    case Focus::bkod: bkod_->setFocus(); break;
    case Focus::ujAdonem: ujAdonem_->setFocus(); break;
    case Focus::clerk: status_[r.status].ukod->setFocus(); break;
    case Focus::kovsszam: kovsszam_->setFocus(); break;
    case Focus::elsszam: elsszam_->setFocus(); break;
    case Focus::none: break;
    }
    // A failed save ends here with the form still editable, vvalt_ unchanged and the focus on the
    // field in question.
    if (!r.ok())
        return;
    saved_ = true;
    // From here on besszam() gives the saved serial, which is how an opening form learns the
    // number of a new correction.
    besszam_ = b.sszam;
    // The linked serials just saved become the starting values in b_, to match the stored record.
    b_.kovsszam0 = b.kovsszam;
    b_.elsszam0 = b.elsszam;
    ujrek_ = false;
    vvalt_ = false;
    refreshList();
    nyugtaall();
    mentesFrame_->hide();
    keptilt();
    showPrint(true);
    // The save button has just been hidden and disabled, so the focus moves to the one step left.
    kilep_->setFocus();
}

// Asks only when something has changed; a no keeps the form open.
void Tkbforg::kilepClick() {
    if (vvalt_ && !ui::uzen22h(QStringLiteral("Nem mentette el a módosításokat."),
                               QStringLiteral("Kilép a módosítások mentése nélkül?")))
        return;
    done(QDialog::Accepted);
}

void Tkbforg::reject() {
    done(QDialog::Rejected);
}

// An open transaction is rolled back while the session is still there. Then list_, which was built
// on that session, is released before the base class closes. The empty list_ also tells the event
// filter to ignore the focus events that closing sets off.
void Tkbforg::done(int result) {
    if (session() && session()->inTransaction())
        session()->rollback();
    list_.reset();
    ui::Kep::done(result);
}

// Moved after showing, so the base class can't place it elsewhere afterwards. Only linked forms
// have a place of their own to go to.
void Tkbforg::setVisible(bool visible) {
    ui::Kep::setVisible(visible);
    if (visible && lista_)
        move(hely_);
}

// Handles keys first, then changes of focus. Returning true swallows the event; whatever isn't
// handled goes to the base class, except keys in the remark box.
bool Tkbforg::eventFilter(QObject* watched, QEvent* event) {
    if (!list_)   // closed, or never opened
        return ui::Kep::eventFilter(watched, event);
    const QEvent::Type t = event->type();
    if (t == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        const int key = k->key();
        // Escape does nothing on a status button or in the tax-type grid, so it can't close the
        // form from there.
        if (key == Qt::Key_Escape) {
            for (const StatusRow& r : status_)
                if (watched == r.toggle)
                    return true;
            if (watched == adonemek_)
                return true;
        }
        if (key == Qt::Key_F1) {
            if (watched == ukod_ && ukod_->isEnabled()) {
                pickUkod();
                return true;
            }
            if (watched == bkod_ && bkod_->isEnabled()) {
                pickBkod();
                return true;
            }
            for (int i = 0; i < kStatusCount; ++i)
                if (watched == status_[i].ukod) {
                    pickClerk(i);
                    return true;
                }
        }
        // The remark needs its arrows and Return for editing. They move the focus only with the
        // cursor at the very start: Up goes back to megn_, Return goes on to the first status date
        // if it is visible, otherwise to the save button.
        if (watched == megj_) {
            const bool atStart = megj_->textCursor().position() == 0;
            if (atStart && key == Qt::Key_Up) {
                megn_->setFocus();
                return true;
            }
            if (atStart && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
                if (status_[kesz].datum->isVisible())
                    status_[kesz].datum->setFocus();
                else
                    mentes_->setFocus();
                return true;
            }
            return false;
        }
        // Return in a line edit works like Tab.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && qobject_cast<QLineEdit*>(watched)) {
            focusNextChild();
            return true;
        }
    } else if (t == QEvent::FocusIn || t == QEvent::FocusOut) {
        bool code = watched == ukod_ || watched == bkod_;
        for (const StatusRow& r : status_)
            code = code || watched == r.ukod;
        // The F1 hint shows only while one of the code fields has the focus.
        if (code)
            f3_->setVisible(t == QEvent::FocusIn);
        if (t == QEvent::FocusOut && !valaszt_) {
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            // A dialog or popup taking the focus is no leaving of the field.
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
                // Leaving for "Mentés": the lookup still runs, so the save takes what the code
                // names, but the save's own checks tell what is wrong. A message here would open
                // in the middle of the click and swallow it.
                const bool tell = QApplication::focusWidget() != mentes_;
                if (watched == ukod_)
                    leaveUkod(tell);
                else if (watched == bkod_)
                    leaveBkod(tell);
                else if (watched == kovsszam_)
                    nyugtaall();
                // The clerk boxes are compared one by one, since they sit in an array; at most one
                // matches.
                for (int i = 0; i < kStatusCount; ++i)
                    if (watched == status_[i].ukod)
                        leaveClerk(i, tell);
            }
        }
    }
    return ui::Kep::eventFilter(watched, event);
}

// If loading failed, the caller gets back the serial it passed in, as if nothing had been changed.
// Otherwise the result is read after exec, when a save has already put the new number in place.
int tkbforg(const Nyitas& nyitas, QWidget* parent) {
    Tkbforg form(nyitas, parent);
    if (!form.loaded())
        return nyitas.kkdd;
    form.exec();
    return form.besszam();
}

}  // namespace reg
