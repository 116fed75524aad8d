/*
 * Turns the text of an index expression into a list of operations, and runs that list over raw
 * records to build keys of one fixed length. compile() does all the checking: field names, types,
 * sizes and the total length are settled there, and eval() then writes each operation's piece
 * behind the one before without testing again. An expression that is just one numeric field takes
 * a separate path and gives an eight-byte number that sorts by value. The seek functions turn a
 * searched value into the same byte form. A compiled expression keeps a pointer to its code page,
 * which has to outlive it.
 */
#include "db/keyexpr.h"

#include <cmath>
#include <cstring>

namespace db::key {

namespace {

struct Token {
    enum Kind { Ident, String, Number, LParen, RParen, Comma, Plus, End } kind;
    std::string text;
};

// Hands out one token per call, and End again and again once the text is used up. It holds a
// reference to the text, which must live as long as the lexer does.
class Lexer {
public:
    explicit Lexer(const std::string& s) : s_(s) {}
    Token next() {
        while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t')) ++pos_;
        if (pos_ >= s_.size()) return {Token::End, ""};
        char c = s_[pos_];
        if (c == '(') return ++pos_, Token{Token::LParen, "("};
        if (c == ')') return ++pos_, Token{Token::RParen, ")"};
        if (c == ',') return ++pos_, Token{Token::Comma, ","};
        if (c == '+') return ++pos_, Token{Token::Plus, "+"};
        if (c == '"' || c == '\'') {
            // A string ends at the next quote of the kind that opened it, and there is no escape.
            // 'a"b' is therefore one string of three characters.
            size_t end = s_.find(c, pos_ + 1);
            if (end == std::string::npos) fail("lezáratlan szöveg");
            Token t{Token::String, s_.substr(pos_ + 1, end - pos_ - 1)};
            pos_ = end + 1;
            return t;
        }
        if (c >= '0' && c <= '9') {
            size_t start = pos_;
            while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
            return {Token::Number, s_.substr(start, pos_ - start)};
        }
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_') {
            size_t start = pos_;
            while (pos_ < s_.size() && ((s_[pos_] >= 'A' && s_[pos_] <= 'Z') || (s_[pos_] >= 'a' && s_[pos_] <= 'z') ||
                                        (s_[pos_] >= '0' && s_[pos_] <= '9') || s_[pos_] == '_'))
                ++pos_;
            std::string id = s_.substr(start, pos_ - start);
            // Names are folded to capitals, so upper(name) and UPPER(NAME) compile alike. Only
            // ASCII letters can get here, so subtracting 32 is enough.
            for (auto& ch : id)
                if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
            return {Token::Ident, id};
        }
        fail(std::string("váratlan karakter: ") + c);
        return {Token::End, ""};
    }
    [[noreturn]] void fail(const std::string& why) const {
        throw Error(ErrorCode::BadArgument, "", "Hibás indexkifejezés (" + s_ + "): " + why);
    }

private:
    const std::string& s_;
    size_t pos_ = 0;
};

// A number token of STR(): any number of digits may come from a damaged file, and everything
// past a few is out of range anyway.
int smallNumber(const std::string& digits) {
    int v = 0;
    for (char ch : digits) {
        v = v * 10 + (ch - '0');
        // Stopping here keeps v from overflowing however long the digits run: v is at most 1000
        // before each step, so it never passes 10009. The returned 1000 is well over the 40 that
        // STR() accepts.
        if (v > 1000) return 1000;
    }
    return v;
}

}  // namespace

// Raw double bits sort wrongly as bytes in two ways: negatives come after positives, and among
// themselves they run backwards. Flipping the sign bit of positives cures the first, inverting all
// bits of negatives the second. So -2 gives 3FFF..., -1 gives 400F..., 0 gives 8000... and 1 gives
// BFF0..., in rising order.
std::string encodeNumber(double v) {
    if (v == 0) v = 0;   // -0 sorts with 0
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    bits = (bits & (uint64_t{1} << 63)) ? ~bits : bits ^ (uint64_t{1} << 63);
    std::string out(8, '\0');
    // The highest byte goes first, because memcmp decides on the first byte that differs.
    for (int i = 0; i < 8; ++i) out[static_cast<size_t>(i)] = static_cast<char>(bits >> (56 - 8 * i));
    return out;
}

