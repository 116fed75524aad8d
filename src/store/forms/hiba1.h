// The handler in force while the container of a data set is deleted before a reindex.
#pragma once

#include <exception>
#include <string>

namespace store::forms {

inline constexpr const char* kHiba1Line1 = "Az állományokat más felhasználó használja!";
inline constexpr const char* kHiba1Line2 = "Az adatok rendezése nem történt meg.";

// Sets phiba and tells that other users are inside.
void hiba1(const std::exception& error);

// Deletes the container of folder, when there is one, with hiba1 in force; the default report is
// back in force afterwards. false when it failed (phiba is then set and the message shown). The
// caller clears phiba before.
bool deleteContainerUnderHiba1(const std::string& folder);

}  // namespace store::forms
