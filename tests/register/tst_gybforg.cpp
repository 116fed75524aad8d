// The register browse driven offscreen: opening on the default filter, colours, header orders,
// new and modified returns through the real record form, delete, filter buttons, the sort dialog,
// printing, and the picker round trip.
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QRadioButton>
#include <QtTest>

#include <memory>

#include "office.h"
#include "register/gybforg.h"
#include "register/lista.h"
#include "register/sorrend.h"
#include "register/szurespanel.h"
#include "register/tkbforg.h"
#include "register/valaszto.h"
#include "testutil.h"
#include "ui/controls.h"
#include "ui/globals.h"
#include "ui/gridmodel.h"
#include "ui/messages.h"
#include "ui/picker.h"

using namespace std::chrono_literals;
using formtest::linesOf;
using formtest::OnModal;
using regtest::Office;
using regtest::type;

namespace {

using Fields = std::vector<std::pair<std::string, db::Value>>;

// The office of the record form's tests in the tax year 2019, with returns stored by hand.
struct Register : Office {
    Register() { ui::g().pev = 2019; }
    void add(int sszam, const std::string& ubnev, const db::Date& datum, const Fields& more = {},
             std::vector<std::string> ankods = {}) {
        addReturn(sszam, "007", "X", datum, std::move(ankods));
        db::Session s;
        db::Cursor& b = s.open(data + "bforg");
        b.setOrder("sszam");
        b.seek(double(sszam));
        Fields row{{"ubnev", ubnev}};
        row.insert(row.end(), more.begin(), more.end());
        b.replace(row);
    }
};

// A form the test types into must be the active window, so that leaving a field is seen.
void activate(QWidget* w) {
    QApplication::setActiveWindow(w);
    if (!QTest::qWaitForWindowActive(w))
        qWarning("the form did not become active");
}

std::unique_ptr<reg::Gybforg> openBrowse(bool lista = false) {
    auto f = std::make_unique<reg::Gybforg>(lista);
    f->session()->setLockRetry(50ms);
    f->show();
    activate(f.get());
    return f;
}

// The serials the grid shows, top down.
QList<int> shown(const reg::Gybforg& f) {
    QList<int> out;
    for (int r = 0; r < f.model()->rowCount(); ++r)
        out << f.model()->data(f.model()->index(r, 0)).toInt();
    return out;
}

void clickHeader(reg::Gybforg& f, int column) {
    f.grid()->scrollTo(f.model()->index(std::max(0, f.model()->currentRow()), column));
    QHeaderView* h = f.grid()->horizontalHeader();
    const QPoint at(h->sectionViewportPosition(column) + h->sectionSize(column) / 2, h->height() / 2);
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, at);
}

// A user's double-click: the first click, then the second one.
void doubleClick(reg::Gybforg& f, const QModelIndex& cell) {
    const QPoint at = f.grid()->visualRect(cell).center();
    QTest::mouseClick(f.grid()->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(f.grid()->viewport(), Qt::LeftButton, {}, at);
}

std::string pdfText(const std::string& pdf) {
    std::string out;
    dbtest::run("pdftotext -layout '" + pdf + "' -", &out);
    return out;
}

}  // namespace

class TestGybforg : public QObject {
    Q_OBJECT
private slots:
    void opensOnTheLastReturnOfTheDefaultFilter_data();
    void opensOnTheLastReturnOfTheDefaultFilter();
    void opensOnTheHighestSerialOfALargeRegister();
    void statusColours();
    void currentRowKeepsItsColours();
    void headerClicksOrderByTag();
    void newReturnSavedStandsOnItInItsOrder();
    void newReturnLeftUnsaved_data();
    void newReturnLeftUnsaved();
    void modifyComesBackToTheSerial();
    void emptyRegister();
    void deleteWithItsTaxTypes();
    void deleteRefusedByALock();
    void filterButtonsSortDialogAndPrint();
    void pickerRoundTrip();
    void escape();
    void pickedLongClientNameShowsFromItsStart();
};

