#pragma once

#include <QString>

#include <utility>
#include <vector>

namespace vorlen {

// The sections of Command::allCases() as they come, each with the number of commands in a row that carry it; a
// section split in two shows up twice.
template <class Command> std::vector<std::pair<QString, int>> sectionRuns()
{
    std::vector<std::pair<QString, int>> runs;
    for (const Command command : Command::allCases()) {
        if (runs.empty() || runs.back().first != command.section()) {
            runs.emplace_back(command.section(), 0);
        }
        ++runs.back().second;
    }
    return runs;
}

} // namespace vorlen
