// Several holders of the same files: other sessions of this process and other processes (fork).
#include "db/db.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <sys/wait.h>
#include <thread>
#include <tuple>
#include <unistd.h>

using namespace db;
using namespace std::chrono_literals;
using dbtest::TempDir;
using dbtest::trim;

namespace {

// A forked holder: runs body(child) and exits; body may signal the parent and wait for it.
class Child {
public:
    explicit Child(const std::function<void(Child&)>& body) {
        if (pipe(up_) != 0 || pipe(down_) != 0) std::abort();
        pid_ = fork();
        if (pid_ == 0) {
            close(up_[0]);
            close(down_[1]);
            int rc = 0;
            try {
                body(*this);
            } catch (const std::exception& e) {
                fprintf(stderr, "child: %s\n", e.what());
                rc = 3;
            } catch (...) {
                rc = 4;
            }
            _exit(rc);
        }
        close(up_[1]);
        close(down_[0]);
    }
    ~Child() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(up_[0]);
        close(down_[1]);
    }
    // In the child.
    void tell(char c = 'r') { (void)!write(up_[1], &c, 1); }
    void waitForParent() {
        char c;
        (void)!read(down_[0], &c, 1);
    }
    // In the parent.
    char waitForChild() {
        char c = 0;
        return read(up_[0], &c, 1) == 1 ? c : 0;
    }
    void release() {
        char c = 'g';
        (void)!write(down_[1], &c, 1);
    }
    int join() {
        int st = 0;
        waitpid(pid_, &st, 0);
        pid_ = -1;
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
    void killNow() {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int up_[2]{}, down_[2]{};
};

std::vector<FieldDef> rowFields() {
    return {FieldDef::number("sszam", 6), FieldDef::text("ubnev", 50), FieldDef::number("ertek", 8), FieldDef::memo("megj")};
}
std::vector<TagDef> rowTags() {
    return {{"sszam", "sszam"}, {"nagynev", "UPPER(ubnev)+STR(sszam,6)"}, {"ertek", "STR(ertek,8)+STR(sszam,6)"}};
}

void makeRows(const std::string& path, int n) {
    Session s;
    Cursor& c = s.create(path, rowFields(), rowTags());
    s.begin();
    for (int i = 1; i <= n; ++i) {
        c.append();
        c.replace({{"sszam", double(i)}, {"ubnev", "Név " + std::to_string(i % 97)}, {"ertek", double(i)}});
    }
    s.commit();
}

// Every tag lists every live row exactly once, in key order.
void expectTagsAgree(Cursor& c) {
    std::set<uint32_t> live;
    c.setOrder("");
    for (bool ok = c.goTop(); ok; ok = c.skip()) live.insert(c.recno());
    for (const auto& t : c.tags()) {
        SCOPED_TRACE(t.name);
        c.setOrder(t.name);
        std::set<uint32_t> seen;
        std::string prev;
        for (bool ok = c.goTop(); ok; ok = c.skip()) {
            EXPECT_TRUE(seen.insert(c.recno()).second) << "row listed twice: " << c.recno();
            std::string key = t.name == "nagynev" ? upper(c.text("ubnev")) + formatNumber(c.number("sszam"), 6, 0)
                              : t.name == "ertek" ? formatNumber(c.number("ertek"), 8, 0) + formatNumber(c.number("sszam"), 6, 0)
                                                  : formatNumber(c.number("sszam"), 12, 0);
            EXPECT_LE(prev, key);
            prev = key;
        }
        EXPECT_EQ(seen, live);
        EXPECT_EQ(c.count(), live.size());
    }
    c.setOrder("");
}

// Every row of the file as other programs read it begins with its deletion mark.
void expectRowsBeginWell(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(bytes.size(), 32u);
    auto u8 = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])); };
    const uint32_t count = u8(4) | u8(5) << 8 | u8(6) << 16 | u8(7) << 24;
    const uint32_t headerLength = u8(8) | u8(9) << 8, recordLength = u8(10) | u8(11) << 8;
    ASSERT_GE(bytes.size(), headerLength + uint64_t{count} * recordLength);
    for (uint32_t r = 0; r < count; ++r) {
        const char c = bytes[headerLength + size_t{r} * recordLength];
        EXPECT_TRUE(c == ' ' || c == '*') << "row " << r + 1 << " begins with " << int(c);
    }
}

}  // namespace

