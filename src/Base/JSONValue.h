#pragma once

#include "Base/Result.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace vorlen {

// The program's one in-memory form of JSON: a tagged union of six cases whose copies are independent trees.
// There is no integer case: every number is a double; whether it counts as an integer is decided where it
// matters (intValue, typeName, the writer). Output is deterministic: object keys sorted by Unicode scalar value,
// integral numbers below 1e15 without a fraction, two-space indentation in the pretty form.
// Thread: a plain value; build, read and write it on any thread.
class JSONValue {
public:
    using Array = std::vector<JSONValue>;
    using Object = std::map<QString, JSONValue>;
    // The six cases, in this order.
    enum class Kind { boolean, number, string, array, object, null };

    // Deepest nesting of arrays and objects the reader accepts; deeper input fails instead of exhausting the stack.
    static constexpr int kDefaultMaxDepth = 256;

    JSONValue() = default; // null
    JSONValue(std::nullptr_t) {}
    JSONValue(bool value) : storage_(value) {}
    JSONValue(double value) : storage_(value) {}
    JSONValue(int value) : storage_(static_cast<double>(value)) {}
    JSONValue(std::int64_t value) : storage_(static_cast<double>(value)) {}
    // qint64 is long long, a type apart from std::int64_t (long) here; without this it would be ambiguous.
    JSONValue(long long value) : storage_(static_cast<double>(value)) {}
    JSONValue(const char* text) : storage_(QString::fromUtf8(text)) {}
    JSONValue(QString text) : storage_(std::move(text)) {}
    JSONValue(Array elements) : storage_(std::move(elements)) {}
    JSONValue(Object members) : storage_(std::move(members)) {}

    // Literal helpers: JSONValue::object({{"a", 1}, {"b", "x"}}), JSONValue::array({1, 2.5}).
    static JSONValue object(std::initializer_list<std::pair<const QString, JSONValue>> members = {});
    static JSONValue array(std::initializer_list<JSONValue> elements = {});

    // Reads one RFC 8259 text from UTF-8 bytes; top-level fragments (3, "x", true, null) are accepted.
    // Fails with Error::Code::decoding, naming the byte offset (counted from 0), on malformed text, invalid UTF-8,
    // nesting deeper than maxDepth, or a number too large for a double (one too small reads as 0). Nothing is
    // returned on failure. A repeated key in one object keeps its last value; a leading byte order mark is skipped.
    static Result<JSONValue> parse(const QByteArray& utf8, int maxDepth = kDefaultMaxDepth);
    static Result<JSONValue> parse(const QString& text, int maxDepth = kDefaultMaxDepth);

    // From a Qt object tree (QVariantMap, QVariantList, QString, numbers, bool, null); anything else becomes its
    // text. Never fails.
    static JSONValue fromVariant(const QVariant& value);
    // To a Qt object tree: integral numbers below 1e15 as qint64, other finite numbers as double, non-finite as 0.
    QVariant foundation() const;

    Kind kind() const { return static_cast<Kind>(storage_.index()); }

    // Reading: a wrong case gives an absent result; there is no conversion between cases.
    // The member under `key` of an object, or nullptr.
    const JSONValue* operator[](const QString& key) const;
    const JSONValue* operator[](const char* key) const { return (*this)[QString::fromUtf8(key)]; }
    std::optional<bool> boolValue() const;
    std::optional<double> doubleValue() const;
    std::optional<QString> stringValue() const;
    const Array* arrayValue() const { return std::get_if<Array>(&storage_); }
    Array* arrayValue() { return std::get_if<Array>(&storage_); }
    const Object* objectValue() const { return std::get_if<Object>(&storage_); }
    Object* objectValue() { return std::get_if<Object>(&storage_); }
    // An integral number whose magnitude is below 1e15; absent for fractions, larger or non-finite numbers.
    std::optional<std::int64_t> intValue() const;
    bool isNull() const { return kind() == Kind::null; }
    // "boolean", "integer" (any integral number), "number", "string", "array", "object" or "null".
    QString typeName() const;
    // The case in words for messages: "a boolean", "a number", "a string", "an array", "an object" or "null".
    QString kindPhrase() const;

    // Equality by case: numbers as doubles (0 == -0, NaN equals nothing), strings after canonical normalisation.
    friend bool operator==(const JSONValue& a, const JSONValue& b);

    // Appends the UTF-8 text of the value; `indent` is the level of the value's own line. Non-finite numbers are
    // written "null".
    void write(QByteArray& into, bool pretty, int indent = 0) const;
    QByteArray compact() const;
    QByteArray pretty() const;
    // Appends `text` as a JSON string literal.
    static void quote(QStringView text, QByteArray& into);

private:
    std::variant<bool, double, QString, Array, Object, std::monostate> storage_{std::monostate{}};
};

} // namespace vorlen
