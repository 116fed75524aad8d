// The lists screen: its defaults, the report and order each choice prints, the digit box's
// refusal, the code bounds' look-ups, the status pairs, what a later preview sees, and the
// progress window of a long print or preview, which stops it.
#include <QCheckBox>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProgressBar>
#include <QRegularExpression>
#include <QRadioButton>
#include <QTest>

#include "fixture.h"
#include "register/lbforg.h"
#include "register/lista.h"
#include "register/szurespanel.h"
#include "register/valaszto.h"
#include "ui/controls.h"
#include "ui/messages.h"
#include "ui/picker.h"
#include "ui/progress.h"
#include "reports/report.h"
#include "testutil.h"

namespace {

// What a print or preview showed: its layout and the register as it then stood.
struct Shown {
    // Taken from the dialog's "layout" property; stays empty if no dialog of the expected kind
    // came up.
    QString layout;
    // Order and count are read while the dialog is still open, since the print or preview sets
    // both on the cursor of the screen's own session.
    std::string order;
    uint32_t count = 0;
};

// Clicks the button and returns what the dialog it raises was showing. The click does not come
// back until that modal dialog has closed, so the reading happens in the callback registered
// beforehand, which fills the local by reference. If no such dialog appears, the caller gets an
// empty layout and a count of 0, and its comparisons fail.
template <class Dialog>
Shown run(reg::Lbforg& screen, QPushButton* button) {
    Shown shown;
    formtest::OnModal<Dialog> closer([&](Dialog* d) {
        shown.layout = d->property("layout").toString();
        db::Cursor& bforg = screen.session()->cursor("bforg");
        shown.order = bforg.order();
        shown.count = bforg.count();
        // Ends the dialog's modal loop; without it the click below would never return. Rejecting
        // also means that a print asked for through this helper is never carried out.
        d->reject();
    });
    QTest::mouseClick(button, Qt::LeftButton);
    return shown;
}

// Picks a sort order by clicking its option, as a user would, so the screen's own handling of the
// click runs too.
void choose(reg::Lbforg& s, int vsor) {
    QTest::mouseClick(s.sorrend()->option(vsor), Qt::LeftButton);
}

// Replaces the field's content: the selection makes the first key overwrite the old text instead
// of adding to it. The field is not left here, so a test that needs the leaving step sends Tab
// afterwards, unless the box moves on by itself once full.
void type(QLineEdit* e, const QString& text) {
    e->setFocus();
    e->selectAll();
    QTest::keyClicks(e, text);
}

}  // namespace

// Qt Test runs each private slot as a test, and a slot with the same name plus _data supplies its
// table of rows. Each test builds its own register before it creates the screen, so records and
// settings changed in one test do not count on another having run first.
class TestLbforg : public QObject {
    Q_OBJECT
private slots:
    void opensAtItsDefaultsAndPreviewsTheClientList() {
        regtest::Register r;
        // Cleared first, so that the 27 found after opening can only have been set by the opening
        // itself.
        ui::g().billkod = 0;
        reg::Lbforg* s = reg::Lbforg::open(nullptr);
        QVERIFY(s);
        // Becomes null when the screen is destroyed, which lets the end of the test tell a deleted
        // window from one that is merely hidden.
        QPointer<reg::Lbforg> guard(s);
        QVERIFY(s->isVisible());
        QVERIFY(!s->isModal());
        QCOMPARE(ui::g().billkod, 27);
        reg::SzuresPanel* p = s->panel();
        QCOMPARE(p->field("datum1")->text(), QStringLiteral("2024.01.01"));
        QCOMPARE(p->field("datum2")->text(), QStringLiteral("2025.12.31"));
        QCOMPARE(p->field("bkod2")->text(), QStringLiteral("zzzzzzzzzz"));
        QCOMPARE(p->field("ukod2")->text(), QStringLiteral("zzz"));
        QCOMPARE(p->values(), reg::Szures::defaults(2024));
        QCOMPARE(s->sorrend()->value(), 1);
        QVERIFY(!s->unevBox()->isChecked());
        QCOMPARE(s->unevBox()->text(), QStringLiteral("Ügyintéző neve szerepeljen a listán"));
        db::Cursor& bforg = s->session()->cursor("bforg");
        QCOMPARE(bforg.order(), std::string("sszam"));
        QVERIFY(!bforg.hasFilter());   // nothing applied until a print or preview

        // The cursor stood in sszam order with no filter just before this; the preview moves it to
        // nagynev and applies the panel's bounds.
        const Shown shown = run<QPrintPreviewDialog>(*s, s->nykepButton());
        QCOMPARE(shown.layout, QStringLiteral("bforgu"));
        QCOMPARE(shown.order, std::string("nagynev"));
        QCOMPARE(shown.count, 3u);   // serial 3 is dated before the tax year
        QCOMPARE(s->feltszov(), QStringLiteral("Dátum: 2024.01.01 - 2025.12.31"));
        QCOMPARE(ui::g().feltet.left(10), QStringLiteral("sszam>=1 A"));

        QTest::mouseClick(s->kilepButton(), Qt::LeftButton);
        // Polled rather than checked once, because the window may be deleted only when the event
        // loop runs again after the click.
        QTRY_VERIFY(!guard);   // closed and gone, with its tables
    }

