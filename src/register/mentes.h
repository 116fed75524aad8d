// The save of a filed return: the checks in their fixed order, the questions, then one
// transaction that takes the serial, writes the row, both ends of the correction links and the
// tax types.
#pragma once

#include "register/bevallas.h"

namespace reg {

// Where the form puts the focus after a save that stopped.
enum class Focus { none, datum, ukod, bkod, ujAdonem, clerk, kovsszam, elsszam };

struct SaveResult {
    enum Kind {
        saved,     // committed
        stopped,   // a check failed or a question was answered no; nothing written
        refused,   // a lock was refused; rolled back
        failed,    // an unexpected error, reported; rolled back
    } kind = stopped;
    Focus focus = Focus::none;
    int status = -1;   // Focus::clerk: the index of the status whose clerk failed
    bool ok() const { return kind == saved; }
};

// Saves b with the tax types of list through the record form's set of open tables s (see
// openRecordTables). Messages and questions go through the message dialogs. On success b holds
// the saved serial, kovsszam 0 when "Hiba javítva:" is unticked, and ujrek false.
SaveResult mentes(db::Session& s, Bevallas& b, AdonemLista& list);
// The write of mentes alone, after its checks and questions: the transaction.
SaveResult beir(db::Session& s, Bevallas& b, AdonemLista& list);

// The questions' way of writing a serial inside a sentence: "57-as", whatever its last digit.
QString sorszamAs(int sszam);

}  // namespace reg
