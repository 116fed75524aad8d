/*
 * Names, marks, finds and clears backups, builds the archivers' command lines, and puts an
 * extracted backup in the place of the live data. A fixed-width marker says which company and year
 * a backup covers, and archive names and folder patterns are derived from it. A restore goes
 * through makeScratchFolder, extractedDataFolders and putInPlace in that order. putInPlace writes
 * a record into the scratch folder before it moves the first data folder, and stoppedRestores
 * later compares that record with the live folders to tell a finished restore from an interrupted
 * one. Scratch folders without a record are disposable, those with one may hold the user's former
 * data.
 */
#include "store/mentes.h"

#include "store/folders.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <cerrno>
#include <cstdio>
#include <random>
#include <sstream>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace store {

namespace fs = std::filesystem;

namespace {

// The cast to unsigned char is needed because tolower is undefined for negative values, which
// accented letters can have as plain char.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Strips spaces only, not tabs or line ends; a text of nothing but spaces becomes empty.
std::string trimmed(const std::string& s) {
    const auto b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// Pads with spaces, not zeros: 3 in width 2 gives " 3". A number wider than the field is not cut
// and would shift whatever follows it.
std::string rightAligned(int n, std::size_t width) {
    std::string s = std::to_string(n);
    if (s.size() < width) s.insert(0, width - s.size(), ' ');
    return s;
}

std::string twoYearDigits(int year) {
    return year4(year).substr(2, 2);
}

std::string companyPart(const Marker& m) {
    return m.allCompanies() ? "MIND" : trimmed(m.ceg);
}

std::string yearPart(const Marker& m) {
    return m.allYears() ? "MIND" : m.ev;
}

std::string joined(const std::string& location, const std::string& name) {
    return withSeparator(location) + name;
}

// A DOS-style pattern with '?' for any one character and an optional ".*" at its end (nothing,
// or a point with anything after it), compared without letter case.
bool matches(const std::string& name, const std::string& stem) {
    const std::string n = lower(name), p = lower(stem);
    if (n.size() < p.size()) return false;
    for (std::size_t i = 0; i < p.size(); ++i)
        if (p[i] != '?' && p[i] != n[i]) return false;
    return n.size() == p.size() || n[p.size()] == '.';
}

// Must stay in lower case: isScratch lowers the folder's name and compares it with this text as it
// stands. With the twelve digits a scratch name is 19 characters long.
constexpr const char* kScratchPrefix = "visszat";
// In a scratch folder whose data folders are being put in place: the marker, the location, then
// one line per data folder with the identity (device, inode) of its restored copy.
constexpr const char* kRecordName = "visszatoltes.txt";

// The restore's scratch folders: the prefix and twelve hexadecimal digits.
bool isScratch(const std::string& name) {
    const std::string n = lower(name);
    if (n.size() != std::string(kScratchPrefix).size() + 12 || n.rfind(kScratchPrefix, 0) != 0) return false;
    return std::all_of(n.begin() + static_cast<long>(std::string(kScratchPrefix).size()), n.end(),
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

db::Error systemError(const std::string& path, const std::string& what, int error) {
    return db::Error(db::ErrorCode::Io, path, what + ", mert " + db::systemCause(error));
}

// The new folder takes the place of the live one, and the old one ends where the new one was: in
// one step where the file system can exchange two names. Elsewhere in three, the old folder set
// aside under its own name with ".regi" meanwhile, where a stop would leave it whole.
bool exchange(const std::string& fresh, const std::string& live) {
#ifdef RENAME_EXCHANGE
    if (::renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, live.c_str(), RENAME_EXCHANGE) == 0) return true;
    // These two codes say that the kernel or the file system cannot exchange names, so the three
    // steps below are tried. Any other error is a real failure and is left in errno for the
    // caller's message.
    if (errno != EINVAL && errno != ENOSYS) return false;
#endif
    const std::string aside = live + ".regi";
    if (::rename(live.c_str(), aside.c_str()) != 0) return false;
    if (::rename(fresh.c_str(), live.c_str()) != 0) {
        // Putting the old folder back may itself change errno, so the cause of the failed rename
        // is saved first and restored for the caller.
        const int why = errno;
        ::rename(aside.c_str(), live.c_str());
        errno = why;
        return false;
    }
    // The new folder is already live here, so a failure to move the old one into the scratch
    // folder does not undo the restore; the old one is deleted instead and the result is still
    // success.
    if (::rename(aside.c_str(), fresh.c_str()) != 0) {
        std::error_code ec;
        fs::remove_all(aside, ec);
    }
    return true;
}

}  // namespace

// Builds the fixed-width text that parseMarker cuts up again by position, so the widths must agree
// in both. Code "AB" saved on 9 March 2008 starts with "AB " and ends with "2008 3 9"; longer
// codes are cut to three characters.
std::string markerText(const std::string& ckod, int year, const db::Date& day) {
    std::string code = ckod.substr(0, 3);
    code.resize(3, ' ');
    return code + twoYearDigits(year) + kProgramCode + rightAligned(day.year, 4) + rightAligned(day.month, 2) +
           rightAligned(day.day, 2);
}

// The blanks of the fixed-width fields stay in, so 9 March 2008 reads "2008. 3. 9.".
std::string Marker::dayText() const {
    return year + "." + month + "." + day + ".";
}

// Two digits above "80" belong to the 1900s and the rest to the 2000s: "81" gives 1981, "80" gives
// 2080, "07" gives 2007. Anything but two digits gives 0, so it equals no real year.
int Marker::taxYear() const {
    if (ev.size() != 2 || !std::isdigit(static_cast<unsigned char>(ev[0])) ||
        !std::isdigit(static_cast<unsigned char>(ev[1])))
        return 0;
    return std::stoi((ev > "80" ? "19" : "20") + ev);
}

Marker parseMarker(std::string_view text) {
    std::string t(text.substr(0, kMarkerLength));
    // Short text is filled with blanks, so the cuts below never start past the end and a truncated
    // marker gives blank fields instead of an exception.
    t.resize(kMarkerLength, ' ');
    return Marker{t.substr(0, 3), t.substr(3, 2), t.substr(5, 2), t.substr(7, 4), t.substr(11, 2), t.substr(13, 2)};
}

// Has three outcomes: not present, present but not readable, and readable with the marker filled
// in. Callers must test the two flags in that order before they use the marker.
MarkerRead readMarker(const std::string& location) {
    MarkerRead r;
    const auto found = findIn(location, kMarkerName);
    if (!found) return r;
    r.present = true;
    std::ifstream in(*found, std::ios::binary);
    if (!in) return r;
    std::string text(kMarkerLength, '\0');
    in.read(text.data(), kMarkerLength);
    // A file shorter than the marker sets only the end and fail bits, so it still counts as
    // readable; gcount then keeps just the bytes that really came.
    if (in.bad()) return r;
    text.resize(static_cast<std::size_t>(in.gcount()));
    r.readable = true;
    r.marker = parseMarker(text);
    return r;
}

bool writeMarker(const std::string& location, const std::string& text) {
    // The old marker may be there in other letter case, and on a case-sensitive file system it
    // would survive beside the new one.
    if (const auto old = findIn(location, kMarkerName)) {
        std::error_code ec;
        fs::remove(*old, ec);
    }
    const std::string path = joined(location, kMarkerName);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closing flushes the buffer, so a full disk may show only now; testing before the close would
    // miss it.
    out.close();
    if (!out.fail()) return true;
    // A marker the disk had no room for would claim a backup that is not there.
    std::error_code ec;
    fs::remove(path, ec);
    return false;
}

// The name carries no extension, which findArchive and some of the argument lists add. Company "AB
// " and year "07" give "AB07", every company gives "MIND07", and every company and year gives
// "MINDMIND".
std::string archiveName(const std::string& location, const Marker& m) {
    return joined(location, companyPart(m) + yearPart(m));
}

// Makes the same name as the marker's version does for a single company and year, for use before
// there is a marker. The two must stay in step, or a restore would not find the backup.
std::string archiveName(const std::string& location, const std::string& ckod, int year) {
    return joined(location, trimmed(ckod) + twoYearDigits(year));
}

const Archiver& archiver(int choice) {
    static const Archiver all[] = {
        {1, "arj", ".arj", "A \"arj.exe\" program nem található!"},
        {2, "rar", ".rar", "A \"WinRar.exe\" program nem található!"},
        {3, "rar", ".rar", "A \"WinRar95.exe\" program nem található!"},
        {4, "7za", ".7z", "A \"7za.exe\" program nem található!"},
    };
    // A choice outside 1 to 4 falls back to 4. The table is static, so the returned reference
    // stays valid for the whole run.
    return all[(choice >= 1 && choice <= 4 ? choice : 4) - 1];
}

// The argument order is command, switches, archive, then the file patterns, each prefixed with the
// data folder's name. The switch works on the choice archiver() settled on, so an unknown choice
// takes the same branch as 4. The medium changes the arguments of choices 1 to 3 only.
std::vector<std::string> backupArguments(int choice, Medium medium, const std::string& archive,
                                         const std::string& dataFolderName) {
    const bool floppy = medium == Medium::floppy;
    std::vector<std::string> args;
    switch (archiver(choice).choice) {
    case 1:
        args = {"a", "-i", "-xfoxuser.*"};
        if (floppy) args.push_back("-vva");
        break;
    case 2:
    case 3:
        args = {"a"};
        if (floppy) args.push_back("-v");
        args.push_back("-xfoxuser.*");
        break;
    default:
        args = {"a"};
        break;
    }
    args.push_back(archive);
    const std::string folder = withSeparator(dataFolderName);
    for (const char* pattern : {"*.dbf", "*.fpt", "dbbev.*"})
        args.push_back(folder + pattern);
    return args;
}

// "x" extracts with the stored folder paths, which the later check of the data folders relies on,
// and "-y" answers the archiver's questions so that it does not wait for input. Only choice 4 gets
// the extension spelled out.
std::vector<std::string> restoreArguments(int choice, Medium medium, const std::string& archive) {
    const Archiver& a = archiver(choice);
    switch (a.choice) {
    case 1:
        if (medium == Medium::floppy) return {"x", "-i", "-v", "-y", archive};
        return {"x", "-i", "-y", archive};
    case 2:
    case 3:
        return {"x", "-y", archive};
    default:
        return {"x", "-y", archive + a.extension};
    }
}

// Names the archive just as restoreArguments does, so the file tested is the file extracted
// afterwards.
std::vector<std::string> testArguments(int choice, Medium medium, const std::string& archive) {
    const Archiver& a = archiver(choice);
    switch (a.choice) {
    case 1:
        if (medium == Medium::floppy) return {"t", "-v", "-y", archive};
        return {"t", "-y", archive};
    case 2:
    case 3:
        return {"t", archive};
    default:
        return {"t", archive + a.extension};
    }
}

std::optional<std::string> findArchive(const std::string& location, const Marker& m, int choice) {
    return db::findFile(archiveName(location, m) + archiver(choice).extension);
}

// Deletes every archive of the three kinds lying directly in location, whatever its name, along
// with the marker; subfolders are not entered. Callers must be sure that the location is meant for
// backups. A location that cannot be opened gives an empty list, the same as full success.
std::vector<std::string> clearBackups(const std::string& location) {
    std::vector<std::string> failed;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(location, ec)) {
        std::error_code e2;
        if (!entry.is_regular_file(e2)) continue;
        const std::string name = lower(entry.path().filename().string());
        const std::string ext = lower(entry.path().extension().string());
        if (ext == ".arj" || ext == ".rar" || ext == ".7z" || name == "mentes.par") {
            // remove gives false for a file that is already gone, so that is listed as failed too.
            if (!fs::remove(entry.path(), e2) || e2) failed.push_back(entry.path().string());
        }
    }
    return failed;
}

namespace {

// The data folders a backup covers, as a pattern of their names; empty for every folder.
std::string folderPattern(const Marker& m) {
    if (!m.allCompanies() && !m.allYears()) return m.ceg + m.ev;
    if (!m.allCompanies()) return m.ceg + "??";
    if (!m.allYears()) return "???" + m.ev;
    return {};
}

}  // namespace

std::vector<std::string> restoreIndexFiles(const std::string& pakonyv, const Marker& m) {
    const std::string stem = folderPattern(m);
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(pakonyv, ec)) {
        std::error_code e2;
        if (!entry.is_directory(e2)) continue;
        const std::string name = entry.path().filename().string();
        // Hidden folders and folders the user cannot write to are passed over, as an index could
        // not be deleted there.
        if (name.empty() || name[0] == '.' || ::access(entry.path().c_str(), W_OK) != 0) continue;
        if (!stem.empty() && !matches(name, stem)) continue;
        if (const auto cdx = findIn(entry.path().string(), "bevall.cdx")) out.push_back(*cdx);
    }
    std::sort(out.begin(), out.end());
    // The company list's index is added only for a backup of everything, and after the sort, so it
    // is always last.
    if (m.allCompanies() && m.allYears())
        if (const auto ceg = findIn(pakonyv, "ceg.cdx")) out.push_back(*ceg);
    return out;
}

