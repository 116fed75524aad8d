/*
 * Describes the four lists as data (tables, captions, columns) and builds a list form from the
 * entry its List value selects. The constructor opens the entry's tables and hands the main one to
 * setupList; the overrides then supply editing, the in-use test and the deletion of a client with
 * its links. They share the cursors of the list's own session, so a method that needs a certain
 * order sets it before it seeks. registerLists connects the form names to openReferenceList, which
 * runs a list and returns its code.
 */
#include "reference/lists.h"

#include <array>
#include <vector>

#include "db/db.h"
#include "reference/tkbevall.h"
#include "ui/env.h"
#include "ui/globals.h"
#include "ui/picker.h"

namespace reference {

namespace {

struct Kind {
    const char* form;
    const char* alias;
    std::vector<const char*> tables;   // opened with the list; the register comes when a guard needs it
    ui::ListSetup setup;
};

ui::ListSetup::Column col(const char* header, const char* field, int chars) {
    return {QString::fromUtf8(header), field, {}, chars};
}

// Built on the first call and kept until the program ends, so the returned reference stays valid.
// The List value is the index, so the entries must stand in the order of the enum, from gybevall
// at 0 to gyugyfel at 3.
const Kind& kind(List which) {
    static const std::array<Kind, 4> kinds = [] {
        std::array<Kind, 4> k;
        k[0] = {"gybevall", "bevall", {"bevall", "adonem"},
                {QStringLiteral("Dorvan     -     BEVALLÁSOK"), "bkod", "bkod", "nagynev", "brnev",
                 QStringLiteral("Bevallás neve:"), QStringLiteral("Uj bevallás (Alt+U)"),
                 QStringLiteral("Válassza ki a módosítandó bevallást!"), QStringLiteral(" kódú bevallást?"),
                 {col("Kód", "bkod", 10), col("Bevallás", "btipus", 15), col("Megnevezés", "brnev", 50)}}};
        k[1] = {"gyadonem", "adonem", {"adonem", "gyak", "bforgan"},
                {QStringLiteral("Dorvan    -    ADÓNEMEK"), "ankod", "ankod", "nagynev", "annev",
                 QStringLiteral("Adónem:"), QStringLiteral("Uj adónem (Alt+U)"),
                 QStringLiteral("Válassza ki a módosítandó adónemet!"), QStringLiteral(" kódú adatot?"),
                 {col("Kód", "ankod", 5), col("Megnevezés", "annev", 50), col("Bevallás", "bkod", 10)}}};
        k[2] = {"gyugyint", "ugyint", {"ugyint"},
                {QStringLiteral("Dorvan     -     ÜGYINTÉZŐK"), "ugyintkod", "ugyintkod", "nagynev", "ugyintnev",
                 QStringLiteral("Ügyintéző neve:"), QStringLiteral("Uj ügyintéző (Alt+U)"),
                 QStringLiteral("Válassza ki a módosítandó ügyintézőt!"), QStringLiteral(" kódú adatot?"),
                 {col("Kód", "ugyintkod", 5), col("Név", "ugyintnev", 40), col("Adószám", "ugyintasz", 12)}}};
        k[3] = {"gyugyfel", "ugyfel", {"ugyfel", "ugyak"},
                {QStringLiteral("Dorvan     -     ÜGYFELEK"), "ukod", "ukod", "nagynev", "unev",
                 QStringLiteral("Ügyfél neve:"), QStringLiteral("Uj ügyfél (Alt+U)"),
                 QStringLiteral("Válassza ki a módosítandó ügyfelet!"), QStringLiteral(" kódú adatot?"),
                 {col("Kód", "ukod", 5), col("Név", "unev", 50),
                  {QStringLiteral("Adószám"), {}, [](const db::Record& r) {
                       // This column names no field: its text comes from this function, which puts
                       // the hyphens between the stored digits.
                       return adoszam(QString::fromStdString(r.text("uasz")));
                   }, 14}}}};
        return k;
    }();
    return kinds[static_cast<size_t>(which)];
}

QString trimmed(const std::string& s) {
    return QString::fromStdString(s).trimmed();
}

// The fields of `bforg` that inUse searches for a clerk's code. A code held only in a field left
// out of this list would be reported as not in use.
const char* const kClerkFields[] = {"keszukod", "ellukod", "elkukod", "nyugtaukod", "hibaukod",
                                    "javitukod", "nyukod", "postaukod", "nemkelluko"};

}  // namespace

// One shared object: the application assigns its functions through this reference, and editRow
// reads them from the same place at each call.
EditForms& editForms() {
    static EditForms f;
    return f;
}

// Pads or cuts to 11 characters first, so that the hyphens stand at fixed places: "12345678142"
// gives "12345678-1-42". A blank number gives an empty string rather than bare hyphens.
QString adoszam(const QString& digits) {
    if (digits.trimmed().isEmpty())
        return QString();
    const QString d = digits.leftJustified(11, QLatin1Char(' '), true);
    return d.left(8) + QLatin1Char('-') + d.mid(8, 1) + QLatin1Char('-') + d.mid(9, 2);
}

ReferenceList::ReferenceList(List which, bool tip, QWidget* parent)
    : ui::ListForm(parent, ui::Tables::own(), tip), which_(which) {
    const Kind& k = kind(which);
    for (const char* t : k.tables)
        if (!openTable(t))
            return;
    // Reached only when each table of the entry is open, since the session must know the alias by
    // now.
    setupList(session()->cursor(k.alias), k.setup);
}

// An alias that is already open is accepted at once, so inUse can ask for `bforg` on each call and
// open it only the first time.
bool ReferenceList::openTable(const char* alias) {
    if (session()->isOpen(alias))
        return true;
    return ui::guarded([&] { session()->open(alias, db::OpenMode::Shared, alias); });
}

db::Cursor& ReferenceList::other(const char* alias) {
    return session()->cursor(alias);
}

void ReferenceList::editRow(bool uj, const QString& code) {
    db::Session& s = *session();
    switch (which_) {
    case List::gybevall: {
        // The form lives on the stack for the length of exec, so it is gone before the list's
        // session can close its tables.
        Tkbevall form(s, uj, code, this);
        form.exec();
        break;
    }
    case List::gyugyint: {
        Tkugyint form(s, uj, code, this);
        form.exec();
        break;
    }
    case List::gyadonem:
        if (editForms().tkadonem)
            editForms().tkadonem(s, uj, code, this);
        break;
    case List::gyugyfel:
        if (editForms().tkugyfel)
            editForms().tkugyfel(s, uj, code, this);
        break;
    }
}

bool ReferenceList::inUse(const QString& code) {
    const std::string c = code.toStdString();
    switch (which_) {
    case List::gybevall: {
        db::Cursor& adonem = other("adonem");
        // The return type's code is looked for by walking the tax types without an index order.
        // The previous order is put back before either outcome is returned, because the same
        // cursor stays open in the session.
        const std::string order = adonem.order();
        adonem.setOrder("");
        bool used = false;
        for (bool ok = adonem.goTop(); ok && !adonem.eof() && !used; ok = adonem.skip(1))
            used = trimmed(adonem.text("bkod")) == code;
        adonem.setOrder(order);
        if (used)
            return true;
        if (!openTable("bforg"))
            return true;   // told already; keep the row rather than guess
        db::Cursor& bforg = other("bforg");
        bforg.setOrder("bkod");
        bforg.seek(c);
        // The comparison of the whole field decides, not the result of seek: a row with the code
        // "101" does not make "10" count as used.
        return !bforg.eof() && trimmed(bforg.text("bkod")) == code;
    }
    case List::gyadonem: {
        db::Cursor& gyak = other("gyak");
        gyak.setOrder("ankod");
        if (gyak.seek(c))
            return true;
        db::Cursor& bforgan = other("bforgan");
        bforgan.setOrder("ankod");
        return bforgan.seek(c);
    }
    case List::gyugyint: {
        if (!openTable("bforg"))
            return true;
        db::Cursor& bforg = other("bforg");
        bforg.setOrder("");
        // One pass over the table for each field, ended by the first match. A clerk who is not in
        // use costs the full number of passes.
        for (const char* field : kClerkFields)
            for (bool ok = bforg.goTop(); ok && !bforg.eof(); ok = bforg.skip(1))
                if (trimmed(bforg.text(field)) == code)
                    return true;
        return false;
    }
    case List::gyugyfel: {
        if (!openTable("bforg"))
            return true;
        db::Cursor& bforg = other("bforg");
        bforg.setOrder("ukod");
        bforg.seek(c);
        return !bforg.eof() && trimmed(bforg.text("ukod")) == code;
    }
    }
    return false;
}

bool ReferenceList::deleteCurrent() {
    if (which_ != List::gyugyfel)
        return ui::ListForm::deleteCurrent();
    // A client goes together with its filing-frequency links, all or nothing.
    db::Cursor& ugyfel = ui::ListForm::table();
    // Record number and code are taken before anything moves; the links are found by the code, and
    // the client row is deleted by its number at the end.
    const uint32_t r = ugyfel.recno();
    const std::string code = ugyfel.text("ukod");
    if (!ugyfel.lockRecord(r))
        return false;
    struct Unlock {
        db::Cursor& c;
        ~Unlock() { c.unlockAll(); }
    } clientLock{ugyfel};
    db::Cursor& ugyak = other("ugyak");
    // Asked for before the first deletion, so a refusal leaves the client and its links as they
    // were. The client's own lock is then released by clientLock.
    if (!ugyak.lockTable())
        return false;
    {
        Unlock linksLock{ugyak};
        ugyak.setOrder("ukod");
        // The record numbers are gathered first, so that deleting does not disturb the walk along
        // the `ukod` order.
        std::vector<uint32_t> links;
        for (bool ok = ugyak.seek(code); ok && !ugyak.eof() && ugyak.text("ukod") == code; ok = ugyak.skip(1))
            links.push_back(ugyak.recno());
        for (uint32_t link : links)
            if (ugyak.go(link))
                ugyak.deleteRecord();
    }
    // The client goes last: an error while its links are being deleted leaves the client row in
    // place.
    ugyfel.go(r);
    ugyfel.deleteRecord();
    return true;
}

QString openReferenceList(List which, const QString& startCode, bool tip, QWidget* parent) {
    // Set before the list opens, so that a 13 left by an earlier choice is not taken for a choice
    // in this list.
    ui::g().billkod = 27;
    ReferenceList list(which, tip, parent);
    if (!list.ready())
        return QString();
    return list.run(startCode);
}

void registerLists() {
    // `which` is captured by value because the loop variable is gone when the function is called.
    // The session passed to it is ignored, as ReferenceList opens a set of its own.
    for (List which : {List::gybevall, List::gyadonem, List::gyugyint, List::gyugyfel})
        ui::registerList(QString::fromLatin1(kind(which).form),
                         [which](const QString& start, bool mode, QWidget* parent, db::Session*) {
                             return openReferenceList(which, start, mode, parent);
                         });
}

}  // namespace reference
