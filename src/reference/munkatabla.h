// A form's scratch table: a free table with a unique name in the program folder, opened
// exclusively under the alias `tabla` in the form's set of open tables, its files deleted when the
// form goes, however it goes. Unique names keep a file that a killed program left behind out of
// every later form's way.
#pragma once

#include <string>
#include <vector>

#include "db/db.h"

namespace reference {

class Munkatabla {
public:
    static constexpr const char* kAlias = "tabla";

    Munkatabla(db::Session& s, const std::vector<db::FieldDef>& fields, const std::string& alias = kAlias);
    ~Munkatabla();
    Munkatabla(const Munkatabla&) = delete;
    Munkatabla& operator=(const Munkatabla&) = delete;

    db::Cursor& cursor() const { return *c_; }
    const std::string& filenev() const { return filenev_; }

private:
    db::Session& s_;
    std::string alias_;
    std::string filenev_;
    db::Cursor* c_;
};

}  // namespace reference
