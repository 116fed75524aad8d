// The register filter: the values of the filter panel, the condition built from them, the two
// header texts of the printed lists and the list report chosen by the register's order.
#pragma once

#include <QString>

#include <array>
#include <string_view>

#include "db/db.h"

namespace reg {

// One status of a return with its pair of boxes, in the order the condition and the header
// texts treat them.
struct StatusPair {
    const char* flag;         // field of bforg
    const char* yesName;      // property names of the two boxes
    const char* noName;
    QString yesCaption, noCaption;
    QString yesWords, noWords;   // in feltszov2; noWords empty: the pair adds nothing there
};
inline constexpr int kStatusPairs = 9;
const std::array<StatusPair, kStatusPairs>& statusPairs();

// The panel's values. Codes are kept as typed; the bounds are trimmed when the condition is built.
struct Szures {
    int sszam1 = 1, sszam2 = 999999;
    db::Date datum1, datum2;
    QString bkod1 = QString(10, u' '), bkod2 = QStringLiteral("zzzzzzzzzz");
    QString btipus1, btipus2;
    QString ukod1 = QString(3, u' '), ukod2 = QStringLiteral("zzz");
    QString unev1, unev2;
    std::array<bool, kStatusPairs> yes{true, true, true, true, true, true, true, true, true};
    std::array<bool, kStatusPairs> no{true, true, true, true, true, true, true, true, true};

    // The defaults of a screen opened in tax year pev: 1 January of pev to 31 December of pev + 1.
    static Szures defaults(int pev);
    bool operator==(const Szures&) const = default;
};

// The pair rule after a click has set box (yes or no) of pair i to `ticked`: a pair never has
// both boxes unticked, so unticking the last one ticks its partner again. true when the partner
// was ticked.
bool setStatusBox(Szures& s, int pair, bool yesBox, bool ticked);

// The condition over a table with the register's fields (bforg, or the prepared returns for the
// range part alone). It captures the values now: editing the panel later changes nothing.
db::Filter condition(const Szures& s, const db::Cursor& table, bool statuses = true);
// The range part written out, as the global feltet keeps it.
QString feltet(const Szures& s);
QString feltszov(const Szures& s);
QString feltszov2(const Szures& s);

// What applying the panel to a screen's register leaves: the filter in force and its texts.
struct Applied {
    QString feltszov, feltszov2;
    db::Filter filter;   // the condition now in force on the table
};
// Builds the condition, keeps the range part in the global feltet and restricts table to it; the
// order is not changed and the screen positions itself afterwards.
Applied apply(const Szures& s, db::Cursor& table, bool statuses = true);

// The register list report for the order (tag of bforg) and the clerk-names box.
QString riport(std::string_view tag, bool unev);

// Text comparison of the register's codes: by character code, the shorter padded with blanks.
int compareCodes(std::string_view a, std::string_view b);

}  // namespace reg
