/*
 * Shows the register of returns in a grid with filter, order, print, edit and delete, or, in list
 * mode, lets the user choose one return. The form works in its own session, whose bforg cursor is
 * the shared centre: the grid model displays it, the buttons move, filter or order it, and
 * redisplay then brings the grid up to date. The filter in force is also kept in szuro_ beside the
 * two header texts for printing, because a visit to the record form takes the filter off and has
 * to put it back. The constructor must have opened the tables before anything else is of use.
 */
#include "register/gybforg.h"

#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QShortcut>
#include <QVBoxLayout>

#include "register/bongeszo.h"
#include "register/lista.h"
#include "register/sorrend.h"
#include "register/szurespanel.h"
#include "register/szures.h"
#include "register/tkbforg.h"
#include "ui/controls.h"
#include "ui/env.h"
#include "ui/globals.h"
#include "ui/gridmodel.h"
#include "ui/messages.h"
#include "ui/picker.h"

namespace reg {

namespace {

// The model returns this text for a flag that is on; TickDelegate only tests whether the text is
// empty and draws a box in its place.
const QString kTick = QStringLiteral("\u2713");

// Drops trailing blanks only, so "AB  " becomes "AB" and a text of blanks alone becomes empty.
QString rtrimmed(const std::string& s) {
    std::size_t n = s.size();
    while (n > 0 && s[n - 1] == ' ')
        --n;
    return QString::fromStdString(s.substr(0, n));
}

// A status column shows a ticked box where its cell has text, and nothing where it has none.
class TickDelegate : public ui::CellDelegate {
public:
    using ui::CellDelegate::CellDelegate;
    // Reads the cell's text as the on/off state, then clears it so that the style draws just the
    // background and selection. The box is painted on top, centred in the cell at the size the
    // style gives its indicator.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        const bool on = !opt.text.isEmpty();
        opt.text.clear();
        const QWidget* w = opt.widget;
        QStyle* style = w ? w->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, w);
        if (!on)
            return;
        QStyleOptionButton box;
        box.state = QStyle::State_On | QStyle::State_Enabled;
        const QSize size = style->subElementRect(QStyle::SE_CheckBoxIndicator, &box, w).size();
        box.rect = QStyle::alignedRect(opt.direction, Qt::AlignCenter, size, opt.rect);
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, w);
    }
};

}  // namespace

// Builds the columns from browseColumns, so display order and header clicks use the same index.
// The session must have bforg and bevall open, and must outlive the model, whose column functions
// keep using the bevall cursor.
ui::CursorModel* browseModel(db::Session& s, QObject* parent) {
    auto* model = new ui::CursorModel(s.cursor("bforg"), parent);
    db::Cursor* bevall = &s.cursor("bevall");
    for (const BrowseColumn& c : browseColumns()) {
        // Copied into a string that the column functions capture by value, since they run long
        // after this loop has ended.
        const std::string name = c.name;
        switch (c.kind) {
        case BrowseColumn::plain:
            model->addColumn(c.header, name, name == "sszam" ? Qt::AlignRight : Qt::AlignLeft);
            break;
        case BrowseColumn::returnType:
            // Looks the name up for each cell, which moves the bevall cursor. An unknown code
            // gives an empty cell.
            model->addColumn(c.header, [bevall, name](const db::Record& r) {
                return bevall->seek(r.text(name)) ? rtrimmed(bevall->text("btipus")) : QString();
            });
            break;
        case BrowseColumn::box:
            model->addColumn(c.header, [name](const db::Record& r) { return r.logical(name) ? kTick : QString(); },
                             Qt::AlignHCenter);
            break;
        case BrowseColumn::boxDate: {
            const std::string flag = c.flag;
            // A date is shown only while its flag is on, so a date left behind under a cleared
            // flag stays hidden.
            model->addColumn(c.header, [name, flag](const db::Record& r) {
                return r.logical(flag) && !r.date(name).empty() ? ui::cellText(r, name) : QString();
            });
            // columnCount() - 1 is the column added just above, so this line must follow addColumn
            // directly.
            model->setWidestText(model->columnCount() - 1, QStringLiteral("0000.00.00"));
            break;
        }
        }
    }
    model->setRowStyle([](const db::Record& r) {
        const RowLook look = rowLook(r);
        return std::optional<ui::CursorModel::Style>(ui::CursorModel::Style{look.background, look.foreground, look.bold});
    });
    return model;
}

