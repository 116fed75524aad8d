// The backup marker, archive names, archiver arguments and the files a backup or restore touches.
#include "store/mentes.h"
#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>

#include <sys/wait.h>
#include <unistd.h>

using namespace storetest;
namespace fs = std::filesystem;

namespace {

// The parent folders come first because an ofstream does not create them. A file that already
// exists is replaced, not appended to.
void touch(const std::string& path, const char* content = "x") {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << content;
}

// Looks at one level only and lists folders as well as files. A directory_iterator gives no fixed
// order, so the names are sorted; the sort is by byte value, which puts capitals before small
// letters.
std::vector<std::string> names(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// Keeps the order of the input, so a comparison with the result also checks the order in which the
// files were returned.
std::vector<std::string> relative(const std::vector<std::string>& files, const std::string& base) {
    std::vector<std::string> out;
    for (const auto& f : files) out.push_back(fs::relative(f, base).string());
    return out;
}

}  // namespace

TEST(Mentes, MarkerBytesOfABackupOnTheFifthOfJanuary) {
    // Three characters of company, two digits of tax year, "DV", then a four-digit year and the
    // month and day each filled to two places with a blank: 5 January 2026 ends in "2026 1 5", 31
    // December 2001 in "20011231". That makes 3+2+2+4+2+2 = 15 bytes whatever the date.
    EXPECT_EQ(store::markerText("001", 2026, {2026, 1, 5}), "00126DV2026 1 5");
    EXPECT_EQ(store::markerText("123", 1999, {2001, 12, 31}), "12399DV20011231");
    EXPECT_EQ(store::markerText("123", 2019, {2026, 1, 5}).size(), 15u);

    TempDir dir;
    ASSERT_TRUE(store::writeMarker(dir.path(), "00126DV2026 1 5"));
    EXPECT_EQ(readFile(dir / "MENTES.PAR"), "00126DV2026 1 5");   // no line end, nothing after
    const store::MarkerRead r = store::readMarker(dir.path());
    ASSERT_TRUE(r.present && r.readable);
    EXPECT_EQ(r.marker.dayText(), "2026. 1. 5.");
    EXPECT_EQ(r.marker.taxYear(), 2026);
    EXPECT_TRUE(r.marker.ours());
    // A second marker replaces the first, whatever the letter case of its name.
    fs::rename(dir / "MENTES.PAR", dir / "mentes.par");
    ASSERT_TRUE(store::writeMarker(dir.path(), "00225DV2026 2 1"));
    // Where the file system tells letter cases apart, the small-letter file would stay beside the
    // new one unless writeMarker removed it, and a reader could then meet two markers.
    EXPECT_EQ(names(dir.path()), std::vector<std::string>{"MENTES.PAR"});
}

// The marker holds two digits of the tax year, so the century comes from their value: 81 to 99
// belong to the 1900s, 00 to 80 to the 2000s. Stars or blanks in place of the digits give year 0.
TEST(Mentes, MarkerFieldsAndTheEightyRule) {
    struct Case { const char* text; int year; bool allCompanies, allYears, ours; };
    const Case cases[] = {
        {"00181DV2026 1 5", 1981, false, false, true},
        {"00199DV2026 1 5", 1999, false, false, true},
        {"00100DV2026 1 5", 2000, false, false, true},
        {"00180DV2026 1 5", 2080, false, false, true},   // "80" itself is of the 2000s
        {"00179DV2026 1 5", 2079, false, false, true},
        {"*****DV2026 1 5", 0, true, true, true},
        {"00126XY2026 1 5", 2026, false, false, false},
        {"001", 0, false, false, false},                  // short: padded with blanks
    };
    for (const Case& c : cases) {
        const store::Marker m = store::parseMarker(c.text);
        EXPECT_EQ(m.taxYear(), c.year) << c.text;
        EXPECT_EQ(m.allCompanies(), c.allCompanies) << c.text;
        EXPECT_EQ(m.allYears(), c.allYears) << c.text;
        EXPECT_EQ(m.ours(), c.ours) << c.text;
    }
}

TEST(Mentes, ArchiveNamesAndArguments) {
    // A field of stars becomes MIND in the name, for the company and the year separately, so
    // "***26" gives MIND26 and "*****" gives MINDMIND. The name has no extension at this point.
    EXPECT_EQ(store::archiveName("/m", "001", 2026), "/m/00126");
    EXPECT_EQ(store::archiveName("/m", store::parseMarker("*****DV2026 1 5")), "/m/MINDMIND");
    EXPECT_EQ(store::archiveName("/m", store::parseMarker("***26DV2026 1 5")), "/m/MIND26");
    EXPECT_EQ(store::archiveName("/m", store::parseMarker("001**DV2026 1 5")), "/m/001MIND");

    using V = std::vector<std::string>;
    using M = store::Medium;
    const V files{"00126/*.dbf", "00126/*.fpt", "00126/dbbev.*"};
    // Takes the options by value and adds the archive and then the file patterns, so each
    // expectation below spells out only what differs: the command and switches in front.
    auto with = [&](V head) { head.push_back("/m/00126"); head.insert(head.end(), files.begin(), files.end()); return head; };
    // The medium changes the switches of archivers 1 and 2, while archiver 4 gets the same
    // arguments for both.
    EXPECT_EQ(store::backupArguments(1, M::floppy, "/m/00126", "00126"), with({"a", "-i", "-xfoxuser.*", "-vva"}));
    EXPECT_EQ(store::backupArguments(1, M::folder, "/m/00126", "00126"), with({"a", "-i", "-xfoxuser.*"}));
    EXPECT_EQ(store::backupArguments(2, M::floppy, "/m/00126", "00126"), with({"a", "-v", "-xfoxuser.*"}));
    EXPECT_EQ(store::backupArguments(3, M::folder, "/m/00126", "00126"), with({"a", "-xfoxuser.*"}));
    EXPECT_EQ(store::backupArguments(4, M::floppy, "/m/00126", "00126"), with({"a"}));
    EXPECT_EQ(store::backupArguments(4, M::folder, "/m/00126", "00126"), with({"a"}));

    EXPECT_EQ(store::restoreArguments(1, M::floppy, "/m/00126"), (V{"x", "-i", "-v", "-y", "/m/00126"}));
    EXPECT_EQ(store::restoreArguments(1, M::folder, "/m/00126"), (V{"x", "-i", "-y", "/m/00126"}));
    EXPECT_EQ(store::restoreArguments(2, M::folder, "/m/00126"), (V{"x", "-y", "/m/00126"}));
    // Archiver 4 gets the bare name when it packs, but on restore the name must carry its .7z
    // extension.
    EXPECT_EQ(store::restoreArguments(4, M::folder, "/m/00126"), (V{"x", "-y", "/m/00126.7z"}));
    EXPECT_STREQ(store::archiver(3).missing, "A \"WinRar95.exe\" program nem található!");
}

TEST(Mentes, ClearingALocationLeavesOtherFiles) {
    TempDir dir;
    // The extension and the marker's name match in any letter case, as OLD.ARJ and Mentes.Par
    // show. A .zip is not taken for a backup, even with a data set's name.
    for (const char* f : {"00126.7z", "OLD.ARJ", "x.rar", "Mentes.Par", "notes.txt", "00126.zip"}) touch(dir / f);
    // A folder must survive although its name ends like an archive.
    fs::create_directory(dir / "sub.7z");
    EXPECT_TRUE(store::clearBackups(dir.path()).empty());
    EXPECT_EQ(names(dir.path()), (std::vector<std::string>{"00126.zip", "notes.txt", "sub.7z"}));
}

TEST(Mentes, IndexFilesOfTheRestoredDataSets) {
    TempDir prog;
    for (const char* f : {"00126/bevall.cdx", "00125/BEVALL.CDX", "00226/bevall.cdx", "00126.bak/bevall.cdx",
                          ".00126/bevall.cdx", "reports/x.frx", "ceg.cdx", "00326/bforg.cdx"})
        touch(prog / f);

    struct Case { const char* marker; std::vector<std::string> files; };
    const Case cases[] = {
        {"00126DV2026 1 5", {"00126.bak/bevall.cdx", "00126/bevall.cdx"}},
        {"001**DV2026 1 5", {"00125/BEVALL.CDX", "00126.bak/bevall.cdx", "00126/bevall.cdx"}},
        {"***26DV2026 1 5", {"00126.bak/bevall.cdx", "00126/bevall.cdx", "00226/bevall.cdx"}},
        {"*****DV2026 1 5",
         {"00125/BEVALL.CDX", "00126.bak/bevall.cdx", "00126/bevall.cdx", "00226/bevall.cdx", "ceg.cdx"}},
    };
    // A folder counts by the way its name begins, so 00126.bak goes with 00126 but .00126 does
    // not. ceg.cdx, beside the folders, is listed only when both company and year are stars, and
    // 00326/bforg.cdx not even then. The order is that of the whole paths: "00126.bak/" precedes
    // "00126/" because a dot sorts before a slash.
    for (const Case& c : cases)
        EXPECT_EQ(relative(store::restoreIndexFiles(prog.path(), store::parseMarker(c.marker)), prog.path()), c.files)
            << c.marker;
}

TEST(Mentes, ScratchFolderHoldsOnlyDataFoldersTheMarkerCovers) {
    TempDir prog;
    // A scratch folder a stopped restore left behind goes when the next one is made.
    const std::string stale = store::makeScratchFolder(prog.path());
    // The leftover folder is given content, so removing it has to work on a folder that is not
    // empty. No data folder had been put in place from it, unlike the stopped restore in the last
    // test, whose scratch folder must stay.
    touch(stale + "00126/bforg.dbf");
    const std::string scratch = store::makeScratchFolder(prog.path());
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::is_empty(scratch));
    // The one entry is the new scratch folder itself, which therefore lies directly in the program
    // folder.
    EXPECT_EQ(names(prog.path()).size(), 1u);

