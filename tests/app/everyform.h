// Every form of the program, opened on one data set, for the tests that hold for all of them.
#pragma once

#include <QDir>
#include <QtTest>

#include <functional>
#include <memory>

#include "../register/office.h"
#include "company/cegvalt.h"
#include "company/gyugyf.h"
#include "reference/lists.h"
#include "reference/tkadonem.h"
#include "reference/tkbevall.h"
#include "reference/tkgyak.h"
#include "reference/tkugyfel.h"
#include "reference/tkunnep.h"
#include "reference/torzsat.h"
#include "reference/torzsat1.h"
#include "reference/torzsat2.h"
#include "register/gbforg.h"
#include "register/gybforg.h"
#include "register/gymbforg.h"
#include "register/lbforg.h"
#include "register/pugyint.h"
#include "register/sorrend.h"
#include "register/tkbforg.h"
#include "register/uzen33h.h"
#include "settings/beall.h"
#include "settings/frissites.h"
#include "settings/meret.h"
#include "settings/nevj.h"
#include "store/forms/indexel.h"
#include "store/forms/konvert.h"
#include "store/forms/ment.h"
#include "store/forms/torles.h"
#include "store/forms/visszat.h"
#include "store/progtables.h"
#include "ui/globals.h"
#include "ui/messages.h"

namespace everyform {

// The data set the forms open on: the register's office, entered as the company-year 001/2019,
// with a stored return for the forms that show one.
struct Setting {
    // Members are destroyed in reverse order: the screen in under goes first, then the open tables
    // it works in, then the office whose files they are. Keep the declarations in this order.
    regtest::Office o;
    db::Session tables;
    Setting() {
        store::createbe(o.prog.path(), "128", 2019);
        formtest::addCompany(o.prog.path(), "001", "Első Kft.", 2019);
        // These globals and the current directory belong to the whole process and are not put back
        // by the destructor; each new Setting overwrites them with its own.
        ui::g().pev = 2019;
        ui::g().pvkod = QStringLiteral("001");
        QDir::setCurrent(QString::fromStdString(o.data));
        // The row "tkbforg edit" in addForms opens its form with kkdd = 7, so the two numbers go
        // together.
        o.addReturn(7, "007", "X", db::Date{2019, 3, 20}, {"A", "C"});
        // The hook is global too: an empty one is in place while the data set lives, and the
        // destructor takes it out again.
        reg::setPrintHook([](reg::Tkbforg&, bool) {});
    }
    ~Setting() { reg::setPrintHook(nullptr); }
    // The screen a form is opened from, where it works in that screen's tables.
    std::unique_ptr<QWidget> under;
};

using Make = std::function<std::unique_ptr<QWidget>(Setting&)>;

// The tables an edit form works in, open in the set of the list it is opened from.
inline Make editForm(std::initializer_list<std::pair<const char*, const char*>> tables,
                     std::function<std::unique_ptr<QWidget>(db::Session&)> make) {
    // The pairs are copied because the returned maker runs long after this call, when the array
    // behind the initializer list is gone.
    std::vector<std::pair<std::string, std::string>> t(tables.begin(), tables.end());
    return [t, make](Setting& s) {
        // Each table is opened under its own name as alias and put in the given order before the
        // form is made, since the form receives nothing but the session. The tables stay open as
        // long as the Setting that owns the session.
        for (const auto& [table, order] : t)
            s.tables.open(table, db::OpenMode::Shared, table).setOrder(order);
        return make(s.tables);
    };
}

// A form made from its arguments, after the set of open tables when it takes one.
template <class T, class... A>
Make make(A... args) {
    // The arguments are captured by value: the maker is stored in a test row and called only when
    // that row runs.
    return [=](Setting& s) -> std::unique_ptr<QWidget> {
        // The choice is made at compile time, and the branch not taken is dropped, so a form
        // without a constructor for the session still compiles. A form that could be made either
        // way gets the session.
        if constexpr (std::is_constructible_v<T, db::Session&, A...>)
            return std::make_unique<T>(s.tables, args...);
        else
            return std::make_unique<T>(args...);
    };
}

// The form of a row, made on a data set of its own, shown and active, its messages answered.
struct Opened {
    // The order matters here as well: the data set and the message script must exist before the
    // form is made, and the form must be destroyed before the tables it uses.
    Setting s;
    ui::ScriptedMessages m;
    std::unique_ptr<QWidget> form;
    explicit Opened(const Make& make) : form(make(s)) {
        // A maker may give no form; the tests check form themselves, as a constructor cannot end a
        // test function.
        if (!form)
            return;
        form->show();
        QApplication::setActiveWindow(form.get());
        // Only a warning, since not every test needs an active window: the focus test checks for
        // it itself, the hot key test reads captions and can do without.
        if (!QTest::qWaitForWindowActive(form.get()))
            qWarning("the form did not become active");
    }
};

}  // namespace everyform

// The macro has to stand at global scope and before Make is first used as a column type, hence the
// namespace closed above and reopened below.
Q_DECLARE_METATYPE(everyform::Make)

