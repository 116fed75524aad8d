/*
 * Wraps the POSIX calls for descriptors, byte-range locks, shared mappings, folders and path
 * names. A File owns one descriptor and takes an offset with every read and write, so no file
 * position has to be kept. A View maps a File's contents and needs the File no longer after that;
 * its copy sets a recovery point for the thread, and the process-wide SIGBUS handler that map
 * installs jumps back to it when the file has been cut short. Failures thrown through ioError take
 * their cause from errno, put into words by systemCause.
 */
#include "db/os.h"

#include "db/db.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <atomic>
#include <csetjmp>
#include <csignal>
#include <mutex>
#include <random>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace db::os {

namespace {
// Every failure of a system call becomes a message here: what was being done, and why in words a
// clerk can act on; the system's own (English) text never reaches the screen.
Error ioError(const std::string& path, const std::string& what) {
    // errno is read here and not passed in, so this has to run right after the failed call, before
    // another call can overwrite it.
    return Error(ErrorCode::Io, path, what + ", mert " + systemCause(errno));
}
}  // namespace

File::~File() { close(); }

// The old descriptor is closed first, and its locks go with it. Setting o.fd_ to -1 keeps the
// source's destructor from closing the number taken over here.
File& File::operator=(File&& o) noexcept {
    if (this != &o) {
        close();
        fd_ = o.fd_;
        path_ = std::move(o.path_);
        readOnly_ = o.readOnly_;
        o.fd_ = -1;
    }
    return *this;
}

File File::open(const std::string& path) {
    File f;
    f.path_ = path;
    f.fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    // Only a refusal of write access leads to the second try. That try sets errno anew, so the
    // checks below judge the last open made.
    if (f.fd_ < 0 && (errno == EACCES || errno == EROFS)) {
        f.fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        f.readOnly_ = true;
    }
    if (f.fd_ < 0) {
        if (errno == ENOENT) throw Error(ErrorCode::NotFound, path, "A fájl nem található");
        throw ioError(path, "A fájl nem nyitható meg");
    }
    // Linux lets a directory be opened for reading, so the type is looked at after the open. On
    // the throw f's destructor closes the descriptor.
    struct stat st {};
    if (::fstat(f.fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
        throw Error(ErrorCode::Damaged, path, "Ez egy mappa, nem fájl");
    }
    return f;
}

File File::create(const std::string& path) {
    File f;
    f.path_ = path;
    f.fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (f.fd_ < 0) throw ioError(path, "A fájl nem hozható létre");
    return f;
}

// Can be called twice, as when the destructor follows an explicit close: fd_ is -1 by then. The
// path stays for messages.
void File::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

uint64_t File::size() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) throw ioError(path_, "A fájl mérete nem olvasható");
    return static_cast<uint64_t>(st.st_size);
}

// pread may deliver less than asked, so the loop goes on until n bytes are in or the file ends.
// Asking for 512 bytes at offset 1000 of a 1200-byte file returns 200.
size_t File::readAt(uint64_t offset, void* buf, size_t n) const {
    size_t done = 0;
    auto* p = static_cast<char*>(buf);
    while (done < n) {
        ssize_t r = ::pread(fd_, p + done, n - done, static_cast<off_t>(offset + done));
        if (r < 0) {
            if (errno == EINTR) continue;
            throw ioError(path_, "Az olvasás nem sikerült");
        }
        if (r == 0) break;
        done += static_cast<size_t>(r);
    }
    return done;
}

void File::readExact(uint64_t offset, void* buf, size_t n) const {
    if (readAt(offset, buf, n) != n) throw Error(ErrorCode::Damaged, path_, "A fájl csonka: rövidebb, mint amit a fejléce mond");
}

