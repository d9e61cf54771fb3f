#pragma once

#include "Base/JSONValue.h"

#include <QString>

#include <optional>

namespace vorlen::CaptureSelfTest {

// Prints a finished report (its toJSON()) pretty with sorted keys and a final line feed on standard output and,
// when `outFile` is given, writes the same bytes without the line feed to that file: its folder is made when
// missing and the file is replaced whole (temporary name, then renamed). A failed write is reported on standard
// error and changes nothing else.
//
// A measurement that is not a finite number cannot be printed as one: it is written as null and the report gains a
// failing check "finite measurements" naming where it was, so the report, and the run, fail.
//
// Returns the report's verdict as printed: its "passed" member, false after the finite check failed.
// Thread: main thread; blocks while it writes.
bool emitReport(JSONValue report, const std::optional<QString>& outFile);

// The places of non-finite numbers in `value` ("events[2].offsetMs"), each replaced by null.
QStringList replaceNonFinite(JSONValue& value);

} // namespace vorlen::CaptureSelfTest
