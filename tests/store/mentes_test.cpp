// The backup marker, archive names, archiver arguments and the files a backup or restore touches.
#include "store/mentes.h"
#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

using namespace storetest;
namespace fs = std::filesystem;

namespace {

void touch(const std::string& path) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << "x";
}

std::vector<std::string> names(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> relative(const std::vector<std::string>& files, const std::string& base) {
    std::vector<std::string> out;
    for (const auto& f : files) out.push_back(fs::relative(f, base).string());
    return out;
}

}  // namespace

TEST(Mentes, MarkerBytesOfABackupOnTheFifthOfJanuary) {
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
    EXPECT_EQ(names(dir.path()), std::vector<std::string>{"MENTES.PAR"});
}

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
    EXPECT_EQ(store::archiveName("/m", "001", 2026), "/m/00126");
    EXPECT_EQ(store::archiveName("/m", store::parseMarker("*****DV2026 1 5")), "/m/MINDMIND");
    EXPECT_EQ(store::archiveName("/m", store::parseMarker("***26DV2026 1 5")), "/m/MIND26");
    EXPECT_EQ(store::archiveName("/m", store::parseMarker("001**DV2026 1 5")), "/m/001MIND");

    using V = std::vector<std::string>;
    using M = store::Medium;
    const V files{"00126/*.dbf", "00126/*.fpt", "00126/dbbev.*"};
    auto with = [&](V head) { head.push_back("/m/00126"); head.insert(head.end(), files.begin(), files.end()); return head; };
    EXPECT_EQ(store::backupArguments(1, M::floppy, "/m/00126", "00126"), with({"a", "-i", "-xfoxuser.*", "-vva"}));
    EXPECT_EQ(store::backupArguments(1, M::folder, "/m/00126", "00126"), with({"a", "-i", "-xfoxuser.*"}));
    EXPECT_EQ(store::backupArguments(2, M::floppy, "/m/00126", "00126"), with({"a", "-v", "-xfoxuser.*"}));
    EXPECT_EQ(store::backupArguments(3, M::folder, "/m/00126", "00126"), with({"a", "-xfoxuser.*"}));
    EXPECT_EQ(store::backupArguments(4, M::floppy, "/m/00126", "00126"), with({"a"}));
    EXPECT_EQ(store::backupArguments(4, M::folder, "/m/00126", "00126"), with({"a"}));

    EXPECT_EQ(store::restoreArguments(1, M::floppy, "/m/00126"), (V{"x", "-i", "-v", "-y", "/m/00126"}));
    EXPECT_EQ(store::restoreArguments(1, M::folder, "/m/00126"), (V{"x", "-i", "-y", "/m/00126"}));
    EXPECT_EQ(store::restoreArguments(2, M::folder, "/m/00126"), (V{"x", "-y", "/m/00126"}));
    EXPECT_EQ(store::restoreArguments(4, M::folder, "/m/00126"), (V{"x", "-y", "/m/00126.7z"}));
    EXPECT_STREQ(store::archiver(3).missing, "A \"WinRar95.exe\" program nem található!");
}

TEST(Mentes, ClearingALocationLeavesOtherFiles) {
    TempDir dir;
    for (const char* f : {"00126.7z", "OLD.ARJ", "x.rar", "Mentes.Par", "notes.txt", "00126.zip"}) touch(dir / f);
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
    for (const Case& c : cases)
        EXPECT_EQ(relative(store::restoreIndexFiles(prog.path(), store::parseMarker(c.marker)), prog.path()), c.files)
            << c.marker;
}
