/*
 * Lets the user pick a source company and year, then replaces the ticked groups of tables in the
 * open company-year with the source's. Leaving the code field looks the company up, and both
 * fields re-evaluate which groups may be ticked when they change. The take-over button checks the
 * source again, asks for confirmation and only then replaces anything. The form works in the
 * caller's session, where it keeps the company list open under the alias ceg until it closes.
 */
#include "reference/torzsat.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "company/hooks.h"
#include "db/db.h"
#include "reference/torzsatkep.h"
#include "reference/torzsatmunka.h"
#include "store/folders.h"
#include "store/forms/paths.h"
#include "ui/controls.h"
#include "ui/env.h"
#include "ui/globals.h"
#include "ui/messages.h"

namespace reference {

namespace {

const QString kNincsCeg = QStringLiteral("Ilyen cég nincs!");

// Zero digits also match, so a field can be emptied; the parent owns the validator.
QRegularExpressionValidator* digits(int n, QObject* parent) {
    return new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(n)), parent);
}

// Shift and the keypad flag are not tested, so Enter on the numeric keypad still counts as a plain
// key.
bool plainKey(const QKeyEvent* k) {
    return !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

QString trimmedText(const db::Cursor& c, const char* field) {
    return QString::fromStdString(c.text(field)).trimmed();
}

}  // namespace

// The source company's code: three digits, F1 opens the company list.
class TorzsatCode : public QLineEdit {
public:
    explicit TorzsatCode(Torzsat* form) : QLineEdit(form), form_(form) {
        setMaxLength(3);
        setValidator(digits(3, this));
    }

protected:
    void keyPressEvent(QKeyEvent* k) override {
        if (plainKey(k)) {
            switch (k->key()) {
            case Qt::Key_F1:
                form_->picker();
                return;
            case Qt::Key_Escape:
                form_->reject();
                return;
            case Qt::Key_Return:
            case Qt::Key_Enter:
            case Qt::Key_Down:
                // Moving the focus is enough to check the code, since focusOutEvent then calls
                // codeLeft().
                focusNextChild();
                return;
            default:
                break;
            }
        }
        QLineEdit::keyPressEvent(k);
    }
    void focusInEvent(QFocusEvent* e) override {
        QLineEdit::focusInEvent(e);
        form_->hint_->show();
    }
    void focusOutEvent(QFocusEvent* e) override {
        QLineEdit::focusOutEvent(e);
        // Opening the picker takes the focus away too, and valaszt_ keeps that from validating a
        // half-typed code. Switching windows or opening a popup menu does not count as leaving the
        // field either.
        if (!form_->valaszt_ && e->reason() != Qt::ActiveWindowFocusReason && e->reason() != Qt::PopupFocusReason)
            form_->codeLeft();
    }

private:
    Torzsat* form_;
};

// The source year: four digits; leaving it applies both rules.
class TorzsatYear : public QLineEdit {
public:
    explicit TorzsatYear(Torzsat* form) : QLineEdit(form), form_(form) {
        setMaxLength(4);
        setValidator(digits(4, this));
    }

protected:
    void keyPressEvent(QKeyEvent* k) override {
        if (plainKey(k) && (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter || k->key() == Qt::Key_Down)) {
            focusNextChild();
            return;
        }
        QLineEdit::keyPressEvent(k);
    }
    void focusOutEvent(QFocusEvent* e) override {
        QLineEdit::focusOutEvent(e);
        if (e->reason() != Qt::ActiveWindowFocusReason && e->reason() != Qt::PopupFocusReason) {
            // Both rules depend on the year: the first three groups need it equal to the open
            // year, the last two need it earlier.
            form_->yearRule();
            form_->clientsRule();
        }
    }

private:
    Torzsat* form_;
};