// Reads one token ahead: tok is the token not yet used, and each parsing step leaves it on the
// first one after its own part. Any error leaves through lex.fail(), which throws with the whole
// expression in the message.
KeyExpr KeyExpr::compile(const std::string& text, const dbf::Header& h, const cp::CodePage& page) {
    KeyExpr k;
    k.page_ = &page;
    Lexer lex(text);
    Token tok = lex.next();
    auto advance = [&] { tok = lex.next(); };
    auto expect = [&](Token::Kind kind, const char* what) {
        if (tok.kind != kind) lex.fail(std::string("hiányzik: ") + what);
        advance();
    };
    auto fieldOf = [&](const std::string& name) -> const dbf::Field& {
        // The index is taken as a position among the visible fields, so the loop steps over hidden
        // ones while counting. With the fields A, a hidden one and B, index 1 finds B.
        int vis = h.fieldIndex(name);
        if (vis < 0) lex.fail("nincs ilyen mező: " + name);
        int seen = 0;
        for (const auto& f : h.fields) {
            if (f.hidden) continue;
            if (seen++ == vis) return f;
        }
        lex.fail("nincs ilyen mező: " + name);
    };
    // Literals are converted to the table's code page here, so their lengths are counted in the
    // bytes that eval() will copy, not in UTF-8 bytes.
    auto literal = [&](const std::string& s) { return cp::fromUtf8(page, s); };

    // Recursive descent; UPPER marks the operations produced inside it.
    std::function<void(bool)> parseExpr;
    // Parses one operand of a + chain and appends its operations to k.ops_ in key order. up is
    // true anywhere inside an UPPER(), however deep.
    std::function<void(bool)> parsePart = [&](bool up) {
        if (tok.kind == Token::String) {
            Op op;
            op.kind = Op::Literal;
            op.a = literal(tok.text);
            op.outLength = static_cast<int>(op.a.size());
            op.upper = up;
            k.ops_.push_back(op);
            advance();
            return;
        }
        if (tok.kind != Token::Ident) lex.fail("mezőnév vagy függvény kell");
        std::string id = tok.text;
        advance();
        // Only an opening parenthesis makes a name a function, so a field called STR or UPPER can
        // still be used as a key.
        if (tok.kind != Token::LParen) {
            const dbf::Field& f = fieldOf(id);
            Op op;
            op.kind = Op::Field;
            op.field = f;
            op.offset = f.offset;
            op.width = f.width;
            op.upper = up;
            // A bare field gets the conversion its type calls for, so that each piece has a fixed
            // width: a date becomes ten characters as with DTOC(), a logical one letter.
            switch (f.type) {
            case FieldType::Char: op.outLength = f.width; break;
            case FieldType::Date: op.kind = Op::Dtoc; op.outLength = 10; break;
            case FieldType::Logical: op.kind = Op::Logical; op.outLength = 1; break;
            case FieldType::Numeric: case FieldType::Float: case FieldType::Integer: case FieldType::Double:
            case FieldType::Currency:
                op.kind = Op::Str;
                // Numeric and Float fields are as wide as their text in the record. The other
                // number types take 20 characters. This width counts only when the field is joined
                // to something else or stands inside UPPER().
                op.strWidth = f.type == FieldType::Numeric || f.type == FieldType::Float ? f.width : 20;
                op.strDec = f.decimals;
                op.outLength = op.strWidth;
                break;
            default: lex.fail("ez a mezőtípus nem lehet indexkulcs: " + id);
            }
            k.ops_.push_back(op);
            return;
        }
        advance();  // (
        if (id == "UPPER") {
            // Adds no operation of its own. The argument is a full expression, so UPPER(A+B)
            // appends A and B, each marked for capitals.
            parseExpr(true);
        } else if (id == "DTOC" || id == "DTOS") {
            if (tok.kind != Token::Ident) lex.fail("DTOC() egy dátummezőt vár");
            const dbf::Field& f = fieldOf(tok.text);
            if (f.type != FieldType::Date) lex.fail("DTOC() egy dátummezőt vár");
            advance();
            // upper is left unset, since a date key is made of digits, dots and blanks.
            Op op;
            op.kind = id == "DTOC" ? Op::Dtoc : Op::Dtos;
            op.field = f;
            op.offset = f.offset;
            op.width = f.width;
            op.outLength = id == "DTOC" ? 10 : 8;
            k.ops_.push_back(op);
        } else if (id == "IIF") {
            if (tok.kind != Token::Ident) lex.fail("IIF() egy logikai mezőt vár");
            const dbf::Field& f = fieldOf(tok.text);
            if (f.type != FieldType::Logical) lex.fail("IIF() egy logikai mezőt vár");
            advance();
            expect(Token::Comma, ",");
            if (tok.kind != Token::String) lex.fail("IIF() két szöveget vár");
            std::string a = literal(tok.text);
            advance();
            expect(Token::Comma, ",");
            if (tok.kind != Token::String) lex.fail("IIF() két szöveget vár");
            std::string b = literal(tok.text);
            advance();
            Op op;
            op.kind = Op::Iif;
            op.field = f;
            op.offset = f.offset;
            // Both results are padded to the longer one, as the key may not change length with the
            // record. IIF(PAID,"yes","n") gives "yes" or "n" with two blanks behind it.
            size_t n = std::max(a.size(), b.size());
            a.resize(n, ' ');
            b.resize(n, ' ');
            op.a = a;
            op.b = b;
            op.outLength = static_cast<int>(n);
            op.upper = up;
            k.ops_.push_back(op);
        } else if (id == "STR") {
            if (tok.kind != Token::Ident) lex.fail("STR() egy számmezőt vár");
            const dbf::Field& f = fieldOf(tok.text);
            if (f.type != FieldType::Numeric && f.type != FieldType::Float && f.type != FieldType::Integer &&
                f.type != FieldType::Double && f.type != FieldType::Currency)
                lex.fail("STR() egy számmezőt vár");
            advance();
            Op op;
            op.kind = Op::Str;
            op.field = f;
            op.offset = f.offset;
            op.width = f.width;
            // Both sizes may be left out and then keep the defaults in Op: STR(QTY) is 10 wide
            // without decimals, STR(QTY,8) is 8 wide, and STR(QTY,8,2) has two decimals.
            if (tok.kind == Token::Comma) {
                advance();
                if (tok.kind != Token::Number) lex.fail("STR() szélessége szám kell legyen");
                op.strWidth = smallNumber(tok.text);
                advance();
                if (tok.kind == Token::Comma) {
                    advance();
                    if (tok.kind != Token::Number) lex.fail("STR() tizedesjegye szám kell legyen");
                    op.strDec = smallNumber(tok.text);
                    advance();
                }
            }
            if (op.strWidth < 1 || op.strWidth > 40 || op.strDec < 0 || op.strDec >= op.strWidth)
                lex.fail("STR() mérete hibás");
            op.outLength = op.strWidth;
            k.ops_.push_back(op);
        } else {
            lex.fail("ismeretlen függvény: " + id);
        }
        expect(Token::RParen, ")");
    };
    parseExpr = [&](bool up) {
        parsePart(up);
        while (tok.kind == Token::Plus) {
            advance();
            parsePart(up);
        }
    };
    parseExpr(false);
    if (tok.kind != Token::End) lex.fail("fölösleges szöveg a végén");

    // A lone numeric field sorts by value rather than by its text.
    if (k.ops_.size() == 1 && k.ops_[0].kind == Op::Str && text.find('(') == std::string::npos) {
        // The missing parenthesis tells a bare QTY from STR(QTY), which compiles to the same
        // single operation but was asked for as text. There are no grouping parentheses in the
        // language, so one can otherwise appear only inside a string, and that is not a Str
        // operation.
        k.numeric_ = true;
        k.numField_ = k.ops_[0].field;
        k.length_ = 8;
        return k;
    }
    // Only a flag for the caller; the key itself is still the ten characters of DTOC().
    if (k.ops_.size() == 1 && k.ops_[0].kind == Op::Dtoc && text.find('(') == std::string::npos) k.date_ = true;
    for (const auto& op : k.ops_) k.length_ += op.outLength;
    if (k.length_ < 1 || k.length_ > 240) lex.fail("a kulcs hossza 1 és 240 között lehet");
    return k;
}

