#pragma once

#include <QStringList>

#include <optional>

namespace vorlen {

// The verb dispatcher: runs the verb named by the arguments (the process arguments less the program path).
// Thread: main thread only.
class CommandLine {
public:
    // The exit status of the verb that ran, or nothing when the arguments name no verb.
    static std::optional<int> handle(const QStringList& arguments);
    // The help text, without a final line break.
    static QString helpText();
};

} // namespace vorlen
