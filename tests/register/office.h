// A company-year with a few clients, return types, tax types and clerks, entered as the current
// data set, for the register's tests.
#pragma once

#include <QLineEdit>
#include <QString>
#include <QTest>

#include <string>
#include <utility>
#include <vector>

#include "db/db.h"
#include "formtest.h"
#include "store/schema.h"
#include "ui/globals.h"

namespace regtest {

// Types into a box as the user does and leaves it with Tab, unless the box was filled and passed
// the focus on by itself.
inline void type(QLineEdit* box, const QString& text) {
    // Keys sent by QTest go to the widget named, but the hasFocus() test below only tells
    // something if the box had the focus to begin with.
    box->setFocus(Qt::OtherFocusReason);
    box->selectAll();
    // The old content is selected and goes with one Backspace, so an empty `text` leaves the box
    // empty and not as it was.
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClicks(box, text);
    if (box->hasFocus())
        QTest::keyClick(box, Qt::Key_Tab);
}

// Each helper below opens the tables in a db::Session of its own for the length of the call, so it
// reads and writes the stored files and not the cursors a test holds. A helper therefore needs
// tables that nobody keeps for exclusive use at that moment.
struct Office {
    formtest::ProgramFolder prog;
    // Table names are appended to this directly, so it has to end with the path separator.
    std::string data;

    // `prog` is declared before `data` and so is already constructed when this initializer asks it
    // for the folder.
    Office() : data(prog.dataFolder("001", 2019)) {
        formtest::makeDataSet(data);
        ui::g().pkonyv = QString::fromStdString(data);
        db::Session s;
        auto& ugyfel = s.open(data + "ugyfel");
        ugyfel.append({{"ukod", std::string("007")}, {"unev", std::string("Hetes Kft.")}});
        ugyfel.append({{"ukod", std::string("008")}, {"unev", std::string("Nyolcas Bt.")}});
        auto& bevall = s.open(data + "bevall");
        bevall.append({{"bkod", std::string("X")}, {"btipus", std::string("havi")}, {"brnev", std::string("Iks bevallás")}});
        bevall.append({{"bkod", std::string("Y")}, {"btipus", std::string("éves")}, {"brnev", std::string("Ipszilon")}});
        auto& adonem = s.open(data + "adonem");
        // Entered as C, A, B, so stored order and code order differ. X has two tax types and Y
        // one, which lets one return carry several.
        for (auto [kod, nev, bkod] : {std::tuple{"C", "Cé adó", "X"}, {"A", "Á adó", "X"}, {"B", "Bé adó", "Y"}})
            adonem.append({{"ankod", std::string(kod)}, {"annev", std::string(nev)}, {"bkod", std::string(bkod)}});
        auto& ugyint = s.open(data + "ugyint");
        ugyint.append({{"ugyintkod", std::string("U01")}, {"ugyintnev", std::string("Kiss Anna")}});
        ugyint.append({{"ugyintkod", std::string("U02")}, {"ugyintnev", std::string("Nagy Béla")}});
    }

    // A stored return with its tax types; the counter moves past it.
    void addReturn(int sszam, const std::string& ukod, const std::string& bkod, const db::Date& datum,
                   std::vector<std::string> ankods = {}, int kovsszam = 0, int elsszam = 0) {
        db::Session s;
        s.open(data + "bforg").append({{"sszam", double(sszam)}, {"ukod", ukod}, {"ubnev", std::string("Tárolt név")},
                                       {"bkod", bkod}, {"datum", datum}, {"megn", std::string("Leírás")},
                                       {"kovsszam", double(kovsszam)}, {"elsszam", double(elsszam)}});
        auto& an = s.open(data + "bforgan");
        // With no codes given the return is stored without tax type rows.
        for (const auto& a : ankods)
            an.append({{"sszam", double(sszam)}, {"ankod", a}});
        auto& kodok = s.open(data + "kodok");
        kodok.goTop();
        // The counter only moves up: after serial 57 it is 58, and a return added later with
        // serial 50 leaves it at 58.
        if (kodok.number("fsszam") <= sszam)
            kodok.replace("fsszam", double(sszam + 1));
    }

    int counter() const {
        db::Session s;
        auto& k = s.open(data + "kodok");
        // A counter table without a row reads as 0.
        return k.goTop() ? int(k.number("fsszam")) : 0;
    }

    struct Row {
        bool found = false;
        double kovsszam = 0, elsszam = 0;
        std::string ukod, ubnev, bkod, m2m, nyment, igaz;
        bool javit = false;
    };
    Row row(int sszam) const {
        db::Session s;
        auto& b = s.open(data + "bforg");
        // seek() looks the serial up in the current order, so the order has to be set first.
        b.setOrder("sszam");
        Row r;
        // A serial that is not stored gives a Row with found false and the other fields at their
        // defaults.
        if (!b.seek(double(sszam)))
            return r;
        r.found = true;
        r.kovsszam = b.number("kovsszam");
        r.elsszam = b.number("elsszam");
        auto t = [&](const char* f) {
            std::string v = b.text(f);
            // Character fields are padded with spaces to their width; cutting them lets tests
            // compare with plain literals.
            while (!v.empty() && v.back() == ' ')
                v.pop_back();
            return v;
        };
        r.ukod = t("ukod");
        r.ubnev = t("ubnev");
        r.bkod = t("bkod");
        r.m2m = t("m2m");
        r.nyment = t("nyment");
        r.igaz = t("igaz");
        r.javit = b.logical("javit");
        return r;
    }

    int returnCount() const {
        db::Session s;
        return int(s.open(data + "bforg").count());
    }

    // The stored tax types of a return as (recno, code), in stored order.
    std::vector<std::pair<uint32_t, std::string>> taxTypes(int sszam) const {
        db::Session s;
        auto& an = s.open(data + "bforgan");
        std::vector<std::pair<uint32_t, std::string>> out;
        // No order is set, so the rows come as stored, and the whole table is read because the
        // rows of one return need not lie together.
        for (bool on = an.goTop(); on; on = an.skip())
            if (int(an.number("sszam")) == sszam)
                out.emplace_back(an.recno(), dbText(an.text("ankod")));
        return out;
    }

    static std::string dbText(std::string v) {
        // Only trailing spaces go; leading ones stay, and an all-blank value becomes empty.
        while (!v.empty() && v.back() == ' ')
            v.pop_back();
        return v;
    }
};

}  // namespace regtest