void removeIndexFiles(const std::vector<std::string>& files) {
    for (const std::string& cdx : files) {
        const fs::path table = fs::path(cdx).replace_extension(".dbf");
        try {
            // With its table present the index is removed through the engine; an index left
            // without a table is simply deleted as a file. The try stands inside the loop, so one
            // index that cannot be removed does not keep the rest.
            if (db::findFile(table.string()))
                db::removeIndex(table.string());
            else
                fs::remove(cdx);
        } catch (const std::exception&) {
            // An index its table's holder keeps stays; the engine rebuilds a stale index on open.
        }
    }
}

namespace {

// The scratch folders of pakonyv.
std::vector<fs::path> scratchFolders(const std::string& pakonyv) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(withSeparator(pakonyv), ec)) {
        std::error_code e2;
        // Symbolic links are left out, since the result is handed to code that deletes whole
        // folders.
        if (e.is_directory(e2) && !e.is_symlink(e2) && isScratch(e.path().filename().string())) out.push_back(e.path());
    }
    return out;
}

// A rename within a file system keeps device and inode, so a folder can be recognised after it has
// moved from the scratch folder to the live place, and changes to the files inside it do not
// matter.
struct Identity {
    unsigned long long dev = 0, ino = 0;
    bool operator==(const Identity&) const = default;
};

