#include "Agent/Framework/AgentEdits.h"

#include "Core/Document/Project.h"

#include <QSet>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vorlen {

namespace {

// Ranges at or under this are no cut; splits this close to the timeline's ends are not made.
constexpr double kSmallestCut = 0.001;
// Timed items shorter than this after a re-time go; In and Out closer than this after a cut are cleared.
constexpr double kShortestItem = 0.05;
// Guards the divisor of the re-time scale and gives the old end its tolerance.
constexpr double kTiny = 1e-9;
constexpr double kSlowestSpeed = 0.05;
// Lengths divide by at least this speed, as Clip::timelineDuration() does.
constexpr double kLeastDivisorSpeed = 0.01;
// The tail shift of a trim starts this far before the clip's end, so items at the end itself move too.
constexpr double kTailShiftLead = 1e-6;
constexpr double kShortestPiece = 0.005;

bool allFinite(std::initializer_list<double> values)
{
    return std::all_of(values.begin(), values.end(), [](double value) { return std::isfinite(value); });
}

// Keeps the items for which `keep` answers true, in order.
template <class Item, class Keep> void keepIf(std::vector<Item>& items, const Keep& keep)
{
    std::erase_if(items, [&](const Item& item) { return !keep(item); });
}

QStringList wordsOf(const QString& text)
{
    QStringList words;
    QString word;
    for (const QChar character : text) {
        if (character.isSpace()) {
            if (!word.isEmpty()) {
                words.push_back(std::exchange(word, QString()));
            }
        } else {
            word += character;
        }
    }
    if (!word.isEmpty()) {
        words.push_back(word);
    }
    return words;
}

CaptionSegment segmentOver(const SourcePiece& piece, const QStringList& words)
{
    return CaptionSegment(piece.start, piece.end, words.join(QLatin1Char(' ')),
                          evenWords(words, piece.start, piece.end));
}

} // namespace

double agentCut(Project& project, double start, double end)
{
    const double before = project.duration();
    const double from = std::isnan(start) ? 0.0 : std::max(start, 0.0);
    const double to = std::min(end, before);
    // Written so that a NaN end fails too.
    if (!(to - from > kSmallestCut)) {
        return 0;
    }
    const std::optional<double> in = project.inPoint;
    const std::optional<double> out = project.outPoint;
    if (to < before - kSmallestCut) {
        (void)project.split(to);
    }
    if (from > kSmallestCut) {
        (void)project.split(from);
    }
    QSet<QUuid> inside;
    for (const PlacedClip& p : project.placedClips()) {
        const double middle = (p.start + p.end) / 2;
        if (from < middle && middle < to) {
            inside.insert(p.clip.id);
        }
    }
    if (inside.isEmpty()) {
        return 0;
    }
    project.deleteClips(inside, true);
    if (in && from <= *in && *in < to) {
        project.inPoint = from;
    }
    if (out && from < *out && *out < to) {
        project.outPoint = from;
    }
    if (project.inPoint && project.outPoint && *project.outPoint - *project.inPoint < kShortestItem) {
        project.inPoint.reset();
        project.outPoint.reset();
    }
    return before - project.duration();
}

void agentRetime(Project& project, double clipStart, double oldEnd, double newEnd)
{
    if (!allFinite({clipStart, oldEnd, newEnd})) {
        return;
    }
    const double scale = (newEnd - clipStart) / std::max(kTiny, oldEnd - clipStart);
    const auto map = [&](double t) {
        if (t <= clipStart) {
            return t;
        }
        if (t >= oldEnd - kTiny) {
            return t + (newEnd - oldEnd);
        }
        return clipStart + scale * (t - clipStart);
    };
    const auto mapSpan = [&](auto& item) {
        item.start = map(item.start);
        item.end = map(item.end);
    };
    std::for_each(project.zooms.begin(), project.zooms.end(), mapSpan);
    for (Overlay& overlay : project.overlays) {
        if (!overlay.isMask()) {
            mapSpan(overlay);
        }
    }
    std::for_each(project.scenes.begin(), project.scenes.end(), mapSpan);
    for (Marker& marker : project.markers) {
        const double time = map(marker.time);
        marker.duration = std::max(0.0, map(marker.time + marker.duration) - time);
        marker.time = time;
    }
    if (project.inPoint) {
        project.inPoint = map(*project.inPoint);
    }
    if (project.outPoint) {
        project.outPoint = map(*project.outPoint);
    }
    const auto longEnough = [](const auto& item) { return item.end - item.start >= kShortestItem; };
    keepIf(project.zooms, longEnough);
    keepIf(project.overlays, [&](const Overlay& overlay) { return overlay.isMask() || longEnough(overlay); });
    keepIf(project.scenes, longEnough);
    project.syncRedactionTimes();
}

