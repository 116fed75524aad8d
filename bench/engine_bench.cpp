// Times the table engine against SQLite on the same work over a register of filed returns.
//
//   engine_bench [rows]        (default 100000)
//
// Prints one line per operation: "<name> ratio R ours sqlite", R being our time over SQLite's and
// the two times in seconds. The catch-up line is different: R is the extra cost of a holder's seek
// right after another process committed a one-row change, over the time of rebuilding that one
// tag (rebuilt alone, after the index has been cut down to it); its two times are that
// extra cost and that rebuild. The commit10k and commit1m lines are the mean cost of a one-row
// commit (a plain append) into a register of 10,000 and of 1,000,000 rows with five tags, whatever
// the row count asked for; ours should stay about flat between the two. Details of the set-up go
// to stderr.
//
// Both sides work in a fresh folder under /dev/shm (the system temporary folder when there is no
// /dev/shm), so the times are CPU and system-call cost, not the disk's. SQLite runs in WAL mode with
// synchronous=OFF, because the engine never asks for a flush to disk either, and with a 128 MiB page
// cache, the size of the engine's cache of index pages. SQLite's seeks and walk run each in its own
// read transaction, as ours each see what other holders committed before them.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "sqlbench.h"
#include "db/db.h"
#include "store/schema.h"