Gybforg::Gybforg(bool lista, QWidget* parent) : ui::Sform(parent, ui::Tables::own()), lista_(lista) {
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Dorvan     -     BEVALLÁSOK"));
    setSmallScaleSize(990, 628);
    // Like the pickers, the browse closes without rebuilding the menu bar.
    setRebuildsMenuOnClose(false);
    ui::Globals& g = ui::g();
    ui::setall(*session());
    QString folder = g.pkonyv;
    // The table opener gets the folder with its separator: "/adat" becomes "/adat/". An empty
    // folder stays empty rather than turning into the root.
    if (!folder.isEmpty() && !folder.endsWith(u'/'))
        folder += u'/';
    // When the tables cannot be opened the constructor stops here, before any widget exists. run
    // and sszam therefore test tablesOpen first and return 0.
    if (!ui::guarded([&] { openRegisterTables(*session(), folder.toStdString()); }))
        return;

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(10, 8, 10, 8);
    grid_ = new ui::CursorGrid(this);
    grid_->installEventFilter(this);
    outer->addWidget(grid_, 1);

    auto* lower = new QHBoxLayout;
    outer->addLayout(lower);
    panel_ = new SzuresPanel(*session(), true, this);
    lower->addWidget(panel_);

    auto* right = new QVBoxLayout;
    lower->addLayout(right, 1);
    auto* hintRow = new QHBoxLayout;
    auto* adatok = new ui::Szov(QStringLiteral("Adatok "), this);
    auto* rendezesehez = new ui::Szov(QStringLiteral("RENDEZÉSÉHEZ"), this);
    QFont bold = rendezesehez->font();
    bold.setBold(true);
    rendezesehez->setFont(bold);
    auto* hint = new ui::Kisszov(
        QStringLiteral("válassza a képernyő alján levő nyomógombot, vagy kattintson annak az oszlopnak a "
                       "megnevezésére, ami szerint a rendezést el szeretné végezni!"),
        this);
    hint->setWordWrap(true);
    hintRow->addWidget(adatok, 0, Qt::AlignTop);
    hintRow->addWidget(rendezesehez, 0, Qt::AlignTop);
    hintRow->addWidget(hint, 1);
    right->addLayout(hintRow);

    auto button = [this](const QString& caption, bool kilepClass) -> ui::Ures* {
        ui::Ures* b = kilepClass ? new ui::Kilep(this) : new ui::Ures(this);
        b->setText(caption);
        // Without this, Enter in another field of the dialog could press one of these buttons.
        b->setAutoDefault(false);
        return b;
    };
    rendez_ = button(QStringLiteral("Rendezés"), true);
    szur_ = button(QStringLiteral("Leválogatás"), true);
    mind_ = button(QStringLiteral("Mind látszik"), true);
    auto* filterRow = new QHBoxLayout;
    for (ui::Ures* b : {rendez_, szur_, mind_})
        filterRow->addWidget(b);
    filterRow->addStretch();
    right->addLayout(filterRow);

    unev_ = new QCheckBox(QStringLiteral("Ügyintéző szerepeljen"), this);
    unev_->setObjectName(QStringLiteral("unev"));
    nykep_ = button(QStringLiteral("Nyom.kép"), false);
    nyomtat_ = button(QStringLiteral("Nyomtatás"), false);
    auto* printRow = new QHBoxLayout;
    printRow->addWidget(nykep_);
    printRow->addWidget(nyomtat_);
    printRow->addWidget(unev_);
    printRow->addStretch();
    right->addLayout(printRow);
    right->addStretch();

    mod_ = button(lista_ ? QStringLiteral("Kiválaszt") : QStringLiteral("Módosítás (Alt+M)"), false);
    uj_ = button(QStringLiteral("Uj bevallás (Alt+U)"), false);
    torol_ = button(QStringLiteral("Törlés (Alt+T)"), false);
    kilep_ = button(QStringLiteral("Kilépés"), false);
    auto* rowButtons = new QHBoxLayout;
    for (ui::Ures* b : {mod_, uj_, torol_})
        rowButtons->addWidget(b);
    rowButtons->addStretch();
    rowButtons->addWidget(kilep_);
    right->addLayout(rowButtons);
    // Esc does nothing on these four; Tab passes over the first three.
    for (ui::Ures* b : {mod_, uj_, torol_, kilep_})
        b->setEscAction([] {});
    for (ui::Ures* b : {mod_, uj_, torol_})
        b->setFocusPolicy(Qt::ClickFocus);

    model_ = browseModel(*session(), this);
    grid_->setCursorModel(model_);
    // Widths that hold a bold row's text: dates in full, the rest by their average characters.
    QFont boldFont = grid_->font();
    boldFont.setBold(true);
    const QFontMetrics bm(boldFont);
    const int unit = bm.averageCharWidth();
    const int dateWidth = bm.horizontalAdvance(QStringLiteral("0000.00.00"));
    auto* ticks = new TickDelegate(grid_);
    for (std::size_t i = 0; i < browseColumns().size(); ++i) {
        const BrowseColumn& c = browseColumns()[i];
        const bool date = c.kind == BrowseColumn::boxDate || std::string_view(c.name) == "datum";
        // Example: 10 characters at 7 pixels need 70; if the header needs 85, the column becomes
        // 85 + 14 = 99 wide. The bold metrics matter because rowLook can make a row bold.
        const int text = date ? dateWidth : c.chars * unit;
        grid_->setColumnWidth(int(i), std::max(text, grid_->fontMetrics().horizontalAdvance(c.header)) + 14);
        if (c.kind == BrowseColumn::box)
            grid_->setItemDelegateForColumn(int(i), ticks);
    }
    // Room for at least sixteen rows below the header.
    grid_->setMinimumHeight(grid_->rowHeights() * 16 + grid_->headerHeight());
    grid_->setMinimumWidth(980);
    QHeaderView* header = grid_->horizontalHeader();
    header->setSectionsClickable(true);
    connect(header, &QHeaderView::sectionClicked, this, [this](int column) { fejlec(column); });

    panel_->setAfterClient(szur_);
    setTabOrder(panel_->field(QStringLiteral("ukod2")), rendez_);
    setTabOrder(rendez_, szur_);
    setTabOrder(szur_, mind_);
    setTabOrder(mind_, nykep_);
    setTabOrder(nykep_, nyomtat_);
    setTabOrder(nyomtat_, unev_);
    setTabOrder(unev_, kilep_);
    setTabOrder(kilep_, grid_);

    connect(mod_, &QPushButton::clicked, this, [this] { lista_ ? kivalaszt() : modositas(); });
    connect(uj_, &QPushButton::clicked, this, [this] { ujBevallas(); });
    connect(torol_, &QPushButton::clicked, this, [this] { torles(); });
    connect(nykep_, &QPushButton::clicked, this, [this] { nyomtat(Output::preview); });
    connect(nyomtat_, &QPushButton::clicked, this, [this] { nyomtat(Output::print); });
    connect(rendez_, &QPushButton::clicked, this, [this] { rendezes(); });
    connect(szur_, &QPushButton::clicked, this, [this] { levalogatas(); });
    connect(mind_, &QPushButton::clicked, this, [this] { mindLatszik(); });
    connect(kilep_, &QPushButton::clicked, this, [this] { reject(); });
    connect(grid_, &QAbstractItemView::doubleClicked, this, [this] { lista_ ? kivalaszt() : modositas(); });
    // kovet follows a change of the current row and also a refresh of the model, so that ugyfel
    // and bevall are set again after either.
    connect(grid_, &ui::CursorGrid::currentRecordChanged, this, [this] { kovet(); });
    connect(model_, &ui::CursorModel::refreshed, this, [this] { kovet(); });
    // The shortcut presses the button only while it is enabled. In list mode Alt+U and Alt+T are
    // still registered, but their buttons are disabled at the end of the constructor, so the keys
    // do nothing.
    auto hotKey = [this](QKeyCombination keys, ui::Ures* b) {
        auto* s = new QShortcut(QKeySequence(keys), this);
        connect(s, &QShortcut::activated, b, [b] {
            if (b->isEnabled())
                b->click();
        });
    };
    if (!lista_)
        hotKey(Qt::ALT | Qt::Key_M, mod_);
    hotKey(Qt::ALT | Qt::Key_U, uj_);
    hotKey(Qt::ALT | Qt::Key_T, torol_);

    // billkod starts as 27 and becomes 0 in list mode below; kivalaszt sets it to 13 when a row is
    // chosen.
    g.billkod = 27;
    // The order has to be set before levalogatas, whose goBottom then lands on the highest serial
    // within the default filter.
    ui::guarded([&] { bforg().setOrder("sszam"); });
    panel_->setDefaults(g.pev);
    levalogatas();
    if (lista_) {
        uj_->setEnabled(false);
        torol_->setEnabled(false);
        g.billkod = 0;
    }
}

