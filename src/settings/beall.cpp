#include "settings/beall.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include "db/db.h"
#include "platform/drives.h"
#include "platform/pickers.h"
#include "store/folders.h"
#include "ui/controls.h"
#include "ui/env.h"
#include "ui/globals.h"
#include "ui/messages.h"

namespace settings {

namespace {

constexpr int kFolderLength = 100;

std::string kodokFile() {
    // Read from the global at each call, so the constructor and save() each use the pkonyv in
    // force at that moment.
    return store::withSeparator(ui::g().pkonyv.toStdString()) + "kodok.dbf";
}

// Without the field's padding: a box full of blanks would take no typing at its length limit.
QString field(const db::Cursor& c, const char* name) {
    QString text = QString::fromStdString(c.text(name));
    while (text.endsWith(QLatin1Char(' ')))
        text.chop(1);
    return text;
}

}  // namespace

Beall::Beall(QWidget* parent) : ui::Kep1(parent, ui::Tables::own()) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Beállítások"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(20, 16, 20, 16);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(10);
    grid->addWidget(ui::heading(QStringLiteral("Beállítások"), this), 0, 0, 1, 3);

    auto addRow = [&](int row, const QString& caption, QLineEdit*& edit, QPushButton*& button) {
        grid->addWidget(new ui::Szov(caption, this), row, 0);
        edit = new QLineEdit(this);
        edit->setMaxLength(kFolderLength);
        edit->setMinimumWidth(edit->fontMetrics().averageCharWidth() * 50);
        grid->addWidget(edit, row, 1);
        auto* b = new ui::Ures(QStringLiteral("..."), this);
        b->setFocusPolicy(Qt::ClickFocus);
        b->setAutoDefault(false);
        b->setFixedWidth(b->fontMetrics().horizontalAdvance(QStringLiteral("....")) + 20);
        grid->addWidget(b, row, 2);
        button = b;
    };
    addRow(1, QStringLiteral("Elmentett bevallások helye:"), vbhely_, bpick_);
    addRow(2, QStringLiteral("Nyugta fájl helye:"), vhely_, npick_);
    grid->addWidget(new ui::Vonal(this), 3, 0, 1, 3);
    const ui::SaveExitRow buttons = ui::saveExitRow(this);
    mentes_ = buttons.mentes;
    kilep_ = buttons.kilep;
    grid->addLayout(buttons.layout, 4, 0, 1, 3);
    setTabOrder(vbhely_, vhely_);
    setTabOrder(vhely_, mentes_);
    setTabOrder(mentes_, kilep_);

    // The folders as stored; kodok is not held while the form is open.
    db::Session& s = *session();
    opened_ = ui::guarded([&] {
        db::Cursor& c = s.open(kodokFile(), db::OpenMode::Shared, "kodok");
        if (c.goTop()) {
            vhely_->setText(field(c, "knyment"));
            vbhely_->setText(field(c, "kbevment"));
        }
    });
    if (s.isOpen("kodok"))
        s.close("kodok");

    connect(bpick_, &QPushButton::clicked, this, [this] { pick(vbhely_); });
    connect(npick_, &QPushButton::clicked, this, [this] { pick(vhely_); });
    connect(mentes_, &QPushButton::clicked, this, &Beall::save);
    connect(kilep_, &QPushButton::clicked, this, &QDialog::reject);
    vbhely_->setFocus();
}

void Beall::pick(QLineEdit* edit) {
    // Text that has no local path starts the chooser with an empty folder name.
    const QString start = platform::localPath(edit->text().trimmed()).value_or(QString());
    const QString chosen = platform::chooseFolder(this, start, QStringLiteral("Fájlok helye:"));
    // An empty result leaves the typed folder as it was.
    if (!chosen.isEmpty())
        edit->setText(chosen);
    edit->setFocus();
}

// An empty field is no default folder and passes.
bool Beall::folderOk(QLineEdit* edit) {
    const QString folder = edit->text().trimmed();
    if (folder.isEmpty())
        return true;
    // The ends are already trimmed, so this finds an inner blank. In "C:\Sajat mappa" it is at
    // index 8, and the message ends with the position counted from one, 9, right-aligned in ten
    // places.
    const qsizetype blank = folder.indexOf(QLatin1Char(' '));
    if (blank >= 0) {
        ui::uzen1(QStringLiteral("Az elérési út nem tartalmazhat olyan mappát, aminek a nevében szóköz van!") +
                  QStringLiteral("%1").arg(blank + 1, 10));
        edit->setFocus();
        return false;
    }
    const std::optional<QString> local = platform::localPath(folder);
    if (!local || !QFileInfo(*local).isDir()) {
        ui::uzen1(QStringLiteral("Nincs ilyen mappa!"));
        edit->setFocus();
        return false;
    }
    return true;
}

void Beall::save() {
    // The first box that fails stops the check, so the user gets one message and the focus stays
    // on that box.
    if (!folderOk(vhely_) || !folderOk(vbhely_))
        return;
    db::Session& s = *session();
    // Stays false when there is no row or the lock is refused. The return below leaves just the
    // lambda, so this flag is what carries that outcome to the message after the table is closed.
    bool locked = false;
    const bool ok = ui::guarded([&] {
        db::Cursor& c = s.open(kodokFile(), db::OpenMode::Shared, "kodok");
        if (!c.goTop() || !c.lockRecord())
            return;
        locked = true;
        c.replace({{"knyment", vhely_->text().trimmed().toStdString()},
                   {"kbevment", vbhely_->text().trimmed().toStdString()}});
        c.unlock(c.recno());
    });
    if (s.isOpen("kodok"))
        s.close("kodok");
    // The form stays open with the typed text, so the user can try again.
    if (!ok)
        return;
    if (!locked) {
        ui::uzen1(QStringLiteral("Az adatot más felhasználó használja!"));
        return;
    }
    close();
}

Beall* beall(QWidget* parent) {
    static QPointer<Beall> open;
    if (!open) {
        auto* form = new Beall(parent);
        if (!form->opened()) {
            // The form was never shown or closed, so WA_DeleteOnClose has not acted and it is
            // deleted by hand.
            delete form;
            return nullptr;
        }
        open = form;
        open->show();
    }
    open->raise();
    open->activateWindow();
    return open;
}

}  // namespace settings