Torzsat::Torzsat(db::Session& tables, QWidget* parent)
    : ui::Kep(parent, ui::Tables::shared(tables)), tables_(tables) {
    QVBoxLayout* column = formColumn(this, QStringLiteral("Bevallás és adónem törzsek átvétele"));

    auto* kitol = new QGroupBox(QStringLiteral("Kitől?"), this);
    auto* kitolGrid = new QGridLayout(kitol);
    kitolGrid->setHorizontalSpacing(10);
    code_ = new TorzsatCode(this);
    code_->setFixedWidth(code_->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 14);
    name_ = new ui::Leir(this);
    name_->setMinimumWidth(name_->fontMetrics().averageCharWidth() * 50);
    year_ = new TorzsatYear(this);
    year_->setFixedWidth(year_->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 14);
    for (QLineEdit* e : {static_cast<QLineEdit*>(code_), static_cast<QLineEdit*>(year_)})
        ui::passOnWhenFull(e);
    hint_ = new ui::F3(this);
    hint_->setText2(QStringLiteral("- Cégek keresése"));
    hint_->hide();
    kitolGrid->addWidget(new ui::Szov(QStringLiteral("A cég, akitől az adatokat át kell venni:"), this), 0, 0, 1, 3);
    kitolGrid->addWidget(new ui::Szov(QStringLiteral("Kódja:"), this), 1, 0);
    kitolGrid->addWidget(code_, 1, 1);
    kitolGrid->addWidget(name_, 1, 2);
    kitolGrid->addWidget(new ui::Szov(QStringLiteral("Év:"), this), 2, 0);
    kitolGrid->addWidget(year_, 2, 1);
    kitolGrid->addWidget(hint_, 2, 2, Qt::AlignLeft);
    kitolGrid->setColumnStretch(2, 1);
    column->addWidget(kitol);

    auto* mit = new QGroupBox(QStringLiteral("Mit?"), this);
    auto* mitColumn = new QVBoxLayout(mit);
    const QString captions[5] = {QStringLiteral("Bevallások"), QStringLiteral("Adónemek"), QStringLiteral("Ünnepnapok"),
                                 QStringLiteral("Ügyfelek"), QStringLiteral("Ügyintézők")};
    // The index ties things together: box i stands for kGroups[i] in atvesz(), and the rules
    // address 0 to 2 and 3 to 4 by number. Reordering the captions alone would make a box take
    // over the wrong tables.
    for (int i = 0; i < 5; ++i) {
        boxes_[i] = new QCheckBox(captions[i], this);
        mitColumn->addWidget(boxes_[i]);
    }
    column->addWidget(mit);

    for (const QString& line :
         {QStringLiteral("Bevallást, adónemet és ünnepnapot csak az aktuális évvel megegyező évből vehet át."),
          QStringLiteral("Válassza a minta állományt ezek átvételére!"),
          QStringLiteral("Ügyfelet és ügyintézőt az aktuális ügyfél korábbi évéből tud átvenni (ha az állomány üres)."),
          QStringLiteral("Először a bevallást, az adónemet és ünnepnapokat vegye át!")})
        column->addWidget(new ui::Kisszov(line, this));
    auto* warning = new ui::Szov(QStringLiteral("Adatátvételkor a törzsek jelenlegi tartalma törlődik!"), this);
    QFont bold = warning->font();
    bold.setBold(true);
    warning->setFont(bold);
    column->addWidget(warning);
    column->addWidget(new ui::Vonal(this));

    column->addLayout(buttonRow(this, atvesz_, kilep_, QStringLiteral("&Kilép")));

    connect(atvesz_, &QPushButton::clicked, this, &Torzsat::atvesz);
    connect(kilep_, &QPushButton::clicked, this, &QDialog::reject);

    // The company list on the open company, and whether the register has a row.
    const ui::Globals& g = ui::g();
    ui::guarded([&] {
        // The caller's session may already hold this alias, so it is closed before being opened
        // again from the pakonyv folder.
        if (tables_.isOpen("ceg"))
            tables_.close("ceg");
        db::Cursor& ceg = tables_.open(store::withSeparator(store::forms::path(g.pakonyv)) + "ceg.dbf",
                                       db::OpenMode::Shared, "ceg");
        ceg.setOrder("ckod");
        ceg.seek(g.pvkod.toStdString());
    });
    ui::guarded([&] {
        if (tables_.isOpen("bforg"))
            tables_.close("bforg");
        db::Cursor& bforg = tables_.open(store::withSeparator(store::forms::path(g.pkonyv)) + "bforg.dbf",
                                         db::OpenMode::Shared, "bforg");
        // Read once and closed at once; vanforg_ is true when the table has a first row, and it is
        // not refreshed while the form is open.
        vanforg_ = bforg.goTop();
        tables_.close("bforg");
    });

    code_->setText(g.pvkod);
    // Presetting found_ spares a lookup when the user leaves the code field without changing it.
    found_ = g.pvkod;
    if (!known(g.pvkod, &vcnev_))
        vcnev_.clear();
    name_->setText(vcnev_);
    name_->setCursorPosition(0);
    // The suggested source is the open company one year back, for example 2018 when 2019 is open.
    // This fits the last two groups, so they start ticked if bforg is empty, while the first three
    // start disabled.
    year_->setText(QString::number(g.pev - 1));
    for (int i : {3, 4}) {
        boxes_[i]->setEnabled(!vanforg_);
        boxes_[i]->setChecked(!vanforg_);
    }
    for (int i : {0, 1, 2}) {
        boxes_[i]->setChecked(false);
        boxes_[i]->setEnabled(false);
    }
    code_->setFocus(Qt::OtherFocusReason);
}

