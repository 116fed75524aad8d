// Qt's own dialogs under the program's application: the printer dialog and the file dialog speak
// Hungarian, texts, hot keys, file types and dates alike.
#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <clocale>
#include <map>

#include "app/application.h"

namespace {

// What the environment said before the application was made.
QByteArray lcAllBefore;
// qgetenv gives an empty array both for an unset variable and for one set to nothing, so whether
// it was set is kept apart from its value.
bool lcAllSetBefore = false;

// Every text the dialog shows, hidden pages and parts included.
QStringList textsOf(const QWidget* d) {
    QStringList out;
    for (const QAbstractButton* b : d->findChildren<QAbstractButton*>())
        out << b->text();
    for (const QLabel* l : d->findChildren<QLabel*>())
        out << l->text();
    for (const QGroupBox* g : d->findChildren<QGroupBox*>())
        out << g->title();
    for (const QTabWidget* t : d->findChildren<QTabWidget*>())
        for (int i = 0; i < t->count(); ++i)
            out << t->tabText(i);
    for (const QWidget* w : d->findChildren<QWidget*>())
        if (!w->toolTip().isEmpty())
            out << w->toolTip();
    // A null QString equals an empty one, so this drops the controls without a text. Duplicates
    // stay.
    out.removeAll(QString());
    return out;
}

}  // namespace

class TestQtDialogs : public QObject {
    Q_OBJECT
private slots:
    void theProgramsLocaleIsHungarian();
    void printerDialogSpeaksHungarian();
    void fileDialogShowsTypesAndDatesInHungarian();
};

void TestQtDialogs::theProgramsLocaleIsHungarian() {
    // QLocale() is the default a program may set, QLocale::system() is what Qt holds for the
    // platform's. A dialog may format with either, so both are checked.
    QCOMPARE(QLocale().name(), QStringLiteral("hu_HU"));
    QCOMPARE(QLocale::system().name(), QStringLiteral("hu_HU"));
    QCOMPARE(QLocale::system().toString(QDate(2019, 1, 2), QLocale::ShortFormat), QStringLiteral("2019. 01. 02."));
    // The environment of what the program starts is the one it was given, and the C library
    // still writes numbers with a point.
    QCOMPARE(qEnvironmentVariableIsSet("LC_ALL"), lcAllSetBefore);
    QCOMPARE(qgetenv("LC_ALL"), lcAllBefore);
    // With a null pointer setlocale changes nothing and gives the category's present name. A
    // Hungarian LC_NUMERIC would make printf write 1,5 for 1.5.
    QCOMPARE(QByteArray(std::setlocale(LC_NUMERIC, nullptr)), QByteArray("C"));
}

void TestQtDialogs::printerDialogSpeaksHungarian() {
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    QPrintDialog d(&printer);
    // show() and not exec(): exec() would run its own loop and hold the test until the dialog
    // closed.
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    // The options open below the printer.
    for (QAbstractButton* b : d.findChildren<QAbstractButton*>())
        if (b->text().contains(QStringLiteral(">>")))
            b->click();
    // Taken after the clicks, so that texts set by opening the options are in the list.
    const QStringList texts = textsOf(&d);
    if (!qEnvironmentVariableIsEmpty("DORVAN_SHOTS")) {
        for (QTabWidget* t : d.findChildren<QTabWidget*>())
            for (int i = 0; i < t->count(); ++i) {
                // A grab holds the page in front, so each tab is brought forward and its events
                // are handled before the picture is taken.
                t->setCurrentIndex(i);
                QApplication::processEvents();
                d.grab().save(qEnvironmentVariable("DORVAN_SHOTS") + QStringLiteral("/printdialog_%1.png").arg(i));
            }
    }
    // contains() on the list compares whole texts, hot key mark included: "Ki" has to be the full
    // text of a control, not a part of a longer one.
    for (const char* hu : {"Kétoldalas nyomtatás", "Ki", "Kötés a hosszabb oldalon", "Kötés a rövidebb oldalon",
                           "Oldalak", "Másolatok", "&Nyomtatás", "Né&v:"})
        QVERIFY2(texts.contains(QString::fromUtf8(hu)), hu);
    for (const char* en : {"Double Sided Printing", "Off", "Long side binding", "Short side binding", "Pages", "Copies",
                           "&Print", "&Name:"})
        QVERIFY2(!texts.contains(QString::fromUtf8(en)), en);
    // Compared by its beginning, as this text is too long to be matched whole.
    for (const QString& t : texts)
        QVERIFY2(!t.startsWith(QStringLiteral("Specify pages")), qPrintable(t));

    // No two controls answer the same Alt key.
    std::map<QString, QString> keys;
    // A failed QVERIFY2 leaves the lambda only, so the loops below run on and report further
    // clashes too.
    auto add = [&](const QString& text) {
        // The letter after the mark makes the key: "&Nyomtatás" gives Alt+N, "Né&v:" gives Alt+V.
        // A text without a mark gives an empty sequence.
        const QKeySequence k = QKeySequence::mnemonic(text);
        if (k.isEmpty())
            return;
        // emplace keeps the entry already there, so on a clash the message names the first text
        // and the second.
        const auto [it, fresh] = keys.emplace(k.toString(), text);
        QVERIFY2(fresh, qPrintable(it->second + QStringLiteral(" / ") + text));
    };
    for (const QAbstractButton* b : d.findChildren<QAbstractButton*>())
        if (b->isVisible())
            add(b->text());
    // A label's hot key moves the focus to its buddy; without a buddy it does nothing and cannot
    // clash.
    for (const QLabel* l : d.findChildren<QLabel*>())
        if (l->isVisible() && l->buddy())
            add(l->text());
    // Without this the check for clashes would also pass if no hot key had been found.
    QVERIFY(keys.count(QStringLiteral("Alt+N")) && keys.count(QStringLiteral("Alt+V")));
    d.reject();
}

