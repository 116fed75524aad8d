/*
 * Drives the window-scale form and the folder settings form through their own widgets, then reads
 * the saved row back through a separate session, so that a check sees the table and not what a
 * form still holds. Each test builds a ProgramFolder and its tables before it creates a form,
 * because the forms work on that folder and on the shared ui::g() globals. System dialogs block
 * their caller, so an OnModal watcher has to be alive before the key or click that brings one up.
 * The program's own messages are caught by ScriptedMessages and compared as lines.
 */
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFrame>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "formtest.h"
#include "settings/beall.h"
#include "settings/meret.h"
#include "store/progtables.h"
#include "ui/controls.h"
#include "ui/globals.h"
#include "ui/messages.h"

using formtest::linesOf;
using formtest::OnModal;
using formtest::ProgramFolder;

namespace {

// What one measure of a widget was: position, size and font.
struct Measure {
    // For the form itself the corner is set to 0,0, so where the window stands on the screen never
    // counts as a difference; children keep their position in their parent.
    QRect geometry;
    int font;
};

// The form comes first, then every descendant in findChildren order. Two lists can be compared
// index by index as long as no widget is added, removed or restacked between the calls.
QList<Measure> measures(QWidget* form) {
    QList<Measure> out{{QRect(QPoint(), form->size()), form->font().pointSize()}};
    for (QWidget* w : form->findChildren<QWidget*>())
        out.push_back({w->geometry(), w->font().pointSize()});
    return out;
}

// Scaling there and back rounds to whole pixels twice: a width of 33 at 0.7 is 23.1, and 23
// divided by 0.7 is 32.86, so an exact match can't be asked for.
bool withinOne(int a, int b) {
    return qAbs(a - b) <= 1;
}

// The folder is joined to the file name as it is, so prog must end in its separator.
double novel(const std::string& prog) {
    db::Session s;
    db::Cursor& c = s.open(prog + "beall.dbf");
    c.goTop();
    return c.number("novel");
}

// The two folder fields as the table returns them; the tests pass them through trimmed() before
// comparing.
struct Kodok {
    std::string knyment, kbevment;
};
Kodok kodok(const std::string& folder) {
    db::Session s;
    db::Cursor& c = s.open(folder + "kodok.dbf");
    c.goTop();
    return {c.text("knyment"), c.text("kbevment")};
}

// Cuts blanks on the right only. A leading blank that was saved by mistake stays in the text and
// makes the comparison fail; a field of nothing but blanks becomes empty.
std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

// A refused scale: the system message box, answered with OK.
struct BoxWatch {
    // Declared before watch, so it outlives the watcher whose callback writes into it.
    QStringList seen;
    OnModal<QMessageBox> watch{[this](QMessageBox* b) {
        // A box is noted as "title / text", with " / !" added when its icon is the warning sign;
        // the expected texts below are written in that form.
        seen << b->windowTitle() + " / " + b->text() + (b->icon() == QMessageBox::Warning ? " / !" : "");
        // Without this click the box's modal loop would never return, and the test would hang in
        // the key press that opened it.
        b->button(QMessageBox::Ok)->click();
    }};
};

// Types the text as keys over the selected old value, so it passes through the spinner's own key
// handling, which setValue() would skip. Focus stays in the spinner: the caller decides how it is
// left, by Tab or by a button.
void enterScale(settings::Meret& form, const QString& text) {
    form.spinner()->setFocus();
    form.spinner()->selectAll();
    QTest::keyClicks(form.spinner(), text);
}

}  // namespace

class TstMeret : public QObject {
    Q_OBJECT
private slots:
    void spinnerBoundsAndArrows();
    void previewAndRestore();
    void saveAndReset();
    void lockedSettingsRow();
    void folderChecks_data();
    void folderChecks();
    void folderPickerAndLock();
    void saveAndExitStandApart();
};

