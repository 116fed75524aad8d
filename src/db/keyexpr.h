// Index key expressions: a small closed language compiled against a table's fields and evaluated
// on raw record bytes into fixed-width keys that sort with memcmp.
#pragma once

#include "db/codepage.h"
#include "db/dbf.h"

#include <cstdint>
#include <string>
#include <vector>

namespace db::key {

class KeyExpr {
public:
    // BadArgument with the reason when the expression is not of the language or names no field.
    static KeyExpr compile(const std::string& text, const dbf::Header& h, const cp::CodePage& page);

    bool numeric() const { return numeric_; }   // one numeric field: an 8-byte sortable number
    bool singleDate() const { return date_; }
    int length() const { return length_; }
    void eval(const uint8_t* rec, uint8_t* out) const;

    // Seek operands in key bytes (text: in the table's code page, not padded).
    std::string seekText(std::string_view utf8) const;
    std::string seekNumber(double v) const;
    std::string seekDate(const Date& d) const;

private:
    struct Op {
        enum Kind { Field, Literal, Dtoc, Dtos, Iif, Str, Logical } kind = Field;
        int offset = 0, width = 0;       // source field in the record (after the deletion flag)
        dbf::Field field;                // for Str / typed reads
        std::string a, b;                // literal, or IIF's two results
        int strWidth = 10, strDec = 0;
        bool upper = false;
        int outLength = 0;
    };
    std::vector<Op> ops_;
    const cp::CodePage* page_ = nullptr;
    int length_ = 0;
    bool numeric_ = false;
    bool date_ = false;
    dbf::Field numField_;
};

std::string encodeNumber(double v);   // 8 bytes whose memcmp order is numeric order

}  // namespace db::key
