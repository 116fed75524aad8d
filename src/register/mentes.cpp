/*
 * Carries a return and its tax types from the form's objects into the tables. mentes runs the
 * checks and then the questions, and only when both let it pass does beir open the transaction in
 * which write does its work. Inside write a refused lock or a vanished return is thrown as an
 * exception, so that beir can roll everything back in one place. The row being saved is reached
 * through bforg and other returns through bforg1. Each outcome comes back as a SaveResult, which
 * also tells the form where to put the focus.
 */
#include "register/mentes.h"

#include <optional>

#include "ui/env.h"
#include "ui/messages.h"

namespace reg {

namespace {

const QString kFoglalt = QStringLiteral("Az adatot más felhasználó használja!");

SaveResult stop(const QString& message, Focus focus, int status = -1) {
    ui::uzen1(message);
    return {SaveResult::stopped, focus, status};
}

// The checks of the table in their order; the first that fails ends the save.
std::optional<SaveResult> checks(db::Session& s, Bevallas& b, const AdonemLista& list) {
    // An empty code is tested before its look-up, so the user is told that it is missing and not
    // that it is unknown.
    if (b.datum.empty())
        return stop(QStringLiteral("Adja meg a dátumot!"), Focus::datum);
    if (b.ukod.trimmed().isEmpty())
        return stop(QStringLiteral("Adja meg az ügyfél kódját!"), Focus::ukod);
    if (!findClient(s, b.ukod))
        return stop(QStringLiteral("Ilyen ügyfél nincs!"), Focus::ukod);
    if (b.bkod.trimmed().isEmpty())
        return stop(QStringLiteral("Adja meg a bevallás kódját!"), Focus::bkod);
    if (!findReturnType(s, b.bkod))
        return stop(QStringLiteral("Ilyen bellás nincs a tözsben!"), Focus::bkod);
    if (list.rows().empty())
        return stop(QStringLiteral("Adja meg az adónemet!"), Focus::ujAdonem);
    for (int i = 0; i < kStatusCount; ++i) {
        StatusValue& v = b.status[i];
        // An empty clerk code passes. The on flag is not consulted, so an unknown code stops the
        // save under an unticked status too. The name is cleared so that it does not stay beside a
        // code without a clerk.
        if (!v.ukod.trimmed().isEmpty() && !findClerk(s, v.ukod)) {
            v.unev.clear();
            return stop(QStringLiteral("Ilyen ügyintéző nincs!"), Focus::clerk, i);
        }
    }
    return std::nullopt;
}

// The lowest serial of a stored return of the same client, day and return type.
int firstDuplicate(db::Session& s, const Bevallas& b) {
    db::Cursor& c = s.cursor("bforg1");
    c.setOrder("ukod");
    // The index key is made of fixed-width parts, so each code is cut or filled with blanks to its
    // width: "A1" becomes "A1 " for the 3 characters of ukod. An unfilled code would shift the
    // date and bkod behind it.
    auto pad = [](const QString& t, int width) { return str(t.left(width).leftJustified(width, QLatin1Char(' '))); };
    const std::string key = pad(b.ukod, 3) + b.datum.text() + pad(b.bkod, 10);
    int first = 0;
    // Rows with the same key stand together, but not necessarily by serial, so the whole group is
    // read: 57, 12 and 40 give 12. The walk ends where a part of the key changes, and 0 means that
    // no such return exists.
    for (bool on = c.seek(key); on; on = c.skip()) {
        if (fieldText(c, "ukod") != b.ukod.trimmed() || c.date("datum") != b.datum ||
            fieldText(c, "bkod") != b.bkod.trimmed())
            break;
        const int n = static_cast<int>(c.number("sszam"));
        if (first == 0 || n < first)
            first = n;
    }
    // The link code uses this cursor too, so the ukod order is not left on it.
    c.setOrder("sszam");
    return first;
}

std::optional<SaveResult> questions(db::Session& s, Bevallas& b) {
    // Only a new return is asked about; an edited one would find itself as the duplicate.
    if (b.ujrek) {
        if (int dup = firstDuplicate(s, b); dup > 0 &&
            !ui::uzen23h(QStringLiteral("Ennek az ügyfélnek erre a napra, erre a bevallásra rögzített már bevallást. "),
                         QStringLiteral("A korábbi bevallás sorszáma: ") + QString::number(dup),
                         QStringLiteral("Folytatja a mentést? (Felviszi új sorszámon ezt a bevallást?)")))
            return SaveResult{SaveResult::stopped, Focus::none};
    }
    db::Cursor& other = s.cursor("bforg1");
    // One end of a link: the partner must exist, and one that names another return is only
    // overwritten when the user says so.
    auto partner = [&](int sszam, const char* field, const QString& missing, const QString& before,
                       const QString& after, Focus focus) -> std::optional<SaveResult> {
        if (!findReturn(other, sszam))
            return stop(missing, focus);
        const int names = static_cast<int>(other.number(field));
        const QString n = sorszamAs(sszam);
        // Saving return 60 with partner 57 asks nothing when 57 names 0 or already names 60. If 57
        // names 41, the user must agree before that link is replaced.
        if (names != 0 && names != b.sszam &&
            !ui::uzen22h(before + n + after,
                         QStringLiteral("Felülírja erre a bevallásra a ") + n +
                             QStringLiteral(" bevallásban a kijavított bevallást?")))
            return SaveResult{SaveResult::stopped, focus};
        return std::nullopt;
    };
    if (b.kovsszam > 0)
        if (auto r = partner(b.kovsszam, "elsszam",
                             QStringLiteral("Javító bevallásként megadott sorszámmal nincs bevallás mentve."),
                             QStringLiteral("A javító bevallásként jelölt bevallás ("),
                             QStringLiteral(") nem erre a bevallásra hivatkozik, mint kijavított bevallás. "),
                             Focus::kovsszam))
            return r;
    // A link to a corrected return can be moved but not emptied: with elsszam0 at 41, an elsszam
    // of 0 stops the save.
    if (b.elsszam == 0 && b.elsszam0 > 0)
        return stop(QStringLiteral("Adja meg a javított bevallás sorszámát!"), Focus::elsszam);
    if (b.elsszam > 0)
        if (auto r = partner(b.elsszam, "kovsszam",
                             QStringLiteral("Javított bevallásként megadott sorszámmal nincs bevallás mentve."),
                             QStringLiteral("Kijavított bevallásként jelölt bevalláshoz ("),
                             QStringLiteral(") másik bevallás van mentve javító bevallásként. "), Focus::elsszam))
            return r;
    return std::nullopt;
}

// A lock the save cannot go on without was refused.
struct Refused {};
// The edited return is no longer in the register.
struct Gone {};

// Turns a refused lock into an exception, so that write can be left from within its helpers and
// beir undoes what was already written.
void need(bool locked) {
    if (!locked)
        throw Refused{};
}

// One end of a correction link. A partner that another user holds locked is left as it is, and
// the link stays one-sided.
void setPartner(db::Cursor& other, int sszam, const char* field, int value) {
    // A partner that already holds the value is not locked, so saving again without a change
    // cannot collide with another user there.
    if (!findReturn(other, sszam) || static_cast<int>(other.number(field)) == value)
        return;
    if (other.lockRecord())
        other.replace(field, static_cast<double>(value));
}

void clearPartner(db::Cursor& other, int sszam, const char* field, int self) {
    // The link is cleared only while it still points back at this return. A partner that has since
    // been tied to another return keeps that link.
    if (!findReturn(other, sszam) || static_cast<int>(other.number(field)) != self)
        return;
    if (other.lockRecord())
        other.replace(field, 0.0);
}

// Every field of the return's row as the save writes it.
std::vector<std::pair<std::string, db::Value>> rowValues(Bevallas& b) {
    // This changes b itself, and write depends on it: the partner updates come after rowValues and
    // must see the 0. With kovsszam0 at 57 and the status unticked, kovsszam becomes 0 and return
    // 57 is then released.
    if (!b.status[javit].on)
        b.kovsszam = 0;
    // Texts are cut to a fixed length here. The 3 and 10 characters of ukod and bkod are the
    // widths from which firstDuplicate builds its key.
    std::vector<std::pair<std::string, db::Value>> v = {
        {"datum", b.datum},
        {"ukod", str(b.ukod.left(3))},
        {"ubnev", str(b.unev.left(50))},
        {"bkod", str(b.bkod.left(10))},
        {"megn", str(b.megn.left(100))},
        {"igaz", str(b.igaz.left(15))},
    };
    for (int i = 0; i < kStatusCount; ++i) {
        const StatusDef& d = statuses()[i];
        const StatusValue& st = b.status[i];
        v.emplace_back(d.flag, st.on);
        // An unticked status is stored with an empty date and clerk, even if b still holds values
        // for them.
        v.emplace_back(d.date, st.on ? st.dat : db::Date{});
        v.emplace_back(d.clerk, st.on ? str(st.ukod.left(3)) : std::string());
    }
    v.emplace_back("m2m", b.status[elk].on ? str(b.m2m.left(30)) : std::string());
    v.emplace_back("nyment", str(b.nyment.left(254)));
    v.emplace_back("bevment", str(b.bevment.left(254)));
    v.emplace_back("kovsszam", static_cast<double>(b.kovsszam));
    // An edited return without a corrected serial keeps what it has; a new one starts at 0.
    if (b.elsszam > 0 || b.ujrek)
        v.emplace_back("elsszam", static_cast<double>(b.elsszam));
    v.emplace_back("megj", str(b.megj));
    return v;
}

// Works by difference, so unchanged rows are not touched. With A and B stored and B and C in the
// list, B is marked through anvan, A is deleted and C is appended.
void writeTaxTypes(db::Session& s, int sszam, AdonemLista& list) {
    db::Cursor& an = s.cursor("bforgan");
    db::Cursor& t = list.tabla();
    const std::vector<AdonemSor> rows = list.rows();
    // The record numbers are gathered before anything is deleted, so the walk along the index is
    // not disturbed by its own changes.
    std::vector<std::pair<uint32_t, QString>> stored;
    for (bool on = an.seek(static_cast<double>(sszam)); on; on = an.skip()) {
        if (static_cast<int>(an.number("sszam")) != sszam)
            break;
        stored.emplace_back(an.recno(), fieldText(an, "ankod"));
    }
    for (const auto& [recno, code] : stored) {
        bool kept = false;
        for (const AdonemSor& row : rows) {
            // The loop does not stop at the first match: if a code is in the list twice, both rows
            // are marked and neither is appended again.
            if (row.ankod == code) {
                kept = true;
                t.go(row.recno);
                t.replace("anvan", true);
            }
        }
        if (!kept) {
            need(an.lockRecord(recno));
            an.go(recno);
            an.deleteRecord();
        }
    }
    for (bool on = t.goTop(); on; on = t.skip()) {
        // A marked row is taken as stored already. The marking above must therefore be finished
        // before this pass, or kept codes would be added a second time.
        if (t.logical("anvan"))
            continue;
        need(an.lockHeader());
        an.append({{"sszam", static_cast<double>(sszam)}, {"ankod", str(fieldText(t, "ankod"))}});
    }
}

void write(db::Session& s, Bevallas& b, AdonemLista& list) {
    db::Cursor& r = s.cursor("bforg");
    if (b.ujrek) {
        db::Cursor& kodok = s.cursor("kodok");
        // The counter is read and raised under this lock, so two users cannot be given the same
        // serial. Both steps belong to the transaction, and a rollback takes the raised counter
        // back as well.
        need(kodok.lockTable());
        need(r.lockHeader());
        // An empty kodok gets its single row here, so the first return is numbered 1.
        if (!kodok.goTop())
            kodok.append({{"fsszam", 1.0}});
        // fsszam holds the next free serial: 58 gives this return 58 and leaves 59. A value below
        // 1 is raised to 1.
        const int next = std::max(1, static_cast<int>(kodok.number("fsszam")));
        b.sszam = next;
        kodok.replace("fsszam", static_cast<double>(next + 1));
        // The new row gets its serial and its fields in one step, so its keys are made once.
        auto values = rowValues(b);
        values.emplace(values.begin(), "sszam", static_cast<double>(next));
        r.append(values);
        need(r.lockRecord());
    } else {
        if (!findReturn(r, b.sszam))
            throw Gone{};
        need(r.lockRecord());
        r.replace(rowValues(b));
    }

    db::Cursor& other = s.cursor("bforg1");
    if (b.kovsszam > 0)
        setPartner(other, b.kovsszam, "elsszam", b.sszam);
    // The former correcting return lets go of this one when the link moved or was unticked.
    if (b.kovsszam0 > 0 && b.kovsszam0 != b.kovsszam)
        clearPartner(other, b.kovsszam0, "elsszam", b.sszam);
    // With elsszam at 0 neither end is touched, which matches rowValues leaving the field out for
    // an edited return. Moving from 41 to 45 sets kovsszam in 45 and clears it in 41.
    if (b.elsszam > 0) {
        setPartner(other, b.elsszam, "kovsszam", b.sszam);
        if (b.elsszam0 > 0 && b.elsszam0 != b.elsszam)
            clearPartner(other, b.elsszam0, "kovsszam", b.sszam);
    }
    writeTaxTypes(s, b.sszam, list);
    // Leaves bforg standing on the return just saved.
    findReturn(r, b.sszam);
}

}  // namespace

QString sorszamAs(int sszam) {
    return QString::number(sszam) + QStringLiteral("-as");
}

SaveResult mentes(db::Session& s, Bevallas& b, AdonemLista& list) {
    try {
        // Nothing has been written up to here, so an error needs a report but no rollback.
        if (auto r = checks(s, b, list))
            return *r;
        if (auto r = questions(s, b))
            return *r;
    } catch (const std::exception& e) {
        ui::reportError(e);
        return {SaveResult::failed, Focus::none};
    }
    return beir(s, b, list);
}

SaveResult beir(db::Session& s, Bevallas& b, AdonemLista& list) {
    s.begin();
    try {
        write(s, b, list);
        // The commit is inside the try block, so its failure is rolled back and reported like a
        // failed write.
        s.commit();
    } catch (const Refused&) {
        s.rollback();
        ui::uzen1(kFoglalt);
        return {SaveResult::refused, Focus::none};
    } catch (const db::Error& e) {
        s.rollback();
        // A lock refused inside the engine arrives as an error code and not as Refused; the user
        // gets the same message for both.
        if (e.code() == db::ErrorCode::LockRefused) {
            ui::uzen1(kFoglalt);
            return {SaveResult::refused, Focus::none};
        }
        ui::reportError(e);
        return {SaveResult::failed, Focus::none};
    } catch (const Gone&) {
        s.rollback();
        ui::uzen1(QStringLiteral("A bevallás közben törlődött, nem menthető (sorszám: ") +
                  QString::number(b.sszam) + QStringLiteral(")."));
        return {SaveResult::stopped, Focus::none};
    } catch (const std::exception& e) {
        s.rollback();
        ui::reportError(e);
        return {SaveResult::failed, Focus::none};
    }
    // Cleared only after the commit. A second save of b then edits the stored row, while after a
    // failure the next attempt still counts as new and draws a serial.
    b.ujrek = false;
    return {SaveResult::saved, Focus::none};
}

}  // namespace reg
