/*
 * Runs the update check against a small HTTP server on the local machine and compares what the
 * update dialog offers with the answer the server gave. The server's address reaches the program
 * through an environment variable, which has to be set before the check starts and is cleared
 * after each test. Web addresses opened by the dialogs end up in a handler that only records them,
 * so no browser starts. The other tests cover switching the check off in the settings table, the
 * about box, the manual and the caption of the turn-off button.
 */
#include <QDesktopServices>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include "formtest.h"
#include "settings/frissites.h"
#include "settings/hosts.h"
#include "settings/kezleir.h"
#include "settings/links.h"
#include "settings/nevj.h"
#include "store/progtables.h"
#include "ui/ending.h"
#include "ui/globals.h"
#include "ui/meretez.h"

using formtest::OnModal;
using formtest::ProgramFolder;

namespace {

// A version host of the test's own: every request gets the same answer.
class VersionServer : public QObject {
    Q_OBJECT
public:
    // Listens on a free port chosen by the system. The sockets are served from the event loop of
    // the test, so an answer goes out only while the code under test lets events run.
    VersionServer(int status, const QByteArray& body) : status_(status), body_(body) {
        server_.listen(QHostAddress::LocalHost);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    request_ += s->readAll();
                    // A request may arrive in pieces; the answer waits for the blank line that
                    // ends its headers. The buffer is shared by all connections, and the test
                    // looks only at its start.
                    if (!request_.contains("\r\n\r\n"))
                        return;
                    s->write("HTTP/1.1 " + QByteArray::number(status_) + " X\r\nContent-Type: text/plain\r\n"
                             "Content-Length: " + QByteArray::number(body_.size()) + "\r\nConnection: close\r\n\r\n" + body_);
                    // The socket closes only after the answer waiting in its buffer has been
                    // written.
                    s->disconnectFromHost();
                });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    // The path is also part of the request line that versionFiles() expects, so the two must be
    // changed together.
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/static/xeloverz/dorvanverz.txt").arg(server_.serverPort()); }
    QByteArray request() const { return request_; }

private:
    QTcpServer server_;
    int status_;
    QByteArray body_;
    QByteArray request_;
};

// The browser: the addresses the program handed to the desktop.
class Browser : public QObject {
    Q_OBJECT
public:
    // The handler is called by the name "open", so that method has to remain a slot taking one
    // QUrl. Only https addresses are caught.
    Browser() {
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
    }
    // Without this the desktop services would go on calling an object that is gone.
    ~Browser() override { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }
    QStringList opened;
public slots:
    void open(const QUrl& url) { opened << url.toString(); }
};

// What the update dialog showed when it opened.
struct Shown {
    // Holds plain values and no widgets, as the dialog has been answered by the time they are
    // compared.
    QString version;
    bool notice = false, download = false, order = false;
    QString downloadTarget;
};

void clickLink(settings::Link* link) {
    QTest::mouseClick(link, Qt::LeftButton, {}, link->rect().center());
}

// Opens the table in a session of its own, so the answer is what was stored and not what a form
// holds in memory.
bool figyel(const std::string& prog) {
    db::Session s;
    db::Cursor& c = s.open(prog + "beall.dbf");
    c.goTop();
    return c.logical("figyel");
}

const QString kInstaller = QStringLiteral("https://www.kelmaro.hu/letoltes/frissites/DORVAN_TEL_2019.exe");

}  // namespace

class TstFrissites : public QObject {
    Q_OBJECT
private slots:
    // Runs after a failed test as well, so the next one does not ask a server that has gone.
    void cleanup() { qunsetenv(settings::kVersionUrlVariable); }
    void versionFiles_data();
    void versionFiles();
    void noServerAtAll();
    void links_data();
    void links();
    void turningCheckingOff_data();
    void turningCheckingOff();
    void aboutBox();
    void manual();
    void turnOffButtonKeepsItsMargins();
};