Torzsat::~Torzsat() = default;

// Defined here because the header only declares TorzsatCode, and the conversion to QLineEdit*
// needs the full class.
QLineEdit* Torzsat::codeField() const {
    return code_;
}

QLineEdit* Torzsat::yearField() const {
    return year_;
}

QString Torzsat::vckod() const {
    return code_->text().trimmed();
}

// An empty field gives 0.
int Torzsat::vev() const {
    return year_->text().trimmed().toInt();
}

// Moves the ceg cursor to the code and returns false for an empty code, a closed list or a failed
// lookup. cnev is written only when the code is found, so callers may pass null to test existence
// alone.
bool Torzsat::known(const QString& ckod, QString* cnev) {
    if (ckod.isEmpty() || !tables_.isOpen("ceg"))
        return false;
    bool found = false;
    ui::guarded([&] {
        db::Cursor& ceg = tables_.cursor("ceg");
        // The seek needs the ckod order, and the picker works on the same session, so the order is
        // checked each time.
        if (ceg.order() != "ckod")
            ceg.setOrder("ckod");
        found = ceg.seek(ckod.toStdString());
        if (found && cnev)
            *cnev = trimmedText(ceg, "cnev");
    });
    return found;
}

// Clients and clerks need the open company's own code, a year before the open one and an empty
// bforg. With 2019 open, the own code and 2018 enable them, while 2019 or another company does
// not. A box that becomes disabled also loses its tick, since atvesz() looks only at ticks;
// enabling it again does not restore the tick.
void Torzsat::clientsRule() {
    const ui::Globals& g = ui::g();
    const bool on = vckod() == g.pvkod && vev() < g.pev && !vanforg_;
    for (int i : {3, 4}) {
        if (!on)
            boxes_[i]->setChecked(false);
        boxes_[i]->setEnabled(on);
    }
}

// Compares only the year, so a change of company does not call for it.
void Torzsat::yearRule() {
    const bool on = vev() == ui::g().pev;
    for (int i : {0, 1, 2}) {
        if (!on)
            boxes_[i]->setChecked(false);
        boxes_[i]->setEnabled(on);
    }
}

void Torzsat::codeLeft() {
    QString code = vckod();
    if (!code.isEmpty()) {
        // Codes are looked up with leading zeros, so a typed 7 becomes 007.
        code = code.rightJustified(3, QLatin1Char('0'));
        code_->setText(code);
    }
    hint_->hide();
    if (code.isEmpty()) {
        vcnev_.clear();
        name_->clear();
        found_.clear();
        return;
    }
    if (code == found_)
        return;
    QString cnev;
    if (!known(code, &cnev)) {
        vcnev_.clear();
        name_->clear();
        ui::uzen1(kNincsCeg);
        // The unknown code stays in the field for correction; atvesz() looks it up again and
        // refuses it.
        return;
    }
    showCompany(code, cnev);
}

// Common end of typing and picking a code. Recording found_ keeps codeLeft() from repeating the
// lookup, and the client rule is run because it depends on the code.
void Torzsat::showCompany(const QString& code, const QString& cnev) {
    found_ = code;
    vcnev_ = cnev;
    name_->setText(vcnev_);
    name_->setCursorPosition(0);
    clientsRule();
}

