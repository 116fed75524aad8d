// The company-year data set and the two program-level tables, as data: every table with its
// fields in order, its tags with their keys and its seed row. Creation, reindex, conversion and
// the tests all read this one description.
#pragma once

#include "db/db.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace store {

using Row = std::vector<std::pair<std::string, db::Value>>;

struct TableDef {
    std::string name;
    std::vector<db::FieldDef> fields;
    std::vector<db::TagDef> tags;   // in the order they are built
    Row seed;                       // the one row a new table gets; empty: none
};

inline constexpr const char* kContainer = "dbbev";

// The fourteen tables of the container, in creation order (also the reindex worker's order).
const std::vector<TableDef>& dataSetTables();
// One of the fourteen, or cegall2, ceg, beall; nullptr for any other name (matched without case).
const TableDef* findTable(std::string_view name);
const TableDef& table(std::string_view name);   // BadArgument for an unknown name

// The free state table beside the container; its seed depends on the build and the day.
const TableDef& cegall2();
Row cegall2Seed(const std::string& pcver, const db::Date& today);

// Order in which a re-created container receives the tables: kodok last.
const std::vector<std::string>& containerOrder();
// Index files whose absence makes the entry rebuild the data set (mbforg's and mbforgan's are not
// looked for).
const std::vector<std::string>& entryIndexFiles();
int dataSetTagCount();

// Program folder: the company list (sample company seeded with the given year) and the settings.
const TableDef& ceg();
Row cegSeed(int year);
const TableDef& beall();
Row beallSeed(const std::string& pcver);

}  // namespace store
