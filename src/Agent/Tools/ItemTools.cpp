/*
 * Holds the two non-template helpers of the item tools: one fills the common fields of a project
 * tool, the other words the notFound error that replaceByID and removingID return.
 */
#include "Agent/Tools/ItemTools.h"

#include "Base/Coding.h"

namespace vorlen::ItemTools {

AgentTool projectTool(const char* name, const char* title, AgentTool::Kind kind, const QString& description)
{
    AgentTool tool;
    tool.name = QString::fromUtf8(name);
    tool.title = QString::fromUtf8(title);
    tool.description = description;
    tool.kind = kind;
    tool.needsProject = true;
    return tool;
}

AgentError gone(const QString& kind, const QUuid& id)
{
    return AgentError::notFound(QStringLiteral("No ") + kind + QStringLiteral(" with id ") + uuidText(id) +
                                QStringLiteral("."));
}

} // namespace vorlen::ItemTools