void TestGybforg::opensOnTheLastReturnOfTheDefaultFilter_data() {
    QTest::addColumn<bool>("lista");
    QTest::newRow("menu") << false;
    QTest::newRow("picker") << true;
}

void TestGybforg::opensOnTheLastReturnOfTheDefaultFilter() {
    QFETCH(bool, lista);
    Register o;
    o.add(1, "Alfa", {2019, 1, 1});
    o.add(2, "Béta", {2018, 12, 31});   // the day before the tax year
    o.add(3, "Gamma", {2020, 12, 31});
    o.add(4, "Delta", {2021, 1, 1});    // after the default range
    o.add(5, "Epszilon", {});            // no date
    ui::ScriptedMessages m;
    ui::g().billkod = 13;
    auto f = openBrowse(lista);
    QVERIFY(f->tablesOpen());
    QCOMPARE(f->windowTitle(), QStringLiteral("Dorvan     -     BEVALLÁSOK"));
    QCOMPARE(shown(*f), (QList<int>{1, 3}));
    QCOMPARE(f->sszam(), 3);
    QCOMPARE(f->focusWidget(), f->grid());
    QCOMPARE(f->feltszov(), QStringLiteral("Dátum: 2019.01.01 - 2020.12.31"));
    QCOMPARE(f->feltszov2(), QString());
    QCOMPARE(ui::g().billkod, lista ? 0 : 27);
    QCOMPARE(f->modButton()->text(), lista ? QStringLiteral("Kiválaszt") : QStringLiteral("Módosítás (Alt+M)"));
    QCOMPARE(f->ujButton()->isEnabled(), !lista);
    QCOMPARE(f->torolButton()->isEnabled(), !lista);
    QCOMPARE(f->model()->headerData(1, Qt::Vertical).toString(), QStringLiteral("\u25B6"));
    // Enter in the grid neither opens nor chooses a row.
    QTest::keyClick(f->grid(), Qt::Key_Return);
    QVERIFY(f->isVisible());
    QCOMPARE(ui::g().billkod, lista ? 0 : 27);
    QVERIFY(m.seen().empty());
}

// More returns than the grid has lines: the browse still stands on the highest serial, that row
// current and on the screen, and the buttons act on it.
void TestGybforg::opensOnTheHighestSerialOfALargeRegister() {
    Register o;
    {
        db::Session s;
        db::Cursor& b = s.open(o.data + "bforg");
        s.begin();
        for (int n = 1; n <= 1000; ++n)
            b.append({{"sszam", double(n)}, {"ukod", std::string("007")}, {"bkod", std::string("X")},
                      {"datum", db::Date{2019, 3, 1}.addDays(n % 300)}, {"ubnev", std::string("Tárolt név")}});
        s.commit();
    }
    ui::ScriptedMessages m;
    auto f = openBrowse();
    QCOMPARE(f->sszam(), 1000);
    const int row = f->model()->currentRow();
    QVERIFY(row >= 0);
    QCOMPARE(f->model()->data(f->model()->index(row, 0)).toInt(), 1000);
    QCOMPARE(f->model()->headerData(row, Qt::Vertical).toString(), QStringLiteral("\u25B6"));
    QCOMPARE(f->grid()->currentIndex().row(), row);
    QVERIFY(f->grid()->viewport()->rect().contains(f->grid()->visualRect(f->model()->index(row, 0))));
    QCOMPARE(f->focusWidget(), f->grid());
    if (qEnvironmentVariableIsSet("DORVAN_SHOTS"))
        f->grab().save(qEnvironmentVariable("DORVAN_SHOTS") + "/gybforg_1000.png");

    int opened = 0;
    OnModal<reg::Tkbforg> form([&](reg::Tkbforg* t) {
        opened = t->sszamField()->text().toInt();
        QTest::mouseClick(t->kilep(), Qt::LeftButton);
    });
    QTest::keyClick(f.get(), Qt::Key_M, Qt::AltModifier);
    QCOMPARE(opened, 1000);
    QCOMPARE(f->sszam(), 1000);
    activate(f.get());
    m.answer(false);
    QTest::keyClick(f.get(), Qt::Key_T, Qt::AltModifier);
    QCOMPARE(linesOf(m), QStringList{QStringLiteral("Biztosan törölni szeretné a 1000 sorszámú adatot? / ")});
}

