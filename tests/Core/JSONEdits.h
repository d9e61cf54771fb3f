#pragma once

#include "Base/JSONValue.h"

#include <QString>

#include <utility>

namespace vorlen {

// Copies of a JSON object with one member changed, for tables of decoding cases. `json` must be an object.

// `json` with `key` set to `value`, added when absent.
inline JSONValue with(JSONValue json, const char* key, JSONValue value)
{
    (*json.objectValue())[QString::fromUtf8(key)] = std::move(value);
    return json;
}

// `json` without `key`.
inline JSONValue without(JSONValue json, const char* key)
{
    json.objectValue()->erase(QString::fromUtf8(key));
    return json;
}

} // namespace vorlen
