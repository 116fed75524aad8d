#pragma once

#include "db/db.h"
#include "testutil.h"

#include <string>
#include <vector>

namespace storetest {

using dbtest::TempDir;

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