void TstFrissites::versionFiles_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("shows");   // "", "download" or "order"
    // The line has fixed columns: the data version 129 starts at position 9 and the text shown as
    // the new version at position 13, counted from 0. That text is 22 characters long: 7 for
    // 2019.10, 2 blanks and 13 for the date in brackets.
    const QByteArray newer = "DORVAN   129 2019.10  (2026.03.01.)";
    // The data version decides first: 128 and 127 bring no dialog, even where the release line is
    // a later one as here; 129 does.
    QTest::newRow("equal data version") << 200 << QByteArray("DORVAN   128 2020.01  (2026.03.01.)") << "";
    QTest::newRow("older data version") << 200 << QByteArray("DORVAN   127 2019.10  (2026.03.01.)") << "";
    QTest::newRow("newer, same release line") << 200 << newer << "download";
    QTest::newRow("newer, with a line end") << 200 << newer + "\r\n" << "download";
    // The newer version belongs to a later release line, 2020 and not 2019, so the order link is
    // shown in place of the download link.
    QTest::newRow("newer, later release line") << 200 << QByteArray("DORVAN   129 2020.01  (2026.03.01.)") << "order";
    // The line is 35 characters long and is padded to 101, one more than is accepted. The next
    // row, with 100, still counts as a version line.
    QTest::newRow("101 characters") << 200 << newer.leftJustified(101, 'x') << "";
    QTest::newRow("100 characters") << 200 << newer.leftJustified(100, 'x') << "download";
    QTest::newRow("lower-case prefix") << 200 << QByteArray("dorvan   129 2019.10  (2026.03.01.)") << "";
    QTest::newRow("blank") << 200 << QByteArray("   \n") << "";
    // The body is a good version line, so this shows that the status is looked at too.
    QTest::newRow("server error") << 404 << newer << "";
}

void TstFrissites::versionFiles() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, shows);
    ProgramFolder prog;
    VersionServer server(status, body);
    qputenv(settings::kVersionUrlVariable, server.url().toUtf8());
    QList<Shown> shown;
    // Has to exist before the check is started. It reads the widgets while the dialog is open and
    // then presses OK, which lets the modal call return.
    OnModal<settings::Letolt> dialog([&](settings::Letolt* d) {
        shown.push_back({d->vujver(), d->notice()->isVisible(), d->downloadLink()->isVisible(),
                         d->orderLink()->isVisible(), d->downloadLink()->target()});
        d->okButton()->click();
    });
    ui::g().pvissza = false;
    settings::httpletoltuj();
    QVERIFY(server.request().startsWith("GET /static/xeloverz/dorvanverz.txt HTTP/1.1\r\n"));
    QVERIFY(!ui::g().pvissza);
    if (shows.isEmpty()) {
        QCOMPARE(shown.size(), 0);
        return;
    }
    QCOMPARE(shown.size(), 1);
    // The same cut as in the column layout above: position 13, 22 characters.
    QCOMPARE(shown[0].version, QString::fromLatin1(body.mid(13, 22)));
    QCOMPARE(shown[0].download, shows == "download");
    QCOMPARE(shown[0].notice, shows == "download");
    QCOMPARE(shown[0].order, shows == "order");
    // The installer is that of the release line in use, whatever the newest version says.
    QCOMPARE(shown[0].downloadTarget, kInstaller);
}

void TstFrissites::noServerAtAll() {
    ProgramFolder prog;
    // Listening and closing again yields a port where nobody answers, so the connection is
    // refused.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    qputenv(settings::kVersionUrlVariable, QStringLiteral("http://127.0.0.1:%1/x.txt").arg(port).toUtf8());
    // Not expected to run. Should a dialog come up, it is closed and the count below fails, where
    // the test would otherwise hang.
    OnModal<settings::Letolt> dialog([](settings::Letolt* d) { d->close(); });
    settings::httpletoltuj();
    QCOMPARE(dialog.count(), 0);
    QVERIFY(!ui::g().pvissza);
}

void TstFrissites::links_data() {
    QTest::addColumn<bool>("friss");
    QTest::addColumn<QString>("opened");
    QTest::addColumn<bool>("pvissza");
    // Starting the download sets pvissza; going to the order page leaves it false.
    QTest::newRow("download") << true << kInstaller << true;
    QTest::newRow("order") << false << QStringLiteral("https://www.kelmaro.hu/szoftverkovetesek-megrendelese") << false;
}

void TstFrissites::links() {
    QFETCH(bool, friss);
    QFETCH(QString, opened);
    QFETCH(bool, pvissza);
    ProgramFolder prog;
    Browser browser;
    ui::g().pvissza = false;
    settings::Letolt d(QStringLiteral("2020.01  (2026.03.01.)"), friss);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    // The two fields are told apart only by their order among the children: first the version in
    // use, then the newest one.
    QCOMPARE(d.findChildren<QLineEdit*>().at(0)->text(), ui::g().pverzio);
    QCOMPARE(d.findChildren<QLineEdit*>().at(1)->text(), QStringLiteral("2020.01  (2026.03.01.)"));
    clickLink(friss ? d.downloadLink() : d.orderLink());
    QCOMPARE(browser.opened, QStringList{opened});
    QVERIFY(!d.isVisible());
    QCOMPARE(ui::g().pvissza, pvissza);
}

