// Bringing a data set of an older data version up to the current layout (`konvert`).
#pragma once

#include "db/db.h"
#include "store/reindex.h"

#include <optional>
#include <string>

namespace store {

struct KonvertResult {
    bool pvissza = false;            // the data set now carries pcver
    std::optional<db::Error> error;  // why it failed (with phiba: why the container stayed)
    std::string failedTable;         // a table of a step that could not be changed
    bool phiba = false;              // the container could not be deleted before the reindex
    bool reindexRan = false;
    IndexResult index;               // the reindex that followed, when it ran
};

// The conversion of the data set in folder. Every table and the container of s are closed, then the
// container is opened exclusively (it fails while anybody else is inside) and `cegall2` read; every
// step whose code is higher than `cverzio` runs in order, each on its table opened exclusively;
// `cverzio` becomes pcver. Then the container is deleted and the worker runs (progress is its).
//
// A step whose table cannot be opened or changed stops the conversion without success: the version
// is not stamped, so the next entry runs the steps again once the table is sound. Each field is
// added by itself when the table lacks it, so a conversion killed between two fields of a step is
// completed by the next one. Success does not depend on the reindex: phiba tells that others were
// inside.
KonvertResult konvert(db::Session& s, const std::string& folder, const std::string& pakonyv, const std::string& pcver,
                      const Progress& progress = {});

// Adds every field that a step above version (three-character text; "" for every step) gives its
// table and the table lacks, one field at a time, and widens the paths; each table is opened
// exclusively in s and closed again. Throws db::Error; failedTable then names the step's table.
void addMissingFields(db::Session& s, const std::string& folder, const std::string& version,
                      std::string* failedTable = nullptr);

// Whether a data set of version cverzio needs the conversion: lower than pcver as three-character text.
bool needsConversion(const std::string& cverzio, const std::string& pcver);

}  // namespace store