void TestGybforg::statusColours() {
    Register o;
    struct Case {
        Fields flags;
        QColor fg, bg;
        bool bold;
    };
    const QColor red(128, 0, 0), yellow(255, 255, 128), black(Qt::black), white(Qt::white);
    const std::vector<Case> cases{
        {{{"kesz", true}, {"keszdat", db::Date{2019, 2, 1}}, {"ell", true}, {"elk", true}}, red, white, false},
        {{{"kesz", true}, {"nyugta", true}, {"nyugtadat", db::Date{2019, 2, 3}}}, black, white, false},
        {{{"hiba", true}}, red, yellow, true},
        {{{"hiba", true}, {"javit", true}}, red, white, false},
        {{{"nemkell", true}, {"hiba", true}}, black, yellow, true},
    };
    for (int i = 0; i < int(cases.size()); ++i)
        o.add(i + 1, "Ügyfél", {2019, 3, 1}, cases[std::size_t(i)].flags);
    auto f = openBrowse();
    const ui::CursorModel& model = *f->model();
    QCOMPARE(model.rowCount(), int(cases.size()));
    for (int r = 0; r < model.rowCount(); ++r) {
        const Case& c = cases[std::size_t(r)];
        for (int col : {0, 4, 22}) {
            const QModelIndex at = model.index(r, col);
            QCOMPARE(model.data(at, Qt::ForegroundRole).value<QColor>(), c.fg);
            QCOMPARE(model.data(at, Qt::BackgroundRole).value<QColor>(), c.bg);
            QCOMPARE(model.data(at, Qt::FontRole).value<QFont>().bold(), c.bold);
        }
    }
    // A status shows its box and date only while it is set.
    QVERIFY(!model.data(model.index(0, 5)).toString().isEmpty());
    QCOMPARE(model.data(model.index(0, 6)).toString(), QStringLiteral("2019.02.01"));
    QCOMPARE(model.data(model.index(0, 11)).toString(), QString());
    QCOMPARE(model.data(model.index(0, 12)).toString(), QString());
    QCOMPARE(model.data(model.index(1, 12)).toString(), QStringLiteral("2019.02.03"));
    QCOMPARE(model.data(model.index(0, 2)).toString(), QStringLiteral("havi"));
}

// What the grid paints: its viewport as the clerk sees it.
static QImage painted(const reg::Gybforg& f) {
    return f.grid()->viewport()->grab().toImage();
}

// Whether some pixel of the cell is drawn in a shade of the text colour (the text's own pixels,
// antialiased towards the background).
static bool hasTextIn(const QImage& img, const QRect& cell, const QColor& text) {
    for (int y = cell.top() + 3; y < cell.bottom() - 2; ++y)
        for (int x = cell.left() + 3; x < cell.right() - 2; ++x) {
            const QColor c = img.pixelColor(x, y);
            if (std::abs(c.red() - text.red()) < 40 && std::abs(c.green() - text.green()) < 40 &&
                std::abs(c.blue() - text.blue()) < 40)
                return true;
        }
    return false;
}