void Torzsat::picker() {
    const auto& gyugyf = company::hooks().gyugyf;
    if (!gyugyf || !tables_.isOpen("ceg"))
        return;
    ui::Globals& g = ui::g();
    // Set before the call so that a 13 left over from earlier cannot pass for a choice; after the
    // call, only 13 is accepted.
    g.billkod = 27;
    valaszt_ = true;
    QString chosen;
    try {
        chosen = gyugyf(tables_, vckod(), false);
    } catch (...) {
        // The flag must be cleared on this path too, or leaving the code field would never check
        // it again.
        valaszt_ = false;
        throw;
    }
    valaszt_ = false;
    QString cnev;
    if (g.billkod != 13 || !known(chosen.trimmed(), &cnev)) {
        code_->setFocus(Qt::OtherFocusReason);
        return;
    }
    code_->setText(chosen.trimmed());
    showCompany(chosen.trimmed(), cnev);
    hint_->hide();
    year_->setFocus(Qt::TabFocusReason);
}

// Each check or question that fails returns with the form still open and no table touched;
// replaceTables() is the first step that changes data.
void Torzsat::atvesz() {
    const ui::Globals& g = ui::g();
    // Pads the code itself, so the result does not depend on codeLeft() having run.
    const QString code = vckod().isEmpty() ? QString() : vckod().rightJustified(3, QLatin1Char('0'));
    const int ev = vev();
    if (code.isEmpty()) {
        ui::uzen1(QStringLiteral("Adja meg az ügyfelet, akitől át szeretne venni!"));
        return;
    }
    if (!known(code, nullptr)) {
        ui::uzen1(kNincsCeg);
        return;
    }
    // The source would be the very tables that are about to be replaced.
    if (code == g.pvkod && ev == g.pev) {
        ui::uzen1(kSajat);
        return;
    }
    if (!ui::uzen23h(QStringLiteral("Átvételt követően a bevallás és az adónemtörzs az átvett törzzsel fog megegyezni."),
                     QStringLiteral("Visszaállításra nincs lehetőség!"), QStringLiteral(" FOLYTATJA?")))
        return;
    // A second question follows when the years differ. With 2019 open, 2020 warns about
    // overwriting with a later year, 2018 asks about opening from an earlier one, and 2019 goes
    // straight on.
    if (ev > g.pev) {
        if (!ui::uzen22h(QStringLiteral("Biztos benne, hogy ") + QString::number(ev) +
                             QStringLiteral("  év adataival felül szeretné írni ") +
                             QString::fromStdString(store::year4(g.pev)) + QStringLiteral(" év adatait?"),
                         QString()))
            return;
    } else if (ev < g.pev) {
        if (!ui::uzen22h(QStringLiteral("Korábbi év adatai alapján szeretné a törzseket nyitni?"), QString()))
            return;
    }
    const std::string pakonyv = store::forms::path(g.pakonyv);
    const std::string source = store::dataFolder(store::withSeparator(pakonyv), code.toStdString(), ev);
    if (!hasDataSet(source)) {
        ui::uzen1(noDataLine(code, ev));
        return;
    }
    const std::string target = store::withSeparator(store::forms::path(g.pkonyv));
    // Tables are collected in box order, so return types come before tax types and holidays, and
    // clients and clerks come last.
    std::vector<TakeOverTable> run;
    for (int i = 0; i < 5; ++i)
        if (boxes_[i]->isChecked())
            for (const TakeOverTable& t : groupTables(kGroups[i]))
                run.push_back(t);
    // On failure the form stays open and finishTakeOver() is not run.
    if (!replaceTables(tables_, target, source, run))
        return;
    finishTakeOver(tables_);
    accept();
}

void Torzsat::closingStep() {
    // The session belongs to the caller and outlives the form, so the list opened in the
    // constructor is closed here; bforg was already closed there.
    if (tables_.isOpen("ceg"))
        tables_.close("ceg");
    ui::Kep::closingStep();
}

void torzsat(db::Session& tables, QWidget* parent) {
    Torzsat form(tables, parent);
    form.exec();
}

}  // namespace reference
