/*
 * Gives tests a controlled surrounding: temporary folders, outside programs run through the shell,
 * a small disk that can be filled, and a spell as an unprivileged user. The folder, disk and user
 * helpers undo their main effect in their destructors, so their scope decides how long it lasts.
 * Other helpers judge a data set without the engine: rows written through a session are read back
 * by Python's dbfread, while file ends and journal locks are examined directly on disk.
 */
#include "testutil.h"

#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace dbtest {

TempDir::TempDir() {
    // mkdtemp replaces the six X's in place, so the string must be a writable copy; the final path
    // is known only afterwards.
    std::string tmpl = (std::filesystem::temp_directory_path() / "dorvan-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    path_ = tmpl + "/";
}

TempDir::~TempDir() {
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string trim(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\n')) s.pop_back();
    size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    return s.substr(i);
}

int run(const std::string& cmd, std::string* out) {
    FILE* p = popen((cmd + " 2>&1").c_str(), "r");
    if (!p) return -1;
    std::array<char, 4096> buf{};
    std::string text;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) text.append(buf.data(), n);
    int st = pclose(p);
    if (out) *out = text;
    // -1 stands both for a command that could not be started and for a shell that did not exit
    // normally, so it never collides with an exit status of 0 to 255.
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

bool havePython() {
    return run(std::string(DEBIAN_PYTHON) + " -c 'import dbfread, dbf'") == 0;
}

int runPython(const TempDir& dir, const std::string& script, std::string* out) {
    const std::string file = dir / "script.py";
    // The stream is a temporary: it is flushed and closed at the end of this statement, before
    // Python opens the file.
    std::ofstream(file) << script;
    return run(std::string(DEBIAN_PYTHON) + " " + file, out);
}

SmallDisk::SmallDisk(size_t bytes) {
    const std::string options = "size=" + std::to_string(bytes);
    mounted_ = ::mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, options.c_str()) == 0;
}

SmallDisk::~SmallDisk() {
    // MNT_DETACH lets the unmount succeed even while a file on the disk is still open. This body
    // runs before dir_ is destroyed, so the folder is no longer a mount point when TempDir removes
    // it.
    if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
}

void SmallDisk::fill(size_t leave) {
    std::ofstream out(dir_ / "filler", std::ios::binary);
    const std::string block(4096, 'x');
    // Flushing after each block makes a full disk show at once in the stream's state, which ends
    // the loop.
    while (out.write(block.data(), static_cast<std::streamsize>(block.size())) && out.flush()) {
    }
    // A tail smaller than one block.
    out.clear();
    for (int i = 0; i < 4096 && out.put('x') && out.flush(); ++i) {
    }
    out.close();
    if (leave > 0) {
        std::error_code ec;
        const auto size = std::filesystem::file_size(dir_ / "filler", ec);
        // Shortening the filler frees the room: a filler of 900000 bytes with leave 2048 is cut to
        // 897952. If leave exceeds the filler, it is cut to 0.
        if (!ec) std::filesystem::resize_file(dir_ / "filler", size > leave ? size - leave : 0, ec);
    }
}
// Really traces a process, so a strace that is installed but not permitted to trace counts as
// absent too.
bool haveStrace() { return run("strace -o /dev/null true") == 0; }

namespace {

std::string quoted(const std::string& s) {
    std::string q = "'";
    // A quote closes the string, adds an escaped quote and opens it again: a'b becomes 'a'\''b'.
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

}  // namespace

bool killedAtWrite(const std::vector<std::string>& argv, int k) {
    std::string cmd = "strace -f -qq -o /dev/null -e trace=pwrite64 -e inject=pwrite64:signal=KILL:when=" +
                      std::to_string(k) + " --";
    for (const auto& a : argv) cmd += " " + quoted(a);
    FILE* p = popen((cmd + " 2>/dev/null").c_str(), "r");
    if (!p) std::abort();
    char buf[256];
    // The output is drained to its end so that the process cannot block on a full pipe.
    while (fread(buf, 1, sizeof buf, p) > 0) {
    }
    // popen puts a shell in between: it may become strace and die by the signal itself, or outlive
    // it and exit with 128 + 9 = 137. Both count as killed.
    const int st = pclose(p);
    // strace ends the way its tracee ended: by the same signal.
    return (WIFSIGNALED(st) && WTERMSIG(st) == SIGKILL) || (WIFEXITED(st) && WEXITSTATUS(st) == 128 + SIGKILL);
}

std::vector<std::string> writer(const std::vector<std::string>& args) {
    std::vector<std::string> argv{DORVAN_TEST_WRITER};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

void addRegisterRows(const std::string& folder) {
    db::Session s;
    db::Cursor& b = s.open(folder + "bforg.dbf");
    db::Cursor& a = s.open(folder + "bforgan.dbf");
    for (int i = 1; i <= 3; ++i) {
        // For i = 2 this gives serial 2, client "002" and 12 February 2019, followed by three
        // `bforgan` rows with that serial.
        b.append({{"sszam", double(i)}, {"ukod", std::string("00") + char('0' + i)}, {"bkod", std::string("0801")},
                  {"datum", db::Date{2019, 2, 10 + i}}});
        for (const char* an : {"101", "102", "103"}) a.append({{"sszam", double(i)}, {"ankod", std::string(an)}});
    }
}

std::string outsideRegister(const std::string& folder) {
    TempDir scripts;
    std::string out;
    const int rc = runPython(scripts,
                             "import dbfread\n"
                             "for t in ('bforg', 'bforgan'):\n"
                             "    rows = dbfread.DBF('" + folder + "' + t + '.dbf', load=True).records\n"
                             "    print(t, ','.join(str(int(r['SSZAM'])) for r in rows))\n",
                             &out);
    // A failure comes back as text, so a test comparing the result shows Python's message.
    return rc == 0 ? out : "dbfread: " + out;
}

uintmax_t committedEnd(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char top[12] = {};
    in.read(reinterpret_cast<char*>(top), sizeof top);
    // The header's numbers are little-endian: row count in bytes 4 to 7, header length in 8 and 9,
    // row length in 10 and 11. A header of 296 bytes with 3 rows of 50 ends at 296 + 150 + 1 =
    // 447.
    const uint32_t count = top[4] | top[5] << 8 | top[6] << 16 | uint32_t{top[7]} << 24;
    return (top[8] | top[9] << 8) + uintmax_t{count} * (top[10] | top[11] << 8) + 1;
}

bool onlyCommittedRows(const std::string& folder, const std::vector<std::string>& tables) {
    for (const auto& t : tables) {
        const std::string path = folder + t + ".dbf";
        // Any difference counts, a file that is too short as well as one with bytes past the end
        // mark.
        if (std::filesystem::file_size(path) != committedEnd(path)) return false;
    }
    return true;
}

std::vector<std::string> deadJournals(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        const std::string ext = e.path().extension().string();
        if (ext != ".jnl" && ext != ".tmp") continue;
        // Its holder keeps its first byte locked for as long as he lives.
        const int fd = ::open(e.path().c_str(), O_RDWR);
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_len = 1;
        // F_OFD_GETLK only asks and takes no lock; F_UNLCK means nobody holds the byte. It also
        // sees locks held through other descriptors of this same process.
        if (fd >= 0 && ::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type == F_UNLCK)
            out.push_back(e.path().filename().string());
        if (fd >= 0) ::close(fd);
    }
    return out;
}

namespace {
constexpr uid_t kNobody = 65534;
}

AsClerk::AsClerk(const std::string& tree) {
    if (::geteuid() != 0) return;
    namespace fs = std::filesystem;
    std::error_code ec;
    if (::chown(tree.c_str(), kNobody, kNobody) != 0) std::abort();
    // lchown changes a symbolic link itself, not the file it points to.
    for (const auto& e : fs::recursive_directory_iterator(tree, ec))
        if (::lchown(e.path().c_str(), kNobody, kNobody) != 0) std::abort();
    // The folders above it must let the clerk through.
    for (fs::path p = fs::path(tree).parent_path(); !p.empty() && p != p.root_path(); p = p.parent_path()) {
        struct stat st {};
        if (::stat(p.c_str(), &st) == 0 && (st.st_mode & S_IXOTH) == 0) ::chmod(p.c_str(), st.st_mode | S_IXOTH);
    }
    // The group has to change first, since after giving up root's user id the process may no
    // longer change it. The destructor goes the other way round for the same reason.
    if (::setegid(kNobody) != 0 || ::seteuid(kNobody) != 0) std::abort();
    switched_ = true;
}

AsClerk::~AsClerk() {
    if (!switched_) return;
    if (::seteuid(0) != 0 || ::setegid(0) != 0) std::abort();
}

}  // namespace dbtest
