#pragma once

#include "Base/JSONValue.h"
#include "Base/Result.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <concepts>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

// The document coding every type stored in project.json follows:
// - a record is an object keyed by its field names; optional fields are left out when absent and read as absent
//   when missing or null; every other key is required (defaults do not fill gaps); unknown keys are dropped;
// - integers are JSON numbers that must be integral when read; doubles any JSON number;
// - UUIDs are 36-character text, written upper case, read in either case;
// - dates are ISO 8601 internet date-time text in UTC with whole seconds ("2024-05-01T10:20:30Z");
// - enums with raw values are written as that raw value (a string, or an integer for a few); an unknown raw
//   value fails;
// - a decoding failure names the key path ("clips[2].sourceStart") and produces no partial value.
//
// A type T takes part by either
//   - members `JSONValue toJSON() const` and `static T fromJSON(const DecodeNode&)`, or
//   - a specialisation of `RawValues<T>` for an enum (see below), or
//   - a specialisation of `Coder<T>`.
// Inside fromJSON, failures are thrown as DecodingError by DecodeNode and caught by decodeDocument(); nothing
// throws across a library seam.
namespace vorlen {

// Thrown inside decoding only; decodeDocument() turns it into an Error.
struct DecodingError {
    QString path;    // "clips[2].sourceStart"; empty for the root
    QString problem; // "key not found", "expected a number", ...
    QString sentence() const;
};

template <class T> struct Coder;

// Specialise for an enum with raw values:
//   template <> struct RawValues<BackgroundKind> {
//       static constexpr std::array<std::pair<BackgroundKind, const char*>, 5> table{{{BackgroundKind::wallpaper,
//       "wallpaper"}, ...}};
//   };
// or, for integer raw values, a table of std::pair<E, std::int64_t>.
template <class E> struct RawValues;

template <class E>
concept HasRawValues = requires
{
    RawValues<E>::table;
};

template <class T>
concept SelfCoding = requires(const T& value, const class DecodeNode& node)
{
    {
        value.toJSON()
        } -> std::convertible_to<JSONValue>;
    {
        T::fromJSON(node)
        } -> std::convertible_to<T>;
};

// One JSON value being decoded, with its coding path. Cheap to copy; borrows the value, which must outlive it.
class DecodeNode {
public:
    DecodeNode(const JSONValue& value, QString path) : value_(&value), path_(std::move(path)) {}

    const JSONValue& value() const { return *value_; }
    const QString& path() const { return path_; }

    // The member under `key`; throws "key not found" when the object lacks the key, "expected an object" when the
    // value is no object.
    // A null member is returned as is (the caller's decode then fails on the kind).
    DecodeNode required(const char* key) const;
    // The member under `key`, or nothing when missing or null. Throws when the value is no object.
    std::optional<DecodeNode> optional(const char* key) const;
    // The elements of an array with their paths ("clips[2]"); throws when the value is no array.
    std::vector<DecodeNode> elements() const;
    // Throws "expected an object" unless the value is one.
    const JSONValue::Object& object() const;

    template <class T> T as() const { return Coder<T>::decode(*this); }
    template <class T> T get(const char* key) const { return required(key).as<T>(); }
    template <class T> std::optional<T> getOptional(const char* key) const
    {
        const auto member = optional(key);
        if (!member) {
            return std::nullopt;
        }
        return member->as<T>();
    }
    // Tolerant read: a missing or null key gives `fallback`; a present value of the wrong kind still fails.
    template <class T> T getOr(const char* key, T fallback) const
    {
        const auto member = optional(key);
        return member ? member->as<T>() : std::move(fallback);
    }

