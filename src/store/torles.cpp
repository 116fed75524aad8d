/*
 * Deletes whole data-set folders in two passes. Both entry points work out a list of folders and
 * hand it to removeAll, which first probes every folder by opening its tables exclusively and only
 * then removes files, so one open table stops the deletion before anything is lost. For a company,
 * the row of the list is locked before the first file goes and is marked deleted only after all
 * folders are gone.
 */
#include "store/torles.h"

#include "store/folders.h"
#include "store/schema.h"

#include <filesystem>

namespace store {

namespace fs = std::filesystem;

namespace {

// The cast to unsigned char matters: tolower is undefined for negative values, which accented
// characters give where char is signed.
std::string lower(std::string s) {
    for (auto& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
}

// Takes the full list before the caller removes anything, so the folder does not change while it
// is walked. Real subfolders are left out; a link to a folder counts as a file, so the link itself
// is removed and not what it points to.
std::vector<fs::path> filesOf(const std::string& folder) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(folder)) {
        std::error_code ec;
        if (!e.is_directory(ec) || e.is_symlink(ec)) out.push_back(e.path());
    }
    return out;
}

// Whether any holder has the container or a table of folder open. Files we cannot read as tables
// do not keep a data set alive: a damaged data set must stay deletable.
bool inUse(const std::string& folder, std::optional<db::Error>& why) {
    db::Session probe;
    try {
        for (const auto& p : filesOf(folder)) {
            const std::string ext = lower(p.extension().string());
            try {
                if (ext == ".dbc") {
                    probe.openContainer(p.string(), db::OpenMode::Exclusive);
                    probe.closeContainer();
                } else if (ext == ".dbf") {
                    probe.open(p.string(), db::OpenMode::Exclusive, "probe");
                    probe.close("probe");
                }
            } catch (const db::Error& e) {
                // Only these two codes mean that somebody holds the file; any other error passes
                // on to the next file.
                if (e.code() == db::ErrorCode::InUse || e.code() == db::ErrorCode::LockRefused) {
                    why = e;
                    return true;
                }
            }
        }
    } catch (const fs::filesystem_error& e) {
        // A folder that cannot be listed also counts as in use, with the cause in why, so nothing
        // is deleted.
        why = db::Error(db::ErrorCode::Io, folder, "A mappa nem olvasható, mert " + db::systemCause(e.code().value()));
        return true;
    }
    return false;
}

// Every file of the folder (tables through the engine, which refuses what somebody holds), then
// the folder itself.
void removeFolder(const std::string& folder) {
    std::error_code ec;
    for (const auto& p : filesOf(folder)) {
        const std::string ext = lower(p.extension().string());
        // The list dates from before the first removal, so a file may be gone when its turn comes.
        if (ext == ".dbc" && fs::exists(p, ec)) db::removeContainer(p.string());
        else if (ext == ".dbf" && fs::exists(p, ec)) db::removeTable(p.string());
    }
    // Lists the folder again for what is left, such as files with other extensions. A false from
    // remove without an error code means the file had already gone, which is no failure.
    for (const auto& p : filesOf(folder)) {
        if (!fs::remove(p, ec) && ec)
            throw db::Error(db::ErrorCode::Io, p.string(), "A fájl nem törölhető, mert " + db::systemCause(ec.value()));
    }
    // Removes only an empty folder: a subfolder inside, which filesOf skips, makes this throw
    // after the files have gone.
    if (!fs::remove(folder, ec) || ec)
        throw db::Error(db::ErrorCode::Io, folder,
                        "A mappa nem törölhető" + (ec ? ", mert " + db::systemCause(ec.value()) : std::string()));
}

TorlesResult removeAll(const std::vector<std::string>& folders) {
    TorlesResult r;
    r.folders = folders;
    for (const auto& f : folders)
        if (inUse(f, r.error)) {
            r.result = Torles::InUse;
            return r;
        }
    // A failure here stops at once and restores nothing: folders earlier in the list are already
    // gone.
    try {
        for (const auto& f : folders) removeFolder(f);
    } catch (const db::Error& e) {
        r.error = e;
        r.result = Torles::Failed;
        return r;
    } catch (const fs::filesystem_error& e) {
        r.error = db::Error(db::ErrorCode::Io, e.path1().string(), "A törlés nem sikerült, mert " + db::systemCause(e.code().value()));
        r.result = Torles::Failed;
        return r;
    }
    r.result = Torles::Deleted;
    return r;
}

std::string lastTwo(const std::string& s) { return s.size() <= 2 ? s : s.substr(s.size() - 2); }

}  // namespace

// The code follows pakonyv directly, so pakonyv must already end in a separator. Code "012" and
// year "2023" name the folder "01223".
std::string torlesFolder(const std::string& pakonyv, const std::string& ckod, const std::string& yearField) {
    return withSeparator(pakonyv + ckod + lastTwo(yearField));
}

TorlesResult deleteYear(const std::string& pakonyv, const std::string& ckod, const std::string& yearField) {
    TorlesResult r;
    const std::string two = lastTwo(yearField);
    // Whatever the fields hold, they name a folder beside the others, never one elsewhere.
    const std::string name = ckod + two;
    const bool plainName = name.find_first_of("/\\:") == std::string::npos && name.find('\0') == std::string::npos &&
                           name != "." && name != "..";
    const std::string folder = torlesFolder(pakonyv, ckod, two);
    std::error_code ec;
    // The path ends in a separator, so parent_path gives the folder itself without it, and the
    // test sees a link rather than its target.
    if (!plainName || fs::is_symlink(fs::path(folder).parent_path(), ec) || !hasFile(folder, "bforg.dbf")) {
        r.result = Torles::NoSuchData;
        return r;
    }
    return removeAll({folder});
}

TorlesResult deleteCompany(db::Cursor& ceg, const std::string& pakonyv) {
    TorlesResult r;
    if (ceg.eof() || ceg.recno() == 0)
        throw db::Error(db::ErrorCode::BadArgument, ceg.path(), "A cégjegyzék nem áll cégen");
    std::string code = ceg.text("ckod");
    // Pads or cuts the code to exactly three characters, so that "1" becomes "1" and two blanks
    // and cannot match the folder "10123".
    code.resize(3, ' ');
    const std::string dir = withSeparator(pakonyv);

    std::vector<std::string> folders;
    try {
        for (const auto& e : fs::directory_iterator(dir)) {
            std::error_code ec;
            if (e.is_symlink(ec) || !e.is_directory(ec)) continue;
            const std::string name = e.path().filename().string();
            // Whatever follows the three characters is not looked at: "012" takes "01223" and
            // "01224" alike.
            if (name.compare(0, 3, code) == 0 && name.size() >= 3) folders.push_back(withSeparator(e.path().string()));
        }
    } catch (const fs::filesystem_error& e) {
        r.error = db::Error(db::ErrorCode::Io, dir, "A programmappa nem olvasható, mert " + db::systemCause(e.code().value()));
        r.result = Torles::Failed;
        return r;
    }

    const uint32_t rec = ceg.recno();
    if (!ceg.lockRecord()) {
        r.folders = folders;
        r.result = Torles::RowLocked;
        return r;
    }
    // With no folders found this still gives Deleted, so a company without data loses its row too.
    r = removeAll(folders);
    if (r.result == Torles::Deleted) {
        try {
            ceg.go(rec);
            ceg.deleteRecord();
        } catch (const db::Error& e) {
            // The folders are already gone here; only the row remains.
            r.error = e;
            r.result = Torles::Failed;
        }
    }
    ceg.unlock(rec);
    ceg.goTop();
    return r;
}

}  // namespace store
