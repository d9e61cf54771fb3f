/*
 * Backs detection of secrets with yes/no tests on candidate strings, repairs for text that
 * recognition has split with spaces, and the masked preview and fingerprint of a finding. The
 * tests build on one another: isHighEntropy first rules out UUIDs, hexadecimal and word-like
 * names, then weighs character classes and entropy, while looksRandom is the lighter test used to
 * decide whether two pieces belong together. The joining functions leave their input alone and
 * return a new text with a position list, so that a range found in the joined text can be mapped
 * back. Most positions are counted in characters (grapheme clusters) through GraphemeText, but
 * several checks work on QString code units, so the two must not be mixed. The functions share no
 * changing state, just constant tables and the key used by fingerprint.
 */
#include "Services/Shield/SecretDetector.h"

#include "Platform/Text/GraphemeText.h"
#include "Services/Shield/FingerprintKey.h"
#include "Services/Shield/SecretPatterns.h"

#include <QCryptographicHash>
#include <QHash>
#include <QMessageAuthenticationCode>
#include <QRegularExpression>
#include <QStringList>
#include <QStringView>

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>

namespace vorlen {

namespace SecretDetector {

namespace {

// Judged by the first scalar alone, so a combining mark after a digit does not change the answer.
bool isNumberChar(const GraphemeText& text, qsizetype i)
{
    return UnicodeChars::hasNumericType(text.firstScalar(i));
}

bool isLetterChar(const GraphemeText& text, qsizetype i)
{
    return UnicodeChars::isAlphabetic(text.firstScalar(i));
}

// A single scalar with the upper-case property is settled at once. Otherwise the whole character
// must stay the same when raised and change when lowered; the second half keeps out digits and
// punctuation, which no case mapping changes.
bool isUpperChar(const GraphemeText& text, qsizetype i)
{
    if (text.isSingleScalar(i) && UnicodeChars::isUppercase(text.firstScalar(i))) {
        return true;
    }
    const QString character = text.at(i);
    return UnicodeChars::upper(character) == character && UnicodeChars::lower(character) != character;
}

bool isLowerChar(const GraphemeText& text, qsizetype i)
{
    if (text.isSingleScalar(i) && UnicodeChars::isLowercase(text.firstScalar(i))) {
        return true;
    }
    const QString character = text.at(i);
    return UnicodeChars::lower(character) == character && UnicodeChars::upper(character) != character;
}

// The counts need not add up to the text's length: punctuation, for instance, falls in none of
// them.
struct ClassCounts {
    int numbers = 0;
    int upper = 0;
    int lower = 0;
};

ClassCounts countClasses(const GraphemeText& text)
{
    ClassCounts counts;
    for (qsizetype i = 0; i < text.size(); ++i) {
        counts.numbers += isNumberChar(text, i) ? 1 : 0;
        counts.upper += isUpperChar(text, i) ? 1 : 0;
        counts.lower += isLowerChar(text, i) ? 1 : 0;
    }
    return counts;
}

// Takes the full-width forms of the digits and of A to F as well as the ASCII ones, in either
// case. hexMisreads is narrower and takes ASCII alone.
bool isHexDigit(char32_t c)
{
    return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'f') || (c >= U'A' && c <= U'F') ||
           (c >= 0xFF10 && c <= 0xFF19) || (c >= 0xFF21 && c <= 0xFF26) || (c >= 0xFF41 && c <= 0xFF46);
}

// Tells whether one piece from splitCamel could be a word or a short number. Letters make up a
// word by their share of vowels: "token" has 2 in 5, or 0.4, and passes, while "xkcdqz" has none
// and fails. Pieces of up to three letters are too short for that ratio and skip it.
bool passesWordTest(const QString& word)
{
    const GraphemeText text(word);
    int letters = 0;
    int numbers = 0;
    int vowels = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isLetterChar(text, i)) {
            ++letters;
            // Looks for the whole character in the list, so an accented vowel counts as a letter
            // but not as a vowel.
            if (QStringLiteral("aeiouy").contains(UnicodeChars::lower(text.at(i)))) {
                ++vowels;
            }
        }
        numbers += isNumberChar(text, i) ? 1 : 0;
    }
    const qsizetype size = text.size();
    // A piece made of digits alone passes up to four of them: "2024" is fine, "12345" is not.
    if (numbers == size) {
        return size < 5;
    }
    // Leaves room for one or two other characters beside at least three letters, as in "don't"
    // with 4 letters of 5.
    if (letters != size && (size - letters > 2 || letters < 3)) {
        return false;
    }
    if (letters > 3) {
        const double ratio = static_cast<double>(vowels) / letters;
        return ratio >= 0.2 && ratio <= 0.7;
    }
    return true;
}

