#include "reference/munkatabla.h"

#include "store/folders.h"
#include "store/forms/paths.h"
#include "ui/globals.h"

namespace reference {

Munkatabla::Munkatabla(db::Session& s, const std::vector<db::FieldDef>& fields, const std::string& alias)
    : s_(s),
      alias_(alias),
      filenev_(db::scratchName(store::withSeparator(store::forms::path(ui::g().pakonyv)), "tmp")),
      c_(&s.create(filenev_, fields, {}, alias_)) {}

Munkatabla::~Munkatabla() {
    try {
        if (s_.isOpen(alias_))
            s_.close(alias_);
        db::removeTable(filenev_);
    } catch (const std::exception&) {
        // Nothing else holds a scratch table; a file that cannot go harms no later form.
    }
}

}  // namespace reference