    void eachChoicePrintsItsReport_data() {
        QTest::addColumn<int>("vsor");
        QTest::addColumn<bool>("unev");
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("order");
        // Clerks ticked gives the layout whose name ends in 2: choice 7 prints bforg2 and choice 2
        // prints bforgu2. Choices 3 and 4 share the layout bforgb and differ only in their order,
        // bkodud against bkod, so both columns are needed to tell the rows apart.
        QTest::newRow("7 with clerks") << 7 << true << "bforg2" << "sszam";
        QTest::newRow("3") << 3 << false << "bforgb" << "bkodud";
        QTest::newRow("4") << 4 << false << "bforgb" << "bkod";
        QTest::newRow("2 with clerks") << 2 << true << "bforgu2" << "nevbd";
        QTest::newRow("6") << 6 << false << "bforgd" << "datumud";
    }
    void eachChoicePrintsItsReport() {
        QFETCH(int, vsor);
        QFETCH(bool, unev);
        QFETCH(QString, layout);
        QFETCH(QString, order);
        regtest::Register r;
        reg::Lbforg s;
        s.show();
        choose(s, vsor);
        // The click goes near the left edge, onto the tick box itself. The default target is the
        // centre of the widget, which can lie beyond the end of the label, where a click does not
        // toggle.
        if (unev)
            QTest::mouseClick(s.unevBox(), Qt::LeftButton, {}, QPoint(5, s.unevBox()->height() / 2));
        QCOMPARE(s.unevBox()->isChecked(), unev);
        const Shown shown = run<QPrintDialog>(s, s.nyomtatButton());
        QCOMPARE(shown.layout, layout);
        QCOMPARE(QString::fromStdString(shown.order), order);
    }

    void aSortNumberOutsideOneToSevenIsRefused() {
        regtest::Register r;
        ui::ScriptedMessages m;
        reg::Lbforg s;
        s.show();
        // Focus checks and typed keys depend on the screen being the active window, which showing
        // it does not guarantee in a test run.
        QApplication::setActiveWindow(&s);
        // A known valid choice to start from, so that the refusals below can be shown to leave it
        // at 5.
        choose(s, 5);
        for (const char* digit : {"8", "0"}) {
            // Emptied for each digit, so the comparison proves exactly one message per refusal.
            m.clear();
            QLineEdit* box = s.sorrend()->digitBox();
            type(box, QString::fromLatin1(digit));   // full, it is left at once
            QCOMPARE(formtest::linesOf(m), QStringList{"Válasszon 1..7 lehetőségek közül!"});
            QVERIFY(box->hasFocus());
            // The refused digit never becomes the choice: chosen() still gives 5 although 8 or 0
            // was typed into the box.
            QCOMPARE(s.sorrend()->chosen(), 5);
        }
        type(s.sorrend()->digitBox(), QStringLiteral("7"));
        QTest::keyClick(s.sorrend()->digitBox(), Qt::Key_Tab);
        QCOMPARE(s.sorrend()->chosen(), 7);
    }

