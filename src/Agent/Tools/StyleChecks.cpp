/*
 * Turns loose tool arguments into settings values: each reader writes or returns a value only when
 * the argument has the right kind, and a word or colour that cannot be read becomes an error for
 * the caller to pass on.
 */
#include "Agent/Tools/StyleChecks.h"

#include "Agent/Framework/AgentEnums.h"

namespace vorlen::AgentToolbox {

// Built once on first use; callers share the one list by reference.
const QStringList& gridPositions()
{
    static const QStringList names{
        QStringLiteral("top-left"),    QStringLiteral("top"),    QStringLiteral("top-right"),
        QStringLiteral("left"),        QStringLiteral("center"), QStringLiteral("right"),
        QStringLiteral("bottom-left"), QStringLiteral("bottom"), QStringLiteral("bottom-right"),
    };
    return names;
}

AgentResult<std::optional<GridPosition>> grid(const Args& args, const QString& name)
{
    const std::optional<QString> word = args.string(name);
    if (!word) {
        // An empty optional inside a successful result, so callers can tell absence from an error.
        return std::optional<GridPosition>();
    }
    if (const std::optional<GridPosition> position = AgentEnums::grid(*word)) {
        return position;
    }
    return AgentError::invalidArgument(
        QStringLiteral("'%1' must be one of %2").arg(name, gridPositions().join(QStringLiteral(", "))));
}

void readNumber(const Args& args, const QString& name, double& field)
{
    if (const std::optional<double> value = args.doubleValue(name)) {
        field = *value;
    }
}

void readBool(const Args& args, const QString& name, bool& field)
{
    if (const std::optional<bool> value = args.boolValue(name)) {
        field = *value;
    }
}

AgentResult<void> readHex(const Args& args, const QString& name, QString& field)
{
    const std::optional<QString> text = args.string(name);
    if (!text) {
        return {};
    }
    // Parsed into a local first, so a bad colour returns before field is written.
    AgentResult<QString> colour = AgentEnums::hex(*text, name);
    if (!colour) {
        return colour.error();
    }
    field = std::move(colour).value();
    return {};
}

} // namespace vorlen::AgentToolbox
