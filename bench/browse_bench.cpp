// The register browse's opening against SQLite, on a register of 100,000 returns with 150,000
// tax-type lines that this program makes in a work folder in memory.
//
//   browse: the browse's tables opened, its model over the register in client-name order under
//           the default filter, standing on the last row and reading one screen of 30 rows,
//           against SQLite opening its file, counting the filtered returns and reading the last
//           30 of them in that order with their return types.
#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "sqlbench.h"
#include "db/db.h"
#include "register/gybforg.h"
#include "register/lista.h"
#include "register/sorrend.h"
#include "register/szures.h"
#include "store/createab.h"
#include "ui/gridmodel.h"

namespace {

// Fills the table folder and the SQLite file from one deterministic generator, so serial n stands
// for the same return on both sides. After the fill, each opening is run once and the serials of
// the two screens are compared; the timing starts only if they agree. The timed runs go through
// the same two functions, each with a fresh session or connection, so the cost of opening is part
// of the figure. The fill itself is not timed.
constexpr int kReturns = 100000;
constexpr int kYear = 2024;
constexpr int kRuns = 25;

// Pads to three digits, so 8 gives "008"; callers that want two digits drop the first with
// substr(1), which holds only below 100.
std::string code3(int n) {
    char b[16];
    std::snprintf(b, sizeof b, "%03d", n);
    return b;
}

struct Return {
    int sszam;
    std::string ukod, ubnev, bkod;
    db::Date datum;
    bool kesz, elk, nyugta, hiba;
    int taxes;
};

// 500 clients, 20 return types; dates over three years so that the default filter keeps about
// two thirds; one return in two has two tax types.
Return returnOf(int n) {
    // 7 and 500 share no factor, so the clients get equal shares. For n = 7: client 050, type
    // "2408", date 91 days after 1 January 2023, which is 2 April, and one tax line. Name and date
    // together are unique while kReturns is at most 109,500: one client's serials lie 500 apart
    // and their dates repeat only after 219 of them. With ties, the two sides could order rows
    // differently and the comparison in main could fail.
    const int u = 1 + (n * 7) % 500, b = 1 + n % 20;
    return {n,
            code3(u),
            "Ügyfél " + std::to_string(u) + " Kft.",
            "24" + code3(b).substr(1),
            db::Date{kYear - 1, 1, 1}.addDays((n * 13) % 1095),
            true,
            n % 3 != 0,
            n % 4 != 0,
            n % 50 == 0,
            n % 2 == 0 ? 2 : 1};
}

// The folder must end in a slash, because the table names are appended to it directly.
void fillOurs(const std::string& folder) {
    db::Session s;
    store::createab(s, folder, "128", db::Date::today());
    s.closeAll();
    db::Cursor& bevall = s.open(folder + "bevall");
    // The types run from "2401" to "2420", the same codes returnOf hands out, so each return finds
    // its type.
    for (int b = 1; b <= 20; ++b)
        bevall.append({{"bkod", "24" + code3(b).substr(1)}, {"btipus", "T" + code3(b)}});
    db::Cursor& bforg = s.open(folder + "bforg");
    db::Cursor& bforgan = s.open(folder + "bforgan");
    // One transaction takes in all the returns and tax lines; outside it, each append would be a
    // commit of its own.
    s.begin();
    for (int n = 1; n <= kReturns; ++n) {
        const Return r = returnOf(n);
        bforg.append({{"sszam", double(n)}, {"ukod", r.ukod}, {"ubnev", r.ubnev}, {"bkod", r.bkod},
                      {"datum", r.datum}, {"megn", std::string("Havi bevallás")}, {"kesz", r.kesz},
                      {"keszdat", r.datum}, {"elk", r.elk}, {"elkdat", r.datum}, {"nyugta", r.nyugta},
                      {"nyugtadat", r.datum}, {"hiba", r.hiba}});
        for (int a = 0; a < r.taxes; ++a)
            bforgan.append({{"sszam", double(n)}, {"ankod", code3(10 * (n % 20) + a)}});
    }
    s.commit();
}

void fillSqlite(const std::string& file) {
    bench::Sql q(file);
    q.exec(bench::sqlRegisterSchema());
    q.exec("CREATE TABLE bforgan(sszam INTEGER, ankod TEXT)");
    q.exec("CREATE TABLE bevall(bkod TEXT PRIMARY KEY, btipus TEXT)");
    q.exec("BEGIN");
    for (int b = 1; b <= 20; ++b)
        q.exec("INSERT INTO bevall VALUES('24" + code3(b).substr(1) + "', 'T" + code3(b) + "')");
    // ubnevu holds the name already in upper case, so that SQLite can sort on a stored column
    // where the table engine's order uses an upper-case key.
    sqlite3_stmt* ins = q.prepare(
        "INSERT INTO bforg(sszam, ukod, ubnev, ubnevu, bkod, datum, megn, kesz, keszdat, elk, elkdat, nyugta, "
        "nyugtadat, hiba) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    sqlite3_stmt* tax = q.prepare("INSERT INTO bforgan VALUES(?,?)");
    for (int n = 1; n <= kReturns; ++n) {
        const Return r = returnOf(n);
        // Named locals keep these texts alive until the step has run, whether or not the binding
        // copies them.
        const std::string upper = db::upper(r.ubnev), megn = "Havi bevallás";
        sqlite3_bind_int(ins, 1, n);
        bench::bindText(ins, 2, r.ukod);
        bench::bindText(ins, 3, r.ubnev);
        bench::bindText(ins, 4, upper);
        bench::bindText(ins, 5, r.bkod);
        bench::bindDate(ins, 6, r.datum);
        bench::bindText(ins, 7, megn);
        sqlite3_bind_int(ins, 8, r.kesz);
        bench::bindDate(ins, 9, r.datum);
        sqlite3_bind_int(ins, 10, r.elk);
        bench::bindDate(ins, 11, r.datum);
        sqlite3_bind_int(ins, 12, r.nyugta);
        bench::bindDate(ins, 13, r.datum);
        sqlite3_bind_int(ins, 14, r.hiba);
        q.check(sqlite3_step(ins), "insert");
        // A stepped statement has to be reset before it can be bound again; the next round then
        // overwrites all fourteen values.
        sqlite3_reset(ins);
        for (int a = 0; a < r.taxes; ++a) {
            const std::string ankod = code3(10 * (n % 20) + a);
            sqlite3_bind_int(tax, 1, n);
            bench::bindText(tax, 2, ankod);
            q.check(sqlite3_step(tax), "insert");
            sqlite3_reset(tax);
        }
    }
    sqlite3_finalize(ins);
    sqlite3_finalize(tax);
    // The indexes are built once over the finished rows, which is cheaper than updating them at
    // each insert.
    for (const std::string& i : bench::sqlRegisterIndexes())
        q.exec(i);
    q.exec("CREATE INDEX x_bforgan ON bforgan(sszam)");
    q.exec("COMMIT");
    // Gathers statistics for SQLite's planner, so it has to follow both the rows and the indexes.
    q.exec("ANALYZE");
}

// The rows read, so that the work cannot be optimised away and both sides can be compared.
struct Screen {
    // Stays -1 when the side does not count; openOurs leaves it so, and main therefore compares
    // only the serials.
    long long count = -1;
    std::vector<int> serials;
};

Screen openOurs(const std::string& folder) {
    Screen out;
    db::Session s;
    reg::openRegisterTables(s, folder);
    db::Cursor& bforg = s.cursor("bforg");
    // Order and filter are both set before goBottom, so that the bottom is the last row in name
    // order that passes the filter.
    reg::setOrderKeepingRow(bforg, "nagynev");
    reg::apply(reg::Szures::defaults(kYear), bforg);
    bforg.goBottom();
    ui::CursorModel* model = reg::browseModel(s, nullptr);
    // The page size is given before refresh, which then fills the model with that screen.
    model->setPageRows(30);
    model->refresh();
    for (int r = 0; r < model->rowCount(); ++r)
        out.serials.push_back(model->data(model->index(r, 0)).toInt());
    // The model works on the session's cursors, so it is deleted while the session is still open.
    delete model;
    return out;
}

// The default filter; p names the register's table in the query.
std::string where(const std::string& p = "") {
    // The dates are yyyymmdd integers written out for kYear = 2024 and must change with it, or the
    // two filters part. They cover that year and the next: 730 of the 1,095 possible days. The
    // ranges on codes pass all the generated rows but stay in as part of the filter's work.
    return " WHERE " + p + "sszam BETWEEN 1 AND 999999 AND " + p + "datum BETWEEN 20240101 AND 20251231 AND " + p +
           "bkod >= '' AND " + p + "bkod <= 'zzzzzzzzzz' AND " + p + "ukod >= '' AND " + p + "ukod <= 'zzz'";
}

Screen openSqlite(const std::string& file) {
    Screen out;
    bench::Sql q(file);
    out.count = q.scalar("SELECT count(*) FROM bforg" + where());
    std::string columns = "b.sszam, b.datum, v.btipus, b.ukod, b.ubnev, b.megn";
    for (const auto& st : bench::sqlStatuses())
        columns += std::string(", b.") + st.flag + ", b." + st.date;
    // Walking the order backwards lets LIMIT take the last 30 rows. The left join would keep a
    // return whose type is not in bevall.
    sqlite3_stmt* st = q.prepare("SELECT " + columns + " FROM bforg b LEFT JOIN bevall v ON v.bkod = b.bkod" +
                                 where("b.") + " ORDER BY b.ubnevu DESC, b.datum DESC, b.bkod DESC LIMIT 30");
    while (sqlite3_step(st) == SQLITE_ROW) {
        out.serials.push_back(sqlite3_column_int(st, 0));
        // Fetches the other columns as text and drops them, so that reading a full row is part of
        // the time.
        for (int c = 1; c < sqlite3_column_count(st); ++c)
            sqlite3_column_text(st, c);
    }
    sqlite3_finalize(st);
    // The rows came bottom first; reversed, they stand in the order in which the model lists them.
    std::reverse(out.serials.begin(), out.serials.end());
    return out;
}

template <class F>
double best(F&& run) {
    // Returns the median, not the smallest time: with 25 runs it is t[12] after sorting, so a few
    // slow runs do not move it.
    std::vector<double> t;
    for (int i = 0; i < kRuns; ++i)
        t.push_back(bench::timed(run));
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    bench::programName() = "browse_bench";
    QCoreApplication app(argc, argv);
    const std::string folder = bench::makeWorkFolder("browse_bench").string() + "/";
    const std::string sqlFile = folder + "register.sqlite";
    fillOurs(folder);
    fillSqlite(sqlFile);

    // Both sides show the same screen.
    const Screen ours = openOurs(folder), theirs = openSqlite(sqlFile);
    // The size check matters as well, since two equally empty screens would compare equal.
    if (ours.serials != theirs.serials || ours.serials.size() != 30)
        bench::fail("the two screens differ");
    {
        bench::Sql q(sqlFile);
        // The planned query leaves out the join and the other columns, so it shows how SQLite
        // walks the register, not the plan of the full timed statement.
        std::printf("# SQLite plan: %s\n",
                    q.plan("SELECT sszam FROM bforg" + where() +
                           " ORDER BY ubnevu DESC, datum DESC, bkod DESC LIMIT 30").c_str());
        std::printf("# %lld of %d returns pass the default filter\n", theirs.count, kReturns);
    }

    const double tOurs = best([&] { openOurs(folder); });
    const double tTheirs = best([&] { openSqlite(sqlFile); });
    bench::report("browse", tOurs, tTheirs);
    bench::removeWorkFolder();
    return 0;
}