void TstMeret::spinnerBoundsAndArrows() {
    ProgramFolder prog;
    store::createbe(prog.path(), "128", 2026);
    settings::Meret form;
    form.show();
    QApplication::setActiveWindow(&form);
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QCOMPARE(form.windowTitle(), QStringLiteral("Méretezés"));
    QCOMPARE(form.spinner()->text(), QStringLiteral("1,00"));

    // In BoxWatch's format: title, text, warning sign.
    const QString refusal = QStringLiteral("Hibás adat! / A nagyítás (kicsinyítés) mértéke 0.5 és 2 között lehet! / !");
    // Both decimal signs are tried, and the bounds themselves belong to the range: 0,49 is refused
    // while 0,50 and 2,00 pass.
    for (const auto& [typed, ok] : std::vector<std::pair<QString, bool>>{
             {"0,40", false}, {"0.40", false}, {"2,10", false}, {"0,49", false}, {"0,50", true},
             {"1.25", true}, {"2,00", true}}) {
        // A new watcher for each value, so seen starts empty and a box from the previous round
        // can't be counted again.
        BoxWatch boxes;
        QApplication::setActiveWindow(&form);
        QVERIFY(QTest::qWaitForWindowActive(&form));
        enterScale(form, typed);
        // The range is checked when the spinner is left, hence the Tab.
        QTest::keyClick(form.spinner(), Qt::Key_Tab);
        const bool refused = !ok;
        // For an accepted value the condition holds at once; for a refused one this waits up to
        // two seconds for the box.
        QVERIFY(QTest::qWaitFor([&] { return !refused || !boxes.seen.isEmpty(); }, 2000));
        // The watcher looks every 5 ms, so this pause gives an unexpected box time to show up in
        // seen before the comparison.
        QTest::qWait(20);
        QCOMPARE(boxes.seen, ok ? QStringList() : QStringList{refusal});
        // A refusal keeps the focus in the spinner; an accepted value lets the Tab move on.
        QTRY_COMPARE(form.focusWidget() == form.spinner(), !ok);
        QCOMPARE(form.vnovel(), QString(typed).replace(',', '.').toDouble());
    }
    // The arrows step by 0.10 and stop at the bounds.
    for (const auto& [from, key, to] : std::vector<std::tuple<double, Qt::Key, double>>{
             {1.95, Qt::Key_Up, 2.0}, {2.0, Qt::Key_Up, 2.0}, {0.55, Qt::Key_Down, 0.5},
             {0.5, Qt::Key_Down, 0.5}, {1.0, Qt::Key_Up, 1.1}, {1.0, Qt::Key_Down, 0.9}}) {
        form.spinner()->setValue(from);
        form.spinner()->setFocus();
        QTest::keyClick(form.spinner(), key);
        QCOMPARE(form.vnovel(), to);
    }
}

void TstMeret::previewAndRestore() {
    ProgramFolder prog;
    store::createbe(prog.path(), "128", 2026);
    ui::g().nagyitas = 1.5;   // the form itself is never scaled by nagyitas
    settings::Meret form;
    form.show();
    // Taken before any preview; the way back is measured against this list.
    const QList<Measure> designed = measures(&form);
    QCOMPARE(form.size(), QSize(480, 230));

    enterScale(form, "0,70");
    form.megtekintesButton()->click();
    QCOMPARE(form.vnagys(), 0.7);
    // 480 x 230 times 0.7 is 336 x 161. Had nagyitas counted too, the form would have opened at
    // 720 x 345.
    QCOMPARE(form.size(), QSize(336, 161));
    // While the preview is up the number can't be changed, and the button that started it gives
    // way to the one that ends it.
    QVERIFY(!form.spinner()->isEnabled());
    QVERIFY(form.visszaButton()->isVisible() && !form.megtekintesButton()->isVisible());
    QVERIFY(!form.alapButton()->isVisible() && !form.alapFrame()->isVisible());

    form.visszaButton()->click();
    // The way back is a second scaling by the inverse, about 1.42857, and not a return to stored
    // sizes; this is why the measures below may differ by one.
    QVERIFY(qAbs(form.vnagys() - 1 / 0.7) < 1e-9);
    QVERIFY(form.spinner()->isEnabled());
    QVERIFY(!form.visszaButton()->isVisible() && form.megtekintesButton()->isVisible());
    QVERIFY(form.alapButton()->isVisible() && form.alapFrame()->isVisible());
    const QList<Measure> back = measures(&form);
    // Checked first, since the loop indexes both lists with one counter.
    QCOMPARE(back.size(), designed.size());
    for (int i = 0; i < back.size(); ++i) {
        const QRect a = back[i].geometry, b = designed[i].geometry;
        QVERIFY2(withinOne(a.x(), b.x()) && withinOne(a.y(), b.y()) && withinOne(a.width(), b.width()) &&
                     withinOne(a.height(), b.height()) && withinOne(back[i].font, designed[i].font),
                 qPrintable(QString("measure %1: %2,%3 %4x%5 font %6, designed %7,%8 %9x%10 font %11")
                                .arg(i).arg(a.x()).arg(a.y()).arg(a.width()).arg(a.height()).arg(back[i].font)
                                .arg(b.x()).arg(b.y()).arg(b.width()).arg(b.height()).arg(designed[i].font)));
    }
    // Undoing the preview doesn't undo the entry: the typed scale is still there to be saved.
    QCOMPARE(form.vnovel(), 0.7);
}

