// Where a company-year lives and how its files are found: names are matched without regard to
// letter case, folders carry a trailing separator.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace db {
class Session;
}

namespace store {

// The year as the program writes it in four places, right-aligned ("2019", "   7").
std::string year4(int year);
// Program folder + company code + third and fourth characters of year4(year) + separator:
// ("/prog/", "001", 2019) -> "/prog/00119/".
std::string dataFolder(const std::string& pakonyv, const std::string& ckod, int year);
// Folder name + separator (an empty name, the current folder, stays empty).
std::string withSeparator(std::string folder);

// The existing file of that name in folder, whatever the letter case; nullopt when none.
std::optional<std::string> findIn(const std::string& folder, const std::string& name);
bool hasFile(const std::string& folder, const std::string& name);

// Whether the program may write the data set in folder: a file can be made there (tried, then
// removed), and each of its table, memo, index and container files can be written. Throws
// db::Error naming the folder, or the file that is read-only, with the cause; changes nothing.
void checkWritable(const std::string& folder);

// The index files the entry looks for that the folder lacks (empty: none missing).
std::vector<std::string> missingIndexFiles(const std::string& folder);
// The tables of the data set that the open container of s does not list (a container whose making
// was stopped); empty when it lists them all.
std::vector<std::string> missingFromContainer(const db::Session& s);

}  // namespace store