    void codeBoundsLookUpAndCopyIntoTheUpperBound() {
        regtest::Register r;
        ui::ScriptedMessages m;
        reg::Lbforg s;
        s.show();
        QApplication::setActiveWindow(&s);
        reg::SzuresPanel* p = s.panel();
        type(p->field("ukod1"), QStringLiteral("002"));
        QVERIFY(p->hint()->isVisible());
        // Leaving the lower bound triggers the look-up: 002 finds its name, and both code and name
        // are copied into the upper bound.
        QTest::keyClick(p->field("ukod1"), Qt::Key_Tab);
        // Passes if the hint has gone or if focus has reached the upper bound, where a hint may be
        // showing again for that field.
        QVERIFY(!p->hint()->isVisible() || p->field("ukod2")->hasFocus());
        QCOMPARE(p->field("unev1")->text(), QStringLiteral("Béta Bt."));
        QCOMPARE(p->field("ukod2")->text(), QStringLiteral("002"));
        QCOMPARE(p->field("unev2")->text(), QStringLiteral("Béta Bt."));

        // An unknown code blanks its name, leaves the upper bound alone and still bounds.
        type(p->field("bkod1"), QStringLiteral("09"));
        QTest::keyClick(p->field("bkod1"), Qt::Key_Tab);
        QCOMPARE(p->field("btipus1")->text(), QString());
        QCOMPARE(p->field("bkod2")->text(), QStringLiteral("zzzzzzzzzz"));
        // A known code after the unknown one: now the upper bound follows, so its type name is
        // filled in and the range becomes 08 - 08.
        type(p->field("bkod1"), QStringLiteral("08"));
        QTest::keyClick(p->field("bkod1"), Qt::Key_Tab);
        QCOMPARE(p->field("btipus2")->text(), QStringLiteral("2408"));

        const Shown shown = run<QPrintPreviewDialog>(s, s.nykepButton());
        QCOMPARE(shown.count, 1u);   // serial 4: client 002, return type 08
        QCOMPARE(s.feltszov(), QStringLiteral("Dátum: 2024.01.01 - 2025.12.31     Bevallás: 08 - 08     "
                                              "Ügyfél: 002 - 002"));
        // The unknown code 09 was accepted without any message.
        QCOMPARE(formtest::linesOf(m), QStringList());
    }

