// The register's printed lists and the printout of one return, rendered to PDF and read back.
#include <QTest>

#include "fixture.h"
#include "register/lista.h"
#include "register/sorrend.h"
#include "register/szures.h"
#include "testutil.h"
#include "ui/messages.h"

namespace {

// Empties the list when pdftotext exits with an error, so a caller that indexes lines must check
// the size first. Blank lines are dropped and simplified() folds the column padding of -layout
// into single spaces, which is why the expected texts can be written without regard to column
// widths.
QStringList pdfLines(const std::string& pdf) {
    std::string out;
    if (dbtest::run("pdftotext -layout '" + pdf + "' -", &out) != 0)
        return {};
    QStringList lines;
    for (const QString& l : QString::fromStdString(out).split(u'\n'))
        if (!l.trimmed().isEmpty())
            lines << l.simplified();
    return lines;
}

// The lines that begin with one of the words, in order.
QStringList starting(const QStringList& lines, const QStringList& words) {
    // A line is compared from its first character, so the words carry their own delimiters: "1 "
    // takes the line of serial 1 but not "101 Személyi jövedelemadó", which "10" takes.
    QStringList out;
    for (const QString& l : lines)
        for (const QString& w : words)
            if (l.startsWith(w)) {
                out << l;
                // A line that begins with two of the words is still taken once.
                break;
            }
    return out;
}

}  // namespace

class TestLista : public QObject {
    Q_OBJECT
private slots:
    // Runs the chain of a default listing: filter the register, set the order, let riport() derive
    // the report from that order, print, then read the PDF back. The two header texts come from
    // apply(), so the printed criteria are those of the filter that chose the rows.
    void clientListOneLinePerTaxType() {
        regtest::Register r;
        db::Session s;
        reg::openRegisterTables(s, r.data);
        db::Cursor& bforg = s.cursor("bforg");
        const reg::Szures z = reg::Szures::defaults(2024);
        const reg::Applied a = reg::apply(z, bforg);
        reg::setOrderKeepingRow(bforg, "nagynev");
        ui::ScriptedMessages m;
        const std::string pdf = r.folder / "lista.pdf";
        QVERIFY(reg::printList(reg::Output::pdf, s, reg::riport(bforg.order(), false), a.feltszov, a.feltszov2,
                               nullptr, QString::fromStdString(pdf)));
        QCOMPARE(formtest::linesOf(m), QStringList());
        const QStringList lines = pdfLines(pdf);
        // The checks below index lines directly, which is out of range if the PDF came out empty
        // or could not be read.
        QVERIFY(lines.size() > 3);
        QVERIFY(lines[0].startsWith(QStringLiteral("Bevallások listája ügyfelenként")));
        QVERIFY(lines[0].endsWith(QStringLiteral("001 Próba Könyvelő Kft. – 2024. év")));
        // The default range for 2024 runs on to the end of the following year, which is why serial
        // 4, dated 2025.01.20, is in the list.
        QCOMPARE(lines[1], QStringLiteral("Dátum: 2024.01.01 - 2025.12.31"));
        // Serial 3 lies before the tax year; serial 1 prints its three tax types as stored.
        const QStringList body = starting(lines, {"Ügyfél:", "1 ", "2 ", "3 ", "4 ", "10", "001 Alfa", "002 Béta",
                                                  "Összesen"});
        // The first tax type shares the line of its return and the others get lines of their own.
        // Serial 2 has no tax type but still takes one line, so client 002 counts 1 + 1 = 2 lines,
        // and with the three of serial 1 the total is 5.
        const QStringList expected{
            "Ügyfél: 001 Alfa Kft. Adószám: 12345678-2-42",
            "1 2024.02.12 08 2408 102 Társadalombiztosítási járulék 2024.02.10",
            "101 Személyi jövedelemadó",
            "103 Szociális hozzájárulási adó",
            "001 Alfa Kft.: 1 bevallás, 3 sor",
            "Ügyfél: 002 Béta Bt. Adószám: 87654321-1-43",
            "2 2024.03.20 65 2465 2024.03.18 2024.03.21",
            "4 2025.01.20 08 2408 101 Személyi jövedelemadó 2025.01.19",
            "002 Béta Bt.: 2 bevallás, 2 sor",
            "Összesen: 3 bevallás, 5 sor",
        };
        QCOMPARE(body, expected);
    }