void TestGybforg::currentRowKeepsItsColours() {
    Register o;
    o.add(1, "Hibás", {2019, 3, 1}, {{"hiba", true}});
    o.add(2, "Rendben", {2019, 3, 2}, {{"nyugta", true}});
    auto f = openBrowse();
    // Up to the return with the error message: dark red on light yellow, bold.
    QTest::keyClick(f->grid(), Qt::Key_Up);
    QCOMPARE(f->sszam(), 1);
    const QImage img = painted(*f);
    const QRect current = f->grid()->visualRect(f->model()->index(0, 4));
    const QRect other = f->grid()->visualRect(f->model()->index(1, 4));
    // Its cells keep their own background and text colour: no selection paints over them.
    QCOMPARE(img.pixelColor(current.right() - 6, current.center().y()), QColor(255, 255, 128));
    QVERIFY(hasTextIn(img, current, QColor(128, 0, 0)));
    QCOMPARE(img.pixelColor(other.right() - 6, other.center().y()), QColor(Qt::white));
    QVERIFY(hasTextIn(img, other, QColor(Qt::black)));
    // The current row wears a navy frame across the grid, the other row none.
    const QColor navy(0, 0, 128);
    const int left = f->grid()->visualRect(f->model()->index(0, 0)).left();
    QCOMPARE(img.pixelColor(current.center().x(), current.top()), navy);
    QCOMPARE(img.pixelColor(current.center().x(), current.bottom()), navy);
    QCOMPARE(img.pixelColor(left, current.center().y()), navy);
    QVERIFY(img.pixelColor(other.center().x(), other.bottom()) != navy);
    // The frame follows the cursor.
    QTest::keyClick(f->grid(), Qt::Key_Down);
    const QImage after = painted(*f);
    QCOMPARE(after.pixelColor(other.center().x(), other.bottom()), navy);
    QCOMPARE(after.pixelColor(current.right() - 6, current.center().y()), QColor(255, 255, 128));
    QCOMPARE(after.pixelColor(other.right() - 6, other.center().y()), QColor(Qt::white));
}

void TestGybforg::headerClicksOrderByTag() {
    Register o;
    o.add(1, "Cecil", {2019, 3, 1});
    o.add(2, "Aladár", {2019, 3, 2});
    o.add(3, "Bence", {2019, 3, 3});
    auto f = openBrowse();
    const db::Cursor& bforg = f->session()->cursor("bforg");
    const std::vector<std::pair<int, std::string>> cases{
        {4, "nagynev"}, {22, "nagynev"}, {0, "sszam"}, {1, "datum"}, {2, "bkod"}, {3, "ukod"},
        {5, "kesz"},    {6, "kesz"},     {10, "elk"},  {15, "javit"}, {16, "javit"}, {21, "nemkell"},
        {20, "posta"},  {13, "hiba"},
    };
    for (const auto& [column, tag] : cases) {
        clickHeader(*f, column);
        QCOMPARE(QString::fromStdString(bforg.order()), QString::fromStdString(tag));
        QCOMPARE(f->sszam(), 3);   // the same return stays current
    }
    clickHeader(*f, 4);
    QCOMPARE(shown(*f), (QList<int>{2, 3, 1}));
}

void TestGybforg::newReturnSavedStandsOnItInItsOrder() {
    Register o;
    o.add(1, "Cecil", {2019, 3, 1});
    o.add(2, "Aladár", {2018, 3, 2});   // hidden by the default filter
    o.add(3, "Bence", {2019, 3, 3});
    ui::ScriptedMessages m;
    auto f = openBrowse();
    clickHeader(*f, 4);
    QCOMPARE(f->sszam(), 3);
    bool hidden = false;
    int given = -1;
    OnModal<reg::Tkbforg> form([&](reg::Tkbforg* t) {
        hidden = !f->isVisible();
        given = t->sszamField()->text().toInt();
        activate(t);
        type(t->datumField(), QStringLiteral("20190410"));
        type(t->ukodField(), QStringLiteral("008"));   // Nyolcas Bt.: first by name
        type(t->bkodField(), QStringLiteral("X"));
        QTest::mouseClick(t->mentesButton(), Qt::LeftButton);
        QTest::mouseClick(t->kilep(), Qt::LeftButton);
    });
    QTest::mouseClick(f->ujButton(), Qt::LeftButton);
    QCOMPARE(form.count(), 1);
    QVERIFY(hidden);
    QCOMPARE(given, 4);   // the next serial
    QVERIFY2(m.seen().empty(), qPrintable(linesOf(m).join('|')));
    QVERIFY(f->isVisible());
    QCOMPARE(f->sszam(), 4);
    QCOMPARE(f->session()->cursor("bforg").order(), std::string("nagynev"));
    QCOMPARE(shown(*f), (QList<int>{3, 1, 4}));   // the filter is back: 2 stays hidden
    QCOMPARE(f->focusWidget(), f->grid());
    QCOMPARE(o.taxTypes(4).size(), std::size_t(2));
}

