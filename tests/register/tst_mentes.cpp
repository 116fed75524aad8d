// The save between program instances: processes saving at once, and one killed mid-save; and
// what the saves store as another program reads it back.
#include <QDir>
#include <QtTest>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <thread>

#include "office.h"
#include "register/generalas.h"
#include "register/mentes.h"
#include "testutil.h"
#include "ui/messages.h"

using namespace std::chrono_literals;
using regtest::Office;

namespace {

// One instance's save of a new return for 007 / X, in a set of open tables of its own.
reg::SaveResult saveNew(const Office& o, const std::string& listFolder, std::chrono::milliseconds retry) {
    db::Session s;
    s.setLockRetry(retry);
    reg::openRecordTables(s, o.data);
    reg::AdonemLista list(s, listFolder);
    list.add(QStringLiteral("A"), QStringLiteral("Á adó"));
    list.add(QStringLiteral("C"), QStringLiteral("Cé adó"));
    reg::Bevallas b;
    b.ujrek = true;
    b.datum = {2019, 3, 20};
    b.ukod = QStringLiteral("007");
    b.unev = QStringLiteral("Hetes Kft.");
    b.bkod = QStringLiteral("X");
    reg::SaveResult r = reg::mentes(s, b, list);
    if (r.ok())
        r.status = b.sszam;   // the serial travels back in the exit status
    return r;
}

// Forks an instance that waits for a byte on its pipe, saves and exits with the serial it got
// (0 when the save did not commit).
pid_t instance(const Office& o, const std::string& listFolder, int startFd, std::chrono::milliseconds retry) {
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    char go = 0;
    if (read(startFd, &go, 1) != 1)
        _exit(0);
    int serial = 0;
    try {
        ui::ScriptedMessages m;
        m.answer(true).answer(true);   // a likely duplicate of the other instance's return: save it
        const reg::SaveResult r = saveNew(o, listFolder, retry);
        serial = r.ok() ? r.status : 0;
    } catch (...) {
    }
    _exit(serial);
}

int waitFor(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

class TestMentes : public QObject {
    Q_OBJECT
private slots:
    void instancesSavingAtOnceGetConsecutiveSerials();
    void aKilledSaveLeavesTheRegisterAsBefore();
    void numbersReadBackAsZeroWhereThereIsNoLink();
};

void TestMentes::instancesSavingAtOnceGetConsecutiveSerials() {
    Office o;
    o.addReturn(20, "008", "Y", {2019, 1, 1}, {"B"});
    int fds[2];
    QVERIFY(pipe(fds) == 0);
    std::vector<pid_t> pids;
    for (const char* folder : {"p1/", "p2/"}) {
        QVERIFY(QDir().mkpath(QString::fromStdString(o.prog / folder)));
        pids.push_back(instance(o, o.prog / folder, fds[0], 5000ms));
    }
    const char go[2] = {1, 1};
    QCOMPARE(write(fds[1], go, 2), ssize_t(2));
    std::vector<int> serials;
    for (pid_t p : pids)
        serials.push_back(waitFor(p));
    close(fds[0]);
    close(fds[1]);
    std::sort(serials.begin(), serials.end());
    QCOMPARE(serials, std::vector<int>({21, 22}));
    QCOMPARE(o.counter(), 23);
    QCOMPARE(o.returnCount(), 3);
    for (int n : serials) {
        QCOMPARE(o.row(n).ukod, std::string("007"));
        QCOMPARE(o.taxTypes(n).size(), std::size_t(2));
    }
}

void TestMentes::aKilledSaveLeavesTheRegisterAsBefore() {
    Office o;
    o.addReturn(20, "008", "Y", {2019, 1, 1}, {"B"});
    int fds[2];
    QVERIFY(pipe(fds) == 0);
    pid_t pid;
    {
        // Holding the tax-type header stops the instance's save after the counter, the new row
        // and its fields are written, and before its commit.
        db::Session holder;
        QVERIFY(holder.open(o.data + "bforgan").lockHeader());
        pid = instance(o, o.prog.path(), fds[0], 30000ms);
        QCOMPARE(write(fds[1], "1", 1), ssize_t(1));
        db::Session probe;
        probe.setLockRetry(0ms);
        db::Cursor& kodok = probe.open(o.data + "kodok");
        bool inside = false;
        for (int i = 0; i < 1000 && !inside; ++i) {
            if (kodok.lockTable())
                kodok.unlockAll();
            else
                inside = true;   // the instance holds the counter: its transaction is running
            std::this_thread::sleep_for(5ms);
        }
        QVERIFY(inside);
        std::this_thread::sleep_for(200ms);   // let it reach the held header
        kill(pid, SIGKILL);
        QCOMPARE(waitFor(pid), -1);
    }
    close(fds[0]);
    close(fds[1]);
    QCOMPARE(o.counter(), 21);
    QCOMPARE(o.returnCount(), 1);
    QVERIFY(!o.row(21).found);
    QVERIFY(o.taxTypes(21).empty());

    // The next save takes the serial the killed one had taken.
    ui::ScriptedMessages m;
    const reg::SaveResult r = saveNew(o, o.prog.path(), 1000ms);
    QVERIFY(r.ok());
    QCOMPARE(r.status, 21);
    QCOMPARE(o.counter(), 22);
}

// Debian's dbfread takes a blank number field for "no value" (None), not for 0: a return saved
// from the record form and one saved by the generation store 0 where they have no correction link.
void TestMentes::numbersReadBackAsZeroWhereThereIsNoLink() {
    if (!dbtest::havePython())
        QSKIP("Debian's python3-dbfread is not installed");
    Office o;
    {
        db::Session s;
        s.open(o.data + "gyak").append({{"gyakkod", std::string("AHA")}, {"ankod", std::string("A")}, {"gytip", 1.0}});
        s.open(o.data + "gynap").append({{"gyakkod", std::string("AHA")}, {"gydat", db::Date{2019, 2, 20}}});
        s.open(o.data + "ugyak").append({{"ukod", std::string("008")}, {"gyakkod", std::string("AHA")}});
    }
    ui::ScriptedMessages m;
    const reg::SaveResult r = saveNew(o, o.prog.path(), 1000ms);
    QVERIFY(r.ok());
    QCOMPARE(r.status, 1);
    {
        db::Session s;
        QVERIFY(reg::genOpen(s, o.data).empty());
        reg::genPrepare(s, reg::GenRanges::defaults(2019));
        QVERIFY(reg::genSave(s, reg::Registered::save).done);
    }

    const std::string script = o.prog / "read.py";
    std::ofstream(script) << "import dbfread\n"
                             "def show(table, fields):\n"
                             "    for r in dbfread.DBF('" + o.data + "' + table + '.dbf', lowernames=True):\n"
                             "        print(table, ' '.join(str(r[f]) for f in fields))\n"
                             "show('bforg', ['sszam', 'kovsszam', 'elsszam'])\n"
                             "show('bforgan', ['sszam'])\n"
                             "show('kodok', ['fsszam'])\n";
    std::string out;
    QCOMPARE(dbtest::run(std::string(DEBIAN_PYTHON) + " " + script, &out), 0);
    QStringList lines = QString::fromStdString(out).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines, (QStringList{"bforg 1 0 0", "bforg 2 0 0", "bforgan 1", "bforgan 1", "bforgan 2", "kodok 3"}));
}

QTEST_GUILESS_MAIN(TestMentes)
#include "tst_mentes.moc"
