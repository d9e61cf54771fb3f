/*
 * Turns JSON values into checked C++ values and reports failures with the path of the value at
 * fault. required(), optional() and elements() step from a DecodeNode to its children and lengthen
 * the path as they go; the Coder specialisations convert the node reached. Failures are thrown as
 * DecodingError, and sentence() words them for display. The remaining functions write and parse
 * the text forms of UUIDs and dates and search a JSON tree for numbers that are not finite.
 */
#include "Base/Coding.h"

#include <QDate>
#include <QTime>

#include <cmath>
#include <limits>

namespace vorlen {

namespace {

// Doubles as a marker: required() throws it and sentence() compares against it to choose the
// wording for a missing key, so both must use this constant.
const QString kKeyNotFound = QStringLiteral("key not found");

// The root has an empty path, so its members are named without a leading dot: "canvas", then
// "canvas.width".
QString childPath(const QString& parent, const char* key)
{
    const QString name = QString::fromUtf8(key);
    return parent.isEmpty() ? name : parent + QLatin1Char('.') + name;
}

// Because this never returns, callers may dereference their optional or pointer right after the
// check.
[[noreturn]] void failExpecting(const DecodeNode& node, const char* expected)
{
    node.fail(QStringLiteral("expected %1, found %2").arg(QLatin1String(expected), node.value().kindPhrase()));
}

double numberOf(const DecodeNode& node)
{
    const auto number = node.value().doubleValue();
    if (!number) {
        failExpecting(node, "a number");
    }
    return *number;
}

QString numberText(double number)
{
    return QString::fromUtf8(JSONValue(number).compact());
}

// Integral numbers in [lower, upperExclusive); both bounds are exact doubles.
std::int64_t integerOf(const DecodeNode& node, double lower, double upperExclusive)
{
    const auto number = node.value().doubleValue();
    if (!number) {
        failExpecting(node, "an integer");
    }
    // Whole numbers written as 3.0 are accepted, 3.5 is not. NaN fails here since it is unequal to
    // itself; infinity gets past and is stopped by the range check.
    if (std::trunc(*number) != *number) {
        node.fail(QStringLiteral("expected an integer, found %1").arg(numberText(*number)));
    }
    // Must precede the cast, which is undefined for a double outside the range of the integer
    // type.
    if (!(*number >= lower && *number < upperExclusive)) {
        node.fail(QStringLiteral("the number %1 is out of range").arg(numberText(*number)));
    }
    return static_cast<std::int64_t>(*number);
}

bool isHexDigit(QChar character)
{
    // Compares code units so that only ASCII counts; QChar's own digit test would accept digits of
    // other scripts.
    const char16_t unit = character.unicode();
    return (unit >= '0' && unit <= '9') || (unit >= 'a' && unit <= 'f') || (unit >= 'A' && unit <= 'F');
}

bool isUuidText(const QString& text)
{
    if (text.size() != 36) {
        return false;
    }
    for (qsizetype index = 0; index < text.size(); ++index) {
        const bool isHyphenPosition = index == 8 || index == 13 || index == 18 || index == 23;
        // The hyphens split the text into groups of 8, 4, 4, 4 and 12 hex digits.
        if (isHyphenPosition ? text[index] != QLatin1Char('-') : !isHexDigit(text[index])) {
            return false;
        }
    }
    return true;
}

// Parses `count` ASCII digits at `position`; -1 when any is no digit.
int digitsAt(const QString& text, qsizetype position, int count)
{
    int value = 0;
    for (int index = 0; index < count; ++index) {
        // No bounds are checked: the caller must have made sure that position + count lies within
        // the text.
        const char16_t unit = text[position + index].unicode();
        if (unit < '0' || unit > '9') {
            return -1;
        }
        value = value * 10 + (unit - '0');
    }
    return value;
}

// Depth-first search that stops at the first hit. One path buffer serves the whole recursion: each
// level appends its part and truncates it again before the next sibling. For an object whose "a"
// is a list with NaN in second place, `found` becomes "a[1]".
void findNonFinite(const JSONValue& json, QString& path, std::optional<QString>& found)
{
    switch (json.kind()) {
    case JSONValue::Kind::number:
        if (!std::isfinite(*json.doubleValue())) {
            found = path;
        }
        return;
    case JSONValue::Kind::array: {
        const qsizetype length = path.size();
        std::size_t index = 0;
        for (const JSONValue& element : *json.arrayValue()) {
            path += QStringLiteral("[%1]").arg(index++);
            findNonFinite(element, path, found);
            if (found) {
                return;
            }
            path.truncate(length);
        }
        return;
    }
    case JSONValue::Kind::object: {
        const qsizetype length = path.size();
        for (const auto& [key, member] : *json.objectValue()) {
            if (!path.isEmpty()) {
                path += QLatin1Char('.');
            }
            path += key;
            findNonFinite(member, path, found);
            if (found) {
                return;
            }
            path.truncate(length);
        }
        return;
    }
    default:
        return;
    }
}

} // namespace

QString DecodingError::sentence() const
{
    if (problem == kKeyNotFound) {
        // The last dot separates key from parent: "canvas.size.width" reports the key "width" at
        // "canvas.size".
        const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
        const QString key = dot < 0 ? path : path.mid(dot + 1);
        const QString parent = dot < 0 ? QStringLiteral("the top level") : path.left(dot);
        return QStringLiteral("Key \"%1\" not found at %2.").arg(key, parent);
    }
    if (path.isEmpty()) {
        return QStringLiteral("The document could not be read: %1.").arg(problem);
    }
    return QStringLiteral("The value at %1 could not be read: %2.").arg(path, problem);
}

DecodeNode DecodeNode::required(const char* key) const
{
    const JSONValue* member = (*value_)[key];
    // The lookup also gives null for a value that is no object, so the kind is checked to choose
    // the right error. A member that is present but null is returned as a node, unlike in
    // optional().
    if (member == nullptr) {
        if (value_->kind() != JSONValue::Kind::object) {
            failExpecting(*this, "an object");
        }
        throw DecodingError{childPath(path_, key), kKeyNotFound};
    }
    return DecodeNode(*member, childPath(path_, key));
}

std::optional<DecodeNode> DecodeNode::optional(const char* key) const
{
    // Checked first, because an absent member is a valid result here and would otherwise hide a
    // value of the wrong kind.
    if (value_->kind() != JSONValue::Kind::object) {
        failExpecting(*this, "an object");
    }
    const JSONValue* member = (*value_)[key];
    if (member == nullptr || member->isNull()) {
        return std::nullopt;
    }
    return DecodeNode(*member, childPath(path_, key));
}

std::vector<DecodeNode> DecodeNode::elements() const
{
    const JSONValue::Array* array = value_->arrayValue();
    if (array == nullptr) {
        failExpecting(*this, "an array");
    }
    std::vector<DecodeNode> nodes;
    nodes.reserve(array->size());
    for (std::size_t index = 0; index < array->size(); ++index) {
        // Indices count from 0 and follow the path without a dot, as in "tracks[2]".
        nodes.emplace_back((*array)[index], path_ + QStringLiteral("[%1]").arg(index));
    }
    return nodes;
}

const JSONValue::Object& DecodeNode::object() const
{
    const JSONValue::Object* members = value_->objectValue();
    if (members == nullptr) {
        failExpecting(*this, "an object");
    }
    return *members;
}

void DecodeNode::fail(const QString& problem) const
{
    throw DecodingError{path_, problem};
}

QString uuidText(const QUuid& uuid)
{
    // Written in upper case, though isUuidText() accepts both cases when reading.
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

QString dateText(const QDateTime& date)
{
    if (!date.isValid()) {
        return QString();
    }
    // The conversion must come before formatting, as the "Z" is appended as fixed text: 12:20:30
    // at +02:00 is written as 10:20:30Z. Fractions of a second are dropped.
    const QDateTime utc = date.toUTC();
    return QStringLiteral("%1T%2Z").arg(utc.date().toString(QStringLiteral("yyyy-MM-dd")),
                                        utc.time().toString(QStringLiteral("HH:mm:ss")));
}

QDateTime parseDateText(const QString& text)
{
    // yyyy-MM-ddTHH:mm:ss followed by "Z" or "+hh:mm" / "-hh:mm"; fractions of a second are not part of the form.
    const bool hasZone = text.size() == 20 || text.size() == 25;
    // The length test has to come first; it makes the fixed positions valid to index. The 19
    // characters of date and time plus "Z" make 20, plus an offset such as "+02:30" 25.
    if (!hasZone || text[4] != QLatin1Char('-') || text[7] != QLatin1Char('-') || text[10] != QLatin1Char('T') ||
        text[13] != QLatin1Char(':') || text[16] != QLatin1Char(':')) {
        return QDateTime();
    }
    const int year = digitsAt(text, 0, 4);
    const int month = digitsAt(text, 5, 2);
    const int day = digitsAt(text, 8, 2);
    const int hour = digitsAt(text, 11, 2);
    const int minute = digitsAt(text, 14, 2);
    const int second = digitsAt(text, 17, 2);
    // digitsAt() gives -1 for a non-digit, which no run of digits can produce.
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0) {
        return QDateTime();
    }
    int offsetSeconds = 0;
    if (text.size() == 20) {
        if (text[19] != QLatin1Char('Z')) {
            return QDateTime();
        }
    } else {
        const QChar sign = text[19];
        const int offsetHours = digitsAt(text, 20, 2);
        const int offsetMinutes = digitsAt(text, 23, 2);
        if ((sign != QLatin1Char('+') && sign != QLatin1Char('-')) || text[22] != QLatin1Char(':') || offsetHours < 0 ||
            offsetHours > 23 || offsetMinutes < 0 || offsetMinutes > 59) {
            return QDateTime();
        }
        // "+02:30" gives (2 × 60 + 30) × 60 = 9000 seconds. The offset is subtracted at the end,
        // so 10:20:30+02:30 becomes 07:50:30 UTC.
        offsetSeconds = (offsetHours * 60 + offsetMinutes) * 60 * (sign == QLatin1Char('-') ? -1 : 1);
    }
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    // Well-formed digits may still name no real moment, such as 30 February or hour 24.
    if (!date.isValid() || !time.isValid()) {
        return QDateTime();
    }
    return QDateTime(date, time, Qt::UTC).addSecs(-offsetSeconds);
}

QDateTime nowWholeSeconds()
{
    // Whole seconds survive a round trip through dateText() and parseDateText() unchanged.
    return QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);
}