    // An empty folders list means the whole content is refused. One entry outside the marker is
    // enough: 00126 together with 00226 under a marker for 00126 gives nothing, not just 00126.
    // Accepted folders come back sorted, whatever order they were made in.
    struct Case { const char* marker; std::vector<std::string> content; std::vector<std::string> folders; };
    const Case cases[] = {
        {"00126DV2026 1 5", {"00126/bforg.dbf"}, {"00126"}},
        {"001**DV2026 1 5", {"00126/bforg.dbf", "00125/bforg.dbf"}, {"00125", "00126"}},
        {"***26DV2026 1 5", {"00126/bforg.dbf", "00226/bforg.dbf"}, {"00126", "00226"}},
        {"*****DV2026 1 5", {"00126/bforg.dbf", "00225/bforg.dbf"}, {"00126", "00225"}},
        {"00126DV2026 1 5", {"00226/bforg.dbf"}, {}},                      // another data set
        {"00126DV2026 1 5", {"00126/bforg.dbf", "00226/bforg.dbf"}, {}},   // and one more
        {"00126DV2026 1 5", {"00126/bforg.dbf", "ceg.dbf"}, {}},           // a file beside it
        {"*****DV2026 1 5", {"reports/bforg.frx"}, {}},
        {"00126DV2026 1 5", {}, {}},
    };
    for (const Case& c : cases) {
        // Each row starts from an empty folder at the same path; files left from the row before
        // would make a good row fail.
        store::removeScratchFolder(scratch);
        fs::create_directory(scratch);
        for (const std::string& f : c.content) touch(scratch + f);
        EXPECT_EQ(store::extractedDataFolders(scratch, store::parseMarker(c.marker)), c.folders) << c.marker;
    }
    store::removeScratchFolder(scratch);
    EXPECT_TRUE(names(prog.path()).empty());
}

