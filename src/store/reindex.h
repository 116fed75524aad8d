// Rebuilding a data set from its table files: the reindex worker `index`, the deletion of the
// container that comes before it, and the repair of a damaged data set.
#pragma once

#include "db/db.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace store {

// Receives the percentage the progress bar is to show.
using Progress = std::function<void(int percent)>;

struct IndexResult {
    bool completed = false;          // every table re-tagged and the container re-created
    std::string stoppedAt;           // the table that could not be opened exclusively, if any
    std::optional<db::Error> error;  // why the work stopped, for the default error report
    bool cegRetagged = false;        // false: another holder had the company list (or it is missing)
};

// The reindex worker, mode "I", on the data set in folder. The caller has deleted the container (or
// found none); every table and the container of s are closed first and are closed on return.
// Each table is opened exclusively in creation order and its tags are built anew; the first table
// that cannot be opened stops the work (it and the later ones keep their index files, the company
// list is not re-tagged, no container is made). Then the company list of pakonyv is re-tagged when
// it can be had exclusively, and the container is made anew with the tables in container order.
// progress gets 0 after the first table, then six points more at each of thirteen further steps,
// 78 at the end.
IndexResult index(db::Session& s, const std::string& folder, const std::string& pakonyv,
                  const Progress& progress = {});

// Deletes the container of folder when it exists. false when that failed, mostly because another
// holder has it open (the caller then sets `phiba` and tells that others are inside); why is filled.
bool deleteContainer(const std::string& folder, std::optional<db::Error>* why = nullptr);

struct CutTable {
    std::string table;
    uint32_t lost = 0;   // rows its header counted that were not there whole
};

struct RepairResult {
    std::vector<CutTable> cut;       // tables cut short (a copy or a write), cut back to their whole rows
    std::vector<db::Error> errors;   // index or container files that could not be deleted
    IndexResult index;               // completed: the data set is whole again; otherwise stoppedAt and
                                     // error tell the table the repair could not mend
};

// The work of the repair once the user has confirmed it: every table whose file ends before the
// rows its header counts is cut back to its whole rows, the tables are removed from the container
// (every error ignored), every table of s is closed, every index file and every container file of
// the folder is deleted, the tables get the fields of the current layout they lack, and the worker
// runs. A table that cannot be given its fields stops the repair there, as the worker would. Nobody
// is tested for being inside.
RepairResult repair(db::Session& s, const std::string& folder, const std::string& pakonyv,
                    const Progress& progress = {});

}  // namespace store