// Writing past the end lengthens the file. A failure midway throws with the earlier bytes already
// written, so undoing them is the caller's task.
void File::writeAt(uint64_t offset, const void* buf, size_t n) {
    if (readOnly_) throw Error(ErrorCode::Io, path_, "Az írás nem sikerült, mert az állomány csak olvasható");
    size_t done = 0;
    auto* p = static_cast<const char*>(buf);
    while (done < n) {
        ssize_t r = ::pwrite(fd_, p + done, n - done, static_cast<off_t>(offset + done));
        if (r < 0) {
            if (errno == EINTR) continue;
            throw ioError(path_, "Az írás nem sikerült");
        }
        done += static_cast<size_t>(r);
    }
}

void File::truncate(uint64_t size) {
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) throw ioError(path_, "A fájl nem csonkítható");
}

void File::sync() {
    if (::fdatasync(fd_) != 0) throw ioError(path_, "A fájl lemezre írása nem sikerült");
}

bool File::tryLock(uint64_t start, uint64_t len, bool exclusive) {
    // A descriptor opened for reading only cannot take a write lock: the system would only say
    // that the descriptor is bad.
    if (exclusive && readOnly_)
        throw Error(ErrorCode::Io, path_, "A zárolás nem sikerült, mert az állomány csak olvasható");
    // The zeroed structure matters: OFD lock calls demand that l_pid be 0. A len of 0 would mean
    // up to the end of the file, however far it grows.
    struct flock fl {};
    fl.l_type = exclusive ? F_WRLCK : F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(start);
    fl.l_len = static_cast<off_t>(len);
    for (;;) {
        if (::fcntl(fd_, F_OFD_SETLK, &fl) == 0) return true;
        if (errno == EINTR) continue;
        // These two codes mean that another open file holds a conflicting lock. That is an
        // ordinary answer, which retry can wait on, and not an error.
        if (errno == EACCES || errno == EAGAIN) return false;
        throw ioError(path_, "A zárolás nem sikerült");
    }
}

void File::unlock(uint64_t start, uint64_t len) {
    struct flock fl {};
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(start);
    fl.l_len = static_cast<off_t>(len);
    while (::fcntl(fd_, F_OFD_SETLK, &fl) != 0 && errno == EINTR) {
    }
}

// Asks about a write lock because it conflicts with shared and exclusive locks alike. Nothing is
// taken: the kernel sets l_type to F_UNLCK when the lock could have been had.
bool File::lockedByOther(uint64_t start, uint64_t len) const {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(start);
    fl.l_len = static_cast<off_t>(len);
    if (::fcntl(fd_, F_OFD_GETLK, &fl) != 0) throw ioError(path_, "A zárolás nem kérdezhető le");
    return fl.l_type != F_UNLCK;
}

std::pair<uint64_t, uint64_t> File::identity() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) throw ioError(path_, "A fájl adatai nem olvashatók");
    return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

// ---------------------------------------------------------------------------------------------
// Views. A read from a page that no longer has file behind it raises SIGBUS; the handler jumps
// back to the read that was under way, which then reports the file as damaged.

namespace {
// One per thread, since a fault is delivered to the thread that caused it. Null means that no copy
// is under way there.
thread_local sigjmp_buf* tRecover = nullptr;
struct sigaction gPrevious {};

void onBus(int sig, siginfo_t* info, void* ctx) {
    if (tRecover) siglongjmp(*tRecover, 1);
    // Not ours: behave as before we were installed.
    if (gPrevious.sa_flags & SA_SIGINFO) {
        if (gPrevious.sa_sigaction) return gPrevious.sa_sigaction(sig, info, ctx);
    } else if (gPrevious.sa_handler != SIG_DFL && gPrevious.sa_handler != SIG_IGN) {
        return gPrevious.sa_handler(sig);
    }
    signal(SIGBUS, SIG_DFL);
    raise(SIGBUS);
}

// Must run once only: a second installation would save onBus itself as gPrevious, and a foreign
// SIGBUS would then call it without end.
void installBusHandler() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction sa {};
        sa.sa_sigaction = onBus;
        // The handler is left by siglongjmp and copy saves no signal mask, so without SA_NODEFER
        // SIGBUS would stay blocked after the first recovery.
        sa.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGBUS, &sa, &gPrevious);
    });
}
}  // namespace

