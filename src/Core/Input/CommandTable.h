#pragma once

#include <QLatin1String>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

namespace vorlen::CommandTable {

// Lookups shared by the command types whose texts live in one constant table. A row has at least `command` (the
// command's Case) and `rawValue` (Latin-1 text); the table holds one row per case, in enumeration order, which
// rowsFollowEnumeration lets the table's file check at compile time.
// Thread: reads constant data only; any thread.

template <class Row, std::size_t size> constexpr bool rowsFollowEnumeration(const std::array<Row, size>& rows)
{
    for (std::size_t index = 0; index < size; ++index) {
        if (static_cast<std::size_t>(rows[index].command) != index) {
            return false;
        }
    }
    return true;
}

// The row of `command`; the table must follow the enumeration.
template <class Command, class Row, std::size_t size>
const Row& rowOf(const std::array<Row, size>& rows, Command command)
{
    return rows[static_cast<std::size_t>(static_cast<typename Command::Case>(command))];
}

// The command whose raw value is exactly `rawValue` (case-sensitive), or nothing.
template <class Command, class Row, std::size_t size>
std::optional<Command> fromRawValue(const std::array<Row, size>& rows, QStringView rawValue)
{
    for (const Row& row : rows) {
        if (rawValue == QLatin1String(row.rawValue)) {
            return Command(row.command);
        }
    }
    return std::nullopt;
}

// Every command of the table, in its order. Builds a new vector: callers keep it in a function-local static.
template <class Command, class Row, std::size_t size> std::vector<Command> allCases(const std::array<Row, size>& rows)
{
    std::vector<Command> all;
    all.reserve(size);
    for (const Row& row : rows) {
        all.emplace_back(row.command);
    }
    return all;
}

// The UTF-8 `names` as texts, in the same order.
template <std::size_t size> QStringList texts(const std::array<const char*, size>& names)
{
    QStringList all;
    all.reserve(static_cast<qsizetype>(size));
    for (const char* name : names) {
        all.append(QString::fromUtf8(name));
    }
    return all;
}

} // namespace vorlen::CommandTable
