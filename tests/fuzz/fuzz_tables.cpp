// libFuzzer target for the table engine's readers: a table, its memo file and its index file,
// opened, read every way, changed once and opened again.
#include "exercise.h"
#include "fuzz_input.h"

#include "db/db.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <typeinfo>
#include <unistd.h>

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace {

std::string gFolder;

void removeFolder() {
    std::error_code ec;
    if (!gFolder.empty()) std::filesystem::remove_all(gFolder, ec);
}

// Mutates one file of the input at a time, so that a change stays inside the file it was made in.
size_t mutateParts(uint8_t* data, size_t size, size_t maxSize, unsigned seed) {
    fuzzin::Parts p = fuzzin::split(data, size);
    std::string* parts[] = {&p.table, &p.memo, &p.index};
    const size_t used = fuzzin::kHeadSize + p.table.size() + p.memo.size() + p.index.size();
    const unsigned pick = seed % 16;
    if (pick == 0) {
        p.options = static_cast<uint8_t>(p.options ^ (1u << ((seed >> 4) % 6)));
    } else {
        // Mostly the table, often the index, sometimes the memo.
        std::string& s = *parts[pick < 8 ? 0 : pick < 13 ? 2 : 1];
        const size_t room = maxSize > used ? maxSize - used : 0;
        const size_t old = s.size();
        s.resize(old + room);
        if (s.empty()) s.resize(1);
        size_t n = LLVMFuzzerMutate(reinterpret_cast<uint8_t*>(s.data()), old ? old : 1, s.size());
        s.resize(n);
    }
    std::string out = fuzzin::join(p);
    if (out.size() > maxSize) return size;
    std::memcpy(data, out.data(), out.size());
    return out.size();
}

// A process that died on a finding could not remove its folder; one whose process is gone is
// removed here.
void removeDeadFolders(const std::string& base) {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(base, ec)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("dorvan-fuzz-", 0) != 0) continue;
        const long pid = std::strtol(name.c_str() + 12, nullptr, 10);
        if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) std::filesystem::remove_all(e.path(), ec);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path().string();
    removeDeadFolders(base);
    gFolder = base + "/dorvan-fuzz-" + std::to_string(::getpid()) + "/";
    std::filesystem::create_directories(gFolder);
    std::atexit(removeFolder);
    return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
    if (size < fuzzin::kHeadSize) return LLVMFuzzerMutate(data, size, maxSize);
    return mutateParts(data, size, maxSize, seed);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzin::Parts p = fuzzin::split(data, size);
    if (p.options & fuzzin::FixChecksums) fuzzin::fixChecksums(p);
    try {
        fuzzex::exercise(fuzzex::writeFiles(gFolder, p), p.options);
    } catch (const db::Error&) {
        // Damage told as damage.
    } catch (const std::exception& e) {
        fuzzex::finding(std::string("an exception that is not a db::Error escaped (") + typeid(e).name() + "): " + e.what());
    } catch (...) {
        fuzzex::finding("an exception that is not a db::Error escaped");
    }
    return 0;
}
