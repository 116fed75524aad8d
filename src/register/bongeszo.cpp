/*
 * Holds the browser's column table and row colours, and the steps that leave and re-enter its view
 * of bforg. serialOrder and backFromForm are a pair: the first lifts filter and order and hands
 * them back in an Allas, the second finds a return by number and restores them. torol deletes the
 * current return with its tax types in one transaction, in which a hook set from outside takes
 * part.
 */
#include "register/bongeszo.h"

namespace reg {

namespace {

// A static inside a function is built at first use, so the hook can be set at any point of
// start-up.
std::function<void()>& torolHook() {
    static std::function<void()> hook;
    return hook;
}

}  // namespace

void setTorolHook(std::function<void()> hook) {
    torolHook() = std::move(hook);
}

const std::vector<BrowseColumn>& browseColumns() {
    using C = BrowseColumn;
    // Each boxDate entry names the flag and order of the box entry just before it, so the two are
    // changed as a pair.
    static const std::vector<BrowseColumn> columns{
        {QStringLiteral("Sorszám"), C::plain, "sszam", nullptr, "sszam", 7},
        {QStringLiteral("Dátum"), C::plain, "datum", nullptr, "datum", 10},
        {QStringLiteral("Bevallás"), C::returnType, "bkod", nullptr, "bkod", 10},
        {QStringLiteral("Ügyfkód"), C::plain, "ukod", nullptr, "ukod", 6},
        {QStringLiteral("Ügyfélnév"), C::plain, "ubnev", nullptr, "nagynev", 24},
        {QStringLiteral("Elkészítve"), C::box, "kesz", "kesz", "kesz", 8},
        {QStringLiteral("Elk.dát."), C::boxDate, "keszdat", "kesz", "kesz", 10},
        {QStringLiteral("Ellenőrizve"), C::box, "ell", "ell", "ell", 8},
        {QStringLiteral("Ell.dát."), C::boxDate, "elldat", "ell", "ell", 10},
        {QStringLiteral("Elküldve"), C::box, "elk", "elk", "elk", 8},
        {QStringLiteral("Elk.dát."), C::boxDate, "elkdat", "elk", "elk", 10},
        {QStringLiteral("Nyugta"), C::box, "nyugta", "nyugta", "nyugta", 7},
        {QStringLiteral("Nyugtadát."), C::boxDate, "nyugtadat", "nyugta", "nyugta", 10},
        {QStringLiteral("Hibaüz."), C::box, "hiba", "hiba", "hiba", 7},
        {QStringLiteral("Hibaüz.dát."), C::boxDate, "hibadat", "hiba", "hiba", 10},
        {QStringLiteral("Javítva"), C::box, "javit", "javit", "javit", 7},
        {QStringLiteral("Jav.dát."), C::boxDate, "javitdat", "javit", "javit", 10},
        {QStringLiteral("NY-es"), C::box, "ny", "ny", "ny", 6},
        {QStringLiteral("Ny.dát."), C::boxDate, "nydat", "ny", "ny", 10},
        {QStringLiteral("Posta"), C::box, "posta", "posta", "posta", 6},
        {QStringLiteral("Posta dát."), C::boxDate, "postadat", "posta", "posta", 10},
        {QStringLiteral("Nem kell elküldeni"), C::box, "nemkell", "nemkell", "nemkell", 14},
        {QStringLiteral("Megnevezés"), C::plain, "megn", nullptr, nullptr, 30},
    };
    return columns;
}

RowLook rowLook(const db::Record& r) {
    RowLook look;
    // The two tests are independent: a return with nyugta and hiba set but not javit gets black
    // text, yet is bold on vilagossarga.
    const bool closed = r.logical("nyugta") || r.logical("ny") || r.logical("posta") || r.logical("nemkell");
    look.foreground = closed ? QColor(Qt::black) : sotetpiros();
    const bool openError = r.logical("hiba") && !r.logical("javit");
    look.background = openError ? vilagossarga() : QColor(Qt::white);
    look.bold = openError;
    return look;
}

Allas serialOrder(db::Cursor& bforg, db::Filter inForce) {
    // The order is read before setOrder below changes it; the filter comes from the caller.
    Allas a{std::move(inForce), bforg.order()};
    bforg.setFilter(nullptr);
    bforg.setOrder("sszam");
    return a;
}

bool backFromForm(db::Cursor& bforg, int sszam, const Allas& allas) {
    // The seek needs the sszam order for its key and no filter, or a hidden return would not be
    // found. Filter and order are restored even when it finds nothing.
    bforg.setFilter(nullptr);
    bforg.setOrder("sszam");
    const bool found = bforg.seek(double(sszam));
    // The row found stays current even when the filter put back would hide it, until it is left.
    bforg.setFilter(allas.filter);
    bforg.setOrder(allas.order);
    return found;
}

Torles torol(db::Session& s, db::Cursor& bforg, db::Cursor& bforgan) {
    // Both values are taken while the row is still current; sszam is needed again for the tax
    // types after the return is deleted.
    const uint32_t recno = bforg.recno();
    const double sszam = bforg.number("sszam");
    // The return and its tax types go together or not at all; the locks are held to the commit.
    // The tables change in the order of the save, so that a save and a delete running at once
    // never each hold what the other waits for.
    s.begin();
    try {
        // Both locks come before the first change, so a refusal has nothing to undo but the open
        // transaction.
        if (!bforg.lockRecord(recno) || !bforgan.lockTable()) {
            s.rollback();
            return Torles::foglalt;
        }
        bforg.deleteRecord();
        // Runs inside the transaction, so an exception from the hook also takes back the deletion
        // of the return.
        if (torolHook())
            torolHook()();
        bforgan.setOrder("sszam");
        // Seeks afresh each time instead of skipping, since a deleted row is no longer found:
        // three tax types mean three deletions and a fourth seek that ends the loop.
        while (bforgan.seek(sszam))
            bforgan.deleteRecord();
        s.commit();
    } catch (const db::Error& e) {
        // The failure may have ended the transaction already, so only an open one is rolled back.
        if (s.inTransaction())
            s.rollback();
        // A lock refused later, during a delete or the commit, gives the same answer as one
        // refused at the start.
        if (e.code() == db::ErrorCode::LockRefused)
            return Torles::foglalt;
        throw;
    } catch (...) {
        if (s.inTransaction())
            s.rollback();
        throw;
    }
    // Leaves the deleted row for the one after it; if it was the last, the cursor goes to the new
    // last row.
    if (!bforg.skip(1) || bforg.eof())
        bforg.goBottom();
    return Torles::torolve;
}

}  // namespace reg