// Runs of token characters starting at `from`.
qsizetype tokenRunLength(const GraphemeText& text, qsizetype from)
{
    // `from` may equal the text's size, as it does after a trailing space; the result is then 0.
    qsizetype end = from;
    while (end < text.size() && isTokenChar(text.at(end))) {
        ++end;
    }
    return end - from;
}

} // namespace

// The caller strips separators first, since one character without a whole-number value fails the
// entire check, and so does a text of fewer than two digits.
bool luhn(const QString& digits)
{
    const GraphemeText text(digits);
    std::vector<long long> values;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const std::optional<long long> value =
            text.isSingleScalar(i) ? UnicodeChars::wholeNumberValue(text.firstScalar(i)) : std::nullopt;
        if (!value) {
            return false;
        }
        values.push_back(*value);
    }
    if (values.size() < 2) {
        return false;
    }
    long long sum = 0;
    // Counts from the right because the check digit, at index 0, must not be doubled whatever the
    // length. For "59" the 9 stays, the 5 becomes 10 and then 1, and the sum of 10 passes.
    for (size_t fromRight = 0; fromRight < values.size(); ++fromRight) {
        long long value = values[values.size() - 1 - fromRight];
        if (fromRight % 2 == 1) {
            value *= 2;
            // Taking 9 off gives the digit sum of a two-digit product: 7 doubled is 14, and 14 - 9
            // = 5 = 1 + 4.
            if (value > 9) {
                value -= 9;
            }
        }
        sum += value;
    }
    return sum % 10 == 0;
}

// Looks at the leading digits and the length, not at the check digit, which is luhn's part. The
// prefix ranges do not overlap, so the order of the tests does not affect the result; a new brand
// has to keep that true or be placed with care. Several brands set a minimum length and no
// maximum.
std::optional<QString> cardBrand(const QString& digits)
{
    const qsizetype length = digits.size();
    // toInt gives 0 for text that is not a number, and 0 lies in none of the ranges below.
    const auto leading = [&](int count) { return digits.left(count).toInt(); };
    const auto between = [](int value, int low, int high) { return value >= low && value <= high; };
    if (digits.startsWith(u'4') && (length == 13 || length == 16 || length == 19)) {
        return QStringLiteral("Visa");
    }
    if ((between(leading(2), 51, 55) || between(leading(4), 2221, 2720)) && length == 16) {
        return QStringLiteral("Mastercard");
    }
    if ((leading(2) == 34 || leading(2) == 37) && length == 15) {
        return QStringLiteral("American Express");
    }
    if ((leading(4) == 6011 || leading(2) == 65 || between(leading(3), 644, 649)) && length >= 16) {
        return QStringLiteral("Discover");
    }
    if (between(leading(4), 3528, 3589) && length >= 16) {
        return QStringLiteral("JCB");
    }
    if ((leading(2) == 36 || leading(2) == 38 || leading(2) == 39 || between(leading(3), 300, 305)) && length >= 14) {
        return QStringLiteral("Diners Club");
    }
    if (leading(4) == 9792 && length == 16) {
        return QStringLiteral("Troy");
    }
    if (leading(2) == 62 && length >= 16) {
        return QStringLiteral("UnionPay");
    }
    return std::nullopt;
}

std::optional<int> ibanLength(const QString& country)
{
    // Keys are upper case and matched exactly, so "de" finds nothing; ibanValid raises the text
    // before it asks.
    static const QHash<QString, int> lengths{
        {"AD", 24}, {"AE", 23}, {"AL", 28}, {"AT", 20}, {"AZ", 28}, {"BA", 20}, {"BE", 16}, {"BG", 22}, {"BH", 22},
        {"BR", 29}, {"CH", 21}, {"CR", 22}, {"CY", 28}, {"CZ", 24}, {"DE", 22}, {"DK", 18}, {"DO", 28}, {"EE", 20},
        {"EG", 29}, {"ES", 24}, {"FI", 18}, {"FO", 18}, {"FR", 27}, {"GB", 22}, {"GE", 22}, {"GI", 23}, {"GL", 18},
        {"GR", 27}, {"GT", 28}, {"HR", 21}, {"HU", 28}, {"IE", 22}, {"IL", 23}, {"IS", 26}, {"IT", 27}, {"JO", 30},
        {"KW", 30}, {"KZ", 20}, {"LB", 28}, {"LI", 21}, {"LT", 20}, {"LU", 20}, {"LV", 21}, {"MC", 27}, {"MD", 24},
        {"ME", 22}, {"MK", 19}, {"MR", 27}, {"MT", 31}, {"MU", 30}, {"NL", 18}, {"NO", 15}, {"PK", 24}, {"PL", 28},
        {"PS", 29}, {"PT", 25}, {"QA", 29}, {"RO", 24}, {"RS", 22}, {"SA", 24}, {"SE", 24}, {"SI", 19}, {"SK", 24},
        {"SM", 27}, {"TN", 24}, {"TR", 26}, {"UA", 29}, {"VG", 24}, {"XK", 20},
    };
    const auto found = lengths.constFind(country);
    if (found == lengths.constEnd()) {
        return std::nullopt;
    }
    return *found;
}