void TestGybforg::newReturnLeftUnsaved_data() {
    QTest::addColumn<bool>("onARow");
    QTest::newRow("the browse stood on a row") << true;
    QTest::newRow("the browse stood on no row") << false;
}

void TestGybforg::newReturnLeftUnsaved() {
    QFETCH(bool, onARow);
    Register o;
    o.add(1, "Alfa", {2019, 3, 1});
    o.add(2, "Béta", {2019, 3, 2});
    o.add(3, "Gamma", {2017, 3, 2});
    ui::ScriptedMessages m;
    auto f = openBrowse();
    // A restriction in force: serials 2 to 9; with no row to stand on, serials 5 to 9.
    f->panel()->field(QStringLiteral("sszam1"))->setText(onARow ? QStringLiteral("2") : QStringLiteral("5"));
    f->panel()->field(QStringLiteral("sszam2"))->setText(QStringLiteral("9"));
    QTest::mouseClick(f->panel()->box(QStringLiteral("nyugta1")), Qt::LeftButton);
    QTest::mouseClick(f->szurButton(), Qt::LeftButton);
    QCOMPARE(f->sszam(), onARow ? 2 : 0);
    int given = -1;
    OnModal<reg::Tkbforg> form([&](reg::Tkbforg* t) {
        given = t->sszamField()->text().toInt();
        QTest::mouseClick(t->kilep(), Qt::LeftButton);
    });
    QTest::mouseClick(f->ujButton(), Qt::LeftButton);
    QCOMPARE(form.count(), 1);
    QCOMPARE(given, 4);
    QVERIFY(m.seen().empty());
    const reg::Szures panel = f->panel()->values();
    if (onARow) {
        // Back on the row it stood on, with the restriction still in force.
        QCOMPARE(f->sszam(), 2);
        QCOMPARE(shown(*f), QList<int>{2});
        QCOMPARE(panel.sszam1, 2);
        QVERIFY(!panel.yes[3]);
    } else {
        // No return has the serial 0: the filter is gone and the panel is at its defaults; the
        // browse stands on the nearest following serial.
        QVERIFY(panel == reg::Szures::defaults(2019));
        QCOMPARE(f->sszam(), 1);
        QCOMPARE(shown(*f), (QList<int>{1, 2, 3}));
        QCOMPARE(f->feltszov(), QString());
    }
}

void TestGybforg::modifyComesBackToTheSerial() {
    Register o;
    o.add(1, "Alfa", {2019, 3, 1});
    o.add(2, "Béta", {2019, 3, 2});
    o.add(3, "Gamma", {2019, 3, 3});
    o.add(4, "Delta", {2017, 3, 3});
    ui::ScriptedMessages m;
    auto f = openBrowse();
    clickHeader(*f, 4);   // Alfa, Béta, Gamma
    f->grid()->setFocus();
    QTest::keyClick(f->grid(), Qt::Key_Up);
    QCOMPARE(f->sszam(), 2);
    int opened = 0;
    OnModal<reg::Tkbforg> form([&](reg::Tkbforg* t) {
        opened = t->sszamField()->text().toInt();
        QVERIFY(!t->ujrek());
        QTest::mouseClick(t->kilep(), Qt::LeftButton);
    });
    // A double-click on any cell modifies, as Alt+M does.
    const QModelIndex cell = f->model()->index(f->model()->currentRow(), 7);
    f->grid()->scrollTo(cell);
    doubleClick(*f, cell);
    QCOMPARE(opened, 2);
    QCOMPARE(f->sszam(), 2);
    QCOMPARE(f->session()->cursor("bforg").order(), std::string("nagynev"));
    QCOMPARE(shown(*f), (QList<int>{1, 2, 3}));
    activate(f.get());
    QTest::keyClick(f.get(), Qt::Key_M, Qt::AltModifier);
    QCOMPARE(form.count(), 2);

    // Deleted by another user meanwhile: the form says so and does not open; the browse stands on
    // the nearest following serial and keeps its filter.
    {
        db::Session other;
        db::Cursor& b = other.open(o.data + "bforg");
        b.setOrder("sszam");
        QVERIFY(b.seek(2.0));
        b.deleteRecord();
    }
    f->modositas();
    QCOMPARE(form.count(), 2);
    QCOMPARE(linesOf(m), QStringList{QStringLiteral("A bevallás nincs a nyilvántartásban (sorszám: 2).")});
    QCOMPARE(f->sszam(), 3);
    QCOMPARE(shown(*f), (QList<int>{1, 3}));
}

