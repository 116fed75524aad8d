// The band renderer over a small table: lines per child row, groups, pages, totals, the search
// path, and the messages of a missing or broken layout.
#include <QDir>
#include <QFile>
#include <QTest>

#include "formtest.h"
#include "layouts.h"
#include "reports/report.h"
#include "testutil.h"
#include "ui/messages.h"

namespace {

using db::FieldDef;

// A failing QVERIFY leaves only this helper and not the test that called it. The file is closed
// when f goes out of scope, so the whole text is on disk when the caller loads the layout.
void writeFile(const QString& path, const QByteArray& text) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// Gives the text of the PDF by way of the pdftotext program, or a null string when that exits with
// an error. With -layout, items printed side by side stay on one line, which the comparisons by
// line depend on.
QString pdfText(const std::string& pdf) {
    std::string out;
    if (dbtest::run("pdftotext -layout '" + pdf + "' -", &out) != 0)
        return QString();
    return QString::fromStdString(out);
}

// Orders with their lines: order 1 has three, order 2 none, order 3 one.
struct Fixture {
    // Declared before the session, so it is destroyed after it: the tables lie in this folder and
    // are closed first.
    formtest::ProgramFolder folder;
    db::Session s;
    db::Cursor* orders;
    db::Cursor* lines;
    db::Cursor* items;
    Fixture() {
        orders = &s.create(folder / "orders.dbf",
                           {FieldDef::number("no", 4), FieldDef::text("who", 20), FieldDef::date("day")},
                           {{"no", "no"}, {"who", "who"}});
        lines = &s.create(folder / "lines.dbf", {FieldDef::number("no", 4), FieldDef::text("item", 3)},
                          {{"no", "no"}});
        items = &s.create(folder / "items.dbf", {FieldDef::text("item", 3), FieldDef::text("name", 20)},
                          {{"item", "item"}});
        orders->append({{"no", 1.0}, {"who", std::string("Anna")}, {"day", db::Date{2024, 3, 5}}});
        // The empty date is what brings up the ifEmpty text of the layout, "nincs dátum".
        orders->append({{"no", 2.0}, {"who", std::string("Béla")}, {"day", db::Date{}}});
        orders->append({{"no", 3.0}, {"who", std::string("Anna")}, {"day", db::Date{2024, 3, 6}}});
        // The rows are stored out of order, and that of order 3 stands between those of order 1.
        // The tag of lines holds only the number, so the items of order 1 come out as stored: C,
        // A, B.
        for (auto [no, item] : {std::pair{1.0, "C"}, {1.0, "A"}, {3.0, "B"}, {1.0, "B"}})
            lines->append({{"no", no}, {"item", std::string(item)}});
        for (auto [item, name] : {std::pair{"A", "alma"}, {"B", "barack"}, {"C", "citrom"}})
            items->append({{"item", std::string(item)}, {"name", std::string(name)}});
        // By name the orders come as 1, 3, 2, which puts both orders of Anna next to each other
        // and makes them one group.
        orders->setOrder("who");
        lines->setOrder("no");
        items->setOrder("item");
    }
    // Joins the three tables for the renderer: each order repeats for its rows in lines with the
    // same number, and the item code of such a row finds the name in items. The tests declare the
    // source after the Fixture, so it is gone before the cursors it was given.
    std::unique_ptr<reports::CursorSource> source() {
        auto src = std::make_unique<reports::CursorSource>("orders", *orders);
        src->repeatFor("lines", *lines, "no", "no");
        src->lookup("items", *items, "lines.item");
        src->setText("title", QStringLiteral("Rendelések ŐŰ"));
        return src;
    }
};



}  // namespace