// Ignores plain spaces and letter case, then checks length, alphabet and the remainder by 97. The
// order matters: the arithmetic at the end relies on there being nothing but A to Z and 0 to 9.
bool ibanValid(const QString& candidate)
{
    QString iban = candidate;
    iban.remove(u' ');
    iban = iban.toUpper();
    if (iban.size() < 15 || iban.size() > 34) {
        return false;
    }
    for (const QChar c : iban) {
        if (!((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))) {
            return false;
        }
    }
    // A country outside the table is not refused here; it has just the general limits of 15 to 34
    // and the remainder to pass.
    if (const std::optional<int> length = ibanLength(iban.left(2)); length && iban.size() != *length) {
        return false;
    }
    // The country code and check digits move to the end before the number is read, as the IBAN
    // check requires.
    const QString rotated = iban.mid(4) + iban.left(4);
    int remainder = 0;
    for (const QChar c : rotated) {
        if (c.isDigit()) {
            // The number is far too long for an integer, so the remainder is taken digit by digit.
            // It stays below 97, which keeps each intermediate value under 10,000.
            remainder = (10 * remainder + (c.unicode() - u'0')) % 97;
        } else {
            // A letter stands for two decimal digits, A = 65 - 55 = 10 up to Z = 35, hence the
            // factor 100. With a remainder of 5, an "A" gives 510, and 510 % 97 = 25.
            remainder = (100 * remainder + (c.unicode() - 55)) % 97;
        }
    }
    return remainder == 1;
}

// Depends on how often each character occurs and not on the order: "aabb" and "abab" both give 1
// bit. A text of n characters reaches at most log2(n), so 16 different characters give 4 bits.
double shannonEntropy(const QString& text)
{
    const GraphemeText characters(text);
    if (characters.isEmpty()) {
        return 0;
    }
    QHash<QString, int> counts;
    for (qsizetype i = 0; i < characters.size(); ++i) {
        ++counts[characters.at(i)];
    }
    double entropy = 0;
    for (const int count : counts) {
        const double p = static_cast<double>(count) / static_cast<double>(characters.size());
        entropy -= p * std::log2(p);
    }
    return entropy;
}

