#pragma once

#include "Platform/Text/TextPattern.h"

#include <QString>

#include <vector>

namespace vorlen {

// The constant patterns of the secret detector, compiled once on first use.
// Thread: immutable after first use; share freely.
namespace SecretPatterns {

struct TokenPattern {
    QString label;
    const TextPattern* regex = nullptr;
    double confidence = 0;
};

// The known-token table, in the order the rows are tried.
const std::vector<TokenPattern>& tokenPatterns();
const TextPattern& privateKey();
const TextPattern& jwt();
const TextPattern& env();
const TextPattern& secretName();
const TextPattern& urlUserInfo();
const TextPattern& email();
const TextPattern& card();
const TextPattern& iban();
const std::vector<const TextPattern*>& phones();
const TextPattern& datePrefix();
const TextPattern& candidate();
// Names of configuration keys whose values are checksums of content, not secrets.
const TextPattern& digestName();
// Anchored at the end: the algorithm tag written right before a digest ("sha256:").
const TextPattern& digestTag();
const TextPattern& uuid();
// The start of a UUID, at least its first two groups, in one letter case; one or two characters of anything may
// follow (a text cursor read as letters).
const TextPattern& uuidStart();
// As uuidStart, or a whole UUID, with any letters or digits in the groups (a few of them misread).
const TextPattern& uuidStartShape();
// Anchored: the published prefix a masked preview may keep visible.
const TextPattern& visiblePrefix();
// The whole length in characters of a service token of fixed length, told by its published prefix ("AIza": 39,
// "github_pat_": 93); 0 for a token whose length varies or a text with no such prefix.
int tokenLength(const QString& token);

} // namespace SecretPatterns

} // namespace vorlen
