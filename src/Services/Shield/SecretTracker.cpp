#include "Services/Shield/SecretTracker.h"

#include "Platform/Text/GraphemeText.h"
#include "Services/Shield/SecretDetector.h"
#include "Services/Shield/SecretScanner.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <deque>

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
    // The grey pixels of the secret where recognition last read it, and that place in the picture's pixels.
    cv::Mat patch;
    QRect patchBox;
};

constexpr qsizetype kShortestPart = 8;
// Normalised correlation at or above which a secret's pixels are still on the frame.
constexpr double kSamePixels = 0.9;
// A patch whose grey levels vary less than this is too plain to be found again.
constexpr double kMinPatchSpread = 4.0;
// Pictures of earlier frames, at least kRecentSpacing seconds apart, kept to find where a newly read secret first
// showed: recognition may have missed it on the reads before, or it was typed and did not read as a secret yet.
constexpr size_t kRecentPictures = 16;
constexpr double kRecentSpacing = 0.5;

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
    // A part of a secret being followed, whatever the detector made of it on its own: a token split by the
    // recognizer, or a JWT's tail read as random text.
    const qsizetype seen = length(sighting.text);
    if (seen >= kShortestPart && seen < length(track.bestText) &&
        (track.bestText.startsWith(sighting.text) || track.bestText.endsWith(sighting.text))) {
        return iou + 2 + nearness;
    }
    if (sighting.kind != track.kind) {
        return std::nullopt;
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

// Keys for the secret of `track` now at `rect` on the frame at `time`; `reference` is when the change that the
// frame shows began.
void place(Track& track, const QRectF& rect, double time, double reference)
{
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
    track.lastRect = rect;
    track.missed = 0;
    track.firstMissed.reset();
}

void update(Track& track, const SecretSighting& sighting, double time, double reference)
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
    place(track, rect, time, reference);
    track.text = sighting.text;
    if (length(sighting.text) > length(track.bestText)) {
        track.bestText = sighting.text;
        track.fingerprint = sighting.fingerprint;
    }
    track.confidence = std::max(track.confidence, sighting.confidence);
    if (!track.label) {
        track.label = sighting.label;
    }
}

QRect pixelBox(const QRectF& rect, const cv::Mat& picture)
{
    const QRectF pixels(rect.x() * picture.cols, rect.y() * picture.rows, rect.width() * picture.cols,
                        rect.height() * picture.rows);
    return pixels.toAlignedRect().intersected(QRect(0, 0, picture.cols, picture.rows));
}

cv::Rect cvRect(const QRect& box)
{
    return cv::Rect(box.x(), box.y(), box.width(), box.height());
}

// Keeps the pixels of the track's secret as `picture` shows them at its rectangle.
void remember(Track& track, const cv::Mat& picture)
{
    track.patch = cv::Mat();
    if (picture.empty()) {
        return;
    }
    const QRect box = pixelBox(track.lastRect, picture);
    if (box.width() < 4 || box.height() < 4) {
        return;
    }
    cv::Scalar mean;
    cv::Scalar spread;
    cv::meanStdDev(picture(cvRect(box)), mean, spread);
    if (spread[0] < kMinPatchSpread) {
        return;
    }
    track.patch = picture(cvRect(box)).clone();
    track.patchBox = box;
}

// Whether the track's remembered pixels are on `picture` where they were remembered.
bool findInPlace(const Track& track, const cv::Mat& picture)
{
    if (track.patch.empty() || picture.empty() || picture.cols <= track.patchBox.right() ||
        picture.rows <= track.patchBox.bottom()) {
        return false;
    }
    cv::Mat score;
    cv::matchTemplate(picture(cvRect(track.patchBox)), track.patch, score, cv::TM_CCOEFF_NORMED);
    return score.at<float>(0, 0) >= kSamePixels;
}

