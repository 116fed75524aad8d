// The program folder's own tables: the company list `ceg` and the one-row settings `beall`.
#pragma once

#include <string>

namespace store {

// Creates "ceg.dbf" (tags and the sample company's row, aktev = year) and "beall.dbf" (its seed row)
// in the program folder, each only when it is missing. Throws db::Error when a file cannot be made.
void createbe(const std::string& pakonyv, const std::string& pcver, int year);

// Drops and re-creates the company list's tags as at creation. Throws db::Error, InUse when another
// holder has the list open.
void retagCeg(const std::string& pakonyv);

// Adds `figyel` (set true) and `novel` (set 1) to a settings table of an older release that lacks
// them. false when the table cannot be had exclusively; nothing changes then.
bool upgradeBeall(const std::string& pakonyv);

}  // namespace store