namespace everyform {

// A row per form, in column "make"; a form with modes has a row per mode.
inline void addForms() {
    // Name and type must match the QFETCH(Make, make) of the tests. Listing the rows opens
    // nothing; a form and its data set come into being when the test function builds an Opened.
    QTest::addColumn<Make>("make");
    // A bare lambda has a type of its own, which the column would not accept; Make(...) turns it
    // into the column's type. make and editForm already return a Make.
    QTest::newRow("cegvalt") << Make([](Setting& s) { return std::make_unique<company::Cegvalt>(s.tables, nullptr); });
    QTest::newRow("gyugyf") << Make([](Setting& s) {
        // cegnyit gets the session before the form is constructed on it; the two rows below follow
        // the same order.
        company::cegnyit(s.tables);
        return std::make_unique<company::Gyugyf>(s.tables);
    });
    QTest::newRow("tkugyf") << Make([](Setting& s) {
        company::cegnyit(s.tables);
        return std::make_unique<company::Tkugyf>(s.tables, true);
    });
    QTest::newRow("keres") << Make([](Setting& s) {
        company::cegnyit(s.tables);
        return std::make_unique<company::Keres>(s.tables);
    });
    // The same company that Setting adds, by code and name.
    QTest::newRow("torles") << make<store::forms::Torles>(QStringLiteral("001"), QStringLiteral("Első Kft."));
    QTest::newRow("ment") << make<store::forms::Ment>(QStringLiteral("M"));
    QTest::newRow("visszat") << make<store::forms::Visszat>();
    QTest::newRow("konvert") << make<store::forms::Konvert>();
    QTest::newRow("indexel") << make<store::forms::Indexel>();
    QTest::newRow("beall") << make<settings::Beall>();
    QTest::newRow("meret") << make<settings::Meret>();
    QTest::newRow("nevj") << make<settings::Nevj>();
    QTest::newRow("letolt") << make<settings::Letolt>(QStringLiteral("2020.02"), true);
    QTest::newRow("torzsat") << make<reference::Torzsat>();
    QTest::newRow("torzsat1") << make<reference::Torzsat1>();
    QTest::newRow("torzsat2") << make<reference::Torzsat2>();
    // unnepnapok() is called inside the lambda, thus after the data set is in place. As an
    // argument of make it would be evaluated while the rows are being listed, before there is a
    // Setting.
    QTest::newRow("unnepnapok") << Make([](Setting&) { return std::make_unique<reference::Tkunnep>(reference::unnepnapok()); });
    QTest::newRow("munkanapok") << Make([](Setting&) { return std::make_unique<reference::Tkunnep>(reference::munkanapok()); });
    QTest::newRow("tkadonem") << editForm({{"adonem", "ankod"}, {"gyak", ""}, {"bforgan", ""}}, [](db::Session& t) {
        return std::make_unique<reference::Tkadonem>(t, true, QString());
    });
    QTest::newRow("tkgyak") << make<reference::Tkgyak>(true, QString(), QStringLiteral("A"));
    QTest::newRow("tkbevall") << editForm({{"bevall", "bkod"}}, [](db::Session& t) {
        return std::make_unique<reference::Tkbevall>(t, true, QString());
    });
    QTest::newRow("tkugyint") << editForm({{"ugyint", "ugyintkod"}}, [](db::Session& t) {
        return std::make_unique<reference::Tkugyint>(t, true, QString());
    });
    QTest::newRow("tkugyfel") << editForm({{"ugyfel", "ukod"}, {"ugyak", ""}}, [](db::Session& t) {
        return std::make_unique<reference::Tkugyfel>(t, true, QString());
    });
    const std::pair<const char*, reference::List> lists[] = {{"gybevall", reference::List::gybevall},
                                                             {"gyadonem", reference::List::gyadonem},
                                                             {"gyugyint", reference::List::gyugyint},
                                                             {"gyugyfel", reference::List::gyugyfel}};
    // Four lists in two modes give eight rows, from "gybevall maintenance" to "gyugyfel picker".
    // Here true means picker, the reverse of the mode passed to a ListOpener, where true means
    // maintenance. The maker copies both values, as the loop variables are gone when it runs.
    for (const auto& l : lists)
        for (bool tip : {false, true})
            QTest::addRow("%s %s", l.first, tip ? "picker" : "maintenance") << Make([which = l.second, tip](Setting&) {
                return std::make_unique<reference::ReferenceList>(which, tip);
            });
    QTest::newRow("pugyint") << make<reg::Pugyint>();
    QTest::newRow("gybforg") << make<reg::Gybforg>(false);
    QTest::newRow("gybforg picker") << make<reg::Gybforg>(true);
    QTest::newRow("sorrend") << make<reg::Sorrend>();
    QTest::newRow("lbforg") << Make([](Setting&) { return std::unique_ptr<QWidget>(reg::Lbforg::open(nullptr)); });
    QTest::newRow("gbforg") << Make([](Setting& s) { return std::unique_ptr<QWidget>(reg::Gbforg::open(s.tables)); });
    QTest::newRow("gymbforg") << Make([](Setting& s) {
        // The screen is kept in the Setting because the form holds on to a pointer to it. Opened
        // destroys its form before its Setting, so the screen outlives the form; a local variable
        // here would be gone as soon as the maker returned.
        s.under = reg::Gbforg::open(s.tables);
        return std::make_unique<reg::Gymbforg>(s.tables, s.under.get());
    });
    QTest::newRow("tkmbforg") << Make([](Setting& s) {
        s.under = reg::Gbforg::open(s.tables);
        return std::make_unique<reg::Tkmbforg>(s.tables, true, 0, s.under.get());
    });
    QTest::newRow("uzen33h") << make<reg::Uzen33h>();
    QTest::newRow("tkbforg new") << make<reg::Tkbforg>(reg::Nyitas{.uj = true});
    QTest::newRow("tkbforg edit") << make<reg::Tkbforg>(reg::Nyitas{.uj = false, .kkdd = 7});
}

}  // namespace everyform
