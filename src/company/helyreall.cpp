/*
 * Rebuilds the data set of one company-year from its table files, after the user has confirmed
 * twice. The checks and questions come first, so a missing data set or a refusal returns before
 * the current folder changes or the repair starts. After the repair its losses and errors are
 * told, and then either the program is ended or the company list is made ready again.
 */
#include "company/helyreall.h"

#include "company/belepes.h"

#include "db/db.h"
#include "store/folders.h"
#include "ui/ending.h"
#include "store/forms/index.h"
#include "store/forms/paths.h"
#include "store/reindex.h"
#include "ui/env.h"
#include "ui/globals.h"
#include "ui/messages.h"

namespace company {

namespace sf = store::forms;

namespace {

const QString kNemSikerult =
    QStringLiteral("A helyreállítás nem fejeződött be, az adatállományt mentésből kell visszatölteni.");

}  // namespace

// Returns true only when the index step completed and the program's end was requested.
bool helyreallit(db::Session& s, const QString& ckod, int ev) {
    const std::string folder = store::dataFolder(sf::path(ui::g().pakonyv), ckod.toStdString(), ev);
    const QString year = QString::fromStdString(store::year4(ev));
    // The test is for bevall.dbf, while belep looks for bforg.dbf: a folder that has lost only
    // bforg.dbf can still be repaired here.
    if (!store::hasFile(folder, "bevall.dbf")) {
        ui::uzen12(QStringLiteral("A ") + ckod + QStringLiteral(" kódú ügyfélnek nincsenek adatai a ") + year +
                       QStringLiteral(" évben!"),
                   QString());
        return false;
    }
    if (!ui::uzen23h(QStringLiteral("Biztosan helyre akarja állítani a ") + ckod + QStringLiteral(" kódú ügyfélnek a ") +
                         year + QStringLiteral(" évi adatállományát!"),
                     QStringLiteral("Csak akkor végezze el a műveletet, ha senki nincs a cégben, különben megsérülnek "
                                    "az adatok!"),
                     QStringLiteral("Folytatja?")))
        return false;
    if (!ui::uzen23h(QStringLiteral("SENKI NEM LEHET A CÉG ADATAIBAN!!!!!"), QString(), QStringLiteral("Folytatja?")))
        return false;
    ui::uzen12(QStringLiteral("A helyreállítás során előfordulhat, hogy angol nyelvű hibaüzenetet ír ki a program. "
                              "(sokszor)"),
               QStringLiteral("Ha DELETE nyomógomb megjelenik, akkor azt válassza, ellenkező esetben az IGNORE "
                              "gombot."));

    sf::makeCurrent(QString::fromStdString(folder));
    store::RepairResult r;
    {
        // The block ends the window's life before the messages below; r is declared outside it to
        // outlast it.
        sf::IndexWindow w(QStringLiteral("Állományok rendezése!"));
        r = store::repair(s, folder, sf::path(ui::g().pakonyv), w.progress());
    }
    for (const store::CutTable& t : r.cut)
        ui::uzen12(QStringLiteral("A ") + QString::fromStdString(t.table) +
                       QStringLiteral(" tábla csonka volt, a végéről ") + QString::number(t.lost) +
                       QStringLiteral(" rekord elveszett."),
                   QStringLiteral("A tábla többi rekordja megmaradt."));
    for (const db::Error& e : r.errors)
        ui::hibajelentes(e);
    // Only this flag decides the outcome: with errors listed above but the index completed, the
    // restart still follows.
    if (!r.index.completed) {
        // The data set is left without its container: only a backup brings it back.
        if (r.index.error)
            ui::hibajelentes(*r.index.error, kNemSikerult);
        else
            ui::uzen12(kNemSikerult, QString());
        // The data folder was made current above; when ceg is not open, cegny goes back to the
        // program folder and opens the list.
        cegny(s);
        return false;
    }

    ui::uzen1(QStringLiteral("Indítsa újra a programot!"));
    ui::endProgram();
    return true;
}

}  // namespace company
