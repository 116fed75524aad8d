// What the benchmarks share: timing, the work folder in memory, the way out on a failure, the
// SQLite peer and its schema of the register, and the line each measurement prints.
#pragma once

#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "db/db.h"

namespace bench {

using Clock = std::chrono::steady_clock;

inline double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

template <class F>
double timed(F&& fn) {
    auto t0 = Clock::now();
    fn();
    return since(t0);
}

// The work folder, removed on the way out also after a failure: it lives in memory.
inline std::filesystem::path& workFolder() {
    static std::filesystem::path p;
    return p;
}
inline pid_t& workOwner() {
    static pid_t p = 0;
    return p;
}
inline const char*& programName() {
    static const char* name = "bench";
    return name;
}

[[noreturn]] inline void fail(const std::string& what) {
    std::fprintf(stderr, "%s: %s\n", programName(), what.c_str());
    if (workOwner() && ::getpid() != workOwner()) ::_exit(1);   // a forked helper
    if (!workFolder().empty()) {
        std::error_code ec;
        std::filesystem::remove_all(workFolder(), ec);
    }
    std::exit(1);
}

// A fresh folder under /dev/shm (the system temporary folder when there is none), so that times
// are CPU and system-call cost, not the disk's.
inline std::filesystem::path makeWorkFolder(const char* name) {
    namespace fs = std::filesystem;
    fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string tmpl = (base / (std::string(name) + ".XXXXXX")).string();
    if (!::mkdtemp(tmpl.data())) fail("cannot make a work folder under " + base.string());
    workFolder() = tmpl;
    workOwner() = ::getpid();
    return workFolder();
}

inline void removeWorkFolder() {
    std::error_code ec;
    std::filesystem::remove_all(workFolder(), ec);
    workFolder().clear();
}

// "<name> ratio R ours sqlite": R is our time over SQLite's, then the two times in seconds.
inline void report(const char* op, double ours, double theirs) {
    std::printf("%s ratio %.4f %.6f %.6f\n", op, ours / theirs, ours, theirs);
    std::fflush(stdout);
}

// SQLite in WAL mode with synchronous=OFF, since the engine never asks for a flush to disk
// either, and a 128 MiB page cache, the size of the engine's cache of index pages.
struct Sql {
    sqlite3* db = nullptr;
    explicit Sql(const std::string& path) {
        if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) fail("SQLite: cannot open " + path);
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=OFF");
        exec("PRAGMA cache_size=-131072");
    }
    ~Sql() { sqlite3_close(db); }
    Sql(const Sql&) = delete;
    Sql& operator=(const Sql&) = delete;
    void exec(const std::string& sql) {
        char* err = nullptr;
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
            std::string m = err ? err : "?";
            sqlite3_free(err);
            fail("SQLite: " + m + " in " + sql);
        }
    }
    sqlite3_stmt* prepare(const std::string& sql) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
            fail(std::string("SQLite: ") + sqlite3_errmsg(db) + " in " + sql);
        return st;
    }
    // The plan SQLite chose, on one line, so that a reader can tell which index served a query.
    std::string plan(const std::string& sql) {
        sqlite3_stmt* st = prepare("EXPLAIN QUERY PLAN " + sql);
        std::string out;
        while (sqlite3_step(st) == SQLITE_ROW) {
            if (!out.empty()) out += "; ";
            out += reinterpret_cast<const char*>(sqlite3_column_text(st, 3));
        }
        sqlite3_finalize(st);
        return out;
    }
    void check(int rc, const char* what) {
        if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) fail(std::string("SQLite ") + what + ": " + sqlite3_errmsg(db));
    }
    long long scalar(const std::string& sql) {
        sqlite3_stmt* st = prepare(sql);
        check(sqlite3_step(st), "scalar");
        const long long v = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        return v;
    }
};

// Dates as yyyymmdd numbers, the empty date as NULL.
inline int sqlDate(const db::Date& d) { return d.year * 10000 + d.month * 100 + d.day; }

inline void bindText(sqlite3_stmt* st, int i, const std::string& s) {
    if (s.empty()) sqlite3_bind_null(st, i);
    else sqlite3_bind_text(st, i, s.data(), static_cast<int>(s.size()), SQLITE_STATIC);
}
inline void bindDate(sqlite3_stmt* st, int i, const db::Date& d) {
    if (d.empty()) sqlite3_bind_null(st, i);
    else sqlite3_bind_int(st, i, sqlDate(d));
}

// The register as SQLite holds it: the upper-cased name is a stored column so that the indexes
// on it need no function call; one index for each tag of the engine's register.
struct SqlStatus {
    const char* flag;
    const char* clerk;
    const char* date;
};
inline const std::vector<SqlStatus>& sqlStatuses() {
    static const std::vector<SqlStatus> s = {
        {"kesz", "keszukod", "keszdat"},       {"ell", "ellukod", "elldat"},       {"elk", "elkukod", "elkdat"},
        {"nyugta", "nyugtaukod", "nyugtadat"}, {"hiba", "hibaukod", "hibadat"},    {"javit", "javitukod", "javitdat"},
        {"ny", "nyukod", "nydat"},             {"posta", "postaukod", "postadat"}, {"nemkell", "nemkelluko", "nemkelldat"}};
    return s;
}

inline std::string sqlRegisterSchema() {
    std::string s = "CREATE TABLE bforg(sszam INTEGER, ukod TEXT, ubnev TEXT, ubnevu TEXT, bkod TEXT, datum INTEGER, "
                    "megn TEXT, igaz TEXT";
    for (size_t k = 0; k < sqlStatuses().size(); ++k) {
        const SqlStatus& st = sqlStatuses()[k];
        s += std::string(", ") + st.flag + " INTEGER, " + st.clerk + " TEXT, " + st.date + " INTEGER";
        if (k == 3) s += ", m2m TEXT";
    }
    s += ", nyment TEXT, bevment TEXT, kovsszam INTEGER, elsszam INTEGER, megj TEXT)";
    return s;
}

inline std::vector<std::string> sqlRegisterIndexes() {
    std::vector<std::string> v = {
        "CREATE INDEX x_sszam ON bforg(sszam)",
        "CREATE INDEX x_ukod ON bforg(ukod, datum, bkod)",
        "CREATE INDEX x_nagynev ON bforg(ubnevu, datum, bkod)",
        "CREATE INDEX x_nevbd ON bforg(ubnevu, bkod, datum)",
        "CREATE INDEX x_bkod ON bforg(bkod, datum, ubnevu)",
        "CREATE INDEX x_bkodud ON bforg(bkod, ubnevu, datum)",
        "CREATE INDEX x_datum ON bforg(datum, bkod, ubnevu)",
        "CREATE INDEX x_datumud ON bforg(datum, ubnevu, bkod)",
    };
    for (const auto& s : sqlStatuses())
        v.push_back(std::string("CREATE INDEX x_") + s.flag + " ON bforg(" + s.flag + ", " + s.date + ", bkod, ukod)");
    return v;
}

}  // namespace bench