TEST(Sharing, ExclusiveOpensAndDeletionsAreRefusedWhileAnotherHolderIsIn) {
    TempDir dir;
    makeRows(dir / "t", 3);
    createContainer(dir / "dbbev");
    struct Attempt {
        const char* what;
        OpenMode holderMode;
        std::function<void()> act;
    };
    const std::vector<Attempt> attempts = {
        {"exclusive open of a shared table", OpenMode::Shared, [&] { Session s; s.open(dir / "t", OpenMode::Exclusive); }},
        {"shared open of an exclusive table", OpenMode::Exclusive, [&] { Session s; s.open(dir / "t"); }},
        {"deleting the table", OpenMode::Shared, [&] { removeTable(dir / "t"); }},
        {"deleting its index", OpenMode::Shared, [&] { removeIndex(dir / "t"); }},
        {"deleting the container", OpenMode::Shared, [&] { removeContainer(dir / "dbbev"); }},
        {"exclusive open of the container", OpenMode::Shared, [&] { Session s; s.openContainer(dir / "dbbev", OpenMode::Exclusive); }},
        {"shared open of an exclusive container", OpenMode::Exclusive, [&] { Session s; s.openContainer(dir / "dbbev"); }},
    };
    for (const auto& a : attempts) {
        for (bool otherProcess : {false, true}) {
            SCOPED_TRACE(std::string(a.what) + (otherProcess ? " (other process)" : " (other session)"));
            auto hold = [&](Session& s) {
                s.open(dir / "t", a.holderMode);
                s.openContainer(dir / "dbbev", a.holderMode);
            };
            std::unique_ptr<Child> child;
            Session holder;
            if (otherProcess) {
                child = std::make_unique<Child>([&](Child& me) {
                    Session s;
                    hold(s);
                    me.tell();
                    me.waitForParent();
                });
                ASSERT_EQ(child->waitForChild(), 'r');
            } else {
                hold(holder);
            }
            try {
                a.act();
                ADD_FAILURE() << "not refused";
            } catch (const Error& e) {
                EXPECT_EQ(e.code(), ErrorCode::InUse) << e.what();
            }
            if (child) child->release();
        }
    }
    // With everybody gone the same things succeed, and the container's tables open as free tables.
    { Session s; s.open(dir / "t", OpenMode::Exclusive); }
    removeContainer(dir / "dbbev");
    EXPECT_FALSE(findFile(dir / "dbbev.dbc"));
    EXPECT_FALSE(findFile(dir / "dbbev.dct"));
    EXPECT_FALSE(findFile(dir / "dbbev.dcx"));
    Session s;
    EXPECT_EQ(s.open(dir / "t").count(), 3u);
    s.closeAll();
    removeIndex(dir / "t");
    EXPECT_FALSE(findFile(dir / "t.cdx"));
    removeTable(dir / "t");
    EXPECT_FALSE(findFile(dir / "t.dbf"));
}

TEST(Sharing, LocksAreRefusedToOthersAndReleasedOnUnlockCloseAndTransactionEnd) {
    TempDir dir;
    makeRows(dir / "t", 5);
    Session a, b;
    a.setLockRetry(50ms);
    b.setLockRetry(50ms);
    Cursor& ca = a.open(dir / "t");
    Cursor& cb = b.open(dir / "t");
    // Several record locks at once, and the header lock.
    EXPECT_TRUE(ca.lockRecord(2));
    EXPECT_TRUE(ca.lockRecord(4));
    EXPECT_TRUE(ca.lockHeader());
    EXPECT_FALSE(cb.lockRecord(2));
    EXPECT_FALSE(cb.lockRecord(4));
    EXPECT_TRUE(cb.lockRecord(3));
    EXPECT_FALSE(cb.lockHeader());
    EXPECT_FALSE(cb.lockTable());
    EXPECT_FALSE(ca.lockTable());    // b holds row 3
    cb.unlock(3);
    EXPECT_TRUE(ca.lockTable());
    EXPECT_FALSE(cb.lockRecord(5));  // the table lock covers every row
    // A change needs the row: refused while another holder has it.
    cb.go(2);
    try {
        cb.replace("ertek", 99.0);
        ADD_FAILURE() << "change of a locked row went through";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::LockRefused);
    }
    // Giving the table lock back keeps the single locks still held.
    ca.unlock(2);
    EXPECT_FALSE(cb.lockRecord(5));
    ca.unlockAll();
    EXPECT_TRUE(cb.lockRecord(5));
    EXPECT_TRUE(cb.lockRecord(2));
    cb.unlockAll();

    // Released when the table closes.
    ASSERT_TRUE(ca.lockRecord(1));
    a.close("t");
    EXPECT_TRUE(cb.lockRecord(1));
    cb.unlockAll();

    // Taken inside a transaction: kept to its end, even when unlocked meanwhile.
    Cursor& ca2 = a.open(dir / "t");
    a.begin();
    ASSERT_TRUE(ca2.lockRecord(3));
    ca2.go(3);
    ca2.replace("ertek", 33.0);
    ca2.unlock(3);
    EXPECT_FALSE(cb.lockRecord(3));
    a.commit();
    EXPECT_TRUE(cb.lockRecord(3));
    cb.go(3);
    EXPECT_EQ(cb.number("ertek"), 33);

    // And in another process.
    Child other([&](Child& me) {
        Session s;
        Cursor& c = s.open(dir / "t");
        bool ok = c.lockRecord(1) && c.lockHeader();
        me.tell(ok ? 'r' : 'x');
        me.waitForParent();
    });
    ASSERT_EQ(other.waitForChild(), 'r');
    EXPECT_FALSE(ca2.lockRecord(1));
    EXPECT_FALSE(ca2.lockHeader());
    EXPECT_TRUE(ca2.lockRecord(2));
    other.release();
    EXPECT_EQ(other.join(), 0);
    EXPECT_TRUE(ca2.lockRecord(1));
    EXPECT_TRUE(ca2.lockHeader());
}