Gybforg::~Gybforg() = default;

db::Cursor& Gybforg::bforg() const {
    return session()->cursor("bforg");
}

// Shows the form and waits until finished is emitted, by accept or reject. The serial of the
// current row is returned in both cases, so the number alone does not tell a choice from a plain
// exit; billkod does.
int Gybforg::run() {
    if (!tablesOpen())
        return 0;
    // Set by hand because exec(), which would make the dialog modal, is not used.
    setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
    show();
    activateWindow();
    grid_->setFocus(Qt::OtherFocusReason);
    // Our own loop rather than exec(): hiding the browse while the record form is open must not end it.
    loop.exec();
    return sszam();
}

// Gives 0 when the tables are not open, when the cursor is past the last row, or when reading
// fails. The row actions take 0 as "no row selected".
int Gybforg::sszam() const {
    if (!tablesOpen())
        return 0;
    int n = 0;
    ui::guarded([&] {
        if (!bforg().eof())
            n = int(bforg().number("sszam"));
    });
    return n;
}

void Gybforg::redisplay() {
    ui::guarded([&] { model_->refresh(); });
}

// Puts ugyfel and bevall on the client and return type of the current row. On an empty or fully
// filtered register there is no row to follow, and both stay where they are.
void Gybforg::kovet() {
    if (bforg().eof())
        return;
    ui::guarded([&] {
        const db::Record r = bforg().record();
        session()->cursor("ugyfel").seek(r.text("ukod"));
        session()->cursor("bevall").seek(r.text("bkod"));
    });
}

