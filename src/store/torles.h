// Deleting the data sets of a company: one tax year's folder, or every folder of the company
// together with its row of the company list (the logic of the form `torles`).
#pragma once

#include "db/db.h"

#include <optional>
#include <string>
#include <vector>

namespace store {

// The refusal when a data set to be deleted is open somewhere (another instance inside, or this
// one): nothing is deleted.
inline constexpr const char* kTorlesFoglalt1 = "Az állományokat más felhasználó használja!";
inline constexpr const char* kTorlesFoglalt2 = "Az adatok törlése nem történt meg.";

enum class Torles {
    Deleted,      // "Az adatok törlése sikeresen befejeződött!"
    NoSuchData,   // the year's folder holds no "bforg.dbf": "Nincs ilyen adat!"
    InUse,        // a data set is open somewhere: kTorlesFoglalt1 / kTorlesFoglalt2, nothing deleted
    RowLocked,    // the company's row could not be locked: nothing deleted
    Failed,       // a file or folder could not be deleted: error tells which
};

struct TorlesResult {
    Torles result = Torles::Failed;
    std::optional<db::Error> error;
    std::vector<std::string> folders;   // the folders the deletion concerned
};

// The folder of a year deletion: program folder + code + last two characters of the year field.
std::string torlesFolder(const std::string& pakonyv, const std::string& ckod, const std::string& yearField);

// Deletes the folder of one tax year (every file in it, then the folder).
TorlesResult deleteYear(const std::string& pakonyv, const std::string& ckod, const std::string& yearField);

// Deletes every plain folder of the program folder whose name begins with the company code of the
// company list's current row, then marks that row deleted and moves the list to its first row.
// The current folder of the process is not changed.
TorlesResult deleteCompany(db::Cursor& ceg, const std::string& pakonyv);

}  // namespace store
