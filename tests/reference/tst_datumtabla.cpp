// What stands in a date grid's open cell belongs to what the form saves, however the save is
// reached: the holiday and working-day editors and the frequency form's due dates alike.
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <chrono>
#include <memory>

#include "reference/datumtabla.h"
#include "reference/tkgyak.h"
#include "reference/tkunnep.h"
#include "reftest.h"
#include "ui/messages.h"

using reftest::typeCell;
using reftest::typeOpenCell;

namespace {

// One of the three forms with a date grid, open on a data set of its own.
struct DateForm {
    reftest::Adonem office;
    std::unique_ptr<ui::Kep> form;
    reference::DatumTabla* grid = nullptr;
    QPushButton* mentes = nullptr;
    std::string table;
    std::string prefix;   // what precedes the date in a stored row

    explicit DateForm(const QString& which) {
        if (which == QLatin1String("tkgyak")) {
            office.frequency("A0104", 4, 20, {});
            auto* f = new reference::Tkgyak(false, QStringLiteral("A0104"), QString());
            f->session()->setLockRetry(std::chrono::milliseconds(100));
            form.reset(f);
            grid = f->grid();
            mentes = f->mentesButton();
            table = "gynap";
            prefix = "A0104|";
        } else {
            const bool unnep = which == QLatin1String("tkunnep");
            auto* f = new reference::Tkunnep(unnep ? reference::unnepnapok() : reference::munkanapok());
            form.reset(f);
            grid = f->grid();
            mentes = f->mentesButton();
            table = unnep ? "unnepn" : "munkan";
        }
        form->show();
        if (QTest::qWaitForWindowExposed(form.get()))
            form->activateWindow();
    }

    QStringList stored() const {
        QStringList out;
        for (const std::string& row : office.rows(table))
            out << QString::fromStdString(row.substr(prefix.size()));
        return out;
    }
};

const QStringList kDigits{"20190101", "20190315", "20190419", "20190422", "20190501", "20191224"};

QStringList dates(const QStringList& digits) {
    QStringList out;
    for (const QString& d : digits)
        out << d.left(4) + '.' + d.mid(4, 2) + '.' + d.right(2);
    return out;
}

}  // namespace

class TestDatumtabla : public QObject {
    Q_OBJECT
private slots:
    void openCellIsSaved_data();
    void openCellIsSaved();
    void invalidOpenCellStopsTheSave_data();
    void invalidOpenCellStopsTheSave();
    void correctionTakesTheOpenCell();
    void aRowTheSaveDroppedTakesNothing();
};

void TestDatumtabla::openCellIsSaved_data() {
    QTest::addColumn<QString>("which");
    QTest::addColumn<int>("accepted");   // dates accepted with Enter before the one left open
    QTest::addColumn<QString>("how");    // Alt+M, a click on "Mentés", or Alt+K answered "Igen"
    for (const char* which : {"tkunnep", "tkmunka", "tkgyak"}) {
        for (const char* how : {"Alt+M", "click"}) {
            QTest::addRow("%s, five and one open, %s", which, how) << which << 5 << how;
            QTest::addRow("%s, only the open one, %s", which, how) << which << 0 << how;
        }
    }
    QTest::addRow("tkunnep, five and one open, Alt+K") << "tkunnep" << 5 << "Alt+K";
    QTest::addRow("tkmunka, only the open one, Alt+K") << "tkmunka" << 0 << "Alt+K";
}

void TestDatumtabla::openCellIsSaved() {
    QFETCH(QString, which);
    QFETCH(int, accepted);
    QFETCH(QString, how);
    ui::ScriptedMessages m;
    if (how == QLatin1String("Alt+K"))
        m.answer(true);
    DateForm f(which);
    const QStringList digits = kDigits.mid(0, accepted + 1);
    for (int i = 0; i < accepted; ++i)
        typeCell(f.grid, digits[i]);
    QWidget* editor = typeOpenCell(f.grid, digits.last());
    QCOMPARE(f.grid->indexWidget(f.grid->currentIndex()), editor);
    if (how == QLatin1String("click"))
        QTest::mouseClick(f.mentes, Qt::LeftButton);
    else
        QTest::keyClick(editor, how == QLatin1String("Alt+M") ? Qt::Key_M : Qt::Key_K, Qt::AltModifier);
    QTRY_VERIFY(!f.form->isVisible());
    const QStringList question = how == QLatin1String("Alt+K") ? QStringList{"Menti a változásokat? / "} : QStringList{};
    QCOMPARE(formtest::linesOf(m).join(" # "), question.join(" # "));
    QCOMPARE(f.stored(), dates(digits));
}

