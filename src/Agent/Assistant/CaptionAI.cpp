#include "Agent/Assistant/CaptionAI.h"

#include "Base/SpacesAndTabs.h"

#include <QStringList>

#include <algorithm>

namespace vorlen::CaptionAI {

namespace {

std::optional<std::int64_t> captionAIInteger(const QString& text)
{
    if (text.isEmpty()) {
        return std::nullopt;
    }
    const qsizetype digitsFrom = (text.at(0) == QLatin1Char('+') || text.at(0) == QLatin1Char('-')) ? 1 : 0;
    if (digitsFrom == text.size()) {
        return std::nullopt;
    }
    for (qsizetype i = digitsFrom; i < text.size(); ++i) {
        if (text.at(i) < QLatin1Char('0') || text.at(i) > QLatin1Char('9')) {
            return std::nullopt;
        }
    }
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    return ok ? std::optional<std::int64_t>(value) : std::nullopt;
}

} // namespace

QString systemText(const QString& instruction)
{
    return QStringLiteral("You edit video captions. ") + instruction + QLatin1Char('\n') +
           QStringLiteral("Return exactly the same number of lines, each as \"<number>\\t<text>\", no commentary.") +
           QLatin1Char('\n') + QStringLiteral("Keep each line short enough to be read in its original duration.");
}

QString userText(const std::vector<CaptionSegment>& batch)
{
    QStringList lines;
    for (std::size_t i = 0; i < batch.size(); ++i) {
        QString text = batch[i].text;
        text.replace(QLatin1String("\r\n"), QLatin1String(" "));
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        text.replace(QLatin1Char('\r'), QLatin1Char(' '));
        lines.append(QString::number(qulonglong(i + 1)) + QLatin1Char('\t') + text);
    }
    return lines.join(QLatin1Char('\n'));
}

std::map<std::int64_t, QString> readReply(const QString& reply)
{
    std::map<std::int64_t, QString> table;
    for (const QString& line : reply.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        qsizetype start = 0;
        while (start < line.size() && line.at(start) == QLatin1Char('\t')) {
            ++start;
        }
        const qsizetype tab = line.indexOf(QLatin1Char('\t'), start);
        if (start == line.size() || tab < 0 || tab + 1 == line.size()) {
            continue;
        }
        const std::optional<std::int64_t> number = captionAIInteger(trimSpacesAndTabs(line.mid(start, tab - start)));
        if (!number) {
            continue;
        }
        table[*number] = trimSpacesAndTabs(line.mid(tab + 1));
    }
    return table;
}

CaptionSegment withText(CaptionSegment segment, const QString& text)
{
    const QStringList pieces = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const double share = (segment.end - segment.start) / double(std::max<qsizetype>(pieces.size(), 1));
    segment.text = text;
    segment.words.clear();
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        segment.words.push_back(
            {segment.start + double(i) * share, segment.start + double(i + 1) * share, pieces.at(i)});
    }
    return segment;
}

QCoro::Task<Result<std::vector<CaptionSegment>, LLMClient::Failure>>
rewrite(std::vector<CaptionSegment> segments, QString instruction, LLMClient client, std::shared_ptr<TurnCancel> cancel)
{
    const QString system = systemText(instruction);
    for (std::size_t first = 0; first < segments.size(); first += kBatchSize) {
        const std::size_t count = std::min(kBatchSize, segments.size() - first);
        const std::vector<CaptionSegment> batch(segments.begin() + std::ptrdiff_t(first),
                                                segments.begin() + std::ptrdiff_t(first + count));
        Result<QString, LLMClient::Failure> reply = co_await client.text(system, userText(batch), cancel);
        if (!reply) {
            co_return reply.error();
        }
        const std::map<std::int64_t, QString> table = readReply(reply.value());
        for (std::size_t n = 1; n <= count; ++n) {
            const auto found = table.find(std::int64_t(n));
            if (found != table.end() && !found->second.isEmpty()) {
                segments[first + n - 1] = withText(segments[first + n - 1], found->second);
            }
        }
    }
    co_return segments;
}

} // namespace vorlen::CaptionAI