void agentSetSpeed(Project& project, double speed, std::int64_t clipIndex)
{
    if (!std::isfinite(speed) || clipIndex < 0 || clipIndex >= static_cast<std::int64_t>(project.clips.size())) {
        return;
    }
    const PlacedClip before = project.placedClips()[static_cast<std::size_t>(clipIndex)];
    Clip& clip = project.clips[static_cast<std::size_t>(clipIndex)];
    clip.speed = std::max(speed, kSlowestSpeed);
    agentRetime(project, before.start, before.end, before.start + clip.timelineDuration());
}

void agentTrimClip(Project& project, std::int64_t index, double sourceStart, double sourceEnd)
{
    if (!allFinite({sourceStart, sourceEnd}) || index < 0 || index >= static_cast<std::int64_t>(project.clips.size())) {
        return;
    }
    const auto position = static_cast<std::size_t>(index);
    const PlacedClip before = project.placedClips()[position];
    const double speed = std::max(before.clip.speed, kLeastDivisorSpeed);

    const double headCut = (sourceStart - before.clip.sourceStart) / speed;
    if (headCut > 0) {
        project.removeTimelineRange(before.start, before.start + headCut, headCut);
    } else if (headCut < 0) {
        project.shiftTimeline(before.start, -headCut);
    }
    project.clips[position].sourceStart = sourceStart;

    const double end = before.end - headCut;
    const double tailCut = (before.clip.sourceEnd - sourceEnd) / speed;
    if (tailCut > 0) {
        project.removeTimelineRange(end - tailCut, end, tailCut);
    } else if (tailCut < 0) {
        project.shiftTimeline(end - kTailShiftLead, -tailCut);
    }
    project.clips[position].sourceEnd = sourceEnd;
}

std::vector<SourcePiece> agentSourcePieces(const Project& project, double start, double end)
{
    std::vector<SourcePiece> pieces;
    const double span = std::max(kTiny, end - start);
    for (const PlacedClip& p : project.placedClips()) {
        if (!isRecording(p.clip.source) || p.clip.freezeDuration) {
            continue;
        }
        const double a = std::max(p.start, start);
        const double b = std::min(p.end, end);
        // Written so that NaN bounds skip the clip.
        if (!(b - a > kShortestPiece)) {
            continue;
        }
        pieces.push_back(SourcePiece{p.clip.sourceStart + (a - p.start) * p.clip.speed,
                                     p.clip.sourceStart + (b - p.start) * p.clip.speed, (a - start) / span,
                                     (b - start) / span});
    }
    return pieces;
}

std::vector<CaptionSegment> agentCaptionSegments(const Project& project, const QString& text, double start, double end)
{
    const std::vector<SourcePiece> pieces = agentSourcePieces(project, start, end);
    const QStringList words = wordsOf(text);
    if (pieces.empty() || words.isEmpty()) {
        return {};
    }
    if (pieces.size() == 1) {
        return {segmentOver(pieces.front(), words)};
    }
    std::vector<QStringList> wordsOfPiece(pieces.size());
    const auto count = static_cast<double>(words.size());
    for (qsizetype i = 0; i < words.size(); ++i) {
        const double position = (static_cast<double>(i) + 0.5) / count;
        std::optional<std::size_t> chosen;
        for (std::size_t k = 0; k < pieces.size() && !chosen; ++k) {
            if (pieces[k].f0 <= position && position < pieces[k].f1) {
                chosen = k;
            }
        }
        if (!chosen) {
            // In a gap (a freeze frame, imported media): the piece starting nearest, the earlier on a tie.
            std::size_t nearest = 0;
            for (std::size_t k = 1; k < pieces.size(); ++k) {
                if (std::abs(pieces[k].f0 - position) < std::abs(pieces[nearest].f0 - position)) {
                    nearest = k;
                }
            }
            chosen = nearest;
        }
        wordsOfPiece[*chosen].push_back(words[i]);
    }
    std::vector<CaptionSegment> segments;
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        if (!wordsOfPiece[k].isEmpty()) {
            segments.push_back(segmentOver(pieces[k], wordsOfPiece[k]));
        }
    }
    return segments;
}

std::vector<CaptionWord> evenWords(const QStringList& words, double start, double end)
{
    std::vector<CaptionWord> spread;
    spread.reserve(static_cast<std::size_t>(words.size()));
    const double step = (end - start) / static_cast<double>(std::max<qsizetype>(words.size(), 1));
    for (qsizetype i = 0; i < words.size(); ++i) {
        const auto index = static_cast<double>(i);
        spread.push_back(CaptionWord{start + index * step, start + (index + 1) * step, words[i]});
    }
    return spread;
}

std::vector<TimeRange> agentSpeechRanges(const Project& project, const std::optional<Waveform>& waveform)
{
    if (!waveform) {
        return {};
    }
    return speechTimelineRanges(project, *waveform);
}

} // namespace vorlen