void TstMeret::saveAndReset() {
    ProgramFolder prog;
    store::createbe(prog.path(), "128", 2026);
    {
        // On the heap because a successful save closes and deletes the form; the QPointer turns
        // null when that has happened.
        auto* form = new settings::Meret;
        form->show();
        enterScale(*form, "1,50");
        QPointer<settings::Meret> alive(form);
        form->mentesButton()->click();
        QCOMPARE(novel(prog.path()), 1.5);
        // The save changes the running program's scale as well as the table, which is what the
        // next window relies on.
        QCOMPARE(ui::g().nagyitas, 1.5);
        QTRY_VERIFY(!alive);   // closed, and gone
    }
    // The next form opens scaled by 1.5; the window-scale form keeps its designed size.
    ui::Kep other;
    // Sizes set before show() are in design units. Shown at 1.5, 200 x 100 becomes 300 x 150 and
    // the button's 10,10 80 x 30 becomes 15,15 120 x 45.
    other.resize(200, 100);
    auto* button = new ui::Ures(QStringLiteral("x"), &other);
    button->setGeometry(10, 10, 80, 30);
    other.show();
    QCOMPARE(other.size(), QSize(300, 150));
    QCOMPARE(button->geometry(), QRect(15, 15, 120, 45));
    settings::Meret form;
    form.show();
    QCOMPARE(form.size(), QSize(480, 230));
    QCOMPARE(form.spinner()->text(), QStringLiteral("1,50"));

    // The reset writes 1 at once and keeps the form open.
    form.alapButton()->click();
    QCOMPARE(novel(prog.path()), 1.0);
    QCOMPARE(ui::g().nagyitas, 1.0);
    QCOMPARE(form.spinner()->text(), QStringLiteral("1,00"));
    QVERIFY(form.isVisible());
}

void TstMeret::lockedSettingsRow() {
    ProgramFolder prog;
    store::createbe(prog.path(), "128", 2026);
    ui::ScriptedMessages m;
    settings::Meret form;
    // Shortens the wait for the lock, which two clicks run into here.
    form.session()->setLockRetry(std::chrono::milliseconds(50));
    form.show();
    db::Session other;
    db::Cursor& c = other.open(prog / "beall.dbf");
    c.goTop();
    // The lock is held to the end of the test, so the save and the reset both meet it, with one
    // message each.
    QVERIFY(c.lockRecord());
    enterScale(form, "1,20");
    form.mentesButton()->click();
    form.alapButton()->click();
    QCOMPARE(linesOf(m), (QStringList{"Az állomány foglalt!", "Az állomány foglalt!"}));
    QCOMPARE(novel(prog.path()), 1.0);
    // A write that failed must not leave the program running at a scale the table doesn't have.
    QCOMPARE(ui::g().nagyitas, 1.0);
    QVERIFY(form.isVisible());
}

void TstMeret::folderChecks_data() {
    QTest::addColumn<QString>("nyugta");
    QTest::addColumn<QString>("bevall");
    QTest::addColumn<QString>("message");   // empty: saved
    QTest::addColumn<int>("focus");         // 1 receipts, 2 saved returns
    const QString blank = QStringLiteral("Az elérési út nem tartalmazhat olyan mappát, aminek a nevében szóköz van!");
    // The number after the text is the blank's place, counted from 1 after trimming: in "/tmp/abc
    // d" it is the ninth character, in "/a/x y" below the fifth.
    QTest::newRow("blank ninth") << "  /tmp/abc d  " << "%1" << blank + "         9" << 1;
    // Both folders are missing here, yet there is one message, and the focus goes to the receipts
    // field: it is checked first.
    QTest::newRow("receipts missing first") << "%1/nincs" << "%1/sincs" << "Nincs ilyen mappa!" << 1;
    QTest::newRow("saved returns missing") << "%1" << "%1/nincs" << "Nincs ilyen mappa!" << 2;
    QTest::newRow("saved returns blank") << "%1" << "/a/x y" << blank + "         5" << 2;
    QTest::newRow("both there, trimmed") << "  %1  " << "%1/" << QString() << 0;
    // Empty fields are allowed and count as no folder at all.
    QTest::newRow("both empty") << "" << "" << QString() << 0;
}