// Works by exclusion: identifiers and hexadecimal go first, then names made of words, then texts
// too short for the character classes they use. The entropy threshold decides about what is left.
bool isHighEntropy(const QString& text)
{
    const GraphemeText characters(text);
    const qsizetype n = characters.size();
    // Recognition may split a hexadecimal run or a UUID with gaps that are not there ("12d3- a456-426 6141").
    QString compact = text;
    // The compact form serves the UUID and hexadecimal tests. Length, character classes and
    // entropy below are still taken from the text as given, spaces included.
    compact.removeIf([](QChar c) { return c.isSpace(); });
    if (n < 16 || SecretPatterns::uuid().find(compact)) {
        return false;
    }
    // A UUID read off a screen may have a digit or two taken for a look-alike letter ("l" for 1, "O" for 0), and
    // may be cut short: being typed, or cut off at the edge of a view.
    const auto uuidRead = [](const QString& run) {
        // Counts letters beyond F, which no real UUID contains.
        const auto misread = std::count_if(run.begin(), run.end(), [](QChar c) {
            return c.isLetter() && !(c.toLower() >= u'a' && c.toLower() <= u'f');
        });
        // A run that fits the first pattern needs no further proof. The second pattern is taken
        // with at most three such letters, so that a random string with hyphens in the same places
        // is not excused.
        return SecretPatterns::uuidStart().find(run) || (SecretPatterns::uuidStartShape().find(run) && misread <= 3);
    };
    if (uuidRead(compact)) {
        return false;
    }
    // The name before it may be read joined to a UUID, its "=" taken for a letter ("trace_ide3f724926-32e4-…").
    for (qsizetype k = 2; k <= std::min<qsizetype>(24, compact.size() - 13); ++k) {
        // The name may contain letters and underscores, so the first other character ends the
        // search, and at least 13 characters must be left after it. In the example above, k = 9
        // cuts off "trace_ide" and leaves "3f724926-32e4-…".
        const QChar c = compact.at(k - 1);
        if (!(c.isLetter() || c == u'_')) {
            break;
        }
        if (uuidRead(compact.mid(k))) {
            return false;
        }
    }
    // A line scrolling under the reader can lend a hexadecimal run a stroke at its edge ("-9fceb…"): still a digest.
    QStringView hex(compact);
    // Trims the edges alone. A hyphen inside the run stays, and then none of the three hexadecimal
    // tests below can hold.
    while (!hex.isEmpty() && !hex.front().isLetterOrNumber()) {
        hex = hex.sliced(1);
    }
    while (!hex.isEmpty() && !hex.back().isLetterOrNumber()) {
        hex.chop(1);
    }
    const QString hexRun = hex.toString();
    // Also true for a run of digits only, and for an empty run, which is what remains of a text
    // made of punctuation. Neither counts as high entropy.
    const bool allHex = std::all_of(hexRun.begin(), hexRun.end(), [](QChar c) { return isHexDigit(c.unicode()); });
    if (allHex || looksLikeDigest(hexRun) || looksLikeMisreadHex(hexRun)) {
        return false;
    }
    const ClassCounts counts = countClasses(characters);
    if ((counts.upper == 0 && counts.lower == 0) || isWordLike(text)) {
        return false;
    }
    if (counts.upper == 0) {
        // Lower-case letters without capitals are common in ordinary names, so two digits and 24
        // characters are required.
        if (!(counts.numbers >= 2 && n >= 24)) {
            return false;
        }
    } else if (counts.numbers < 2) {
        // With fewer than two digits, both letter cases and 32 characters are required.
        if (!(counts.lower > 0 && n >= 32)) {
            return false;
        }
    } else if (counts.lower == 0 && n < 24) {
        // Capitals and digits without lower case look like serial numbers or codes when short. A
        // text with all three classes gets by with the general minimum of 16.
        return false;
    }
    // The bar rises with length because a longer text can reach more bits. At 16 characters, 8
    // used once and 4 used twice give exactly 3.5 bits, which still passes; 8 used twice give 3
    // and fail.
    const double threshold = n > 31 ? 3.9 : (n >= 24 ? 3.7 : 3.5);
    return shannonEntropy(text) >= threshold;
}

namespace {

// Recognition reads a digit here and there as a letter of the same shape ("l" for 1, "O" for 0).
bool isDigitLookAlike(QChar c)
{
    static const QString lookAlikes = QStringLiteral("lIioOSsZzBgqGQ|");
    return lookAlikes.contains(c);
}

// Kept apart because the callers weigh them differently: looksLikeDigest accepts none of `others`,
// and looksLikeMisreadHex counts them double.
struct HexMisreads {
    qsizetype lookAlikes = 0; // letters shaped like a digit
    qsizetype others = 0;     // any other ASCII letter
};

// The characters of `text` that are neither digits nor hexadecimal letters but may stand for one; nothing when
// another character is there. A digest is written in one letter case, so hexadecimal letters of the case there are
// fewer of count as misread too.
std::optional<HexMisreads> hexMisreads(const QString& text)
{
    HexMisreads misreads;
    qsizetype lower = 0;
    qsizetype upper = 0;
    for (const QChar c : text) {
        if (c >= u'a' && c <= u'f') {
            ++lower;
        } else if (c >= u'A' && c <= u'F') {
            // This test has to come before the look-alike test: "B" is in that list too, but here
            // it is a genuine hexadecimal letter.
            ++upper;
        } else if (isDigitLookAlike(c)) {
            ++misreads.lookAlikes;
        } else if (c.isLetter() && c.unicode() < 0x80) {
            ++misreads.others;
        } else if (!(c >= u'0' && c <= u'9')) {
            // A space, a hyphen or a non-ASCII letter ends it, so callers trim or compact the text
            // first.
            return std::nullopt;
        }
    }
    // In "9fcEb0" three letters are lower case and one is upper case, so one is counted as
    // misread.
    misreads.others += std::min(lower, upper);
    return misreads;
}

} // namespace