TEST(Sharing, CommittedChangesAreSeenAtTheNextReadInEveryTag) {
    TempDir dir;
    makeRows(dir / "t", 300);
    Session reader;
    Cursor& r = reader.open(dir / "t");
    r.setOrder("nagynev");
    r.seek("NÉV 5");   // a prefix of the key: stands on the first such row
    ASSERT_FALSE(r.eof());
    const uint32_t standing = r.recno();
    Child writer([&](Child& me) {
        Session s;
        Cursor& c = s.open(dir / "t");
        c.setOrder("sszam");
        c.seek(10.0);
        c.replace("ubnev", std::string("AAAA első"));
        c.seek(20.0);
        c.deleteRecord();
        c.append();
        c.replace({{"sszam", 301.0}, {"ubnev", std::string("ZZZZ utolsó")}, {"ertek", 301.0}});
        me.tell();
    });
    ASSERT_EQ(writer.waitForChild(), 'r');
    EXPECT_EQ(writer.join(), 0);
    EXPECT_EQ(r.recno(), standing);
    r.goTop();
    EXPECT_EQ(trim(r.text("ubnev")), "AAAA első");
    r.goBottom();
    EXPECT_EQ(trim(r.text("ubnev")), "ZZZZ utolsó");
    r.setOrder("sszam");
    EXPECT_FALSE(r.seek(20.0));
    EXPECT_EQ(r.number("sszam"), 21);
    EXPECT_EQ(r.recordCount(), 301u);
    EXPECT_EQ(r.count(), 300u);
    expectTagsAgree(r);
}

TEST(Sharing, EightProcessesAppendUnderTheHeaderLock) {
    TempDir dir;
    Session s0;
    s0.create(dir / "t", rowFields(), rowTags());
    s0.closeAll();
    std::vector<std::unique_ptr<Child>> kids;
    for (int p = 0; p < 8; ++p) {
        kids.push_back(std::make_unique<Child>([&, p](Child&) {
            Session s;
            Cursor& c = s.open(dir / "t");
            for (int i = 0; i < 200; ++i) {
                if (!c.lockHeader()) throw std::runtime_error("header lock refused");
                c.append();
                const double n = p * 1000 + i;
                c.replace({{"sszam", n}, {"ubnev", "Folyamat " + std::to_string(p)}, {"ertek", n}});
                c.unlockAll();
            }
        }));
    }
    for (auto& k : kids) EXPECT_EQ(k->join(), 0);
    Session s;
    Cursor& c = s.open(dir / "t");
    EXPECT_EQ(c.recordCount(), 1600u);
    EXPECT_EQ(c.count(), 1600u);
    std::set<int> numbers;
    for (bool ok = c.goTop(); ok; ok = c.skip()) numbers.insert(static_cast<int>(c.number("sszam")));
    EXPECT_EQ(numbers.size(), 1600u);
    expectTagsAgree(c);
}

TEST(Sharing, EightProcessesTakeNumbersFromOneCounterInTransactions) {
    TempDir dir;
    {
        Session s;
        Cursor& k = s.create(dir / "kodok", {FieldDef::number("fsszam", 6)});
        k.append();
        k.replace("fsszam", 1.0);
        s.create(dir / "taken", {FieldDef::number("sszam", 6), FieldDef::number("proc", 2)}, {{"sszam", "sszam"}});
    }
    std::vector<std::unique_ptr<Child>> kids;
    for (int p = 0; p < 8; ++p) {
        kids.push_back(std::make_unique<Child>([&, p](Child&) {
            Session s;
            Cursor& k = s.open(dir / "kodok");
            Cursor& t = s.open(dir / "taken");
            for (int i = 0; i < 200; ++i) {
                s.begin();
                if (!k.lockTable()) throw std::runtime_error("table lock refused");
                k.goTop();
                const double n = k.number("fsszam");
                k.replace("fsszam", n + 1);
                t.append();
                t.replace({{"sszam", n}, {"proc", double(p)}});
                s.commit();
            }
        }));
    }
    for (auto& k : kids) EXPECT_EQ(k->join(), 0);
    Session s;
    Cursor& k = s.open(dir / "kodok");
    EXPECT_EQ(k.number("fsszam"), 1601);
    Cursor& t = s.open(dir / "taken");
    t.setOrder("sszam");
    int expect = 1;
    for (bool ok = t.goTop(); ok; ok = t.skip()) EXPECT_EQ(t.number("sszam"), expect++);
    EXPECT_EQ(expect, 1601);
}

// A transaction keeps its table's commit lock from its first change; a plain append that took the
// header lock meanwhile must not keep it while it waits for that commit lock, or each waits for
// the other until one is refused.
TEST(Sharing, ATransactionAndAPlainAppendDoNotWaitForEachOther) {
    TempDir dir;
    makeRows(dir / "t", 3);
    Child tx([&](Child& me) {
        Session s;
        s.setLockRetry(3s);
        Cursor& c = s.open(dir / "t");
        s.begin();
        c.go(1);
        c.replace("ertek", 100.0);
        me.tell();
        std::this_thread::sleep_for(1s);
        c.append({{"sszam", 4.0}, {"ubnev", std::string("Tranzakció")}});
        s.commit();
    });
    ASSERT_EQ(tx.waitForChild(), 'r');
    std::this_thread::sleep_for(300ms);
    Session s;
    s.setLockRetry(3s);
    Cursor& c = s.open(dir / "t");
    EXPECT_NO_THROW(c.append({{"sszam", 5.0}, {"ubnev", std::string("Sima")}}));
    EXPECT_EQ(tx.join(), 0);
    EXPECT_EQ(c.recordCount(), 5u);
    c.go(1);
    EXPECT_EQ(c.number("ertek"), 100);
    expectTagsAgree(c);
}