View::~View() { unmap(); }

bool View::map(const File& f) {
    struct stat st {};
    if (::fstat(f.fd(), &st) != 0) throw ioError(f.path(), "A fájl mérete nem olvasható");
    const uint64_t n = static_cast<uint64_t>(st.st_size);
    const std::pair<uint64_t, uint64_t> id{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    // Same file and still within the room: only the readable size moves. Another file, an empty
    // one or one grown past the room is handled from the start.
    if (base_ && id == file_ && n > 0 && n <= room_) {
        size_ = n;
        return true;
    }
    unmap();
    installBusHandler();
    path_ = f.path();
    if (n == 0) return false;
    // Room past the end costs address space only; reads stay within the size (past the end of
    // the file they would fault).
    const uint64_t page = 4096;
    // A quarter of the size plus 1 MiB is added, rounded up to whole pages. A file of 1,000,000
    // bytes gets 2,301,952, and can grow that far before it is mapped again.
    const uint64_t room = (n + n / 4 + (uint64_t{1} << 20) + page - 1) / page * page;
    void* p = ::mmap(nullptr, room, PROT_READ, MAP_SHARED, f.fd(), 0);
    if (p == MAP_FAILED) return false;
    base_ = static_cast<const unsigned char*>(p);
    size_ = n;
    room_ = room;
    file_ = id;
    return true;
}

void View::unmap() {
    if (base_) ::munmap(const_cast<unsigned char*>(base_), room_);
    base_ = nullptr;
    size_ = room_ = 0;
}

bool View::copy(uint64_t offset, void* out, size_t n) const {
    if (!base_ || offset + n > size_) return false;
    sigjmp_buf env;
    sigjmp_buf* outer = tRecover;
    // Gives 0 when the point is set and 1 when onBus jumps back here. outer is not changed in
    // between, so it still holds the earlier point to put back.
    if (sigsetjmp(env, 0)) {
        tRecover = outer;
        throw Error(ErrorCode::Damaged, path_, "A fájl olvasás közben megrövidült (más program írta felül?)");
    }
    tRecover = &env;
    // The handler must see the recovery point before the copy can fault, and the copy must be
    // over before it is taken away: the compiler may not move either across.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    // The jump skips destructors, so nothing that needs one may be created while the recovery
    // point is set.
    std::memcpy(out, base_ + offset, n);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    tRecover = outer;
    return true;
}

// Puts the bytes together lowest first, whatever the machine's order: 10 02 00 00 in hex gives
// 528. A stored 0 and an offset outside the view look alike to the caller.
uint32_t View::load32(uint64_t offset) const {
    uint32_t v = 0;
    unsigned char b[4];
    if (!copy(offset, b, 4)) return 0;
    v = uint32_t{b[0]} | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) | (uint32_t{b[3]} << 24);
    return v;
}

// Drops a trailing " (path)" from the old message, so that the scratch file's name does not remain
// in the text now told of the other path.
Error toldOf(const Error& e, const std::string& path) {
    std::string message = e.what();
    const std::string suffix = " (" + e.path() + ")";
    if (!e.path().empty() && message.size() > suffix.size() &&
        message.compare(message.size() - suffix.size(), suffix.size(), suffix) == 0)
        message.erase(message.size() - suffix.size());
    return Error(e.code(), path, message);
}