    // F1 opens the bound's list; a choice fills the bound (a lower one's upper too) and moves on,
    // from the upper client bound to the sort digit box; a list left without a choice changes nothing.
    void pickersOfTheCodeBounds() {
        regtest::Register r;
        QStringList opened;
        int choose = 13;
        auto lister = [&](const QString& code) {
            return [&, code](const QString& start, bool mode, QWidget*, db::Session*) {
                opened << start + (mode ? "/karbantartás" : "/választás");
                // This is how a list tells the field what happened: with 13 the returned code is
                // taken, with 27 it is ignored although the list still returns one.
                ui::g().billkod = choose;
                return code;
            };
        };
        ui::registerList(QStringLiteral("gyugyfel"), lister(QStringLiteral("002")));
        ui::registerList(QStringLiteral("gybevall"), lister(QStringLiteral("65")));
        reg::Lbforg s;
        s.show();
        QApplication::setActiveWindow(&s);
        reg::SzuresPanel* p = s.panel();
        type(p->field("ukod1"), QStringLiteral("00"));
        QTest::keyClick(p->field("ukod1"), Qt::Key_F1);
        // The text already typed is handed to the list as its starting point, and the list is
        // opened for choosing, not for maintenance.
        QCOMPARE(opened, QStringList{"00/választás"});
        QCOMPARE(p->field("ukod1")->text(), QStringLiteral("002"));
        QCOMPARE(p->field("unev1")->text(), QStringLiteral("Béta Bt."));
        QCOMPARE(p->field("ukod2")->text(), QStringLiteral("002"));
        QCOMPARE(p->field("unev2")->text(), QStringLiteral("Béta Bt."));
        QVERIFY(p->field("ukod2")->hasFocus());
        QTest::keyClick(p->field("ukod2"), Qt::Key_F1);
        QVERIFY(s.sorrend()->digitBox()->hasFocus());

        p->field("bkod2")->setFocus();
        // From here the list ends without a choice: it still returns 65, yet the bound, its empty
        // name and the focus must stay as they were.
        choose = 27;
        QTest::keyClick(p->field("bkod2"), Qt::Key_F1);
        QCOMPARE(p->field("bkod2")->text(), QStringLiteral("zzzzzzzzzz"));
        QCOMPARE(p->field("btipus2")->text(), QString());
        QVERIFY(p->field("bkod2")->hasFocus());
        choose = 13;
        QTest::keyClick(p->field("bkod2"), Qt::Key_F1);
        QCOMPARE(p->field("btipus2")->text(), QStringLiteral("2465"));
        QVERIFY(p->field("ukod1")->hasFocus());
        QCOMPARE(p->values().bkod1.trimmed(), QString());   // an upper bound's choice stays its own
        // The registered functions refer to local variables of this test, so they are taken out
        // before those variables go.
        ui::registerList(QStringLiteral("gyugyfel"), nullptr);
        ui::registerList(QStringLiteral("gybevall"), nullptr);
    }

    void aStatusPairKeepsOneBoxTicked() {
        regtest::Register r;
        reg::Lbforg s;
        s.show();
        QCheckBox* yes = s.panel()->box("kesz1");
        QCheckBox* no = s.panel()->box("kesz2");
        QCOMPARE(yes->text(), QStringLiteral("Elkészítve"));
        QCOMPARE(yes->focusPolicy(), Qt::NoFocus);
        // Clearing one box of the pair leaves the other ticked, which narrows the list to prepared
        // returns.
        QTest::mouseClick(no, Qt::LeftButton, {}, QPoint(5, no->height() / 2));
        QVERIFY(yes->isChecked() && !no->isChecked());
        Shown shown = run<QPrintPreviewDialog>(s, s.nykepButton());
        QCOMPARE(shown.count, 2u);   // serials 1 and 2 are prepared
        QCOMPARE(s.feltszov2(), QStringLiteral("Állapot:   Elkészítve     "));
        // Clicking the only ticked box cannot leave both empty: it clears and its partner is
        // ticked in its place.
        QTest::mouseClick(yes, Qt::LeftButton, {}, QPoint(5, yes->height() / 2));
        QVERIFY(!yes->isChecked() && no->isChecked());
    }

    // The filter in force is the one the last print or preview applied; a return another user
    // saves meanwhile shows in the next one.
    void aPreviewSeesThePanelAndTheRegisterAsTheyThenStand() {
        regtest::Register r;
        reg::Lbforg s;
        s.show();
        QCOMPARE(run<QPrintPreviewDialog>(s, s.nykepButton()).count, 3u);
        type(s.panel()->field("sszam2"), QStringLiteral("2"));
        db::Cursor& bforg = s.session()->cursor("bforg");
        // Typing a new upper serial alone changes nothing; the cursor keeps the filter of the last
        // preview until the next one.
        QCOMPARE(bforg.count(), 3u);
        {
            // A second session plays the other user; the braces end it before the next preview
            // runs.
            db::Session other;
            other.open(r.data + "bforg").append({{"sszam", 5.0}, {"ukod", std::string("001")},
                                                 {"ubnev", std::string("Alfa Kft.")},
                                                 {"datum", db::Date{2024, 5, 2}}});
        }
        // Bounded at serial 2, the list holds serials 1 and 2; the new serial 5 is outside.
        QCOMPARE(run<QPrintPreviewDialog>(s, s.nykepButton()).count, 2u);
        type(s.panel()->field("sszam2"), QStringLiteral("999999"));
        // With the bound wide again the list holds serials 1, 2, 4 and 5. Serial 3 is still left
        // out by its date.
        QCOMPARE(run<QPrintPreviewDialog>(s, s.nykepButton()).count, 4u);
    }