std::optional<Identity> identityOf(const std::string& path) {
    struct stat st {};
    // On failure errno still holds the cause, which putInPlace uses in its message.
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return Identity{static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)};
}

struct Record {
    RestoreOf of;
    std::vector<std::pair<std::string, Identity>> folders;
};

std::optional<Record> readRecord(const fs::path& scratch) {
    std::ifstream in(scratch / kRecordName, std::ios::binary);
    if (!in) return std::nullopt;
    Record r;
    std::string marker, line;
    // Without both the marker and the location line the record counts as absent.
    if (!std::getline(in, marker) || !std::getline(in, r.of.location)) return std::nullopt;
    r.of.marker = parseMarker(marker);
    while (std::getline(in, line)) {
        std::istringstream row(line);
        std::string name;
        Identity id;
        if (row >> name >> id.dev >> id.ino) r.folders.push_back({name, id});
    }
    return r;
}

}  // namespace

std::string makeScratchFolder(const std::string& pakonyv) {
    const std::string dir = withSeparator(pakonyv);
    for (const fs::path& p : scratchFolders(pakonyv)) {
        std::error_code ec;
        // A leftover without a record never began to replace live data, so it can go. One with a
        // record may hold folders taken out of their place and is kept.
        if (!fs::exists(p / kRecordName, ec)) fs::remove_all(p, ec);
    }
    std::random_device rd;
    for (int attempt = 0; attempt < 16; ++attempt) {
        char name[32];
        std::snprintf(name, sizeof name, "%s%06x%06x", kScratchPrefix, rd() & 0xFFFFFFu, rd() & 0xFFFFFFu);
        const std::string scratch = dir + name;
        // mkdir is itself the test for a free name, so two programs cannot end up with the same
        // folder. A name already taken leads to another draw, up to 16 times; any other error ends
        // the attempts at once.
        if (::mkdir(scratch.c_str(), 0777) == 0) return withSeparator(scratch);
        if (errno != EEXIST) throw systemError(dir, "A visszatöltés munkamappája nem hozható létre", errno);
    }
    throw systemError(dir, "A visszatöltés munkamappája nem hozható létre", EEXIST);
}

