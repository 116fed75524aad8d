// Memo files beside a table: FoxPro's block format (.fpt, also the container's .dct), read and
// written; dBase III/IV's .dbt, read only. Blocks once written are never overwritten: a changed
// memo goes to a new block, so a rollback only has to put the header's next-free pointer back.
#pragma once

#include "db/dbf.h"
#include "db/os.h"

#include <string>
#include <string_view>

namespace db::memo {

class MemoFile {
public:
    MemoFile() = default;
    static MemoFile open(const std::string& path, dbf::MemoKind kind);
    static MemoFile create(const std::string& path, uint32_t blockSize = 64);

    bool isOpen() const { return file_.isOpen(); }
    bool writable() const { return kind_ == dbf::MemoKind::Fpt && !file_.readOnly(); }
    os::File& file() { return file_; }
    const std::string& path() const { return file_.path(); }

    std::string read(uint32_t block) const;            // bytes as stored; Damaged when unreadable
    uint32_t nextFree() const;                         // from the header on disk
    // Writes a text block at 'next' (a block number past the committed end) and advances it.
    uint32_t write(std::string_view bytes, uint32_t& next);
    void writeNextFree(uint32_t next);
    void reset();                                      // empties the file (zap)

private:
    os::File file_;
    dbf::MemoKind kind_ = dbf::MemoKind::None;
    uint32_t blockSize_ = 64;
};

}  // namespace db::memo
