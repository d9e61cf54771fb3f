#pragma once

#include "Agent/Framework/AgentError.h"
#include "Base/JSONValue.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace vorlen {

// Typed read access to the arguments of one tool call. The arguments were validated against the tool's schema
// before the tool runs; these accessors only pick values out and never convert between JSON kinds (the text
// "12.5" is absent to doubleValue(), the number 1 is absent to boolValue()). A missing name, a null value and a
// value of another kind all give an absent result.
// Thread: a plain value; any thread (tools read it on the main thread).
struct Args {
    // The call's argument object; empty when the caller sent no arguments or null.
    JSONValue::Object raw;

    // True when the name is present and its value is not null.
    bool has(const QString& name) const;
    std::optional<double> doubleValue(const QString& name) const;
    // An integral number of magnitude below 1e15 (3.0 gives 3; 3.5 and 1e15 are absent).
    std::optional<std::int64_t> intValue(const QString& name) const;
    std::optional<bool> boolValue(const QString& name) const;
    // A string trimmed of white space and line breaks at both ends; absent when nothing is left.
    std::optional<QString> string(const QString& name) const;
    // A string as sent: not trimmed, an empty string stays empty.
    std::optional<QString> text(const QString& name) const;
    std::optional<JSONValue::Array> array(const QString& name) const;
    std::optional<JSONValue::Object> object(const QString& name) const;

    // The number, or AgentError::invalidArgument "'<name>' (number) is required".
    AgentResult<double> requireDouble(const QString& name) const;
    // The trimmed string as string() gives it, or AgentError::invalidArgument "'<name>' (string) is required"
    // (a string of only spaces counts as missing).
    AgentResult<QString> requireString(const QString& name) const;

    bool operator==(const Args&) const = default;
};

} // namespace vorlen
