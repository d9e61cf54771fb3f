/*
 * Builds JSON Schema fragments that tool catalogues combine into argument declarations. The public
 * builders start from a type and a description and add limits, allowed values or a default when
 * given. The fixed fragments are built on first use and handed out by reference. The schemas state
 * only what holds for every project; limits that depend on the timeline or a list are checked when
 * the tool runs, for example in ToolHelpers.
 */
#include "Agent/Framework/ToolSchema.h"

namespace vorlen::ToolSchema {

namespace {

JSONValue::Array stringArray(const QStringList& texts)
{
    JSONValue::Array array;
    array.reserve(texts.size());
    for (const QString& text : texts) {
        array.emplace_back(text);
    }
    return array;
}

// Returns a JSON object in every case, so callers can dereference objectValue() on the result
// without a null check.
JSONValue described(const char* type, const QString& description)
{
    return JSONValue::object({{QStringLiteral("type"), type}, {QStringLiteral("description"), description}});
}

// Shared by number() and integer(), which differ only in the type name. Bounds are doubles for
// both.
JSONValue numeric(const char* type, const QString& description, std::optional<double> minimum,
                  std::optional<double> maximum, std::optional<double> defaultValue)
{
    JSONValue schema = described(type, description);
    // A reference into `schema`, so the writes below change the value that is returned.
    JSONValue::Object& members = *schema.objectValue();
    // Tests whether a bound was given, not its value, so a minimum of 0 is still written.
    if (minimum) {
        members[QStringLiteral("minimum")] = *minimum;
    }
    if (maximum) {
        members[QStringLiteral("maximum")] = *maximum;
    }
    if (defaultValue) {
        members[QStringLiteral("default")] = *defaultValue;
    }
    return schema;
}

} // namespace

JSONValue number(const QString& description, std::optional<double> minimum, std::optional<double> maximum,
                 std::optional<double> defaultValue)
{
    return numeric("number", description, minimum, maximum, defaultValue);
}

JSONValue integer(const QString& description, std::optional<double> minimum, std::optional<double> maximum,
                  std::optional<double> defaultValue)
{
    return numeric("integer", description, minimum, maximum, defaultValue);
}

JSONValue boolean(const QString& description, std::optional<bool> defaultValue)
{
    JSONValue schema = described("boolean", description);
    // A default of false is written as well; only a missing one leaves the member out.
    if (defaultValue) {
        (*schema.objectValue())[QStringLiteral("default")] = *defaultValue;
    }
    return schema;
}

// ToolCall::context() reads this argument. Leaving it out has a meaning of its own, given in the
// description, so a tool that lists it as required would take that choice from the client.
const JSONValue& project()
{
    static const JSONValue schema =
        described("string", QStringLiteral("Target project: a .vorlen path, a project name, or \"current\". "
                                           "Omit to use the frontmost editor window (app running) or the most "
                                           "recently modified project."));
    // The static lives until the program ends, so the reference stays valid for callers that keep
    // it.
    return schema;
}

// There is no maximum because the number of clips is known only at run time; ToolHelpers::clip()
// rejects an index past the end.
const JSONValue& clipIndex()
{
    static const JSONValue schema =
        JSONValue::object({{QStringLiteral("type"), "integer"},
                           {QStringLiteral("description"), "0-based clip index on the timeline (see get_project)"},
                           {QStringLiteral("minimum"), 0}});
    return schema;
}

// Neither this fragment nor clipIndex() says that one of the two is needed. ToolHelpers::clip()
// enforces that, and prefers the id when both arrive.
const JSONValue& clipID()
{
    static const JSONValue schema =
        described("string", QStringLiteral("Clip id (UUID from get_project); alternative to index"));
    return schema;
}

// Differs from clipIndex() in its wording only; ToolHelpers::item() does the range check against
// the actual list.
const JSONValue& itemIndex()
{
    static const JSONValue schema =
        JSONValue::object({{QStringLiteral("type"), "integer"},
                           {QStringLiteral("description"), "0-based index (see the matching list tool / get_project)"},
                           {QStringLiteral("minimum"), 0}});
    return schema;
}

const JSONValue& itemID()
{
    static const JSONValue schema = described("string", QStringLiteral("Item id (UUID); alternative to index"));
    return schema;
}

// The unit is appended here, so `description` should not name it: "Start" becomes "Start (timeline
// seconds)". The upper end is left to a check such as ToolHelpers::checkTime().
JSONValue time(const QString& description)
{
    return JSONValue::object({{QStringLiteral("type"), "number"},
                              {QStringLiteral("description"), description + QStringLiteral(" (timeline seconds)")},
                              {QStringLiteral("minimum"), 0}});
}

JSONValue string(const QString& description, const std::optional<QStringList>& allowed,
                 const std::optional<QString>& defaultValue)
{
    JSONValue schema = described("string", description);
    JSONValue::Object& members = *schema.objectValue();
    // An empty list still writes an "enum", one that no value satisfies; pass nullopt for free
    // text.
    if (allowed) {
        members[QStringLiteral("enum")] = stringArray(*allowed);
    }
    if (defaultValue) {
        members[QStringLiteral("default")] = *defaultValue;
    }
    return schema;
}

// Each member is bounded by itself, so x = 0.9 with width = 0.5 meets the schema although the box
// passes the right edge; a handler that needs the box inside the canvas has to check the sum. The
// minimum of 0.01 rules out boxes without area.
std::vector<AgentTool::Property> rect(const QString& prefix)
{
    return {
        {QStringLiteral("x"),
         number(prefix + QStringLiteral(" left edge, normalized 0\u20131 of the canvas width (0 = left)"), 0, 1)},
        {QStringLiteral("y"),
         number(prefix + QStringLiteral(" top edge, normalized 0\u20131 of the canvas height (0 = top)"), 0, 1)},
        {QStringLiteral("width"),
         number(prefix + QStringLiteral(" width, normalized 0\u20131 of the canvas width"), 0.01, 1)},
        {QStringLiteral("height"),
         number(prefix + QStringLiteral(" height, normalized 0\u20131 of the canvas height"), 0.01, 1)},
    };
}

// `required` is copied without being compared with `properties`. Because other members are
// refused, a required name that is not declared would make a schema no object can satisfy.
JSONValue object(const QString& description, const std::vector<AgentTool::Property>& properties,
                 const QStringList& required)
{
    JSONValue::Object members;
    for (const AgentTool::Property& property : properties) {
        members.emplace(property.first, property.second); // emplace keeps the first of a name
    }
    JSONValue schema = JSONValue::object({{QStringLiteral("type"), "object"},
                                          {QStringLiteral("description"), description},
                                          {QStringLiteral("properties"), JSONValue(std::move(members))},
                                          {QStringLiteral("additionalProperties"), false}});
    // Leaves the member out when nothing is required, since older JSON Schema drafts do not accept
    // an empty "required" list.
    if (!required.isEmpty()) {
        (*schema.objectValue())[QStringLiteral("required")] = stringArray(required);
    }
    return schema;
}

} // namespace vorlen::ToolSchema