// Eight processes at the default retry time over two shared tables: transactions that change a
// row and append (in either order) next to plain appends, replaces and deletes, some of them
// through the table buffer or appended from another table. Every operation goes through; no row
// is left blank; every tag agrees with its table.
TEST(Sharing, TransactionsAndPlainWritersInAnyMixAllFinish) {
    TempDir dir;
    makeRows(dir / "a", 50);
    makeRows(dir / "b", 50);
    constexpr int kOps = 60;
    std::vector<std::unique_ptr<Child>> kids;
    for (int p = 0; p < 8; ++p) {
        kids.push_back(std::make_unique<Child>([&, p](Child&) {
            Session s;
            Cursor& a = s.open(dir / "a");
            Cursor& b = s.open(dir / "b");
            Cursor& from = s.create(dir / ("forras" + std::to_string(p)), rowFields());
            for (int i = 0; i < kOps; ++i)
                from.append({{"sszam", 1000.0 * (p + 1) + i}, {"ubnev", "Átvett " + std::to_string(i)}});
            std::mt19937 rng(static_cast<unsigned>(p) + 1);
            auto row = [&] { return 1 + static_cast<uint32_t>(rng() % 50); };
            for (int i = 0; i < kOps; ++i) {
                const double n = 1000.0 * (p + 1) + i;
                const std::string name = "P" + std::to_string(p) + " " + std::to_string(i);
                Cursor& either = i % 2 ? a : b;
                const bool buffered = i % 3 == 0;
                either.setBuffering(buffered && (p % 4 == 1 || p % 4 == 2));
                switch (p % 4) {
                case 0:
                    s.begin();
                    if (i % 2) a.append({{"sszam", n}, {"ubnev", name}, {"ertek", n}});
                    a.go(row());
                    a.replace({{"ubnev", name}, {"megj", std::string("tranzakció")}});
                    if (i % 2 == 0) a.append({{"sszam", n}, {"ubnev", name}, {"ertek", n}});
                    b.append({{"sszam", n}, {"ubnev", name}, {"ertek", n}});
                    s.commit();
                    break;
                case 1:
                    either.append({{"sszam", n}, {"ubnev", name}, {"ertek", n}});
                    if (buffered) either.tableUpdate();
                    break;
                case 2:
                    either.go(row());
                    either.replace("ubnev", name);
                    // A row changed meanwhile is the other holder's; forcing would undo its delete.
                    if (buffered && !either.tableUpdate().empty()) either.tableRevert();
                    break;
                default:
                    if (i < 25) {
                        b.go(static_cast<uint32_t>(1 + p / 4 + 2 * i));
                        b.deleteRecord();
                    } else if (i % 2) {
                        from.setFilter([n](const Record& r) { return r.number("sszam") == n; });
                        if (a.appendFrom(from) != 1) throw std::runtime_error("appendFrom missed its row");
                    } else {
                        a.go(row());
                        a.replace("ertek", n);
                    }
                }
                either.setBuffering(false);
            }
        }));
    }
    for (auto& k : kids) EXPECT_EQ(k->join(), 0);
    Session s;
    // a: 50 rows, 120 appended in transactions, 60 plain, 2 x 18 appended from another table;
    // b: 50 rows, 120 and 60 appended, 50 deleted.
    for (auto [name, stored, live] : {std::tuple{"a", 266u, 266u}, std::tuple{"b", 230u, 180u}}) {
        SCOPED_TRACE(name);
        Cursor& c = s.open(dir / name);
        EXPECT_EQ(c.recordCount(), stored);
        EXPECT_EQ(c.count(), live);
        std::set<double> numbers;
        for (bool ok = c.goTop(); ok; ok = c.skip()) {
            EXPECT_NE(c.number("sszam"), 0) << "blank row " << c.recno();
            EXPECT_NE(trim(c.text("ubnev")), "") << "blank row " << c.recno();
            numbers.insert(c.number("sszam"));
        }
        EXPECT_EQ(numbers.size(), c.count());
        expectTagsAgree(c);
    }
}

// A transaction that waits for a lock another holder took itself lets that holder change the
// table meanwhile: (a) it holds row 1 and waits for the header that a plain writer locked to
// append under it; (b) it has appended rows and waits for row 2, which a plain writer locked to
// change. Afterwards both holders' rows, values and memos are there and every tag agrees.
TEST(Sharing, ATransactionWaitingForALockLetsItsHolderWrite) {
    struct Case {
        const char* what;
        bool appendsFirst;
    };
    for (const Case& k : {Case{"waits for the header", false}, Case{"waits for a row", true}}) {
        SCOPED_TRACE(k.what);
        TempDir dir;
        makeRows(dir / "t", 3);
        constexpr int kNew = 200;
        Child tx([&](Child& me) {
            Session s;
            s.setLockRetry(3s);
            Cursor& c = s.open(dir / "t");
            s.begin();
            if (!c.lockRecord(1)) throw std::runtime_error("row lock refused");
            c.go(1);
            c.replace({{"ertek", 100.0}, {"megj", std::string("a tranzakció memója")}});
            if (k.appendsFirst)
                for (int i = 0; i < kNew; ++i)
                    c.append({{"sszam", 1000.0 + i}, {"ubnev", "Új " + std::to_string(i)}, {"megj", "memó " + std::to_string(i)}});
            me.tell();
            me.waitForParent();
            if (k.appendsFirst) {
                c.go(2);
                c.replace("ertek", 200.0);
            } else {
                c.append({{"sszam", 1000.0}, {"ubnev", std::string("Új 0")}, {"megj", std::string("memó 0")}});
            }
            s.commit();
        });
        ASSERT_EQ(tx.waitForChild(), 'r');
        Session s;
        s.setLockRetry(3s);
        Cursor& c = s.open(dir / "t");
        if (k.appendsFirst) {
            c.go(2);
            ASSERT_TRUE(c.lockRecord());
        } else {
            ASSERT_TRUE(c.lockHeader());
        }
        tx.release();
        std::this_thread::sleep_for(300ms);   // the transaction is waiting by now
        EXPECT_NO_THROW({
            if (k.appendsFirst) {
                c.go(2);
                c.replace({{"ubnev", std::string("Sima")}, {"megj", std::string("a sima sor memója")}});
            } else {
                c.append();
                c.replace({{"sszam", 5.0}, {"ubnev", std::string("Sima")}, {"megj", std::string("a sima sor memója")}});
            }
        });
        c.unlockAll();
        EXPECT_EQ(tx.join(), 0);
        const int added = k.appendsFirst ? kNew : 2;
        Session fresh;
        Cursor& f = fresh.open(dir / "t");
        EXPECT_EQ(f.recordCount(), 3u + added);
        f.go(1);
        EXPECT_EQ(f.number("ertek"), 100);
        EXPECT_EQ(f.text("megj"), "a tranzakció memója");
        f.setOrder("sszam");
        ASSERT_TRUE(f.seek(k.appendsFirst ? 2.0 : 5.0));
        EXPECT_EQ(trim(f.text("ubnev")), "Sima");
        EXPECT_EQ(f.text("megj"), "a sima sor memója");
        if (k.appendsFirst) {
            EXPECT_EQ(f.number("ertek"), 200);
        }
        for (int i = 0; i < (k.appendsFirst ? kNew : 1); ++i) {
            ASSERT_TRUE(f.seek(1000.0 + i));
            EXPECT_EQ(f.text("megj"), "memó " + std::to_string(i));
        }
        expectTagsAgree(f);
        EXPECT_FALSE(f.indexWasRebuilt());
        expectRowsBeginWell(dir / "t.dbf");
    }
}

