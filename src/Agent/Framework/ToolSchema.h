#pragma once

#include "Agent/Framework/AgentTool.h"
#include "Base/JSONValue.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vorlen {

// Schema fragments every tool catalogue uses to declare its arguments, so the same kind of argument has the same
// wording and bounds everywhere.
// Thread: pure; the constants are built once, thread-safely, on first use.
namespace ToolSchema {

// "project": a .vorlen path, a project name or "current" (string).
const JSONValue& project();
// "index"/"id" addressing one clip of the timeline: integer ≥ 0 / UUID string.
const JSONValue& clipIndex();
const JSONValue& clipID();
// "index"/"id" addressing one item of a list: integer ≥ 0 / UUID string.
const JSONValue& itemIndex();
const JSONValue& itemID();

// {"type": "number" / "integer" / "boolean", "description"}; each bound and the default only when given.
JSONValue number(const QString& description, std::optional<double> minimum = std::nullopt,
                 std::optional<double> maximum = std::nullopt, std::optional<double> defaultValue = std::nullopt);
JSONValue integer(const QString& description, std::optional<double> minimum = std::nullopt,
                  std::optional<double> maximum = std::nullopt, std::optional<double> defaultValue = std::nullopt);
JSONValue boolean(const QString& description, std::optional<bool> defaultValue = std::nullopt);

// A number ≥ 0 described as `description` + " (timeline seconds)".
JSONValue time(const QString& description);
// A string; "enum" is present whenever `allowed` is given (even empty), "default" only when given.
JSONValue string(const QString& description, const std::optional<QStringList>& allowed = std::nullopt,
                 const std::optional<QString>& defaultValue = std::nullopt);
// x, y (0–1) and width, height (0.01–1) of a box in canvas fractions, descriptions starting with `prefix`.
std::vector<AgentTool::Property> rect(const QString& prefix);
// A nested object: the first property of a name wins, no other members allowed, "required" only when not empty.
JSONValue object(const QString& description, const std::vector<AgentTool::Property>& properties,
                 const QStringList& required = {});

} // namespace ToolSchema

} // namespace vorlen
