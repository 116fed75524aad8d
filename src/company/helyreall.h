// The repair of a damaged data set, the selection form's button "Sérült állomány helyreállítása".
#pragma once

#include <QString>

namespace db {
class Session;
}

namespace company {

// Works on the company code and the tax year as the form shows them: asks twice, warns, rebuilds
// the data set from its table files and ends the program. false when it stopped before that (no
// data set in that year, or a question answered no), and when a table could not be mended: that is
// told, and the selection form goes on from the program folder.
bool helyreallit(db::Session& s, const QString& ckod, int ev);

}  // namespace company
