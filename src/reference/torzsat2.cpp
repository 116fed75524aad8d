/*
 * Imports clients from the bookkeeping program's client file into the open company's client table.
 * The user picks one of two editions, which decides whether a drive or a folder is asked for, and
 * the edition number links the digit box, the radio buttons and the visible field. The import
 * finds the file regardless of letter case, copies it to the program folder, reads the copy into
 * memory and only then appends the clients whose code is not yet there. Both tables it opens are
 * known by fixed aliases, and one closing function releases them on failed attempts and in the
 * closing step.
 */
#include "reference/torzsat2.h"

#include <QButtonGroup>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>

#include "db/db.h"
#include "platform/drives.h"
#include "platform/filecopy.h"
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

const QString kSikertelen = QStringLiteral("Az átvétel sikertelen!");
// closeImport finds the two import tables by these aliases, so they must be opened under the same
// names.
const char* kCopyAlias = "cegek";
const char* kTargetAlias = "ugyfel";

bool plainKey(const QKeyEvent* k) {
    return !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

bool endsWithSeparator(const QString& s) {
    return s.endsWith(QLatin1Char('\\')) || s.endsWith(QLatin1Char('/'));
}

// A folder as typed, with the separator its kind of path uses at the end: a backslash for the
// bookkeeping program's own paths, a slash for a path of this system.
QString withEndSeparator(const QString& folder) {
    // An empty or already closed folder goes back as typed, blanks included. "D:\Konyv" becomes
    // "D:\Konyv\" and "/mnt/konyv" becomes "/mnt/konyv/".
    const QString t = folder.trimmed();
    if (t.isEmpty() || endsWithSeparator(t))
        return folder;
    const bool local = t.startsWith(QLatin1Char('/')) && !t.contains(QLatin1Char('\\'));
    return t + (local ? QLatin1Char('/') : QLatin1Char('\\'));
}

std::string rightTrimmed(std::string s) {
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

// A value of the client file as text, without the blanks that pad it.
std::string textOf(const db::Cursor& c, const char* field) {
    // Stays empty for a value that is neither text nor number. A number is formatted by the
    // field's own width and decimals and then trimmed, so a whole-number code 12 gives "12" and
    // not a padded text.
    std::string text;
    const db::FieldDef& def = c.fields()[c.fieldIndex(field)];
    const db::Value v = c.value(field);
    if (const auto* s = std::get_if<std::string>(&v))
        text = rightTrimmed(*s);
    else if (const auto* n = std::get_if<double>(&v))
        text = QString::fromStdString(db::formatNumber(*n, def.width, def.decimals)).trimmed().toStdString();
    return text;
}

// Cut to a width in characters.
std::string cut(const std::string& text, int width) {
    // Goes through QString because the width counts characters: an accented letter takes two bytes
    // in UTF-8, and a cut by bytes could split it.
    return QString::fromStdString(text).left(width).toStdString();
}

// The tax number as the client table keeps it: the bookkeeping program may write it with the
// hyphens of its mask ("12345678-1-42"), while `uasz` holds the eleven digits alone. A value of
// any other make is cut like the other fields.
std::string taxNumber(const std::string& text, int width) {
    const QString t = QString::fromStdString(text);
    bool digits = false;
    for (const QChar ch : t) {
        // The limit of 128 keeps out digits of other scripts, which isDigit accepts too. The first
        // other character ends the test: "HU12345678" stops at H and is merely cut.
        if (ch.isDigit() && ch.unicode() < 128)
            digits = true;
        else if (ch != QLatin1Char('-'))
            return cut(text, width);
    }
    // Text of hyphens alone, or none at all, is no tax number and keeps its form.
    if (!digits)
        return cut(text, width);
    return cut(QString(t).remove(QLatin1Char('-')).toStdString(), width);
}

int widthOf(const db::Cursor& c, const char* field) {
    return c.fields()[c.fieldIndex(field)].width;
}

}  // namespace

// Edition 1 has a fixed folder, so just the first letter of the drive field counts. Edition 2 uses
// the typed folder. Empty when localPath gives no path for the typed folder.
std::optional<QString> clientFolder(int vkmod, const QString& vmegh, const QString& vutv) {
    if (vkmod == 1)
        return platform::localPath(vmegh.trimmed().left(1) + QStringLiteral(":\\selvano\\"));
    const std::optional<QString> folder = platform::localPath(vutv.trimmed());
    if (!folder)
        return std::nullopt;
    return withEndSeparator(*folder);
}

// Walks the path part by part and returns it in the spelling found on disk, for file systems that
// tell upper from lower case. A part without a match ends the search with no result.
std::optional<QString> findNoCase(const QString& path) {
    if (path.isEmpty())
        return std::nullopt;
    if (QFileInfo::exists(path))
        return path;
    const bool absolute = path.startsWith(QLatin1Char('/'));
    QString at = absolute ? QStringLiteral("/") : QStringLiteral(".");
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        const QDir dir(at);
        QString next = dir.filePath(part);
        // The exact spelling wins at each level; only without it is the folder listed, and then
        // the first match in name order is taken.
        if (!QFileInfo::exists(next)) {
            QString match;
            const QStringList names = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                                    QDir::Name);
            for (const QString& n : names)
                if (n.compare(part, Qt::CaseInsensitive) == 0) {
                    match = n;
                    break;
                }
            if (match.isEmpty())
                return std::nullopt;
            next = dir.filePath(match);
        }
        at = next;
    }
    return at;
}

