#pragma once

#include "db/db.h"

#include <cstdint>
#include <string>
#include <vector>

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

// A process killed at one exact moment of its writing: argv runs under strace, which kills it as
// it enters its k-th pwrite (1-based), before that write lands. Returns true when it was killed
// there, false when it ended first (k lies past its last write). haveStrace() tells whether the
// tool is there.
bool haveStrace();
bool killedAtWrite(const std::vector<std::string>& argv, int k);
// The clerk's writing actions as a process (see writer.cpp): `writer(...)` gives its argv.
std::vector<std::string> writer(const std::vector<std::string>& args);

// Returns 1 to 3, each with the tax types 101, 102 and 103, added to the tables `bforg` and
// `bforgan` of folder: what outsideRegister() then reads as "bforg 1,2,3" / "bforgan 1,1,1,2,...".
void addRegisterRows(const std::string& folder);
// The register of folder as dbfread reads the files: for `bforg` and then `bforgan`, a line with
// the table's name and the serials of its live rows in file order ("bforg 1,3").
std::string outsideRegister(const std::string& folder);
// Where a table file ends by its header: after the rows it counts and the end mark.
uintmax_t committedEnd(const std::string& tablePath);
// Each named table's file ends where its header's count of rows says: nothing past the end mark.
bool onlyCommittedRows(const std::string& folder, const std::vector<std::string>& tables);
// The engine's journal files (".jnl", and ".tmp" of one being made) in folder that no live
// holder keeps: those a dead process left.
std::vector<std::string> deadJournals(const std::string& folder);

// A small file system of its own (tmpfs of `bytes`) mounted on a fresh folder, so that a test can
// fill the disk. Mounting needs root: without it ok() is false and the test skips.
class SmallDisk {
public:
    explicit SmallDisk(size_t bytes);
    ~SmallDisk();
    bool ok() const { return mounted_; }
    const std::string& path() const { return dir_.path(); }
    std::string operator/(const std::string& name) const { return dir_ / name; }
    // Writes a filler file until the disk is full, then gives back `leave` bytes of it.
    void fill(size_t leave = 0);
private:
    TempDir dir_;
    bool mounted_ = false;
};

// Runs the rest of a scope as an ordinary user, as the clerks do: when the tests run as root, the
// effective user becomes "nobody" (owner of `tree`, made reachable) until the scope ends, so that
// the file modes count. Without root the tests are an ordinary user already.
class AsClerk {
public:
    explicit AsClerk(const std::string& tree);
    ~AsClerk();
    AsClerk(const AsClerk&) = delete;
    AsClerk& operator=(const AsClerk&) = delete;
private:
    bool switched_ = false;
};

}  // namespace dbtest