    [[noreturn]] void fail(const QString& problem) const;

private:
    const JSONValue* value_;
    QString path_;
};

// Builds the object of one record, in declared order.
class EncodeObject {
public:
    template <class T> EncodeObject& set(const char* key, const T& value)
    {
        members_[QString::fromUtf8(key)] = Coder<T>::encode(value);
        return *this;
    }
    template <class T> EncodeObject& setOptional(const char* key, const std::optional<T>& value)
    {
        if (value) {
            set(key, *value);
        }
        return *this;
    }
    // Moves the members out; callable at the end of a chain of set() calls.
    JSONValue done() { return JSONValue(std::move(members_)); }

private:
    JSONValue::Object members_;
};

// Canonical UUID text: 36 characters, upper case.
QString uuidText(const QUuid& uuid);
// Internet date-time text in UTC, whole seconds.
QString dateText(const QDateTime& date);
// Parses the date form above (a numeric offset instead of "Z" is accepted and converted to UTC); invalid on
// anything else.
QDateTime parseDateText(const QString& text);
// The current instant truncated to whole seconds, so a fresh value equals its own saved and reloaded copy.
QDateTime nowWholeSeconds();

// Decodes a whole document; a DecodingError becomes Error::Code::decoding with the path in the message.
template <class T> Result<T> decodeDocument(const JSONValue& json)
{
    try {
        return Coder<T>::decode(DecodeNode(json, QString()));
    } catch (const DecodingError& error) {
        return Error::make(Error::Code::decoding, error.sentence());
    }
}

// Encodes a value to its JSON tree; refuses NaN and infinities anywhere with Error::Code::encoding naming the
// path of the first one.
template <class T> Result<JSONValue> encodeDocument(const T& value);

// The first non-finite number in a tree, as a coding path, or nothing when all numbers are finite.
std::optional<QString> firstNonFinitePath(const JSONValue& json);

// ---- Coders of the basic kinds ----

template <> struct Coder<bool> {
    static JSONValue encode(bool value) { return value; }
    static bool decode(const DecodeNode& node);
};
template <> struct Coder<double> {
    static JSONValue encode(double value) { return value; }
    static double decode(const DecodeNode& node);
};
// Integral JSON numbers only; 1.5 fails, 2.0 reads as 2.
template <> struct Coder<std::int64_t> {
    static JSONValue encode(std::int64_t value) { return value; }
    static std::int64_t decode(const DecodeNode& node);
};
template <> struct Coder<int> {
    static JSONValue encode(int value) { return value; }
    static int decode(const DecodeNode& node);
};
template <> struct Coder<QString> {
    static JSONValue encode(const QString& value) { return value; }
    static QString decode(const DecodeNode& node);
};
template <> struct Coder<QUuid> {
    static JSONValue encode(const QUuid& value) { return uuidText(value); }
    static QUuid decode(const DecodeNode& node);
};
template <> struct Coder<QDateTime> {
    static JSONValue encode(const QDateTime& value) { return dateText(value); }
    static QDateTime decode(const DecodeNode& node);
};
// Raw JSON kept as it is (for fields whose content is free-form).
template <> struct Coder<JSONValue> {
    static JSONValue encode(const JSONValue& value) { return value; }
    static JSONValue decode(const DecodeNode& node) { return node.value(); }
};

template <class T> struct Coder<std::vector<T>> {
    static JSONValue encode(const std::vector<T>& values)
    {
        JSONValue::Array array;
        array.reserve(values.size());
        for (const T& value : values) {
            array.push_back(Coder<T>::encode(value));
        }
        return JSONValue(std::move(array));
    }
    static std::vector<T> decode(const DecodeNode& node)
    {
        std::vector<T> values;
        const auto elements = node.elements();
        values.reserve(elements.size());
        for (const DecodeNode& element : elements) {
            values.push_back(Coder<T>::decode(element));
        }
        return values;
    }
};

template <SelfCoding T> struct Coder<T> {
    static JSONValue encode(const T& value) { return value.toJSON(); }
    static T decode(const DecodeNode& node) { return T::fromJSON(node); }
};

template <HasRawValues E> struct Coder<E> {
    static JSONValue encode(E value)
    {
        for (const auto& [candidate, raw] : RawValues<E>::table) {
            if (candidate == value) {
                return JSONValue(raw);
            }
        }
        return JSONValue();
    }
    static E decode(const DecodeNode& node)
    {
        using Raw = std::remove_cvref_t<decltype(RawValues<E>::table[0].second)>;
        if constexpr (std::is_integral_v<Raw>) {
            const auto number = Coder<std::int64_t>::decode(node);
            for (const auto& [candidate, raw] : RawValues<E>::table) {
                if (raw == number) {
                    return candidate;
                }
            }
            node.fail(QStringLiteral("unknown value %1").arg(number));
        } else {
            const QString text = Coder<QString>::decode(node);
            for (const auto& [candidate, raw] : RawValues<E>::table) {
                if (text == QLatin1String(raw)) {
                    return candidate;
                }
            }
            node.fail(QStringLiteral("unknown value \"%1\"").arg(text));
        }
    }
};

// Raw value of an enum as text (for enums with string raw values).
template <HasRawValues E> QString rawValue(E value)
{
    return Coder<E>::encode(value).stringValue().value_or(QString());
}
// The enum case whose raw value is `text`, if any.
template <HasRawValues E> std::optional<E> fromRawValue(const QString& text)
{
    for (const auto& [candidate, raw] : RawValues<E>::table) {
        if constexpr (std::is_convertible_v<decltype(raw), const char*>) {
            if (text == QLatin1String(raw)) {
                return candidate;
            }
        }
    }
    return std::nullopt;
}

template <class T> Result<JSONValue> encodeDocument(const T& value)
{
    JSONValue json = Coder<T>::encode(value);
    if (const auto path = firstNonFinitePath(json)) {
        return Error::make(Error::Code::encoding,
                           QStringLiteral("The number at %1 is not finite and cannot be written.")
                               .arg(path->isEmpty() ? QStringLiteral("the top level") : *path));
    }
    return json;
}

} // namespace vorlen
