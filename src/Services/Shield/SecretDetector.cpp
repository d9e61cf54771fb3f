#include "Services/Shield/SecretDetector.h"

#include "Platform/Text/CNumber.h"
#include "Platform/Text/GraphemeText.h"
#include "Services/Shield/SecretPatterns.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <algorithm>

namespace vorlen {

namespace SecretDetector {

namespace {

using Range = CharacterRange;

std::optional<Range> charactersOf(const GraphemeText& text, qsizetype start, qsizetype end)
{
    if (start < 0 || end < 0) {
        return std::nullopt;
    }
    return text.characterRange(start, end);
}

SecretMatch finding(const GraphemeText& text, SecretKind kind, Range range, double confidence,
                    std::optional<QString> label)
{
    return SecretMatch{kind,       range.first,     range.second, text.mid(range.first, range.second),
                       confidence, std::move(label)};
}

const QHash<char32_t, QString>& confusables()
{
    static const QHash<char32_t, QString> table = [] {
        QHash<char32_t, QString> map;
        const auto add = [&map](char32_t from, const char* to) { map.insert(from, QString::fromLatin1(to)); };
        // Cyrillic small letters.
        add(0x0430, "a"), add(0x0435, "e"), add(0x043E, "o"), add(0x0440, "p"), add(0x0441, "c");
        add(0x0443, "y"), add(0x0445, "x"), add(0x043A, "k"), add(0x043C, "m"), add(0x0442, "t");
        add(0x0432, "b"), add(0x043D, "h"), add(0x0456, "i"), add(0x0458, "j"), add(0x0455, "s");
        add(0x0501, "d"), add(0x051B, "q"), add(0x051D, "w"), add(0x04CF, "l");
        // Cyrillic capital letters.
        add(0x0410, "A"), add(0x0412, "B"), add(0x0415, "E"), add(0x041A, "K"), add(0x041C, "M");
        add(0x041D, "H"), add(0x041E, "O"), add(0x0420, "P"), add(0x0421, "C"), add(0x0422, "T");
        add(0x0425, "X"), add(0x0423, "Y"), add(0x0406, "I"), add(0x0408, "J"), add(0x0405, "S");
        add(0x051A, "Q"), add(0x051C, "W"), add(0x04C0, "I");
        // Cyrillic letters that read as digits.
        add(0x0417, "3"), add(0x0437, "3"), add(0x0431, "6");
        // Greek capital letters.
        add(0x0391, "A"), add(0x0392, "B"), add(0x0395, "E"), add(0x0396, "Z"), add(0x0397, "H");
        add(0x0399, "I"), add(0x039A, "K"), add(0x039C, "M"), add(0x039D, "N"), add(0x039F, "O");
        add(0x03A1, "P"), add(0x03A4, "T"), add(0x03A5, "Y"), add(0x03A7, "X");
        // Greek small letters.
        add(0x03B1, "a"), add(0x03B9, "i"), add(0x03BA, "k"), add(0x03BD, "v"), add(0x03BF, "o");
        add(0x03C1, "p"), add(0x03C4, "t"), add(0x03C5, "u");
        // Other signs, dashes and the full-width low line.
        add(0x00D8, "0"), add(0x00F8, "0"), add(0x00D7, "x"), add(0x0261, "g");
        add(0x2010, "-"), add(0x2011, "-"), add(0x2013, "-"), add(0x2014, "-");
        add(0xFF3F, "_");
        return map;
    }();
    return table;
}

std::vector<Range> matchRanges(const TextPattern& pattern, const GraphemeText& text)
{
    std::vector<Range> ranges;
    for (const TextPattern::Match& match : pattern.findAll(text.text())) {
        if (const std::optional<Range> range = charactersOf(text, match.start, match.end)) {
            ranges.push_back(*range);
        }
    }
    return ranges;
}

bool overlaps(Range a, Range b)
{
    return a.first < a.second && b.first < b.second && a.first < b.second && b.first < a.second;
}

// Matches of `pattern`, including those that span single spaces between random-looking pieces.
std::vector<Range> rangesAllowingSplits(const TextPattern& pattern, const GraphemeText& text)
{
    std::vector<Range> ranges = matchRanges(pattern, text);
    const std::optional<CollapsedText> collapsed = collapsedTokenSpaces(text);
    if (!collapsed) {
        return ranges;
    }
    const GraphemeText joined(collapsed->text);
    for (const Range& inJoined : matchRanges(pattern, joined)) {
        const auto [lo, hi] = inJoined;
        if (lo >= hi || hi > static_cast<qsizetype>(collapsed->positions.size())) {
            continue;
        }
        const Range range{collapsed->positions[static_cast<size_t>(lo)],
                          collapsed->positions[static_cast<size_t>(hi - 1)] + 1};
        // Only a match holding all of the joined one makes it needless: a piece that merely ends where it ends (the
        // last piece of a token read in two, itself long enough to match) holds only part of it.
        const bool covered = std::any_of(ranges.begin(), ranges.end(), [&](const Range& existing) {
            return existing.first <= range.first && existing.second >= range.second;
        });
        if (covered) {
            continue;
        }
        std::erase_if(ranges, [&](const Range& existing) {
            return existing.first >= range.first && existing.first < range.second;
        });
        ranges.push_back(range);
    }
    return ranges;
}

std::vector<SecretMatch> tokenFindings(const GraphemeText& text, const TextPattern& pattern, SecretKind kind,
                                       double confidence, const QString& label)
{
    std::vector<SecretMatch> found;
    for (const Range& range : rangesAllowingSplits(pattern, text)) {
        const Range extended = extendTokenRun(text, range);
        if (extended.first < extended.second) {
            found.push_back(finding(text, kind, extended, confidence, label));
        }
    }
    return found;
}

std::vector<SecretMatch> privateKeys(const GraphemeText& text)
{
    std::vector<SecretMatch> found;
    for (const Range& range : matchRanges(SecretPatterns::privateKey(), text)) {
        found.push_back(
            finding(text, SecretKind::privateKey, {range.first, text.size()}, 0.99, QStringLiteral("Private key")));
    }
    return found;
}

std::vector<SecretMatch> knownTokens(const GraphemeText& text)
{
    std::vector<SecretMatch> found;
    for (const SecretPatterns::TokenPattern& row : SecretPatterns::tokenPatterns()) {
        std::vector<SecretMatch> rowFindings =
            tokenFindings(text, *row.regex, SecretKind::apiKey, row.confidence, row.label);
        found.insert(found.end(), rowFindings.begin(), rowFindings.end());
    }
    // The user information of a URL with recognition's spaces in it, read without them and mapped back over them.
    if (const std::optional<CollapsedText> joined = joinedInUrlUserInfo(text)) {
        const GraphemeText joinedText(joined->text);
        for (const SecretPatterns::TokenPattern& row : SecretPatterns::tokenPatterns()) {
            if (row.label != QLatin1String("Credentials in URL")) {
                continue;
            }
            for (const Range& range : matchRanges(*row.regex, joinedText)) {
                if (range.first >= range.second || range.second > static_cast<qsizetype>(joined->positions.size())) {
                    continue;
                }
                const Range mapped{joined->positions[static_cast<size_t>(range.first)],
                                   joined->positions[static_cast<size_t>(range.second - 1)] + 1};
                found.push_back(finding(text, SecretKind::apiKey, mapped, row.confidence, row.label));
            }
        }
    }
    return found;
}

std::vector<SecretMatch> jwts(const GraphemeText& text)
{
    return tokenFindings(text, SecretPatterns::jwt(), SecretKind::jwt, 0.95, QStringLiteral("JSON Web Token"));
}

bool isBenign(const QString& value)
{
    static const QStringList benign{
        "true",     "false",    "yes",       "no",       "on",     "off",   "null",
        "nil",      "none",     "undefined", "changeme", "xxx",    "xxxx",  "your_key_here",
        "<secret>", "****",     "...",       "redacted", "bearer", "basic", "digest",
        "token",    "required", "optional",  "string",
    };
    return benign.contains(value.toLower());
}

std::vector<SecretMatch> envValues(const GraphemeText& text)
{
    std::vector<SecretMatch> found;
    for (const TextPattern::Match& match : SecretPatterns::env().findAll(text.text())) {
        if (match.groups.size() < 2 || match.groups[0].first < 0 || match.groups[1].first < 0) {
            continue;
        }
        const QString name = text.text().mid(match.groups[0].first, match.groups[0].second - match.groups[0].first);
        std::optional<Range> valueRange = charactersOf(text, match.groups[1].first, match.groups[1].second);
        if (!valueRange) {
            continue;
        }
        while (valueRange->second > valueRange->first) {
            const QString last = text.at(valueRange->second - 1);
            if (last != QLatin1String(",") && last != QLatin1String(";") && last != QLatin1String(")")) {
                break;
            }
            --valueRange->second;
        }
        if (valueRange->second - valueRange->first < 4) {
            continue;
        }
        // Recognition cuts a value in two at a space now and then ("Zq8xLm2Wv9Rt 4Kp7").
        *valueRange = extendTokenRun(text, *valueRange);
        // A quoted value runs to its closing quote, spaces and all ("export PASS='correct horse'").
        const qsizetype valueStart = valueRange->first;
        qsizetype opening = valueStart - 1;
        while (opening > 0 && text.at(opening) == QLatin1String(" ")) {
            --opening;
        }
        if (opening >= 0) {
            const QString quote = text.at(opening);
            if (quote == QLatin1String("\"") || quote == QLatin1String("'") || quote == QLatin1String("`")) {
                qsizetype close = valueStart;
                while (close < text.size() && text.at(close) != quote) {
                    ++close;
                }
                if (close < text.size() && close > valueRange->second) {
                    valueRange->second = close;
                }
            }
        }
        const QString value = text.mid(valueRange->first, valueRange->second);
        if (isBenign(value)) {
            continue;
        }
        const bool sensitive = SecretPatterns::secretName().find(name).has_value();
        const bool numeric = isCNumber(value);
        const bool hasScheme = value.contains(QLatin1String("://"));
        if (sensitive && !numeric) {
            if (hasScheme && !SecretPatterns::urlUserInfo().find(value)) {
                continue;
            }
            if (value.startsWith(u'$') || value.startsWith(u'%') || value.startsWith(QLatin1String("{{"))) {
                continue;
            }
            found.push_back(finding(text, SecretKind::envValue, *valueRange, 0.93, name));
            continue;
        }
        // A checksum under its own name ("sha256=", "integrity:") is content, not a secret.
        if (hasScheme || GraphemeText(value).size() < 16 || SecretPatterns::digestName().find(name) ||
            !isHighEntropy(value)) {
            continue;
        }
        found.push_back(finding(text, SecretKind::envValue, *valueRange, 0.85, name));
    }
    return found;
}

std::vector<SecretMatch> emails(const GraphemeText& text)
{
    static const QStringList fileSuffixes{"png", "jpg", "jpeg", "gif", "svg", "pdf", "swift", "js", "ts", "json"};
    const std::vector<Range> userInfos = spacedUrlUserInfos(text);
    std::vector<SecretMatch> found;
    for (const Range& range : matchRanges(SecretPatterns::email(), text)) {
        const QString lowered = text.mid(range.first, range.second).toLower();
        if (lowered.startsWith(QLatin1String("git@")) || fileSuffixes.contains(lowered.section(u'.', -1))) {
            continue;
        }
        // "scheme://user:password@host": the host of a URL, whose credentials the URL row covers.
        const QString before = text.mid(0, range.first);
        const qsizetype scheme = before.lastIndexOf(QLatin1String("://"));
        if (scheme >= 0 && !before.mid(scheme).contains(u' ')) {
            continue;
        }
        const bool afterUserInfo = std::any_of(userInfos.begin(), userInfos.end(), [&](const Range& info) {
            return range.first < info.second && info.second < range.second;
        });
        if (afterUserInfo) {
            continue;
        }
        found.push_back(finding(text, SecretKind::email, range, 0.85, std::nullopt));
    }
    return found;
}

QString numberCharacters(const QString& text)
{
    QString digits;
    const GraphemeText characters(text);
    for (qsizetype i = 0; i < characters.size(); ++i) {
        if (UnicodeChars::hasNumericType(characters.firstScalar(i))) {
            digits += characters.at(i);
        }
    }
    return digits;
}

std::vector<SecretMatch> cards(const GraphemeText& text)
{
    std::vector<SecretMatch> found;
    for (const Range& range : matchRanges(SecretPatterns::card(), text)) {
        const QString matched = text.mid(range.first, range.second);
        const QString digits = numberCharacters(matched);
        if (digits.size() < 13 || digits.size() > 19 || !luhn(digits)) {
            continue;
        }
        const std::optional<QString> brand = cardBrand(digits);
        if (!brand) {
            continue;
        }
        static const QRegularExpression separators(QStringLiteral("[ \\-]"));
        const QStringList groups = matched.split(separators, Qt::SkipEmptyParts);
        const bool grouped = groups.size() < 2 || std::all_of(groups.begin(), groups.end() - 1, [](const QString& g) {
                                 return g.size() >= 4 && g.size() <= 6;
                             });
        if (grouped) {
            found.push_back(finding(text, SecretKind::creditCard, range, 0.95, brand));
        }
    }
    return found;
}

std::vector<SecretMatch> ibans(const GraphemeText& text)
{
    std::vector<SecretMatch> found;
    for (const Range& range : matchRanges(SecretPatterns::iban(), text)) {
        QString compact = text.mid(range.first, range.second);
        compact.remove(u' ');
        const std::optional<int> length = ibanLength(compact.left(2));
        if (!length || compact.size() < *length || !ibanValid(compact.left(*length))) {
            continue;
        }
        qsizetype end = range.first;
        for (int counted = 0; end < range.second && counted < *length; ++end) {
            if (text.at(end) != QLatin1String(" ")) {
                ++counted;
            }
        }
        found.push_back(finding(text, SecretKind::iban, {range.first, end}, 0.97, compact.left(2)));
    }
    return found;
}

std::vector<SecretMatch> phones(const GraphemeText& text)
{
    std::vector<SecretMatch> found;
    for (const TextPattern* pattern : SecretPatterns::phones()) {
        for (const Range& range : matchRanges(*pattern, text)) {
            const QString matched = text.mid(range.first, range.second);
            const QString digits = numberCharacters(matched);
            if (digits.size() < 9 || digits.size() > 15 || SecretPatterns::datePrefix().find(matched) ||
                matched.count(u'.') > 2) {
                continue;
            }
            const GraphemeText digitCharacters(digits);
            QSet<QString> distinct;
            for (qsizetype i = 0; i < digitCharacters.size(); ++i) {
                distinct.insert(digitCharacters.at(i));
            }
            if (distinct.size() < 3) {
                continue;
            }
            found.push_back(
                finding(text, SecretKind::phone, range, matched.startsWith(u'+') ? 0.8 : 0.72, std::nullopt));
        }
    }
    return found;
}

std::vector<SecretMatch> highEntropy(const GraphemeText& text)
{
    std::vector<SecretMatch> found;
    // Recognition may read a space into a long random string ("npmiw7wZyVGOeUvFJIssD JSPTTKtb2"): both pieces are
    // one secret, judged without the space.
    for (const Range& range : rangesAllowingSplits(SecretPatterns::candidate(), text)) {
        QString candidate = text.mid(range.first, range.second);
        candidate.remove(u' ');
        // The digest after its algorithm tag ("sha256:…", "sha512-…" of subresource integrity) is content.
        const bool tagged =
            SecretPatterns::digestTag().find(text.mid(std::max<qsizetype>(range.first - 8, 0), range.first)) ||
            SecretPatterns::digestTag().find(candidate.left(7));
        if (!tagged && candidate.count(u'/') < 2 && isHighEntropy(candidate)) {
            found.push_back(finding(text, SecretKind::highEntropy, range, 0.62, std::nullopt));
        }
    }
    return found;
}

std::vector<SecretMatch> runFamilies(const GraphemeText& text, const std::set<SecretKind>& kinds)
{
    using Family = std::vector<SecretMatch> (*)(const GraphemeText&);
    static const std::pair<SecretKind, Family> families[] = {
        {SecretKind::privateKey, privateKeys},
        {SecretKind::apiKey, knownTokens},
        {SecretKind::jwt, jwts},
        {SecretKind::envValue, envValues},
        {SecretKind::email, emails},
        {SecretKind::creditCard, cards},
        {SecretKind::iban, ibans},
        {SecretKind::phone, phones},
        {SecretKind::highEntropy, highEntropy},
    };
    std::vector<SecretMatch> all;
    for (const auto& [kind, family] : families) {
        if (kinds.contains(kind)) {
            std::vector<SecretMatch> found = family(text);
            all.insert(all.end(), found.begin(), found.end());
        }
    }
    return all;
}

std::vector<SecretMatch> detectFolded(const GraphemeText& text, const std::set<SecretKind>& kinds)
{
    if (text.size() < 5) {
        return {};
    }
    // Recognition cuts tokens into words at punctuation ("SG." "abc…", "river!" "4668…"). The rules also run on
    // the line with those pieces joined; a finding there is mapped back over the spaces and goes first, so that of
    // two equal findings the one covering the whole token is kept.
    std::vector<SecretMatch> all;
    if (const std::optional<CollapsedText> joined = joinedAtPunctuation(text)) {
        for (SecretMatch match : runFamilies(GraphemeText(joined->text), kinds)) {
            if (match.rangeStart >= match.rangeEnd ||
                match.rangeEnd > static_cast<qsizetype>(joined->positions.size())) {
                continue;
            }
            const Range range{joined->positions[static_cast<size_t>(match.rangeStart)],
                              joined->positions[static_cast<size_t>(match.rangeEnd - 1)] + 1};
            match.rangeStart = range.first;
            match.rangeEnd = range.second;
            match.text = text.mid(range.first, range.second);
            all.push_back(std::move(match));
        }
    }
    std::vector<SecretMatch> found = runFamilies(text, kinds);
    all.insert(all.end(), found.begin(), found.end());
    return resolve(std::move(all));
}

} // namespace

const std::set<SecretKind>& defaultKinds()
{
    static const std::set<SecretKind> kinds{
        SecretKind::apiKey,     SecretKind::jwt,  SecretKind::privateKey, SecretKind::envValue,    SecretKind::email,
        SecretKind::creditCard, SecretKind::iban, SecretKind::phone,      SecretKind::highEntropy,
    };
    return kinds;
}

QString foldConfusables(const QString& text)
{
    const bool ascii = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
    if (ascii) {
        return text;
    }
    const GraphemeText characters(text);
    QString folded;
    folded.reserve(text.size());
    for (qsizetype i = 0; i < characters.size(); ++i) {
        const auto replacement = confusables().constFind(characters.firstScalar(i));
        if (characters.isSingleScalar(i) && replacement != confusables().constEnd()) {
            folded += *replacement;
        } else {
            folded += characters.at(i);
        }
    }
    return folded;
}

std::vector<SecretMatch> detect(const QString& text, const std::set<SecretKind>& kinds)
{
    const QString folded = foldConfusables(text);
    if (folded == text) {
        return detectFolded(GraphemeText(text), kinds);
    }
    const GraphemeText input(text);
    const GraphemeText foldedCharacters(folded);
    if (input.size() != foldedCharacters.size()) {
        return detectFolded(input, kinds);
    }
    // Positions carry over character for character; the texts keep the folded letters.
    return detectFolded(foldedCharacters, kinds);
}

std::vector<SecretMatch> resolve(std::vector<SecretMatch> matches)
{
    const auto priority = [](SecretKind kind) {
        switch (kind) {
        case SecretKind::privateKey:
            return 9;
        case SecretKind::apiKey:
            return 8;
        case SecretKind::jwt:
            return 7;
        case SecretKind::creditCard:
        case SecretKind::iban:
            return 6;
        case SecretKind::envValue:
            return 5;
        case SecretKind::email:
            return 4;
        case SecretKind::phone:
            return 3;
        case SecretKind::highEntropy:
            return 1;
        case SecretKind::secureField:
        case SecretKind::manual:
            return 0;
        }
        return 0;
    };
    std::stable_sort(matches.begin(), matches.end(), [&](const SecretMatch& a, const SecretMatch& b) {
        if (priority(a.kind) != priority(b.kind)) {
            return priority(a.kind) > priority(b.kind);
        }
        return a.confidence > b.confidence;
    });
    std::vector<SecretMatch> kept;
    for (const SecretMatch& match : matches) {
        const auto into = std::find_if(kept.begin(), kept.end(), [&](const SecretMatch& existing) {
            return overlaps({existing.rangeStart, existing.rangeEnd}, {match.rangeStart, match.rangeEnd});
        });
        if (into == kept.end()) {
            kept.push_back(match);
            continue;
        }
        into->rangeStart = std::min(into->rangeStart, match.rangeStart);
        into->rangeEnd = std::max(into->rangeEnd, match.rangeEnd);
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const SecretMatch& a, const SecretMatch& b) { return a.rangeStart < b.rangeStart; });
    return kept;
}

} // namespace SecretDetector

} // namespace vorlen