    void escInACodeBoundCloses() {
        regtest::Register r;
        reg::Lbforg s;
        s.show();
        QApplication::setActiveWindow(&s);
        s.panel()->field("bkod2")->setFocus();
        QTest::keyClick(s.panel()->field("bkod2"), Qt::Key_Escape);
        QVERIFY(!s.isVisible());
    }

    void aLongRunShowsItsProgressAndCanBeStopped_data() {
        QTest::addColumn<bool>("preview");
        QTest::addColumn<bool>("stop");
        QTest::addColumn<bool>("byKey");
        // byKey matters only where stop is set; it picks Alt+M instead of a mouse click.
        QTest::newRow("print to the end") << false << false << false;
        QTest::newRow("print stopped") << false << true << false;
        QTest::newRow("print stopped by Alt+M") << false << true << true;
        QTest::newRow("preview to the end") << true << false << false;
        QTest::newRow("preview stopped") << true << true << false;
    }
    // Pages and pages of returns: the progress window shows how far the run is, and its button
    // stops it; a stopped print leaves no file, a stopped preview closes by itself, and either
    // says so.
    void aLongRunShowsItsProgressAndCanBeStopped() {
        QFETCH(bool, preview);
        QFETCH(bool, stop);
        QFETCH(bool, byKey);
        regtest::Register r;
        {
            db::Session t;
            db::Cursor& bforg = t.open(r.data + "bforg");
            // Adds 395 returns, serials 5 to 399. The month is 1 + i % 12, so serial 5 falls in
            // June and serial 11 in December; all are dated in 2024 and therefore pass the default
            // date bounds.
            for (int i = 5; i < 400; ++i)
                bforg.append({{"sszam", double(i)}, {"ukod", regtest::S("001")}, {"ubnev", regtest::S("Alfa Kft.")},
                              {"bkod", regtest::S("08")}, {"datum", db::Date{2024, 1 + i % 12, 10}}});
        }
        reg::Lbforg s;
        s.show();
        const dbtest::TempDir dir;
        const QString pdf = QString::fromStdString(dir / "lista.pdf");
        ui::ScriptedMessages m;

        // The -1 values mean that no progress window was seen. first is the percentage when the
        // watcher ran, most the highest the bar showed from then on.
        int windows = 0, first = -1, most = -1;
        QString title;
        // Guarded pointers, because the progress windows may already be deleted when they are
        // checked after the run.
        QList<QPointer<ui::Progress>> seen;
        formtest::OnModal<ui::Progress> watcher([&](ui::Progress* p) {
            ++windows;
            title = p->title();
            seen << p;
            first = most = p->percent();
            // Keeps following the bar after this callback returns, so most can be compared with
            // first once the run is over.
            QObject::connect(p->findChild<QProgressBar*>(), &QProgressBar::valueChanged,
                             [&](int v) { most = std::max(most, v); });
            // A failing check inside this function leaves only the function, not the test; the
            // failure is still recorded.
            QVERIFY(p->isModal());
            QVERIFY(p->stopButton() && p->stopButton()->isVisible());
            QCOMPARE(p->stopButton()->text(), QStringLiteral("&Megszakítás"));
            // Saves a picture of the window only when the environment variable names a folder. The
            // number in the file name is 0 for a print and 1 for a preview, so later rows
            // overwrite earlier ones.
            if (!qEnvironmentVariableIsEmpty("DORVAN_SHOTS"))
                p->grab().save(qEnvironmentVariable("DORVAN_SHOTS") + QStringLiteral("/progress_%1.png").arg(preview));
            // Keys typed ahead do not stop the run; the button's own key does.
            p->activateWindow();
            // The keys below are meant for the active window, so the test waits until the progress
            // window really is that.
            QVERIFY(QTest::qWaitForWindowActive(p));
            // Sent to the window rather than to the button, so they land wherever a key typed
            // ahead would.
            QTest::keyClick(p->windowHandle(), Qt::Key_Space);
            QTest::keyClick(p->windowHandle(), Qt::Key_Return);
            QVERIFY(!p->stopped());
            // Alt+M is the shortcut given by the ampersand in the button's text, so this also
            // depends on that caption.
            if (stop && byKey)
                QTest::keyClick(p, Qt::Key_M, Qt::AltModifier);
            else if (stop)
                QTest::mouseClick(p->stopButton(), Qt::LeftButton);
        });
        // Sends the print to a PDF file and ends the dialog as accepted, so the run goes on
        // without a real printer or a user.
        formtest::OnModal<QPrintDialog> printer([&](QPrintDialog* d) {
            d->printer()->setOutputFormat(QPrinter::PdfFormat);
            d->printer()->setOutputFileName(pdf);
            d->done(QDialog::Accepted);
        });
        int previewPages = -1;
        // Counts the pages once the preview is up, then closes it so that the click below can
        // return.
        formtest::OnModal<QPrintPreviewDialog> previews([&](QPrintPreviewDialog* d) {
            previewPages = d->findChild<QPrintPreviewWidget*>()->pageCount();
            d->reject();
        });
        // Returns only when the whole run is over, stopped or finished; the callbacks above do
        // their work during this call.
        QTest::mouseClick(preview ? s.nykepButton() : s.nyomtatButton(), Qt::LeftButton);

        QCOMPARE(windows, 1);
        QCOMPARE(title, preview ? QStringLiteral("Nyomtatási kép") : QStringLiteral("Nyomtatás"));
        // The window has gone with the run.
        for (const auto& p : seen)
            QVERIFY(!p || !p->isVisible());
        QVERIFY(s.isVisible());
        // The window comes up after the run has made some progress but before it is half done, so
        // a stop still has pages left to cut off.
        QVERIFY2(first > 0 && first < 50, qPrintable(QString::number(first)));
        // No progress after the stop: the highest value seen is the one at which the button was
        // pressed.
        if (stop) {
            // The run ended at the click.
            QCOMPARE(most, first);
            QCOMPARE(formtest::linesOf(m),
                     QStringList{preview ? QStringLiteral("A nyomtatási kép megszakítva!")
                                         : QStringLiteral("A nyomtatás megszakítva, a fájl nem készült el: / ") + pdf});
            // Holds for a preview as well, which never writes this file.
            QVERIFY(!QFile::exists(pdf));
            return;
        }
        // The bar went (nearly) all the way: it moves as each page starts.
        QVERIFY2(most >= 90, qPrintable(QString::number(most)));
        QCOMPARE(formtest::linesOf(m), QStringList{});
        if (preview) {
            // The preview dialog came up exactly once, which also means that previewPages was
            // really filled in.
            QCOMPARE(previews.count(), 1);
            // More pages than kScreenPages shows that the report was not cut off at that number.
            QVERIFY2(previewPages > reports::kScreenPages, qPrintable(QString::number(previewPages)));
        } else {
            std::string info;
            // Needs the pdfinfo command on the machine running the test; the page count is read
            // from the "Pages:" line of its output, and the whole output is shown if the check
            // fails.
            dbtest::run("pdfinfo '" + pdf.toStdString() + "'", &info);
            const QRegularExpressionMatch pages =
                QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(QString::fromStdString(info));
            QVERIFY2(pages.hasMatch() && pages.captured(1).toInt() > reports::kScreenPages, info.c_str());
        }
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc file is included after it
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestLbforg)
#include "tst_lbforg.moc"
