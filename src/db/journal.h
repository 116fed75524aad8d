// Rollback journal: before a commit writes over anything that other holders can see, the old
// bytes go to a journal file beside the tables. A process that dies half-way through a commit
// leaves its tables with an odd change sequence and a hot journal; whoever next takes such a
// table's commit lock puts the old bytes back (recover()), so the table is exactly as before.
#pragma once

#include "db/os.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace db::jnl {

enum class Part : uint8_t { Table = 0, Index = 1, Memo = 2 };

struct Region {
    Part part;
    uint64_t offset;
    std::vector<uint8_t> bytes;
};

struct TableEntry {
    std::string table;         // the .dbf, relative to the journal's folder when it lies there
    std::string index;         // its index and memo file names, same convention ("" for none)
    std::string memo;
    uint32_t seqBefore = 0;    // the table's change sequence before the commit
    std::vector<Region> regions;
};

class Journal {
public:
    // A new journal in folder, locked by this process for as long as it lives.
    static std::unique_ptr<Journal> create(const std::string& folder);
    ~Journal();
    const std::string& path() const { return path_; }
    const std::string& folder() const { return folder_; }
    void write(const std::vector<TableEntry>& entries);   // ends with the journal marked hot
    void clear();                                         // the commit point
private:
    os::File file_;
    std::string path_, folder_;
};

// Called with the table's commit lock held and its sequence found odd: restores the old bytes of
// every hot journal of the table's folder that belongs to a dead process, then returns. The
// caller then makes the sequence even again.
void recover(const std::string& tablePath, os::File& table, uint32_t oddSeq);
// Deletes journals of dead processes in folder that nothing needs any more, and those a process
// died making.
void sweep(const std::string& folder);
std::string relativeTo(const std::string& folder, const std::string& path);

}  // namespace db::jnl
