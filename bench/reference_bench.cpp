// Times the search of a client list against SQLite: one incremental-search step of the list is a
// seek on the upper-cased name plus the thirty rows a screen shows.
//
//   reference_bench [rows]     (default 100000)
//
// Prints "search ratio R ours sqlite" as engine_bench prints its lines: R is our time over
// SQLite's, then the two times in seconds for every search together. SQLite answers the same
// screen with an indexed query in a read transaction of its own, WAL mode, synchronous=OFF, both
// sides in a folder in memory.
#include "db/db.h"
#include "store/schema.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "sqlbench.h"

namespace {

using namespace bench;

constexpr int kScreen = 30;

struct Rng {
    uint64_t s;
    uint32_t next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return static_cast<uint32_t>(s);
    }
};

const char* const kWords[] = {"KOVÁCS", "NAGY", "TÓTH", "SZABÓ", "HORVÁTH", "KISS", "VARGA", "MOLNÁR",
                              "NÉMETH", "FARKAS", "BALOGH", "PAPP", "LAKATOS", "TAKÁCS", "JUHÁSZ", "OLÁH"};
const char* const kForms[] = {"Kft.", "Bt.", "Zrt.", "Nyrt.", "egyéni vállalkozó"};

std::string name(Rng& g) {
    std::string n = kWords[g.next() % 16];
    n += " ";
    n += kWords[g.next() % 16];
    n += " " + std::to_string(g.next() % 100000) + " ";
    n += kForms[g.next() % 5];
    return n;
}

int run(int rowCount) {
    const std::filesystem::path dir = makeWorkFolder("reference_bench");
    const std::string table = (dir / "ugyfel.dbf").string();
    const store::TableDef& def = store::table("ugyfel");

    Rng g{77};
    std::vector<std::string> names;
    for (int i = 0; i < rowCount; ++i) names.push_back(name(g));

    {
        db::Session s;
        db::Cursor& c = s.create(table, def.fields, def.tags, "ugyfel");
        s.begin();
        char code[8];
        for (int i = 0; i < rowCount; ++i) {
            std::snprintf(code, sizeof code, "%03d", i % 1000);
            c.append({{"ukod", std::string(code)}, {"unev", names[static_cast<size_t>(i)]}, {"uasz", std::string("12345678242")}});
        }
        s.commit();
    }
    Sql q((dir / "ugyfel.sqlite").string());
    q.exec("CREATE TABLE ugyfel (ukod TEXT, unev TEXT, uasz TEXT, nagynev TEXT)");
    q.exec("CREATE INDEX nagynev ON ugyfel(nagynev)");
    {
        q.exec("BEGIN");
        sqlite3_stmt* ins = q.prepare("INSERT INTO ugyfel VALUES (?, ?, ?, ?)");
        for (int i = 0; i < rowCount; ++i) {
            const std::string& n = names[static_cast<size_t>(i)];
            const std::string up = db::upper(n);
            sqlite3_bind_text(ins, 1, std::to_string(i % 1000).c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(ins, 2, n.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(ins, 3, "12345678242", -1, SQLITE_STATIC);
            sqlite3_bind_text(ins, 4, up.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(ins) != SQLITE_DONE) fail(sqlite3_errmsg(q.db));
            sqlite3_reset(ins);
        }
        sqlite3_finalize(ins);
        q.exec("COMMIT");
    }

    // The texts typed: growing prefixes of existing names, as a user types them.
    std::vector<std::string> keys;
    for (int i = 0; i < 2000; ++i) {
        const std::string up = db::upper(names[g.next() % names.size()]);
        keys.push_back(up.substr(0, 1 + g.next() % 8));
    }

    db::Session s;
    db::Cursor& c = s.open(table, db::OpenMode::Shared, "ugyfel");
    c.setOrder("nagynev");
    size_t oursChars = 0, sqlChars = 0;
    const double ours = timed([&] {
        for (const std::string& k : keys) {
            c.seek(k);
            for (int i = 0; i < kScreen && !c.eof(); ++i) {
                const db::Record r = c.record();
                oursChars += r.text("ukod").size() + r.text("unev").size() + r.text("uasz").size();
                if (!c.skip(1)) break;
            }
        }
    });

    sqlite3_stmt* sel = q.prepare("SELECT ukod, unev, uasz FROM ugyfel WHERE nagynev >= ? ORDER BY nagynev LIMIT 30");
    const double theirs = timed([&] {
        for (const std::string& k : keys) {
            q.exec("BEGIN");
            sqlite3_bind_text(sel, 1, k.c_str(), -1, SQLITE_STATIC);
            while (sqlite3_step(sel) == SQLITE_ROW)
                for (int col = 0; col < 3; ++col) sqlChars += static_cast<size_t>(sqlite3_column_bytes(sel, col));
            sqlite3_reset(sel);
            q.exec("COMMIT");
        }
    });
    sqlite3_finalize(sel);

    std::fprintf(stderr, "work folder %s, %d clients, %zu searches of %d rows; text read ours %zu SQLite %zu\n",
                 dir.c_str(), rowCount, keys.size(), kScreen, oursChars, sqlChars);
    report("search", ours, theirs);
    removeWorkFolder();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    programName() = "reference_bench";
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    if (rows < 100 || rows > 10000000) {
        std::fprintf(stderr, "usage: reference_bench [rows]   (100 to 10000000, default 100000)\n");
        return 2;
    }
    try {
        return run(rows);
    } catch (const std::exception& e) {
        fail(e.what());
    }
}
