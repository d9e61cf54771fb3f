#include "Agent/Framework/AgentTool.h"

#include "Agent/Framework/ToolSchema.h"

#include <array>

namespace vorlen {

namespace {

// Edit tools that remove or replace what the user made; only the protocol annotations use this list.
constexpr std::array<const char*, 8> kDestructiveEdits{
    "cut_range",    "delete_clip",    "remove_silences", "trim_to_in_out",
    "set_captions", "remove_overlay", "remove_zoom",     "remove_marker",
};

bool isDestructiveEdit(const QString& name)
{
    for (const char* candidate : kDestructiveEdits) {
        if (name == QLatin1String(candidate)) {
            return true;
        }
    }
    return false;
}

} // namespace

QString AgentTool::rawValue(Kind kind)
{
    switch (kind) {
    case Kind::read:
        return QStringLiteral("read");
    case Kind::edit:
        return QStringLiteral("edit");
    case Kind::app:
        break;
    }
    return QStringLiteral("app");
}

std::optional<AgentTool::Kind> AgentTool::kindFromRaw(const QString& raw)
{
    for (const Kind kind : {Kind::read, Kind::edit, Kind::app}) {
        if (raw == rawValue(kind)) {
            return kind;
        }
    }
    return std::nullopt;
}

JSONValue AgentTool::inputSchema() const
{
    JSONValue::Object declared;
    if (needsProject) {
        declared[QStringLiteral("project")] = ToolSchema::project();
    }
    for (const Property& property : properties) {
        declared[property.first] = property.second; // a later one of a name replaces the earlier
    }
    JSONValue schema = JSONValue::object({
        {QStringLiteral("type"), "object"},
        {QStringLiteral("properties"), JSONValue(std::move(declared))},
        {QStringLiteral("additionalProperties"), false},
    });
    if (!required.isEmpty()) {
        JSONValue::Array names;
        for (const QString& requiredName : required) {
            names.emplace_back(requiredName);
        }
        (*schema.objectValue())[QStringLiteral("required")] = JSONValue(std::move(names));
    }
    return schema;
}

JSONValue AgentTool::mcpDescriptor() const
{
    // A tool that writes files changes the system even when it changes no project: clients must not approve it
    // as read-only, and a rerun may replace what the first run wrote.
    const bool isReadOnly = kind == Kind::read && !writesFiles;
    // Tools that write files refuse to replace one unless told to (`overwrite`), so writing alone is not
    // destructive.
    const bool isDestructive = kind == Kind::edit && isDestructiveEdit(name);
    return JSONValue::object({
        {QStringLiteral("name"), name},
        {QStringLiteral("title"), title},
        {QStringLiteral("description"), description},
        {QStringLiteral("inputSchema"), inputSchema()},
        {QStringLiteral("annotations"), JSONValue::object({
                                            {QStringLiteral("title"), title},
                                            {QStringLiteral("readOnlyHint"), isReadOnly},
                                            {QStringLiteral("destructiveHint"), isDestructive},
                                            {QStringLiteral("idempotentHint"), isReadOnly},
                                            {QStringLiteral("openWorldHint"), false},
                                        })},
    });
}

} // namespace vorlen