bool looksLikeDigest(const QString& text)
{
    // MD5, SHA-1, SHA-224, SHA-256, SHA-384 and SHA-512 in hexadecimal.
    static const std::set<qsizetype> lengths{32, 40, 56, 64, 96, 128};
    if (!lengths.contains(text.size())) {
        return false;
    }
    const std::optional<HexMisreads> misread = hexMisreads(text);
    // One look-alike in sixteen is allowed: 2 in 32 characters, 4 in 64. Mixed letter case already
    // shows up in `others` and rules the text out.
    return misread && misread->others == 0 && misread->lookAlikes <= text.size() / 16;
}

bool looksLikeMisreadHex(const QString& text)
{
    // One letter in eight may be misread, a letter shaped like a digit counting half: of random letters and digits, a
    // run of 24 or more is that close to hexadecimal about once in ten thousand.
    const std::optional<HexMisreads> misread = hexMisreads(text);
    // Both sides are in half letters. The division comes first and rounds down: 40 characters
    // allow 10, which is five wrong letters or ten look-alikes. Below 8 characters the allowance
    // is 0, and an empty text passes.
    return misread && misread->others * 2 + misread->lookAlikes <= text.size() / 8 * 2;
}

std::optional<CollapsedText> joinedAtPunctuation(const GraphemeText& text)
{
    static const QString joiners = QStringLiteral("./_-!");
    const auto joiner = [&](qsizetype i) { return text.isSingleScalar(i) && joiners.contains(text.at(i)); };
    const auto solid = [&](qsizetype i) { return !UnicodeChars::isWhiteSpace(text.firstScalar(i)); };
    CollapsedText result;
    bool dropped = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Tested against the input and not against the result, so each space is judged by itself.
        // Both neighbours must be solid, which leaves double spaces alone. "SG. abc" becomes
        // "SG.abc" with positions 0, 1, 2, 4, 5, 6. An ordinary sentence end followed by a space
        // is joined as well, so the result is a second reading and no replacement for the text.
        const bool between = i > 0 && i + 1 < text.size() && text.at(i) == QLatin1String(" ") && solid(i - 1) &&
                             solid(i + 1) && (joiner(i - 1) || joiner(i + 1));
        if (between) {
            dropped = true;
            continue;
        }
        result.text += text.at(i);
        result.positions.push_back(i);
    }
    if (!dropped) {
        return std::nullopt;
    }
    return result;
}

std::vector<CharacterRange> spacedUrlUserInfos(const GraphemeText& text)
{
    // Limits the scan to about 195 characters per "://", so a long line without an "@" stays
    // cheap.
    constexpr qsizetype kLongest = 64 + 1 + 128 + 2;
    constexpr int kMostSpaces = 2;
    std::vector<CharacterRange> found;
    for (qsizetype i = 0; i + 3 <= text.size(); ++i) {
        if (text.at(i) != QLatin1String(":") || text.at(i + 1) != QLatin1String("/") ||
            text.at(i + 2) != QLatin1String("/")) {
            continue;
        }
        const qsizetype from = i + 3;
        int spaces = 0;
        bool colon = false;
        bool portThenSpace = false;
        qsizetype digitsAfterColon = -1; // characters after the first colon, while all of them are digits
        qsizetype at = -1;
        qsizetype j = from;
        for (; j < text.size() && j - from <= kLongest; ++j) {
            const QString c = text.at(j);
            if (c == QLatin1String("@")) {
                at = j;
                break;
            }
            if (c == QLatin1String("/") ||
                (c != QLatin1String(" ") && UnicodeChars::isWhiteSpace(text.firstScalar(j)))) {
                // Stopping here leaves `at` unset and `j` before the end, so neither way of
                // accepting the range below applies.
                break;
            }
            if (c == QLatin1String(" ")) {
                // One space, not at the end: recognition's, not the writer's.
                if (j + 1 >= text.size() || text.at(j + 1) == QLatin1String(" ") || ++spaces > kMostSpaces) {
                    break;
                }
                // "host:8080 and me@example.com": a port ends its address.
                portThenSpace = portThenSpace || digitsAfterColon > 0;
                // A space directly after the colon finds the count still at 0, so in "admin: 4668"
                // the digits are not taken for a port. Resetting to -1 keeps digits after the
                // space from being counted as one later.
                digitsAfterColon = -1;
                continue;
            }
            if (c == QLatin1String(":") && !colon) {
                // The first colon separates name and password; a later one is treated as part of
                // the password.
                colon = true;
                digitsAfterColon = 0;
                continue;
            }
            if (digitsAfterColon >= 0) {
                // Once a character other than a digit follows the colon, the count stays at -1:
                // this is no port.
                digitsAfterColon = isNumberChar(text, j) ? digitsAfterColon + 1 : -1;
            }
        }
        // Being typed: the password runs to the line's end, its "@" still to come.
        if (at < 0 && j == text.size() && !portThenSpace && digitsAfterColon < 0) {
            // The text's end serves as the exclusive end. Text that stops in "host:80", or right
            // after the colon, is not accepted, as the count is then not negative.
            at = j;
        }
        // `at > from` turns away empty user information, and without a space there would be
        // nothing to join.
        if (at > from && spaces > 0 && colon && !portThenSpace) {
            found.emplace_back(from, at);
        }
    }
    return found;
}