// rec starts with the deletion flag, and out must have room for length() bytes. Nothing is
// terminated or returned, as the length is the same for each record.
void KeyExpr::eval(const uint8_t* rec, uint8_t* out) const {
    const uint8_t* data = rec + 1;
    if (numeric_) {
        double v;
        if (numField_.type == FieldType::Numeric || numField_.type == FieldType::Float) {
            v = dbf::parseNumberLenient(data + numField_.offset, numField_.width);
        } else {
            // Codec needs a header to be built, and an empty one is given: number() has to manage
            // with the record and the field passed to it.
            dbf::Header dummy;
            dbf::Codec c{&dummy, page_};
            v = c.number(rec, numField_);
        }
        std::string e = encodeNumber(v);
        std::memcpy(out, e.data(), 8);
        return;
    }
    uint8_t* p = out;
    for (const auto& op : ops_) {
        switch (op.kind) {
        case Op::Field: std::memcpy(p, data + op.offset, static_cast<size_t>(op.width)); break;
        case Op::Literal: std::memcpy(p, op.a.data(), op.a.size()); break;
        case Op::Logical: *p = dbf::parseLogical(data[op.offset]) ? 'T' : 'F'; break;
        case Op::Iif: {
            const std::string& s = dbf::parseLogical(data[op.offset]) ? op.a : op.b;
            std::memcpy(p, s.data(), s.size());
            break;
        }
        case Op::Dtoc: case Op::Dtos: {
            // Straight from the stored yyyymmdd digits; anything that is not a date reads as blank.
            const uint8_t* d = data + op.offset;
            bool ok = true;
            dbf::parseDateLenient(d, &ok);
            // Eight bytes made up of blanks, zeros and NULs in any mix count as no date, whatever
            // ok says. Such keys start with a space, which puts them before all real dates.
            bool blank = true;
            for (int i = 0; i < 8; ++i) blank = blank && (d[i] == ' ' || d[i] == '0' || d[i] == 0);
            if (op.kind == Op::Dtos) {
                if (ok && !blank) std::memcpy(p, d, 8);
                else std::memset(p, ' ', 8);
            } else if (ok && !blank) {
                // 20240315 becomes 2024.03.15. The year comes first and each part keeps its width,
                // so byte order is also date order.
                std::memcpy(p, d, 4);
                p[4] = '.';
                p[5] = d[4];
                p[6] = d[5];
                p[7] = '.';
                p[8] = d[6];
                p[9] = d[7];
            } else {
                std::memcpy(p, "    .  .  ", 10);
            }
            break;
        }
        case Op::Str: {
            double v;
            if (op.field.type == FieldType::Numeric || op.field.type == FieldType::Float) {
                v = dbf::parseNumberLenient(data + op.offset, op.width);
            } else {
                dbf::Header dummy;
                dbf::Codec c{&dummy, page_};
                v = c.number(rec, op.field);
            }
            std::string s = formatNumber(v, op.strWidth, op.strDec);
            // Exactly strWidth bytes are taken, so formatNumber() must not return fewer.
            std::memcpy(p, s.data(), static_cast<size_t>(op.strWidth));
            break;
        }
        }
        // Done in place on the finished piece, through the code page's own table, so accented
        // letters are folded by the table's encoding and not by the C locale.
        if (op.upper)
            for (int i = 0; i < op.outLength; ++i) p[i] = page_->upper[p[i]];
        // Each case above must have filled exactly outLength bytes; otherwise the later pieces
        // shift and keys stop being comparable.
        p += op.outLength;
    }
}

// Converts the text and nothing more: UPPER() in the expression is not applied to the operand.
std::string KeyExpr::seekText(std::string_view utf8) const { return cp::fromUtf8(*page_, utf8); }

// A numeric key needs the same encoding as eval() uses. For STR(QTY,6) the length is 6, and this
// makes the same formatNumber() call as eval() does, so equal numbers give equal bytes.
std::string KeyExpr::seekNumber(double v) const {
    if (numeric_) return encodeNumber(v);
    return formatNumber(v, length_, 0);
}

std::string KeyExpr::seekDate(const Date& d) const { return d.text(); }

}  // namespace db::key
