// The register's printed lists and the printout of one return: the tables a report reads with
// their look-ups, and the three outputs (printer, preview, PDF file).
#pragma once

#include <QString>

#include <memory>
#include <string>

#include "db/db.h"
#include "reports/report.h"

class QWidget;

namespace reg {

// The eight status clerks a list can name, as (copy of ugyint, clerk field of bforg).
const std::vector<std::pair<std::string, std::string>>& clerkLookups();

// Opens in s, shared, every table a register screen and its reports read, from the data folder:
// bforg on sszam, bforgan on sszam, bevall on bkod, ugyfel on ukod, adonem on ankod and the eight
// clerk copies on ugyintkod. Tables already open stay as they are. Errors are the engine's.
void openRegisterTables(db::Session& s, const std::string& folder);

// The open company and year as the lists name them in their heading.
QString cegFejlec();

// The register as a list reads it: bforg in its current order and filter, one line per tax type
// with the return's client, return type, tax type and clerks, and the two header texts.
std::unique_ptr<reports::CursorSource> listSource(db::Session& s, const QString& feltszov,
                                                   const QString& feltszov2);

enum class Output { print, preview, pdf };

// Runs report over source; pdf writes file. false when it did not run (the user was told why,
// or cancelled the printer dialog).
bool output(Output how, const QString& report, reports::Source& source, QWidget* parent,
            const QString& file = QString());

// The list of the register of s (the tables of openRegisterTables, bforg filtered and ordered
// as the screen left it).
bool printList(Output how, db::Session& s, const QString& report, const QString& feltszov,
               const QString& feltszov2, QWidget* parent, const QString& file = QString());

// One stored return with its tax types (the layout bevall), read in a set of tables of its own
// from the data folder. false when the serial is not in the register (the user is told).
bool printReturn(Output how, double sszam, QWidget* parent, const QString& file = QString());

}  // namespace reg
