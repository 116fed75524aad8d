// The number fields of what the register's saves store, as another program reads them back:
// Debian's dbfread takes a blank number field for "no value" (None), not for 0.
#include "register/generalas.h"
#include "register/mentes.h"
#include "store/createab.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using dbtest::TempDir;

namespace {

// "table value value ..." per live row of the three tables the saves write.
std::vector<std::string> readBack(const TempDir& dir, const std::string& folder) {
    const std::string script = dir / "read.py";
    std::ofstream(script) << R"(
import dbfread
def show(table, fields):
    for r in dbfread.DBF(')" + folder + R"(' + table + '.dbf', lowernames=True):
        print(table, ' '.join(str(r[f]) for f in fields))
show('bforg', ['sszam', 'kovsszam', 'elsszam'])
show('bforgan', ['sszam'])
show('kodok', ['fsszam'])
)";
    std::string out;
    EXPECT_EQ(dbtest::run(std::string(DEBIAN_PYTHON) + " " + script, &out), 0) << out;
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

}  // namespace

// A return saved from the record form and one saved by the generation store 0 where they have
// no correction link, as they do for the serial and the counter.
TEST(Tarolas, SavesStoreZeroWhereThereIsNoLink) {
    if (!dbtest::havePython())
        GTEST_SKIP() << "Debian's python3-dbfread is not installed";
    TempDir dir;
    const std::string folder = dir / "";
    {
        db::Session s;
        store::createab(s, folder, "128", db::Date{2025, 1, 2});
        s.closeAll();
        s.closeContainer();
        auto add = [&](const char* table, const std::vector<std::pair<std::string, db::Value>>& row) {
            db::Session w;
            w.open(folder + table).append(row);
        };
        add("ugyfel", {{"ukod", std::string("001")}, {"unev", std::string("Alfa Kft.")}});
        add("bevall", {{"bkod", std::string("A")}, {"btipus", std::string("havi")}});
        add("adonem", {{"ankod", std::string("A01")}, {"bkod", std::string("A")}});
        add("gyak", {{"gyakkod", std::string("A0101")}, {"ankod", std::string("A01")}, {"gytip", 1.0}, {"bnap", 20.0}});
        add("gynap", {{"gyakkod", std::string("A0101")}, {"gydat", db::Date{2025, 2, 20}}});
        add("ugyak", {{"ukod", std::string("001")}, {"gyakkod", std::string("A0101")}});
    }

    {
        db::Session s;
        reg::openRecordTables(s, folder);
        reg::AdonemLista list(s, folder);
        list.add(QStringLiteral("A01"), QStringLiteral("adó"));
        reg::Bevallas b;
        b.ujrek = true;
        b.datum = {2025, 3, 20};
        b.ukod = QStringLiteral("001");
        b.unev = QStringLiteral("Alfa Kft.");
        b.bkod = QStringLiteral("A");
        ASSERT_TRUE(reg::mentes(s, b, list).ok());
        ASSERT_EQ(b.sszam, 1);
    }
    {
        db::Session s;
        ASSERT_TRUE(reg::genOpen(s, folder).empty());
        reg::genPrepare(s, reg::GenRanges::defaults(2025));
        const reg::Saved saved = reg::genSave(s, reg::Registered::save);
        ASSERT_TRUE(saved.done) << saved.message;
        ASSERT_EQ(saved.first, 2);
    }
    EXPECT_EQ(readBack(dir, folder), (std::vector<std::string>{"bforg 1 0 0", "bforg 2 0 0", "bforgan 1",
                                                                "bforgan 2", "kodok 3"}));
}
