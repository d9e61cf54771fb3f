#include "Services/Captions/SubtitleFiles.h"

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

bool isHorizontalSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

QString trimmedHorizontally(const QString& text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && isHorizontalSpace(text[from])) {
        ++from;
    }
    while (to > from && isHorizontalSpace(text[to - 1])) {
        --to;
    }
    return text.mid(from, to - from);
}

bool isBlank(const QString& line)
{
    return trimmedHorizontally(line).isEmpty();
}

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
        if (!isBlank(line)) {
            kept.append(line);
        }
    }
    return kept.join(QLatin1Char('\n'));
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

QString SubtitleFiles::srt(const std::vector<CaptionSegment>& segments, const Project& project)
{
    const std::vector<PlacedClip> placed = project.placedClips();
    QStringList lines;
    std::int64_t number = 1;
    for (const CaptionSegment& segment : segments) {
        for (const TimeRange& range : timelineRanges(placed, segment.start, segment.end, RecordingSource{})) {
            lines.append(QString::number(number));
            lines.append(cueLine(range, QLatin1Char(',')));
            lines.append(cueText(segment.text));
            lines.append(QString());
            ++number;
        }
    }
    return lines.join(QLatin1Char('\n'));
}

QString SubtitleFiles::vtt(const std::vector<CaptionSegment>& segments, const Project& project)
{
    const std::vector<PlacedClip> placed = project.placedClips();
    QStringList lines{QStringLiteral("WEBVTT"), QString()};
    for (const CaptionSegment& segment : segments) {
        for (const TimeRange& range : timelineRanges(placed, segment.start, segment.end, RecordingSource{})) {
            lines.append(cueLine(range, QLatin1Char('.')));
            lines.append(cueText(segment.text));
            lines.append(QString());
        }
    }
    return lines.join(QLatin1Char('\n'));
}

QString SubtitleFiles::plainText(const std::vector<CaptionSegment>& segments)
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
        if (!start || !end) {
            continue;
        }
        const QString cue = trimmedHorizontally(lines.mid(timing + 1).join(QLatin1Char(' ')));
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
    QString stampText = trimmedHorizontally(text);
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
