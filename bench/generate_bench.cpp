// Times the generation of a year's due returns against SQLite doing the same work.
//
//   generate_bench [clients]     (default 1000)
//
// Every client files by a monthly, a quarterly and a yearly frequency of three tax types of three
// return types, so a year prepares 17 returns per client. The register already holds the
// previous year's returns. Measured on both sides: the preparation of the tax year with the
// default ranges and its save into the register, in one run. SQLite prepares with INSERT ...
// SELECT over the equivalent tables and indexes and then inserts into the register, all in one
// transaction. Prints "generate ratio R ours sqlite".
#include "register/generalas.h"
#include "sqlbench.h"
#include "store/createab.h"

#include <string>
#include <vector>

namespace {

using namespace bench;

// The register is filled with the returns of kYear - 1, whose last dates run into 2025: the old R1
// returns end on 20 January 2025 and the new ones start on 20 February.
constexpr int kYear = 2025;

struct Freq {
    const char* gyakkod;
    const char* ankod;
    const char* bkod;
    std::vector<db::Date> dates;
};

// The last date of each frequency falls in the following year, so the 12 + 4 + 1 = 17 dates reach
// 25 February of year + 1. Both sides fill their tables from here, which keeps their data equal.
std::vector<Freq> frequencies(int year) {
    Freq monthly{"T1 01", "T1 ", "R1", {}}, quarterly{"T2 02", "T2 ", "R2", {}}, yearly{"T3 03", "T3 ", "R3", {}};
    for (int m = 2; m <= 12; ++m)
        monthly.dates.push_back({year, m, 20});
    monthly.dates.push_back({year + 1, 1, 20});
    for (int m : {4, 7, 10})
        quarterly.dates.push_back({year, m, 12});
    quarterly.dates.push_back({year + 1, 1, 12});
    yearly.dates.push_back({year + 1, 2, 25});
    return {monthly, quarterly, yearly};
}

// Index 7 gives 007. The code wraps at 1000, so main accepts at most 1000 clients to keep the
// codes distinct.
std::string clientCode(int i) {
    char b[8];
    std::snprintf(b, sizeof b, "%03d", i % 1000);
    return b;
}
// Makes name order differ from code order: client 12 gets 95028, client 13 gets 2944 (102947 -
// 100003). 100003 is prime, so indexes below 1000 never share a name.
std::string clientName(int i) { return "Ügyfél " + std::to_string(i * 7919 % 100003) + " Kft."; }

// Last year's returns, as last year's generation left them in the register.
struct Earlier {
    std::string ukod, ubnev;
    const char* bkod;
    const char* ankod;
    db::Date datum;
};
// Runs by client, then frequency, then date. Both fills number the entries in this order from 1,
// so a return has the same serial in both registers. The code pointers refer to string literals
// and stay valid after the Freq is gone.
std::vector<Earlier> earlier(int clients) {
    std::vector<Earlier> out;
    for (int i = 0; i < clients; ++i)
        for (const Freq& f : frequencies(kYear - 1))
            for (const db::Date& d : f.dates)
                out.push_back({clientCode(i), clientName(i), f.bkod, f.ankod, d});
    return out;
}

// The reference data of the year and last year's register in our data set.
void fillOurs(const std::string& folder, int clients) {
    db::Session s;
    store::createab(s, folder, "128", db::Date{kYear, 1, 2});
    s.closeAll();
    s.closeContainer();
    s.begin();
    db::Cursor& bevall = s.open(folder + "bevall");
    db::Cursor& adonem = s.open(folder + "adonem");
    db::Cursor& gyak = s.open(folder + "gyak");
    db::Cursor& gynap = s.open(folder + "gynap");
    db::Cursor& ugyfel = s.open(folder + "ugyfel");
    db::Cursor& ugyak = s.open(folder + "ugyak");
    {
        for (const Freq& f : frequencies(kYear)) {
            {
                bevall.append({{"bkod", std::string(f.bkod)}, {"btipus", std::string("Típus")},
                               {"bnev", std::string(" Bevallás ") + f.bkod + " "}, {"brnev", std::string(f.bkod)}});
                // The codes link the tables: gyak leads to the tax type through ankod, adonem to
                // the return type through bkod, and gynap to the dates through gyakkod.
                adonem.append({{"ankod", std::string(f.ankod)}, {"annev", std::string("Adónem")}, {"bkod", std::string(f.bkod)}});
                gyak.append({{"gyakkod", std::string(f.gyakkod)}, {"ankod", std::string(f.ankod)}, {"gytip", 1.0}});
            }
            for (const db::Date& d : f.dates)
                gynap.append({{"gyakkod", std::string(f.gyakkod)}, {"gydat", d}});
        }
    }
    for (int i = 0; i < clients; ++i) {
        ugyfel.append({{"ukod", clientCode(i)}, {"unev", clientName(i)}});
        for (const Freq& f : frequencies(kYear))
            ugyak.append({{"ukod", clientCode(i)}, {"gyakkod", std::string(f.gyakkod)}});
    }
    // The register holds last year's returns.
    db::Cursor& bforg = s.open(folder + "bforg");
    db::Cursor& bforgan = s.open(folder + "bforgan");
    int serial = 1;
    for (const Earlier& e : earlier(clients)) {
        bforg.append({{"sszam", double(serial)}, {"ukod", e.ukod}, {"ubnev", e.ubnev}, {"bkod", std::string(e.bkod)},
                      {"datum", e.datum}});
        // The tax line takes the serial of the return appended above. The increment comes last, so
        // after the loop serial is the next free number, 17001 for 1000 clients, and goes into the
        // counter.
        bforgan.append({{"sszam", double(serial++)}, {"ankod", std::string(e.ankod)}});
    }
    db::Cursor& kodok = s.open(folder + "kodok");
    kodok.goTop();
    kodok.replace("fsszam", double(serial));
    s.commit();
}

double ours(const std::string& folder, int& saved) {
    db::Session s;
    if (!reg::genOpen(s, folder).empty()) fail("cannot open the tables");
    return timed([&] {
        const auto t0 = Clock::now();
        // The save is given the session and not p, so both calls have to run on the same session;
        // p serves for the count check below.
        const reg::Prepared p = reg::genPrepare(s, reg::GenRanges::defaults(kYear));
        std::fprintf(stderr, "generate: our preparation %.3f s\n", since(t0));
        const reg::Saved r = reg::genSave(s, reg::Registered::save);
        if (!r.done) fail("the save was refused: " + r.message);
        saved = r.returns;
        if (p.returns != r.returns) fail("prepared and saved counts differ");
    });
}

// One row per client, due date and tax type. The joins are inner, so a date whose frequency has no
// tax type or no client gives nothing. Both INSERTs of sqlGenerate use this as a subquery, and
// each needs its own binding of ?1 to ?6.
const char* kDue =
    "SELECT u.ukod AS ukod, n.gydat AS datum, a.bkod AS bkod, a.ankod AS ankod, n.gyakkod AS gyakkod "
    "FROM gynap n JOIN gyak g ON g.gyakkod = n.gyakkod JOIN adonem a ON a.ankod = g.ankod "
    "JOIN ugyak u ON u.gyakkod = n.gyakkod "
    "WHERE n.gydat BETWEEN ?1 AND ?2 AND a.bkod BETWEEN ?3 AND ?4 AND u.ukod BETWEEN ?5 AND ?6";

void bindRanges(sqlite3_stmt* st, int year) {
    sqlite3_bind_int(st, 1, sqlDate({year, 1, 1}));
    // The last returns of a year fall due in the next one. A limit of 31 December 2025 would lose
    // the three dates in January and February 2026 and leave 14 of 17 returns per client.
    sqlite3_bind_int(st, 2, sqlDate({year + 1, 12, 31}));
    sqlite3_bind_text(st, 3, "", 0, SQLITE_STATIC);
    // In a byte-wise comparison z sorts after digits and capitals, so codes such as R3 and 999 lie
    // below these upper bounds.
    sqlite3_bind_text(st, 4, "zzzzzzzzzz", -1, SQLITE_STATIC);
    sqlite3_bind_text(st, 5, "", 0, SQLITE_STATIC);
    sqlite3_bind_text(st, 6, "zzz", -1, SQLITE_STATIC);
}

// Gathers the returns in mbforg and their tax types in mbforgan, copies both into the register
// under new serials, moves the counter on and empties the two tables. The numbers in mbforg are
// temporary and tie its rows to those of mbforgan.
void sqlGenerate(Sql& q, int year) {
    q.exec("BEGIN");
    // The grouping folds several tax types of one return into one row, and MIN(gyakkod) gives that
    // row a frequency to sort by. Numbers run by date, frequency and client: with 1000 clients, 20
    // February takes 1 to 1000 and 20 March 1001 to 2000. The left joins keep a return whose
    // client or type has no row. The last column gets the serial of the same return in the
    // register or 0, which it is here because last year's dates do not recur.
    std::string prepare =
        std::string("INSERT INTO mbforg SELECT ROW_NUMBER() OVER (ORDER BY r.datum, r.f, r.ukod), r.ukod, c.unev, r.bkod, "
                    "r.datum, trim(b.bnev), COALESCE((SELECT x.sszam FROM bforg x WHERE x.ukod = r.ukod AND x.datum = r.datum "
                    "AND x.bkod = r.bkod ORDER BY x.rowid LIMIT 1), 0) "
                    "FROM (SELECT ukod, datum, bkod, MIN(gyakkod) AS f FROM (") +
        kDue +
        ") GROUP BY ukod, datum, bkod) r LEFT JOIN ugyfel c ON c.ukod = r.ukod LEFT JOIN bevall b ON b.bkod = r.bkod";
    sqlite3_stmt* st = q.prepare(prepare);
    bindRanges(st, year);
    q.check(sqlite3_step(st), "prepare");
    sqlite3_finalize(st);
    // Has to follow the first INSERT, since it finds the number of each tax type by client, date
    // and return type in mbforg. Its ORDER BY fixes the rowid order in which the save reads the
    // tax types back.
    st = q.prepare(std::string("INSERT INTO mbforgan SELECT m.sszam, d.ankod FROM (") + kDue +
                   ") d JOIN mbforg m ON m.ukod = d.ukod AND m.datum = d.datum AND m.bkod = d.bkod ORDER BY m.sszam, d.gyakkod");
    bindRanges(st, year);
    q.check(sqlite3_step(st), "prepare tax types");
    sqlite3_finalize(st);

    // The save: one register row per prepared return, its tax types, the counter.
    long long next = q.scalar("SELECT fsszam FROM kodok");
    // This order differs from the temporary numbering: with 1000 clients, client 000 has numbers 1
    // and 1001 for February and March, and they become serials 17001 and 17002.
    sqlite3_stmt* walk = q.prepare("SELECT sszam, ukod, ubnev, bkod, datum, megn FROM mbforg ORDER BY ukod, datum, bkod");
    sqlite3_stmt* ins = q.prepare("INSERT INTO bforg(sszam, ukod, ubnev, ubnevu, bkod, datum, megn) VALUES(?1, ?2, ?3, upper(?3), ?4, ?5, ?6)");
    sqlite3_stmt* taxes = q.prepare("SELECT ankod FROM mbforgan WHERE sszam = ?1 ORDER BY rowid");
    sqlite3_stmt* insTax = q.prepare("INSERT INTO bforgan VALUES(?1, ?2)");
    int rc;
    while ((rc = sqlite3_step(walk)) == SQLITE_ROW) {
        const long long serial = next++;
        sqlite3_bind_int64(ins, 1, serial);
        // Columns count from 0 and parameters from 1, so ukod in column 1 goes to ?2 and megn in
        // column 5 to ?6. Column 0, the temporary number, is replaced by serial.
        for (int c = 1; c <= 5; ++c)
            sqlite3_bind_value(ins, c + 1, sqlite3_column_value(walk, c));
        q.check(sqlite3_step(ins), "insert");
        sqlite3_reset(ins);
        sqlite3_bind_int64(taxes, 1, sqlite3_column_int64(walk, 0));
        while ((rc = sqlite3_step(taxes)) == SQLITE_ROW) {
            sqlite3_bind_int64(insTax, 1, serial);
            sqlite3_bind_value(insTax, 2, sqlite3_column_value(taxes, 0));
            q.check(sqlite3_step(insTax), "insert tax type");
            sqlite3_reset(insTax);
        }
        // Both loops share rc, so the inner result is checked here, before the next step of walk
        // overwrites it.
        q.check(rc, "tax types");
        sqlite3_reset(taxes);
    }
    q.check(rc, "walk");
    for (sqlite3_stmt* s : {walk, ins, taxes, insTax})
        sqlite3_finalize(s);
    q.exec("UPDATE kodok SET fsszam = " + std::to_string(next));
    q.exec("DELETE FROM mbforg");
    q.exec("DELETE FROM mbforgan");
    q.exec("COMMIT");
}

// Builds the same starting data in SQLite and times sqlGenerate alone; creating and filling the
// tables stays outside the clock.
double theirs(const std::string& path, int clients, long long& saved) {
    Sql q(path);
    q.exec(sqlRegisterSchema());
    for (const auto& ix : sqlRegisterIndexes())
        q.exec(ix);
    // The indexes stand before the timed run, which therefore has to maintain them: a row of
    // mbforg enters five of them, a row of mbforgan two.
    for (const char* sql : {
             "CREATE TABLE bevall(bkod TEXT, btipus TEXT, bnev TEXT, brnev TEXT)",
             "CREATE INDEX b_bkod ON bevall(bkod)",
             "CREATE TABLE adonem(ankod TEXT, annev TEXT, bkod TEXT)",
             "CREATE INDEX a_ankod ON adonem(ankod)",
             "CREATE TABLE gyak(gyakkod TEXT, ankod TEXT, gynev TEXT, gytip INTEGER, bnap INTEGER)",
             "CREATE INDEX g_gyakkod ON gyak(gyakkod)",
             "CREATE TABLE gynap(gyakkod TEXT, gydat INTEGER)",
             "CREATE INDEX n_gydatkod ON gynap(gydat, gyakkod)",
             "CREATE TABLE ugyfel(ukod TEXT, unev TEXT, uasz TEXT, ukapu TEXT)",
             "CREATE INDEX c_ukod ON ugyfel(ukod)",
             "CREATE TABLE ugyak(ukod TEXT, gyakkod TEXT)",
             "CREATE INDEX u_ukod ON ugyak(ukod)",
             "CREATE INDEX u_gyakkod ON ugyak(gyakkod, ukod)",
             "CREATE TABLE bforgan(sszam INTEGER, ankod TEXT)",
             "CREATE INDEX t_sszam ON bforgan(sszam)",
             "CREATE INDEX t_ankod ON bforgan(ankod)",
             "CREATE TABLE kodok(fsszam INTEGER, knyment TEXT, kbevment TEXT)",
             "INSERT INTO kodok VALUES(1, '', '')",
             "CREATE TABLE mbforg(sszam INTEGER, ukod TEXT, ubnev TEXT, bkod TEXT, datum INTEGER, megn TEXT, sszam2 INTEGER)",
             "CREATE INDEX m_sszam ON mbforg(sszam)",
             "CREATE INDEX m_ukod ON mbforg(ukod, datum, bkod)",
             "CREATE INDEX m_nagynev ON mbforg(upper(ubnev), datum, bkod)",
             "CREATE INDEX m_bkod ON mbforg(bkod, datum, upper(ubnev))",
             "CREATE INDEX m_datum ON mbforg(datum, bkod, upper(ubnev))",
             "CREATE TABLE mbforgan(sszam INTEGER, ankod TEXT)",
             "CREATE INDEX mt_sszam ON mbforgan(sszam)",
             "CREATE INDEX mt_ankod ON mbforgan(ankod)",
         })
        q.exec(sql);
    q.exec("BEGIN");
    {
        for (const Freq& f : frequencies(kYear)) {
            {
                // The values come from this file and hold no apostrophe, which would end the SQL
                // literal early.
                q.exec(std::string("INSERT INTO bevall VALUES('") + f.bkod + "', 'Típus', ' Bevallás " + f.bkod + " ', '" + f.bkod + "')");
                q.exec(std::string("INSERT INTO adonem VALUES('") + f.ankod + "', 'Adónem', '" + f.bkod + "')");
                q.exec(std::string("INSERT INTO gyak VALUES('") + f.gyakkod + "', '" + f.ankod + "', '', 1, 20)");
            }
            for (const db::Date& d : f.dates)
                q.exec(std::string("INSERT INTO gynap VALUES('") + f.gyakkod + "', " + std::to_string(sqlDate(d)) + ")");
        }
    }
    for (int i = 0; i < clients; ++i) {
        q.exec("INSERT INTO ugyfel VALUES('" + clientCode(i) + "', '" + clientName(i) + "', '', '')");
        for (const Freq& f : frequencies(kYear))
            q.exec("INSERT INTO ugyak VALUES('" + clientCode(i) + "', '" + f.gyakkod + "')");
    }
    sqlite3_stmt* ins = q.prepare("INSERT INTO bforg(sszam, ukod, ubnev, ubnevu, bkod, datum) VALUES(?1, ?2, ?3, upper(?3), ?4, ?5)");
    sqlite3_stmt* insTax = q.prepare("INSERT INTO bforgan VALUES(?1, ?2)");
    int serial = 1;
    for (const Earlier& e : earlier(clients)) {
        sqlite3_bind_int(ins, 1, serial);
        bindText(ins, 2, e.ukod);
        bindText(ins, 3, e.ubnev);
        // With SQLITE_STATIC SQLite keeps the pointer without copying; bkod and ankod point to
        // literals, which outlive the statement.
        sqlite3_bind_text(ins, 4, e.bkod, -1, SQLITE_STATIC);
        bindDate(ins, 5, e.datum);
        q.check(sqlite3_step(ins), "insert");
        sqlite3_reset(ins);
        sqlite3_bind_int(insTax, 1, serial++);
        sqlite3_bind_text(insTax, 2, e.ankod, -1, SQLITE_STATIC);
        q.check(sqlite3_step(insTax), "insert tax type");
        sqlite3_reset(insTax);
    }
    sqlite3_finalize(ins);
    sqlite3_finalize(insTax);
    q.exec("UPDATE kodok SET fsszam = " + std::to_string(serial));
    q.exec("COMMIT");
    // Counted before the run so that the difference gives just the new returns: 34,000 - 17,000
    // for 1000 clients.
    const long long before = q.scalar("SELECT COUNT(*) FROM bforg");
    const double t = timed([&] { sqlGenerate(q, kYear); });
    saved = q.scalar("SELECT COUNT(*) FROM bforg") - before;
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    programName() = "generate_bench";
    int clients = 1000;
    if (argc > 1) {
        char* end = nullptr;
        const long n = std::strtol(argv[1], &end, 10);
        // The test of *end rejects trailing characters, as in 100x.
        if (!end || *end || n < 1 || n > 1000) {
            std::fprintf(stderr, "usage: generate_bench [clients]   (1 to 1000, default 1000)\n");
            return 2;
        }
        clients = static_cast<int>(n);
    }
    const std::filesystem::path dir = makeWorkFolder("generate_bench");
    const std::string folder = (dir / "ours").string() + "/";
    std::filesystem::create_directories(folder);
    fillOurs(folder, clients);
    int oursSaved = 0;
    long long sqlSaved = 0;
    const double a = ours(folder, oursSaved);
    const double b = theirs((dir / "peer.sqlite").string(), clients, sqlSaved);
    if (oursSaved != sqlSaved)
        fail("the two sides saved different counts: " + std::to_string(oursSaved) + " / " + std::to_string(sqlSaved));
    std::fprintf(stderr, "generate: %d clients, %d returns prepared and saved on each side\n", clients, oursSaved);
    report("generate", a, b);
    removeWorkFolder();
    return 0;
}
