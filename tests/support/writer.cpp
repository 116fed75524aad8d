// A clerk's writing action as a process of its own, for the tests that kill it at a chosen moment:
//   writer delete FOLDER SSZAM        the return and its tax-type rows deleted in one transaction
//   writer save FOLDER SSZAM ANKOD... a new return with its tax types appended in one transaction
// Exits 0 when the commit went through.
#include "db/db.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace {

bool sameSerial(const db::Cursor& c, double sszam) { return std::lround(c.number("sszam")) == std::lround(sszam); }

int run(int argc, char** argv) {
    if (argc < 4) return 2;
    const std::string what = argv[1];
    std::string folder = argv[2];
    if (folder.back() != '/') folder += '/';
    const double sszam = std::stod(argv[3]);
    db::Session s;
    db::Cursor& bforg = s.open(folder + "bforg.dbf");
    db::Cursor& bforgan = s.open(folder + "bforgan.dbf");
    s.begin();
    if (what == "delete") {
        for (bool ok = bforg.goTop(); ok; ok = bforg.skip())
            if (sameSerial(bforg, sszam)) bforg.deleteRecord();
        for (bool ok = bforgan.goTop(); ok; ok = bforgan.skip())
            if (sameSerial(bforgan, sszam)) bforgan.deleteRecord();
    } else if (what == "save") {
        bforg.append({{"sszam", sszam}, {"ukod", std::string("001")}, {"bkod", std::string("0801")},
                      {"datum", db::Date{2024, 3, 12}}, {"ubnev", std::string("Mentett Kft.")}});
        for (int i = 4; i < argc; ++i) bforgan.append({{"sszam", sszam}, {"ankod", std::string(argv[i])}});
    } else {
        return 2;
    }
    s.commit();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 3;
    }
}