    // Each order's report groups as its order suggests and carries both header texts; the
    // variants name the clerks.
    void reportsByOrder_data() {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<bool>("unev");
        QTest::addColumn<QStringList>("expected");
        // The first column is the order's tag, from which riport() picks the report. The expected
        // texts are group headings that show the grouping followed the order.
        QTest::newRow("return type") << "bkodud" << false
                                     << QStringList{"Bevallás: 08 2408 Járulékbevallás", "Bevallás: 65 2465 Áfabevallás"};
        QTest::newRow("date") << "datum" << false
                              << QStringList{"Dátum: 2024.02.12", "Dátum: 2024.03.20"};
        // With unev set the report also prints the clerks' names, so here the names are looked for
        // and not a heading.
        QTest::newRow("serial with clerks") << "sszam" << true << QStringList{"Kiss Anna", "Nagy Béla"};
    }
    void reportsByOrder() {
        QFETCH(QString, tag);
        QFETCH(bool, unev);
        QFETCH(QStringList, expected);
        regtest::Register r;
        db::Session s;
        reg::openRegisterTables(s, r.data);
        db::Cursor& bforg = s.cursor("bforg");
        reg::Szures z = reg::Szures::defaults(2024);
        // Together with the serial limit this leaves serials 1 and 2. Both criteria must show in
        // the header: the serials before the dates on its first line, the status on the next.
        z.no[0] = false;   // only the prepared ones
        z.sszam2 = 2;
        const reg::Applied a = reg::apply(z, bforg);
        reg::setOrderKeepingRow(bforg, tag.toStdString());
        const std::string pdf = r.folder / "lista.pdf";
        QVERIFY(reg::printList(reg::Output::pdf, s, reg::riport(bforg.order(), unev), a.feltszov, a.feltszov2,
                               nullptr, QString::fromStdString(pdf)));
        const QStringList lines = pdfLines(pdf);
        // value() gives an empty string past the end, so a short or missing printout fails the
        // comparison instead of reading out of range.
        QCOMPARE(lines.value(1), QStringLiteral("Sorszám: 1 - 2 Dátum: 2024.01.01 - 2025.12.31"));
        QCOMPARE(lines.value(2), QStringLiteral("Állapot: Elkészítve"));
        const QString all = lines.join(u'\n');
        for (const QString& e : expected)
            QVERIFY2(all.contains(e), qPrintable(e + QStringLiteral("\n") + all));
        // Serial 1 has three lines and serial 2 one, 4 in all, whatever the order and the
        // grouping.
        QVERIFY(all.contains(QStringLiteral("Összesen: 2 bevallás, 4 sor")));
    }