void TestGybforg::emptyRegister() {
    Register o;
    ui::ScriptedMessages m;
    auto f = openBrowse();
    QCOMPARE(f->model()->rowCount(), 0);
    QCOMPARE(f->sszam(), 0);
    f->modositas();
    f->torles();
    QCOMPARE(linesOf(m), (QStringList{QStringLiteral("Válassza ki a módosítandó sort!"),
                                      QStringLiteral("Válassza ki a törlendő adatot!")}));
    auto p = openBrowse(true);
    p->kivalaszt();
    QCOMPARE(linesOf(m).last(), QStringLiteral("Válassza ki a sort!"));
    QVERIFY(p->isVisible());
    QCOMPARE(ui::g().billkod, 0);
}

void TestGybforg::deleteWithItsTaxTypes() {
    Register o;
    o.add(1, "Alfa", {2019, 3, 1}, {}, {"A", "C"});
    o.add(2, "Béta", {2019, 3, 2}, {}, {"A"});
    o.add(3, "Gamma", {2019, 3, 3}, {}, {"C", "A"});
    ui::ScriptedMessages m;
    auto f = openBrowse();
    f->grid()->setFocus();
    QTest::keyClick(f->grid(), Qt::Key_Up);
    QCOMPARE(f->sszam(), 2);
    m.answer(false);
    QTest::keyClick(f.get(), Qt::Key_T, Qt::AltModifier);
    QCOMPARE(linesOf(m), QStringList{QStringLiteral("Biztosan törölni szeretné a 2 sorszámú adatot? / ")});
    QCOMPARE(o.returnCount(), 3);
    QCOMPARE(f->focusWidget(), f->grid());
    // Yes: the return and its tax types go; the browse stands on the next return.
    m.answer(true);
    QTest::mouseClick(f->torolButton(), Qt::LeftButton);
    QCOMPARE(o.returnCount(), 2);
    QVERIFY(o.taxTypes(2).empty());
    QCOMPARE(o.taxTypes(3).size(), std::size_t(2));
    QCOMPARE(f->sszam(), 3);
    QCOMPARE(shown(*f), (QList<int>{1, 3}));
    // The last one: the browse stands on the new last row.
    m.answer(true);
    f->torles();
    QCOMPARE(f->sszam(), 1);
    QCOMPARE(shown(*f), QList<int>{1});
    QVERIFY(o.taxTypes(3).empty());
    QCOMPARE(o.taxTypes(1).size(), std::size_t(2));
    // A deleted serial is never given again.
    QCOMPARE(o.counter(), 4);
    QCOMPARE(m.unscripted(), 0);
}

