/*
 * Compiles an ICU pattern once and runs each search with a matcher of its own. The pattern is only
 * read after construction, while position, captures and time limit live in the matcher, so
 * concurrent searches do not disturb each other. An ICU failure during a search comes back as no
 * result, the same answer as for a text without a match.
 */
#include "Platform/Text/TextPattern.h"

#include <QtGlobal>

#include <unicode/regex.h>
#include <unicode/unistr.h>

namespace vorlen {

namespace {

// Lines of recognised text are short; a search this long means catastrophic backtracking (units of the
// matcher's internal steps, roughly milliseconds).
constexpr int32_t kTimeLimitSteps = 200;

// Points into `text` without copying it, so `text` must stay alive and unchanged while the result
// is in use.
icu::UnicodeString aliasOf(const QString& text)
{
    return icu::UnicodeString(false, reinterpret_cast<const char16_t*>(text.utf16()),
                              static_cast<int32_t>(text.size()));
}

} // namespace

struct TextPattern::State {
    std::unique_ptr<icu::RegexPattern> pattern;
};

TextPattern::TextPattern(const QString& pattern) : state_(std::make_unique<State>())
{
    UParseError parseError{};
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString source(reinterpret_cast<const char16_t*>(pattern.utf16()),
                                    static_cast<int32_t>(pattern.size()));
    state_->pattern.reset(icu::RegexPattern::compile(source, 0, parseError, status));
    if (U_FAILURE(status) || !state_->pattern) {
        qFatal("Pattern does not compile (%s at offset %d): %s", u_errorName(status), parseError.offset,
               qPrintable(pattern));
    }
}

// Defined here because deleting state_ needs the complete State.
TextPattern::~TextPattern() = default;

std::vector<TextPattern::Match> TextPattern::findAll(const QString& text) const
{
    std::vector<Match> matches;
    const icu::UnicodeString input = aliasOf(text);
    UErrorCode status = U_ZERO_ERROR;
    // The matcher keeps a reference to `input`, which is therefore declared first and destroyed
    // last.
    std::unique_ptr<icu::RegexMatcher> matcher(state_->pattern->matcher(input, status));
    if (U_FAILURE(status)) {
        return {};
    }
    matcher->setTimeLimit(kTimeLimitSteps, status);
    const int32_t groupCount = matcher->groupCount();
    while (true) {
        status = U_ZERO_ERROR;
        if (!matcher->find(status)) {
            break;
        }
        if (U_FAILURE(status)) {
            return {};
        }
        Match match;
        match.start = matcher->start(status);
        match.end = matcher->end(status);
        for (int32_t group = 1; group <= groupCount; ++group) {
            // Group 1 lands in groups[0]. For (a)|b on "xb" the match is [1, 2) and groups holds
            // one (-1, -1).
            match.groups.emplace_back(matcher->start(group, status), matcher->end(group, status));
        }
        if (U_FAILURE(status)) {
            return {};
        }
        matches.push_back(std::move(match));
    }
    // find() returns false both at the end of the text and on a timeout; only status tells them
    // apart. On failure the matches gathered so far are dropped, so callers never take a partial
    // list for a full one.
    if (U_FAILURE(status)) {
        return {};
    }
    return matches;
}

std::optional<TextPattern::Match> TextPattern::find(const QString& text) const
{
    const icu::UnicodeString input = aliasOf(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(state_->pattern->matcher(input, status));
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    matcher->setTimeLimit(kTimeLimitSteps, status);
    if (!matcher->find(status) || U_FAILURE(status)) {
        return std::nullopt;
    }
    Match match;
    match.start = matcher->start(status);
    match.end = matcher->end(status);
    for (int32_t group = 1; group <= matcher->groupCount(); ++group) {
        match.groups.emplace_back(matcher->start(group, status), matcher->end(group, status));
    }
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    return match;
}

} // namespace vorlen