// The edition digit: 1 or 2, and it may not be left with anything else.
class Torzsat2Kmod : public QLineEdit {
public:
    explicit Torzsat2Kmod(Torzsat2* form) : QLineEdit(form), form_(form) {
        setMaxLength(1);
        // The empty text is allowed so the digit can be deleted; valid() is what refuses to leave
        // it so.
        setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[12]?")), this));
    }
    bool valid() const { return text() == QLatin1String("1") || text() == QLatin1String("2"); }

protected:
    // Keys are caught here and not in keyPressEvent because QWidget::event uses Tab to move the
    // focus before keyPressEvent would see it.
    bool event(QEvent* e) override {
        if (e->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(e);
            const bool leaving = k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab || k->key() == Qt::Key_Return ||
                                 k->key() == Qt::Key_Enter || k->key() == Qt::Key_Down || k->key() == Qt::Key_Up;
            if (leaving && plainKey(k)) {
                // The key is swallowed, so the focus stays until there is a 1 or a 2.
                if (!valid())
                    return true;
                // Shift reverses the direction for Enter as well as for Tab.
                const bool back = k->key() == Qt::Key_Backtab || k->key() == Qt::Key_Up ||
                                  (k->modifiers() & Qt::ShiftModifier);
                // Must come before the focus moves: it shows the field of the chosen edition, and
                // hidden fields are skipped in the tab order.
                form_->setKmod(text().toInt());
                focusNextPrevChild(!back);
                return true;
            }
        }
        return QLineEdit::event(e);
    }
    void focusInEvent(QFocusEvent* e) override {
        QLineEdit::focusInEvent(e);
        // Selecting waits for the event loop, since the mouse press that gave the focus would
        // clear the selection again. The box holds one character, so a new digit can be typed only
        // over a selected one.
        QTimer::singleShot(0, this, [this] {
            if (hasFocus())
                selectAll();
        });
    }
    void focusOutEvent(QFocusEvent* e) override {
        QLineEdit::focusOutEvent(e);
        if (e->reason() == Qt::ActiveWindowFocusReason || e->reason() == Qt::PopupFocusReason)
            return;
        if (!valid()) {
            // Focus is taken back after the current change has finished, as asking for it in the
            // middle of that change would be unreliable.
            QTimer::singleShot(0, this, [this] { setFocus(Qt::OtherFocusReason); });
            return;
        }
        form_->setKmod(text().toInt());
    }

private:
    Torzsat2* form_;
};