namespace {

namespace fs = std::filesystem;
using bench::bindDate;
using bench::bindText;
using bench::fail;
using bench::report;
using bench::Sql;
using bench::sqlDate;
using bench::timed;

// ---------------------------------------------------------------------------------------------
// A deterministic register

struct Rng {
    uint64_t s;
    uint64_t next() {
        uint64_t z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
    bool chance(int percent) { return below(100) < percent; }
    template <class T, size_t N>
    const T& pick(const std::array<T, N>& a) { return a[static_cast<size_t>(below(static_cast<int>(N)))]; }
};

const std::array<const char*, 60> kSurnames = {
    "Nagy", "Kovács", "Tóth", "Szabó", "Horváth", "Varga", "Kiss", "Molnár", "Németh", "Farkas",
    "Balogh", "Papp", "Takács", "Juhász", "Lakatos", "Mészáros", "Oláh", "Simon", "Rácz", "Fekete",
    "Szilágyi", "Török", "Fehér", "Balázs", "Gál", "Szűcs", "Kocsis", "Pintér", "Fodor", "Szalai",
    "Sipos", "Magyar", "Lukács", "Gulyás", "Bíró", "Király", "László", "Katona", "Jakab", "Sándor",
    "Boros", "Fazekas", "Kelemen", "Antal", "Orosz", "Somogyi", "Fülöp", "Veres", "Vincze", "Hegedűs",
    "Deák", "Bálint", "Illés", "Vörös", "Szőke", "Fábián", "Bognár", "Erdős", "Ördög", "Győri"};
const std::array<const char*, 40> kGivenNames = {
    "László", "István", "József", "János", "Zoltán", "Sándor", "Gábor", "Ferenc", "Attila", "Péter",
    "Tamás", "Zsolt", "Tibor", "András", "Csaba", "Imre", "Lajos", "György", "Balázs", "Győző",
    "Mária", "Erzsébet", "Katalin", "Ilona", "Éva", "Anna", "Zsuzsanna", "Margit", "Judit", "Ágnes",
    "Andrea", "Erika", "Krisztina", "Irén", "Ildikó", "Enikő", "Tünde", "Ödön", "Örs", "Úrsula"};
const std::array<const char*, 16> kTrades = {
    "Építőipari", "Kereskedelmi", "Szolgáltató", "Fuvarozó", "Könyvelő", "Mezőgazdasági", "Vendéglátó",
    "Ügyvédi", "Fogászati", "Műszaki", "Informatikai", "Gyógyszertári", "Kertészeti", "Nyomdaipari",
    "Asztalosipari", "Pékáru"};
const std::array<const char*, 5> kForms = {"Kft.", "Bt.", "Zrt.", "Kkt.", "e.v."};
const std::array<const char*, 24> kReturnTypes = {
    "2365", "2308", "2358", "2353", "2329", "2371", "2310", "23KATA", "23EKHO", "23HIPA",
    "2301", "2343", "23TAO", "23NYB", "2390", "23KIVA", "23EGYSZA", "2360", "2351", "2341",
    "23ONY", "23M30", "23A60", "2312"};
const std::array<const char*, 12> kMonths = {"január", "február", "március", "április", "május", "június",
                                              "július", "augusztus", "szeptember", "október", "november", "december"};
const std::array<const char*, 8> kKinds = {"Általános forgalmi adó bevallása", "Járulékbevallás",
                                           "Személyi jövedelemadó bevallása", "Helyi iparűzési adó bevallása",
                                           "Összesítő nyilatkozat", "Önellenőrzés", "Kisadózók tételes adója",
                                           "Egyszerűsített vállalkozói adó"};
const std::array<const char*, 10> kRemarks = {
    "Az ügyfél kérésére a benyújtás előtt módosítva. ", "A nyugta késve érkezett meg a tárhelyre. ",
    "Hibaüzenet: hiányzó adóazonosító jel a főlapon. ", "Önellenőrzés szükséges a következő hónapban. ",
    "Postán feladva, tértivevényes küldeményként. ", "A könyvelő szabadsága miatt helyettes készítette. ",
    "Az ügyfél a bizonylatokat hiányosan küldte át. ", "Egyeztetés az ügyféllel telefonon megtörtént. ",
    "Az előleg összege a tavalyi évhez igazítva. ", "Meghatalmazás ellenőrizve, érvényes. "};

struct Status {
    bool set = false;
    std::string clerk;
    db::Date date;
};

struct Row {
    int sszam = 0;
    std::string ukod, ubnev, bkod;
    db::Date datum;
    std::string megn, igaz, m2m, nyment, bevment, megj;
    std::array<Status, 9> st;   // kesz, ell, elk, nyugta, hiba, javit, ny, posta, nemkell
    int kovsszam = 0, elsszam = 0;
};

std::string code3(int n) {
    char b[16];
    std::snprintf(b, sizeof b, "%03d", n);
    return b;
}

std::string randomCode(Rng& g, int n) {
    static const char kAlnum[] = "ABCDEFGHJKLMNPRSTUVZ0123456789";
    std::string s;
    for (int i = 0; i < n; ++i) s += kAlnum[g.below(static_cast<int>(sizeof kAlnum - 1))];
    return s;
}

std::string clientName(Rng& g) {
    std::string s = std::string(kSurnames[static_cast<size_t>(g.below(60))]);
    switch (g.below(4)) {
    case 0: return s + " " + kGivenNames[static_cast<size_t>(g.below(40))];
    case 1: return s + " " + kGivenNames[static_cast<size_t>(g.below(40))] + " " + g.pick(kForms);
    case 2: return s + " és Társa " + kTrades[static_cast<size_t>(g.below(16))] + " " + g.pick(kForms);
    default:
        return std::string(kTrades[static_cast<size_t>(g.below(16))]) + " " + s + "-" +
               kSurnames[static_cast<size_t>(g.below(60))] + " " + g.pick(kForms);
    }
}

// The names of the register's clients: about one client per sixty returns, at most 999.
std::vector<std::string> clientNames(Rng& g, int rows) {
    const int clients = std::min(999, std::max(1, rows / 60));
    std::vector<std::string> names;
    for (int i = 0; i < clients; ++i) names.push_back(clientName(g));
    return names;
}

// Return number i + 1 of the register (everything but the links between returns).
void makeRow(Rng& g, const std::vector<std::string>& names, int i, Row& r) {
    static const db::Date yearStart{2023, 1, 1};
    r = Row{};
    r.sszam = i + 1;
    int c = g.below(static_cast<int>(names.size()));
    r.ukod = code3(c + 1);
    r.ubnev = names[static_cast<size_t>(c)];
    r.bkod = g.pick(kReturnTypes);
    r.datum = yearStart.addDays(g.below(365));
    r.megn = std::string(g.pick(kKinds)) + ", " + kMonths[static_cast<size_t>(r.datum.month - 1)];
    auto clerk = [&] { return code3(1 + g.below(25)); };
    auto after = [&](const db::Date& d, int upTo) { return d.addDays(g.below(upTo + 1)); };
    auto setStatus = [&](int k, const db::Date& d) { r.st[static_cast<size_t>(k)] = {true, clerk(), d}; };
    if (g.chance(85)) setStatus(0, r.datum.addDays(-g.below(10)));
    if (r.st[0].set && g.chance(88)) setStatus(1, after(r.st[0].date, 3));
    if (r.st[1].set && g.chance(90)) setStatus(2, after(r.st[1].date, 2));
    if (r.st[2].set && g.chance(92)) setStatus(3, after(r.st[2].date, 4));
    if (r.st[2].set && g.chance(4)) setStatus(4, after(r.st[2].date, 6));
    if (r.st[4].set && g.chance(70)) setStatus(5, after(r.st[4].date, 8));
    if (!r.st[2].set && g.chance(6)) setStatus(6, after(r.datum, 5));
    if (!r.st[2].set && g.chance(4)) setStatus(7, after(r.datum, 5));
    if (!r.st[0].set && g.chance(30)) setStatus(8, r.datum);
    if (r.st[2].set) {
        r.igaz = randomCode(g, 15);
        r.bevment = "K:\\ÁNYK\\Mentett\\" + r.ukod + "\\" + r.bkod + "_" + std::to_string(r.sszam) + ".xml";
    }
    if (r.st[3].set) {
        r.m2m = randomCode(g, 30);
        r.nyment = "K:\\ÁNYK\\Nyugták\\" + r.ukod + "\\" + r.bkod + "_" + std::to_string(r.sszam) + "_nyugta.pdf";
    }
    if (g.chance(15)) {
        int n = 1 + g.below(6);
        for (int k = 0; k < n; ++k) r.megj += g.pick(kRemarks);
    }
}

std::vector<Row> makeRegister(int rows) {
    Rng g{20230101};
    const std::vector<std::string> names = clientNames(g, rows);
    std::vector<Row> out(static_cast<size_t>(rows));
    for (int i = 0; i < rows; ++i) {
        Row& r = out[static_cast<size_t>(i)];
        makeRow(g, names, i, r);
        if (i > 10 && g.chance(2)) {
            Row& earlier = out[static_cast<size_t>(g.below(i))];
            if (earlier.kovsszam == 0) {
                earlier.kovsszam = r.sszam;
                r.elsszam = earlier.sszam;
            }
        }
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Our side

// The register as the program creates it, but with serials wide enough for every row count the
// benchmark takes: the program's own register numbers its returns up to 999,999.
const std::vector<db::FieldDef>& bforgFields() {
    static const std::vector<db::FieldDef> fields = [] {
        std::vector<db::FieldDef> f = store::table("bforg").fields;
        for (auto& d : f)
            if (d.name == "sszam" || d.name == "kovsszam" || d.name == "elsszam") d.width = 8;
        return f;
    }();
    return fields;
}
const std::vector<db::TagDef>& bforgTags() { return store::table("bforg").tags; }

const db::TagDef kNagynev{"nagynev", "UPPER(ubnev)+DTOC(datum)+bkod"};

std::vector<std::pair<std::string, db::Value>> valuesOf(const Row& r) {
    std::vector<std::pair<std::string, db::Value>> v;
    v.reserve(40);
    v.emplace_back("sszam", static_cast<double>(r.sszam));
    v.emplace_back("ukod", r.ukod);
    v.emplace_back("ubnev", r.ubnev);
    v.emplace_back("bkod", r.bkod);
    v.emplace_back("datum", r.datum);
    v.emplace_back("megn", r.megn);
    v.emplace_back("igaz", r.igaz);
    const auto& fields = bench::sqlStatuses();
    for (size_t k = 0; k < fields.size(); ++k) {
        const Status& s = r.st[k];
        v.emplace_back(fields[k].flag, s.set);
        v.emplace_back(fields[k].clerk, s.clerk);
        v.emplace_back(fields[k].date, s.date);
        if (k == 3) v.emplace_back("m2m", r.m2m);
    }
    v.emplace_back("nyment", r.nyment);
    v.emplace_back("bevment", r.bevment);
    v.emplace_back("kovsszam", static_cast<double>(r.kovsszam));
    v.emplace_back("elsszam", static_cast<double>(r.elsszam));
    v.emplace_back("megj", r.megj);
    return v;
}

size_t utf8Chars(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

// The full key of the nagynev tag for a row, as a caller would pass it to seek.
std::string nagynevKey(const std::string& name, const db::Date& d, const std::string& bkod) {
    std::string k = db::upper(name);
    k.append(50 - std::min<size_t>(50, utf8Chars(name)), ' ');
    return k + d.text() + bkod;
}

// ---------------------------------------------------------------------------------------------
// SQLite side

std::string insertSql() {
    std::string ins = "INSERT INTO bforg VALUES(";
    for (int i = 0; i < 41; ++i) ins += i ? ",?" : "?";
    return ins + ")";
}

// One return through the prepared insertSql() statement.
void insertRow(Sql& q, sqlite3_stmt* st, const Row& r) {
    const std::string up = db::upper(r.ubnev);
    int i = 1;
    sqlite3_bind_int(st, i++, r.sszam);
    bindText(st, i++, r.ukod);
    bindText(st, i++, r.ubnev);
    bindText(st, i++, up);
    bindText(st, i++, r.bkod);
    bindDate(st, i++, r.datum);
    bindText(st, i++, r.megn);
    bindText(st, i++, r.igaz);
    for (size_t k = 0; k < r.st.size(); ++k) {
        sqlite3_bind_int(st, i++, r.st[k].set ? 1 : 0);
        bindText(st, i++, r.st[k].clerk);
        bindDate(st, i++, r.st[k].date);
        if (k == 3) bindText(st, i++, r.m2m);
    }
    bindText(st, i++, r.nyment);
    bindText(st, i++, r.bevment);
    sqlite3_bind_int(st, i++, r.kovsszam);
    sqlite3_bind_int(st, i++, r.elsszam);
    bindText(st, i++, r.megj);
    q.check(sqlite3_step(st), "insert");
    sqlite3_reset(st);
}

// ---------------------------------------------------------------------------------------------
// The catch-up measurement: a forked holder changes one row's name and commits while we hold the
// table open in nagynev order.

struct CatchUp {
    double extra = 0;   // mean extra seconds of the first seek after the other's commit
    double plain = 0;   // mean seconds of the same seek again
    int rounds = 0;
};

void writeAll(int fd, const void* p, size_t n) {
    if (::write(fd, p, n) != static_cast<ssize_t>(n)) fail("pipe write");
}
void readAll(int fd, void* p, size_t n) {
    if (::read(fd, p, n) != static_cast<ssize_t>(n)) fail("pipe read");
}

CatchUp measureCatchUp(const std::string& table, const std::vector<Row>& rows, int rounds) {
    std::vector<uint32_t> recnos;
    std::vector<std::string> names;
    Rng g{777};
    for (int i = 0; i < rounds; ++i) {
        recnos.push_back(1 + static_cast<uint32_t>(g.below(static_cast<int>(rows.size()))));
        names.push_back(clientName(g) + " " + std::to_string(i));
    }
    int toChild[2], toParent[2];
    if (::pipe(toChild) != 0 || ::pipe(toParent) != 0) fail("pipe");
    pid_t pid = ::fork();
    if (pid < 0) fail("fork");
    if (pid == 0) {
        ::close(toChild[1]);
        ::close(toParent[0]);
        int code = 0;
        try {
            db::Session s;
            db::Cursor& c = s.open(table, db::OpenMode::Shared, "bforg");
            for (;;) {
                int32_t i;
                readAll(toChild[0], &i, sizeof i);
                if (i < 0) break;
                if (!c.go(recnos[static_cast<size_t>(i)])) throw std::runtime_error("go failed");
                c.replace("ubnev", names[static_cast<size_t>(i)]);
                writeAll(toParent[1], &i, sizeof i);
            }
        } catch (const std::exception& e) {
            std::fprintf(stderr, "engine_bench (changer): %s\n", e.what());
            code = 1;
        }
        ::_exit(code);
    }
    ::close(toChild[0]);
    ::close(toParent[1]);
    CatchUp r;
    {
        db::Session s;
        db::Cursor& c = s.open(table, db::OpenMode::Shared, "bforg");
        c.setOrder("nagynev");
        // Every page of the tag in our cache, as after a while of browsing.
        for (bool ok = c.goTop(); ok; ok = c.skip()) {
        }
        const Row& first = rows[0];
        if (!c.seek(nagynevKey(first.ubnev, first.datum, first.bkod))) fail("catch-up: first seek missed");
        double extra = 0, plain = 0;
        for (int32_t i = 0; i < rounds; ++i) {
            writeAll(toChild[1], &i, sizeof i);
            int32_t ack;
            readAll(toParent[0], &ack, sizeof ack);
            const Row& row = rows[recnos[static_cast<size_t>(i)] - 1];
            const std::string key = nagynevKey(names[static_cast<size_t>(i)], row.datum, row.bkod);
            bool hit1 = false, hit2 = false;
            double t1 = timed([&] { hit1 = c.seek(key); });
            double t2 = timed([&] { hit2 = c.seek(key); });
            if (!hit1 || !hit2 || c.recno() != recnos[static_cast<size_t>(i)]) fail("catch-up: the changed row was not found");
            extra += t1 - t2;
            plain += t2;
        }
        r.extra = extra / rounds;
        r.plain = plain / rounds;
        r.rounds = rounds;
    }
    int32_t stop = -1;
    writeAll(toChild[1], &stop, sizeof stop);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail("catch-up: the changing process failed");
    ::close(toChild[1]);
    ::close(toParent[0]);
    return r;
}

// Times the rebuild of every tag of the table. reindex() may find the index file healthy and keep
// it; then the rebuild is timed as the one an exclusive open does when the index file is missing.
double timeRebuild(const std::string& table) {
    const fs::path cdx = fs::path(table).replace_extension(".cdx");
    auto inode = [&] {
        struct stat st {};
        return ::stat(cdx.c_str(), &st) == 0 ? st.st_ino : ino_t{0};
    };
    const ino_t before = inode();
    double t = 0;
    {
        db::Session s;
        db::Cursor& c = s.open(table, db::OpenMode::Exclusive, "bforg");
        t = timed([&] { c.reindex(); });
    }
    if (inode() != before) return t;
    std::fprintf(stderr, "note: reindex() kept the index file as it was (%.6f s); timing the rebuild of an exclusive "
                         "open without the index file instead\n", t);
    db::removeIndex(table);
    {
        db::Session s;
        t = timed([&] { s.open(table, db::OpenMode::Exclusive, "bforg"); });
        if (!s.cursor("bforg").indexWasRebuilt() || inode() == 0) fail("the index was not rebuilt at open");
    }
    return t;
}

// ---------------------------------------------------------------------------------------------
// One-row commits: a plain append of one return, which is its own commit, into a register of n
// rows that has five of its tags, against SQLite's insert in autocommit with the same five indexes.
// The register is filled first without tags and indexes, which are then built in one go.

struct OneRowCommit {
    double ours = 0, theirs = 0;   // mean seconds per commit
};

OneRowCommit measureOneRowCommit(const fs::path& dir, int n, int commits) {
    const std::string table = (dir / ("commit" + std::to_string(n) + ".dbf")).string();
    const std::string sqlPath = (dir / ("commit" + std::to_string(n) + ".sqlite")).string();
    const std::vector<db::TagDef> tags(bforgTags().begin(), bforgTags().begin() + 5);
    std::vector<std::string> indexes = bench::sqlRegisterIndexes();
    indexes.resize(5);
    Rng g{99};
    const std::vector<std::string> names = clientNames(g, n);
    auto make = [&](Rng& rng, int i, Row& row) { makeRow(rng, names, i, row); };
    Row r;
    OneRowCommit out;
    {
        db::Session s;
        db::Cursor& c = s.create(table, bforgFields(), {}, "bforg");
        s.begin();
        for (int i = 0; i < n; ++i) {
            make(g, i, r);
            c.append(valuesOf(r));
        }
        s.commit();
        for (const auto& t : tags) c.createTag(t);
    }
    std::vector<Row> fresh(static_cast<size_t>(commits));
    for (int i = 0; i < commits; ++i) make(g, n + i, fresh[static_cast<size_t>(i)]);
    {
        db::Session s;
        db::Cursor& c = s.open(table, db::OpenMode::Shared, "bforg");
        out.ours = timed([&] {
                       for (const Row& row : fresh) c.append(valuesOf(row));
                   }) /
                   commits;
        if (c.recordCount() != static_cast<uint32_t>(n + commits)) fail("one-row commit: wrong row count");
    }
    {
        Sql q(sqlPath);
        q.exec(bench::sqlRegisterSchema());
        sqlite3_stmt* st = q.prepare(insertSql());
        Rng again{99};
        clientNames(again, n);
        q.exec("BEGIN");
        for (int i = 0; i < n; ++i) {
            make(again, i, r);
            insertRow(q, st, r);
        }
        q.exec("COMMIT");
        for (const auto& ix : indexes) q.exec(ix);
        out.theirs = timed([&] {
                         for (const Row& row : fresh) insertRow(q, st, row);
                     }) /
                     commits;
        sqlite3_finalize(st);
    }
    std::error_code ec;
    for (const char* ext : {".dbf", ".cdx", ".fpt", ".sqlite", ".sqlite-wal", ".sqlite-shm"})
        fs::remove(fs::path(table).replace_extension(ext), ec);
    return out;
}

int run(int rowCount) {
    const fs::path dir = bench::makeWorkFolder("engine_bench");
    const std::string table = (dir / "bforg.dbf").string();
    const std::string sqlPath = (dir / "bforg.sqlite").string();
    std::fprintf(stderr, "work folder %s, %d rows, SQLite %s (WAL, synchronous=OFF, cache 128 MiB)\n",
                 dir.c_str(), rowCount, sqlite3_libversion());
    std::fprintf(stderr, "columns: operation, ratio, our seconds, SQLite seconds\n");

    const std::vector<Row> rows = makeRegister(rowCount);
    Rng g{4242};

    // 1. Append every row with the 17 tags kept up to date, in one transaction.
    double oursAppend = 0, sqlAppend = 0;
    {
        db::Session s;
        s.create(table, bforgFields(), bforgTags());
        s.closeAll();
        db::Cursor& c = s.open(table, db::OpenMode::Shared, "bforg");
        oursAppend = timed([&] {
            s.begin();
            for (const Row& r : rows) {
                c.append();
                c.replace(valuesOf(r));
            }
            s.commit();
        });
        if (c.recordCount() != rows.size()) fail("append: wrong row count");
    }
    {
        Sql q(sqlPath);
        q.exec(bench::sqlRegisterSchema());
        for (const auto& ix : bench::sqlRegisterIndexes()) q.exec(ix);
        sqlite3_stmt* st = q.prepare(insertSql());
        sqlAppend = timed([&] {
            q.exec("BEGIN");
            for (const Row& r : rows) insertRow(q, st, r);
            q.exec("COMMIT");
        });
        sqlite3_finalize(st);
    }
    report("append", oursAppend, sqlAppend);

    // 2. Rebuild every tag / index.
    double oursRebuild = timeRebuild(table), sqlRebuild = 0;
    {
        Sql q(sqlPath);
        sqlRebuild = timed([&] { q.exec("REINDEX"); });
    }
    report("rebuild", oursRebuild, sqlRebuild);

    // 3. Random exact seeks on nagynev with the full key of an existing row.
    std::vector<size_t> pick(rows.size());
    for (auto& p : pick) p = static_cast<size_t>(g.below(static_cast<int>(rows.size())));
    std::vector<std::string> keys;
    keys.reserve(pick.size());
    for (size_t p : pick) keys.push_back(nagynevKey(rows[p].ubnev, rows[p].datum, rows[p].bkod));
    std::vector<std::string> upperNames;
    upperNames.reserve(pick.size());
    for (size_t p : pick) upperNames.push_back(db::upper(rows[p].ubnev));
    double oursSeek = 0, sqlSeek = 0;
    double oursSum = 0, sqlSum = 0;
    {
        db::Session s;
        db::Cursor& c = s.open(table, db::OpenMode::Shared, "bforg");
        c.setOrder("nagynev");
        size_t hits = 0;
        oursSeek = timed([&] {
            for (const auto& k : keys) {
                if (c.seek(k)) {
                    ++hits;
                    oursSum += c.number("sszam");
                }
            }
        });
        if (hits != keys.size()) fail("seek: " + std::to_string(keys.size() - hits) + " keys not found");
    }
    {
        Sql q(sqlPath);
        const std::string sql = "SELECT sszam FROM bforg INDEXED BY x_nagynev WHERE ubnevu=?1 AND datum=?2 AND bkod=?3";
        std::fprintf(stderr, "seek: SQLite plan: %s\n", q.plan(sql).c_str());
        sqlite3_stmt* st = q.prepare(sql);
        size_t hits = 0;
        sqlSeek = timed([&] {
            for (size_t i = 0; i < pick.size(); ++i) {
                const Row& r = rows[pick[i]];
                bindText(st, 1, upperNames[i]);
                bindDate(st, 2, r.datum);
                bindText(st, 3, r.bkod);
                int rc = sqlite3_step(st);
                q.check(rc, "seek");
                if (rc == SQLITE_ROW) {
                    ++hits;
                    sqlSum += sqlite3_column_int(st, 0);
                }
                sqlite3_reset(st);
            }
        });
        sqlite3_finalize(st);
        if (hits != keys.size()) fail("SQLite seek: keys not found");
    }
    // Duplicate keys may stand on different rows of the same key on the two sides.
    std::fprintf(stderr, "seek: %zu keys, sum of serials ours %.0f SQLite %.0f\n", keys.size(), oursSum, sqlSum);
    report("seek", oursSeek, sqlSeek);

    // 4. One walk in nagynev order over the returns dated in about half of the year.
    const db::Date from{2023, 3, 1}, to{2023, 8, 30};
    double oursWalk = 0, sqlWalk = 0;
    size_t oursRows = 0, sqlRows = 0;
    double oursWalkSum = 0, sqlWalkSum = 0;
    {
        db::Session s;
        db::Cursor& c = s.open(table, db::OpenMode::Shared, "bforg");
        oursWalk = timed([&] {
            c.setOrder("nagynev");
            c.setFilter([&](const db::Record& r) {
                db::Date d = r.date("datum");
                return d >= from && d <= to;
            });
            for (bool ok = c.goTop(); ok; ok = c.skip()) {
                oursWalkSum += c.number("sszam");
                ++oursRows;
            }
        });
    }
    {
        Sql q(sqlPath);
        const std::string sql = "SELECT sszam FROM bforg WHERE datum BETWEEN ?1 AND ?2 ORDER BY ubnevu, datum, bkod";
        std::fprintf(stderr, "walk: SQLite plan: %s\n", q.plan(sql).c_str());
        sqlite3_stmt* st = q.prepare(sql);
        sqlWalk = timed([&] {
            sqlite3_bind_int(st, 1, sqlDate(from));
            sqlite3_bind_int(st, 2, sqlDate(to));
            int rc;
            while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
                sqlWalkSum += sqlite3_column_int(st, 0);
                ++sqlRows;
            }
            q.check(rc, "walk");
            sqlite3_reset(st);
        });
        sqlite3_finalize(st);
    }
    if (oursRows != sqlRows || oursWalkSum != sqlWalkSum)
        fail("walk: the two sides saw different rows (" + std::to_string(oursRows) + " / " + std::to_string(sqlRows) + ")");
    std::fprintf(stderr, "walk: %zu of %zu rows in the date range\n", oursRows, rows.size());
    report("walk", oursWalk, sqlWalk);

    // 5. Catch-up after another process's one-row change, against rebuilding that one tag.
    const int rounds = 200;
    CatchUp cu = measureCatchUp(table, rows, rounds);
    {
        db::Session s;
        db::Cursor& c = s.open(table, db::OpenMode::Exclusive, "bforg");
        c.dropAllTags();
        c.createTag(kNagynev);
    }
    const double oneTag = timeRebuild(table);
    std::fprintf(stderr, "catch-up: %d rounds, seek after a change %.1f us, the same seek again %.1f us; "
                         "rebuild of a table holding only the nagynev tag %.1f ms\n",
                 cu.rounds, (cu.plain + cu.extra) * 1e6, cu.plain * 1e6, oneTag * 1e3);
    report("catchup", cu.extra, oneTag);

    // 6. One-row commits into a register of 10,000 and of 1,000,000 returns.
    const int commits = 2000;
    OneRowCommit small = measureOneRowCommit(dir, 10000, commits);
    OneRowCommit large = measureOneRowCommit(dir, 1000000, commits);
    std::fprintf(stderr, "one-row commit: %d appends each, five tags; 10,000 rows %.1f us (SQLite %.1f us), "
                         "1,000,000 rows %.1f us (SQLite %.1f us); ours grows %.2fx\n",
                 commits, small.ours * 1e6, small.theirs * 1e6, large.ours * 1e6, large.theirs * 1e6, large.ours / small.ours);
    report("commit10k", small.ours, small.theirs);
    report("commit1m", large.ours, large.theirs);

    bench::removeWorkFolder();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    bench::programName() = "engine_bench";
    int rows = 100000;
    if (argc > 1) {
        char* end = nullptr;
        long n = std::strtol(argv[1], &end, 10);
        if (!end || *end || n < 100 || n > 10000000) {
            std::fprintf(stderr, "usage: engine_bench [rows]   (100 to 10000000, default 100000)\n");
            return 2;
        }
        rows = static_cast<int>(n);
    }
    try {
        return run(rows);
    } catch (const std::exception& e) {
        fail(e.what());
    }
}
