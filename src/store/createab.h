// Creation of a company-year's complete, empty data set.
#pragma once

#include "db/db.h"

#include <string>

namespace store {

// Creates in folder the container, the state table `cegall2` (seed row pcver, 0, today; outside the
// container) and the fourteen tables with their tags and seeds, each added to the container. Files
// of the same names are overwritten. Every table of s is closed first; on return the container of
// the new data set is open, shared, in s. Throws db::Error when a file cannot be made.
void createab(db::Session& s, const std::string& folder, const std::string& pcver, const db::Date& today);

}  // namespace store
