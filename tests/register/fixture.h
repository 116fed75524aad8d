// A company-year with a small register for the register's tests: two clients, two return types,
// three tax types, two clerks and four returns, one of them dated before the tax year.
#pragma once

#include <QDir>

#include "formtest.h"
#include "store/progtables.h"
#include "ui/globals.h"

namespace regtest {

using Row = std::vector<std::pair<std::string, db::Value>>;

// Makes a real std::string of a literal, so that db::Value is built from a string and not from a
// bare character pointer.
inline std::string S(const char* s) {
    return s;
}

// Building one also points ui::g() and the working directory at the new data. Neither is put back
// afterwards, so a later fixture must set its own.
struct Register {
    formtest::ProgramFolder folder;
    std::string data;

    Register() {
        // The globals come first because createbe() below reads the year from them.
        ui::Globals& g = ui::g();
        g.pev = 2024;
        g.pvkod = QStringLiteral("001");
        store::createbe(folder.path(), g.pcver.toStdString(), g.pev);
        formtest::addCompany(folder.path(), "001", "Próba Könyvelő Kft.", 2024);
        data = folder.dataFolder("001", 2024);
        formtest::makeDataSet(data);
        g.pkonyv = QString::fromStdString(data);
        QDir::setCurrent(g.pkonyv);
        db::Session s;
        // Opens a table, appends the rows in the order given and closes it by its alias, so no
        // table stays open when the constructor ends.
        auto add = [&](const char* table, const std::vector<Row>& rows) {
            db::Cursor& c = s.open(data + table);
            for (const Row& r : rows)
                c.append(r);
            s.close(c.alias());
        };
        add("bevall", {{{"bkod", S("08")}, {"btipus", S("2408")}, {"brnev", S("Járulékbevallás")}},
                       {{"bkod", S("65")}, {"btipus", S("2465")}, {"brnev", S("Áfabevallás")}}});
        // All three tax types belong to return type 08; type 65 has none, so a return of type 65
        // has no tax type to choose from.
        add("adonem", {{{"ankod", S("101")}, {"annev", S("Személyi jövedelemadó")}, {"bkod", S("08")}},
                       {{"ankod", S("102")}, {"annev", S("Társadalombiztosítási járulék")}, {"bkod", S("08")}},
                       {{"ankod", S("103")}, {"annev", S("Szociális hozzájárulási adó")}, {"bkod", S("08")}}});
        add("ugyint", {{{"ugyintkod", S("001")}, {"ugyintnev", S("Kiss Anna")}},
                       {{"ugyintkod", S("002")}, {"ugyintnev", S("Nagy Béla")}}});
        add("ugyfel", {{{"ukod", S("001")}, {"unev", S("Alfa Kft.")}, {"uasz", S("12345678242")}},
                       {{"ukod", S("002")}, {"unev", S("Béta Bt.")}, {"uasz", S("87654321143")}}});
        // The four returns differ in status: 1 is only "kesz", 2 is "kesz" and "nyugta", 3 has no
        // flag, 4 is only "ell". Each flag set comes with its clerk code and date. Against the
        // year 2024, return 3 is dated one day before it and return 4 twenty days after its end.
        add("bforg",
            {{{"sszam", 1.0}, {"ukod", S("001")}, {"ubnev", S("Alfa Kft.")}, {"bkod", S("08")},
              {"datum", db::Date{2024, 2, 12}}, {"megn", S("Februári járulékok")}, {"kesz", true},
              {"keszukod", S("001")}, {"keszdat", db::Date{2024, 2, 10}}},
             {{"sszam", 2.0}, {"ukod", S("002")}, {"ubnev", S("Béta Bt.")}, {"bkod", S("65")},
              {"datum", db::Date{2024, 3, 20}}, {"kesz", true}, {"keszukod", S("002")},
              {"keszdat", db::Date{2024, 3, 18}}, {"nyugta", true}, {"nyugtaukod", S("001")},
              {"nyugtadat", db::Date{2024, 3, 21}}},
             {{"sszam", 3.0}, {"ukod", S("001")}, {"ubnev", S("Alfa Kft.")}, {"bkod", S("65")},
              {"datum", db::Date{2023, 12, 31}}},
             {{"sszam", 4.0}, {"ukod", S("002")}, {"ubnev", S("Béta Bt.")}, {"bkod", S("08")},
              {"datum", db::Date{2025, 1, 20}}, {"ell", true}, {"ellukod", S("002")},
              {"elldat", db::Date{2025, 1, 19}}}});
        // Stored out of code order: a list keeps the order in which they were stored.
        add("bforgan", {{{"sszam", 1.0}, {"ankod", S("102")}},
                        {{"sszam", 4.0}, {"ankod", S("101")}},
                        {{"sszam", 1.0}, {"ankod", S("101")}},
                        {{"sszam", 1.0}, {"ankod", S("103")}}});
    }
};

}  // namespace regtest
