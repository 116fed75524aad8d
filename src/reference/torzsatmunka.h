// The work behind the take-over forms: whole reference tables of the open company-year replaced
// from another data set, one table at a time, each opened exclusively just before it is emptied.
// There is no transaction: a run that stops leaves the tables replaced so far replaced.
#pragma once

#include <QString>

#include <string>
#include <vector>

namespace db {
class Cursor;
class Session;
}

namespace reference {

struct TakeOverTable {
    const char* table;
    QString busyLine;            // second line of the question when somebody else holds it
    bool dropsLooseLinks = false;  // after filling: links to missing clients or frequencies go
};

// The groups of the take-over form, in the order in which they run.
enum class Group { bevall, adonem, unnep, ugyfel, ugyint };
inline constexpr Group kGroups[] = {Group::bevall, Group::adonem, Group::unnep, Group::ugyfel, Group::ugyint};
const std::vector<TakeOverTable>& groupTables(Group group);
// The six tables offered from the sample company after a creation.
const std::vector<TakeOverTable>& sampleTables();

inline const QString kSample = QStringLiteral("999");
inline const QString kSajat = QStringLiteral("Saját magától nem tud adatot átvenni!");
inline const QString kSiker = QStringLiteral("Az adatok átvétele sikeresen befejeződött!");
inline const QString kKizarolagos = QStringLiteral("Ehhez a művelethez az állományok kizárólagos használata szüséges!");

// Whether a company-year data set stands in the folder: its container's memo file is there.
bool hasDataSet(const std::string& folder);
// "A 001 kódú ügyfélnek nincs adata 2025 évben!"
QString noDataLine(const QString& ckod, int year);

// Opens a table exclusively under alias. When somebody else holds it, asks whether to go on
// (kKizarolagos / busyLine / "Folytatás?"); "Igen" tries once more. nullptr when it could not be
// opened: refused, or another failure that the default error report has told.
db::Cursor* openAlone(db::Session& s, const std::string& path, const std::string& alias, const QString& busyLine);

// Replaces the tables of the target folder, in order, with the visible rows of the same tables of
// the source folder. Every source table is read whole before any target is emptied, so a source
// that cannot be read takes nothing over and says so ("Az adatok nem változtak."); then each
// target is opened exclusively, emptied and filled in turn. false at the first that stops the run.
bool replaceTables(db::Session& s, const std::string& target, const std::string& source,
                   const std::vector<TakeOverTable>& tables);
// Deletes the rows of ugyak (a table open exclusively) whose client is not in ugyfel or whose
// frequency is not in gyak of folder. Returns how many went.
int dropLooseLinks(db::Session& s, db::Cursor& ugyak, const std::string& folder);

// The end of a completed run: every table closed and the container opened again; when that
// fails the program ends (false). Otherwise success is said.
bool finishTakeOver(db::Session& s);

}  // namespace reference
