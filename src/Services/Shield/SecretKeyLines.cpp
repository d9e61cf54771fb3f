#include "Services/Shield/SecretDetector.h"

#include "Platform/Text/GraphemeText.h"
#include "Platform/Text/TextPattern.h"

#include <algorithm>

namespace vorlen {

namespace SecretDetector {

namespace {

// The marker words without their dashes, which recognition often loses or misreads.
const TextPattern& beginMarker()
{
    static const TextPattern pattern(QStringLiteral(R"(BEG[I1lT]N ?(?:[A-Z0-9]+ )*PR[I1lT]VATE KEY)"));
    return pattern;
}

const TextPattern& endMarker()
{
    static const TextPattern pattern(QStringLiteral(R"(END ?(?:[A-Z0-9]+ )*PR[I1lT]VATE KEY)"));
    return pattern;
}

// PEM and OpenPGP armour headers ("Proc-Type: 4,ENCRYPTED", "DEK-Info: …", "Comment: …").
const TextPattern& armourHeader()
{
    static const TextPattern pattern(QStringLiteral(R"(^[A-Za-z][A-Za-z\-]{1,30}: \S)"));
    return pattern;
}

bool isBase64(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'+' || c == u'/' ||
           c == u'=';
}

// Where a marker's key text starts: at the dashes before its first word, also when they were read as a piece of
// their own ("---- BEGIN"), but not at stray pieces the dashes were misread as ("eee END"); a marker read with
// look-alike letters starts the line.
qsizetype markerStart(const QString& text, QStringView word)
{
    qsizetype start = std::max<qsizetype>(text.indexOf(word), 0);
    while (start > 0 && text.at(start - 1) != u' ') {
        --start;
    }
    if (start >= 2) {
        qsizetype previous = start - 1;
        while (previous > 0 && text.at(previous - 1) != u' ') {
            --previous;
        }
        const QString piece = text.mid(previous, start - 1 - previous);
        if (piece.contains(u'-') && piece.size() <= 8) {
            start = previous;
        }
    }
    const std::optional<std::pair<qsizetype, qsizetype>> range = GraphemeText(text).characterRange(start, text.size());
    return range ? range->first : 0;
}

} // namespace

KeyLineRole keyLineRole(const QString& text)
{
    const QString line = foldConfusables(text).trimmed();
    const bool begin = beginMarker().find(line).has_value();
    if (begin || endMarker().find(line)) {
        return {begin ? KeyLine::begin : KeyLine::end, markerStart(text, begin ? u"BEG" : u"END"), false};
    }
    if (armourHeader().find(line)) {
        return {KeyLine::header, 0, false};
    }
    QString compact = line;
    compact.remove(u' ');
    // Recognition misreads a letter here and there ("]" for "j"): one stray sign in every 16 is allowed.
    const auto stray = std::count_if(compact.begin(), compact.end(), [](QChar c) { return !isBase64(c); });
    // Key material is one unbroken run per line; recognition cuts it in a place or two, where prose has a space
    // every few letters.
    const auto spaces = line.count(u' ');
    if (compact.size() < 4 || stray > compact.size() / 16 || spaces > compact.size() / 16 || !looksRandom(compact) ||
        looksLikeDigest(compact)) {
        return {};
    }
    // Base64 of random bytes uses most of its 64 signs; identifiers, hex digests and words do not.
    constexpr double kKeyEntropy = 4.3;
    return {KeyLine::body, 0, compact.size() >= 40 && shannonEntropy(compact) >= kKeyEntropy};
}

} // namespace SecretDetector

} // namespace vorlen