// The Windows edition's folder.
class Torzsat2Folder : public QLineEdit {
public:
    explicit Torzsat2Folder(Torzsat2* form) : QLineEdit(form), form_(form) { setMaxLength(30); }

protected:
    void keyPressEvent(QKeyEvent* k) override {
        if (plainKey(k)) {
            switch (k->key()) {
            case Qt::Key_Down:
            case Qt::Key_Return:
            case Qt::Key_Enter:
                // Goes straight to the take-over button, where the next key press can start the
                // import.
                form_->atvesz_->setFocus(Qt::TabFocusReason);
                return;
            case Qt::Key_Escape:
                form_->reject();
                return;
            default:
                break;
            }
        }
        QLineEdit::keyPressEvent(k);
    }
    void focusOutEvent(QFocusEvent* e) override {
        QLineEdit::focusOutEvent(e);
        // Runs for any reason of losing focus, as completing the separator asks the user nothing
        // and is harmless to repeat.
        form_->folderLeft();
    }

private:
    Torzsat2* form_;
};

Torzsat2::Torzsat2(db::Session& tables, QWidget* parent)
    : ui::Kep(parent, ui::Tables::shared(tables)), tables_(tables) {
    QVBoxLayout* column = formColumn(this, QStringLiteral("Ügyfelek adatainak átvétele a könyvelő programból"));
    column->setSpacing(12);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);
    kmod_ = new Torzsat2Kmod(this);
    kmod_->setFixedWidth(kmod_->fontMetrics().horizontalAdvance(QStringLiteral("000")) + 12);
    ui::passOnWhenFull(kmod_);
    dos_ = new QRadioButton(QStringLiteral("1. DOS -os   (Selvano)"), this);
    windows_ = new QRadioButton(QStringLiteral("2. Windows -os   (WSelvano)"), this);
    options_ = new QButtonGroup(this);
    // The button ids are the edition numbers, so idClicked can feed setKmod directly.
    options_->addButton(dos_, 1);
    options_->addButton(windows_, 2);
    auto* optionColumn = new QVBoxLayout;
    optionColumn->setSpacing(4);
    for (QRadioButton* r : {dos_, windows_}) {
        // The radio buttons answer to the mouse only; the keyboard chooses through the digit box.
        r->setFocusPolicy(Qt::NoFocus);
        optionColumn->addWidget(r);
    }
    grid->addWidget(new ui::Szov(QStringLiteral("Könyvelőprogram típusa:"), this), 0, 0, Qt::AlignTop);
    grid->addWidget(kmod_, 0, 1, Qt::AlignTop);
    grid->addLayout(optionColumn, 0, 2);

    meghLabel_ = new ui::Szov(QStringLiteral("A könyvelőprogram meghajtója:"), this);
    megh_ = new QLineEdit(this);
    // The mask demands one letter, turns it to upper case and supplies the colon: typing c gives
    // "C:".
    megh_->setInputMask(QStringLiteral(">A:"));
    megh_->setFixedWidth(megh_->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 12);
    utvLabel_ = new ui::Szov(QStringLiteral("A könyvelőprogram útvonala:"), this);
    utv_ = new Torzsat2Folder(this);
    utv_->setMinimumWidth(utv_->fontMetrics().averageCharWidth() * 34);
    // The two editions' fields share one row; the labels keep their room while hidden, so the
    // digit box does not move when the edition changes.
    for (QLabel* l : {meghLabel_, utvLabel_}) {
        QSizePolicy p = l->sizePolicy();
        p.setRetainSizeWhenHidden(true);
        l->setSizePolicy(p);
        grid->addWidget(l, 1, 0);
    }
    grid->addWidget(megh_, 1, 1, 1, 2, Qt::AlignLeft);
    grid->addWidget(utv_, 1, 1, 1, 2);
    grid->setColumnStretch(2, 1);
    column->addLayout(grid);
    column->addWidget(new ui::Vonal(this));

    column->addLayout(buttonRow(this, atvesz_, tovabb_, QStringLiteral("&Tovább átvétel nélkül")));

    ui::passOnWhenFull(megh_);
    // Both edition fields stand in the chain; the hidden one is skipped. The buttons exist by now
    // because buttonRow has created them.
    setTabOrder(kmod_, megh_);
    setTabOrder(megh_, utv_);
    setTabOrder(utv_, atvesz_);
    setTabOrder(atvesz_, tovabb_);

    // idClicked fires for the user's clicks alone, so the setChecked calls in szinez do not come
    // back here.
    connect(options_, &QButtonGroup::idClicked, this, &Torzsat2::setKmod);
    connect(atvesz_, &QPushButton::clicked, this, &Torzsat2::atvesz);
    connect(tovabb_, &QPushButton::clicked, this, &QDialog::reject);

    // Nothing about the bookkeeping program is kept: every opening starts from the drive that
    // holds the program folder.
    const QChar drive = platform::driveOf(ui::g().pakonyv);
    megh_->setText(QString(drive) + QLatin1Char(':'));
    utv_->setText(QString(drive) + QStringLiteral(":\\WSelvano\\"));
    // Comes after all fields are made, because it shows and hides them.
    setKmod(1);
    kmod_->setFocus(Qt::OtherFocusReason);
}