// Takes the register into serial order without a filter, hides the browse while the record form
// runs, and then returns to the serial the form came back with, under the old filter and order.
// False means that serial was not found. If the first step fails the form is not opened and the
// result is true, so the caller does not reset the filter for nothing.
bool Gybforg::withRecordForm(bool uj, int kkdd) {
    Allas allas;
    // Must come before the record form opens: allas holds the filter and order that backFromForm
    // restores.
    if (!ui::guarded([&] { allas = serialOrder(bforg(), szuro_); }))
        return true;
    hide();
    Nyitas n;
    n.uj = uj;
    n.kkdd = kkdd;
    const int back = tkbforg(n, parentWidget());
    show();
    activateWindow();
    bool found = true;
    ui::guarded([&] { found = backFromForm(bforg(), back, allas); });
    return found;
}

void Gybforg::modositas() {
    if (sszam() == 0) {
        ui::uzen1(QStringLiteral("Válassza ki a módosítandó sort!"));
        return;
    }
    // The result is not used here: after an edit the filter stays in force even when the serial
    // was not found.
    withRecordForm(false, sszam());
    redisplay();
    grid_->setFocus(Qt::OtherFocusReason);
}

void Gybforg::kivalaszt() {
    if (sszam() == 0) {
        ui::uzen1(QStringLiteral("Válassza ki a sort!"));
        return;
    }
    ui::g().billkod = 13;
    accept();
}

void Gybforg::ujBevallas() {
    // When the serial is not found, the filter is taken off and the panel goes back to its
    // defaults; the order stays.
    if (!withRecordForm(true, sszam()))
        alaphelyzet();
    redisplay();
    // With no row to stand on, the focus is not moved to the grid.
    if (sszam() != 0)
        grid_->setFocus(Qt::OtherFocusReason);
}