// Errors are ignored; a folder that stays behind without a record is cleared by the next
// makeScratchFolder.
void removeScratchFolder(const std::string& scratch) {
    std::error_code ec;
    fs::remove_all(scratch, ec);
}

// All or nothing: a stray file, a link, a name not five characters long or a folder the marker
// does not cover empties the whole result, so nothing from an unexpected archive reaches the live
// data.
std::vector<std::string> extractedDataFolders(const std::string& scratch, const Marker& m) {
    const std::string stem = folderPattern(m);
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(scratch, ec)) {
        std::error_code e2;
        const std::string name = e.path().filename().string();
        if (!e.is_directory(e2) || e.is_symlink(e2) || name.size() != 5 || (!stem.empty() && !matches(name, stem))) return {};
        out.push_back(name);
    }
    if (ec) return {};
    std::sort(out.begin(), out.end());
    return out;
}

void putInPlace(const std::string& scratch, const std::string& pakonyv, const std::vector<std::string>& folders,
                const RestoreOf& of) {
    const std::string dir = withSeparator(pakonyv);
    {
        const std::string record = withSeparator(scratch) + kRecordName;
        std::ofstream out(record, std::ios::binary | std::ios::trunc);
        out << std::string(of.marker.ceg + of.marker.ev + of.marker.program + of.marker.year + of.marker.month +
                           of.marker.day)
            << '\n'
            << of.location << '\n';
        for (const std::string& name : folders) {
            // Taken while the copies still lie in the scratch folder; after the moves there would
            // be no telling which folders are the restored ones.
            const std::optional<Identity> id = identityOf(withSeparator(scratch) + name);
            if (!id) throw systemError(scratch, "A visszatöltött adatok nem tehetők a helyükre", errno);
            out << name << ' ' << id->dev << ' ' << id->ino << '\n';
        }
        // The record must be complete before the first folder moves, since an interruption after
        // that can be recognised only from it.
        out.close();
        if (out.fail()) {
            const int why = errno;
            std::error_code ec;
            // With the record gone, stoppedRestores reports nothing and the caller deletes the
            // scratch folder, which is right because no live folder has changed yet.
            fs::remove(record, ec);
            // Stream failures need not set errno, so a general input/output error stands in for a
            // zero.
            throw systemError(pakonyv, "A visszatöltés nem kezdhető el", why ? why : EIO);
        }
    }
    for (const std::string& name : folders) {
        const std::string fresh = withSeparator(scratch) + name;
        // The data folder as the program folder has it, whatever the letter case.
        const std::string live = findIn(dir, name).value_or(dir + name);
        std::error_code ec;
        // A data set the program folder does not have yet needs no merging and is just moved in.
        if (!fs::is_directory(live, ec)) {
            if (::rename(fresh.c_str(), live.c_str()) != 0)
                throw systemError(live, "A visszatöltött adatok nem tehetők a helyükre", errno);
            continue;
        }
        std::set<std::string> restored;
        // Names are kept in lower case so that a live "BEVALL.DBF" is not carried in beside a
        // restored "bevall.dbf".
        for (const auto& e : fs::directory_iterator(fresh, ec)) restored.insert(lower(e.path().filename().string()));
        for (const auto& e : fs::directory_iterator(live, ec)) {
            std::error_code e2;
            const std::string file = e.path().filename().string();
            const std::string ext = lower(e.path().extension().string());
            // Files the backup brings win over the live ones, and the live index, .jnl and .tmp
            // files are not carried over, as they go with the tables being replaced. Everything
            // else in the live folder is added to the new one.
            if (restored.count(lower(file)) ||
                (e.is_regular_file(e2) && (ext == ".cdx" || ext == ".jnl" || ext == ".tmp")))
                continue;
            // Linked, not moved: until the exchange the live folder keeps every file it had.
            const fs::path to = fs::path(fresh) / file;
            const auto how = fs::copy_options::recursive | fs::copy_options::copy_symlinks;
            // Hard links take no extra room for the data, but not every file system has them, so a
            // failure is followed by a real copy. What the failed try left is removed first,
            // because copy does not overwrite existing files by default.
            fs::copy(e.path(), to, how | fs::copy_options::create_hard_links, e2);
            if (e2) {
                fs::remove_all(to, e2);
                fs::copy(e.path(), to, how, e2);
            }
            if (e2) throw systemError(live, "A visszatöltött adatok nem tehetők a helyükre", e2.value());
        }
        // The former folder now lies in the scratch folder under the same name. A throw here
        // leaves the folders already exchanged as restored; the record shows how far the work got.
        if (!exchange(fresh, live))
            throw systemError(live, "A visszatöltött adatok nem tehetők a helyükre", errno);
    }
}