void TestDatumtabla::invalidOpenCellStopsTheSave_data() {
    QTest::addColumn<QString>("which");
    QTest::addColumn<QString>("how");
    for (const char* which : {"tkunnep", "tkmunka", "tkgyak"})
        for (const char* how : {"Alt+M", "click"})
            QTest::addRow("%s, %s", which, how) << which << how;
    QTest::addRow("tkunnep, Alt+K") << "tkunnep" << "Alt+K";
}

// The real message dialog takes the focus from the cell while it shows; the cell keeps its text.
void TestDatumtabla::invalidOpenCellStopsTheSave() {
    QFETCH(QString, which);
    QFETCH(QString, how);
    DateForm f(which);
    QStringList shown;
    formtest::OnModal<ui::Uzen> ok([&](ui::Uzen* d) {
        shown << d->lineField(0)->text();
        QTest::mouseClick(d->okButton() ? d->okButton() : d->nemButton(), Qt::LeftButton);
    });
    typeCell(f.grid, QStringLiteral("20190101"));
    typeOpenCell(f.grid, QStringLiteral("20190230"));
    const QModelIndex cell = f.grid->currentIndex();
    auto save = [&] {
        if (how == QLatin1String("click"))
            QTest::mouseClick(f.mentes, Qt::LeftButton);
        else
            QTest::keyClick(QApplication::focusWidget(), how == QLatin1String("Alt+M") ? Qt::Key_M : Qt::Key_K,
                            Qt::AltModifier);
    };
    save();
    QTRY_COMPARE(shown, QStringList{"Hibás dátum!"});
    QVERIFY(f.form->isVisible());
    QVERIFY(f.stored().isEmpty());
    // The cell is still open on its row with what was typed, and has the focus.
    QCOMPARE(f.grid->currentIndex(), cell);
    auto* editor = qobject_cast<QLineEdit*>(f.grid->indexWidget(cell));
    QVERIFY(editor);
    QCOMPARE(editor->text(), QStringLiteral("2019.02.30"));
    f.form->activateWindow();   // as the window manager does when the message goes
    QTRY_COMPARE(QApplication::focusWidget(), editor);
    QCOMPARE(reference::oszlop(*f.grid->datumModel()), (QStringList{"2019.01.01", ""}));

    // Mended in place, the same save stores both dates.
    ui::ScriptedMessages m;
    if (how == QLatin1String("Alt+K"))
        m.answer(true);
    editor->setCursorPosition(8);
    QTest::keyClicks(editor, QStringLiteral("28"));
    save();
    QTRY_VERIFY(!f.form->isVisible());
    QCOMPARE(shown.size(), 1);
    QCOMPARE(f.stored(), (QStringList{"2019.01.01", "2019.02.28"}));
}

// The frequency form's working-day correction works on the open cell too, and refuses it as the
// save does when it holds no date.
void TestDatumtabla::correctionTakesTheOpenCell() {
    DateForm f(QStringLiteral("tkgyak"));
    f.office.add("unnepn", {{"unap", reftest::D("2019.04.22")}});
    auto* tkgyak = static_cast<reference::Tkgyak*>(f.form.get());
    ui::ScriptedMessages m;
    typeOpenCell(f.grid, QStringLiteral("20190420"));
    QTest::mouseClick(tkgyak->javitasButton(), Qt::LeftButton);
    QCOMPARE(tkgyak->datumok(), QStringList{"2019.04.23"});
    const QModelIndex cell = f.grid->currentIndex();
    QWidget* editor = typeOpenCell(f.grid, QStringLiteral("20190230"));
    QTest::mouseClick(tkgyak->javitasButton(), Qt::LeftButton);
    QCOMPARE(formtest::linesOf(m), QStringList{"Hibás dátum!"});
    QCOMPARE(f.grid->indexWidget(cell), editor);
    QCOMPARE(qobject_cast<QLineEdit*>(editor)->text(), QStringLiteral("2019.02.30"));
    QCOMPARE(tkgyak->datumok(), QStringList{"2019.04.23"});
}

// A cell that commits after the save dropped its blank row finds no row to write into, and says
// nothing of a cursor standing at the end of the table.
void TestDatumtabla::aRowTheSaveDroppedTakesNothing() {
    reftest::Office o;
    db::Session s;
    db::Cursor& c = s.open(o.data + "unnepn");
    c.setBuffering(true);
    reference::DatumModel model(c, "unap", QStringLiteral("Ünnepnapok"));
    c.append();
    model.reload();
    QCOMPARE(model.rowCount(), 1);
    c.goTop();
    c.deleteRecord();
    c.tableUpdate();
    ui::ScriptedMessages m;
    QVERIFY(!model.setData(model.index(0, 0), QStringLiteral("2019.12.24"), Qt::EditRole));
    QCOMPARE(formtest::linesOf(m), QStringList{});
    QVERIFY(!c.hasBufferedChanges());
    QVERIFY(o.rows("unnepn").empty());
}

QTEST_MAIN(TestDatumtabla)
#include "tst_datumtabla.moc"