void Gybforg::alaphelyzet() {
    // Both the kept filter and the cursor's own have to go. If szuro_ stayed, the next visit to
    // the record form would bring the old filter back.
    szuro_ = nullptr;
    ui::guarded([&] { bforg().setFilter(nullptr); });
    // Only the fields are set, nothing is applied: the register stays unfiltered until the user
    // filters again.
    panel_->setDefaults(ui::g().pev);
    // The header of a list printed now says what it covers: no restriction.
    feltszov_.clear();
    feltszov2_.clear();
}

void Gybforg::torles() {
    // The serial is read once, so the question names the row that was current when the button was
    // pressed.
    const int n = sszam();
    if (n == 0) {
        ui::uzen1(QStringLiteral("Válassza ki a törlendő adatot!"));
        return;
    }
    if (!ui::uzen22h(QStringLiteral("Biztosan törölni szeretné a ") + QString::number(n) +
                         QStringLiteral(" sorszámú adatot?"),
                     QString())) {
        grid_->setFocus(Qt::OtherFocusReason);
        return;
    }
    Torles t = Torles::torolve;
    // The result of torol counts only when no error was reported; after an error t still holds its
    // starting value. The grid is refreshed in every case.
    if (ui::guarded([&] { t = torol(*session(), bforg(), session()->cursor("bforgan")); }) && t == Torles::foglalt)
        ui::uzen1(QStringLiteral("Az adatot más felhasználó használja!"));
    redisplay();
    grid_->setFocus(Qt::OtherFocusReason);
}

void Gybforg::rendezes() {
    Sorrend dialog(*session(), this);
    dialog.exec();
    redisplay();
    grid_->setFocus(Qt::OtherFocusReason);
}

// Applies the panel's values to the register and keeps what later steps need: the filter for
// withRecordForm, the two texts for the printed header. They are assigned only after apply has
// returned, so an error in it leaves the previous ones in place.
void Gybforg::levalogatas() {
    ui::guarded([&] {
        const Applied a = apply(panel_->values(), bforg());
        szuro_ = a.filter;
        feltszov_ = a.feltszov;
        feltszov2_ = a.feltszov2;
        bforg().goBottom();
    });
    redisplay();
    grid_->setFocus(Qt::OtherFocusReason);
}

void Gybforg::mindLatszik() {
    alaphelyzet();
    ui::guarded([&] { bforg().goBottom(); });
    redisplay();
    grid_->setFocus(Qt::OtherFocusReason);
}

// A click on a column without an order is ignored; otherwise the column's tag becomes the order of
// the register.
void Gybforg::fejlec(int column) {
    if (column < 0 || column >= int(browseColumns().size()) || !browseColumns()[std::size_t(column)].tag)
        return;
    ui::guarded([&] { setOrderKeepingRow(bforg(), browseColumns()[std::size_t(column)].tag); });
    redisplay();
}

// The report depends on the order in force and on the clerk check box, so a header click also
// changes which list is printed.
QString Gybforg::report() const {
    return riport(bforg().order(), unev_->isChecked());
}

// Prints with the header texts of the last filter; after alaphelyzet they are empty.
bool Gybforg::nyomtat(Output how, const QString& file) {
    const bool ok = printList(how, *session(), report(), feltszov_, feltszov2_, this, file);
    redisplay();
    return ok;
}

bool Gybforg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == grid_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Enter in the grid neither opens nor chooses a row.
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            return true;
    }
    return ui::Sform::eventFilter(watched, event);
}

int gybforg(bool lista, QWidget* parent) {
    Gybforg browse(lista, parent);
    return browse.run();
}

// The registered mode is the reverse of lista: true opens the browse for editing, false opens it
// for choosing. The caller's session is not used, since the form works in its own, and the serial
// goes back as text, "0" when there is no row.
void installGybforg() {
    ui::registerList(QStringLiteral("gybforg"), [](const QString&, bool mode, QWidget* parent, db::Session*) {
        return QString::number(gybforg(!mode, parent));
    });
}

}  // namespace reg