void TestQtDialogs::fileDialogShowsTypesAndDatesInHungarian() {
    QTemporaryDir dir;
    QDir(dir.path()).mkdir(QStringLiteral("mentes"));
    for (const auto& [name, bytes] : {std::pair{"bforg.dbf", QByteArray("\x03\x7b\x01\x01", 4)},
                                      std::pair{"valami.xyz", QByteArray("\x01\x02\x03\x04", 4)}}) {
        // The file closes at the end of each turn, so both are written out before the dialog lists
        // the folder.
        QFile f(dir.filePath(QString::fromLatin1(name)));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QFileDialog d(nullptr, QStringLiteral("Mentett bevallás"), dir.path());
    // The system's own dialog would have no QFileSystemModel among its children.
    d.setOption(QFileDialog::DontUseNativeDialog);
    d.setViewMode(QFileDialog::Detail);
    auto* model = d.findChild<QFileSystemModel*>();
    QVERIFY(model);
    QSignalSpy loaded(model, &QFileSystemModel::directoryLoaded);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    // The signal may have come while the window was being shown; wait() alone would then look for
    // a second one and time out.
    QVERIFY(loaded.count() > 0 || loaded.wait(5000));
    const QModelIndex root = model->index(dir.path());
    // Two files and one folder. The model fills from another thread, hence the retry.
    QTRY_COMPARE(model->rowCount(root), 3);
    if (!qEnvironmentVariableIsEmpty("DORVAN_SHOTS")) {
        QTest::qWait(300);
        d.grab().save(qEnvironmentVariable("DORVAN_SHOTS") + QStringLiteral("/filedialog.png"));
    }
    std::map<QString, QString> types;
    for (int r = 0; r < model->rowCount(root); ++r) {
        const QModelIndex name = model->index(r, 0, root);
        // Column 2 of the model is the type, column 3 the date of the last change.
        types[name.data().toString()] = model->index(r, 2, root).data().toString();
        const QDateTime when = model->lastModified(name);
        const QString shown = model->index(r, 3, root).data().toString();
        QCOMPARE(shown, QLocale(QLocale::Hungarian, QLocale::Hungary).toString(when, QLocale::ShortFormat));
        QVERIFY2(shown.startsWith(QString::number(when.date().year()) + QStringLiteral(". ")), qPrintable(shown));
    }
    // A name missing from the map gives an empty text here, so an entry that was not listed fails
    // too.
    QCOMPARE(types[QStringLiteral("bforg.dbf")], QStringLiteral("Xbase dokumentum"));
    QCOMPARE(types[QStringLiteral("valami.xyz")], QStringLiteral("ismeretlen"));
    QCOMPARE(types[QStringLiteral("mentes")], QStringLiteral("Mappa"));
    d.reject();
}

int main(int argc, char** argv) {
    lcAllSetBefore = qEnvironmentVariableIsSet("LC_ALL");
    lcAllBefore = qgetenv("LC_ALL");
    // Made after the two lines above, which must see the environment as it was before the
    // application could touch it.
    app::Application application(argc, argv);
    TestQtDialogs test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_qtdialogs.moc"
