/*
 * Reads single arguments out of raw by name. The getters share one lookup, member(), whose null
 * pointer for a missing name becomes an absent result, and leave the test of the value's kind to
 * JSONValue. string() builds on text(), and the two require functions turn an absent result into
 * an invalidArgument error.
 */
#include "Agent/Framework/Args.h"

namespace vorlen {

namespace {

// The pointer refers into `raw`, so it must not be kept beyond a change to that object or its
// lifetime.
const JSONValue* member(const JSONValue::Object& raw, const QString& name)
{
    const auto found = raw.find(name);
    return found == raw.end() ? nullptr : &found->second;
}

} // namespace

bool Args::has(const QString& name) const
{
    const JSONValue* value = member(raw, name);
    return value && !value->isNull();
}

std::optional<double> Args::doubleValue(const QString& name) const
{
    const JSONValue* value = member(raw, name);
    return value ? value->doubleValue() : std::nullopt;
}

std::optional<std::int64_t> Args::intValue(const QString& name) const
{
    const JSONValue* value = member(raw, name);
    return value ? value->intValue() : std::nullopt;
}

std::optional<bool> Args::boolValue(const QString& name) const
{
    const JSONValue* value = member(raw, name);
    return value ? value->boolValue() : std::nullopt;
}

std::optional<QString> Args::string(const QString& name) const
{
    const std::optional<QString> value = text(name);
    if (!value) {
        return std::nullopt;
    }
    QString trimmed = value->trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    return trimmed;
}

std::optional<QString> Args::text(const QString& name) const
{
    const JSONValue* value = member(raw, name);
    return value ? value->stringValue() : std::nullopt;
}

std::optional<JSONValue::Array> Args::array(const QString& name) const
{
    const JSONValue* value = member(raw, name);
    if (!value || !value->arrayValue()) {
        return std::nullopt;
    }
    // Hands out a copy, so the result stays valid after the Args is gone.
    return *value->arrayValue();
}

std::optional<JSONValue::Object> Args::object(const QString& name) const
{
    const JSONValue* value = member(raw, name);
    if (!value || !value->objectValue()) {
        return std::nullopt;
    }
    return *value->objectValue();
}

AgentResult<double> Args::requireDouble(const QString& name) const
{
    // Tests whether a value is present, not whether it is non-zero: 0 is a valid answer.
    if (const auto value = doubleValue(name)) {
        return *value;
    }
    return AgentError::invalidArgument(QStringLiteral("'%1' (number) is required").arg(name));
}

AgentResult<QString> Args::requireString(const QString& name) const
{
    // Goes through string() rather than text(), so an empty string is refused here too.
    if (auto value = string(name)) {
        return std::move(*value);
    }
    return AgentError::invalidArgument(QStringLiteral("'%1' (string) is required").arg(name));
}

} // namespace vorlen