namespace {

// A program folder with data folders 10026 to 10000+n26, each in its live form ("old" tables, an
// index, a journal, a note and a subfolder of attachments the backup does not hold), and a scratch
// folder with the restored form ("new" tables) of each.
struct Restore {
    TempDir prog;
    std::string scratch;
    std::vector<std::string> folders;
    // Stars for company and year cover every folder made below. The last test expects this
    // location and marker back from stoppedRestores.
    store::RestoreOf of{store::parseMarker("*****DV2027 1 2"), "/media/mentes"};
    explicit Restore(int n, int extraFiles = 0) {
        scratch = store::makeScratchFolder(prog.path());
        for (int i = 0; i < n; ++i) {
            // Gives 10026, 10126 and so on, up to 17926 for 80 folders, so the list is already in
            // sorted order.
            const std::string name = std::to_string(100 + i) + "26";
            folders.push_back(name);
            for (const char* f : {"bforg.dbf", "bforg.fpt", "dbbev.dbc"}) {
                touch(prog / (name + "/" + f), "old");
                touch(scratch + name + "/" + f, "new");
            }
            for (const char* f : {"bforg.cdx", "bforg.jnl", "megjegyzes.txt", "csatolt/level.pdf"}) touch(prog / (name + "/" + f));
            for (int k = 0; k < extraFiles; ++k) touch(prog / (name + "/csatolt/" + std::to_string(k) + ".pdf"));
        }
    }
    // "old" or "new" when the data folder is whole in that form, otherwise what is wrong with it.
    std::string state(const std::string& name) const {
        const std::string dir = prog / (name + "/");
        const std::string form = readFile(dir + "bforg.dbf");
        // All three tables must come from the same side; one "old" among "new" would be a
        // half-replaced data set.
        for (const char* f : {"bforg.fpt", "dbbev.dbc"})
            if (readFile(dir + f) != form) return "mixed";
        if (!fs::exists(dir + "megjegyzes.txt") || !fs::exists(dir + "csatolt/level.pdf")) return form + " without its own files";
        // Index and journal belong to the old tables: they must be there with "old" and gone with
        // "new", as they would not match the restored content.
        if (fs::exists(dir + "bforg.cdx") != (form == "old") || fs::exists(dir + "bforg.jnl") != (form == "old"))
            return form + " with the wrong index or journal";
        return form;
    }
};

}  // namespace

