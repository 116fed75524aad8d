#include "company/belepes.h"

#include <QDir>
#include <QWidget>

#include <cerrno>
#include <cmath>
#include <filesystem>

#include "company/hooks.h"
#include "db/db.h"
#include "store/belep.h"
#include "store/createab.h"
#include "store/folders.h"
#include "ui/ending.h"
#include "store/forms/hiba1.h"
#include "store/forms/index.h"
#include "store/forms/indexel.h"
#include "store/forms/konvert.h"
#include "store/forms/paths.h"
#include "store/konvert.h"
#include "store/schema.h"
#include "ui/env.h"
#include "ui/globals.h"
#include "ui/messages.h"

namespace company {

namespace sf = store::forms;

namespace {

std::string programFile(const char* name) {
    return store::withSeparator(sf::path(ui::g().pakonyv)) + name;
}

// A data set whose container or table is missing or damaged cannot be entered; the selection
// form's repair rebuilds it from its table files, and the report says so.
template <class F>
bool guardedEntry(F&& call) {
    return ui::underHandler(
        [](const std::exception& error) {
            const auto* e = dynamic_cast<const db::Error*>(&error);
            const bool mendable = e && (e->code() == db::ErrorCode::Damaged || e->code() == db::ErrorCode::NotFound);
            ui::hibajelentes(error, mendable ? kJavitasHint : QString());
        },
        std::forward<F>(call));
}

bool openContainer(db::Session& s, const std::string& folder) {
    return guardedEntry([&] {
        s.openContainer(folder + store::kContainer + ".dbc", db::OpenMode::Shared);
    });
}

void closeEverything(db::Session& s) {
    s.closeAll();
    s.closeContainer();
}

void makeFolder(const std::string& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec || !std::filesystem::is_directory(folder))
        throw db::Error(db::ErrorCode::Io, folder, "A mappa nem hozható létre, mert " + db::systemCause(ec ? ec.value() : EEXIST));
}

}  // namespace

bool cegny(db::Session& s) {
    if (s.isOpen("ceg"))
        return true;
    sf::makeCurrent(ui::g().pakonyv);
    return ui::guarded([&] {
        db::Cursor& c = s.open(programFile("ceg.dbf"), db::OpenMode::Shared, "ceg");
        if (c.hasTag("ckod"))
            c.setOrder("ckod");
    });
}

bool findCompany(db::Cursor& ceg, const QString& ckod) {
    const std::string code = ckod.toStdString();
    if (ceg.hasTag("ckod")) {
        if (ceg.order() != "ckod")
            ceg.setOrder("ckod");
        return ceg.seek(code);
    }
    // A list whose index could not be rebuilt is still searched, row by row.
    for (bool ok = ceg.goTop(); ok; ok = ceg.skip())
        if (fieldText(ceg, "ckod") == ckod.trimmed() && !ckod.trimmed().isEmpty())
            return true;
    return false;
}

QString fieldText(const db::Cursor& c, const char* field) {
    return QString::fromStdString(c.text(field)).trimmed();
}

int offeredYear(const db::Cursor& ceg) {
    const int aktev = static_cast<int>(std::lround(ceg.number("aktev")));
    return aktev == 0 ? ui::g().pev : aktev;
}

QString entryTitle(const QString& ckod, const QString& cnev, int ev) {
    return QStringLiteral("Dorvan  (") + ui::g().pverzio.left(7) + QStringLiteral(")  -  ") + ckod +
           QStringLiteral("   ") + cnev.trimmed() + QStringLiteral("   ") +
           QString::fromStdString(store::year4(ev));
}

