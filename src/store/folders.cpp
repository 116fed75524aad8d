/*
 * Builds the folder names of company-years and checks what lies in them: files present, files
 * writable, tables listed in the container. The lookups and the write check pass their folder
 * through withSeparator, so it may be given with or without the trailing separator. checkWritable
 * reports by throwing, while the two functions for missing items return lists of names and leave
 * the decision to the caller.
 */
#include "store/folders.h"

#include "db/db.h"
#include "store/schema.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>

#include <fcntl.h>
#include <unistd.h>

namespace store {

std::string year4(int year) {
    std::string s = std::to_string(year);
    // The result has at least four characters, which the substr(2, 2) of dataFolder relies on: on
    // the bare "7" it would throw std::out_of_range.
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
    // pakonyv and ckod are joined as they stand, so pakonyv must end in its own separator. Year 7
    // keeps a blank from the padding: "/prog/" and "001" give "/prog/001 7/".
    return withSeparator(pakonyv + ckod + year4(year).substr(2, 2));
}

std::optional<std::string> findIn(const std::string& folder, const std::string& name) {
    return db::findFile(withSeparator(folder) + name);
}

bool hasFile(const std::string& folder, const std::string& name) { return findIn(folder, name).has_value(); }

void checkWritable(const std::string& folder) {
    const std::string dir = withSeparator(folder);
    // Asking for the permission is not enough (a share or a read-only medium may answer yes):
    // the system is asked to make a file.
    std::random_device rd;
    char name[40];
    std::snprintf(name, sizeof name, "irasproba%08x.tmp", static_cast<unsigned>(rd()));
    const std::string probe = dir + name;
    // O_EXCL makes the open fail on an existing name, so the file unlinked below is one made here.
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        // Saved at once, since later calls may overwrite errno. EEXIST only means that the random
        // name is taken and does not count as a refusal.
        const int why = errno;
        if (why != EEXIST)
            throw db::Error(db::ErrorCode::Io, dir, "Az adatállományba a program nem írhat, mert " + db::systemCause(why));
    } else {
        ::close(fd);
        ::unlink(probe.c_str());
    }
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
        std::error_code e2;
        // An entry that cannot be examined puts its error in e2 and is skipped instead of
        // throwing.
        if (!e.is_regular_file(e2)) continue;
        std::string ext = e.path().extension().string();
        // std::tolower is undefined for negative char values, hence the cast to unsigned char.
        for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (ext != ".dbf" && ext != ".fpt" && ext != ".cdx" && ext != ".dbc" && ext != ".dct" && ext != ".dcx")
            continue;
        // AT_EACCESS asks with the effective user and group ids, the ones a real open would use,
        // and the file itself is not opened.
        if (::faccessat(AT_FDCWD, e.path().c_str(), W_OK, AT_EACCESS) != 0) {
            const int why = errno;
            throw db::Error(db::ErrorCode::Io, e.path().string(),
                            "Az adatállományba a program nem írhat, mert " +
                                (why == EACCES || why == EPERM ? std::string("az állomány csak olvasható")
                                                               : db::systemCause(why)));
        }
    }
}

std::vector<std::string> missingIndexFiles(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& f : entryIndexFiles())
        if (!hasFile(folder, f)) out.push_back(f);
    return out;
}

std::vector<std::string> missingFromContainer(const db::Session& s) {
    std::vector<std::string> listed = s.containerTables();
    // Both sides are compared in upper case, so the container's spelling does not matter; the
    // result keeps the spelling and order of containerOrder.
    for (auto& t : listed) t = db::upper(t);
    std::vector<std::string> out;
    for (const auto& t : containerOrder())
        if (std::find(listed.begin(), listed.end(), db::upper(t)) == listed.end()) out.push_back(t);
    return out;
}

}  // namespace store
