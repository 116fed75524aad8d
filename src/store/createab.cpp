/*
 * Builds a data set from the schema's definitions: the container first, then cegall2 with its seed
 * row, then the remaining tables.
 */
#include "store/createab.h"

#include "store/folders.h"
#include "store/schema.h"

namespace store {

void createab(db::Session& s, const std::string& folder, const std::string& pcver, const db::Date& today) {
    const std::string dir = withSeparator(folder);
    const std::string container = dir + kContainer + ".dbc";
    // Lets go of the tables and container this set holds before new files are made.
    s.closeAll();
    s.closeContainer();

    db::createContainer(container);
    s.openContainer(container, db::OpenMode::Shared);

    {
        db::Cursor& c = s.create(dir + cegall2().name + ".dbf", cegall2().fields);
        c.append();
        c.replace(cegall2Seed(pcver, today));
        s.close(c.alias());
    }
    for (const auto& t : dataSetTables()) {
        db::Cursor& c = s.create(dir + t.name + ".dbf", t.fields, t.tags);
        // A table without a seed is left with no records.
        if (!t.seed.empty()) {
            c.append();
            c.replace(t.seed);
        }
        // Closed before it is added to the container.
        s.close(c.alias());
        s.addToContainer(t.name);
    }
}

}  // namespace store
