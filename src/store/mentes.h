// Backup and restore of company-year data sets through outside archivers: the 15-character marker
// MENTES.PAR that stands beside an archive, the archive's name, the archivers' argument lists, the
// clearing of a backup location and the index files a restore deletes. Plain file work; starting
// the archiver and every question belong to the forms.
#pragma once

#include "db/db.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace store {

inline constexpr const char* kMarkerName = "MENTES.PAR";
inline constexpr int kMarkerLength = 15;
inline constexpr const char* kProgramCode = "DV";

// Where a backup goes: the root of a floppy drive or a folder.
enum class Medium { floppy = 1, folder = 2 };

// The marker of a backup of company ckod (as stored, three characters), tax year year, made on
// day: code, two year digits, "DV", yyyy, then month and day right-aligned in two places each.
std::string markerText(const std::string& ckod, int year, const db::Date& day);

struct Marker {
    std::string ceg;       // positions 1-3; "***" all companies
    std::string ev;        // positions 4-5; "**" all years
    std::string program;   // positions 6-7
    std::string year;      // positions 8-11, the day of the backup
    std::string month;     // 12-13
    std::string day;       // 14-15

    bool allCompanies() const { return ceg == "***"; }
    bool allYears() const { return ev == "**"; }
    bool ours() const { return program == kProgramCode; }
    // "2026. 1. 5." as the questions show the day of the backup.
    std::string dayText() const;
    // The four-digit tax year: two digits above "80" are of the 1900s, the rest (with "80") of
    // the 2000s.
    int taxYear() const;
};

// The first 15 characters of a marker's text (a shorter text is padded with blanks).
Marker parseMarker(std::string_view text);

struct MarkerRead {
    bool present = false;   // the location holds a marker (any letter case)
    bool readable = false;  // and it could be read
    Marker marker;
};
MarkerRead readMarker(const std::string& location);
// Writes the marker as location/MENTES.PAR, replacing an old one; false when it cannot be made
// whole, and then there is none.
bool writeMarker(const std::string& location, const std::string& text);

// The archive name without extension: location/ then the company part and the year part
// ("MIND" for all companies or all years).
std::string archiveName(const std::string& location, const Marker& m);
std::string archiveName(const std::string& location, const std::string& ckod, int year);

// The four archivers by their choice 1 to 4.
struct Archiver {
    int choice;
    const char* program;     // found by the system's search
    const char* extension;   // what the archiver adds to the archive name
    const char* missing;     // the message when it cannot be started
};
const Archiver& archiver(int choice);   // choice outside 1..4: 7-Zip

// Arguments of the backup of the data folder named dataFolderName (relative to the program
// folder, from where the archiver runs) into archive (no extension).
std::vector<std::string> backupArguments(int choice, Medium medium, const std::string& archive,
                                         const std::string& dataFolderName);
// Arguments of the extraction of archive (no extension) into the current folder, overwriting.
std::vector<std::string> restoreArguments(int choice, Medium medium, const std::string& archive);

// Arguments of the archiver's own test of archive (no extension): every file read and checked.
std::vector<std::string> testArguments(int choice, Medium medium, const std::string& archive);

// The archive the restore looks for, when it exists.
std::optional<std::string> findArchive(const std::string& location, const Marker& m, int choice);

// Deletes the files of location that make a backup: "*.arj", "*.rar", "*.7z" and "mentes.par",
// in any letter case. Other files stay. Returns the files that could not be deleted.
std::vector<std::string> clearBackups(const std::string& location);

// The index files whose deletion makes the restored data sets rebuild at their next entry: the
// "bevall.cdx" of each data folder of pakonyv the marker covers (folders that are not hidden and
// that the user may write; names matched without letter case), and for all companies of all years
// the company list's "ceg.cdx" as well. Only files that exist are listed.
std::vector<std::string> restoreIndexFiles(const std::string& pakonyv, const Marker& m);
// Deletes those index files; one whose table another holder has open stays, silently.
void removeIndexFiles(const std::vector<std::string>& files);

// The restore extracts into a scratch folder of the program folder, beside the data sets, and only
// a complete extraction is put in place: a failure at any point leaves every data set as it was.

// Makes an empty scratch folder in pakonyv, first removing those a restore stopped before it put
// anything in place. Throws db::Error naming the program folder when it cannot be made.
std::string makeScratchFolder(const std::string& pakonyv);
void removeScratchFolder(const std::string& scratch);

// The data folders the extraction brought (names, sorted). Empty when the scratch folder holds
// something else than data folders, or not a data folder the marker covers.
std::vector<std::string> extractedDataFolders(const std::string& scratch, const Marker& m);

// Which backup a restore puts in place, and from where: told of a restore that stopped part-way.
struct RestoreOf {
    Marker marker;
    std::string location;
};

// Puts each extracted data folder in the place of the program folder's one, as a whole: the old
// folder and the new change places in one step, so that a stop leaves the one or the other. Files
// and subfolders of the old folder that the backup does not hold (other than index files, which
// the next entry rebuilds, and the engine's scratch and journal files) go over to the new one.
// The old folders end in the scratch folder, which first records what is being put in place: a
// restore stopped part-way (a kill, a failure) is found by stoppedRestores(), and its old folders
// stay until a restore completes (removeRestoreCopies()). Throws db::Error when the record cannot
// be written (nothing changed then) or a folder cannot be put in place (those before it are).
void putInPlace(const std::string& scratch, const std::string& pakonyv, const std::vector<std::string>& folders,
                const RestoreOf& of);

struct StoppedRestore {
    RestoreOf of;
    int folders = 0;    // the data folders it was putting in place
    int restored = 0;   // of them, those in place
};
// The restores of pakonyv that stopped before all their folders were in place. A scratch folder
// whose restore did put every folder in place, and only its removal was stopped, goes.
std::vector<StoppedRestore> stoppedRestores(const std::string& pakonyv);
// After a completed restore: every scratch folder goes, with the data folders that stopped
// restores kept.
void removeRestoreCopies(const std::string& pakonyv);

}  // namespace store
