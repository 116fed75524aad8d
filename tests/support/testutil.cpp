#include "testutil.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>

namespace dbtest {

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "dorvan-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    path_ = tmpl + "/";
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string trim(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\n')) s.pop_back();
    size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    return s.substr(i);
}

int run(const std::string& cmd, std::string* out) {
    FILE* p = popen((cmd + " 2>&1").c_str(), "r");
    if (!p) return -1;
    std::array<char, 4096> buf{};
    std::string text;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) text.append(buf.data(), n);
    int st = pclose(p);
    if (out) *out = text;
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

bool havePython() {
    return run(std::string(DEBIAN_PYTHON) + " -c 'import dbfread, dbf'") == 0;
}

int runPython(const TempDir& dir, const std::string& script, std::string* out) {
    const std::string file = dir / "script.py";
    std::ofstream(file) << script;
    return run(std::string(DEBIAN_PYTHON) + " " + file, out);
}

}  // namespace dbtest