void TestGybforg::deleteRefusedByALock() {
    Register o;
    o.add(1, "Alfa", {2019, 3, 1}, {}, {"A"});
    for (bool row : {true, false}) {
        ui::ScriptedMessages m;
        db::Session other;
        db::Cursor& b = other.open(o.data + "bforg");
        b.goTop();
        QVERIFY(row ? b.lockRecord() : other.open(o.data + "bforgan").lockTable());
        auto f = openBrowse();
        m.answer(true);
        f->torles();
        QCOMPARE(linesOf(m).last(), QStringLiteral("Az adatot más felhasználó használja!"));
        QCOMPARE(o.returnCount(), 1);
        QCOMPARE(o.taxTypes(1).size(), std::size_t(1));
        QCOMPARE(f->sszam(), 1);
    }
}

void TestGybforg::filterButtonsSortDialogAndPrint() {
    Register o;
    o.add(1, "Alfa", {2019, 3, 1}, {}, {"A", "C"});
    o.add(2, "Béta", {2017, 3, 2}, {}, {"A"});
    o.add(3, "Gamma", {2019, 3, 3});
    {
        db::Session s;
        db::Cursor& b = s.open(o.data + "bforg");
        b.setOrder("sszam");
        b.seek(3.0);
        b.replace("ukod", std::string("008"));
    }
    ui::ScriptedMessages m;
    auto f = openBrowse();
    QCOMPARE(shown(*f), (QList<int>{1, 3}));
    // "Leválogatás" with one client: its returns, standing on the last.
    type(f->panel()->field(QStringLiteral("ukod1")), QStringLiteral("007"));
    QCOMPARE(f->panel()->field(QStringLiteral("ukod2"))->text(), QStringLiteral("007"));
    QTest::mouseClick(f->szurButton(), Qt::LeftButton);
    QCOMPARE(shown(*f), QList<int>{1});
    QCOMPARE(f->feltszov(), QStringLiteral("Dátum: 2019.01.01 - 2020.12.31     Ügyfél: 007 - 007"));
    // "Mind látszik": every return, the panel at its defaults, on the last row.
    QTest::mouseClick(f->mindButton(), Qt::LeftButton);
    QCOMPARE(shown(*f), (QList<int>{1, 2, 3}));
    QCOMPARE(f->sszam(), 3);
    QVERIFY(f->panel()->values() == reg::Szures::defaults(2019));
    // Its print covers every return, and its header claims no restriction.
    dbtest::TempDir dir;
    QVERIFY(f->nyomtat(reg::Output::pdf, QString::fromStdString(dir / "mind.pdf")));
    const std::string all = pdfText(dir / "mind.pdf");
    QVERIFY2(all.find("Dátum: 2019.01.01") == std::string::npos, all.c_str());
    QVERIFY(all.find("Béta") != std::string::npos);
    QCOMPARE(f->report(), QStringLiteral("bforg"));

    // The sort dialog on the browse's tables: option 3 orders by return type, then client name.
    OnModal<reg::Sorrend> sort([](reg::Sorrend* d) {
        QCOMPARE(d->vsor(), 1);
        QTest::mouseClick(d->valaszto()->option(3), Qt::LeftButton);
        QTest::mouseClick(d->rendezButton(), Qt::LeftButton);
    });
    QTest::mouseClick(f->rendezesButton(), Qt::LeftButton);
    QCOMPARE(sort.count(), 1);
    QCOMPARE(f->session()->cursor("bforg").order(), std::string("bkodud"));
    QCOMPARE(f->sszam(), 3);
    QCOMPARE(f->focusWidget(), f->grid());
    f->unevBox()->setChecked(true);
    QCOMPARE(f->report(), QStringLiteral("bforgb2"));
    QVERIFY(m.seen().empty());
}

