// Data sets as older releases left them, for the conversion's tests.
#pragma once

#include <string>

namespace storetest {

// Writes in folder a complete data set of data version "102", "103" or "113": container, `cegall2`
// stamped with that version, and the fourteen tables with the fields that existed then (the ones
// added by later versions missing, `nyment` and `bevment` as wide as they were), each with the tags
// its fields allow. The tables are empty but for the `kodok` row.
void writeOldDataSet(const std::string& folder, const std::string& version);

}  // namespace storetest