std::optional<CollapsedText> joinedInUrlUserInfo(const GraphemeText& text)
{
    const std::vector<CharacterRange> infos = spacedUrlUserInfos(text);
    if (infos.empty()) {
        return std::nullopt;
    }
    CollapsedText result;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A non-empty list means at least one space lies inside a range, so the result always
        // differs from the input and needs no flag for that.
        const bool inside = std::any_of(infos.begin(), infos.end(),
                                        [i](const CharacterRange& info) { return info.first <= i && i < info.second; });
        if (inside && text.at(i) == QLatin1String(" ")) {
            continue;
        }
        result.text += text.at(i);
        result.positions.push_back(i);
    }
    return result;
}

// Digits beside letters are enough, as in "ab1". Letters alone must mix both cases and not read as
// words: "Hello" is one word and not random, while "xKcDqZ" falls into four pieces and is.
bool looksRandom(const QString& text)
{
    const ClassCounts counts = countClasses(GraphemeText(text));
    const int classes = (counts.numbers > 0) + (counts.upper > 0) + (counts.lower > 0);
    if (classes < 2) {
        return false;
    }
    if (counts.numbers > 0) {
        return true;
    }
    return !isWordLike(text);
}

// Cuts before a capital that follows a lower-case letter and wherever digits begin or end:
// "userId2024" gives "user", "Id", "2024". A run of capitals is not cut from the word after it, so
// "HTTPServer" stays whole. No piece is empty, and together they make up the input again.
std::vector<QString> splitCamel(const QString& text)
{
    const GraphemeText characters(text);
    std::vector<QString> pieces;
    QString piece;
    for (qsizetype i = 0; i < characters.size(); ++i) {
        if (i > 0 && !piece.isEmpty()) {
            const bool caseStep = isUpperChar(characters, i) && isLowerChar(characters, i - 1);
            const bool numberStep = isNumberChar(characters, i) != isNumberChar(characters, i - 1);
            if (caseStep || numberStep) {
                pieces.push_back(piece);
                piece.clear();
            }
        }
        piece += characters.at(i);
    }
    if (!piece.isEmpty()) {
        pieces.push_back(piece);
    }
    return pieces;
}

bool isWordLike(const QString& text)
{
    std::vector<QString> words;
    for (const QString& part : text.split(QRegularExpression(QStringLiteral("[_\\-]")), Qt::SkipEmptyParts)) {
        for (const QString& word : splitCamel(part)) {
            words.push_back(word);
        }
    }
    // A text of nothing but separators has no words and is not word-like.
    if (words.empty() || !std::all_of(words.begin(), words.end(), passesWordTest)) {
        return false;
    }
    const qsizetype length = GraphemeText(text).size();
    // Limits the number of pieces, since very short ones pass the word test easily. "user_name"
    // has 2 words where 9 / 3 = 3 are allowed; "aB3dE5" breaks into 6 where 2 are allowed.
    const qsizetype allowed = length > 5 ? length / 3 : 2;
    return static_cast<qsizetype>(words.size()) <= allowed;
}

// Takes one character, which may hold several scalars, and requires each of them to fit. Marks are
// accepted so that a letter with a combining accent remains one token character.
bool isTokenChar(const QString& character)
{
    if (character.isEmpty()) {
        return false;
    }
    for (qsizetype i = 0; i < character.size(); ++i) {
        char32_t scalar = character.at(i).unicode();
        // A surrogate pair is put together before the test, and the extra step of `i` skips its
        // second half.
        if (character.at(i).isHighSurrogate() && i + 1 < character.size()) {
            scalar = QChar::surrogateToUcs4(character.at(i), character.at(i + 1));
            ++i;
        }
        const bool punctuation =
            scalar == U'_' || scalar == U'-' || scalar == U'+' || scalar == U'/' || scalar == U'=' || scalar == U'.';
        if (!punctuation && !UnicodeChars::isLetterMarkOrNumber(scalar)) {
            return false;
        }
    }
    return true;
}

