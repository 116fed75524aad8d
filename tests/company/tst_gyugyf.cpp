// The company list, the company form and the search by code.
#include <QtTest>

#include "company/gyugyf.h"
#include "company/hooks.h"
#include "formtest.h"
#include "store/forms/torles.h"
#include "store/progtables.h"
#include "ui/controls.h"
#include "ui/globals.h"
#include "ui/messages.h"

using formtest::linesOf;
using formtest::OnModal;

namespace {

// Fixture that each test builds afresh: a program folder with companies 001, 500 and 502, and a
// session with the company tables open. The tests also count on a company 999 that is not added
// here, so by code the rows run 001, 500, 502, 999. The folder is declared before the session, so
// the session is destroyed first, while its files still exist.
struct Companies {
    formtest::ProgramFolder prog;
    db::Session tables;
    Companies() {
        store::createbe(prog.path(), "128", ui::g().pev);
        for (const char* c : {"001", "500", "502"})
            formtest::addCompany(prog.path(), c, std::string("Cég ") + c, 2019);
        QVERIFY(company::cegnyit(tables));
    }
    // Opens the list, runs act on it and returns the code the list gives back. The handler has to
    // exist before gyugyf() is called, because that call returns only once the list is closed. A
    // failed check inside act leaves only act, so the list is still closed here and the test
    // cannot hang.
    QString run(const std::function<void(company::Gyugyf*)>& act, const QString& start = QString()) {
        OnModal<company::Gyugyf> on([&](company::Gyugyf* l) {
            QApplication::setActiveWindow(l);
            act(l);
            if (l->isVisible())
                l->kilepes();
        });
        return company::gyugyf(tables, start, false);
    }
};

}  // namespace

// Qt Test runs the slots in the order declared and calls searchByCode once for each row of
// searchByCode_data. Tables are not shared between tests, but ui::g() and company::hooks() are.
class TestGyugyf : public QObject {
    Q_OBJECT
private slots:
    void addingACompany();
    void typingOnPastTheFullCodeAndPostcode();
    void sampleCompanyIsNotDeleted();
    void searchByCode_data();
    void searchByCode();
    void pickerFromTheSelectionForm();
};

void TestGyugyf::addingACompany() {
    Companies c;
    ui::ScriptedMessages m;
    // Tells the two openings of the form apart. The first types 7, which is stored as 007; the
    // second types 007, which is taken by then.
    int forms = 0;
    OnModal<company::Tkugyf> form([&](company::Tkugyf* f) {
        ++forms;
        QApplication::setActiveWindow(f);
        f->kodField()->setFocus();
        QTest::keyClicks(f->kodField(), forms == 1 ? "7" : "007");
        f->nevField()->setFocus(Qt::TabFocusReason);
        f->nevField()->setText("Hetes Kft.");
        f->mentesButton()->click();
        // A form that the save did not close must be closed here, or the call that opened it would
        // not return.
        if (f->isVisible())
            f->kilepButton()->click();
    });
    const QString code = c.run([&](company::Gyugyf* l) {
        QCOMPARE(l->windowTitle(), QStringLiteral("Dorvan   -   Cég keresése"));
        QVERIFY(l->deleteButton()->isEnabled());
        QTest::keyClick(l->searchBox(), Qt::Key_Insert);   // Ins adds, even in the search box
        QCOMPARE(l->currentCode(), QStringLiteral("007"));
        if (!qEnvironmentVariableIsEmpty("DORVAN_SHOTS"))
            l->grab().save(qEnvironmentVariable("DORVAN_SHOTS") + "/gyugyf.png");
        l->newButton()->click();
        QTest::keyClick(l->exitButton(), Qt::Key_Escape);   // Esc on a button closes the company list
    });
    QCOMPARE(forms, 2);
    // 27 is the ASCII code of Escape. The current code comes back even then, so the code alone
    // does not tell leaving from choosing.
    QCOMPARE(ui::g().billkod, 27);
    QCOMPARE(code, QStringLiteral("007"));
    QCOMPARE(linesOf(m), (QStringList{"Ilyen kódú ügyfél már van! / Adjon meg más kódot!",
                                      "Ilyen kódú cég már van! / Adjon meg más kódot!"}));
    // Read back from the program folder, not from the form or the list.
    const formtest::CompanyRow row = formtest::company(c.prog.path(), "007");
    QVERIFY(row.found);
    QCOMPARE(row.cnev, std::string("Hetes Kft."));
    QCOMPARE(row.aktid, std::string("01"));
    QCOMPARE(row.aktev, db::Date::today().year);
    QCOMPARE(c.tables.cursor("ceg").order(), std::string("ckod"));
}

