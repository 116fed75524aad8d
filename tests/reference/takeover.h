// An office for the take-over and import tests: a program folder with companies 001, 002 and the sample
// company, data sets of the open company-year (001, 2026) and of three sources, each filled with
// rows of its own letter, and the open company-year entered in a set of open tables.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QStringList>
#include <QtTest>

#include <filesystem>
#include <map>
#include <string>

#include "db/db.h"
#include "formtest.h"
#include "store/folders.h"
#include "store/progtables.h"
#include "ui/globals.h"

namespace takeover {

// The text typed over the field's own, then Tab, unless the field was filled and passed the focus
// on by itself.
inline void type(QLineEdit* field, const QString& text) {
    field->setFocus(Qt::TabFocusReason);
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
    if (field->hasFocus())
        QTest::keyClick(field, Qt::Key_Tab);
}

// The form up and active, as the menu opens it.
inline void show(QDialog& f) {
    f.show();
    QApplication::setActiveWindow(&f);
    QVERIFY(QTest::qWaitForWindowActive(&f));
}

inline constexpr int kYear = 2026;

// The rows of the table that a set of letter L holds; the deleted ones are never seen.
inline QStringList rowsOf(char letter, const std::string& table) {
    const QString l(letter);
    const int d = letter - 'A';
    auto day = [&](int month, int dayOfMonth) {
        return QString::fromStdString(db::Date{kYear, month, dayOfMonth}.addDays(d).text());
    };
    if (table == "bevall") return {l + "BEV"};
    if (table == "adonem") return {l + "01"};
    if (table == "gyak") return {l + "01HA"};
    if (table == "gynap") return {l + "01HA/" + day(2, 1)};
    if (table == "unnepn") return {day(3, 1)};
    if (table == "munkan") return {day(1, 1)};
    if (table == "ugyint") return {l + "I1"};
    if (table == "ugyfel") return {l + "01", l + "02"};
    if (table == "ugyak") return {l + "01/T01HA", l + "02/" + l + "01HA", l + "05/T01HA"};
    return {};
}

inline const std::vector<std::string>& referenceTables() {
    static const std::vector<std::string> t{"bevall", "adonem", "gyak", "gynap", "unnepn",
                                            "munkan", "ugyint", "ugyfel", "ugyak"};
    return t;
}

// What the user would see of a table: one key per visible row, in record order.
inline QStringList content(const std::string& folder, const std::string& table) {
    db::Session s;
    db::Cursor& c = s.open(folder + table + ".dbf");
    auto t = [&](const char* f) { return QString::fromStdString(c.text(f)).trimmed(); };
    QStringList out;
    for (bool ok = c.goTop(); ok; ok = c.skip()) {
        if (table == "bevall") out << t("bkod");
        else if (table == "adonem") out << t("ankod");
        else if (table == "gyak") out << t("gyakkod");
        else if (table == "gynap") out << t("gyakkod") + "/" + QString::fromStdString(c.date("gydat").text());
        else if (table == "unnepn") out << QString::fromStdString(c.date("unap").text());
        else if (table == "munkan") out << QString::fromStdString(c.date("mnap").text());
        else if (table == "ugyint") out << t("ugyintkod");
        else if (table == "ugyfel") out << t("ukod");
        else if (table == "ugyak") out << t("ukod") + "/" + t("gyakkod");
    }
    return out;
}

// Fills a data set with the rows of its letter, and one deleted row in every table.
inline void fill(const std::string& folder, char letter) {
    const std::string l(1, letter);
    const int d = letter - 'A';
    auto day = [&](int month, int dayOfMonth) { return db::Value(db::Date{kYear, month, dayOfMonth}.addDays(d)); };
    auto str = [](std::string s) { return db::Value(std::move(s)); };
    db::Session s;
    auto rows = [&](const char* table, const std::vector<std::vector<std::pair<std::string, db::Value>>>& kept,
                    const std::vector<std::pair<std::string, db::Value>>& gone) {
        db::Cursor& c = s.open(folder + table + ".dbf");
        for (const auto& r : kept)
            c.append(r);
        c.append(gone);
        c.deleteRecord();
        s.close(table);
    };
    rows("bevall", {{{"bkod", str(l + "BEV")}, {"brnev", str("Bevallás " + l)}, {"bnev", str("Hosszú név ő " + l)}}},
         {{"bkod", str(l + "DEL")}});
    rows("adonem", {{{"ankod", str(l + "01")}, {"annev", str("Adónem " + l)}}}, {{"ankod", str(l + "99")}});
    rows("gyak", {{{"gyakkod", str(l + "01HA")}, {"ankod", str(l + "01")}, {"gytip", 1.0}, {"bnap", 12.0}}},
         {{"gyakkod", str(l + "99HA")}});
    rows("gynap", {{{"gyakkod", str(l + "01HA")}, {"gydat", day(2, 1)}}}, {{"gyakkod", str(l + "99HA")}, {"gydat", day(2, 2)}});
    rows("unnepn", {{{"unap", day(3, 1)}}}, {{"unap", day(12, 1)}});
    rows("munkan", {{{"mnap", day(1, 1)}}}, {{"mnap", day(11, 1)}});
    rows("ugyint", {{{"ugyintkod", str(l + "I1")}, {"ugyintnev", str("Ügyintéző " + l)}}}, {{"ugyintkod", str(l + "I9")}});
    rows("ugyfel", {{{"ukod", str(l + "01")}, {"unev", str("Ügyfél " + l)}}, {{"ukod", str(l + "02")}}},
         {{"ukod", str(l + "09")}});
    rows("ugyak",
         {{{"ukod", str(l + "01")}, {"gyakkod", str("T01HA")}},
          {{"ukod", str(l + "02")}, {"gyakkod", str(l + "01HA")}},
          {{"ukod", str(l + "05")}, {"gyakkod", str("T01HA")}}},
         {{"ukod", str(l + "09")}, {"gyakkod", str("T01HA")}});
}

struct Office {
    formtest::ProgramFolder prog;
    db::Session tables;
    // The open company-year T, the previous year of the open company P, another company of the
    // open year M, the sample company S.
    std::map<char, std::string> sets;

    explicit Office(const QString& open = QStringLiteral("001")) {
        store::createbe(prog.path(), "128", kYear);
        formtest::addCompany(prog.path(), "001", "Első Kft.", kYear);
        formtest::addCompany(prog.path(), "002", "Második Bt.", kYear);
        sets = {{'T', prog.dataFolder("001", kYear)}, {'P', prog.dataFolder("001", kYear - 1)},
                {'M', prog.dataFolder("002", kYear)}, {'S', prog.dataFolder("999", kYear)}};
        for (const auto& [letter, folder] : sets) {
            formtest::makeDataSet(folder);
            fill(folder, letter);
        }
        enter(open);
    }
    void enter(const QString& ckod) {
        tables.closeAll();
        tables.closeContainer();
        ui::Globals& g = ui::g();
        g.pvkod = ckod;
        g.pev = kYear;
        g.pkonyv = QString::fromStdString(prog.dataFolder(ckod.toStdString(), kYear));
        QDir::setCurrent(g.pkonyv);
        tables.openContainer(g.pkonyv.toStdString() + "dbbev.dbc");
    }
    // The data set of the open company-year.
    std::string target() const { return ui::g().pkonyv.toStdString(); }
    // Which letter's rows each reference table of the open company-year holds, "" when neither.
    QString from(const std::string& table) const {
        const QStringList now = content(target(), table);
        for (const auto& [letter, folder] : sets)
            if (now == rowsOf(letter, table))
                return QString(letter);
        return now.join(",");
    }
};

}  // namespace takeover