void TstMeret::folderChecks() {
    QFETCH(QString, nyugta);
    QFETCH(QString, bevall);
    QFETCH(QString, message);
    QFETCH(int, focus);
    ProgramFolder prog;
    const std::string folder = prog.dataFolder("001", 2026);
    formtest::makeDataSet(folder);
    ui::g().pkonyv = QString::fromStdString(folder);
    QTemporaryDir there;
    // arg() is called only where the marker occurs, because Qt prints a warning for a text without
    // one.
    if (nyugta.contains("%1"))
        nyugta = nyugta.arg(there.path());
    if (bevall.contains("%1"))
        bevall = bevall.arg(there.path());

    ui::ScriptedMessages m;
    auto* form = new settings::Beall;
    QPointer<settings::Beall> alive(form);
    form->show();
    QApplication::setActiveWindow(form);
    QVERIFY(QTest::qWaitForWindowActive(form));
    form->nyugtaField()->setText(nyugta);
    form->bevallField()->setText(bevall);
    form->mentesButton()->click();
    if (message.isEmpty()) {
        QCOMPARE(linesOf(m), QStringList());
        QTRY_VERIFY(!alive);
        const Kodok k = kodok(folder);
        // The expected text is cut on both sides but the stored one on the right only, so this
        // also shows that leading blanks were removed before saving.
        QCOMPARE(QString::fromStdString(trimmed(k.knyment)), nyugta.trimmed());
        QCOMPARE(QString::fromStdString(trimmed(k.kbevment)), bevall.trimmed());
        return;
    }
    QCOMPARE(linesOf(m), QStringList{message});
    QVERIFY(form->isVisible());
    QVERIFY((focus == 1 ? form->nyugtaField() : form->bevallField())->hasFocus());
    // Holds in the rows where the receipts folder is good and the other one is wrong, too: both
    // are checked before anything is written.
    QCOMPARE(trimmed(kodok(folder).knyment), std::string());
    // After a refusal the form is still open and hasn't deleted itself.
    delete form;
}

void TstMeret::folderPickerAndLock() {
    ProgramFolder prog;
    const std::string folder = prog.dataFolder("001", 2026);
    formtest::makeDataSet(folder);
    ui::g().pkonyv = QString::fromStdString(folder);
    {
        db::Session s;
        db::Cursor& c = s.open(folder + "kodok.dbf");
        c.goTop();
        c.replace({{"knyment", std::string("/nyugtak")}, {"kbevment", std::string("/bevallasok")}});
    }
    QTemporaryDir chosen;
    ui::ScriptedMessages m;
    settings::Beall form;
    form.show();
    QApplication::setActiveWindow(&form);
    QCOMPARE(form.windowTitle(), QStringLiteral("Beállítások"));
    QCOMPARE(form.nyugtaField()->text(), QStringLiteral("/nyugtak"));
    QCOMPARE(form.bevallField()->text(), QStringLiteral("/bevallasok"));

    // Cancelled: the field keeps its text; chosen: the folder replaces it.
    QStringList captions;
    // The watcher's callback holds this by reference, so one watcher cancels the first dialog and
    // accepts the second.
    bool choose = false;
    OnModal<QFileDialog> picker([&](QFileDialog* d) {
        captions << d->windowTitle();
        if (choose) {
            d->selectFile(chosen.path());
            // accept() is protected in QFileDialog, so it is called by name through the
            // meta-object.
            QMetaObject::invokeMethod(d, "accept");
        } else {
            d->reject();
        }
    });
    form.bevallPick()->click();
    QCOMPARE(form.bevallField()->text(), QStringLiteral("/bevallasok"));
    choose = true;
    form.nyugtaPick()->click();
    QCOMPARE(form.nyugtaField()->text(), chosen.path());
    QCOMPARE(captions, (QStringList{"Fájlok helye:", "Fájlok helye:"}));

    // The kodok row locked by the register's save: nothing is written, the form stays.
    form.bevallField()->clear();
    // The save must get as far as the lock: the emptied field and the folder just picked both pass
    // the folder checks.
    db::Session other;
    db::Cursor& c = other.open(folder + "kodok.dbf");
    c.goTop();
    QVERIFY(c.lockRecord());
    form.session()->setLockRetry(std::chrono::milliseconds(50));
    form.mentesButton()->click();
    QCOMPARE(linesOf(m), QStringList{"Az adatot más felhasználó használja!"});
    QVERIFY(form.isVisible());
    // The field shows the picked folder, while the table still has the old one.
    QCOMPARE(QString::fromStdString(trimmed(kodok(folder).knyment)), QStringLiteral("/nyugtak"));
}

// "Mentés" and "Kilép" of the settings form stand apart, not edge to edge.
void TstMeret::saveAndExitStandApart() {
    ProgramFolder prog;
    const std::string folder = prog.dataFolder("001", 2026);
    formtest::makeDataSet(folder);
    ui::g().pkonyv = QString::fromStdString(folder);
    settings::Beall form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QRect mentes = form.mentesButton()->geometry();
    const QRect kilep = form.kilepButton()->geometry();
    QCOMPARE(mentes.top(), kilep.top());
    // QRect::right() is left + width - 1, so buttons that touch give 1 here, and more than 6 means
    // at least six free pixels.
    QVERIFY2(kilep.left() - mentes.right() > 6, qPrintable(QString::number(kilep.left() - mentes.right())));
}

QTEST_MAIN(TstMeret)
#include "tst_meret.moc"
