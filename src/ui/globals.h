// The program's global state: every value the forms hand to one another, by its own name.
#pragma once

#include <QString>

namespace ui {

struct Globals {
    QString pakonyv;      // program folder, with a trailing separator
    QString pkonyv;       // data folder of the open company-year
    QString pvkod;        // open company (before the first entry: the one entered last)
    int pev = 0;          // open tax year
    double nagyitas = 1;  // window scale
    bool pvissza = false; // answer of the last question, or success of the last worker form
    int billkod = 0;      // key that closed the last picker: 13 chosen, 27 left
    QString pukod;        // default clerk of this run
    bool phiba = false;   // set when deleting the container before a reindex failed
    QString feltet;       // range part of the register filter last applied
    bool menutilt = true; // menu pads skipped while true
    QString pverzio;      // version text
    QString pcver;        // data version of this build
    bool pvege = false;   // start-up stop

    // The values of a fresh start: the program folder is the current folder, the year this year.
    void reset();
};

Globals& g();

}  // namespace ui