// Pauses double from 100 microseconds up to 10 milliseconds. A limit of 0 still makes one attempt,
// and the last pause is not shortened, so the wait can run slightly over the limit.
bool retry(std::chrono::milliseconds limit, const std::function<bool()>& attempt) {
    using clock = std::chrono::steady_clock;
    if (attempt()) return true;   // the usual case, without reading the clock
    const auto end = clock::now() + limit;
    auto pause = std::chrono::microseconds(100);
    for (;;) {
        if (clock::now() >= end) return false;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(10000));
        if (attempt()) return true;
    }
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Changes ASCII letters only and ignores the locale: names that differ in the case of an accented
// letter remain different names.
std::string lower(std::string s) {
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string folderOf(const std::string& path) {
    auto pos = path.find_last_of('/');
    return pos == std::string::npos ? std::string() : path.substr(0, pos + 1);
}

std::string fileName(const std::string& path) {
    auto pos = path.find_last_of('/');
    return pos == std::string::npos ? path : path.substr(pos + 1);
}

// A dot at the start of the name begins no extension: "a.b.DBF" gives ".dbf", ".rejtett" gives an
// empty string.
std::string extension(const std::string& path) {
    std::string name = fileName(path);
    auto pos = name.find_last_of('.');
    return pos == std::string::npos || pos == 0 ? std::string() : lower(name.substr(pos));
}

std::string withoutExtension(const std::string& path) {
    std::string ext = extension(path);
    return ext.empty() ? path : path.substr(0, path.size() - ext.size());
}

// A folder that cannot be opened gives an empty list, the same as an empty folder.
std::vector<std::string> listFolder(const std::string& folder) {
    std::vector<std::string> names;
    DIR* d = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!d) return names;
    while (dirent* e = ::readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(std::move(n));
    }
    ::closedir(d);
    return names;
}

std::optional<std::string> findCaseInsensitive(const std::string& path) {
    if (exists(path)) return path;
    const std::string folder = folderOf(path);
    const std::string want = lower(fileName(path));
    std::vector<std::string> names = listFolder(folder);
    // readdir has no fixed order. Sorting makes the choice repeatable when several names differ
    // only in case: capitals come first.
    std::sort(names.begin(), names.end());
    for (const auto& n : names)
        if (lower(n) == want) return folder + n;
    return std::nullopt;
}

void removeFile(const std::string& path) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) throw ioError(path, "A fájl nem törölhető");
}

// An existing target is replaced in one step. Both names must lie on the same file system.
void renameFile(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) throw ioError(from, "A fájl nem nevezhető át");
}

// Works on the text of the path alone: the file need not exist and symbolic links are not
// resolved.
std::string absolute(const std::string& path) {
    std::error_code ec;
    auto p = std::filesystem::absolute(path, ec);
    return ec ? path : p.lexically_normal().string();
}

void randomBytes(void* buf, size_t n) {
    auto* p = static_cast<unsigned char*>(buf);
    size_t done = 0;
    while (done < n) {
        ssize_t r = ::getrandom(p + done, n - done, 0);
        // When the kernel gives nothing, the remaining bytes come from random_device; those
        // already filled are kept.
        if (r <= 0) {
            std::random_device rd;
            for (; done < n; ++done) p[done] = static_cast<unsigned char>(rd());
            return;
        }
        done += static_cast<size_t>(r);
    }
}

}  // namespace db::os

namespace db {

// Returns a clause that fits after "mert" in ioError. Codes without words of their own keep their
// number in the text.
std::string systemCause(int error) {
    switch (error) {
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
        return "megtelt a lemez";
    case EROFS: return "a lemez csak olvasható";
    case EACCES:
    case EPERM: return "a hozzáférés nincs engedélyezve (nincs hozzá jogosultság)";
    case ENOENT: return "az állomány vagy a mappa nem található";
    case ENOTDIR:
    case EISDIR:
    case ENAMETOOLONG:
    case ELOOP: return "az útvonal hibás";
    case EBUSY:
    case ETXTBSY: return "más program használja";
    case EMFILE:
    case ENFILE: return "túl sok állomány van nyitva";
    case ENOMEM: return "nincs elég memória";
    case EIO: return "a lemez nem olvasható vagy nem írható (lemezhiba)";
    case EXDEV: return "az állomány másik lemezre nem helyezhető át";
    case EEXIST:
    case ENOTEMPTY: return "már van ilyen nevű állomány";
    default: return "az operációs rendszer nem engedte (" + std::to_string(error) + ". hiba)";
    }
}

}  // namespace db
