/*
 * Turns a failed container deletion into the phiba flag and a fixed two-line message; the text of
 * the exception itself is not shown.
 */
#include "store/forms/hiba1.h"

#include <QString>

#include "db/db.h"
#include "store/reindex.h"
#include "ui/env.h"
#include "ui/globals.h"
#include "ui/messages.h"

namespace store::forms {

void hiba1(const std::exception&) {
    ui::g().phiba = true;
    ui::uzen12(QString::fromUtf8(kHiba1Line1), QString::fromUtf8(kHiba1Line2));
}

bool deleteContainerUnderHiba1(const std::string& folder) {
    return ui::underHandler(hiba1, [&] {
        std::optional<db::Error> why;
        // The failure comes back as a return value and is thrown here to reach hiba1; without a
        // cause it becomes InUse.
        if (!store::deleteContainer(folder, &why))
            throw why ? *why
                      : db::Error(db::ErrorCode::InUse, folder, "Az adatbázis nem törölhető");
    });
}

}  // namespace store::forms