// Eight processes at the default retry, fifty rounds each: a transaction that locks row 1 of each
// table, changes it and appends, then outside any transaction an append under the header lock the
// caller took itself and a change of the new row. The tables are taken in one order. Nothing may
// be refused (a refusal ends its process), and every row and value is there afterwards.
TEST(Sharing, TransactionsAndAppendsUnderAnOwnHeaderLockAllFinish) {
    for (const std::vector<std::string>& names : {std::vector<std::string>{"a"}, {"a", "b", "c"}}) {
        SCOPED_TRACE(names.size());
        TempDir dir;
        for (const auto& n : names) makeRows(dir / n, 1);
        constexpr int kProcs = 8, kRounds = 50;
        std::vector<std::unique_ptr<Child>> kids;
        for (int p = 0; p < kProcs; ++p) {
            kids.push_back(std::make_unique<Child>([&, p](Child& me) {
                Session s;
                std::vector<Cursor*> cs;
                for (const auto& n : names) cs.push_back(&s.open(dir / n));
                me.tell();
                me.waitForParent();
                auto refused = [] { return Error(ErrorCode::LockRefused, "", "refused"); };
                for (int i = 0; i < kRounds; ++i) {
                    const double n = 1000.0 * (p + 1) + i;
                    s.begin();
                    for (Cursor* c : cs) {
                        if (!c->lockRecord(1)) throw refused();
                        c->go(1);
                        c->replace("ertek", c->number("ertek") + 1);
                        c->append({{"sszam", n}, {"ubnev", std::string("Tranzakció")}, {"ertek", n}});
                    }
                    s.commit();
                    for (Cursor* c : cs) {
                        if (!c->lockHeader()) throw refused();
                        // The caller's own work between its lock and its append (the save builds the
                        // row meanwhile): a transaction gets to row 1 and its commit lock then.
                        std::this_thread::sleep_for(200us);
                        c->append();
                        c->replace({{"sszam", n + 500}, {"ubnev", std::string("Sima")}, {"ertek", n + 500}});
                    }
                    for (Cursor* c : cs) c->unlockAll();
                }
            }));
        }
        // All of them start together.
        for (auto& k : kids) ASSERT_EQ(k->waitForChild(), 'r');
        for (auto& k : kids) k->release();
        for (auto& k : kids) EXPECT_EQ(k->join(), 0);
        Session s;
        for (const auto& name : names) {
            SCOPED_TRACE(name);
            Cursor& c = s.open(dir / name);
            EXPECT_EQ(c.recordCount(), 1u + 2 * kProcs * kRounds);
            c.go(1);
            EXPECT_EQ(c.number("ertek"), 1 + kProcs * kRounds);
            std::set<double> numbers;
            for (bool ok = c.goTop(); ok; ok = c.skip()) {
                const double n = c.number("sszam");
                numbers.insert(n);
                if (c.recno() == 1) continue;
                EXPECT_EQ(c.number("ertek"), n);
                EXPECT_EQ(trim(c.text("ubnev")), std::fmod(n, 1000) < 500 ? "Tranzakció" : "Sima");
            }
            EXPECT_EQ(numbers.size(), 1u + 2 * kProcs * kRounds);
            expectTagsAgree(c);
            EXPECT_FALSE(c.indexWasRebuilt());
        }
    }
}

