// One filed return as the record form edits it, the nine statuses it tracks, the record form's
// set of open tables and its tax-type list `tabla`.
#pragma once

#include <QString>

#include <array>
#include <string>
#include <vector>

#include "db/db.h"

namespace reg {

struct StatusDef {
    const char* flag;    // the logical field of bforg
    const char* date;    // its date field
    const char* clerk;   // its clerk code field
    QString label;       // the caption in the record form
};

enum Status { kesz, ell, elk, nyugta, hiba, javit, ny, posta, nemkell };
inline constexpr int kStatusCount = 9;

// In the order the form lists, checks and stores them.
const std::array<StatusDef, kStatusCount>& statuses();

struct StatusValue {
    bool on = false;
    db::Date dat;
    QString ukod;   // clerk code
    QString unev;   // clerk name, only shown
};

// The form's edit properties (vsszam, vdatum, ...).
struct Bevallas {
    int sszam = 0;
    db::Date datum;
    QString ukod, unev, bkod, btipus, megn, igaz;
    std::array<StatusValue, kStatusCount> status;
    QString m2m, bevment, nyment, megj;
    int kovsszam = 0, elsszam = 0;
    int kovsszam0 = 0, elsszam0 = 0;   // as loaded; 0 for a new return
    bool ujrek = false;                // a new return not saved yet
};

// Text of a text field as the form shows it: trailing blanks dropped.
QString fieldText(const db::Cursor& c, std::string_view field);
std::string str(const QString& s);

// Exact look-ups ignoring trailing blanks; the cursor stands on the row when found.
bool findClient(db::Session& s, const QString& ukod);       // ugyfel
bool findReturnType(db::Session& s, const QString& bkod);   // bevall
bool findClerk(db::Session& s, const QString& kod);          // ugyint
bool findReturn(db::Cursor& bforg, int sszam);               // bforg or bforg1 in sszam order

// Opens the record form's tables of the data folder (bforg, bforg1, bforgan, ugyfel, bevall,
// adonem, adonem1, ugyint, kodok) in their orders. Throws db::Error.
void openRecordTables(db::Session& s, const std::string& dataFolder);

// The tax-type list: a scratch table in the program folder, opened exclusively as `tabla`.
struct AdonemSor {
    uint32_t recno = 0;
    bool anvan = false;
    QString ankod, annev;
};

class AdonemLista {
public:
    // Creates the scratch table (throws db::Error); the destructor closes and deletes it.
    AdonemLista(db::Session& s, const std::string& programFolder);
    ~AdonemLista();
    AdonemLista(const AdonemLista&) = delete;
    AdonemLista& operator=(const AdonemLista&) = delete;

    const std::string& filenev() const { return file_; }
    db::Cursor& tabla() const;

    std::vector<AdonemSor> rows() const;   // the rows not removed, in the order added
    bool contains(const QString& ankod) const;
    void add(const QString& ankod, const QString& annev);
    void remove(uint32_t recno);
    void clear();
    // adonemtolt: emptied, then every tax type of the return type in code order.
    void fillFromReturnType(const QString& bkod);
    // The stored tax types of a return, in stored order, names from the tax-type table.
    void fillFromReturn(int sszam);

private:
    QString nameOf(const QString& ankod) const;
    db::Session& s_;
    std::string file_;
};

// Reads a stored return into b (feltolt without the widgets): fields, statuses with clerk names,
// client name and return type; bforg must stand on the row.
void loadReturn(db::Session& s, Bevallas& b);

}  // namespace reg