class TestReport : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test, so that no layout folder of an earlier test is still on the search
    // path.
    void init() { QDir::setSearchPaths(QStringLiteral("dorvan"), {}); }

    void linesGroupsAndTotals() {
        Fixture f;
        QDir().mkpath(QString::fromStdString(f.folder / "reports"));
        QDir::setSearchPaths(QStringLiteral("dorvan"), {QString::fromStdString(f.folder / "reports")});
        // The file is Proba.JSON and the report is asked for as "proba": the layout has to be
        // found whatever the case of its name.
        writeFile(QString::fromStdString(f.folder / "reports/Proba.JSON"), kLayout);
        // The cursor is left on the last record on purpose. Printing walks through the orders and
        // must put the cursor back there.
        f.orders->goBottom();
        const uint32_t before = f.orders->recno();
        auto src = f.source();
        ui::ScriptedMessages m;
        const std::string pdf = f.folder / "out.pdf";
        QVERIFY(reports::toPdf(QStringLiteral("proba"), *src, QString::fromStdString(pdf)));
        QCOMPARE(formtest::linesOf(m), QStringList());
        QCOMPARE(f.orders->recno(), before);

        // The padding between columns is squeezed to single blanks, as its width is up to
        // pdftotext.
        QStringList lines;
        for (const QString& l : pdfText(pdf).split(u'\n'))
            if (!l.trimmed().isEmpty())
                lines << l.simplified();
        // In the order of the cursor; the children in their tag's order, ties as stored.
        const QStringList expected{
            "Rendelések ŐŰ",
            "Vevő: Anna",
            "#1 2024.03.05 C=citrom",
            "A=alma",
            "B=barack",
            "#3 2024.03.06 B=barack",
            "Anna: 2 rendelés, 4 sor",
            "Vevő: Béla",
            "#2 nincs dátum =",
            "Béla: 1 rendelés, 1 sor",
            "Összesen 3 / 5",
            "1. oldal",
        };
        // Order 2 has no lines but still prints one, with only "=" left of its item and name. That
        // line counts in the totals: 3 + 1 + 1 = 5.
        QCOMPARE(lines, expected);
    }

    void pagesRepeatTheirHeaders() {
        Fixture f;
        // Adds the orders 4 to 199, that is 196, none of them with lines. With orders 1 and 3 Anna
        // has 196 + 2 = 198 orders, and 196 + 3 + 1 = 200 printed lines, since an order without
        // lines prints one. The footer is checked against these numbers below.
        for (int i = 4; i < 200; ++i)
            f.orders->append({{"no", double(i)}, {"who", std::string("Anna")}});
        QDir::setSearchPaths(QStringLiteral("dorvan"), {QString::fromStdString(f.folder.path())});
        writeFile(QString::fromStdString(f.folder / "proba.json"), kLayout);
        auto src = f.source();
        const std::string pdf = f.folder / "out.pdf";
        QVERIFY(reports::toPdf(QStringLiteral("proba"), *src, QString::fromStdString(pdf)));
        const QString text = pdfText(pdf);
        // pdftotext ends each page with a form feed, so splitting there gives the pages.
        QStringList pages = text.split(u'\f', Qt::SkipEmptyParts);
        pages.removeIf([](const QString& p) { return p.trimmed().isEmpty(); });
        QVERIFY(pages.size() >= 3);
        for (int i = 0; i < pages.size(); ++i) {
            // Each page has its page header, a group header where a group's lines go on, and its number.
            QVERIFY(pages[i].trimmed().startsWith(QStringLiteral("Rendelések ŐŰ")));
            // The "#" is printed only by order lines. A last page holding nothing but footers
            // needs no group header.
            if (pages[i].contains(QStringLiteral("#")))
                QVERIFY2(pages[i].contains(QStringLiteral("Vevő: ")), qPrintable(pages[i]));
            QVERIFY(pages[i].contains(QStringLiteral("%1. oldal").arg(i + 1)));
        }
        QVERIFY(text.contains(QStringLiteral("Anna: 198 rendelés, 200 sor")));
    }

    void unusableLayoutsAreReported_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("expected");
        // An empty text stands for no file at all: the test writes none for it.
        QTest::newRow("missing") << QByteArray() << "A jelentésminta nem található: / nincs.json";
        // The star at the end means that only the start of the message is compared; what follows
        // it is the detail of the JSON error.
        QTest::newRow("not json") << QByteArray("{\"bands\": ")
                                  << "A jelentésminta hibás: / nincs.json / *";
        QTest::newRow("no detail") << kNoDetail
                                   << "A jelentésminta hibás: / nincs.json / Nincs részletező sáv (detail).";
        QTest::newRow("unknown field")
            << kUnknownField
            << "A jelentésminta hibás: / nincs.json / Ismeretlen mező: felt, orders.xyz";
        QTest::newRow("unclosed")
            << kUnclosed
            << "A jelentésminta hibás: / nincs.json / Lezáratlan mezőhivatkozás: {orders.no";
        QTest::newRow("item without width")
            << kNoWidth
            << "A jelentésminta hibás: / nincs.json / Hiányzó adat: w";
    }
    void unusableLayoutsAreReported() {
        QFETCH(QByteArray, text);
        QFETCH(QString, expected);
        Fixture f;
        QDir::setSearchPaths(QStringLiteral("dorvan"), {QString::fromStdString(f.folder.path())});
        if (!text.isEmpty())
            writeFile(QString::fromStdString(f.folder / "nincs.json"), text);
        auto src = f.source();
        ui::ScriptedMessages m;
        const std::string pdf = f.folder / "out.pdf";
        QVERIFY(!reports::toPdf(QStringLiteral("nincs"), *src, QString::fromStdString(pdf)));
        // One message for each bad layout, and no output file left behind.
        const QStringList seen = formtest::linesOf(m);
        QCOMPARE(seen.size(), 1);
        if (expected.endsWith(u'*'))
            QVERIFY2(seen[0].startsWith(expected.chopped(1)), qPrintable(seen[0]));
        else
            QCOMPARE(seen[0], expected);
        QVERIFY(!formtest::exists(pdf));
    }

    // The shipped layouts are built in and every one fits what the register hands over.
    void builtInLayoutsParse() {
        // The search path is empty here, set so by init(), so these layouts must load without a
        // report folder. On failure the name and the parts of the error are shown.
        for (const char* name : {"bevall", "bforg", "bforgu", "bforgb", "bforgd", "bforg2", "bforgu2",
                                 "bforgb2", "bforgd2"}) {
            const reports::Loaded l = reports::load(QString::fromLatin1(name));
            QVERIFY2(l.layout, qPrintable(QString::fromLatin1(name) + u' ' + l.error.join(u'/')));
        }
    }
};

QTEST_MAIN(TestReport)
#include "tst_report.moc"