QLineEdit* Torzsat2::kmodField() const {
    return kmod_;
}

QLineEdit* Torzsat2::folderField() const {
    return utv_;
}

QString Torzsat2::vmegh() const {
    return megh_->text();
}

QString Torzsat2::vutv() const {
    return utv_->text();
}

// The single way to change the edition, for digit box and radio buttons alike. Anything but 2
// becomes 1, and the digit is written back so that a click on a radio button shows in the box.
void Torzsat2::setKmod(int vkmod) {
    vkmod_ = vkmod == 2 ? 2 : 1;
    kmod_->setText(QString::number(vkmod_));
    szinez();
}

// Makes the whole form follow vkmod_: the chosen option turns bold, larger and blue, and just its
// own label and field stay visible.
void Torzsat2::szinez() {
    for (QRadioButton* r : {dos_, windows_}) {
        const bool chosen = r == option(vkmod_);
        QFont f = r->font();
        f.setBold(chosen);
        f.setPointSize(chosen ? 10 : 9);
        r->setFont(f);
        QPalette p = r->palette();
        p.setColor(QPalette::WindowText, chosen ? QColor(0, 0, 255) : QColor(0, 0, 0));
        r->setPalette(p);
        r->setChecked(chosen);
    }
    meghLabel_->setVisible(vkmod_ == 1);
    megh_->setVisible(vkmod_ == 1);
    utvLabel_->setVisible(vkmod_ == 2);
    utv_->setVisible(vkmod_ == 2);
}

void Torzsat2::folderLeft() {
    const QString with = withEndSeparator(utv_->text());
    // Cut to the field's length, so a folder of thirty characters loses the added separator again;
    // clientFolder adds it when the path is used.
    if (with != utv_->text())
        utv_->setText(with.left(utv_->maxLength()));
}

// May be called at any point, as it closes just what is open. atvesz calls it first so that a new
// attempt can overwrite the copy.
void Torzsat2::closeImport() {
    for (const char* alias : {kCopyAlias, kTargetAlias})
        if (tables_.isOpen(alias))
            tables_.close(alias);
}

// Reads the copy in the program folder, never the bookkeeping program's own file. On false the
// user has been told why, and the caller closes the cursor.
bool Torzsat2::readClients(std::vector<ImportedClient>& clients) {
    const ui::Globals& g = ui::g();
    const std::string copy = store::withSeparator(store::forms::path(g.pakonyv)) + kClientFile.toStdString();
    const auto damaged = [] {
        ui::uzen12(QStringLiteral("A könyvelőprogram ügyfélállománya sérült, nem olvasható!"), kSikertelen);
    };
    db::Cursor* c = nullptr;
    try {
        c = &tables_.open(copy, db::OpenMode::Shared, kCopyAlias);
    } catch (const db::Error& e) {
        if (e.code() == db::ErrorCode::InUse || e.code() == db::ErrorCode::LockRefused)
            ui::uzen1(QStringLiteral("Az adatot más felhasznló használja!"));
        else
            damaged();
        return false;
    }
    // All missing fields are gathered first, so one message names them together.
    QStringList missing;
    for (const char* field : {"vkod", "vnev", "adoszam"})
        if (!c->hasField(field))
            missing << QString::fromLatin1(field);
    if (!missing.isEmpty()) {
        ui::uzen12(QStringLiteral("A könyvelőprogram ügyfélállományából hiányzik: ") +
                       missing.join(QStringLiteral(", ")),
                   kSikertelen);
        return false;
    }
    // Every row is read before anything is added, so a row that cannot be read adds nothing.
    try {
        c->setOrder("");
        // An empty file makes no round and still counts as read, with no clients.
        for (bool ok = c->goTop(); ok; ok = c->skip())
            clients.push_back({textOf(*c, "vkod"), textOf(*c, "vnev"), textOf(*c, "adoszam")});
    } catch (const db::Error&) {
        damaged();
        return false;
    }
    return true;
}

