#include "store/folders.h"

#include "db/db.h"
#include "store/schema.h"

#include <filesystem>

namespace store {

std::string year4(int year) {
    std::string s = std::to_string(year);
    if (s.size() < 4) s.insert(0, 4 - s.size(), ' ');
    return s;
}

std::string withSeparator(std::string folder) {
    const char sep = static_cast<char>(std::filesystem::path::preferred_separator);
    // An empty folder stays the current folder.
    if (!folder.empty() && folder.back() != sep && folder.back() != '/') folder += sep;
    return folder;
}

std::string dataFolder(const std::string& pakonyv, const std::string& ckod, int year) {
    return withSeparator(pakonyv + ckod + year4(year).substr(2, 2));
}

std::optional<std::string> findIn(const std::string& folder, const std::string& name) {
    return db::findFile(withSeparator(folder) + name);
}

bool hasFile(const std::string& folder, const std::string& name) { return findIn(folder, name).has_value(); }

std::vector<std::string> missingIndexFiles(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& f : entryIndexFiles())
        if (!hasFile(folder, f)) out.push_back(f);
    return out;
}

}  // namespace store