    // printReturn() is given a serial and no session or filter. The tax types must come in their
    // stored order, 102 before 101, and not sorted by code.
    void oneReturn() {
        regtest::Register r;
        ui::ScriptedMessages m;
        const std::string pdf = r.folder / "bevall.pdf";
        QVERIFY(reg::printReturn(reg::Output::pdf, 1, nullptr, QString::fromStdString(pdf)));
        QCOMPARE(formtest::linesOf(m), QStringList());
        const QStringList lines = pdfLines(pdf);
        const QString all = lines.join(u'\n');
        for (const char* e : {"BEVALLÁS ADATAI Sorszám: 1", "Ügyfél: 001 Alfa Kft. Adószám: 12345678-2-42",
                              "Bevallás: 08 2408", "Megnevezés: Februári járulékok",
                              "Elkészítve 2024.02.10 001 Kiss Anna", "Ellenőrizve –"})
            QVERIFY2(all.contains(QString::fromUtf8(e)), qPrintable(QString::fromUtf8(e) + u'\n' + all));
        QCOMPARE(starting(lines, {"10", "Adónemek száma"}),
                 (QStringList{"102 Társadalombiztosítási járulék", "101 Személyi jövedelemadó",
                              "103 Szociális hozzájárulási adó", "Adónemek száma: 3"}));

        // A serial that is not in the register is told, and nothing is written.
        const std::string none = r.folder / "none.pdf";
        QVERIFY(!reg::printReturn(reg::Output::pdf, 99, nullptr, QString::fromStdString(none)));
        // The first printout left no message in m, so the one line here belongs to serial 99.
        QCOMPARE(formtest::linesOf(m), QStringList{"A bevallás nem található!"});
        QVERIFY(!formtest::exists(none));
    }
    // A long client name and a return type's word wider than its column print whole in every
    // register list: the name goes on over further lines, the row growing with it.
    void longNamesPrintWhole_data() {
        QTest::addColumn<QString>("report");
        // The plain reports and their variants ending in 2 lay out their columns differently, so
        // the same long row goes through each of the eight.
        for (const char* r : {"bforg", "bforg2", "bforgd", "bforgd2", "bforgb", "bforgb2", "bforgu", "bforgu2"})
            QTest::newRow(r) << QString::fromLatin1(r);
    }
    void longNamesPrintWhole() {
        QFETCH(QString, report);
        regtest::Register r;
        // The return below stores the first 50 characters of this name, which end inside a word,
        // at "Korlát". The client's own record keeps the whole name.
        const QString name = QStringLiteral("Kovács és Társa Kereskedelmi és Szolgáltató Korlátolt Felelősségű Társaság");
        {
            // A session of its own writes the rows and closes at the end of the block, before the
            // session that prints opens the same tables.
            db::Session w;
            w.open(r.data + "bevall").append({{"bkod", std::string("NEGY")}, {"btipus", std::string("Negyedéves")},
                                              {"brnev", std::string("Negyedéves bevallás")}});
            w.open(r.data + "ugyfel").append({{"ukod", std::string("003")}, {"unev", name.toStdString()}});
            w.open(r.data + "bforg").append({{"sszam", 7.0}, {"ukod", std::string("003")}, {"ubnev", name.left(50).toStdString()},
                                             {"bkod", std::string("NEGY")}, {"datum", db::Date{2024, 4, 12}}});
            w.open(r.data + "bforgan").append({{"sszam", 7.0}, {"ankod", std::string("102")}});
        }
        db::Session s;
        reg::openRegisterTables(s, r.data);
        db::Cursor& bforg = s.cursor("bforg");
        // No filter is applied here and the header texts are empty, so the report runs over the
        // whole register from its first row in serial order.
        bforg.setOrder("sszam");
        bforg.goTop();
        ui::ScriptedMessages m;
        const std::string pdf = r.folder / "hosszu.pdf";
        QVERIFY(reg::printList(reg::Output::pdf, s, report, QString(), QString(), nullptr, QString::fromStdString(pdf)));
        QCOMPARE(formtest::linesOf(m), QStringList());
        // A wrapped name is spread over several lines with the text of other columns between its
        // parts, so its words are looked for one at a time and not as one phrase.
        const QString all = pdfLines(pdf).join(u' ');
        // The character is the ellipsis, the mark of a text that was shortened to fit its column.
        QVERIFY2(!all.contains(QChar(0x2026)), qPrintable(all));
        for (const QString& word : name.left(50).split(u' ', Qt::SkipEmptyParts))
            QVERIFY2(all.contains(word), qPrintable(word + u'\n' + all));
        QVERIFY2(all.contains(QStringLiteral("Negyedéves")), qPrintable(all));
        for (const char* word : {"Társadalombiztosítási", "járulék"})
            QVERIFY2(all.contains(QString::fromUtf8(word)), qPrintable(all));
        // With the variable set, the PDF is kept in that folder under the report's name.
        // QFile::copy does not overwrite, so a file left from an earlier run stays as it is.
        if (qEnvironmentVariableIsSet("DORVAN_SHOTS"))
            QFile::copy(QString::fromStdString(pdf), qEnvironmentVariable("DORVAN_SHOTS") + u'/' + report + ".pdf");
    }
};

QTEST_MAIN(TestLista)
#include "tst_lista.moc"
