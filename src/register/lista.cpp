/*
 * Opens the register's tables and presents them to the report engine, as a list of many returns or
 * as the sheet of one. The list is led by bforg in the caller's session, while the single return
 * is led by bforgan in a session that lives only for the call. Both fetch cursors by alias, so
 * openRegisterTables must have run on the session first. Both add the same look-ups and end in
 * output, which picks the printer, the preview or a file.
 */
#include "register/lista.h"

#include <QDir>

#include "ui/env.h"
#include "ui/globals.h"
#include "ui/messages.h"

namespace reg {

namespace {

void openIf(db::Session& s, const std::string& folder, const std::string& table, const std::string& alias,
            const std::string& tag) {
    // The alias decides, not the table name, so ugyint can be open eight times at once. The early
    // return also leaves the order of an open cursor alone.
    if (s.isOpen(alias))
        return;
    s.open(folder + table, db::OpenMode::Shared, alias).setOrder(tag);
}

// Look-ups every report of the register reads from a return's row.
void addReturnLookups(reports::CursorSource& src, db::Session& s) {
    // The keys name their fields by alias, so bforg and bforgan must both be part of the source,
    // whichever of them leads it.
    src.lookup("ugyfel", s.cursor("ugyfel"), "bforg.ukod");
    src.lookup("bevall", s.cursor("bevall"), "bforg.bkod");
    src.lookup("adonem", s.cursor("adonem"), "bforgan.ankod");
    for (const auto& [alias, field] : clerkLookups())
        src.lookup(alias, s.cursor(alias), "bforg." + field);
    src.setText("ceg", cegFejlec());
}

std::string dataFolder() {
    QString f = ui::g().pkonyv;
    if (!f.isEmpty() && !f.endsWith(u'/') && !f.endsWith(QDir::separator()))
        f += u'/';
    return f.toStdString();
}

}  // namespace

const std::vector<std::pair<std::string, std::string>>& clerkLookups() {
    // Each clerk field has an alias of its own because a cursor stands on one row at a time, while
    // one return may name eight different clerks.
    static const std::vector<std::pair<std::string, std::string>> l{
        {"ugyintkesz", "keszukod"},     {"ugyintell", "ellukod"},     {"ugyintelk", "elkukod"},
        {"ugyintnyugta", "nyugtaukod"}, {"ugyinthiba", "hibaukod"},   {"ugyintjavit", "javitukod"},
        {"ugyintny", "nyukod"},         {"ugyintposta", "postaukod"}};
    return l;
}

void openRegisterTables(db::Session& s, const std::string& folder) {
    openIf(s, folder, "bforg", "bforg", "sszam");
    openIf(s, folder, "bforgan", "bforgan", "sszam");
    openIf(s, folder, "bevall", "bevall", "bkod");
    openIf(s, folder, "ugyfel", "ugyfel", "ukod");
    openIf(s, folder, "adonem", "adonem", "ankod");
    for (const auto& [alias, field] : clerkLookups())
        openIf(s, folder, "ugyint", alias, "ugyintkod");
}

QString cegFejlec() {
    const ui::Globals& g = ui::g();
    QString name;
    ui::quietly([&] {
        // A separate session keeps ceg out of the caller's set of open tables. When no row
        // matches, name stays empty and the heading goes without it.
        db::Session s;
        db::Cursor& ceg = s.open(QDir(g.pakonyv).filePath(QStringLiteral("ceg.dbf")).toStdString());
        ceg.setOrder("ckod");
        if (ceg.seek(g.pvkod.toStdString()))
            name = QString::fromStdString(ceg.text("cnev")).trimmed();
    });
    // With code "A01", name "Minta" and year 2023 the heading is "A01  Minta  –  2023. év"; a year
    // of 0 or less is left out.
    QString t = g.pvkod;
    if (!name.isEmpty())
        t += QStringLiteral("  ") + name;
    if (g.pev > 0)
        t += QStringLiteral("  –  ") + QString::number(g.pev) + QStringLiteral(". év");
    return t;
}

std::unique_ptr<reports::CursorSource> listSource(db::Session& s, const QString& feltszov,
                                                   const QString& feltszov2) {
    auto src = std::make_unique<reports::CursorSource>("bforg", s.cursor("bforg"));
    src->repeatFor("bforgan", s.cursor("bforgan"), "sszam", "sszam");
    addReturnLookups(*src, s);
    src->setText("feltszov", feltszov);
    src->setText("feltszov2", feltszov2);
    return src;
}

bool output(Output how, const QString& report, reports::Source& source, QWidget* parent, const QString& file) {
    // Stays false when the report throws, so the caller gets the same answer as for a report that
    // did not run.
    bool ok = false;
    // An engine error while the report reads its tables ends the report, not the program.
    ui::guarded([&] {
        switch (how) {
        case Output::print:
            ok = reports::print(report, source, parent);
            break;
        case Output::preview:
            ok = reports::preview(report, source, parent);
            break;
        case Output::pdf:
            ok = reports::toPdf(report, source, file);
            break;
        }
    });
    return ok;
}

bool printList(Output how, db::Session& s, const QString& report, const QString& feltszov,
               const QString& feltszov2, QWidget* parent, const QString& file) {
    auto src = listSource(s, feltszov, feltszov2);
    return output(how, report, *src, parent, file);
}

bool printReturn(Output how, double sszam, QWidget* parent, const QString& file) {
    bool ok = false;
    ui::guarded([&] {
        db::Session s;
        ui::setall(s);
        openRegisterTables(s, dataFolder());
        db::Cursor& bforg = s.cursor("bforg");
        // The seek by number relies on the sszam order set at opening, and it puts bforg on the
        // row that the source uses below.
        if (!bforg.seek(sszam)) {
            ui::uzen1(QStringLiteral("A bevallás nem található!"));
            return;
        }
        db::Cursor& bforgan = s.cursor("bforgan");
        // The tax types in the order they were stored.
        bforgan.setOrder("");
        const int f = bforgan.fieldIndex("sszam");
        // Without an order there is no key to seek by, so the return's rows are picked out by a
        // filter. The field index is looked up once, outside the test made for each record.
        bforgan.setFilter([f, sszam](const db::Record& r) { return r.number(f) == sszam; });
        reports::CursorSource src("bforgan", bforgan);
        src.lookup("bforg", bforg);
        addReturnLookups(src, s);
        ok = output(how, QStringLiteral("bevall"), src, parent, file);
    });
    return ok;
}

}  // namespace reg