// A process killed at any moment of a transaction: afterwards the tables are exactly as before or
// exactly as after it, and the indexes agree with the tables.
TEST(Sharing, AProcessKilledInsideATransactionLeavesNothingHalfWritten) {
    TempDir dir;
    makeRows(dir / "t", 400);
    {
        Session s;
        Cursor& k = s.create(dir / "kodok", {FieldDef::number("fsszam", 6)});
        k.append();
        k.replace("fsszam", 0.0);
    }
    std::mt19937 rng(12345);
    int before = 0, after = 0;
    for (int trial = 1; trial <= 40; ++trial) {
        SCOPED_TRACE(trial);
        double counter;
        uint32_t rows;
        {
            Session s;
            counter = s.open(dir / "kodok").number("fsszam");
            rows = s.open(dir / "t").recordCount();
        }
        Child victim([&](Child& me) {
            Session s;
            Cursor& t = s.open(dir / "t");
            Cursor& k = s.open(dir / "kodok");
            s.begin();
            k.replace("fsszam", counter + 1);
            t.setOrder("sszam");
            for (int i = 1; i <= 400; i += 2) {
                t.seek(double(i));
                t.replace({{"ertek", double(trial * 1000 + i)}, {"ubnev", "Próba " + std::to_string(trial)}});
            }
            for (int i = 0; i < 30; ++i) {
                t.append();
                t.replace({{"sszam", double(10000 + trial * 100 + i)}, {"ertek", double(trial)}, {"megj", std::string("memó")}});
            }
            me.tell('c');
            s.commit();
            me.tell('d');
            me.waitForParent();
        });
        ASSERT_EQ(victim.waitForChild(), 'c');
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 4000));
        victim.killNow();

        Session s;
        Cursor& k = s.open(dir / "kodok");
        Cursor& t = s.open(dir / "t");
        const bool committed = k.number("fsszam") == counter + 1;
        if (committed) ++after;
        else ++before;
        EXPECT_EQ(k.number("fsszam"), committed ? counter + 1 : counter);
        EXPECT_EQ(t.recordCount(), committed ? rows + 30 : rows);
        t.setOrder("sszam");
        for (int i = 1; i <= 400; i += 2) {
            ASSERT_TRUE(t.seek(double(i)));
            if (committed) EXPECT_EQ(t.number("ertek"), trial * 1000 + i);
            else EXPECT_NE(trim(t.text("ubnev")), "Próba " + std::to_string(trial));
        }
        if (committed) {
            ASSERT_TRUE(t.seek(double(10000 + trial * 100)));
            EXPECT_EQ(t.text("megj"), "memó");
        }
        expectTagsAgree(t);
    }
    // Both outcomes occurred, so the kills did land at different moments.
    EXPECT_GT(before, 0);
    EXPECT_GT(after, 0);
    // Nothing is left of the dead processes' journals once everything is consistent again.
    Session s;
    s.open(dir / "t", OpenMode::Exclusive);
}

// A large save killed before or while it commits: its new rows went into the file past the
// committed end, over the end mark. The next open cuts them off, so that an outside reader
// (dbfread walks to the end mark, not to the header's count) sees exactly the committed rows.
TEST(Sharing, RowsOfASaveKilledBeforeItsCommitEndedAreCutOffAtTheNextOpen) {
    if (!dbtest::havePython()) GTEST_SKIP() << "python3-dbfread / python3-dbf are not installed";
    TempDir dir;
    makeRows(dir / "t", 100);
    std::ofstream(dir / "count.py") << "import sys, dbfread\n"
                                       "t = dbfread.DBF(sys.argv[1], load=True)\n"
                                       "print(len(t.records) + len(t.deleted))\n";
    auto outsideCount = [&] {
        std::string out;
        EXPECT_EQ(dbtest::run(std::string(DEBIAN_PYTHON) + " " + (dir / "count.py") + " " + (dir / "t.dbf"), &out), 0) << out;
        return static_cast<uint32_t>(std::atol(out.c_str()));
    };
    constexpr uint32_t kNew = 20000;
    std::mt19937 rng(7);
    // The first save is killed while it still appends, the last one once it has committed, the
    // others at some moment of their commit.
    constexpr int kTrials = 8;
    for (int trial = 0; trial < kTrials; ++trial) {
        SCOPED_TRACE(trial);
        const bool commits = trial > 0;
        uint32_t rows;
        {
            Session s;
            rows = s.open(dir / "t").recordCount();
        }
        Child victim([&](Child& me) {
            Session s;
            Cursor& t = s.open(dir / "t");
            s.begin();
            for (uint32_t i = 0; i < kNew; ++i)
                t.append({{"sszam", double(trial)}, {"ubnev", std::string("Generált")}, {"ertek", double(i)}});
            me.tell('c');
            if (commits) s.commit();
            me.tell('d');
            me.waitForParent();
        });
        ASSERT_EQ(victim.waitForChild(), 'c');
        if (trial == kTrials - 1) ASSERT_EQ(victim.waitForChild(), 'd');
        else if (commits) std::this_thread::sleep_for(std::chrono::microseconds(rng() % 8000));
        victim.killNow();
        if (!commits) {
            EXPECT_GT(std::filesystem::file_size(dir / "t.dbf"), dbtest::committedEnd(dir / "t.dbf"));
        }
        Session s;
        Cursor& t = s.open(dir / "t");
        ASSERT_TRUE(t.recordCount() == rows || t.recordCount() == rows + kNew) << t.recordCount();
        if (trial == 0) {
            EXPECT_EQ(t.recordCount(), rows);
        }
        if (trial == kTrials - 1) {
            EXPECT_EQ(t.recordCount(), rows + kNew);
        }
        EXPECT_EQ(std::filesystem::file_size(dir / "t.dbf"), dbtest::committedEnd(dir / "t.dbf"));
        EXPECT_EQ(outsideCount(), t.recordCount());
        expectRowsBeginWell(dir / "t.dbf");
    }
}