// Whether the start of the track's secret (its first few characters) is on `picture` where it is now: while a
// secret is typed, its first characters stand there before the whole of it can be recognised.
bool startInPlace(const Track& track, const cv::Mat& picture)
{
    if (track.patch.empty() || picture.empty() || picture.cols <= track.patchBox.right() ||
        picture.rows <= track.patchBox.bottom()) {
        return false;
    }
    // About three characters of monospaced text (a character is some 0.6 of the text height).
    const int width = std::min(track.patch.cols, std::max(track.patch.rows * 3 / 2, 4));
    const cv::Mat start = track.patch(cv::Rect(0, 0, width, track.patch.rows));
    cv::Scalar mean;
    cv::Scalar spread;
    cv::meanStdDev(start, mean, spread);
    if (spread[0] < kMinPatchSpread) {
        return false;
    }
    const QRect box(track.patchBox.x(), track.patchBox.y(), width, track.patchBox.height());
    cv::Mat score;
    cv::matchTemplate(picture(cvRect(box)), start, score, cv::TM_CCOEFF_NORMED);
    return score.at<float>(0, 0) >= kSamePixels;
}

// Where the track's remembered pixels are on `picture`: in place, or moved (a scroll, a window dragged) within a
// few text heights. Nothing when they are gone.
std::optional<QRectF> findAgain(const Track& track, const cv::Mat& picture)
{
    if (track.patch.empty() || picture.empty() || picture.cols <= track.patchBox.right() ||
        picture.rows <= track.patchBox.bottom()) {
        return std::nullopt;
    }
    const QRect& box = track.patchBox;
    const auto found = [&](const QRect& at) {
        return QRectF(double(at.x()) / picture.cols, double(at.y()) / picture.rows, double(at.width()) / picture.cols,
                      double(at.height()) / picture.rows);
    };
    cv::Mat score;
    cv::matchTemplate(picture(cvRect(box)), track.patch, score, cv::TM_CCOEFF_NORMED);
    if (score.at<float>(0, 0) >= kSamePixels) {
        return found(box);
    }
    const int marginX = std::max(2 * box.height(), picture.cols / 20);
    const int marginY = std::max(4 * box.height(), picture.rows / 6);
    const QRect window =
        box.adjusted(-marginX, -marginY, marginX, marginY).intersected(QRect(0, 0, picture.cols, picture.rows));
    cv::matchTemplate(picture(cvRect(window)), track.patch, score, cv::TM_CCOEFF_NORMED);
    double best = 0;
    cv::Point at;
    cv::minMaxLoc(score, nullptr, &best, nullptr, &at);
    if (!(best >= kSamePixels)) {
        return std::nullopt;
    }
    return found(QRect(window.x() + at.x, window.y() + at.y, box.width(), box.height()));
}

// A secret that was moving when it was last seen may have moved on before it left: the key at `time` (the first
// read without it) covers its last place and where its last motion would have carried it by then.
void coverLastMotion(Track& track, double time)
{
    const std::vector<RedactionKey>& keys = track.keys;
    if (keys.size() < 2 || !(time > keys.back().t)) {
        return;
    }
    const RedactionKey& last = keys.back();
    const auto before = std::find_if(keys.rbegin() + 1, keys.rend(),
                                     [&](const RedactionKey& key) { return key.rect.rect() != last.rect.rect(); });
    if (before == keys.rend() || !(last.t > before->t)) {
        return;
    }
    const QPointF velocity = (last.rect.rect().center() - before->rect.rect().center()) / (last.t - before->t);
    const QRectF carried = track.lastRect.translated(velocity * (time - last.t));
    track.keys.push_back(RedactionKey{time, CGRectCodable(track.lastRect.united(carried))});
}

cv::Mat matOf(const QImage& picture)
{
    if (picture.isNull() || picture.format() != QImage::Format_Grayscale8) {
        return cv::Mat();
    }
    return cv::Mat(picture.height(), picture.width(), CV_8UC1, const_cast<uchar*>(picture.constBits()),
                   static_cast<size_t>(picture.bytesPerLine()));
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
    SecretTracker tracker(start, frameDuration, maxMissed);
    for (const ScannedFrame& frame : frames) {
        tracker.add(frame);
    }
    return tracker.finish(end);
}

} // namespace SecretScanner

struct SecretTracker::State {
    double start = 0;
    double frameDuration = 0;
    int maxMissed = 0;
    std::vector<std::pair<double, double>> frames; // (time, change start) of every frame added
    std::vector<SecretScanner::Track> open;
    std::vector<SecretScanner::Track> closed;
    // The pictures of the latest frames added, newest last, with their positions in `frames`.
    std::deque<std::pair<size_t, QImage>> recent;
};