// The code and the postcode pass the focus on when full, so what is typed on goes into the next
// box and is saved.
void TestGyugyf::typingOnPastTheFullCodeAndPostcode() {
    Companies c;
    ui::ScriptedMessages m;
    OnModal<company::Tkugyf> form([&](company::Tkugyf* f) {
        // A failed check returns from the handler early; the destructor still closes the form, so
        // the list behind it can go on.
        struct Close {
            company::Tkugyf* f;
            ~Close() {
                if (f->isVisible())
                    f->reject();
            }
        } close{f};
        QApplication::setActiveWindow(f);
        QVERIFY(QTest::qWaitForWindowActive(f));
        QCOMPARE(QApplication::focusWidget(), f->kodField());
        // Each key goes where the focus is at that moment, as the keyboard's do.
        const auto typeOn = [](const QString& keys) {
            // toLatin1 gives 0 for a character outside Latin-1, so the typed texts are kept
            // unaccented.
            for (QChar ch : keys)
                QTest::keyClick(QApplication::focusWidget(), ch.toLatin1());
        };
        // 123 fills the code, so K must already land in the name field. In the same way 1111 fills
        // the postcode and B starts the town.
        typeOn(QStringLiteral("123Kovacs Kft."));
        QCOMPARE(QApplication::focusWidget(), f->nevField());
        QTest::keyClick(f->nevField(), Qt::Key_Tab);
        typeOn(QStringLiteral("1111Budapest"));
        QCOMPARE(QApplication::focusWidget(), f->varosField());
        if (qEnvironmentVariableIsSet("DORVAN_SHOTS"))
            f->grab().save(qEnvironmentVariable("DORVAN_SHOTS") + "/tkugyf_new.png");
        QTest::mouseClick(f->mentesButton(), Qt::LeftButton);
    });
    c.run([&](company::Gyugyf* l) { l->newButton()->click(); });
    // Without this count, a form that never opened would skip the checks in its handler unnoticed.
    QCOMPARE(form.count(), 1);
    QVERIFY2(m.seen().empty(), qPrintable(linesOf(m).join('|')));
    const formtest::CompanyRow row = formtest::company(c.prog.path(), "123");
    QVERIFY(row.found);
    QCOMPARE(row.cnev, std::string("Kovacs Kft."));
    QCOMPARE(row.cirszam, std::string("1111"));
    QCOMPARE(row.cvaros, std::string("Budapest"));
}

void TestGyugyf::sampleCompanyIsNotDeleted() {
    Companies c;
    ui::ScriptedMessages m;
    // Only the deletion of 502 may open this form, and it is left through kilepButton. The list
    // starts on 999, where deleting gives just the message; Up then moves to 502. Hence one
    // message and a count of one.
    OnModal<store::forms::Torles> torles([](store::forms::Torles* t) { t->kilepButton()->click(); });
    c.run([&](company::Gyugyf* l) {
        l->deleteButton()->click();
        QTest::keyClick(l->searchBox(), Qt::Key_Up);
        QCOMPARE(l->currentCode(), QStringLiteral("502"));
        l->deleteButton()->click();
    }, "999");
    QCOMPARE(linesOf(m), QStringList{"Minta állomány nem törölhető! / "});
    QCOMPARE(torles.count(), 1);
    QVERIFY(formtest::company(c.prog.path(), "999").found);
}

// One exact hit, two searches that fall on the next higher code, and A, which sorts after the
// digits and so ends on the last row instead of finding nothing.
void TestGyugyf::searchByCode_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("found");
    QTest::newRow("999") << "999" << "999";
    QTest::newRow("5: the first code from 500 on") << "5" << "500";
    QTest::newRow("501: the next code") << "501" << "502";
    QTest::newRow("past every code: the last row") << "A" << "999";
}

void TestGyugyf::searchByCode() {
    QFETCH(QString, typed);
    QFETCH(QString, found);
    Companies c;
    // Opens on top of the list when Alt+K is pressed, so its handler is set up before the list
    // runs.
    OnModal<company::Keres> keres([&](company::Keres* k) {
        QTest::keyClicks(k->kodField(), typed);
        k->okButton()->click();
    });
    const QString code = c.run([&](company::Gyugyf* l) {
        QTest::keyClick(l->searchBox(), Qt::Key_K, Qt::AltModifier);
        QCOMPARE(l->focusWidget(), l->grid());
        QTest::keyClick(l->grid(), Qt::Key_Return);
    });
    QCOMPARE(keres.count(), 1);
    QCOMPARE(ui::g().billkod, 13);
    QCOMPARE(code, found);
}

void TestGyugyf::pickerFromTheSelectionForm() {
    Companies c;
    company::registerGyugyf();
    OnModal<company::Gyugyf> on([](company::Gyugyf* l) {
        QCOMPARE(l->currentCode(), QStringLiteral("500"));   // the field's text, padded: 005 → next is 500
        QTest::keyClicks(l->searchBox(), "c");
        QTest::keyClick(l->searchBox(), Qt::Key_Down);
        QTest::keyClick(l->grid(), Qt::Key_Down);
        QTest::keyClick(l->grid(), Qt::Key_Return);
    });
    // Set to the Escape code first, so that the 13 checked below must come from this call.
    ui::g().billkod = 27;
    const QString code = company::hooks().gyugyf(c.tables, QStringLiteral("005"), false);
    QCOMPARE(ui::g().billkod, 13);
    QCOMPARE(code, QStringLiteral("502"));
    // The hooks outlive the test, so they are emptied again.
    company::hooks() = {};
}

QTEST_MAIN(TestGyugyf)
#include "tst_gyugyf.moc"