Entry belep(db::Session& s, QWidget* mainWindow, QWidget* parent, const QString& ckod, int ev,
            const QString& vid) {
    ui::Globals& g = ui::g();
    Entry e;
    auto fail = [&] {
        cegny(s);
        e.outcome = EntryOutcome::Failed;
        return e;
    };
    // The conversion, with its message when it does not succeed.
    auto converted = [&] {
        g.pvissza = false;
        sf::konvert(s);
        if (!g.pvissza) ui::uzen12(kKonvertHiba, QString());
        return g.pvissza;
    };

    // The company.
    if (!cegny(s)) {
        e.outcome = EntryOutcome::Failed;
        return e;
    }
    QString cnev;
    {
        db::Cursor& ceg = s.cursor("ceg");
        if (!findCompany(ceg, ckod)) {
            ui::uzen1(kNincsCeg);
            e.outcome = EntryOutcome::NoSuchCompany;
            return e;
        }
        cnev = fieldText(ceg, "cnev");
    }

    // Its folder, and the data set made when there is none.
    const std::string folder = store::dataFolder(sf::path(g.pakonyv), ckod.toStdString(), ev);
    const QString year = QString::fromStdString(store::year4(ev));
    const bool exists = store::hasFile(folder, "bforg.dbf");
    if (!exists &&
        !ui::uzen22h(QStringLiteral("A ") + ckod + QStringLiteral(" kódú ügyfélnek nincsenek adatállományai a ") +
                         year + QStringLiteral(" évben!"),
                     QStringLiteral("Szeretné létrehozni?"))) {
        e.outcome = EntryOutcome::Declined;
        return e;
    }
    // A data set the program may not write is not entered: every write of the work inside would fail.
    if (exists && !ui::guarded([&] { store::checkWritable(folder); }))
        return fail();
    // What an instance killed in the middle of a commit left half-written is put back first, so
    // that every table of the data set, read by whatever program, holds what was committed.
    if (exists)
        ui::quietly([&] { db::settleFolder(folder); });
    g.pvkod = ckod;
    g.pev = ev;
    g.pkonyv = QString::fromStdString(folder);
    if (!exists) {
        const bool made = ui::guarded([&] {
            makeFolder(folder);
            store::checkWritable(folder);
            if (!sf::makeCurrent(g.pkonyv))
                throw db::Error(db::ErrorCode::Io, folder, "A mappa nem tehető aktuálissá");
            store::createab(s, folder, g.pcver.toStdString(), db::Date::today());
        });
        if (!made)
            return fail();
        if (hooks().torzsat1)
            hooks().torzsat1();
        if (hooks().torzsat2)
            hooks().torzsat2();
        e.creation = true;
    } else {
        sf::makeCurrent(g.pkonyv);
    }

    closeEverything(s);

    // A data set without its state table goes through the conversion, which needs that table: it
    // cannot be entered.
    if (!store::hasFile(folder, "cegall2.dbf")) {
        if (!openContainer(s, folder))
            return fail();
        if (!converted())
            return fail();
        closeEverything(s);
    }

    // A counter left above zero while nobody is inside was left by an instance that ended abnormally.
    // The reindex is offered to a data set of the current version only: the tags are those of the
    // current layout, and an older data set gets them from its conversion below.
    store::StaleCount stale;
    if (!guardedEntry([&] { stale = store::resetStaleCounter(s, folder); }))
        return fail();
    if (stale.stale) {
        e.reindexed = true;
        if (!store::needsConversion(stale.cverzio, g.pcver.toStdString())) {
            closeEverything(s);
            sf::Indexel dialog(s, parent);
            dialog.exec();
            if (ui::programEnded()) {
                e.outcome = EntryOutcome::ProgramEnded;
                return e;
            }
        }
    }
    closeEverything(s);

    if (!openContainer(s, folder))
        return fail();

    // An older data version is converted; a current one has its missing index files rebuilt.
    if (!e.creation) {
        store::DataSetState state;
        if (!guardedEntry([&] { state = store::readState(s, folder); }))
            return fail();
        if (store::needsConversion(state.cverzio, g.pcver.toStdString())) {
            if (!converted())
                return fail();
            closeEverything(s);
            if (!openContainer(s, folder))
                return fail();
        } else if (!store::missingIndexFiles(folder).empty() || !store::missingFromContainer(s).empty()) {
            closeEverything(s);
            g.phiba = false;
            if (store::hasFile(folder, std::string(store::kContainer) + ".dbc"))
                sf::deleteContainerUnderHiba1(folder);
            if (!g.phiba) {
                sf::index(s, QStringLiteral("Állományok rendezése!"));
                e.reindexed = true;
            }
            if (!openContainer(s, folder))
                return fail();
        }
        s.closeAll();
    }

    // The company list again, for the rows that remember the entry.
    const bool listOpen = ui::guarded([&] {
        db::Cursor& c = s.open(programFile("ceg.dbf"), db::OpenMode::Shared, "ceg");
        if (c.hasTag("ckod"))
            c.setOrder("ckod");
    });
    if (!listOpen) {
        e.outcome = EntryOutcome::EnteredWithoutList;
        return e;
    }

    // The company row and the settings row remember the company-year.
    ui::guarded([&] {
        db::Cursor& ceg = s.cursor("ceg");
        if (!findCompany(ceg, ckod))
            return;
        cnev = fieldText(ceg, "cnev");
        const uint32_t rec = ceg.recno();
        if (!ceg.lockRecord())
            return;
        try {
            ceg.replace({{"aktev", static_cast<double>(ev)}, {"aktid", vid.toStdString()}});
        } catch (...) {
            ceg.unlock(rec);
            throw;
        }
        ceg.unlock(rec);
        s.close("ceg");

        if (!ui::guarded([&] { s.open(programFile("beall.dbf"), db::OpenMode::Shared, "beall"); }))
            return;
        db::Cursor& beall = s.cursor("beall");
        if (beall.goTop() && fieldText(beall, "cegkod") != g.pvkod && beall.lockRecord()) {
            const uint32_t brec = beall.recno();
            try {
                beall.replace("cegkod", g.pvkod.toStdString());
            } catch (...) {
                beall.unlock(brec);
                throw;
            }
            beall.unlock(brec);
        }
        s.close("beall");
    });

    if (mainWindow)
        mainWindow->setWindowTitle(entryTitle(ckod, cnev, ev));

    // Counted in.
    ui::guarded([&] {
        const store::EntryCount count = store::raiseBelep(s, folder, db::Date::today());
        e.counted = count.counted;
        e.firstOfDay = count.firstOfDay;
    });

    // The container stays open for the work in the company-year.
    s.closeAll();
    e.outcome = EntryOutcome::Entered;
    return e;
}

void reindexOffer(db::Session& s, QWidget* parent) {
    ui::allbe(s);
    sf::Indexel dialog(s, parent);
    dialog.exec();
}

}  // namespace company
