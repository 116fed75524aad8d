// What the fuzz target does with one input: the table is opened through the public API and
// every read path, one change and a reopen are run. Damage may end any step with a db::Error;
// a promise the engine breaks otherwise (a wrong answer, a lost value) stops the process with
// a message, as a crash would.
#pragma once

#include "fuzz_input.h"

#include <string>

namespace fuzzex {

// Empties folder and writes the parts into it; returns the table's path.
std::string writeFiles(const std::string& folder, const fuzzin::Parts& p);

void exercise(const std::string& tablePath, uint8_t options);

[[noreturn]] void finding(const std::string& what);

}  // namespace fuzzex
