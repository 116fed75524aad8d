/*
 * Builds and runs the edit form of one client. The constructor fills a scratch table with a row
 * per filing frequency, ticks the rows that the client's links in `ugyak` name, and shows it
 * beside the due dates of the current row. Clicks and the space bar change the scratch table only;
 * ment() checks the ticks, saves the client's row and then brings the links into line with the
 * ticks. Both grids read live cursors, so code that moves the scratch cursor has to set it again
 * and refresh what follows it. The session belongs to the caller and stays open after the form has
 * gone.
 */
#include "reference/tkugyfel.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

#include "db/db.h"
#include "reference/datumtabla.h"
#include "reference/gyak.h"
#include "reference/munkatabla.h"
#include "reference/sormentes.h"
#include "ui/controls.h"
#include "ui/env.h"
#include "ui/gridmodel.h"
#include "ui/messages.h"

namespace reference {

namespace {

// The form's own alias for `gynap`: follow() sets an order and a filter on it, which must not fall
// on another cursor of the same table in the caller's session.
constexpr const char* kGynap = "tkugyfel_gynap";
// Counted from zero, so it has to change with the order of the addColumn() calls in the
// constructor.
const int kTick = 2;   // the tick's column

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// Fills up with blanks or cuts to exactly n bytes: "7" with n = 3 becomes "7" and two blanks. Keys
// are compared at their full stored width, so a shorter string would not equal the field.
std::string padded(std::string s, std::size_t n) {
    s.resize(n, ' ');
    return s;
}

}  // namespace

// The first three characters of the frequency's code are the tax type: "10301" gives 103, odd, so
// white; "10402" gives 104, so green. An empty or non-numeric code fails toInt() and also ends up
// green.
QColor gyakSzin(const std::string& gyakkod) {
    const QString code = q(gyakkod.substr(0, std::min<std::size_t>(3, gyakkod.size())));
    bool ok = false;
    const int n = code.trimmed().toInt(&ok);
    if (ok && n % 2 != 0)
        return QColor(255, 255, 255);
    return QColor(192, 220, 192);
}

// Sorting brings equal codes next to each other, so comparing neighbours is enough: 104, 103, 104
// becomes 103, 104, 104 and the third entry is returned. The list is taken by value, which leaves
// the caller's order alone; with no or one entry the loop does not run.
std::optional<Utkozes> tobbJeles(std::vector<Utkozes> ticks) {
    std::stable_sort(ticks.begin(), ticks.end(), [](const Utkozes& a, const Utkozes& b) { return a.ankod < b.ankod; });
    for (std::size_t i = 1; i < ticks.size(); ++i)
        if (ticks[i].ankod == ticks[i - 1].ankod)
            return ticks[i];
    return std::nullopt;
}

// Eleven positions are the mask's 8 + 1 + 2 digits. Blanks are the mask's empty character, so a
// short or empty number still fills every position.
QString adoszamMaszk(const std::string& uasz) {
    return q(padded(uasz, 11));
}

// Expects the field's displayText(), not its text(): with an input mask text() drops the blanks,
// and digits after a gap would move to the left. "12345678-1-42" becomes "12345678142".
std::string adoszamTarolt(const QString& shown) {
    QString digits = shown;
    digits.remove('-');
    return padded(digits.toStdString(), 11);
}

// The order matters here: the lookup tables are opened before fill() reads them, the scratch table
// is full before the grid shows it, and the client's ticks are set last, on rows that already
// exist.
Tkugyfel::Tkugyfel(db::Session& tables, bool uj, const QString& kod, QWidget* parent)
    : ui::Kep(parent, ui::Tables::shared(tables)), tables_(tables), ujrek_(uj) {
    setModal(true);
    setWindowTitle(QStringLiteral("Dorvan"));
    tabla_ = std::make_unique<Munkatabla>(
        tables, std::vector<db::FieldDef>{db::FieldDef::text("gyakkod", 5), db::FieldDef::text("gynev", 100),
                                          db::FieldDef::logical("kell"), db::FieldDef::text("btipus", 15),
                                          db::FieldDef::text("ankod", 3), db::FieldDef::text("annev", 50)});
    // Tables the caller already has open are used as they are; the ones opened here stay open in
    // its session.
    for (const char* t : {"gyak", "adonem", "bevall"})
        if (!tables.isOpen(t))
            tables.open(t, db::OpenMode::Shared, t);
    if (!tables.isOpen(kGynap))
        tables.open("gynap", db::OpenMode::Shared, kGynap);
    fill();

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(20, 14, 20, 14);
    v->setSpacing(8);
    v->addWidget(ui::heading(QStringLiteral("Ügyfél"), this));
    auto* form = new QGridLayout;
    v->addLayout(form);
    const int em = fontMetrics().horizontalAdvance(QStringLiteral("M"));
    auto add = [&](int row, const char* label, QLineEdit* e, int width) {
        form->addWidget(new ui::Szov(QString::fromUtf8(label), this), row, 0);
        if (width)
            e->setFixedWidth(width);
        form->addWidget(e, row, 1, Qt::AlignLeft);
    };
    kod_ = new QLineEdit(this);
    kod_->setMaxLength(3);
    add(0, "Ügyfél kódja:", kod_, em * 4 + 12);
    nev_ = new QLineEdit(this);
    nev_->setMaxLength(100);
    add(1, "Ügyfél neve:", nev_, em * 36);
    asz_ = new QLineEdit(this);
    asz_->setInputMask(QStringLiteral("00000000-0-00; "));
    add(2, "Adószám:", asz_, fontMetrics().horizontalAdvance(QStringLiteral("99999999-9-99")) + 16);
    kapu_ = new QLineEdit(this);
    kapu_->setMaxLength(15);
    add(3, "Ügyfélkapu:", kapu_, em * 12);
    form->setColumnStretch(1, 1);
    for (QLineEdit* e : {kod_, asz_})
        ui::passOnWhenFull(e);

    v->addWidget(new ui::Szov(QStringLiteral("Jelölje meg a szükséges bevallásokat!  (nyomja meg a nyomógombot)"), this));
    auto* grids = new QHBoxLayout;
    model_ = new ui::CursorModel(tabla_->cursor(), this);
    model_->addColumn(QStringLiteral("Gyak.kód"), "gyakkod");
    model_->addColumn(QStringLiteral("Megnevezés"), "gynev");
    model_->addColumn(QStringLiteral("Bevallás"),
                      [](const db::Record& r) { return r.logical("kell") ? QStringLiteral("✔") : QString(); },
                      Qt::AlignCenter);
    model_->addColumn(QStringLiteral("Adónem"), "annev");
    model_->addColumn(QStringLiteral("Bevallás típ."), "btipus");
    model_->addColumn(QStringLiteral("Adónem kódja"), "ankod");
    // Ticked rows stand out in bold red, while the background still tells the tax types apart.
    model_->setRowStyle([](const db::Record& r) {
        ui::CursorModel::Style s;
        s.background = gyakSzin(r.text("gyakkod"));
        const bool kell = r.logical("kell");
        s.foreground = kell ? QColor(255, 0, 0) : QColor(0, 0, 0);
        s.bold = kell;
        return std::optional<ui::CursorModel::Style>(s);
    });
    // The tick's cell shows its row's background only.
    model_->setBackgroundOnly(kTick);
    grid_ = olvasoRacs(model_, this);
    grid_->setColumnWidth(1, em * 18);
    grid_->setColumnWidth(3, em * 12);
    grid_->setMinimumSize(em * 64, grid_->rowHeights() * 10 + grid_->headerHeight());
    grids->addWidget(grid_, 1);
    datumModel_ = new ui::CursorModel(tables.cursor(kGynap), this);
    datumModel_->addColumn(QStringLiteral("Bevall. dát."), "gydat");
    datumGrid_ = datumRacs(datumModel_, this);
    // Display only: without focus the Tab key passes over the dates.
    datumGrid_->setFocusPolicy(Qt::NoFocus);
    grids->addWidget(datumGrid_);
    v->addLayout(grids);
    v->addWidget(new ui::Szov(QStringLiteral("Görgesse le a táblázatot!"), this));
    v->addWidget(new ui::Vonal(this));
    const ui::SaveExitRow buttons = ui::saveExitRow(this);
    mentes_ = buttons.mentes;
    kilep_ = buttons.kilep;
    v->addLayout(buttons.layout);

    connect(grid_, &QAbstractItemView::clicked, this, [this](const QModelIndex& i) {
        if (i.column() == kTick)
            toggle(i.row());
    });
    // Moving to another frequency refilters the date grid.
    connect(grid_, &ui::CursorGrid::currentRecordChanged, this, &Tkugyfel::follow);
    connect(mentes_, &QPushButton::clicked, this, &Tkugyfel::ment);
    connect(kilep_, &QPushButton::clicked, this, &QDialog::reject);
    kod_->installEventFilter(this);
    grid_->installEventFilter(this);

    db::Cursor& ugyfel = tables.cursor("ugyfel");
    db::Cursor& tabla = tabla_->cursor();
    if (!uj) {
        ugyfel.setOrder("ukod");
        // Padded to the width of the key, because the loop over the links below compares it with
        // the stored field.
        const std::string code = padded(kod.toStdString(), 3);
        if (ugyfel.seek(code) && !ugyfel.eof()) {
            // Kept for ment(), which saves to this record and finally returns to it.
            recno_ = ugyfel.recno();
            kod_->setText(ui::rightTrimmed(ugyfel.text("ukod")));
            nev_->setText(ui::rightTrimmed(ugyfel.text("unev")));
            asz_->setText(adoszamMaszk(ugyfel.text("uasz")));
            kapu_->setText(ui::rightTrimmed(ugyfel.text("ukapu")));
        }
        // The links in `ugyak` carry this code, so an existing client's code cannot be edited.
        kod_->setEnabled(false);
        // setText() leaves the text cursor at the end, which would show a long name from its tail.
        nev_->setCursorPosition(0);
        db::Cursor& ugyak = tables.cursor("ugyak");
        ugyak.setOrder("ukod");
        std::vector<std::string> links;
        // The order on the client's code puts the links side by side: the walk starts at the first
        // and stops at the first row of another client.
        ugyak.seek(code);
        for (; !ugyak.eof() && ugyak.text("ukod") == code; ugyak.skip())
            links.push_back(ugyak.text("gyakkod"));
        for (const std::string& link : links) {
            // A link whose frequency is not in the scratch table is reported and gets no tick, so
            // the next successful save removes it from `ugyak`.
            bool found = false;
            for (bool ok = tabla.goTop(); ok && !found; ok = tabla.skip())
                if (tabla.text("gyakkod") == link) {
                    tabla.replace("kell", true);
                    found = true;
                }
            if (!found)
                ui::uzen12(QStringLiteral("Az ügyfél törzsadataiban szereplő ") + q(link).trimmed() +
                               QStringLiteral(" kódú gyakoriság"),
                           QStringLiteral("nem található meg a gyakoriság törzsben!"));
        }
    }
    // Ticking left the cursor somewhere in the table; the form starts on the first frequency.
    tabla.goTop();
    model_->refresh();
    // The names and tax types whole; on a narrow screen the grid scrolls sideways instead.
    grid_->fitColumnsToContents({1, 3, 4});
    // Wide enough for all columns, but leaving room for the date grid and 80 pixels. If the
    // columns need 1300, the screen has 1366 and the date grid takes 120, the result is 1166.
    int room = grid_->widthForColumns();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        room = std::min(room, screen->availableGeometry().width() - datumGrid_->width() - 80);
    // The minimum set earlier still holds when the columns need less or the screen is small.
    grid_->setMinimumWidth(std::max(grid_->minimumWidth(), room));
    grid_->followCursor();
    follow();
    (uj ? kod_ : nev_)->setFocus();
}

// Closes just the form's alias; the other tables are left to the owner of the session.
Tkugyfel::~Tkugyfel() {
    if (tables_.isOpen(kGynap))
        tables_.close(kGynap);
}

QString Tkugyfel::filenev() const {
    return q(tabla_->filenev());
}

// Walks the frequencies in code order, which gives the scratch table its row order. A frequency
// whose tax type or return type is not found still gets its row, with those texts empty.
void Tkugyfel::fill() {
    db::Cursor& gyak = tables_.cursor("gyak");
    db::Cursor& adonem = tables_.cursor("adonem");
    db::Cursor& bevall = tables_.cursor("bevall");
    db::Cursor& tabla = tabla_->cursor();
    gyak.setOrder("gyakkod");
    adonem.setOrder("ankod");
    bevall.setOrder("bkod");
    for (bool ok = gyak.goTop(); ok; ok = gyak.skip()) {
        std::string annev, btipus;
        if (adonem.seek(gyak.text("ankod")) && !adonem.eof()) {
            annev = adonem.text("annev");
            if (bevall.seek(adonem.text("bkod")) && !bevall.eof())
                btipus = bevall.text("btipus");
        }
        tabla.append({{"gyakkod", gyak.text("gyakkod")}, {"gynev", gyak.text("gynev")}, {"kell", false},
                      {"btipus", btipus}, {"ankod", gyak.text("ankod")}, {"annev", annev}});
    }
}

// Shared by the mouse and the space bar. The scratch cursor has to stand on the row first, since
// replace() works on the current record.
void Tkugyfel::toggle(int row) {
    if (!model_->moveTo(row))
        return;
    ui::guarded([&] {
        db::Cursor& tabla = tabla_->cursor();
        tabla.replace("kell", !tabla.logical("kell"));
    });
    model_->refresh();
    grid_->followCursor();
    follow();
}

// Narrows the date grid to the current frequency. With no current row the code is empty and the
// filter turns every date away.
void Tkugyfel::follow() {
    db::Cursor& tabla = tabla_->cursor();
    const std::string kod = tabla.eof() || tabla.recno() == 0 ? std::string() : tabla.text("gyakkod");
    db::Cursor& gynap = tables_.cursor(kGynap);
    gynap.setOrder("gydat");
    // The code is captured by value, because the filter is still used after this function has
    // returned.
    gynap.setFilter([kod](const db::Record& r) { return !kod.empty() && r.text("gyakkod") == kod; });
    gynap.goTop();
    datumModel_->refresh();
}

// Leading zeros make the codes equally long, so their text order is their numeric order: "7"
// becomes "007".
void Tkugyfel::padKod() {
    kod_->setText(kod_->text().trimmed().rightJustified(3, '0'));
}

bool Tkugyfel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == kod_ && event->type() == QEvent::FocusOut)
        padKod();
    // Space ticks the current row from the keyboard, as a click on its tick does; held down it
    // toggles once.
    if (watched == grid_ && event->type() == QEvent::KeyPress) {
        const auto* k = static_cast<QKeyEvent*>(event);
        // The keypad flag is ignored, but with Shift, Ctrl or Alt the key goes on to the base
        // class.
        if (k->key() == Qt::Key_Space && !(k->modifiers() & ~Qt::KeypadModifier)) {
            if (!k->isAutoRepeat() && model_->currentRow() >= 0)
                toggle(model_->currentRow());
            // Repeats are swallowed too, so the grid does not act on them.
            return true;
        }
    }
    return ui::Kep::eventFilter(watched, event);
}

