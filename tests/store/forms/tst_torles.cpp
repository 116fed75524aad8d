/*
 * Drives the company deletion form through its widgets and then looks at what is left on disk and
 * in the company list. Tests start from a fresh Office, and where message boxes matter a
 * ScriptedMessages stands in for the user. Its answer has to be queued before the button is
 * pressed, because the question is asked and answered inside the click. The form works on the
 * session it is given, so the tests also check where that session's company list stands and
 * whether a list the form opened itself is closed again.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <filesystem>
#include <fstream>

#include "formtest.h"
#include "store/forms/torles.h"
#include "store/progtables.h"
#include "ui/globals.h"
#include "ui/messages.h"

namespace fs = std::filesystem;
using formtest::ProgramFolder;

namespace {

const QString kDone = QStringLiteral("Az adatok törlése sikeresen befejeződött!");

// Company 001 with two tax years and a stray folder of its code, company 002 with one year.
struct Office {
    // Declared before the session, so it is destroyed after it: ceg.dbf is open inside this
    // folder.
    ProgramFolder prog;
    db::Session tables;   // the opener's set: the company list stands on 001
    Office() {
        store::createbe(prog.path(), "128", 2026);
        formtest::addCompany(prog.path(), "001", "Első Kft.", 2020);
        formtest::addCompany(prog.path(), "002", "Második Bt.", 2019);
        // The first element spells out std::pair so that the list's type can be deduced; the
        // braced ones follow it. Folder names are the code and two digits of the year: 001 and
        // 2019 give 00119.
        for (auto [code, year] : {std::pair{"001", 2019}, {"001", 2020}, {"002", 2019}})
            formtest::makeDataSet(prog.dataFolder(code, year));
        // The name starts with the company code but does not end in a year. Deleting the whole
        // company takes it too, deleting a year does not.
        fs::create_directories(prog / "001regi");
        std::ofstream(prog / "001regi/jegyzet.txt") << "x";
        db::Cursor& ceg = tables.open(prog / "ceg.dbf", db::OpenMode::Shared, "ceg");
        ceg.setOrder("ckod");
        ceg.seek("001");
    }
    bool has(const std::string& name) const { return fs::exists(prog / name); }
};

// An empty list when no message was shown makes the comparison fail, where back() on an empty
// vector would be undefined.
QStringList lastLines(const ui::ScriptedMessages& m) {
    return m.seen().empty() ? QStringList() : m.seen().back().lines;
}

}  // namespace

class TestTorles : public QObject {
    Q_OBJECT
private slots:
    void showsTheCompanyAndItsTexts();
    void deletesOneYear();
    void yearWithoutDataDeletesNothing();
    void deletesEveryYearAndTheRow();
    void refusesADataSetInUse();
    void escClosesTheForm();
};

void TestTorles::showsTheCompanyAndItsTexts() {
    Office o;
    // The name is padded with blanks, as a fixed-width table field delivers it; the form has to
    // show it trimmed.
    store::forms::Torles form(o.tables, "001", "Első Kft.                ");
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.windowTitle(), QStringLiteral("Dorvan - Cég törlése"));
    QCOMPARE(form.nameField()->text(), QStringLiteral("Első Kft."));
    QVERIFY(!form.nameField()->isEnabled());
    QStringList labels;
    for (QLabel* l : form.findChildren<QLabel*>())
        labels << l->text();
    QVERIFY(labels.contains(QStringLiteral("Letörlendő év:   ( évezred is )")));
    QVERIFY(labels.contains(QStringLiteral("Ha üresen hagyja a letörlendő évet az ügyfél minden adata törlődik!")));
    // The ampersand marks the shortcut letter and may stand anywhere, so it is taken out before
    // comparing.
    QCOMPARE(form.torlesButton()->text().remove('&'), QStringLiteral("Törlés"));
    QCOMPARE(form.kilepButton()->text().remove('&'), QStringLiteral("Kilép"));
    QCOMPARE(form.yearField()->maxLength(), 4);
    // Letters are refused as they are typed. Had the "a" been accepted, the limit of four would
    // have left "20a1" instead of "2019".
    QTest::keyClicks(form.yearField(), QStringLiteral("20a19x"));
    QCOMPARE(form.yearField()->text(), QStringLiteral("2019"));
}

void TestTorles::deletesOneYear() {
    Office o;
    ui::ScriptedMessages m;
    store::forms::Torles form(o.tables, "001", "Első Kft.");
    form.show();
    // focusWidget() below gives null unless a window of the application is active.
    QApplication::setActiveWindow(&form);
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QTest::keyClicks(form.yearField(), QStringLiteral("2019"));
    // Enter moves on to the button, which Enter then presses.
    QTest::keyClick(form.yearField(), Qt::Key_Return);
    QVERIFY(m.seen().empty());
    QCOMPARE(QApplication::focusWidget(), form.torlesButton());

    // "Nem" deletes nothing.
    m.answer(false);
    QTest::keyClick(form.torlesButton(), Qt::Key_Return);
    // One message in all: after a "no" the form reports nothing further.
    QCOMPARE(m.seen().size(), std::size_t(1));
    QCOMPARE(m.seen()[0].kind, ui::MessageKind::uzen22h);
    QCOMPARE(m.seen()[0].lines,
             (QStringList{QStringLiteral("Biztosan törölni akarja a 001 kódú ügyfél 2019 évi adatait?"), QString()}));
    QVERIFY(o.has("00119/bforg.dbf"));

    m.clear();
    m.answer(true);
    form.torlesButton()->click();
    // The question comes first and the outcome after it, so the outcome is the last message.
    QCOMPARE(lastLines(m), QStringList{kDone});
    QVERIFY(!o.has("00119"));
    QVERIFY(o.has("00120/bforg.dbf"));
    QVERIFY(o.has("00219/bforg.dbf"));
    QVERIFY(formtest::company(o.prog.path(), "001").found);
    // It stays open for a further deletion.
    QVERIFY(form.isVisible());
    // currentPath() has no closing slash while the program folder's path has one.
    QCOMPARE(QDir::currentPath().toStdString() + "/", o.prog.path());
}

void TestTorles::yearWithoutDataDeletesNothing() {
    Office o;
    ui::ScriptedMessages m;
    store::forms::Torles form(o.tables, "001", "Első Kft.");
    form.show();
    // Company 001 has 2019 and 2020 only, so folder 00118 does not exist.
    QTest::keyClicks(form.yearField(), QStringLiteral("2018"));
    m.answer(true);
    form.torlesButton()->click();
    // Looking at the last message alone keeps the test valid whether or not a question came before
    // it.
    QCOMPARE(m.seen().back().kind, ui::MessageKind::uzen12);
    QCOMPARE(lastLines(m), (QStringList{QStringLiteral("Nincs ilyen adat!"), QString()}));
    for (const char* name : {"00119/bforg.dbf", "00120/bforg.dbf", "00219/bforg.dbf", "001regi/jegyzet.txt"})
        QVERIFY2(o.has(name), name);
    QVERIFY(form.isVisible());
}

void TestTorles::deletesEveryYearAndTheRow() {
    Office o;
    ui::ScriptedMessages m;
    store::forms::Torles form(o.tables, "001", "Első Kft.");
    form.show();
    m.answer(false);
    // The year field is still empty, which means the whole company.
    form.torlesButton()->click();
    QCOMPARE(m.seen()[0].lines,
             (QStringList{QStringLiteral("Biztosan törölni akarja a 001 kódú ügyfél összes adatát?"), QString()}));
    QVERIFY(o.has("00119") && o.has("00120") && o.has("001regi"));

    m.clear();
    m.answer(true);
    form.torlesButton()->click();
    QCOMPARE(lastLines(m), QStringList{kDone});
    for (const char* gone : {"00119", "00120", "001regi"})
        QVERIFY2(!o.has(gone), gone);
    QVERIFY(o.has("00219/bforg.dbf"));
    QVERIFY(!formtest::company(o.prog.path(), "001").found);
    QVERIFY(formtest::company(o.prog.path(), "002").found);
    // Neither addCompany call of the fixture adds 999, yet that row has to survive as well.
    QVERIFY(formtest::company(o.prog.path(), "999").found);
    // The list the opener holds moved to its first row, and the form closed.
    db::Cursor& ceg = o.tables.cursor("ceg");
    QCOMPARE(QString::fromStdString(ceg.text("ckod")), QStringLiteral("002"));
    QVERIFY(!form.isVisible());
}

void TestTorles::refusesADataSetInUse() {
    Office o;
    ui::ScriptedMessages m;
    // Holds the 2020 data set open until leave() is called below.
    formtest::OtherUser other(o.prog.dataFolder("001", 2020));
    {
        store::forms::Torles form(o.tables, "001", "Első Kft.");
        form.show();
        QTest::keyClicks(form.yearField(), QStringLiteral("2020"));
        m.answer(true);
        form.torlesButton()->click();
        QCOMPARE(lastLines(m), (QStringList{QStringLiteral("Az állományokat más felhasználó használja!"),
                                            QStringLiteral("Az adatok törlése nem történt meg.")}));
        QVERIFY(o.has("00120/bforg.dbf"));
    }
    // Every year of the company: one of them in use keeps all of them and the row.
    m.clear();
    // The opener's list does not hold the company list: the form opens its own.
    db::Session bare;
    store::forms::Torles form(bare, "001", "Első Kft.");
    form.show();
    m.answer(true);
    form.torlesButton()->click();
    // value(0) yields an empty string for an empty list, so a form that showed nothing fails here
    // without an out-of-range access.
    QCOMPARE(lastLines(m).value(0), QStringLiteral("Az állományokat más felhasználó használja!"));
    // 00119 is free, but it has to stay because 00120 is in use.
    QVERIFY(o.has("00119/bforg.dbf") && o.has("00120/bforg.dbf"));
    QVERIFY(formtest::company(o.prog.path(), "001").found);
    // The list the form opened for itself is closed again after a refusal, and after a success
    // further down.
    QVERIFY(!bare.isOpen("ceg"));

    other.leave();
    m.clear();
    m.answer(true);
    // The same form is used again: a refusal leaves it able to retry.
    form.torlesButton()->click();
    QCOMPARE(lastLines(m), QStringList{kDone});
    QVERIFY(!o.has("00120") && !o.has("00119"));
    QVERIFY(!formtest::company(o.prog.path(), "001").found);
    QVERIFY(!bare.isOpen("ceg"));
}

void TestTorles::escClosesTheForm() {
    Office o;
    ui::ScriptedMessages m;
    {
        store::forms::Torles form(o.tables, "001", "Első Kft.");
        form.show();
        // A year already typed must not lead to a deletion or a question when the form is left.
        QTest::keyClicks(form.yearField(), QStringLiteral("2019"));
        QTest::keyClick(form.yearField(), Qt::Key_Escape);
        QVERIFY(!form.isVisible());
    }
    {
        store::forms::Torles form(o.tables, "001", "Első Kft.");
        form.show();
        form.torlesButton()->setFocus();
        QTest::keyClick(form.torlesButton(), Qt::Key_Escape);
        QVERIFY(!form.isVisible());
    }
    QVERIFY(m.seen().empty());
    QVERIFY(o.has("00119/bforg.dbf"));
}

// Supplies main() with a QApplication, which the widgets need. The moc include has to follow
// because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(TestTorles)
#include "tst_torles.moc"
