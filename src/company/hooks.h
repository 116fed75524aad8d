// Forms of other rooms that the selection and the entry open. Each is registered by the room that
// builds it; while one is not registered, its step is left out (F1 opens no list, a new data set
// is not offered the take-over or the client import).
#pragma once

#include <QString>

#include <functional>

namespace db {
class Session;
}

namespace company {

struct Hooks {
    // The company picker `gyugyf`, opened on the company list the caller holds open in tables,
    // with a starting code and false. It leaves billkod at 13 when a company was chosen and
    // returns the code of its current row.
    std::function<QString(db::Session& tables, const QString& ckod, bool mode)> gyugyf;
    // After a creation, one after the other: the take-over of the sample company's reference data
    // of the same year (`torzsat1`) and the client import (`torzsat2`), both modal.
    std::function<void()> torzsat1;
    std::function<void()> torzsat2;
};

Hooks& hooks();

}  // namespace company
