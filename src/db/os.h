// The engine's only contact with the operating system: files, byte-range locks, folders.
// Locks belong to the open file (Linux OFD locks), so two opens in one process conflict exactly
// as two processes do.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace db {
class Error;
}

namespace db::os {

class File {
public:
    File() = default;
    ~File();
    File(File&& o) noexcept : fd_(o.fd_), path_(std::move(o.path_)), readOnly_(o.readOnly_) { o.fd_ = -1; }
    File& operator=(File&& o) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Opens an existing file for reading and writing (read-only when writing is not permitted).
    static File open(const std::string& path);
    // Creates or truncates a file.
    static File create(const std::string& path);

    bool isOpen() const { return fd_ >= 0; }
    bool readOnly() const { return readOnly_; }
    int fd() const { return fd_; }
    const std::string& path() const { return path_; }
    void close();

    uint64_t size() const;
    // Reads up to n bytes; returns the number read (short at end of file).
    size_t readAt(uint64_t offset, void* buf, size_t n) const;
    // Reads exactly n bytes or throws Damaged (the file is shorter than its own header says).
    void readExact(uint64_t offset, void* buf, size_t n) const;
    void writeAt(uint64_t offset, const void* buf, size_t n);
    void truncate(uint64_t size);
    void sync();

    // Byte-range locks. try* do not wait.
    bool tryLock(uint64_t start, uint64_t len, bool exclusive);
    void unlock(uint64_t start, uint64_t len);
    // Somebody other than this open file holds a lock that conflicts with an exclusive one here.
    bool lockedByOther(uint64_t start, uint64_t len) const;

    // Identity of the underlying file (device and inode), to share one handle per file in a session.
    std::pair<uint64_t, uint64_t> identity() const;

private:
    int fd_ = -1;
    std::string path_;
    bool readOnly_ = false;
};

// A read-only shared view of a file, for reading without a system call per read. Writes made
// through File (by anybody) show in it at once. When another program shortens the file under
// the view, the read fails with Damaged instead of taking the process down.
class View {
public:
    View() = default;
    ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // Maps [0, size of the file); false when the system cannot map it (the caller reads instead).
    // The same file grown within the room mapped before keeps its mapping.
    bool map(const File& f);
    void unmap();
    bool mapped() const { return base_ != nullptr; }
    size_t size() const { return size_; }
    // Copies n bytes at offset; false when they lie past the mapped part (map again, or read).
    bool copy(uint64_t offset, void* out, size_t n) const;
    uint32_t load32(uint64_t offset) const;   // offset + 4 within the view

private:
    const unsigned char* base_ = nullptr;
    size_t size_ = 0;       // the file's size when last looked at: the readable part
    size_t room_ = 0;       // the mapped part, larger, so that a growing file is seldom mapped again
    std::pair<uint64_t, uint64_t> file_{};
    std::string path_;
};

// The same error told of another file: the engine's scratch and journal files are no names for a
// clerk, the table they serve is.
Error toldOf(const Error& e, const std::string& path);

// Waits until lock() succeeds or the time is up; backs off between attempts.
bool retry(std::chrono::milliseconds limit, const std::function<bool()>& attempt);

bool exists(const std::string& path);
// Finds an existing file whose name matches without regard to case (only the last component).
std::optional<std::string> findCaseInsensitive(const std::string& path);
void removeFile(const std::string& path);           // throws Io on failure (not on a missing file)
void renameFile(const std::string& from, const std::string& to);
std::vector<std::string> listFolder(const std::string& folder);   // names only
std::string folderOf(const std::string& path);      // with trailing separator; "" for a bare name
std::string fileName(const std::string& path);
std::string withoutExtension(const std::string& path);
std::string extension(const std::string& path);     // ".dbf", lower-cased; "" when none
std::string lower(std::string s);
std::string absolute(const std::string& path);
void randomBytes(void* buf, size_t n);

}  // namespace db::os