// All checks on the input come before the first write, and every failure returns without accept(),
// leaving the form open with its contents.
void Tkugyfel::ment() {
    const QString code = kod_->text().trimmed();
    if (code.isEmpty()) {
        ui::uzen1(QStringLiteral("Adja meg az ügyfél kódját!"));
        kod_->setFocus();
        return;
    }
    db::Cursor& tabla = tabla_->cursor();
    std::vector<Utkozes> ticks;
    std::vector<std::string> ticked;
    for (bool ok = tabla.goTop(); ok; ok = tabla.skip())
        if (tabla.logical("kell")) {
            ticks.push_back({tabla.text("ankod"), tabla.text("annev")});
            ticked.push_back(tabla.text("gyakkod"));
        }
    tabla.goTop();
    if (auto u = tobbJeles(ticks)) {
        ui::uzen12(q(u->annev).trimmed() + QStringLiteral(" (") + q(u->ankod).trimmed() + QStringLiteral(") adónem esetében"),
                   QStringLiteral("nem csak egyfajta gyakoriságot jelölt meg. Javítsa ki a táblázatot!"));
        grid_->setFocus();
        return;
    }
    const std::string ukod = padded(code.toStdString(), 3);
    bool duplicate = false;
    // Starts as a failure, so only a save that really ran can count as success. A duplicate is
    // reported through its own flag, which is tested first.
    SaveOutcome r = SaveOutcome::locked;
    const bool ran = ui::guarded([&] {
        db::Cursor& ugyfel = tables_.cursor("ugyfel");
        ugyfel.setOrder("ukod");
        if (ujrek_ && ugyfel.seek(ukod)) {
            duplicate = true;
            return;
        }
        r = saveRow(ugyfel, RowKey{"ukod", "ukod", ukod}, ujrek_, recno_,
                    {{"unev", nev_->text().toStdString()}, {"uasz", adoszamTarolt(asz_->displayText())},
                     {"ukapu", kapu_->text().toStdString()}});
        if (r == SaveOutcome::duplicate) {
            duplicate = true;
            return;
        }
        if (r != SaveOutcome::saved)
            return;
        db::Cursor& ugyak = tables_.cursor("ugyak");
        const std::set<std::string> kell(ticked.begin(), ticked.end());
        if (!ujrek_) {
            // Record numbers are gathered first and deleted afterwards, so the walk along the
            // order is not disturbed by its own deletions.
            std::vector<uint32_t> gone;
            ugyak.setOrder("ukod");
            ugyak.seek(ukod);
            for (; !ugyak.eof() && ugyak.text("ukod") == ukod; ugyak.skip())
                if (!kell.count(ugyak.text("gyakkod")))
                    gone.push_back(ugyak.recno());
            for (uint32_t link : gone) {
                // Another user may have removed the link since the walk, in which case nothing is
                // left to do.
                if (!ugyak.go(link) || ugyak.deleted())
                    continue;
                if (!ugyak.lockRecord(link)) {
                    r = SaveOutcome::locked;
                    return;
                }
                Unlocker u{ugyak};
                ugyak.deleteRecord();
            }
        }
        ugyak.setOrder("ugyakkod");
        for (const std::string& gyakkod : ticked) {
            // The key is both codes joined: client "007" and frequency "10301" give "00710301". A
            // link that already exists is kept, so unchanged ticks write nothing.
            if (ugyak.seek(ukod + gyakkod))
                continue;
            if (!ugyak.lockHeader()) {
                r = SaveOutcome::locked;
                return;
            }
            Unlocker u{ugyak};
            ugyak.append({{"ukod", ukod}, {"gyakkod", gyakkod}});
        }
        ujrek_ = false;
    });
    if (!ran)
        return;
    if (duplicate) {
        ui::uzen1(QStringLiteral("Ilyen ügyfélkód már van!"));
        kod_->setFocus();
        return;
    }
    if (!tell(r))
        return;
    // Leaves the shared client cursor on the saved record, where the caller's list finds it.
    tables_.cursor("ugyfel").go(recno_);
    accept();
}

// Reading moves the scratch cursor, so its record is noted first and restored at the end. A ticked
// row reads like "10301|x", an unticked one "10301|".
QStringList Tkugyfel::sorok() const {
    QStringList out;
    db::Cursor& tabla = tabla_->cursor();
    const uint32_t at = tabla.recno();
    for (bool ok = tabla.goTop(); ok; ok = tabla.skip())
        out << ui::rightTrimmed(tabla.text("gyakkod")) + (tabla.logical("kell") ? QStringLiteral("|x") : QStringLiteral("|"));
    tabla.go(at);
    return out;
}

QStringList Tkugyfel::datumok() const {
    return oszlop(*datumModel_);
}

// The form is built inside guarded() but run outside it, hence the pointer; if building fails,
// nothing is shown.
void tkugyfel(db::Session& tables, bool uj, const QString& kod, QWidget* parent) {
    std::unique_ptr<Tkugyfel> form;
    if (!ui::guarded([&] { form = std::make_unique<Tkugyfel>(tables, uj, kod, parent); }))
        return;
    form->exec();
}

}  // namespace reference
