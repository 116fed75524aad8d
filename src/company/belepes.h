// Entering a company-year: what "Belép" of the selection form runs, in plain code that the
// form calls and tests drive directly. Everything happens in the program's shared set of open
// tables; the messages and the forms of the data set (conversion, reindex) are the real ones.
#pragma once

#include <QString>

class QWidget;

namespace db {
class Cursor;
class Session;
}

namespace company {

inline const QString kNincsCeg = QStringLiteral("Ilyen kódú ügyfél nincs!");
inline const QString kJavitasHint = QStringLiteral("Helyreállítható a \"Sérült állomány helyreállítása\" gombbal.");
inline const QString kKonvertHiba = QStringLiteral("Az állományok programmódosítás miatti konvertálása nem sikerült!");

// Unless the company list is open in s (alias "ceg"), makes the program folder current and opens
// the list from it in code order, with the default error report in force.
bool cegny(db::Session& s);
// Stands the list on the company with exactly this code; false when there is none.
bool findCompany(db::Cursor& ceg, const QString& ckod);
// The year offered for the company the list stands on: its aktev, or pev when that is 0.
int offeredYear(const db::Cursor& ceg);
QString fieldText(const db::Cursor& c, const char* field);   // trimmed

// "Dorvan  (2019.09)  -  001   Name   2019"
QString entryTitle(const QString& ckod, const QString& cnev, int ev);

enum class EntryOutcome {
    NoSuchCompany,        // told; the focus goes back to the code field
    Declined,             // the creation was refused; the focus goes back to the code field
    Failed,               // told; the company list is open again in the program folder
    Entered,              // inside the company-year: the form closes
    EnteredWithoutList,   // inside, but the company list could not be opened again: the form
                          // closes, and neither the rows, the title nor the counter were updated
    ProgramEnded,         // a reindex left the data set without a container: the program ends
};

struct Entry {
    EntryOutcome outcome = EntryOutcome::Failed;
    bool creation = false;
    bool reindexed = false;    // the stale counter was found, or the index files were rebuilt
    bool counted = false;
    bool firstOfDay = false;
    // The reindex offer that follows once the form has closed.
    bool offersReindex() const {
        return outcome == EntryOutcome::Entered && !creation && firstOfDay && !reindexed;
    }
};

// The entry of company ckod in tax year ev, up to the counting in (vid: the company's aktid).
// mainWindow is titled with the company-year; parent is the window the entry's own dialogs
// stand over.
Entry belep(db::Session& s, QWidget* mainWindow, QWidget* parent, const QString& ckod, int ev,
            const QString& vid);

// The daily offer: every table closed, then the reindex dialog.
void reindexOffer(db::Session& s, QWidget* parent);

}  // namespace company
