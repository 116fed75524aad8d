// The folders the forms work in, as the engine and the store logic take them.
#pragma once

#include <QString>

#include <string>

namespace db {
class Session;
}

namespace store::forms {

// The current folder, with a trailing separator.
std::string currentFolder();
std::string path(const QString& folder);
// Makes the folder current; false when it cannot be.
bool makeCurrent(const QString& folder);

// Closes every table and the container of s, makes the open company-year's folder (pkonyv)
// current and opens its container shared with the default error report in force. false when it
// could not be opened: the report has told why.
bool reopenContainer(db::Session& s);

}  // namespace store::forms