std::optional<QString> firstNonFinitePath(const JSONValue& json)
{
    // An empty path in the result means that the root itself is the number at fault; no finding is
    // nullopt.
    QString path;
    std::optional<QString> found;
    findNonFinite(json, path, found);
    return found;
}

bool Coder<bool>::decode(const DecodeNode& node)
{
    const auto value = node.value().boolValue();
    if (!value) {
        failExpecting(node, "a boolean");
    }
    return *value;
}

double Coder<double>::decode(const DecodeNode& node)
{
    return numberOf(node);
}

std::int64_t Coder<std::int64_t>::decode(const DecodeNode& node)
{
    // The bounds are -2^63 and 2^63. The largest 64-bit integer, 2^63 - 1, has no exact double,
    // hence the exclusive upper bound.
    return integerOf(node, -0x1p63, 0x1p63);
}

int Coder<int>::decode(const DecodeNode& node)
{
    // Adding 1.0 after the conversion to double avoids integer overflow and keeps the largest int
    // itself within the exclusive bound.
    return static_cast<int>(
        integerOf(node, std::numeric_limits<int>::min(), static_cast<double>(std::numeric_limits<int>::max()) + 1.0));
}

QString Coder<QString>::decode(const DecodeNode& node)
{
    auto text = node.value().stringValue();
    if (!text) {
        failExpecting(node, "a string");
    }
    // The explicit move is needed because `*text` is not a plain local variable and would
    // otherwise be copied.
    return std::move(*text);
}

QUuid Coder<QUuid>::decode(const DecodeNode& node)
{
    const QString text = Coder<QString>::decode(node);
    // The strict form is checked beforehand because QUuid::fromString() reports unreadable text
    // merely as a null UUID.
    if (!isUuidText(text)) {
        node.fail(QStringLiteral("\"%1\" is not a UUID").arg(text));
    }
    return QUuid::fromString(text);
}

QDateTime Coder<QDateTime>::decode(const DecodeNode& node)
{
    const QString text = Coder<QString>::decode(node);
    const QDateTime date = parseDateText(text);
    if (!date.isValid()) {
        node.fail(QStringLiteral("\"%1\" is not a date of the form 2024-05-01T10:20:30Z").arg(text));
    }
    return date;
}

} // namespace vorlen
