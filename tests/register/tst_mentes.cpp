// The save between program instances: processes saving at once, and one killed mid-save.
#include <QDir>
#include <QtTest>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "office.h"
#include "register/mentes.h"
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

QTEST_GUILESS_MAIN(TestMentes)
#include "tst_mentes.moc"
