#include "Services/Captions/SubtitleFiles.h"

#include "Base/SpacesAndTabs.h"
#include "Core/Document/PlacedClip.h"

#include <QStringList>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <system_error>

namespace vorlen {

namespace {

// About 285 000 years; keeps the rounding inside 64 bits.
constexpr double kMaxStampMilliseconds = 9e15;

// A blank line inside a cue would end it for every reader, and the rest of the text would be lost.
QString cueText(const QString& text)
{
    if (!text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r'))) {
        return text;
    }
    QString unified = text;
    unified.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    unified.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList kept;
    for (const QString& line : unified.split(QLatin1Char('\n'))) {
        if (!isSpacesAndTabs(line)) {
            kept.append(line);
        }
    }
    return kept.join(QLatin1Char('\n'));
}

// A stretch of one caption line shown as one cue, in recording seconds.
struct CuePiece {
    double start = 0;
    double end = 0;
    QString text;
};

// The line in consecutive groups of `wordsPerLine` words (at least 1), as the video shows it: each group from its
// first word's start (the line's start for the first) to the next group's first word (the line's end for the
// last). Times come from the line's words when they match its text word for word in number, else the text's
// words are spread evenly over the line. A text holding line breaks was laid out by hand and stays one cue.
// Every word is written: a group starting no later than the one before is written with it.
std::vector<CuePiece> cuePieces(const CaptionSegment& segment, std::int64_t wordsPerLine)
{
    const QString text = cueText(segment.text);
    const auto perCue = static_cast<qsizetype>(std::clamp<std::int64_t>(wordsPerLine, 1, 1 << 20));
    const QStringList pieces = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (pieces.size() <= perCue || text.contains(QLatin1Char('\n'))) {
        return {{segment.start, segment.end, text}};
    }
    const bool timedByWords = segment.words.size() == static_cast<std::size_t>(pieces.size());
    const double step = (segment.end - segment.start) / double(pieces.size());
    const auto wordStart = [&](qsizetype index) {
        const double start =
            timedByWords ? segment.words[static_cast<std::size_t>(index)].start : segment.start + double(index) * step;
        return std::clamp(start, std::min(segment.start, segment.end), std::max(segment.start, segment.end));
    };
    std::vector<CuePiece> cues;
    for (qsizetype first = 0; first < pieces.size(); first += perCue) {
        const QString words = pieces.mid(first, std::min(perCue, pieces.size() - first)).join(QLatin1Char(' '));
        const double start = cues.empty() ? segment.start : wordStart(first);
        // A group that would get no time of its own (its words start with the previous group's) joins that cue
        // rather than vanish from the file.
        if (!cues.empty() && start <= cues.back().start) {
            cues.back().text += QLatin1Char(' ') + words;
            continue;
        }
        if (!cues.empty()) {
            cues.back().end = start;
        }
        cues.push_back({start, segment.end, words});
    }
    return cues;
}

QString cueLine(const TimeRange& range, QChar separator)
{
    return SubtitleFiles::stamp(range.lower, separator) + QStringLiteral(" --> ") +
           SubtitleFiles::stamp(range.upper, separator);
}

// The field as a C-locale decimal number, whatever the process locale; nothing when it does not read in full or
// overflows.
std::optional<double> numberField(const QString& field, bool* isOutOfRange)
{
    std::string bytes = field.toStdString();
    const char* first = bytes.data();
    const char* last = first + bytes.size();
    if (first != last && *first == '+' && last - first > 1 && first[1] != '-') {
        ++first;
    }
    double value = 0;
    const std::from_chars_result result = std::from_chars(first, last, value);
    if (result.ec == std::errc::result_out_of_range) {
        *isOutOfRange = true;
        return std::nullopt;
    }
    if (result.ec != std::errc() || result.ptr != last) {
        return std::nullopt;
    }
    return value;
}

} // namespace

QString SubtitleFiles::stamp(double seconds, QChar separator)
{
    double milliseconds = std::round(seconds * 1000.0);
    if (!(milliseconds > 0)) {
        milliseconds = 0;
    }
    const auto total = static_cast<std::int64_t>(std::min(milliseconds, kMaxStampMilliseconds));
    const std::int64_t hours = total / 3'600'000;
    const std::int64_t minutes = (total / 60'000) % 60;
    const std::int64_t wholeSeconds = (total / 1000) % 60;
    const std::int64_t millis = total % 1000;
    return QString::asprintf("%02lld:%02lld:%02lld", static_cast<long long>(hours), static_cast<long long>(minutes),
                             static_cast<long long>(wholeSeconds)) +
           separator + QString::asprintf("%03lld", static_cast<long long>(millis));
}

QString SubtitleFiles::srt(const CaptionSegmentList& segments, const Project& project)
{
    const std::vector<PlacedClip> placed = project.placedClips();
    QStringList lines;
    std::int64_t number = 1;
    for (const CaptionSegment& segment : segments) {
        for (const CuePiece& piece : cuePieces(segment, project.captions.maxWordsPerLine)) {
            for (const TimeRange& range : timelineRanges(placed, piece.start, piece.end, RecordingSource{})) {
                lines.append(QString::number(number));
                lines.append(cueLine(range, QLatin1Char(',')));
                lines.append(piece.text);
                lines.append(QString());
                ++number;
            }
        }
    }
    return lines.join(QLatin1Char('\n'));
}

QString SubtitleFiles::vtt(const CaptionSegmentList& segments, const Project& project)
{
    const std::vector<PlacedClip> placed = project.placedClips();
    QStringList lines{QStringLiteral("WEBVTT"), QString()};
    for (const CaptionSegment& segment : segments) {
        for (const CuePiece& piece : cuePieces(segment, project.captions.maxWordsPerLine)) {
            for (const TimeRange& range : timelineRanges(placed, piece.start, piece.end, RecordingSource{})) {
                lines.append(cueLine(range, QLatin1Char('.')));
                lines.append(piece.text);
                lines.append(QString());
            }
        }
    }
    return lines.join(QLatin1Char('\n'));
}

QString SubtitleFiles::plainText(const CaptionSegmentList& segments)
{
    QStringList texts;
    texts.reserve(static_cast<qsizetype>(segments.size()));
    for (const CaptionSegment& segment : segments) {
        texts.append(segment.text);
    }
    return texts.join(QLatin1Char('\n'));
}

std::vector<CaptionSegment> SubtitleFiles::parse(const QString& text)
{
    QString unified = text;
    unified.remove(QLatin1Char('\r'));
    std::vector<CaptionSegment> segments;
    for (const QString& block : unified.split(QStringLiteral("\n\n"))) {
        const QStringList lines = block.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        qsizetype timing = 0;
        while (timing < lines.size() && !lines[timing].contains(QStringLiteral("-->"))) {
            ++timing;
        }
        if (timing == lines.size()) {
            continue;
        }
        const QStringList stamps = lines[timing].split(QStringLiteral("-->"));
        if (stamps.size() != 2) {
            continue;
        }
        const std::optional<double> start = parseStamp(stamps[0]);
        const std::optional<double> end = parseStamp(stamps[1]);
        // Two finite stamps can still be too far apart for a double (-1e308 --> 1e308): the words' times would
        // come out infinite or NaN.
        if (!start || !end || !std::isfinite(*end - *start)) {
            continue;
        }
        const QString cue = trimSpacesAndTabs(lines.mid(timing + 1).join(QLatin1Char(' ')));
        if (cue.isEmpty()) {
            continue;
        }
        const QStringList wordTexts = cue.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const double step = (*end - *start) / double(std::max<qsizetype>(wordTexts.size(), 1));
        std::vector<CaptionWord> words;
        words.reserve(static_cast<std::size_t>(wordTexts.size()));
        for (qsizetype k = 0; k < wordTexts.size(); ++k) {
            words.push_back(CaptionWord{*start + double(k) * step, *start + double(k + 1) * step, wordTexts[k]});
        }
        segments.emplace_back(*start, *end, cue, std::move(words));
    }
    return segments;
}

std::optional<double> SubtitleFiles::parseStamp(const QString& text)
{
    QString stampText = trimSpacesAndTabs(text);
    const qsizetype space = stampText.indexOf(QLatin1Char(' '));
    if (space >= 0) {
        stampText.truncate(space);
    }
    stampText.replace(QLatin1Char(','), QLatin1Char('.'));
    const QStringList fields = stampText.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (fields.size() < 2) {
        return std::nullopt;
    }
    double value = 0;
    for (const QString& field : fields) {
        bool isOutOfRange = false;
        const std::optional<double> number = numberField(field, &isOutOfRange);
        if (isOutOfRange) {
            return std::nullopt;
        }
        value = value * 60 + number.value_or(0);
    }
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

} // namespace vorlen