// The order is copy, read, open the target, ask, append, so the client table is untouched until
// the source has been read in full. Failures return with the form open for another try.
void Torzsat2::atvesz() {
    closeImport();
    const ui::Globals& g = ui::g();
    const std::optional<QString> folder = clientFolder(vkmod_, vmegh(), vutv());
    std::optional<QString> file;
    if (folder)
        file = findNoCase(withEndSeparator(*folder) + kClientFile);
    // A folder bearing the file's name does not count as the file.
    if (!file || !QFileInfo(*file).isFile()) {
        ui::uzen1(kNincsKonyveles);
        return;
    }
    const QString programFolder = QString::fromStdString(store::withSeparator(store::forms::path(g.pakonyv)));
    const QString copy = programFolder + kClientFile;
    bool copied = platform::copyUnlessHeld(*file, copy);
    // A memo file beside the table belongs to it.
    const QString stem = file->left(file->size() - 4);
    // A missing memo file is no failure. Once one copy has failed the next is not attempted, and a
    // single message covers them all.
    for (const char* ext : {".dbt", ".fpt"})
        if (const std::optional<QString> memo = findNoCase(stem + QString::fromLatin1(ext)); copied && memo)
            copied = platform::copyUnlessHeld(*memo, programFolder + QStringLiteral("cegek") + QString::fromLatin1(ext));
    if (!copied) {
        ui::uzen12(QStringLiteral("Az adatokat a könyvelőprogramban használják!"), kSikertelen);
        return;
    }
    // Edition 1 keeps its text in code page 852. The copy is marked so before it is opened, and
    // the original stays as it was.
    if (vkmod_ == 1 && !ui::guarded([&] { db::stampCodePage(copy.toStdString(), 852); }))
        return;

    std::vector<ImportedClient> clients;
    if (!readClients(clients)) {
        closeImport();
        return;
    }
    const std::string target = store::withSeparator(store::forms::path(g.pkonyv)) + "ugyfel.dbf";
    db::Cursor* ugyfel =
        openAlone(tables_, target, kTargetAlias, QStringLiteral("Jelenleg más felhsználó dolgozik az ügyfél törzzsel!"));
    if (!ugyfel) {
        closeImport();
        return;
    }
    bool filled = false;
    if (!ui::guarded([&] {
            // The code order is needed by the seek in the loop below; goTop in the same step tells
            // whether there are clients already.
            ugyfel->setOrder("ukod");
            filled = ugyfel->goTop();
        })) {
        closeImport();
        return;
    }
    // Consent is for adding to the present clients, not for replacing them.
    if (filled && !ui::uzen22h(QStringLiteral("Az ügyféltörzs nem üres."), QStringLiteral("Folytatás?"))) {
        closeImport();
        return;
    }
    // The widths come from the target, so a longer source value is cut to what its column holds.
    const int ukod = widthOf(*ugyfel, "ukod");
    const int unev = widthOf(*ugyfel, "unev");
    const int uasz = widthOf(*ugyfel, "uasz");
    const bool added = ui::guarded([&] {
        for (const ImportedClient& c : clients) {
            // The code is cut before the search, so it is compared in the form in which it would
            // be stored. With a width of 3, "1234" is looked up as "123", and if that code exists
            // the row is skipped and the existing client keeps its data.
            const std::string code = cut(c.ukod, ukod);
            if (ugyfel->seek(code))
                continue;
            ugyfel->append({{"ukod", code}, {"unev", cut(c.unev, unev)}, {"uasz", taxNumber(c.uasz, uasz)}});
        }
    });
    if (!added) {
        closeImport();
        return;
    }
    ui::uzen1(kSiker);
    accept();
}

// Covers leaving without a take-over too, so no import table stays open in the caller's session.
void Torzsat2::closingStep() {
    closeImport();
    ui::Kep::closingStep();
}

void torzsat2(db::Session& tables, QWidget* parent) {
    Torzsat2 form(tables, parent);
    form.exec();
}

}  // namespace reference