SecretTracker::SecretTracker(double start, double frameDuration, int maxMissed) : state_(std::make_unique<State>())
{
    state_->start = start;
    state_->frameDuration = frameDuration;
    state_->maxMissed = maxMissed;
}

SecretTracker::~SecretTracker() = default;
SecretTracker::SecretTracker(SecretTracker&&) noexcept = default;
SecretTracker& SecretTracker::operator=(SecretTracker&&) noexcept = default;

void SecretTracker::add(ScannedFrame frame, const QImage& picture)
{
    using namespace SecretScanner;
    State& st = *state_;
    const cv::Mat grey = matOf(picture);
    const size_t i = st.frames.size();
    st.frames.emplace_back(frame.time, frame.changeStart);
    std::vector<Track>& open = st.open;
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
        Track& tracked = open[candidate.track];
        const double reference = tracked.firstMissed ? st.frames[*tracked.firstMissed].second : frame.changeStart;
        update(tracked, seen[candidate.sighting], frame.time, reference);
        remember(tracked, grey);
    }
    std::vector<Track> stillOpen;
    for (size_t t = 0; t < open.size(); ++t) {
        Track& tracked = open[t];
        if (!trackTaken[t]) {
            // Recognition missed it here; its pixels may say it is still on screen.
            if (const std::optional<QRectF> there = findAgain(tracked, grey)) {
                const double reference =
                    tracked.firstMissed ? st.frames[*tracked.firstMissed].second : frame.changeStart;
                place(tracked, *there, frame.time, reference);
                tracked.patchBox = pixelBox(*there, grey);
                stillOpen.push_back(std::move(tracked));
                continue;
            }
            ++tracked.missed;
            if (!tracked.firstMissed) {
                tracked.firstMissed = i;
                coverLastMotion(tracked, frame.time);
            }
            if (tracked.missed > st.maxMissed) {
                tracked.end = st.frames[*tracked.firstMissed].first;
                tracked.patch = cv::Mat();
                st.closed.push_back(std::move(tracked));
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
        const double begin = std::max((i == 0 ? st.start : frame.changeStart) - st.frameDuration, st.start);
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
        remember(opened, grey);
        // A secret recognition missed on the frames before may have been there all along; one being typed was
        // readable in part from its first characters on. The mask starts with the earliest of them.
        if (!opened.patch.empty()) {
            std::optional<size_t> earliest;
            auto before = st.recent.rbegin();
            for (; before != st.recent.rend(); ++before) {
                if (!findInPlace(opened, matOf(before->second))) {
                    break;
                }
                earliest = before->first;
            }
            if (earliest) {
                opened.start =
                    std::max((*earliest == 0 ? st.start : st.frames[*earliest].second) - st.frameDuration, st.start);
            }
            std::optional<size_t> typedFrom;
            for (; before != st.recent.rend(); ++before) {
                if (!startInPlace(opened, matOf(before->second))) {
                    break;
                }
                typedFrom = before->first;
            }
            if (typedFrom) {
                // The pictures kept are spaced out: the typing began after the last one without its first
                // characters, which may be well before the frame read next.
                const double absent = before != st.recent.rend()
                                          ? st.frames[before->first].first
                                          : (*typedFrom == 0 ? st.start : st.frames[*typedFrom].second);
                opened.start = std::max(absent - st.frameDuration, st.start);
            }
            opened.keys.front().t = opened.start;
        }
        open.push_back(std::move(opened));
    }
    if (!picture.isNull() &&
        (st.recent.empty() || frame.time - st.frames[st.recent.back().first].first >= kRecentSpacing)) {
        st.recent.emplace_back(i, picture);
        if (st.recent.size() > kRecentPictures) {
            st.recent.pop_front();
        }
    }
}

std::vector<Redaction> SecretTracker::finish(double end)
{
    using namespace SecretScanner;
    State& st = *state_;
    const double frameDuration = st.frameDuration;
    std::vector<Track>& closed = st.closed;
    for (Track& tracked : st.open) {
        tracked.end = tracked.firstMissed ? st.frames[*tracked.firstMissed].first : end;
        closed.push_back(std::move(tracked));
    }
    st.open.clear();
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

} // namespace vorlen