std::optional<CollapsedText> collapsedTokenSpaces(const GraphemeText& text)
{
    if (!text.text().contains(u' ')) {
        return std::nullopt;
    }
    // One entry per character kept, so that its size counts characters and `segmentStart` can
    // index into it.
    std::vector<QString> collapsed;
    CollapsedText result;
    size_t segmentStart = 0;
    bool dropped = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QString character = text.at(i);
        if (character != QLatin1String(" ")) {
            collapsed.push_back(character);
            result.positions.push_back(i);
            continue;
        }
        QString left;
        bool leftTokens = true;
        // The left piece is read from what has been kept, so it includes pieces joined earlier.
        // That lets a string cut several times grow back together from left to right.
        for (size_t j = segmentStart; j < collapsed.size(); ++j) {
            left += collapsed[j];
            leftTokens = leftTokens && isTokenChar(collapsed[j]);
        }
        const qsizetype rightLength = tokenRunLength(text, i + 1);
        // The second argument of GraphemeText::mid is an end position, unlike the length that
        // QString::mid takes.
        const QString right = text.mid(i + 1, i + 1 + rightLength);
        // A piece of two or three between long random ones ("…lvFII ssD J4PTTK…"): recognition cut the string twice.
        bool middle = false;
        if (rightLength >= 2 && rightLength < 4 && collapsed.size() - segmentStart >= 8) {
            const qsizetype after = i + 1 + rightLength;
            if (after < text.size() && text.at(after) == QLatin1String(" ")) {
                const qsizetype nextLength = tokenRunLength(text, after + 1);
                middle = nextLength >= 8 && looksRandom(text.mid(after + 1, after + 1 + nextLength));
            }
        }
        // Both sides must look random, which protects ordinary prose: "ab12 cd34" becomes
        // "ab12cd34", but "version 2024" keeps its space because "version" has a single character
        // class.
        const bool drop = collapsed.size() - segmentStart >= 4 && leftTokens && looksRandom(left) &&
                          ((rightLength >= 4 && looksRandom(right)) || middle);
        if (drop) {
            dropped = true;
            continue;
        }
        collapsed.push_back(character);
        result.positions.push_back(i);
        // A space that stays begins a new piece; nothing before it is considered again.
        segmentStart = collapsed.size();
    }
    if (!dropped) {
        return std::nullopt;
    }
    for (const QString& character : collapsed) {
        result.text += character;
    }
    return result;
}

// Continues only when the range ends right at a space. A second space gives a run of length 0 and
// stops it, as does a piece under four characters or one that does not look random.
CharacterRange extendTokenRun(const GraphemeText& text, CharacterRange range)
{
    qsizetype end = range.second;
    while (end < text.size() && text.at(end) == QLatin1String(" ")) {
        const qsizetype runLength = tokenRunLength(text, end + 1);
        if (runLength < 4 || !looksRandom(text.mid(end + 1, end + 1 + runLength))) {
            break;
        }
        end = end + 1 + runLength;
    }
    static const QStringList trailing{".", ",", ";", ":", ")", "\"", "'", "`"};
    // Needed because a full stop is itself a token character, so a run can swallow the end of a
    // sentence. This also trims a range that was not extended, and never goes back past its start.
    while (end > range.first && trailing.contains(text.at(end - 1))) {
        --end;
    }
    return {range.first, end};
}

