#include "Base/JSONValue.h"

#include <QHash>
#include <QList>
#include <QStringList>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>

namespace vorlen {

namespace {

constexpr double kIntegerWritingLimit = 1e15;

bool isIntegral(double number)
{
    return std::isfinite(number) && std::trunc(number) == number;
}

// Text made only of code units below U+0300 is already in normal form C and orders by code unit like by scalar.
bool isTriviallyNormal(const QString& text)
{
    for (const QChar unit : text) {
        if (unit.unicode() >= 0x300) {
            return false;
        }
    }
    return true;
}

// QString orders by UTF-16 code unit, which puts U+E000..U+FFFF after the surrogates of U+10000 and above;
// shifting the two ranges gives the order of the scalar values.
int scalarOrderUnit(char16_t unit)
{
    if (unit >= 0xE000) {
        return unit - 0x800;
    }
    if (unit >= 0xD800) {
        return unit + 0x2000;
    }
    return unit;
}

bool scalarLess(QStringView a, QStringView b)
{
    const qsizetype length = std::min(a.size(), b.size());
    for (qsizetype index = 0; index < length; ++index) {
        const int left = scalarOrderUnit(a[index].unicode());
        const int right = scalarOrderUnit(b[index].unicode());
        if (left != right) {
            return left < right;
        }
    }
    return a.size() < b.size();
}

bool stringsEqual(const QString& a, const QString& b)
{
    if (a == b) {
        return true;
    }
    if (isTriviallyNormal(a) && isTriviallyNormal(b)) {
        return false;
    }
    return a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

bool objectsEqual(const JSONValue::Object& a, const JSONValue::Object& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    bool sameKeys = true;
    for (auto left = a.begin(), right = b.begin(); left != a.end(); ++left, ++right) {
        if (left->first != right->first) {
            sameKeys = false;
            break;
        }
        if (!(left->second == right->second)) {
            return false;
        }
    }
    if (sameKeys) {
        return true;
    }
    const auto allKeysTriviallyNormal = [](const JSONValue::Object& members) {
        return std::all_of(members.begin(), members.end(),
                           [](const auto& member) { return isTriviallyNormal(member.first); });
    };
    if (allKeysTriviallyNormal(a) && allKeysTriviallyNormal(b)) {
        return false;
    }
    // Keys that differ only in their Unicode composition name the same member.
    using Entry = std::pair<QString, const JSONValue*>;
    const auto normalizedEntries = [](const JSONValue::Object& members) {
        std::vector<Entry> entries;
        entries.reserve(members.size());
        for (const auto& [key, value] : members) {
            entries.emplace_back(key.normalized(QString::NormalizationForm_C), &value);
        }
        std::sort(entries.begin(), entries.end(),
                  [](const Entry& x, const Entry& y) { return scalarLess(x.first, y.first); });
        return entries;
    };
    const std::vector<Entry> left = normalizedEntries(a);
    const std::vector<Entry> right = normalizedEntries(b);
    for (std::size_t index = 0; index < left.size(); ++index) {
        if (left[index].first != right[index].first || !(*left[index].second == *right[index].second)) {
            return false;
        }
    }
    return true;
}

// Appends to a QByteArray through a raw pointer: the array grows geometrically and holds spare bytes while
// writing; the destructor cuts it to the written length.
class Output {
public:
    explicit Output(QByteArray& into) : into_(into), length_(into.size()) {}
    ~Output() { into_.resize(length_); }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    void put(char byte)
    {
        *room(1) = byte;
        ++length_;
    }
    void put(const char* bytes, qsizetype count)
    {
        std::memcpy(room(count), bytes, static_cast<std::size_t>(count));
        length_ += count;
    }
    // Space for `count` more bytes; advance() then counts the ones written.
    char* room(qsizetype count)
    {
        if (length_ + count > capacity_) {
            grow(count);
        }
        return data_ + length_;
    }
    void advance(qsizetype count) { length_ += count; }

private:
    void grow(qsizetype count)
    {
        capacity_ = std::max({length_ + count, 2 * capacity_, qsizetype(256)});
        into_.resize(capacity_);
        data_ = into_.data();
    }

    QByteArray& into_;
    char* data_ = nullptr;
    qsizetype length_;
    qsizetype capacity_ = 0;
};

void appendIndent(Output& into, int level)
{
    static constexpr char kSpaces[] = "                                                                ";
    qsizetype remaining = 2 * static_cast<qsizetype>(level);
    while (remaining > 0) {
        const qsizetype chunk = std::min<qsizetype>(remaining, sizeof kSpaces - 1);
        into.put(kSpaces, chunk);
        remaining -= chunk;
    }
}

void writeNumber(double number, Output& into)
{
    char buffer[32];
    if (!std::isfinite(number)) {
        into.put("null", 4);
        return;
    }
    if (std::trunc(number) == number && std::fabs(number) < kIntegerWritingLimit) {
        // The cast also turns negative zero into 0.
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::int64_t>(number));
        into.put(buffer, static_cast<qsizetype>(result.ptr - buffer));
        return;
    }
    // Shortest round-trip text: "0.1", "1e+20", "1.5e-07"; always a valid JSON number for finite values.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    into.put(buffer, static_cast<qsizetype>(result.ptr - buffer));
}

// Writes the UTF-8 form of `scalar` to `out` (room for four bytes); returns the byte count.
int encodeUtf8(char32_t scalar, char* out)
{
    if (scalar < 0x80) {
        out[0] = static_cast<char>(scalar);
        return 1;
    }
    if (scalar < 0x800) {
        out[0] = static_cast<char>(0xC0 | (scalar >> 6));
        out[1] = static_cast<char>(0x80 | (scalar & 0x3F));
        return 2;
    }
    if (scalar < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (scalar >> 12));
        out[1] = static_cast<char>(0x80 | ((scalar >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (scalar & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (scalar >> 18));
    out[1] = static_cast<char>(0x80 | ((scalar >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((scalar >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (scalar & 0x3F));
    return 4;
}

void quoteInto(QStringView text, Output& into)
{
    static constexpr char kHex[] = "0123456789abcdef";
    into.put('"');
    const char16_t* const units = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype length = text.size();
    qsizetype index = 0;
    while (index < length) {
        // Plain ASCII goes out in one append per run.
        qsizetype runEnd = index;
        while (runEnd < length && units[runEnd] >= 0x20 && units[runEnd] < 0x80 && units[runEnd] != '"' &&
               units[runEnd] != '\\') {
            ++runEnd;
        }
        if (runEnd > index) {
            const qsizetype runLength = runEnd - index;
            char* out = into.room(runLength);
            for (qsizetype offset = 0; offset < runLength; ++offset) {
                out[offset] = static_cast<char>(units[index + offset]);
            }
            into.advance(runLength);
            index = runEnd;
            if (index == length) {
                break;
            }
        }
        const char16_t unit = units[index++];
        switch (unit) {
        case '"':
            into.put("\\\"", 2);
            continue;
        case '\\':
            into.put("\\\\", 2);
            continue;
        case 0x08:
            into.put("\\b", 2);
            continue;
        case 0x09:
            into.put("\\t", 2);
            continue;
        case 0x0A:
            into.put("\\n", 2);
            continue;
        case 0x0C:
            into.put("\\f", 2);
            continue;
        case 0x0D:
            into.put("\\r", 2);
            continue;
        case 0x2028:
            into.put("\\u2028", 6);
            continue;
        case 0x2029:
            into.put("\\u2029", 6);
            continue;
        default:
            break;
        }
        if (unit < 0x20) {
            const char escape[] = {'\\', 'u', '0', '0', kHex[unit >> 4], kHex[unit & 0xF]};
            into.put(escape, 6);
            continue;
        }
        char32_t scalar = unit;
        if (unit >= 0xD800 && unit <= 0xDBFF && index < length && units[index] >= 0xDC00 && units[index] <= 0xDFFF) {
            scalar = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (units[index] - 0xDC00);
            ++index;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            // A lone surrogate is no scalar value and has no UTF-8 form.
            scalar = 0xFFFD;
        }
        into.advance(encodeUtf8(scalar, into.room(4)));
    }
    into.put('"');
}

void writeValue(const JSONValue& value, Output& into, bool pretty, int indent);

void writeKeyAndValue(const QString& key, const JSONValue& value, bool first, Output& into, bool pretty, int indent)
{
    if (!first) {
        into.put(',');
    }
    if (pretty) {
        into.put('\n');
        appendIndent(into, indent + 1);
    }
    quoteInto(key, into);
    if (pretty) {
        into.put(": ", 2);
    } else {
        into.put(':');
    }
    writeValue(value, into, pretty, indent + 1);
}

void writeObject(const JSONValue::Object& members, Output& into, bool pretty, int indent)
{
    if (members.empty()) {
        into.put("{}", 2);
        return;
    }
    into.put('{');
    const bool mapOrderIsScalarOrder =
        std::all_of(members.begin(), members.end(), [](const auto& member) { return isTriviallyNormal(member.first); });
    if (mapOrderIsScalarOrder) {
        bool first = true;
        for (const auto& [key, value] : members) {
            writeKeyAndValue(key, value, first, into, pretty, indent);
            first = false;
        }
    } else {
        struct Entry {
            QString sortKey;
            const QString* key;
            const JSONValue* value;
        };
        std::vector<Entry> entries;
        entries.reserve(members.size());
        for (const auto& [key, value] : members) {
            entries.push_back(Entry{key.normalized(QString::NormalizationForm_C), &key, &value});
        }
        std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
            if (a.sortKey != b.sortKey) {
                return scalarLess(a.sortKey, b.sortKey);
            }
            return scalarLess(*a.key, *b.key);
        });
        bool first = true;
        for (const Entry& entry : entries) {
            writeKeyAndValue(*entry.key, *entry.value, first, into, pretty, indent);
            first = false;
        }
    }
    if (pretty) {
        into.put('\n');
        appendIndent(into, indent);
    }
    into.put('}');
}

void writeArray(const JSONValue::Array& elements, Output& into, bool pretty, int indent)
{
    if (elements.empty()) {
        into.put("[]", 2);
        return;
    }
    into.put('[');
    bool first = true;
    for (const JSONValue& element : elements) {
        if (!first) {
            into.put(',');
        }
        first = false;
        if (pretty) {
            into.put('\n');
            appendIndent(into, indent + 1);
        }
        writeValue(element, into, pretty, indent + 1);
    }
    if (pretty) {
        into.put('\n');
        appendIndent(into, indent);
    }
    into.put(']');
}

void writeValue(const JSONValue& value, Output& into, bool pretty, int indent)
{
    switch (value.kind()) {
    case JSONValue::Kind::boolean:
        if (*value.boolValue()) {
            into.put("true", 4);
        } else {
            into.put("false", 5);
        }
        return;
    case JSONValue::Kind::number:
        writeNumber(*value.doubleValue(), into);
        return;
    case JSONValue::Kind::string:
        quoteInto(*value.stringValue(), into);
        return;
    case JSONValue::Kind::array:
        writeArray(*value.arrayValue(), into, pretty, indent);
        return;
    case JSONValue::Kind::object:
        writeObject(*value.objectValue(), into, pretty, indent);
        return;
    case JSONValue::Kind::null:
        into.put("null", 4);
        return;
    }
}

// ---- Reader ----

// An RFC 8259 reader over UTF-8 bytes. Iterative, so the nesting limit, not the call stack, bounds the depth.
class Reader {
public:
    Reader(const QByteArray& bytes, int maxDepth)
        : begin_(bytes.constData()), end_(bytes.constData() + bytes.size()), cursor_(begin_), maxDepth_(maxDepth)
    {
    }

    Result<JSONValue> read();

private:
    struct Frame {
        JSONValue container;
        QString key;
    };

    struct Failure {
        qsizetype offset;
        QString problem;
    };

    [[noreturn]] void failAt(const char* where, QString problem) const
    {
        throw Failure{static_cast<qsizetype>(where - begin_), std::move(problem)};
    }
    [[noreturn]] void failHere(QString problem) const { failAt(cursor_, std::move(problem)); }

    bool atEnd() const { return cursor_ == end_; }
    void skipWhitespace()
    {
        while (cursor_ != end_ && (*cursor_ == ' ' || *cursor_ == '\n' || *cursor_ == '\r' || *cursor_ == '\t')) {
            ++cursor_;
        }
    }
    QString describeHere() const;
    void expect(char wanted, const char* context);
    JSONValue readScalar();
    // `isKey`: the text is shared with earlier keys of the same spelling.
    QString readString(bool isKey = false);
    double readNumber();
    void readLiteral(const char* word, std::size_t length);
    char32_t readHexQuad();
    void readKeyAndColon(Frame& frame);

    const char* begin_;
    const char* end_;
    const char* cursor_;
    int maxDepth_;
    std::string scratch_;
    // Keys seen so far by their bytes in the input, which outlives the reader.
    std::unordered_map<std::string_view, QString> keys_;
};

QString Reader::describeHere() const
{
    if (atEnd()) {
        return QStringLiteral("the end of the text");
    }
    const auto byte = static_cast<unsigned char>(*cursor_);
    if (byte >= 0x20 && byte < 0x7F) {
        return QStringLiteral("'%1'").arg(QChar(byte));
    }
    return QStringLiteral("byte 0x%1").arg(byte, 2, 16, QChar('0'));
}

void Reader::expect(char wanted, const char* context)
{
    if (atEnd() || *cursor_ != wanted) {
        failHere(
            QStringLiteral("expected '%1' %2, found %3").arg(QChar(wanted), QLatin1String(context), describeHere()));
    }
    ++cursor_;
}

void Reader::readLiteral(const char* word, std::size_t length)
{
    if (static_cast<std::size_t>(end_ - cursor_) < length || std::memcmp(cursor_, word, length) != 0) {
        failHere(QStringLiteral("expected '%1'").arg(QLatin1String(word)));
    }
    cursor_ += length;
}

JSONValue Reader::readScalar()
{
    if (atEnd()) {
        failHere(QStringLiteral("expected a value, found the end of the text"));
    }
    switch (*cursor_) {
    case '"':
        return readString();
    case 't':
        readLiteral("true", 4);
        return true;
    case 'f':
        readLiteral("false", 5);
        return false;
    case 'n':
        readLiteral("null", 4);
        return JSONValue();
    default:
        if (*cursor_ == '-' || (*cursor_ >= '0' && *cursor_ <= '9')) {
            return readNumber();
        }
        failHere(QStringLiteral("expected a value, found %1").arg(describeHere()));
    }
}

double Reader::readNumber()
{
    const char* const start = cursor_;
    const auto isDigit = [this] { return cursor_ != end_ && *cursor_ >= '0' && *cursor_ <= '9'; };
    if (*cursor_ == '-') {
        ++cursor_;
    }
    if (!isDigit()) {
        failHere(QStringLiteral("expected a digit after '-', found %1").arg(describeHere()));
    }
    // Decimal exponent of the first significant digit, to tell an overflow from an underflow.
    long long leadExponent = 0;
    bool seenSignificant = false;
    if (*cursor_ == '0') {
        ++cursor_;
        if (isDigit()) {
            failHere(QStringLiteral("numbers must not have leading zeros"));
        }
    } else {
        while (isDigit()) {
            if (seenSignificant) {
                ++leadExponent;
            }
            seenSignificant = true;
            ++cursor_;
        }
    }
    if (cursor_ != end_ && *cursor_ == '.') {
        ++cursor_;
        if (!isDigit()) {
            failHere(QStringLiteral("expected a digit after the decimal point, found %1").arg(describeHere()));
        }
        while (isDigit()) {
            if (!seenSignificant) {
                --leadExponent;
                seenSignificant = *cursor_ != '0';
            }
            ++cursor_;
        }
    }
    if (cursor_ != end_ && (*cursor_ == 'e' || *cursor_ == 'E')) {
        ++cursor_;
        bool negative = false;
        if (cursor_ != end_ && (*cursor_ == '+' || *cursor_ == '-')) {
            negative = *cursor_ == '-';
            ++cursor_;
        }
        if (!isDigit()) {
            failHere(QStringLiteral("expected a digit in the exponent, found %1").arg(describeHere()));
        }
        long long exponent = 0;
        while (isDigit()) {
            exponent = std::min(exponent * 10 + (*cursor_ - '0'), 1'000'000'000LL);
            ++cursor_;
        }
        leadExponent += negative ? -exponent : exponent;
    }
    double number = 0;
    const auto result = std::from_chars(start, cursor_, number);
    if (result.ec == std::errc::result_out_of_range) {
        if (leadExponent > 0) {
            failAt(start, QStringLiteral("the number is too large"));
        }
        // Too small for a double: it reads as zero, keeping its sign.
        number = *start == '-' ? -0.0 : 0.0;
    } else if (result.ec != std::errc() || result.ptr != cursor_) {
        failAt(start, QStringLiteral("the number could not be read"));
    }
    return number;
}

char32_t Reader::readHexQuad()
{
    char32_t value = 0;
    for (int index = 0; index < 4; ++index) {
        if (atEnd()) {
            failHere(QStringLiteral("expected four hexadecimal digits after \\u, found the end of the text"));
        }
        const char digit = *cursor_;
        value <<= 4;
        if (digit >= '0' && digit <= '9') {
            value |= static_cast<char32_t>(digit - '0');
        } else if (digit >= 'a' && digit <= 'f') {
            value |= static_cast<char32_t>(digit - 'a' + 10);
        } else if (digit >= 'A' && digit <= 'F') {
            value |= static_cast<char32_t>(digit - 'A' + 10);
        } else {
            failHere(QStringLiteral("expected four hexadecimal digits after \\u, found %1").arg(describeHere()));
        }
        ++cursor_;
    }
    return value;
}

QString Reader::readString(bool isKey)
{
    const char* const opening = cursor_;
    ++cursor_;
    const char* runStart = cursor_;
    bool escaped = false;
    scratch_.clear();
    for (;;) {
        if (atEnd()) {
            failAt(opening, QStringLiteral("the string starting here is not closed"));
        }
        const auto byte = static_cast<unsigned char>(*cursor_);
        if (byte == '"') {
            break;
        }
        if (byte < 0x20) {
            failHere(QStringLiteral("control character U+%1 in a string must be escaped")
                         .arg(QStringLiteral("%1").arg(byte, 4, 16, QChar('0')).toUpper()));
        }
        if (byte < 0x80 && byte != '\\') {
            ++cursor_;
            continue;
        }
        if (byte >= 0x80) {
            // Validates one UTF-8 sequence: no overlong forms, no surrogates, nothing above U+10FFFF.
            const char* const sequence = cursor_;
            int continuation = 0;
            unsigned char low = 0x80;
            unsigned char high = 0xBF;
            if (byte >= 0xC2 && byte <= 0xDF) {
                continuation = 1;
            } else if (byte >= 0xE0 && byte <= 0xEF) {
                continuation = 2;
                low = byte == 0xE0 ? 0xA0 : 0x80;
                high = byte == 0xED ? 0x9F : 0xBF;
            } else if (byte >= 0xF0 && byte <= 0xF4) {
                continuation = 3;
                low = byte == 0xF0 ? 0x90 : 0x80;
                high = byte == 0xF4 ? 0x8F : 0xBF;
            } else {
                failHere(QStringLiteral("invalid UTF-8"));
            }
            ++cursor_;
            for (int index = 0; index < continuation; ++index) {
                const auto next = atEnd() ? 0 : static_cast<unsigned char>(*cursor_);
                const unsigned char minimum = index == 0 ? low : 0x80;
                const unsigned char maximum = index == 0 ? high : 0xBF;
                if (next < minimum || next > maximum) {
                    failAt(sequence, QStringLiteral("invalid UTF-8"));
                }
                ++cursor_;
            }
            continue;
        }
        // A backslash: from here on the text is built in the scratch buffer.
        escaped = true;
        scratch_.append(runStart, cursor_);
        const char* const escapeStart = cursor_;
        ++cursor_;
        if (atEnd()) {
            failAt(opening, QStringLiteral("the string starting here is not closed"));
        }
        const char kind = *cursor_;
        ++cursor_;
        switch (kind) {
        case '"':
            scratch_.push_back('"');
            break;
        case '\\':
            scratch_.push_back('\\');
            break;
        case '/':
            scratch_.push_back('/');
            break;
        case 'b':
            scratch_.push_back('\b');
            break;
        case 'f':
            scratch_.push_back('\f');
            break;
        case 'n':
            scratch_.push_back('\n');
            break;
        case 'r':
            scratch_.push_back('\r');
            break;
        case 't':
            scratch_.push_back('\t');
            break;
        case 'u': {
            char32_t scalar = readHexQuad();
            if (scalar >= 0xDC00 && scalar <= 0xDFFF) {
                failAt(escapeStart, QStringLiteral("a low surrogate escape must follow a high surrogate escape"));
            }
            if (scalar >= 0xD800 && scalar <= 0xDBFF) {
                if (end_ - cursor_ < 2 || cursor_[0] != '\\' || cursor_[1] != 'u') {
                    failAt(escapeStart, QStringLiteral("a high surrogate escape must be followed by a low one"));
                }
                cursor_ += 2;
                const char32_t low = readHexQuad();
                if (low < 0xDC00 || low > 0xDFFF) {
                    failAt(escapeStart, QStringLiteral("a high surrogate escape must be followed by a low one"));
                }
                scalar = 0x10000 + ((scalar - 0xD800) << 10) + (low - 0xDC00);
            }
            char bytes[4];
            scratch_.append(bytes, static_cast<std::size_t>(encodeUtf8(scalar, bytes)));
            break;
        }
        default:
            failAt(escapeStart, QStringLiteral("invalid escape sequence in a string"));
        }
        runStart = cursor_;
    }
    const char* const closing = cursor_;
    ++cursor_;
    if (!escaped) {
        if (!isKey) {
            return QString::fromUtf8(runStart, closing - runStart);
        }
        const std::string_view spelling(runStart, static_cast<std::size_t>(closing - runStart));
        auto known = keys_.find(spelling);
        if (known == keys_.end()) {
            known = keys_.emplace(spelling, QString::fromUtf8(runStart, closing - runStart)).first;
        }
        return known->second;
    }
    scratch_.append(runStart, closing);
    return QString::fromUtf8(scratch_.data(), static_cast<qsizetype>(scratch_.size()));
}

void Reader::readKeyAndColon(Frame& frame)
{
    skipWhitespace();
    if (atEnd() || *cursor_ != '"') {
        failHere(QStringLiteral("expected a string key, found %1").arg(describeHere()));
    }
    frame.key = readString(true);
    skipWhitespace();
    expect(':', "after an object key");
}

Result<JSONValue> Reader::read()
{
    try {
        // An optional byte order mark, which RFC 8259 lets a reader ignore.
        if (end_ - cursor_ >= 3 && std::memcmp(cursor_, "\xEF\xBB\xBF", 3) == 0) {
            cursor_ += 3;
        }
        std::vector<Frame> stack;
        JSONValue value;
        for (;;) {
            skipWhitespace();
            if (!atEnd() && (*cursor_ == '[' || *cursor_ == '{')) {
                if (static_cast<int>(stack.size()) >= maxDepth_) {
                    failHere(QStringLiteral("arrays and objects are nested deeper than %1 levels").arg(maxDepth_));
                }
                const bool isArray = *cursor_ == '[';
                ++cursor_;
                skipWhitespace();
                if (!atEnd() && *cursor_ == (isArray ? ']' : '}')) {
                    ++cursor_;
                    value = isArray ? JSONValue(JSONValue::Array()) : JSONValue(JSONValue::Object());
                } else if (isArray) {
                    stack.push_back(Frame{JSONValue(JSONValue::Array()), QString()});
                    continue;
                } else {
                    stack.push_back(Frame{JSONValue(JSONValue::Object()), QString()});
                    readKeyAndColon(stack.back());
                    continue;
                }
            } else {
                value = readScalar();
            }
            // Hand the finished value to its container, closing every container that ends here.
            for (;;) {
                if (stack.empty()) {
                    skipWhitespace();
                    if (!atEnd()) {
                        failHere(QStringLiteral("unexpected %1 after the value").arg(describeHere()));
                    }
                    return value;
                }
                Frame& top = stack.back();
                const bool isArray = top.container.kind() == JSONValue::Kind::array;
                if (isArray) {
                    top.container.arrayValue()->push_back(std::move(value));
                } else {
                    // A repeated key: the last one wins. The hint makes keys in ascending order, as written by
                    // this program, cheap to insert.
                    JSONValue::Object& members = *top.container.objectValue();
                    members.insert_or_assign(members.end(), std::move(top.key), std::move(value));
                }
                skipWhitespace();
                if (!atEnd() && *cursor_ == ',') {
                    ++cursor_;
                    if (!isArray) {
                        readKeyAndColon(top);
                    }
                    break;
                }
                if (!atEnd() && *cursor_ == (isArray ? ']' : '}')) {
                    ++cursor_;
                    value = std::move(top.container);
                    stack.pop_back();
                    continue;
                }
                failHere(
                    isArray
                        ? QStringLiteral("expected ',' or ']' after an array element, found %1").arg(describeHere())
                        : QStringLiteral("expected ',' or '}' after an object member, found %1").arg(describeHere()));
            }
        }
    } catch (const Failure& failure) {
        return Error::make(Error::Code::decoding,
                           QStringLiteral("Invalid JSON at byte %1: %2.").arg(failure.offset).arg(failure.problem));
    }
}

JSONValue fromStringList(const QStringList& list)
{
    JSONValue::Array elements;
    elements.reserve(static_cast<std::size_t>(list.size()));
    for (const QString& text : list) {
        elements.emplace_back(text);
    }
    return JSONValue(std::move(elements));
}

} // namespace

JSONValue JSONValue::object(std::initializer_list<std::pair<const QString, JSONValue>> members)
{
    return JSONValue(Object(members));
}

JSONValue JSONValue::array(std::initializer_list<JSONValue> elements)
{
    return JSONValue(Array(elements));
}

Result<JSONValue> JSONValue::parse(const QByteArray& utf8, int maxDepth)
{
    return Reader(utf8, maxDepth).read();
}

Result<JSONValue> JSONValue::parse(const QString& text, int maxDepth)
{
    return parse(text.toUtf8(), maxDepth);
}

JSONValue JSONValue::fromVariant(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return JSONValue();
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Float:
    case QMetaType::Double:
        return value.toDouble();
    case QMetaType::QString:
        return value.toString();
    case QMetaType::QStringList:
        return fromStringList(value.toStringList());
    case QMetaType::QVariantList: {
        const QVariantList list = value.toList();
        Array elements;
        elements.reserve(static_cast<std::size_t>(list.size()));
        for (const QVariant& element : list) {
            elements.push_back(fromVariant(element));
        }
        return JSONValue(std::move(elements));
    }
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        Object members;
        for (auto entry = map.constBegin(); entry != map.constEnd(); ++entry) {
            members.emplace(entry.key(), fromVariant(entry.value()));
        }
        return JSONValue(std::move(members));
    }
    case QMetaType::QVariantHash: {
        const QVariantHash hash = value.toHash();
        Object members;
        for (auto entry = hash.constBegin(); entry != hash.constEnd(); ++entry) {
            members.emplace(entry.key(), fromVariant(entry.value()));
        }
        return JSONValue(std::move(members));
    }
    default:
        break;
    }
    if (value.canConvert<QString>()) {
        return value.toString();
    }
    return QString::fromLatin1(value.typeName());
}

QVariant JSONValue::foundation() const
{
    switch (kind()) {
    case Kind::boolean:
        return QVariant(std::get<bool>(storage_));
    case Kind::number: {
        const double number = std::get<double>(storage_);
        if (!std::isfinite(number)) {
            return QVariant(qint64(0));
        }
        if (const auto integer = intValue()) {
            return QVariant(qint64(*integer));
        }
        return QVariant(number);
    }
    case Kind::string:
        return QVariant(std::get<QString>(storage_));
    case Kind::array: {
        QVariantList list;
        const Array& elements = std::get<Array>(storage_);
        list.reserve(static_cast<qsizetype>(elements.size()));
        for (const JSONValue& element : elements) {
            list.append(element.foundation());
        }
        return list;
    }
    case Kind::object: {
        QVariantMap map;
        for (const auto& [key, member] : std::get<Object>(storage_)) {
            map.insert(key, member.foundation());
        }
        return map;
    }
    case Kind::null:
        break;
    }
    return QVariant::fromValue(nullptr);
}

const JSONValue* JSONValue::operator[](const QString& key) const
{
    const Object* members = objectValue();
    if (members == nullptr) {
        return nullptr;
    }
    const auto found = members->find(key);
    return found == members->end() ? nullptr : &found->second;
}

std::optional<bool> JSONValue::boolValue() const
{
    if (const bool* value = std::get_if<bool>(&storage_)) {
        return *value;
    }
    return std::nullopt;
}

std::optional<double> JSONValue::doubleValue() const
{
    if (const double* value = std::get_if<double>(&storage_)) {
        return *value;
    }
    return std::nullopt;
}

std::optional<QString> JSONValue::stringValue() const
{
    if (const QString* value = std::get_if<QString>(&storage_)) {
        return *value;
    }
    return std::nullopt;
}

std::optional<std::int64_t> JSONValue::intValue() const
{
    const double* value = std::get_if<double>(&storage_);
    if (value == nullptr || !isIntegral(*value) || std::fabs(*value) >= kIntegerWritingLimit) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(*value);
}

QString JSONValue::typeName() const
{
    switch (kind()) {
    case Kind::boolean:
        return QStringLiteral("boolean");
    case Kind::number:
        return isIntegral(std::get<double>(storage_)) ? QStringLiteral("integer") : QStringLiteral("number");
    case Kind::string:
        return QStringLiteral("string");
    case Kind::array:
        return QStringLiteral("array");
    case Kind::object:
        return QStringLiteral("object");
    case Kind::null:
        break;
    }
    return QStringLiteral("null");
}

QString JSONValue::kindPhrase() const
{
    switch (kind()) {
    case Kind::boolean:
        return QStringLiteral("a boolean");
    case Kind::number:
        return QStringLiteral("a number");
    case Kind::string:
        return QStringLiteral("a string");
    case Kind::array:
        return QStringLiteral("an array");
    case Kind::object:
        return QStringLiteral("an object");
    case Kind::null:
        break;
    }
    return QStringLiteral("null");
}

bool operator==(const JSONValue& a, const JSONValue& b)
{
    if (a.kind() != b.kind()) {
        return false;
    }
    switch (a.kind()) {
    case JSONValue::Kind::boolean:
        return *a.boolValue() == *b.boolValue();
    case JSONValue::Kind::number:
        return *a.doubleValue() == *b.doubleValue();
    case JSONValue::Kind::string:
        return stringsEqual(std::get<QString>(a.storage_), std::get<QString>(b.storage_));
    case JSONValue::Kind::array: {
        const JSONValue::Array& left = *a.arrayValue();
        const JSONValue::Array& right = *b.arrayValue();
        return left.size() == right.size() && std::equal(left.begin(), left.end(), right.begin());
    }
    case JSONValue::Kind::object:
        return objectsEqual(*a.objectValue(), *b.objectValue());
    case JSONValue::Kind::null:
        break;
    }
    return true;
}

void JSONValue::write(QByteArray& into, bool pretty, int indent) const
{
    Output output(into);
    writeValue(*this, output, pretty, indent);
}

QByteArray JSONValue::compact() const
{
    QByteArray text;
    write(text, false);
    return text;
}

QByteArray JSONValue::pretty() const
{
    QByteArray text;
    write(text, true);
    return text;
}

void JSONValue::quote(QStringView text, QByteArray& into)
{
    Output output(into);
    quoteInto(text, output);
}

} // namespace vorlen
