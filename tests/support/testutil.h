#pragma once

#include "db/db.h"

#include <string>

namespace dbtest {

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

std::string trim(std::string s);
// Runs a command through the shell; returns its exit status and fills out with its output.
int run(const std::string& cmd, std::string* out = nullptr);
bool havePython();          // Debian's python3 with dbfread and dbf
// Runs a Python script with Debian's python3 from a file in dir; as run().
int runPython(const TempDir& dir, const std::string& script, std::string* out = nullptr);

}  // namespace dbtest
