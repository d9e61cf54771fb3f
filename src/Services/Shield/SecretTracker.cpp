#include "Services/Shield/SecretScanner.h"

#include "Platform/Text/GraphemeText.h"
#include "Services/Shield/SecretDetector.h"

#include <algorithm>
#include <cmath>

namespace vorlen {

namespace SecretScanner {

namespace {

struct Track {
    SecretKind kind = SecretKind::apiKey;
    std::optional<QString> label;
    QString text;
    QString bestText;
    QString fingerprint;
    double confidence = 0;
    std::vector<RedactionKey> keys;
    double start = 0;
    QRectF lastRect;
    std::optional<size_t> firstMissed;
    int missed = 0;
    std::optional<double> end;
};

struct Candidate {
    size_t track = 0;
    size_t sighting = 0;
    double score = 0;
};

qsizetype length(const QString& text)
{
    return GraphemeText(text).size();
}

double centreDistance(const QRectF& a, const QRectF& b)
{
    const QPointF d = a.center() - b.center();
    return std::hypot(d.x(), d.y());
}

std::optional<double> score(const Track& track, const SecretSighting& sighting)
{
    const double iou = Redaction::iou(track.lastRect, sighting.rect);
    const double nearness = 1.0 / (10.0 * centreDistance(track.lastRect, sighting.rect) + 1.0);
    if (sighting.fingerprint == track.fingerprint) {
        return iou + 3 + nearness;
    }
    if (sighting.kind != track.kind) {
        return std::nullopt;
    }
    const qsizetype seen = length(sighting.text);
    if (seen >= 16 && seen < length(track.bestText) &&
        (track.bestText.startsWith(sighting.text) || track.bestText.endsWith(sighting.text))) {
        return iou + 2 + nearness;
    }
    if (iou <= 0.05) {
        const QRectF& a = track.lastRect;
        const QRectF& b = sighting.rect;
        const double overlap = std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top());
        const bool sameRow = overlap > 0.5 * std::min(a.height(), b.height()) && std::abs(a.left() - b.left()) < 0.05;
        if (!sameRow) {
            return std::nullopt;
        }
    }
    const QString& shorter = seen <= length(track.text) ? sighting.text : track.text;
    const bool prefix =
        length(shorter) >= 8 && (sighting.text.startsWith(track.text) || track.text.startsWith(sighting.text));
    const double sim = similarity(sighting.text, track.text);
    if (prefix || sim >= 0.75) {
        return iou + 1 + sim;
    }
    return std::nullopt;
}

void update(Track& track, const SecretSighting& sighting, double time, double changeStart,
            const std::vector<ScannedFrame>& frames)
{
    QRectF rect = sighting.rect;
    if (length(sighting.text) < length(track.bestText) && track.lastRect.width() > 1.02 * sighting.rect.width()) {
        const bool anchorRight = track.bestText.endsWith(sighting.text) && !track.bestText.startsWith(sighting.text);
        const double dx =
            anchorRight ? sighting.rect.right() - track.lastRect.right() : sighting.rect.left() - track.lastRect.left();
        const double dy = sighting.rect.top() - track.lastRect.top();
        const QRectF moved = track.lastRect.translated(dx, dy);
        rect = sighting.rect.united(QRectF(moved.left(), sighting.rect.top(), moved.width(), sighting.rect.height()));
    }
    const double reference = track.firstMissed ? frames[*track.firstMissed].changeStart : changeStart;
    if (Redaction::iou(track.lastRect, rect) >= 0.9) {
        RedactionKey& last = track.keys.back();
        const QRectF grown = last.rect.rect().united(rect);
        last.rect = CGRectCodable(grown);
        if (track.missed > 0 || time - last.t > 1.0) {
            track.keys.push_back(RedactionKey{time, CGRectCodable(grown)});
        }
    } else {
        const double h = reference - 0.001;
        if ((track.keys.empty() && h > -1) || (!track.keys.empty() && track.keys.back().t < h)) {
            track.keys.push_back(RedactionKey{h, CGRectCodable(track.lastRect)});
        }
        track.keys.push_back(RedactionKey{time, CGRectCodable(rect)});
    }
    track.text = sighting.text;
    if (length(sighting.text) > length(track.bestText)) {
        track.bestText = sighting.text;
        track.fingerprint = sighting.fingerprint;
    }
    track.confidence = std::max(track.confidence, sighting.confidence);
    if (!track.label) {
        track.label = sighting.label;
    }
    track.lastRect = rect;
    track.missed = 0;
    track.firstMissed.reset();
}

} // namespace

double similarity(const QString& a, const QString& b)
{
    const GraphemeText first(a);
    const GraphemeText second(b);
    if (first.isEmpty()) {
        return second.isEmpty() ? 1 : 0;
    }
    if (second.isEmpty()) {
        return 0;
    }
    std::vector<QString> x;
    std::vector<QString> y;
    for (qsizetype i = 0; i < first.size(); ++i) {
        x.push_back(first.at(i));
    }
    for (qsizetype i = 0; i < second.size(); ++i) {
        y.push_back(second.at(i));
    }
    std::vector<size_t> previous(y.size() + 1);
    std::vector<size_t> current(y.size() + 1);
    for (size_t j = 0; j <= y.size(); ++j) {
        previous[j] = j;
    }
    for (size_t i = 1; i <= x.size(); ++i) {
        current[0] = i;
        for (size_t j = 1; j <= y.size(); ++j) {
            const size_t replace = previous[j - 1] + (x[i - 1] == y[j - 1] ? 0 : 1);
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, replace});
        }
        std::swap(previous, current);
    }
    return 1.0 - static_cast<double>(previous[y.size()]) / static_cast<double>(std::max(x.size(), y.size()));
}

