#pragma once

#include "Core/Document/Redaction.h"

#include <QString>

#include <optional>
#include <set>
#include <vector>

namespace vorlen {

class GraphemeText;

// A secret found in one text.
// Thread: a plain value.
struct SecretMatch {
    SecretKind kind = SecretKind::apiKey;
    // Half-open character positions (extended grapheme clusters) in the text given to detect().
    qsizetype rangeStart = 0;
    qsizetype rangeEnd = 0;
    // The characters the rule matched; for text with look-alike letters, the folded (Latin) characters.
    QString text;
    double confidence = 0;        // fixed per rule, 0 to 1
    std::optional<QString> label; // service, card brand, country code or variable name

    bool operator==(const SecretMatch&) const = default;
};

// Decides what counts as a secret in one line of text: private keys, known service tokens, web tokens,
// configuration assignments, e-mail addresses, card numbers, IBANs, phone numbers and random-looking strings,
// plus the checks behind them, the masked preview and the fingerprint of a finding.
// Thread: stateless; the constant tables are built once on first use; call from any thread at once.
namespace SecretDetector {

// The nine kinds the detector can find.
const std::set<SecretKind>& defaultKinds();

// The findings in `text` of the requested kinds, without overlaps, ordered by start. Never fails; text of fewer
// than 5 characters or a set without any detectable kind gives nothing.
std::vector<SecretMatch> detect(const QString& text, const std::set<SecretKind>& kinds);

// `text` with 71 look-alike letters (Cyrillic, Greek, dashes, ...) replaced by their Latin forms; unchanged when
// every scalar is ASCII.
QString foldConfusables(const QString& text);

// Checks of the rules.
bool luhn(const QString& digits);
std::optional<QString> cardBrand(const QString& digits);
bool ibanValid(const QString& candidate);
// The IBAN length of a two-letter country code; nothing for a country outside the table.
std::optional<int> ibanLength(const QString& country);
double shannonEntropy(const QString& text); // bits per character
bool isHighEntropy(const QString& text);
bool looksRandom(const QString& text);
// A checksum in hexadecimal (MD5 to SHA-512 lengths, one letter case), also when recognition read a few of its
// digits as look-alike letters. Content digests are not secrets.
bool looksLikeDigest(const QString& text);
// Hexadecimal of any length in one letter case, also with a few of its characters read as other letters ("l" for 1,
// "s" for 8): content ids, digests and the parts of them recognition cut apart. Not random-looking.
bool looksLikeMisreadHex(const QString& text);
bool isWordLike(const QString& text);
std::vector<QString> splitCamel(const QString& text);
bool isTokenChar(const QString& character);

// The text with single spaces between random-looking token pieces removed, and for each character of the result
// its position in the input; nothing when no space was removed.
struct CollapsedText {
    QString text;
    std::vector<qsizetype> positions;
};
std::optional<CollapsedText> collapsedTokenSpaces(const GraphemeText& text);
// The text with the single spaces that recognition puts around a full stop, slash, underscore, hyphen or
// exclamation mark inside a token ("SG. abc", "river! 4668") removed, and for each character of the result its
// position in the input; nothing when there is no such space.
std::optional<CollapsedText> joinedAtPunctuation(const GraphemeText& text);
// Recognition puts a space now and then into the user information of a URL ("mysql://deploy: P4ss@host",
// "admin: K8#vT2! pW5@db"). Where that is: after a "://", up to the "@" that ends it (or, while it is typed, the
// text's end, something other than a port after its colon), with a colon and one to two single spaces; no port
// followed by a space (an address and the words after it).
std::vector<std::pair<qsizetype, qsizetype>> spacedUrlUserInfos(const GraphemeText& text);
// The text with the spaces of spacedUrlUserInfos removed, and for each character of the result its position in the
// input; nothing when there is none.
std::optional<CollapsedText> joinedInUrlUserInfo(const GraphemeText& text);
// `matches` (as character ranges of `text`) of a pattern, plus matches that span single spaces between
// random-looking pieces (found in the collapsed text and mapped back).
using CharacterRange = std::pair<qsizetype, qsizetype>;
// `text` extended over further space-separated random-looking pieces, then trimmed of trailing punctuation.
CharacterRange extendTokenRun(const GraphemeText& text, CharacterRange range);

// A private key is a block of lines: a begin marker, perhaps a few "Name: value" headers, lines of base64 and an
// end marker. What one recognised line is to such a block; the markers are also taken when recognition lost their
// dashes. `start` is where a marker's key text starts in the line (its dashes included).
enum class KeyLine { other, begin, header, body, end };
struct KeyLineRole {
    KeyLine role = KeyLine::other;
    qsizetype start = 0;
    // A body line long and random enough to be taken for key material without a marker in sight.
    bool longBody = false;
};
KeyLineRole keyLineRole(const QString& text);

// Findings without overlaps: the stronger of two overlapping findings survives, grown to cover both.
std::vector<SecretMatch> resolve(std::vector<SecretMatch> matches);

// What is shown instead of a secret: a few leading characters, bullets and the last two, or the kind's own
// short form (card: last four digits; e-mail: first letter and domain; ...).
QString mask(const QString& text, SecretKind kind);

// 16 lower-case hexadecimal digits identifying a secret across frames and scans, whatever white space it was
// read with. Keyed with this installation's fingerprint key, so a project's fingerprints cannot be matched
// against guesses without that key.
QString fingerprint(const QString& text);

} // namespace SecretDetector

} // namespace vorlen