TEST(Transactions, RollbackPutsEveryRowMemoCounterAndIndexBack) {
    TempDir dir;
    makeRows(dir / "t", 50);
    Session s;
    Cursor& t = s.open(dir / "t");
    t.setOrder("nagynev");
    std::vector<uint32_t> order;
    for (bool ok = t.goTop(); ok; ok = t.skip()) order.push_back(t.recno());
    t.go(7);
    t.replace("megj", std::string("eredeti"));
    s.begin();
    t.go(7);
    t.replace({{"ubnev", std::string("AAA")}, {"megj", std::string("új memó")}});
    t.go(8);
    t.deleteRecord();
    t.append();
    t.replace("ubnev", std::string("Új sor"));
    t.append({{"ubnev", std::string("Másik új sor")}});
    EXPECT_EQ(t.recordCount(), 52u);
    // Another holder sees none of it before the commit.
    {
        Session other;
        other.setLockRetry(50ms);
        Cursor& o = other.open(dir / "t");
        EXPECT_EQ(o.recordCount(), 50u);
        o.go(7);
        EXPECT_EQ(o.text("megj"), "eredeti");
        EXPECT_FALSE(o.lockRecord(7));   // the transaction's lock
    }
    s.rollback();
    EXPECT_EQ(t.recordCount(), 50u);
    // The appended row is gone from the file too, behind the end mark again.
    EXPECT_EQ(std::filesystem::file_size(dir / "t.dbf"), dbtest::committedEnd(dir / "t.dbf"));
    t.go(7);
    EXPECT_EQ(t.text("megj"), "eredeti");
    EXPECT_NE(trim(t.text("ubnev")), "AAA");
    t.go(8);
    EXPECT_FALSE(t.deleted());
    std::vector<uint32_t> again;
    for (bool ok = t.goTop(); ok; ok = t.skip()) again.push_back(t.recno());
    EXPECT_EQ(again, order);
    Session other;
    other.setLockRetry(50ms);
    EXPECT_TRUE(other.open(dir / "t").lockRecord(7));
    expectTagsAgree(t);
}

// A transaction that changes more index pages than the cache holds: changed pages that others
// can see stay in memory, new ones are written early. A rollback forgets all of it, a commit
// keeps all of it, and neither leaves an index that has to be rebuilt.
TEST(Transactions, ATransactionLargerThanTheIndexCacheRollsBackAndCommitsWhole) {
    TempDir dir;
    constexpr int kBase = 15000, kNew = 45000;
    std::vector<TagDef> tags;
    for (int i = 0; i < 8; ++i) tags.push_back({"t" + std::to_string(i), i % 2 ? "UPPER(k)" : "k"});
    std::mt19937 rng(3);
    auto key = [&] {
        std::string k(240, ' ');
        for (size_t i = 0; i < 12; ++i) k[i] = static_cast<char>('A' + rng() % 26);
        return k;
    };
    std::vector<std::string> before;
    {
        Session s;
        Cursor& c = s.create(dir / "big", {FieldDef::text("k", 240), FieldDef::number("n", 8)}, tags);
        s.begin();
        for (int i = 1; i <= kBase; ++i) {
            before.push_back(key());
            c.append({{"k", before.back()}, {"n", double(i)}});
        }
        s.commit();
    }
    // Every tag walks every live row once, in key order, and the rows hold the keys expected.
    auto agrees = [&](Cursor& c, const std::vector<std::string>& keys) {
        for (const auto& t : tags) {
            SCOPED_TRACE(t.name);
            c.setOrder(t.name);
            size_t n = 0;
            std::string prev;
            for (bool ok = c.goTop(); ok; ok = c.skip(), ++n) {
                const std::string k = c.text("k");
                ASSERT_LE(prev, k);
                ASSERT_EQ(k, keys[c.recno() - 1]);
                prev = k;
            }
            EXPECT_EQ(n, keys.size());
        }
        EXPECT_FALSE(c.indexWasRebuilt());
    };
    std::vector<std::string> after;
    for (bool commit : {false, true}) {
        SCOPED_TRACE(commit ? "commit" : "rollback");
        Session s;
        Cursor& c = s.open(dir / "big");
        rng.seed(commit ? 5 : 4);
        after.clear();
        s.begin();
        for (uint32_t r = 1; r <= kBase; ++r) {
            after.push_back(key());
            c.go(r);
            c.replace("k", after.back());
        }
        for (int i = 0; i < kNew; ++i) {
            after.push_back(key());
            c.append({{"k", after.back()}, {"n", double(kBase + i)}});
        }
        if (commit) s.commit();
        else s.rollback();
        agrees(c, commit ? after : before);
    }
    Session fresh;
    agrees(fresh.open(dir / "big"), after);
}

