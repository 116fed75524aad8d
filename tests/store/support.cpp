/*
 * Lets the store tests look at tables from two sides: through the engine, in a short session of
 * its own, and through dbfread in a separate Python process. For the latter a script is built
 * around the table's path, written to the scratch folder and run, and its output is split into
 * lines to compare.
 */
#include "support.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

namespace storetest {

using dbtest::run;

bool haveDbfread() { return run(std::string(DEBIAN_PYTHON) + " -c 'import dbfread'", nullptr) == 0; }

std::string python(const TempDir& scratch, const std::string& script) {
    // Each call overwrites the same file. The temporary stream closes at the end of its statement,
    // so the script is complete before Python starts.
    std::string file = scratch / "read.py";
    std::ofstream(file) << script;
    std::string out;
    int rc = run(std::string(DEBIAN_PYTHON) + " " + file, &out);
    EXPECT_EQ(rc, 0) << out;
    return out;
}

std::vector<std::string> dbfread(const TempDir& scratch, const std::string& table) {
    return lines(python(scratch, R"(
import dbfread
t = dbfread.DBF(')" + table + R"(', load=True, lowernames=False)
for f in t.fields:
    print(f.name, f.type, f.length, f.decimal_count)
for r in t.records:
    print('|'.join(str(r[k]) for k in r))
print('deleted', len(t.deleted))
)"));
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    // A final newline adds no empty entry: "a\nb\n" gives two lines.
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

std::string readFile(const std::string& path) {
    // A file that can't be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> tagsOf(const std::string& table) {
    db::Session s;
    std::vector<std::string> out;
    for (const auto& t : s.open(table).tags()) out.push_back(t.name + "=" + t.expression);
    return out;
}

std::vector<std::string> tagNames(const std::string& table) {
    db::Session s;
    std::vector<std::string> out;
    for (const auto& t : s.open(table).tags()) out.push_back(t.name);
    return out;
}

}  // namespace storetest
