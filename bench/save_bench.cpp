// Times the save of a filed return against SQLite doing the same writes.
//
//   save_bench [saves]        (default 200)
//
// Both sides hold a register of 100,000 returns with 150,000 tax-type lines, made here. Ours is a
// data set as the program creates it, with every tag of the register; each save is the record
// form's save of a new return with three tax types (checks and duplicate search, then one
// transaction: counter under its table lock, append, row, tax types, commit); the ratio times that
// transaction, the whole save with its checks goes to stderr. SQLite's is one
// transaction with the same inserts and the counter update, on tables with the matching indexes.
// Prints "save ratio R ours sqlite", R being our time over SQLite's and the two times in seconds
// for all saves. Both work in a fresh folder under /dev/shm, SQLite in WAL mode with
// synchronous=OFF, as the engine never asks for a flush to disk either, and with a 128 MiB page cache.
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "sqlbench.h"
#include "db/db.h"
#include "register/mentes.h"
#include "store/createab.h"
#include "ui/messages.h"

namespace {

constexpr int kReturns = 100000;
// Follows from the fill: 50,000 even returns with two lines and 50,000 odd ones with one. fillOurs
// checks the total, so a change to either rule has to change this number too.
constexpr int kTaxLines = 150000;
constexpr int kClients = 400;
// The code indexes this list modulo 6, so its length and that number have to change together.
const char* const kTaxTypes[] = {"A01", "A02", "A03", "B01", "B02", "C01"};

std::string code3(int n) {
    char b[8];
    std::snprintf(b, sizeof b, "%03d", n);
    return b;
}

// The questions of a save answered yes: a benchmark return may share client, day and type.
class Yes : public ui::MessageService {
public:
    bool show(const ui::Message&) override { return true; }
};

// 2019 has 365 days, so the dates stay within that year and start again on 1 January at i = 365.
db::Date dayOf(int i) {
    return db::Date{2019, 1, 1}.addDays(i % 365);
}

void fillOurs(const std::string& folder) {
    db::Session s;
    store::createab(s, folder, "128", db::Date::today());
    s.closeAll();
    db::Cursor& ugyfel = s.open(folder + "ugyfel", db::OpenMode::Exclusive);
    for (int c = 1; c <= kClients; ++c)
        ugyfel.append({{"ukod", code3(c)}, {"unev", "Ügyfél " + std::to_string(c) + " Kft."}});
    db::Cursor& bevall = s.open(folder + "bevall", db::OpenMode::Exclusive);
    bevall.append({{"bkod", std::string("2365")}, {"btipus", std::string("havi")}, {"brnev", std::string("Járulék")}});
    db::Cursor& adonem = s.open(folder + "adonem", db::OpenMode::Exclusive);
    for (const char* a : kTaxTypes)
        adonem.append({{"ankod", std::string(a)}, {"annev", std::string("Adónem ") + a}, {"bkod", std::string("2365")}});
    s.open(folder + "ugyint", db::OpenMode::Exclusive)
        .append({{"ugyintkod", std::string("U01")}, {"ugyintnev", std::string("Kiss Anna")}});
    db::Cursor& bforg = s.open(folder + "bforg", db::OpenMode::Exclusive);
    db::Cursor& bforgan = s.open(folder + "bforgan", db::OpenMode::Exclusive);
    s.begin();
    for (int i = 1; i <= kReturns; ++i) {
        // Client and day repeat together every 29,200 returns, the least common multiple of 400
        // and 365. A save with the same n therefore meets existing returns: n = 5 shares client,
        // day and type with returns 5, 29205, 58405 and 87605.
        const int c = 1 + i % kClients;
        bforg.append({{"sszam", double(i)},
                      {"ukod", code3(c)},
                      {"ubnev", "Ügyfél " + std::to_string(c) + " Kft."},
                      {"bkod", std::string("2365")},
                      {"datum", dayOf(i)},
                      {"megn", std::string("Járulékbevallás")},
                      {"kesz", true},
                      {"keszukod", std::string("U01")},
                      {"keszdat", dayOf(i)}});
        const int lines = (i % 2 == 0) ? 2 : 1;   // 150,000 lines over 100,000 returns
        for (int k = 0; k < lines; ++k)
            bforgan.append({{"sszam", double(i)}, {"ankod", std::string(kTaxTypes[(i + k) % 6])}});
    }
    db::Cursor& kodok = s.open(folder + "kodok", db::OpenMode::Exclusive);
    kodok.goTop();
    // The counter holds the next free serial, here 100001, which the first measured save should
    // receive.
    kodok.replace("fsszam", double(kReturns + 1));
    s.commit();
    if (bforgan.recordCount() != kTaxLines)
        bench::fail("wrong number of tax-type lines");
}

// withChecks: the whole save of the form's button; otherwise its transaction alone.
double timeOurs(const std::string& folder, int saves, bool withChecks) {
    // Declared before the session and registered by pointer, so it has to live until the service
    // is set back to nullptr at the end.
    Yes yes;
    ui::setMessageService(&yes);
    db::Session s;
    reg::openRecordTables(s, folder);
    reg::AdonemLista list(s, folder);
    double total = 0;
    for (int n = 0; n < saves; ++n) {
        // The list is reused for all saves; without the clear each return would also carry the tax
        // types of those before it.
        list.clear();
        // Three neighbouring codes, wrapping at the end of the list: n = 4 gives B02, C01 and A01.
        for (int k = 0; k < 3; ++k)
            list.add(kTaxTypes[(n + k) % 6], QString());
        reg::Bevallas b;
        b.ujrek = true;
        b.datum = dayOf(n);
        b.ukod = QString::fromStdString(code3(1 + n % kClients));
        b.unev = QStringLiteral("Ügyfél");
        b.bkod = QStringLiteral("2365");
        b.megn = QStringLiteral("Járulékbevallás");
        b.status[reg::kesz] = {true, dayOf(n), QStringLiteral("U01"), QString()};
        reg::SaveResult r;
        // The return and its list are built before the clock starts, so the time covers the call
        // alone. The call also puts the new serial into b.sszam, which is checked next.
        total += bench::timed([&] { r = withChecks ? reg::mentes(s, b, list) : reg::beir(s, b, list); });
        // Save n has to get at least kReturns + 1 + n. The test is not for equality because main
        // runs this function twice: after 200 saves the second run starts at 100201.
        if (!r.ok() || b.sszam <= kReturns + n)
            bench::fail("our save did not store the return under the next serial");
    }
    ui::setMessageService(nullptr);
    return total;
}

void fillSqlite(bench::Sql& q) {
    q.exec(bench::sqlRegisterSchema());
    q.exec("CREATE TABLE bforgan(sszam INTEGER, ankod TEXT)");
    q.exec("CREATE TABLE kodok(fsszam INTEGER, knyment TEXT, kbevment TEXT)");
    q.exec("BEGIN");
    // The two literals for kesz and keszukod take no parameter, so keszdat, the tenth column, is
    // parameter 8.
    sqlite3_stmt* r = q.prepare("INSERT INTO bforg(sszam, ukod, ubnev, ubnevu, bkod, datum, megn, kesz, keszukod, keszdat) "
                                "VALUES(?,?,?,?,?,?,?,1,'U01',?)");
    sqlite3_stmt* a = q.prepare("INSERT INTO bforgan VALUES(?,?)");
    for (int i = 1; i <= kReturns; ++i) {
        const int c = 1 + i % kClients;
        const std::string name = "Ügyfél " + std::to_string(c) + " Kft.";
        // The name is upper-cased here and not in SQL, because the built-in upper() of SQLite
        // changes ASCII letters only and would leave the é as it is.
        const std::string upper = db::upper(name);
        const db::Date d = dayOf(i);
        const int day = bench::sqlDate(d);
        const std::string ukod = code3(c);
        sqlite3_bind_int(r, 1, i);
        // SQLITE_TRANSIENT makes SQLite copy the text. These strings end with the loop pass, while
        // a binding lasts until it is replaced; the literals further down can be bound as static.
        sqlite3_bind_text(r, 2, ukod.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(r, 3, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(r, 4, upper.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(r, 5, "2365", -1, SQLITE_STATIC);
        sqlite3_bind_int(r, 6, day);
        sqlite3_bind_text(r, 7, "Járulékbevallás", -1, SQLITE_STATIC);
        sqlite3_bind_int(r, 8, day);
        q.check(sqlite3_step(r), "fill");
        sqlite3_reset(r);
        const int lines = (i % 2 == 0) ? 2 : 1;
        for (int k = 0; k < lines; ++k) {
            sqlite3_bind_int(a, 1, i);
            sqlite3_bind_text(a, 2, kTaxTypes[(i + k) % 6], -1, SQLITE_STATIC);
            q.check(sqlite3_step(a), "fill");
            sqlite3_reset(a);
        }
    }
    sqlite3_finalize(r);
    sqlite3_finalize(a);
    q.exec("INSERT INTO kodok VALUES(" + std::to_string(kReturns + 1) + ", '', '')");
    q.exec("COMMIT");
    // Building the indexes over the full tables is cheaper than updating them for each of the
    // 100,000 rows. They have to exist before the timing, so that each measured save maintains
    // them.
    for (const std::string& ix : bench::sqlRegisterIndexes())
        q.exec(ix);
    q.exec("CREATE INDEX a_sszam ON bforgan(sszam)");
    q.exec("CREATE INDEX a_ankod ON bforgan(ankod)");
}

// The statements are prepared once, outside the clock. The time of a save covers binding, the
// inserts, the counter update and the commit.
double timeSqlite(bench::Sql& q, int saves) {
    sqlite3_stmt* counter = q.prepare("SELECT fsszam FROM kodok");
    sqlite3_stmt* bump = q.prepare("UPDATE kodok SET fsszam = fsszam + 1");
    std::string cols = "sszam, ukod, ubnev, ubnevu, bkod, datum, megn, igaz";
    std::string marks = "?,?,?,?,?,?,?,?";
    // Each status adds three columns in the order flag, clerk, date, which the binding loop below
    // repeats. That loop assumes nine statuses: 8 + 9 * 3 + 6 = 41 parameters. Another number of
    // statuses would shift all values after them.
    for (const auto& f : bench::sqlStatuses()) {
        cols += std::string(", ") + f.flag + ", " + f.clerk + ", " + f.date;
        marks += ",?,?,?";
    }
    cols += ", m2m, nyment, bevment, kovsszam, elsszam, megj";
    marks += ",?,?,?,?,?,?";
    sqlite3_stmt* row = q.prepare("INSERT INTO bforg(" + cols + ") VALUES(" + marks + ")");
    sqlite3_stmt* tax = q.prepare("INSERT INTO bforgan VALUES(?,?)");
    double total = 0;
    for (int n = 0; n < saves; ++n) {
        const std::string ukod = code3(1 + n % kClients);
        const db::Date d = dayOf(n);
        const int day = bench::sqlDate(d);
        total += bench::timed([&] {
            // Takes the write lock before the counter is read, so no other writer can take the
            // same serial between the SELECT and the UPDATE.
            q.exec("BEGIN IMMEDIATE");
            q.check(sqlite3_step(counter), "save");
            // The column has to be read before the reset, which ends the access to the row.
            const int sszam = sqlite3_column_int(counter, 0);
            sqlite3_reset(counter);
            int i = 1;
            sqlite3_bind_int(row, i++, sszam);
            sqlite3_bind_text(row, i++, ukod.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(row, i++, "Ügyfél", -1, SQLITE_STATIC);
            sqlite3_bind_text(row, i++, "ÜGYFÉL", -1, SQLITE_STATIC);
            sqlite3_bind_text(row, i++, "2365", -1, SQLITE_STATIC);
            sqlite3_bind_int(row, i++, day);
            sqlite3_bind_text(row, i++, "Járulékbevallás", -1, SQLITE_STATIC);
            sqlite3_bind_text(row, i++, "", -1, SQLITE_STATIC);
            // The first status is set with clerk and day, the other eight are off and have a null
            // date. This mirrors the single status that timeOurs fills in.
            for (int k = 0; k < 9; ++k) {
                sqlite3_bind_int(row, i++, k == 0);
                sqlite3_bind_text(row, i++, k == 0 ? "U01" : "", -1, SQLITE_STATIC);
                if (k == 0)
                    sqlite3_bind_int(row, i++, day);
                else
                    sqlite3_bind_null(row, i++);
            }
            for (int k = 0; k < 3; ++k)
                sqlite3_bind_text(row, i++, "", -1, SQLITE_STATIC);
            sqlite3_bind_int(row, i++, 0);
            sqlite3_bind_int(row, i++, 0);
            sqlite3_bind_text(row, i++, "", -1, SQLITE_STATIC);
            q.check(sqlite3_step(row), "save");
            sqlite3_reset(row);
            q.check(sqlite3_step(bump), "save");
            sqlite3_reset(bump);
            for (int k = 0; k < 3; ++k) {
                sqlite3_bind_int(tax, 1, sszam);
                sqlite3_bind_text(tax, 2, kTaxTypes[(n + k) % 6], -1, SQLITE_STATIC);
                q.check(sqlite3_step(tax), "save");
                sqlite3_reset(tax);
            }
            q.exec("COMMIT");
        });
    }
    for (sqlite3_stmt* st : {counter, bump, row, tax})
        sqlite3_finalize(st);
    return total;
}

}  // namespace

int main(int argc, char** argv) {
    bench::programName() = "save_bench";
    const int saves = argc > 1 ? std::atoi(argv[1]) : 200;
    // atoi returns 0 for text that is not a number, so such an argument fails here as well.
    if (saves < 1 || saves > 10000)
        bench::fail("usage: save_bench [saves]   (1 to 10000, default 200)");
    const std::string work = bench::makeWorkFolder("save_bench").string() + "/";
    const std::string ours = work + "ours/";
    std::filesystem::create_directories(ours);
    std::fprintf(stderr, "work folder %s, %d returns with %d tax-type lines, %d saves\n", work.c_str(), kReturns,
                 kTaxLines, saves);
    double oursTime = 0, sqlTime = 0;
    try {
        fillOurs(ours);
        // The run for the ratio goes first, while the register holds exactly the 100,000 returns
        // that SQLite also starts from. The run with checks adds its returns afterwards and does
        // not enter the ratio.
        oursTime = timeOurs(ours, saves, false);
        const double whole = timeOurs(ours, saves, true);
        std::fprintf(stderr, "the whole save with its checks and duplicate search: %.6f s for %d saves\n", whole, saves);
    } catch (const std::exception& e) {
        bench::fail(e.what());
    }
    {
        // The block ends the life of q before the work folder with its database file is removed.
        bench::Sql q(work + "register.sqlite");
        fillSqlite(q);
        sqlTime = timeSqlite(q, saves);
    }
    bench::removeWorkFolder();
    bench::report("save", oursTime, sqlTime);
    return 0;
}