std::vector<Redaction> track(const std::vector<ScannedFrame>& frames, double start, double end, double frameDuration,
                             int maxMissed)
{
    std::vector<Track> open;
    std::vector<Track> closed;
    for (size_t i = 0; i < frames.size(); ++i) {
        const ScannedFrame& frame = frames[i];
        const std::vector<SecretSighting>& seen = frame.sightings;
        std::vector<Candidate> candidates;
        for (size_t t = 0; t < open.size(); ++t) {
            for (size_t s = 0; s < seen.size(); ++s) {
                if (const std::optional<double> value = score(open[t], seen[s])) {
                    candidates.push_back({t, s, *value});
                }
            }
        }
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
        std::vector<bool> trackTaken(open.size(), false);
        std::vector<bool> sightingTaken(seen.size(), false);
        for (const Candidate& candidate : candidates) {
            if (trackTaken[candidate.track] || sightingTaken[candidate.sighting]) {
                continue;
            }
            trackTaken[candidate.track] = true;
            sightingTaken[candidate.sighting] = true;
            update(open[candidate.track], seen[candidate.sighting], frame.time, frame.changeStart, frames);
        }
        std::vector<Track> stillOpen;
        for (size_t t = 0; t < open.size(); ++t) {
            Track& tracked = open[t];
            if (!trackTaken[t]) {
                ++tracked.missed;
                if (!tracked.firstMissed) {
                    tracked.firstMissed = i;
                }
                if (tracked.missed > maxMissed) {
                    tracked.end = frames[*tracked.firstMissed].time;
                    closed.push_back(std::move(tracked));
                    continue;
                }
            }
            stillOpen.push_back(std::move(tracked));
        }
        open = std::move(stillOpen);
        for (size_t s = 0; s < seen.size(); ++s) {
            if (sightingTaken[s]) {
                continue;
            }
            const SecretSighting& sighting = seen[s];
            const double begin = std::max((i == 0 ? start : frame.changeStart) - frameDuration, start);
            Track opened;
            opened.kind = sighting.kind;
            opened.label = sighting.label;
            opened.fingerprint = sighting.fingerprint;
            opened.confidence = sighting.confidence;
            opened.text = sighting.text;
            opened.bestText = sighting.text;
            opened.start = begin;
            opened.keys = {RedactionKey{begin, CGRectCodable(sighting.rect)}};
            opened.lastRect = sighting.rect;
            open.push_back(std::move(opened));
        }
    }
    for (Track& tracked : open) {
        tracked.end = tracked.firstMissed ? frames[*tracked.firstMissed].time : end;
        closed.push_back(std::move(tracked));
    }
    std::stable_sort(closed.begin(), closed.end(), [](const Track& a, const Track& b) { return a.start < b.start; });
    std::vector<Track> joined;
    for (Track& tracked : closed) {
        Track* into = nullptr;
        for (auto entry = joined.rbegin(); entry != joined.rend(); ++entry) {
            if (entry->fingerprint != tracked.fingerprint) {
                continue;
            }
            const double gap = tracked.start - entry->end.value_or(tracked.start);
            const double measured = entry->end ? gap : tracked.start;
            if (measured >= -0.1 && measured <= 0.5) {
                into = &*entry;
                break;
            }
        }
        if (!into) {
            joined.push_back(std::move(tracked));
            continue;
        }
        into->keys.insert(into->keys.end(), tracked.keys.begin(), tracked.keys.end());
        std::stable_sort(into->keys.begin(), into->keys.end(),
                         [](const RedactionKey& a, const RedactionKey& b) { return a.t < b.t; });
        into->end = std::max(into->end.value_or(0), tracked.end.value_or(0));
        into->confidence = std::max(into->confidence, tracked.confidence);
    }
    std::vector<Redaction> redactions;
    for (const Track& tracked : joined) {
        Redaction redaction(tracked.kind, SecretDetector::mask(tracked.bestText, tracked.kind), tracked.fingerprint,
                            tracked.start, std::min(tracked.end.value_or(end) + frameDuration, end), tracked.keys);
        redaction.label = tracked.label;
        redaction.confidence = tracked.confidence;
        redactions.push_back(std::move(redaction));
    }
    return redactions;
}

} // namespace SecretScanner

} // namespace vorlen