// Counts for each recorded restore how many live folders are the very ones it extracted. With 2 of
// 5 matching it is reported as stopped; with all 5 matching only the clean-up was missed, and the
// scratch folder is deleted here, so this call can change the disk.
std::vector<StoppedRestore> stoppedRestores(const std::string& pakonyv) {
    const std::string dir = withSeparator(pakonyv);
    std::vector<StoppedRestore> out;
    for (const fs::path& p : scratchFolders(pakonyv)) {
        const std::optional<Record> r = readRecord(p);
        if (!r) continue;
        StoppedRestore s{r->of, static_cast<int>(r->folders.size()), 0};
        for (const auto& [name, id] : r->folders) {
            const std::optional<std::string> live = findIn(dir, name);
            if (live && identityOf(*live) == id) ++s.restored;
        }
        if (s.restored < s.folders) {
            out.push_back(std::move(s));
        } else {
            std::error_code ec;
            fs::remove_all(p, ec);
        }
    }
    return out;
}

// Makes no difference between finished and stopped restores, so former data kept in any scratch
// folder is gone afterwards.
void removeRestoreCopies(const std::string& pakonyv) {
    for (const fs::path& p : scratchFolders(pakonyv)) {
        std::error_code ec;
        fs::remove_all(p, ec);
    }
}

}  // namespace store