TEST(Buffering, EditsStayInMemoryAndConflictsAreReported) {
    TempDir dir;
    makeRows(dir / "t", 5);
    Session a, b;
    Cursor& ca = a.open(dir / "t");
    Cursor& cb = b.open(dir / "t");
    ca.setBuffering(true);
    ca.go(1);
    ca.replace("ertek", 100.0);
    ca.go(2);
    ca.replace("ertek", 200.0);
    ca.go(3);
    ca.deleteRecord();
    ca.append();
    ca.replace({{"sszam", 6.0}, {"megj", std::string("pufferelt memó")}});
    EXPECT_TRUE(ca.hasBufferedChanges());
    EXPECT_EQ(ca.text("megj"), "pufferelt memó");
    // Nobody else sees it yet.
    cb.go(1);
    EXPECT_EQ(cb.number("ertek"), 1);
    EXPECT_EQ(cb.recordCount(), 5u);
    // Another holder changes row 2 and deletes row 1 meanwhile.
    cb.go(2);
    cb.replace("ertek", 222.0);
    cb.go(1);
    cb.deleteRecord();
    auto conflicts = ca.tableUpdate();
    ASSERT_EQ(conflicts.size(), 2u);
    EXPECT_EQ(conflicts[0].recno, 1u);
    EXPECT_TRUE(conflicts[0].deletedByOther);
    EXPECT_EQ(conflicts[1].recno, 2u);
    EXPECT_FALSE(conflicts[1].deletedByOther);
    cb.go(3);
    EXPECT_FALSE(cb.deleted());   // nothing was written
    EXPECT_TRUE(ca.hasBufferedChanges());
    // Forced, every buffered change is written in one step.
    ca.tableUpdate(true);
    EXPECT_FALSE(ca.hasBufferedChanges());
    cb.go(2);
    EXPECT_EQ(cb.number("ertek"), 200);
    cb.go(3);
    EXPECT_TRUE(cb.deleted());
    EXPECT_EQ(cb.recordCount(), 6u);
    cb.go(6);
    EXPECT_EQ(cb.text("megj"), "pufferelt memó");
    // Reverting drops everything.
    ca.go(4);
    ca.replace("ertek", 444.0);
    ca.append();
    ca.tableRevert();
    EXPECT_FALSE(ca.hasBufferedChanges());
    ca.go(4);
    EXPECT_EQ(ca.number("ertek"), 4);
    EXPECT_EQ(ca.recordCount(), 6u);
}

// The update looks for conflicts once more when it has its locks: a row another holder deletes
// while the update waits for that row's lock is a conflict, not overwritten.
TEST(Buffering, ARowDeletedWhileTheUpdateWaitsForItsLockIsAConflict) {
    TempDir dir;
    makeRows(dir / "t", 5);
    Child other([&](Child& me) {
        Session s;
        Cursor& c = s.open(dir / "t");
        c.go(3);
        if (!c.lockRecord()) throw std::runtime_error("lock refused");
        me.tell();
        me.waitForParent();
        std::this_thread::sleep_for(300ms);
        c.deleteRecord();
        c.unlockAll();
    });
    ASSERT_EQ(other.waitForChild(), 'r');
    Session s;
    Cursor& c = s.open(dir / "t");
    c.setBuffering(true);
    c.go(3);
    c.replace("ertek", 33.0);
    other.release();
    auto conflicts = c.tableUpdate();
    EXPECT_EQ(other.join(), 0);
    ASSERT_EQ(conflicts.size(), 1u);
    EXPECT_TRUE(conflicts[0].deletedByOther);
    EXPECT_TRUE(c.hasBufferedChanges());
    c.setBuffering(false);
    EXPECT_TRUE(c.deleted());
    EXPECT_EQ(c.count(), 4u);
}

TEST(Container, ListsItsTablesAndLosesThemOnRemoval) {
    TempDir dir;
    createContainer(dir / "dbbev");
    Session s;
    s.openContainer(dir / "dbbev");
    for (const char* t : {"bevall", "adonem", "kodok"}) s.addToContainer(t);
    s.addToContainer("BEVALL");
    EXPECT_EQ(s.containerTables(), (std::vector<std::string>{"adonem", "bevall", "kodok"}));
    s.removeFromContainer("Adonem");
    EXPECT_EQ(s.containerTables(), (std::vector<std::string>{"bevall", "kodok"}));
    s.closeContainer();
    Session again;
    again.openContainer(dir / "DBBEV");
    EXPECT_EQ(again.containerTables(), (std::vector<std::string>{"bevall", "kodok"}));
}

// A new row with its first values is one step: a refused header lock or a bad value stores no
// row at all, blank or otherwise.
TEST(Sharing, AppendWithValuesStoresAllOrNothing) {
    TempDir dir;
    makeRows(dir / "t", 3);
    Session a, b;
    a.setLockRetry(50ms);
    b.setLockRetry(50ms);
    Cursor& ca = a.open(dir / "t");
    Cursor& cb = b.open(dir / "t");
    ASSERT_TRUE(ca.lockHeader());
    EXPECT_THROW(
        try { cb.append({{"sszam", 4.0}, {"ubnev", std::string("Új")}}); } catch (const Error& e) {
            EXPECT_EQ(e.code(), ErrorCode::LockRefused);
            throw;
        },
        Error);
    ca.unlockAll();
    EXPECT_THROW(cb.append({{"sszam", std::string("négy")}}), Error);
    EXPECT_EQ(cb.recordCount(), 3u);

    cb.append({{"sszam", 4.0}, {"ubnev", std::string("Árvíztűrő")}, {"megj", std::string("első sor")}});
    EXPECT_EQ(cb.recno(), 4u);
    ca.setOrder("sszam");
    ASSERT_TRUE(ca.seek(4.0));
    EXPECT_EQ(trim(ca.text("ubnev")), "Árvíztűrő");
    EXPECT_EQ(ca.text("megj"), "első sor");
    EXPECT_EQ(ca.recordCount(), 4u);

    // Buffered: the values wait for the update like any buffered change.
    cb.setBuffering(true);
    cb.append({{"sszam", 5.0}, {"megj", std::string("pufferben")}});
    EXPECT_EQ(cb.text("megj"), "pufferben");
    EXPECT_EQ(ca.recordCount(), 4u);
    EXPECT_TRUE(cb.tableUpdate().empty());
    ASSERT_TRUE(ca.seek(5.0));
    EXPECT_EQ(ca.text("megj"), "pufferben");
}