void TstFrissites::turningCheckingOff_data() {
    QTest::addColumn<bool>("before");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<bool>("buttonStays");
    // In this row the switch is turned off and the button goes with its frame. Where the setting
    // was off already, or its row cannot be locked, both stay.
    QTest::newRow("on") << true << false << false;
    QTest::newRow("already off") << false << false << true;
    QTest::newRow("row locked") << true << true << true;
}

void TstFrissites::turningCheckingOff() {
    QFETCH(bool, before);
    QFETCH(bool, locked);
    QFETCH(bool, buttonStays);
    ProgramFolder prog;
    store::createbe(prog.path(), "128", 2026);
    db::Session other;
    db::Cursor& row = other.open(prog / "beall.dbf");
    row.goTop();
    row.replace("figyel", before);
    // The lock belongs to the other session and is held until the end of the test, so the dialog
    // cannot write the row.
    if (locked)
        QVERIFY(row.lockRecord());
    settings::Letolt d(QStringLiteral("2019.10  (2026.03.01.)"), true);
    d.show();
    d.offButton()->click();   // a locked row waits the lock retry out
    QCOMPARE(d.offButton()->isVisible(), buttonStays);
    QCOMPARE(d.offFrame()->isVisible(), buttonStays);
    // The setting is still on only if it was on and the lock kept the dialog from changing it:
    // true && true for "row locked", false for the other two rows.
    QCOMPARE(figyel(prog.path()), before && locked);
    QVERIFY(d.isVisible());
}

void TstFrissites::aboutBox() {
    ProgramFolder prog;
    store::createbe(prog.path(), "128", 2026);
    const std::string folder = prog.dataFolder("001", 2026);
    formtest::makeDataSet(folder);
    // A container and a table are opened so that the end of the program, checked below, has
    // something to close.
    db::Session tables;
    tables.openContainer(folder + "dbbev.dbc");
    tables.open(folder + "bforg.dbf");
    Browser browser;
    ui::g().nagyitas = 1.5;
    auto* box = settings::nevj(tables);
    QVERIFY(box && box->isVisible());
    QVERIFY(!box->isModal());
    QCOMPARE(settings::nevj(tables), box);   // one at a time
    QStringList texts;
    for (QLabel* l : box->findChildren<QLabel*>())
        texts << l->text();
    QVERIFY(texts.contains("DORVAN"));
    QVERIFY(texts.contains("Forgalmazza:"));
    QVERIFY(texts.contains("Kelmaro Kft."));
    QCOMPARE(box->findChild<QLineEdit*>()->text(), ui::g().pverzio);
    QCOMPARE(box->homeLink()->target(), QStringLiteral("https://www.kelmaro.hu"));
    QCOMPARE(box->okButton()->font().pointSize(), ui::scaled(QApplication::font().pointSizeF(), 1.5));

    QPointer<settings::Nevj> alive(box);
    // The download link does more than open the address: it ends the program, which closes the
    // container and every open table. The box itself is deleted later from the event loop, hence
    // the waiting check at the end.
    clickLink(box->downloadLink());
    QCOMPARE(browser.opened, QStringList{kInstaller});
    QVERIFY(ui::programEnded());
    QVERIFY(!tables.containerOpen());
    QVERIFY(tables.aliases().empty());
    QTRY_VERIFY(!alive);
}

void TstFrissites::manual() {
    ProgramFolder prog;
    Browser browser;
    // Counted beforehand, as the manual must open without a window of the program's own.
    const int windows = QApplication::topLevelWidgets().size();
    settings::kezleir();
    QCOMPARE(browser.opened, QStringList{"https://www.kelmaro.hu/letoltes/kezelesi_leiras/dorvan_kezelesi_leiras.pdf"});
    QCOMPARE(QApplication::topLevelWidgets().size(), windows);
}

// The turn-off button's long caption keeps a margin to the button's edges.
void TstFrissites::turnOffButtonKeepsItsMargins() {
    ProgramFolder prog;
    store::createbe(prog.path(), "128", 2026);
    settings::Letolt d(QStringLiteral("2019.10  (2026.03.01.)"), true);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QPushButton* b = d.offButton();
    QCOMPARE(b->text(), QStringLiteral("Frissítések keresésének kikapcsolása"));
    // The least margin is taken from the font, one average character, so the check holds for other
    // font sizes too.
    QVERIFY2(formtest::captionMargin(b) >= b->fontMetrics().averageCharWidth(), qPrintable(QString::number(formtest::captionMargin(b))));
}

QTEST_MAIN(TstFrissites)
#include "tst_frissites.moc"