// Kinds with a form of their own return from the switch. The others, and an e-mail address that
// does not split into two parts, go on to the general form at the end.
QString mask(const QString& text, SecretKind kind)
{
    const QString bullet(QChar(0x2022));
    GraphemeText characters(text);
    qsizetype first = 0;
    qsizetype last = characters.size();
    while (first < last && UnicodeChars::isHorizontalSpace(characters.firstScalar(first))) {
        ++first;
    }
    while (last > first && UnicodeChars::isHorizontalSpace(characters.firstScalar(last - 1))) {
        --last;
    }
    const QString trimmed = characters.mid(first, last);
    // From here on, positions and `n` refer to the trimmed text.
    characters = GraphemeText(trimmed);
    const qsizetype n = characters.size();
    const auto numberChars = [&] {
        std::vector<QString> numbers;
        for (qsizetype i = 0; i < n; ++i) {
            if (isNumberChar(characters, i)) {
                numbers.push_back(characters.at(i));
            }
        }
        return numbers;
    };
    switch (kind) {
    case SecretKind::privateKey:
        return QStringLiteral("-----BEGIN ") + QChar(0x2026) + QStringLiteral(" PRIVATE KEY-----");
    case SecretKind::email: {
        const qsizetype at = trimmed.indexOf(u'@');
        QStringList pieces;
        if (at >= 0) {
            pieces = QStringList{trimmed.left(at), trimmed.mid(at + 1)};
            pieces.removeAll(QString());
        }
        // Leading at signs give an empty first piece; split again after them.
        if (at == 0) {
            QString rest = trimmed;
            while (rest.startsWith(u'@')) {
                rest.remove(0, 1);
            }
            const qsizetype next = rest.indexOf(u'@');
            pieces = next < 0 ? QStringList{rest} : QStringList{rest.left(next), rest.mid(next + 1)};
            pieces.removeAll(QString());
        }
        if (pieces.size() == 2) {
            return GraphemeText(pieces[0]).at(0) + bullet.repeated(3) + u'@' + pieces[1];
        }
        break;
    }
    case SecretKind::creditCard: {
        const std::vector<QString> numbers = numberChars();
        QString lastFour;
        // The index is unsigned, so the size is compared first; subtracting 4 from a smaller size
        // would wrap around.
        for (size_t i = numbers.size() > 4 ? numbers.size() - 4 : 0; i < numbers.size(); ++i) {
            lastFour += numbers[i];
        }
        return bullet.repeated(4) + u' ' + lastFour;
    }
    case SecretKind::iban: {
        QString compact = trimmed;
        compact.remove(u' ');
        const GraphemeText compactCharacters(compact);
        // Shows the country code with its check digits and the last two characters, whatever
        // spacing the number had.
        return compactCharacters.mid(0, 4) + u' ' + bullet.repeated(4) + u' ' +
               compactCharacters.mid(compactCharacters.size() - 2, compactCharacters.size());
    }
    case SecretKind::phone: {
        const std::vector<QString> numbers = numberChars();
        QString head;
        QString tail;
        for (size_t i = 0; i < std::min<size_t>(2, numbers.size()); ++i) {
            head += numbers[i];
        }
        for (size_t i = numbers.size() > 2 ? numbers.size() - 2 : 0; i < numbers.size(); ++i) {
            tail += numbers[i];
        }
        // Just the digits are used, so spacing and brackets do not matter: "+49 170 1234567" shows
        // "+49", four bullets and "67".
        return (trimmed.startsWith(u'+') ? QStringLiteral("+") : QString()) + head + bullet.repeated(4) + tail;
    }
    default:
        break;
    }
    if (n < 7) {
        // Too short to show anything. At least four bullets appear, so three characters look the
        // same as four.
        return bullet.repeated(std::max<qsizetype>(n, 4));
    }
    // A fifth of the length, four at most: 10 characters show 2, and 40 show 4.
    qsizetype k = std::min<qsizetype>(n / 5, 4);
    if (const std::optional<TextPattern::Match> prefix = SecretPatterns::visiblePrefix().find(trimmed)) {
        if (const auto range = characters.characterRange(prefix->start, prefix->end)) {
            // A known prefix is shown in full even when longer than that. The match is in code
            // units and has to be converted to characters first.
            k = std::max(k, range->second);
        }
    }
    // With `n` at least 7, half the text plus the last two leaves two or more characters hidden,
    // and the two shown parts cannot overlap. The bullets are always six, so they do not give away
    // the length.
    k = std::min(k, n / 2);
    return characters.mid(0, k) + bullet.repeated(6) + characters.mid(n - 2, n);
}

// White space is removed first, so "ab12 cd34" and "ab12cd34" get the same value; letter case
// still counts. A change to this step, the encoding, the key or the cut below gives different
// values for the same secrets, which then no longer match earlier ones.
QString fingerprint(const QString& text)
{
    const GraphemeText characters(text);
    QString compact;
    for (qsizetype i = 0; i < characters.size(); ++i) {
        if (!UnicodeChars::isWhiteSpace(characters.firstScalar(i))) {
            compact += characters.at(i);
        }
    }
    const QByteArray digest =
        QMessageAuthenticationCode::hash(compact.toUtf8(), FingerprintKey::key(), QCryptographicHash::Sha256);
    // The first 8 of the 32 digest bytes make the 16 hexadecimal digits.
    return QString::fromLatin1(digest.left(8).toHex());
}

} // namespace SecretDetector

} // namespace vorlen