TEST(Mentes, PuttingInPlaceTakesTheRestoredTablesAndKeepsTheFolderOwnFiles) {
    Restore r(2);
    fs::remove_all(r.prog / "10126");   // a data set the program folder does not have yet
    store::putInPlace(r.scratch, r.prog.path(), r.folders, r.of);
    EXPECT_EQ(r.state("10026"), "new");
    EXPECT_EQ(readFile(r.prog / "10126/bforg.dbf"), "new");
    // With no live folder to take notes or attachments from, only the restored tables arrive.
    EXPECT_EQ(names(r.prog / "10126"), (std::vector<std::string>{"bforg.dbf", "bforg.fpt", "dbbev.dbc"}));
    // The old data folder ends in the scratch folder, which goes with it.
    EXPECT_EQ(readFile(r.scratch + "10026/bforg.dbf"), "old");
    store::removeScratchFolder(r.scratch);
    EXPECT_EQ(names(r.prog.path()), (std::vector<std::string>{"10026", "10126"}));
    // Asked again once the scratch folder is gone, to show that the folder's own files do not
    // depend on anything left in there.
    EXPECT_EQ(r.state("10026"), "new");
}

TEST(Mentes, AKillWhilePuttingInPlaceLeavesEveryDataFolderWhole) {
    // The 40 extra attachments in each of 80 folders give the restore 3200 more files to deal
    // with, so that it can be caught half-way.
    Restore r(80, 40);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        store::putInPlace(r.scratch, r.prog.path(), r.folders, r.of);
        // Ends the child without destructors or exit handlers, so it neither cleans up the folders
        // the parent is still looking at nor runs on into the remaining tests.
        _exit(0);
    }
    // Each time the restore is stopped, every data folder is there, whole in the one form or the
    // other; it is killed once some but not all are in place.
    bool killed = false;
    int stops = 0;
    std::string broken;
    for (;;) {
        int st = 0;
        kill(pid, SIGSTOP);
        // The signal takes effect some time after kill returns, so the parent waits until the
        // child really stands still before it reads any folder. If the child has ended instead,
        // this call collects it and killed stays false.
        if (waitpid(pid, &st, WUNTRACED) != pid || !WIFSTOPPED(st)) break;   // it finished first
        ++stops;
        int fresh = 0;
        for (const std::string& name : r.folders) {
            const std::string s = r.state(name);
            if (s != "old" && s != "new" && broken.empty()) broken = name + ": " + s + " at stop " + std::to_string(stops);
            fresh += s == "new";
        }
        // Some but not all means 1 to 79 of the 80 folders. A broken folder ends the loop too,
        // with the child killed so that the state found stays as it was.
        if (!broken.empty() || (fresh > 0 && fresh < static_cast<int>(r.folders.size()))) {
            kill(pid, SIGKILL);
            waitpid(pid, &st, 0);
            killed = true;
            break;
        }
        kill(pid, SIGCONT);
        usleep(200);
    }
    // Checked before killed, since a broken folder also sets killed and its own message says more.
    ASSERT_TRUE(broken.empty()) << broken;
    ASSERT_TRUE(killed) << "the restore ended before it could be stopped half-way";
    int fresh = 0;
    for (const std::string& name : r.folders) {
        const std::string s = r.state(name);
        EXPECT_TRUE(s == "old" || s == "new") << name << ": " << s;
        fresh += s == "new";
    }
    // The stop is known afterwards, with how far it got; the old folders it took out stay, also
    // past the making of the next restore's scratch folder, until a restore completes.
    const std::vector<store::StoppedRestore> stopped = store::stoppedRestores(r.prog.path());
    ASSERT_EQ(stopped.size(), 1u);
    EXPECT_EQ(stopped[0].folders, 80);
    // The restore ran in another process that was killed, so these figures can only come from what
    // it left on disk. The count must agree with the folders found in the new form.
    EXPECT_EQ(stopped[0].restored, fresh);
    EXPECT_EQ(stopped[0].of.location, r.of.location);
    EXPECT_EQ(stopped[0].of.marker.ceg, "***");
    const std::string next = store::makeScratchFolder(r.prog.path());
    EXPECT_EQ(store::stoppedRestores(r.prog.path()).size(), 1u);
    EXPECT_TRUE(fs::exists(r.scratch + r.folders.back() + "/bforg.dbf"));
    store::removeScratchFolder(next);
    store::removeRestoreCopies(r.prog.path());
    EXPECT_TRUE(store::stoppedRestores(r.prog.path()).empty());
    EXPECT_EQ(names(r.prog.path()), r.folders);
}
