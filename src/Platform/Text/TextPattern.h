#pragma once

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace vorlen {

// A regular expression in ICU syntax (look-around, inline flags, Unicode classes), compiled once with no flags.
// Offsets are UTF-16 indices into the text searched.
// Thread: immutable; share freely, search from several threads at once.
class TextPattern {
public:
    // One match: [start, end) and each capture group's span, (-1, -1) when the group took no part.
    struct Match {
        qsizetype start = 0;
        qsizetype end = 0;
        std::vector<std::pair<qsizetype, qsizetype>> groups;
    };

    // Compiles `pattern`. A pattern that does not compile is a programming error: the process stops, naming it.
    explicit TextPattern(const QString& pattern);
    TextPattern(const TextPattern&) = delete;
    TextPattern& operator=(const TextPattern&) = delete;
    ~TextPattern();

    // Every non-overlapping match left to right. A search that runs past its time guard (adversarial input) gives
    // no matches at all.
    std::vector<Match> findAll(const QString& text) const;
    // The first match, if any.
    std::optional<Match> find(const QString& text) const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace vorlen
