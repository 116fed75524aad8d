#pragma once

#include "db/db.h"

#include <string>
#include <vector>

namespace storetest {

// A fresh empty folder for one test, removed at the end; its path ends with '/'.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + name; }
private:
    std::string path_;
};

bool haveDbfread();
// Runs a Python script with Debian's python3; returns its output, fails the test on a bad exit.
std::string python(const TempDir& scratch, const std::string& script);
// The table as Debian's dbfread sees it: "NAME T len dec" per field, then one line per live row
// ("v|v|..."), then "deleted N".
std::vector<std::string> dbfread(const TempDir& scratch, const std::string& table);

std::vector<std::string> lines(const std::string& text);
std::string readFile(const std::string& path);
// Tags of a table as the engine reports them, "name=expression".
std::vector<std::string> tagsOf(const std::string& table);
std::vector<std::string> tagNames(const std::string& table);

}  // namespace storetest
