/*
 * Lets the user look through, filter, sort, view and delete the prepared returns in mbforg, with
 * their tax rows in mbforgan. Both forms work on the cursors of one shared session, so a filter,
 * order or position set by one method is what the next one meets. The browse's constructor puts
 * both tables in serial order. Opening a return clears the filter, goes back to serial order and
 * hides the browse. The view then finds the return by its serial and copies the names of its tax
 * types into its own scratch list.
 */
#include "register/gymbforg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "db/db.h"
#include "register/bevallas.h"
#include "register/szures.h"
#include "register/szurespanel.h"
#include "store/forms/paths.h"
#include "ui/controls.h"
#include "ui/env.h"
#include "ui/globals.h"
#include "ui/gridmodel.h"
#include "ui/messages.h"

namespace reg {

namespace {

// The index each column's header sorts by; none for the last two.
const char* const kHeaderOrder[] = {"sszam", "datum", "bkod", "ukod", "nagynev", nullptr, nullptr};

// Goes through a whole number because Qt's default text for a double keeps six significant digits:
// 1234567 would read 1.23457e+06.
QString numberText(const db::Record& r, const char* field) {
    return QString::number(static_cast<long long>(r.number(field)));
}

}  // namespace

void hiddenWhile(QDialog* form, const std::function<void()>& run) {
    form->QWidget::setVisible(false);
    // The destructor brings the form back, so it reappears even when run leaves by an exception.
    struct Show {
        QDialog* f;
        ~Show() {
            f->show();
            f->activateWindow();
        }
    } again{form};
    run();
}

Gymbforg::Gymbforg(db::Session& tables, QWidget* parent)
    : ui::Sform(parent, ui::Tables::shared(tables)), tables_(tables) {
    setRebuildsMenuOnClose(false);
    setWindowTitle(QStringLiteral("Dorvan     -     BEVALLÁSOK"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setSmallScaleSize(982, 625);
    db::Cursor& m = tables_.cursor("mbforg");

    auto* root = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    root->addLayout(top);
    auto* sorting = new QLabel(QStringLiteral("Adatok <b>RENDEZÉSÉHEZ</b> kattintson annak az oszlopnak a "
                                              "megnevezésére, ami szerint a rendezést el szeretbé végezni!"),
                               this);
    sorting->setObjectName(QStringLiteral("rendezes"));
    sorting->setWordWrap(true);
    sorting->setMinimumWidth(sorting->fontMetrics().averageCharWidth() * 40);
    top->addWidget(sorting, 1, Qt::AlignTop);

    auto* filter = new QVBoxLayout;
    top->addLayout(filter);
    panel_ = new SzuresPanel(tables_, false, this);
    panel_->setCopiesLower(false);
    filter->addWidget(panel_);
    auto* panelButtons = new QHBoxLayout;
    mind_ = new ui::Kilep(this);
    mind_->setText(QStringLiteral("Mind látszik"));
    levalogat_ = new ui::Kilep(this);
    levalogat_->setText(QStringLiteral("Leválogatás"));
    for (ui::Ures* b : {mind_, levalogat_}) {
        b->setIcon(QIcon());
        b->setAutoDefault(false);
        panelButtons->addWidget(b);
    }
    panelButtons->addStretch();
    filter->addLayout(panelButtons);

    grid_ = new ui::CursorGrid(this);
    grid_->setObjectName(QStringLiteral("grid"));
    grid_->setHeaderHeight(24);
    grid_->setRowHeights(22);
    model_ = new ui::CursorModel(m, this);
    model_->addColumn(QStringLiteral("Sorszám"), [](const db::Record& r) { return numberText(r, "sszam"); },
                      Qt::AlignRight);
    model_->addColumn(QStringLiteral("Dátum"), "datum");
    // Each reading of a cell seeks in bevall and so moves that cursor. Code that needs a certain
    // row of bevall must seek it itself and not count on the position lasting across a repaint. An
    // unknown code gives an empty cell.
    model_->addColumn(QStringLiteral("Bevallás"), [this](const db::Record& r) {
        db::Cursor& bevall = tables_.cursor("bevall");
        return bevall.seek(r.text("bkod")) ? fieldText(bevall, "btipus") : QString();
    });
    model_->addColumn(QStringLiteral("Ügyfkód"), "ukod");
    model_->addColumn(QStringLiteral("Ügyfélnév"), "ubnev");
    model_->addColumn(QStringLiteral("Sszam2"), [](const db::Record& r) { return numberText(r, "sszam2"); },
                      Qt::AlignRight);
    model_->addColumn(QStringLiteral("Megnevezés"), "megn");
    // A row with sszam2 of 0 is drawn in black, one with sszam2 of 15 in red. The first colour is
    // left invalid, so none is chosen there.
    model_->setRowStyle([](const db::Record& r) -> std::optional<ui::CursorModel::Style> {
        if (r.number("sszam2") > 0)
            return ui::CursorModel::Style{QColor(), QColor(255, 0, 0), true};
        return ui::CursorModel::Style{QColor(), QColor(0, 0, 0), false};
    });
    grid_->setCursorModel(model_);
    // Widths follow the font: with an average character of 7 pixels the serial column gets 8 * 7 +
    // 12 = 68 pixels and the client name 30 * 7 + 12 = 222. The list needs one entry for each of
    // the seven columns added above.
    const int unit = grid_->fontMetrics().averageCharWidth();
    const int chars[] = {8, 13, 16, 8, 30, 8, 40};
    for (int i = 0; i < 7; ++i)
        grid_->setColumnWidth(i, chars[i] * unit + 12);
    grid_->horizontalHeader()->setSectionsClickable(true);
    grid_->horizontalHeader()->setStretchLastSection(true);
    grid_->setMinimumHeight(grid_->rowHeights() * 12 + grid_->headerHeight());
    // Every column in view, "Megnevezés" too.
    grid_->setMinimumWidth(grid_->widthForColumns());
    root->addWidget(grid_, 1);

    auto* buttons = new QHBoxLayout;
    megnez_ = new ui::Ures(QStringLiteral("&Megnéz (Alt+M)"), this);
    torles_ = new ui::Ures(QStringLiteral("&Törlés (Alt+T)"), this);
    kilepes_ = new ui::Ures(QStringLiteral("Kilépés"), this);
    for (ui::Ures* b : {megnez_, torles_, kilepes_}) {
        // Without autoDefault, pressing Enter elsewhere in the dialog does not set off one of
        // these buttons.
        b->setAutoDefault(false);
        b->setEscAction([] {});
    }
    // Click focus keeps this button and the delete button out of the Tab chain, which runs from
    // the grid straight to the exit button.
    megnez_->setFocusPolicy(Qt::ClickFocus);
    torles_->setFocusPolicy(Qt::ClickFocus);
    buttons->addWidget(megnez_);
    buttons->addWidget(torles_);
    buttons->addStretch();
    buttons->addWidget(kilepes_);
    root->addLayout(buttons);

    panel_->setAfterClient(levalogat_);
    // The pairs have to be set in chain order, as each call places its second widget after its
    // first: last panel field, filter button, show-all button, grid, exit.
    setTabOrder(panel_->field(QStringLiteral("ukod2")), levalogat_);
    setTabOrder(levalogat_, mind_);
    setTabOrder(mind_, grid_);
    setTabOrder(grid_, kilepes_);

    connect(grid_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) { rendez(c); });
    connect(grid_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& i) {
        if (i.column() != sszam2)
            megnez();
    });
    connect(megnez_, &QPushButton::clicked, this, [this] { megnez(); });
    connect(torles_, &QPushButton::clicked, this, [this] { torles(); });
    connect(kilepes_, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    connect(levalogat_, &QPushButton::clicked, this, [this] { levalogatas(); });
    connect(mind_, &QPushButton::clicked, this, [this] { mindLatszik(); });

    ui::guarded([&] {
        ui::setall(tables_);
        m.setFilter(nullptr);
        m.setOrder("sszam");
        m.goTop();
        // torles() and the view's fill() seek this table by serial and then step on while the
        // serial stays the same. Both depend on this order, which keeps the rows of one return
        // together.
        tables_.cursor("mbforgan").setOrder("sszam");
    });
    // The defaults only prefill the panel here; putting its values on mbforg as a filter is the
    // work of levalogatas().
    panel_->setDefaults(ui::g().pev);
    model_->refresh();
    // It opens at its designed size, or larger where its layout needs more.
    resize(QSize(982, 625).expandedTo(sizeHint()));
    focusGrid();
}

void Gymbforg::focusGrid() {
    grid_->setFocus(Qt::OtherFocusReason);
    grid_->followCursor();
}

// The sort key can differ from what the column shows: "Bevallás" displays the type name but sorts
// by bkod, and "Ügyfélnév" displays ubnev but sorts by nagynev. Clicking column 5 or 6 finds no
// index and leaves the present order. The bound of 7 must match the length of kHeaderOrder.
void Gymbforg::rendez(int column) {
    if (column < 0 || column >= 7 || !kHeaderOrder[column])
        return;
    ui::guarded([&] { model_->setOrder(kHeaderOrder[column]); });
    grid_->followCursor();
}

void Gymbforg::levalogatas() {
    ui::guarded([&] {
        db::Cursor& m = tables_.cursor("mbforg");
        apply(panel_->values(), m, false);
        // The row the cursor stood on may fall outside the new filter, so the browse starts again
        // from the first row that passes.
        m.goTop();
        model_->refresh();
    });
    focusGrid();
}

// Resets the panel together with the filter, so the two agree again. The sort order stays, and the
// cursor goes to the last row in that order.
void Gymbforg::mindLatszik() {
    panel_->setDefaults(ui::g().pev);
    ui::guarded([&] {
        db::Cursor& m = tables_.cursor("mbforg");
        m.setFilter(nullptr);
        m.goBottom();
        model_->refresh();
    });
    focusGrid();
}

void Gymbforg::megnez() {
    int sszam = 0;
    bool current = false;
    if (!ui::guarded([&] {
            db::Cursor& m = tables_.cursor("mbforg");
            // The row is remembered by record number, which stays valid when the filter and order
            // change below; 0 stands for no current row.
            const uint32_t recno = m.eof() ? 0 : m.recno();
            m.setFilter(nullptr);
            // The view seeks mbforg by serial, so this order must be set before it opens. Neither
            // the filter nor the clicked order is put back: a browse sorted by date comes back in
            // serial order with all rows, standing on the viewed return.
            m.setOrder("sszam");
            if (recno != 0 && m.go(recno)) {
                current = true;
                sszam = static_cast<int>(m.number("sszam"));
            }
            model_->refresh();
        }))
        return;
    if (!current) {
        ui::uzen1(QStringLiteral("Válassza ki a módosítandó sort!"));
        return;
    }
    hiddenWhile(this, [&] {
        Tkmbforg view(tables_, false, sszam, this);
        view.exec();
    });
    ui::guarded([&] { model_->refresh(); });
    focusGrid();
}

void Gymbforg::torles() {
    db::Cursor& m = tables_.cursor("mbforg");
    if (m.eof() || m.recno() == 0) {
        ui::uzen1(QStringLiteral("Válassza ki a törlendő adatot!"));
        return;
    }
    // Read before anything moves, since it is both the number shown in the question and the key
    // for finding the tax rows.
    const double sszam = m.number("sszam");
    if (!ui::uzen22h(QStringLiteral("Biztosan törölni szeretné a ") + QString::number(static_cast<long long>(sszam)) +
                         QStringLiteral(" sorszámú adatot?"),
                     QString())) {
        focusGrid();
        return;
    }
    ui::guarded([&] {
        db::Cursor& an = tables_.cursor("mbforgan");
        // Record numbers are gathered first and deleted afterwards, so the walk never has to step
        // on from a row just deleted. The tax rows go before the return itself: if the work breaks
        // off in between, the return is still listed and can be deleted again.
        std::vector<uint32_t> rows;
        for (bool on = an.seek(sszam); on && !an.eof() && an.number("sszam") == sszam; on = an.skip())
            rows.push_back(an.recno());
        for (uint32_t r : rows)
            if (an.go(r))
                an.deleteRecord();
        // The neighbour is looked up before the delete, in the current order and filter. With
        // records 4, 9, 2 in that order, deleting 9 leaves the cursor on 2; deleting 2 finds no
        // next row, so goBottom() lands on 9.
        const uint32_t recno = m.recno();
        const uint32_t next = m.skip() && !m.eof() ? m.recno() : 0;
        m.go(recno);
        m.deleteRecord();
        if (next == 0 || !m.go(next))
            m.goBottom();
        model_->refresh();
    });
    focusGrid();
}

// Drops the filter so that the next user of the shared mbforg cursor meets all prepared returns.
// The order is deliberately not touched, because the save follows it.
void Gymbforg::done(int result) {
    ui::guarded([&] { tables_.cursor("mbforg").setFilter(nullptr); });
    ui::Sform::done(result);
}

// ---------------------------------------------------------------------------------------------

Tkmbforg::Tkmbforg(db::Session& tables, bool uj, int sszam, QWidget* parent)
    : ui::Kep(parent, ui::Tables::shared(tables)), tables_(tables) {
    (void)uj;
    setRebuildsMenuOnClose(false);
    setSmallScaleSize(837);
    auto* root = new QVBoxLayout(this);
    root->addWidget(ui::heading(QStringLiteral("Bevallás"), this));
    auto* grid = new QGridLayout;
    root->addLayout(grid);
    auto box = [&](const char* name, int chars) {
        auto* e = new ui::Leir(this);
        e->setObjectName(QLatin1String(name));
        e->setMinimumWidth(e->fontMetrics().averageCharWidth() * chars + 10);
        return e;
    };
    ukod_ = box("vukod", 5);
    unev_ = box("vunev", 50);
    bkod_ = box("vbkod", 12);
    btipus_ = box("vbtipus", 16);
    datum_ = box("vdatum", 11);
    megn_ = box("vmegn", 60);
    // The three short fields are fixed at their minimum width; spare width goes to the stretching
    // third column.
    for (QLineEdit* e : {ukod_, bkod_, datum_})
        e->setMaximumWidth(e->minimumWidth());
    grid->addWidget(new ui::Szov(QStringLiteral("Ügyfél:"), this), 0, 0);
    grid->addWidget(ukod_, 0, 1);
    grid->addWidget(unev_, 0, 2);
    grid->addWidget(new ui::Szov(QStringLiteral("Bevallás:"), this), 1, 0);
    grid->addWidget(bkod_, 1, 1);
    grid->addWidget(btipus_, 1, 2, Qt::AlignLeft);
    grid->addWidget(new ui::Szov(QStringLiteral("Dátum:"), this), 2, 0);
    grid->addWidget(datum_, 2, 1);
    grid->addWidget(new ui::Szov(QStringLiteral("Megnevezés:"), this), 3, 0);
    grid->addWidget(megn_, 3, 1, 1, 2);
    grid->setColumnStretch(2, 1);

    auto* bottom = new QHBoxLayout;
    root->addLayout(bottom, 1);
    kilep_ = new ui::Kilep(this);
    connect(kilep_, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });

    // The order matters: the scratch table must exist before the model that reads it, and fill()
    // needs both. If making the table fails, grid_ and model_ stay null.
    ui::guarded([&] {
        tabla_ = std::make_unique<AdonemLista>(tables_, store::forms::path(ui::g().pakonyv));
        grid_ = new ui::CursorGrid(this);
        grid_->setObjectName(QStringLiteral("adonemek"));
        grid_->setHeaderHeight(24);
        grid_->setRowHeights(22);
        grid_->setFocusPolicy(Qt::NoFocus);
        model_ = new ui::CursorModel(tabla_->tabla(), this);
        model_->addColumn(QStringLiteral("Adónemek"), "annev");
        grid_->setCursorModel(model_);
        grid_->horizontalHeader()->setStretchLastSection(true);
        grid_->setMinimumHeight(grid_->rowHeights() * 6 + grid_->headerHeight());
        bottom->addWidget(grid_, 1);
        fill(sszam);
    });
    // Placed outside the guarded block, so the view has its exit button even when the list could
    // not be built.
    bottom->addWidget(kilep_, 0, Qt::AlignBottom);
    kilep_->setFocus();
}

// Defined here because the header only forward-declares AdonemLista, and unique_ptr needs the full
// type to destroy it.
Tkmbforg::~Tkmbforg() = default;

// Also empty once done() has dropped the scratch table.
std::string Tkmbforg::filenev() const {
    return tabla_ ? tabla_->filenev() : std::string();
}

// Expects mbforg and mbforgan in serial order, as the browse leaves them before opening the view.
// With no such serial, the fields and the list stay empty.
void Tkmbforg::fill(int sszam) {
    db::Cursor& m = tables_.cursor("mbforg");
    if (!m.seek(static_cast<double>(sszam)))
        return;
    const QString ukod = fieldText(m, "ukod");
    const QString bkod = fieldText(m, "bkod");
    ukod_->setText(ukod);
    bkod_->setText(bkod);
    datum_->setText(m.date("datum").empty() ? QString() : QString::fromStdString(m.date("datum").text()));
    megn_->setText(fieldText(m, "megn"));
    // setText() leaves the cursor at the end, which would scroll a long description to its tail;
    // this shows its beginning.
    megn_->setCursorPosition(0);
    // The client's name as the client table has it now, not as it was prepared.
    unev_->setText(findClient(tables_, ukod) ? fieldText(tables_.cursor("ugyfel"), "unev") : QString());
    btipus_->setText(findReturnType(tables_, bkod) ? fieldText(tables_.cursor("bevall"), "btipus") : QString());
    db::Cursor& an = tables_.cursor("mbforgan");
    db::Cursor& adonem = tables_.cursor("adonem");
    // Stops at the first row of another serial. A tax code not found in adonem is still added,
    // with an empty name, so each tax row of the return has its line in the list.
    for (bool on = an.seek(static_cast<double>(sszam)); on && !an.eof() && an.number("sszam") == sszam;
         on = an.skip()) {
        const QString ankod = fieldText(an, "ankod");
        tabla_->add(ankod, adonem.seek(ankod.toStdString()) ? fieldText(adonem, "annev") : QString());
    }
    tabla_->tabla().goTop();
    model_->refresh();
}

void Tkmbforg::done(int result) {
    // The base closes the view first, so the grid is no longer on screen when the table it reads
    // is dropped.
    ui::Kep::done(result);
    // However the view closes, its scratch table goes with it.
    tabla_.reset();
}

}  // namespace reg
