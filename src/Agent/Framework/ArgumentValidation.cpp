// Validation of tool arguments against their schemas (members of AgentTool) and the shared number text.
#include "Agent/Framework/AgentTool.h"

#include "Agent/Framework/ToolSchema.h"

#include <QStringList>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <map>

namespace vorlen {

namespace {

constexpr double kRangeTolerance = 1e-9;
// Counted in code points of the value's JSON text, not of the whole message.
constexpr qsizetype kTypeErrorExcerpt = 40;

QString quoted(const QString& path)
{
    return QLatin1Char('\'') + path + QLatin1Char('\'');
}

// The first `count` characters (code points, so a surrogate pair is never split).
QString leading(const QString& text, qsizetype count)
{
    // `end` counts UTF-16 units while `taken` counts characters: for "a", one surrogate pair and
    // "b", a count of 2 stops at end = 3. An unpaired surrogate counts as one character.
    qsizetype end = 0;
    for (qsizetype taken = 0; taken < count && end < text.size(); ++taken) {
        end += (text[end].isHighSurrogate() && end + 1 < text.size() && text[end + 1].isLowSurrogate()) ? 2 : 1;
    }
    return text.left(end);
}

// Names the kind for error messages. A whole number is called "integer", so 5 and 5.0 both read as
// integer and 5.5 as number.
QString jsonTypeName(const JSONValue& value)
{
    switch (value.kind()) {
    case JSONValue::Kind::boolean:
        return QStringLiteral("boolean");
    case JSONValue::Kind::number: {
        const double number = *value.doubleValue();
        // Infinity equals its own truncation, so without the finite test it would be called an
        // integer.
        return std::isfinite(number) && std::trunc(number) == number ? QStringLiteral("integer")
                                                                     : QStringLiteral("number");
    }
    case JSONValue::Kind::string:
        return QStringLiteral("string");
    case JSONValue::Kind::array:
        return QStringLiteral("array");
    case JSONValue::Kind::object:
        return QStringLiteral("object");
    case JSONValue::Kind::null:
        break;
    }
    return QStringLiteral("null");
}

// True when `schema` is an object with at least one member.
bool isNonEmptyObject(const JSONValue& schema)
{
    const JSONValue::Object* members = schema.objectValue();
    return members != nullptr && !members->empty();
}

AgentResult<void> checkNumber(const JSONValue& value, const JSONValue& schema, const QString& path)
{
    const std::optional<double> number = value.doubleValue();
    if (!number) {
        return AgentTool::typeError(path, QStringLiteral("a number"), value);
    }
    // Must come before the range check: NaN compares false with both bounds and would pass it, and
    // infinity would pass a schema that has no bound on its side.
    if (!std::isfinite(*number)) {
        return AgentError::invalidArgument(quoted(path) + QStringLiteral(" must be finite"));
    }
    return AgentTool::checkRange(*number, schema, path);
}

AgentResult<void> checkInteger(const JSONValue& value, const JSONValue& schema, const QString& path)
{
    const std::optional<std::int64_t> integer = value.intValue();
    if (!integer) {
        return AgentTool::typeError(path, QStringLiteral("an integer"), value);
    }
    // The conversion is exact, because intValue() gives only magnitudes below 1e15 and a double
    // holds every integer up to 2^53.
    return AgentTool::checkRange(double(*integer), schema, path);
}

AgentResult<void> checkString(const JSONValue& value, const JSONValue& schema, const QString& path)
{
    const std::optional<QString> text = value.stringValue();
    if (!text) {
        return AgentTool::typeError(path, QStringLiteral("a string"), value);
    }
    const JSONValue* allowed = schema["enum"];
    if (allowed == nullptr || allowed->arrayValue() == nullptr) {
        return {};
    }
    // Both sides are normalized, so "Fade In", "fade_in" and "FADE-IN" all match an entry
    // "fade-in". The argument itself is not rewritten: the handler receives the caller's spelling
    // and has to allow for that when it compares.
    const QString normalized = AgentTool::normalize(*text);
    QStringList words;
    for (const JSONValue& entry : *allowed->arrayValue()) {
        // Entries that are not strings are passed over: they neither match nor appear in the
        // message.
        if (const std::optional<QString> word = entry.stringValue()) {
            if (AgentTool::normalize(*word) == normalized) {
                return {};
            }
            words.push_back(*word);
        }
    }
    return AgentError::invalidArgument(quoted(path) + QStringLiteral(" must be one of ") +
                                       words.join(QStringLiteral(", ")) + QStringLiteral(" (got \"") + *text +
                                       QStringLiteral("\")"));
}

AgentResult<void> checkArray(const JSONValue& value, const JSONValue& schema, const QString& path)
{
    const JSONValue::Array* elements = value.arrayValue();
    if (elements == nullptr) {
        return AgentTool::typeError(path, QStringLiteral("an array"), value);
    }
    // Signed, so that it compares with the schema's std::int64_t limits without a signed/unsigned
    // conversion.
    const auto count = std::int64_t(elements->size());
    const JSONValue* minItems = schema["minItems"];
    if (const std::optional<std::int64_t> least = minItems ? minItems->intValue() : std::nullopt;
        least && count < *least) {
        return AgentError::invalidArgument(quoted(path) + QStringLiteral(" needs at least %1 item(s)").arg(*least));
    }
    const JSONValue* maxItems = schema["maxItems"];
    if (const std::optional<std::int64_t> most = maxItems ? maxItems->intValue() : std::nullopt;
        most && count > *most) {
        return AgentError::invalidArgument(quoted(path) + QStringLiteral(" allows at most %1 item(s)").arg(*most));
    }
    const JSONValue* items = schema["items"];
    if (items == nullptr) {
        return {};
    }
    for (std::size_t index = 0; index < elements->size(); ++index) {
        // The index becomes part of the path, so a bad third element of "points" is reported as
        // 'points[2]', and a field inside it as 'points[2].x'. A null element is checked like any
        // other value, unlike a null object member, and so fails a typed item schema.
        auto checked = AgentTool::check((*elements)[index], *items, path + QStringLiteral("[%1]").arg(index));
        if (!checked) {
            return checked;
        }
    }
    return {};
}

AgentResult<void> checkObject(const JSONValue& value, const JSONValue& schema, const QString& path)
{
    const JSONValue::Object* members = value.objectValue();
    if (members == nullptr) {
        return AgentTool::typeError(path, QStringLiteral("an object"), value);
    }
    const JSONValue* properties = schema["properties"];
    const JSONValue::Object* declared = properties ? properties->objectValue() : nullptr;
    // Without a "properties" object, any members are accepted and "required" is not consulted. An
    // empty "properties" object is different: it refuses every member as unknown.
    if (declared == nullptr) {
        return {};
    }
    for (const auto& [key, member] : *members) {
        const auto found = declared->find(key);
        if (found == declared->end()) {
            QStringList names;
            for (const auto& entry : *declared) { // the map keeps them sorted
                names.push_back(entry.first);
            }
            return AgentError::invalidArgument(QStringLiteral("unknown field '") + path + QLatin1Char('.') + key +
                                               QStringLiteral("'. Valid fields: ") + names.join(QStringLiteral(", ")));
        }
        // A null member counts as not given, so its kind is not checked; the loop over "required"
        // below refuses it if the field is needed.
        if (member.isNull()) {
            continue;
        }
        auto checked = AgentTool::check(member, found->second, path + QLatin1Char('.') + key);
        if (!checked) {
            return checked;
        }
    }
    const JSONValue* required = schema["required"];
    if (required == nullptr || required->arrayValue() == nullptr) {
        return {};
    }
    // Runs after the members were checked, so an unknown or badly typed field is reported before a
    // missing one.
    for (const JSONValue& entry : *required->arrayValue()) {
        const std::optional<QString> name = entry.stringValue();
        if (!name) {
            continue;
        }
        const auto found = members->find(*name);
        if (found == members->end() || found->second.isNull()) {
            return AgentError::invalidArgument(quoted(path + QLatin1Char('.') + *name) +
                                               QStringLiteral(" is required"));
        }
    }
    return {};
}

} // namespace

AgentResult<void> AgentTool::validate(const JSONValue::Object& arguments) const
{
    std::vector<Property> declaredList;
    if (needsProject) {
        // Goes in first, so that it takes precedence over a property of the same name in the
        // tool's own list and leads the list of valid arguments in the error text.
        declaredList.emplace_back(QStringLiteral("project"), ToolSchema::project());
    }
    declaredList.insert(declaredList.end(), properties.begin(), properties.end());
    // The map points into declaredList, which must therefore not grow or be reordered from here
    // on: a reallocation would leave the pointers dangling.
    std::map<QString, const JSONValue*> lookup;
    for (const Property& property : declaredList) {
        lookup.emplace(property.first, &property.second); // the first of a name wins
    }

    for (const auto& [key, value] : arguments) {
        // A tool that does not need a project still accepts this argument, whatever its value, and
        // skips the schema check for it. Callers can thus send "project" with every call.
        if (key == QLatin1String("project") && !needsProject) {
            continue;
        }
        const auto found = lookup.find(key);
        if (found == lookup.end()) {
            QStringList names;
            for (const Property& property : declaredList) {
                names.push_back(property.first);
            }
            return AgentError::invalidArgument(
                QStringLiteral("unknown argument '") + key + QStringLiteral("' for ") + name +
                QStringLiteral(". Valid arguments: ") +
                (names.isEmpty() ? QStringLiteral("(none)") : names.join(QStringLiteral(", "))));
        }
        // Null means not given. The name has already been checked, so an unknown argument is
        // refused even when it is null.
        if (value.isNull()) {
            continue;
        }
        // The argument's name starts the path that nested checks extend with "[0]" or ".field".
        auto checked = check(value, *found->second, key);
        if (!checked) {
            return checked;
        }
    }
    // needsProject only makes "project" a valid argument; a call without it passes here unless
    // `required` names it.
    for (const QString& requiredName : required) {
        const auto found = arguments.find(requiredName);
        if (found == arguments.end() || found->second.isNull()) {
            return AgentError::invalidArgument(quoted(requiredName) + QStringLiteral(" is required for ") + name);
        }
    }
    return {};
}

// Applies one schema node to one value and recurses through checkArray() and checkObject(), which
// call back here for elements and members. The first error ends the walk. A schema that is empty
// or not an object accepts every value.
AgentResult<void> AgentTool::check(const JSONValue& value, const JSONValue& schema, const QString& path)
{
    if (!isNonEmptyObject(schema)) {
        return {};
    }
    // Takes precedence over "type": when "anyOf" is an array, other keywords beside it are not
    // read. One matching alternative is enough; the errors of those that fail are dropped for a
    // single message showing the value.
    if (const JSONValue* alternatives = schema["anyOf"]; alternatives && alternatives->arrayValue()) {
        for (const JSONValue& alternative : *alternatives->arrayValue()) {
            if (check(value, alternative, path)) {
                return {};
            }
        }
        return AgentError::invalidArgument(quoted(path) + QStringLiteral(" has an unsupported value ") +
                                           QString::fromUtf8(value.compact()));
    }
    const JSONValue* typeValue = schema["type"];
    const std::optional<QString> type = typeValue ? typeValue->stringValue() : std::nullopt;
    // Without a type word nothing further is checked, so "enum", "minimum" or "items" take effect
    // only beside a matching "type".
    if (!type) {
        return {};
    }
    if (*type == QLatin1String("number")) {
        return checkNumber(value, schema, path);
    }
    if (*type == QLatin1String("integer")) {
        return checkInteger(value, schema, path);
    }
    if (*type == QLatin1String("string")) {
        return checkString(value, schema, path);
    }
    if (*type == QLatin1String("boolean")) {
        // Compares kinds without conversion, so 1 and "true" are refused, and false is accepted
        // like true.
        if (value.kind() != JSONValue::Kind::boolean) {
            return typeError(path, QStringLiteral("true or false"), value);
        }
        return {};
    }
    if (*type == QLatin1String("array")) {
        return checkArray(value, schema, path);
    }
    if (*type == QLatin1String("object")) {
        return checkObject(value, schema, path);
    }
    // A type word not handled above accepts the value.
    return {};
}

// Both bounds are inclusive and each is optional; one that is missing or not a number is not
// applied. With a maximum of 1, the value 1.5 for "x" gives "'x' must be ≤ 1 (got 1.5)".
AgentResult<void> AgentTool::checkRange(double value, const JSONValue& schema, const QString& path)
{
    if (!isNonEmptyObject(schema)) {
        return {};
    }
    const JSONValue* minimumValue = schema["minimum"];
    if (const std::optional<double> minimum = minimumValue ? minimumValue->doubleValue() : std::nullopt;
        minimum && value < *minimum - kRangeTolerance) {
        return AgentError::invalidArgument(quoted(path) + QStringLiteral(" must be \u2265 ") + fmt(*minimum) +
                                           QStringLiteral(" (got ") + fmt(value) + QLatin1Char(')'));
    }
    const JSONValue* maximumValue = schema["maximum"];
    if (const std::optional<double> maximum = maximumValue ? maximumValue->doubleValue() : std::nullopt;
        maximum && value > *maximum + kRangeTolerance) {
        return AgentError::invalidArgument(quoted(path) + QStringLiteral(" must be \u2264 ") + fmt(*maximum) +
                                           QStringLiteral(" (got ") + fmt(value) + QLatin1Char(')'));
    }
    return {};
}

AgentError AgentTool::typeError(const QString& path, const QString& expected, const JSONValue& got)
{
    return AgentError::invalidArgument(quoted(path) + QStringLiteral(" must be ") + expected +
                                       QStringLiteral(" (got ") + jsonTypeName(got) + QLatin1Char(' ') +
                                       leading(QString::fromUtf8(got.compact()), kTypeErrorExcerpt) + QLatin1Char(')'));
}

// Serves comparison only. Two words that differ just in case, spaces, underscores or hyphens
// become equal, so an enum cannot tell them apart.
QString AgentTool::normalize(const QString& text)
{
    QString lowered = text.toLower();
    lowered.removeIf([](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('_') || c == QLatin1Char('-'); });
    return lowered;
}

QString fmt(double value)
{
    std::array<char, 64> buffer{};
    // The limit keeps the cast below within the range of std::int64_t and sends infinity to the
    // other branch; NaN fails the first test, as it is not equal to itself.
    if (std::trunc(value) == value && std::fabs(value) < 1e12) {
        const auto whole = static_cast<std::int64_t>(value); // -0.0 becomes 0
        const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), whole);
        // to_chars writes no terminating zero, so the length comes from the returned end pointer.
        return QString::fromLatin1(buffer.data(), written.ptr - buffer.data());
    }
    const auto written =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, 3);
    // Very large values do not fit: 1e100 in fixed notation needs over 100 characters and the
    // buffer holds 64. Qt's own formatting takes over then, with an exponent.
    if (written.ec != std::errc()) {
        return QStringLiteral("%1").arg(value);
    }
    QString text = QString::fromLatin1(buffer.data(), written.ptr - buffer.data());
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0'))) {
            text.chop(1);
        }
    }
    return text;
}

} // namespace vorlen
