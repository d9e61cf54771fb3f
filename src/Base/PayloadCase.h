#pragma once

#include "Base/Coding.h"

#include <initializer_list>

namespace vorlen {

// For an enum whose cases carry values, coded as an object with exactly one key naming the case.
// Returns the one key of `node` that is among `caseNames`; keys of other names are ignored. Throws a
// DecodingError "Invalid number of keys found, expected one." when none or several of the case names are present,
// and "expected an object" when the value is no object.
const char* payloadCaseName(const DecodeNode& node, std::initializer_list<const char*> caseNames);

// An empty object, the value written for a case without values.
JSONValue emptyPayload();

} // namespace vorlen