void TestGybforg::pickerRoundTrip() {
    Register o;
    o.add(1, "Alfa", {2019, 3, 1});
    o.add(2, "Béta", {2019, 3, 2});
    o.add(3, "Gamma", {2019, 3, 3});
    reg::installGybforg();
    ui::ScriptedMessages m;
    int billkodOpen = -1;
    // A double-click chooses; the caller gets the serial with billkod 13.
    auto choose = std::make_unique<OnModal<reg::Gybforg>>([&](reg::Gybforg* f) {
        billkodOpen = ui::g().billkod;
        QCOMPARE(f->sszam(), 3);   // the last row, whatever code it was given
        QTest::keyClick(f->grid(), Qt::Key_Up);
        const QModelIndex cell = f->model()->index(f->model()->currentRow(), 4);
        doubleClick(*f, cell);
    });
    std::optional<QString> picked = ui::pickFromList(QStringLiteral("gybforg"), QStringLiteral("1"));
    QCOMPARE(choose->count(), 1);
    QCOMPARE(billkodOpen, 0);
    QCOMPARE(ui::g().billkod, 13);
    QVERIFY(picked);
    QCOMPARE(picked->toInt(), 2);
    choose.reset();
    // Esc chooses nothing.
    OnModal<reg::Gybforg> leave([](reg::Gybforg* f) { QTest::keyClick(f->grid(), Qt::Key_Escape); });
    picked = ui::pickFromList(QStringLiteral("gybforg"));
    QCOMPARE(leave.count(), 1);
    QVERIFY(!picked);
    QVERIFY(ui::g().billkod != 13);
    QVERIFY(m.seen().empty());
    ui::registerList(QStringLiteral("gybforg"), nullptr);
}

void TestGybforg::escape() {
    Register o;
    o.add(1, "Alfa", {2019, 3, 1});
    ui::ScriptedMessages m;
    using Control = std::function<QWidget*(reg::Gybforg&)>;
    const std::vector<std::pair<Control, bool>> cases{
        {[](reg::Gybforg& f) { return f.modButton(); }, false},
        {[](reg::Gybforg& f) { return f.ujButton(); }, false},
        {[](reg::Gybforg& f) { return f.torolButton(); }, false},
        {[](reg::Gybforg& f) { return f.kilepButton(); }, false},
        {[](reg::Gybforg& f) { return f.rendezesButton(); }, true},
        {[](reg::Gybforg& f) { return f.szurButton(); }, true},
        {[](reg::Gybforg& f) { return f.mindButton(); }, true},
        {[](reg::Gybforg& f) { return f.nykepButton(); }, true},
        {[](reg::Gybforg& f) { return f.nyomtatButton(); }, true},
        {[](reg::Gybforg& f) { return f.panel()->field(QStringLiteral("ukod1")); }, true},
        {[](reg::Gybforg& f) { return f.panel()->field(QStringLiteral("bkod2")); }, true},
    };
    for (const auto& [control, closes] : cases) {
        auto f = openBrowse();
        QWidget* w = control(*f);
        w->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(w, Qt::Key_Escape);
        QCOMPARE(f->isVisible(), !closes);
    }
    QVERIFY(m.seen().empty());
}

// A client picked with F1 into the filter shows its long name from the start, in its own bound
// and in the upper bound it is copied to.
void TestGybforg::pickedLongClientNameShowsFromItsStart() {
    Register o;
    const QString name = QStringLiteral("Kovács és Társa Kereskedelmi és Szolgáltató Korlátolt Felelősségű Társaság");
    {
        db::Session s;
        s.open(o.data + "ugyfel").append({{"ukod", std::string("009")}, {"unev", name.toStdString()}});
    }
    ui::registerList(QStringLiteral("gyugyfel"), [](const QString&, bool, QWidget*, db::Session*) {
        ui::g().billkod = 13;
        return QStringLiteral("009");
    });
    auto f = openBrowse();
    reg::SzuresPanel* p = f->panel();
    p->field(QStringLiteral("ukod1"))->setFocus();
    QTest::keyClick(p->field(QStringLiteral("ukod1")), Qt::Key_F1);
    ui::registerList(QStringLiteral("gyugyfel"), nullptr);
    for (const char* box : {"unev1", "unev2"}) {
        QLineEdit* e = p->field(QLatin1String(box));
        QCOMPARE(e->text(), name);
        QVERIFY(e->fontMetrics().horizontalAdvance(name) > e->width());
        QCOMPARE(e->cursorPosition(), 0);
    }
}

QTEST_MAIN(TestGybforg)
#include "tst_gybforg.moc"
