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
    // Following the secret on the changed frames between two reads: its last move in pixels, the time from which
    // its place is not known (its pixels were lost, or it has none to follow), and the frame on which its pixels
    // were lost.
    QPoint step;
    std::optional<double> unknownFrom;
    std::optional<double> lostAt;
    // When the secret left: the frame its pixels were lost on before the first read that missed it.
    std::optional<double> goneFrom;
    // Followed by the part of it still in view: it moved past an edge, which hides the rest.
    bool cut = false;
    // The grey pixels of the strip right of its mask on its row, when last looked at, and where that strip was: where
    // they change into ink that reaches the mask, the line was typed on.
    cv::Mat beside;
    QRect besideBox;
};

constexpr qsizetype kShortestPart = 8;
// Characters from which a secret read again nearly alike is taken for the same one, wherever it stands.
constexpr qsizetype kLongSecret = 16;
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
    // A long secret read again with a letter or two misread ("O" for "0") is the same secret wherever it has moved
    // since, as it would be read alike: a page scrolled on the frame read finds it away from its last place.
    const double sim = similarity(sighting.text, track.text);
    if (std::min(seen, length(track.text)) >= kLongSecret && sim >= 0.9) {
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
    // More or less of it read, or typed on since: one is the start of the other, give or take a misread letter.
    const bool shorterSeen = seen <= length(track.text);
    const QString& shorter = shorterSeen ? sighting.text : track.text;
    const GraphemeText longer(shorterSeen ? track.text : sighting.text);
    const qsizetype common = length(shorter);
    const bool prefix = common >= 8 && similarity(shorter, longer.mid(0, common)) >= 0.75;
    // A line typed on, read early, from the same left edge on the row: a few letters of it, the start of what is read
    // now, or the text cursor after them read as a letter or two ("cachel]" for "cache_"), what comes before it the
    // start of what is read now, give or take a misread letter.
    const qsizetype head = common - 2;
    const double slack = 0.25 * std::min(track.lastRect.height(), sighting.rect.height());
    const bool typedOn = std::abs(track.lastRect.left() - sighting.rect.left()) <= slack &&
                         ((common >= 5 && longer.mid(0, common) == shorter) ||
                          (head >= 4 && similarity(GraphemeText(shorter).mid(0, head), longer.mid(0, head)) >= 0.75));
    if (prefix || typedOn || sim >= 0.75) {
        return iou + 1 + sim;
    }
    return std::nullopt;
}

// Whether `rect` is `before` lengthened along its row: more of the secret read, or typed on since. That may have
// happened on any frame since `before` was placed.
bool lengthened(const QRectF& before, const QRectF& rect)
{
    const double slack = 0.25 * before.height();
    return std::abs(rect.left() - before.left()) <= slack && rect.right() > before.right() + slack &&
           std::abs(rect.top() - before.top()) <= slack && std::abs(rect.bottom() - before.bottom()) <= slack;
}

// Whether `rect` starts where `before` does on its row: the same secret read again in place, more or less of it.
bool inPlace(const QRectF& before, const QRectF& rect)
{
    const double slack = 0.25 * before.height();
    return std::abs(rect.left() - before.left()) <= slack && std::abs(rect.top() - before.top()) <= slack &&
           std::abs(rect.bottom() - before.bottom()) <= slack;
}

// Whether `rect` is the secret at `before` read again in place with a shorter box: recognition's box of one word
// varies from read to read (the tops of its capitals in or out) while its pixels stay. Its row's span, its top and
// bottom within those of `before` give or take a twentieth of its height, and most of that height: a box within a
// mask that covered a move is the secret moved.
bool rereadShorter(const QRectF& before, const QRectF& rect)
{
    const double slack = 0.25 * before.height();
    const double edge = 0.05 * before.height();
    return rect.height() < before.height() && rect.height() >= 0.6 * before.height() &&
           std::abs(rect.left() - before.left()) <= slack && std::abs(rect.right() - before.right()) <= slack &&
           rect.top() >= before.top() - edge && rect.bottom() <= before.bottom() + edge;
}

// A mask at `rect`: a secret cut by the picture's edge stands partly outside it, its mask only inside.
CGRectCodable inside(const QRectF& rect)
{
    const QRectF shown = rect.intersected(QRectF(0, 0, 1, 1));
    return CGRectCodable(shown.isEmpty() ? rect : shown);
}

// Keys for the secret of `track` now at `rect` on the frame at `time`; `reference` is when the change that the
// frame shows began.
void place(Track& track, const QRectF& rect, double time, double reference)
{
    // A shorter box of the same secret in place keeps the mask it had, which the read before found it needs.
    const bool shorter = rereadShorter(track.lastRect, rect);
    if (Redaction::iou(track.lastRect, rect) >= 0.9 || lengthened(track.lastRect, rect) || shorter) {
        track.step = QPoint();
        RedactionKey& last = track.keys.back();
        const QRectF grown = last.rect.rect().united(inside(rect).rect());
        last.rect = CGRectCodable(grown);
        if (track.missed > 0 || time - last.t > 1.0) {
            track.keys.push_back(RedactionKey{time, CGRectCodable(grown)});
        }
    } else {
        const double h = reference - 0.001;
        if ((track.keys.empty() && h > -1) || (!track.keys.empty() && track.keys.back().t < h)) {
            track.keys.push_back(RedactionKey{h, inside(track.lastRect)});
        }
        track.keys.push_back(RedactionKey{time, inside(rect)});
    }
    track.lastRect = shorter ? track.lastRect.united(rect) : rect;
    track.missed = 0;
    track.firstMissed.reset();
    track.goneFrom.reset();
}

// Where the mask of `track` goes for `sighting`: the sighting's rectangle, widened to the whole secret when it
// shows only a part of it.
QRectF sightingRect(const Track& track, const SecretSighting& sighting)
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
    return rect;
}

void update(Track& track, const SecretSighting& sighting, const QRectF& rect, double time, double reference)
{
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

cv::Mat matOf(const QImage& picture)
{
    if (picture.isNull() || picture.format() != QImage::Format_Grayscale8) {
        return cv::Mat();
    }
    return cv::Mat(picture.height(), picture.width(), CV_8UC1, const_cast<uchar*>(picture.constBits()),
                   static_cast<size_t>(picture.bytesPerLine()));
}

// The strip right of the track's mask on its row, some eight characters of monospaced text wide (a character is
// some half of the mask's padded height), over the middle of the row's height.
QRect besideBox(const Track& track, const cv::Mat& picture)
{
    const QRect box = pixelBox(track.lastRect, picture);
    const int cell = std::max(box.height() / 2, 2);
    const int margin = box.height() / 5;
    return QRect(box.right() + 1, box.top() + margin, 8 * cell, box.height() - 2 * margin)
        .intersected(QRect(0, 0, picture.cols, picture.rows));
}

void rememberBeside(Track& track, const cv::Mat& picture)
{
    track.beside = cv::Mat();
    if (picture.empty()) {
        return;
    }
    const QRect strip = besideBox(track, picture);
    if (strip.width() < 2 || strip.height() < 2) {
        return;
    }
    track.beside = picture(cvRect(strip)).clone();
    track.besideBox = strip;
}

// A secret typed on between two reads: on a changed frame where it stands in place, the strip right of its mask
// changed and holds ink from the mask's edge on, character cell after character cell. The mask grows over those
// cells on that frame, so what is typed is never legible until the next read. Ink that was already there (the text
// after a secret standing still) is no growth.
void growAlongRow(Track& track, const cv::Mat& picture, double time)
{
    const QRect strip = besideBox(track, picture);
    if (track.beside.empty() || strip != track.besideBox) {
        rememberBeside(track, picture);
        return;
    }
    const cv::Mat now = picture(cvRect(strip));
    cv::Mat difference;
    cv::absdiff(now, track.beside, difference);
    constexpr double kChanged = 3.0; // mean grey levels: compression's noise stays below
    if (cv::mean(difference)[0] < kChanged) {
        return;
    }
    std::vector<uchar> levels(now.begin<uchar>(), now.end<uchar>());
    std::nth_element(levels.begin(), levels.begin() + static_cast<std::ptrdiff_t>(levels.size() / 2), levels.end());
    const int ground = levels[levels.size() / 2];
    constexpr int kInk = 64;
    const int cell = std::max(pixelBox(track.lastRect, picture).height() / 2, 2);
    int reach = 0;
    for (int x = 0; x + cell <= now.cols; x += cell) {
        int inked = 0;
        for (int y = 0; y < now.rows; ++y) {
            const uchar* row = now.ptr<uchar>(y);
            for (int dx = 0; dx < cell; ++dx) {
                inked += std::abs(row[x + dx] - ground) > kInk ? 1 : 0;
            }
        }
        if (inked < 2) {
            break;
        }
        reach = x + cell;
    }
    if (reach > 0 && !track.keys.empty()) {
        QRectF grown = track.lastRect;
        grown.setRight(std::min(grown.right() + static_cast<double>(reach) / picture.cols, 1.0));
        if (track.keys.back().t < time - 0.001) {
            track.keys.push_back(RedactionKey{time - 0.001, track.keys.back().rect});
        }
        track.keys.push_back(RedactionKey{time, inside(grown)});
        track.lastRect = grown;
    }
    rememberBeside(track, picture);
}

// Where the mask of `track` goes for a read of it at `rect`, in place on its row but ending short of the mask (a
// typed line that the mask grew with between reads, read only up to a misread letter): it keeps its reach while ink
// still stands there on `picture`, so that what was typed stays covered.
QRectF keepReach(const Track& track, const QRectF& rect, const cv::Mat& picture)
{
    const QRectF& before = track.lastRect;
    const double slack = 0.25 * before.height();
    if (picture.empty() || rect.right() >= before.right() - slack || std::abs(rect.left() - before.left()) > slack ||
        std::abs(rect.top() - before.top()) > slack || std::abs(rect.bottom() - before.bottom()) > slack) {
        return rect;
    }
    const QRect box = pixelBox(before, picture);
    const QRect strip =
        pixelBox(QRectF(rect.right(), before.top(), before.right() - rect.right(), before.height()), picture);
    const int margin = box.height() / 5;
    const QRect middle = strip.adjusted(0, margin, 0, -margin);
    if (box.width() < 2 || middle.width() < 2 || middle.height() < 2) {
        return rect;
    }
    std::vector<uchar> levels;
    const cv::Mat whole = picture(cvRect(box));
    for (int y = 0; y < whole.rows; ++y) {
        levels.insert(levels.end(), whole.ptr<uchar>(y), whole.ptr<uchar>(y) + whole.cols);
    }
    std::nth_element(levels.begin(), levels.begin() + static_cast<std::ptrdiff_t>(levels.size() / 2), levels.end());
    const int ground = levels[levels.size() / 2];
    constexpr int kInk = 64;
    const cv::Mat shown = picture(cvRect(middle));
    int inked = 0;
    for (int y = 0; y < shown.rows; ++y) {
        const uchar* row = shown.ptr<uchar>(y);
        for (int x = 0; x < shown.cols; ++x) {
            inked += std::abs(row[x] - ground) > kInk ? 1 : 0;
        }
    }
    return inked >= 4 ? rect.united(before) : rect;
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
    rememberBeside(track, picture);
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

// A secret that was moving when it was last seen may have moved on before it left: the key at `time` (the first
// read without it) covers its last place and where its last motion would have carried it by then.
// A move is keyed a millisecond before the frame that shows it; its speed is measured over at least a frame. The
// mask holds its last place until `reference`, when the picture began to change: it can have moved on unseen only
// from then (a page turned after a still second moves it by one step at most, not by a second of its last speed).
void coverLastMotion(Track& track, double time, double reference, double frameDuration)
{
    const std::vector<RedactionKey>& keys = track.keys;
    if (keys.size() < 2 || !(time > keys.back().t)) {
        return;
    }
    const RedactionKey last = keys.back();
    const auto before = std::find_if(keys.rbegin() + 1, keys.rend(),
                                     [&](const RedactionKey& key) { return key.rect.rect() != last.rect.rect(); });
    if (before == keys.rend() || !(last.t > before->t)) {
        return;
    }
    const QPointF velocity =
        (last.rect.rect().center() - before->rect.rect().center()) / std::max(last.t - before->t, frameDuration);
    const double unseen = std::max(time - std::max(last.t, reference), frameDuration);
    const QRectF carried = track.lastRect.translated(velocity * unseen);
    const QRectF covered = track.lastRect.united(carried).intersected(QRectF(0, 0, 1, 1));
    const double hold = std::min(reference, time) - 0.001;
    if (last.t < hold) {
        track.keys.push_back(RedactionKey{hold, CGRectCodable(track.lastRect)});
    }
    track.keys.push_back(RedactionKey{time, CGRectCodable(covered.isEmpty() ? track.lastRect : covered)});
}

double matchScore(const cv::Mat& picture, const QRect& at, const cv::Mat& patch)
{
    if (at.x() < 0 || at.y() < 0 || at.right() >= picture.cols || at.bottom() >= picture.rows) {
        return -1;
    }
    cv::Mat score;
    cv::matchTemplate(picture(cvRect(at)), patch, score, cv::TM_CCOEFF_NORMED);
    return score.at<float>(0, 0);
}

// Where `patch` is best matched within `window` of `picture`: a coarse search on pictures shrunk to text some 8
// pixels high, then the best place checked at full size. Nothing unless it matches closely.
std::optional<QRect> search(const cv::Mat& patch, const QRect& window, const cv::Mat& picture)
{
    if (window.width() < patch.cols || window.height() < patch.rows) {
        return std::nullopt;
    }
    const int scale = std::clamp(patch.rows / 8, 1, 4);
    cv::Mat score;
    cv::Point at;
    double best = 0;
    QRect refine = window;
    if (scale > 1) {
        cv::Mat smallWindow;
        cv::Mat smallPatch;
        cv::resize(picture(cvRect(window)), smallWindow, cv::Size(window.width() / scale, window.height() / scale), 0,
                   0, cv::INTER_AREA);
        cv::resize(patch, smallPatch, cv::Size(patch.cols / scale, patch.rows / scale), 0, 0, cv::INTER_AREA);
        if (smallPatch.cols < 2 || smallPatch.rows < 2 || smallWindow.cols < smallPatch.cols ||
            smallWindow.rows < smallPatch.rows) {
            return std::nullopt;
        }
        cv::matchTemplate(smallWindow, smallPatch, score, cv::TM_CCOEFF_NORMED);
        cv::minMaxLoc(score, nullptr, &best, nullptr, &at);
        const QPoint guess(window.x() + at.x * scale, window.y() + at.y * scale);
        refine = QRect(guess, QSize(patch.cols, patch.rows))
                     .adjusted(-scale - 1, -scale - 1, scale + 1, scale + 1)
                     .intersected(QRect(0, 0, picture.cols, picture.rows));
        if (refine.width() < patch.cols || refine.height() < patch.rows) {
            return std::nullopt;
        }
    }
    cv::matchTemplate(picture(cvRect(refine)), patch, score, cv::TM_CCOEFF_NORMED);
    cv::minMaxLoc(score, nullptr, &best, nullptr, &at);
    if (!(best >= kSamePixels)) {
        return std::nullopt;
    }
    return QRect(refine.x() + at.x, refine.y() + at.y, patch.cols, patch.rows);
}

// Where the secret whose pixels are `patch`, last at `box`, stands on `picture` with a part of it hidden past an
// edge (text scrolled under a bar, out of a window or off the picture) and the rest where `step` would carry it or
// moved within `reach` pixels of that: the box the whole would take, partly hidden. Only a part that can still be
// read counts, and only where it moved toward the edge that hides the rest, unless it already stood cut by one
// (`standsCut`): a part left in place, or moved away from what hides the rest, is the secret changing (typed on,
// edited, a cursor or the line next to it over its margin), which reads follow as before. Nothing when none is
// there.
std::optional<QRect> locateCut(const cv::Mat& patch, const QRect& box, const cv::Mat& picture, QPoint step, QSize reach,
                               bool standsCut)
{
    const int width = patch.cols;
    const int height = patch.rows;
    if (patch.empty() || picture.empty() || box.size() != QSize(width, height)) {
        return std::nullopt;
    }
    // The part left in view, and the way it moves as the edge hides more of it. The lower or upper half of its
    // rows, or two fifths of its width when that is several characters long, set it apart wherever it moved; a
    // third of its rows (little more than the feet or tops of its letters) or a few characters, only where its
    // motion carries it: elsewhere they may be another line's.
    struct Part {
        cv::Rect rect;
        QPoint toward;
        bool moved;
    };
    const int side = width * 2 / 5;
    const bool sidesApart = side >= 5 * height / 2;
    const Part parts[] = {
        {{0, height / 2, width, height - height / 2}, {0, -1}, true},
        {{0, 0, width, height - height / 2}, {0, 1}, true},
        {{width - side, 0, side, height}, {-1, 0}, sidesApart},
        {{0, 0, side, height}, {1, 0}, sidesApart},
        {{0, height - height / 3, width, height / 3}, {0, -1}, false},
        {{0, 0, width, height / 3}, {0, 1}, false},
    };
    const QRect whole(0, 0, picture.cols, picture.rows);
    const QRect predicted = box.translated(step);
    for (const auto& [part, toward, moved] : parts) {
        if (part.width < 4 || part.height < 4) {
            continue;
        }
        const cv::Mat piece = patch(part);
        cv::Scalar mean;
        cv::Scalar spread;
        cv::meanStdDev(piece, mean, spread);
        if (spread[0] < kMinPatchSpread) {
            continue;
        }
        const QRect at(predicted.x() + part.x, predicted.y() + part.y, part.width, part.height);
        std::optional<QRect> found;
        for (const int dy : {0, -1, 1, -2, 2}) {
            if (matchScore(picture, at.translated(0, dy), piece) >= kSamePixels) {
                found = at.translated(0, dy);
                break;
            }
        }
        if (!found && moved) {
            found = search(
                piece, at.adjusted(-reach.width(), -reach.height(), reach.width(), reach.height()).intersected(whole),
                picture);
        }
        if (!found) {
            continue;
        }
        const QRect cut(found->x() - part.x, found->y() - part.y, width, height);
        const QPoint motion = cut.topLeft() - box.topLeft();
        if (standsCut || QPoint::dotProduct(motion, toward) > 0) {
            return cut;
        }
    }
    return std::nullopt;
}

// A secret's pixels found on a picture: their box (which may reach past the picture's edge), and whether only a
// part of them was, the rest hidden past an edge.
struct Located {
    QRect box;
    bool cut = false;
};

// Whether a secret whose whole is not found is looked for by a part of it, the rest hidden past an edge: not at all,
// where the part moved toward an edge, or also in place (it already stood cut by one).
enum class PartSearch { none, towardAnEdge, alsoInPlace };

// Where the track's remembered pixels are on `picture`: in place, or moved (a scroll, a window dragged) within a
// few text heights, whole or with a part hidden past an edge. Nothing when they are gone.
std::optional<Located> findAgain(const Track& track, const cv::Mat& picture)
{
    if (track.patch.empty() || picture.empty()) {
        return std::nullopt;
    }
    const QRect& box = track.patchBox;
    if (matchScore(picture, box, track.patch) >= kSamePixels) {
        return Located{box};
    }
    const int marginX = std::max(2 * box.height(), picture.cols / 20);
    const int marginY = std::max(4 * box.height(), picture.rows / 6);
    const QRect window =
        box.adjusted(-marginX, -marginY, marginX, marginY).intersected(QRect(0, 0, picture.cols, picture.rows));
    if (window.width() >= track.patch.cols && window.height() >= track.patch.rows) {
        cv::Mat score;
        cv::matchTemplate(picture(cvRect(window)), track.patch, score, cv::TM_CCOEFF_NORMED);
        double best = 0;
        cv::Point at;
        cv::minMaxLoc(score, nullptr, &best, nullptr, &at);
        if (best >= kSamePixels) {
            return Located{QRect(window.x() + at.x, window.y() + at.y, box.width(), box.height())};
        }
    }
    if (const std::optional<QRect> part =
            locateCut(track.patch, box, picture, QPoint(), QSize(marginX, marginY), track.cut)) {
        return Located{*part, true};
    }
    return std::nullopt;
}

// Where `patch`, last seen at `box`, is on `picture` (a changed frame shown after it): in place, where its last
// `step` would carry it, within a quarter of the picture's height (a page scrolled several rows in one frame), or,
// `anywhere`, on the whole picture (a jump), or in part, the rest past an edge, as `parts` says; its pixel box, of
// the patch's size. Nothing when it is not there (gone, covered, or changed).
std::optional<Located> locate(const cv::Mat& patch, const QRect& box, const cv::Mat& picture, QPoint step,
                              bool anywhere, PartSearch parts)
{
    if (patch.empty() || picture.empty() || box.width() != patch.cols || box.height() != patch.rows) {
        return std::nullopt;
    }
    if (matchScore(picture, box, patch) >= kSamePixels) {
        return Located{box};
    }
    if (!step.isNull()) {
        for (const int dy : {0, -1, 1, -2, 2}) {
            const QRect at = box.translated(step + QPoint(0, dy));
            if (matchScore(picture, at, patch) >= kSamePixels) {
                return Located{at};
            }
        }
    }
    const QRect whole(0, 0, picture.cols, picture.rows);
    const int marginX = std::max(2 * box.height(), picture.cols / 20);
    const int marginY = std::max(4 * box.height(), picture.rows / 4);
    if (const std::optional<QRect> near =
            search(patch, box.adjusted(-marginX, -marginY, marginX, marginY).intersected(whole), picture)) {
        return Located{*near};
    }
    if (anywhere) {
        if (const std::optional<QRect> far = search(patch, whole, picture)) {
            return Located{*far};
        }
    }
    if (parts == PartSearch::none) {
        return std::nullopt;
    }
    if (const std::optional<QRect> part =
            locateCut(patch, box, picture, step, QSize(marginX, marginY), parts == PartSearch::alsoInPlace)) {
        return Located{*part, true};
    }
    return std::nullopt;
}

QRectF movedBy(const QRectF& rect, QPoint pixels, const cv::Mat& picture)
{
    return rect.translated(double(pixels.x()) / picture.cols, double(pixels.y()) / picture.rows);
}

// Follows the secret of `track` onto `picture`, a changed frame shown at `time`: where its pixels moved, its mask
// moves on that frame. Once they are lost, its place stays unknown until they show again or the next read; the
// mask holds where it was and, when it was moving, where one more step would carry it (out past an edge).
void follow(Track& track, const cv::Mat& picture, double time)
{
    if (track.unknownFrom && !track.lostAt) {
        return;
    }
    if (track.patch.empty() || picture.empty()) {
        track.unknownFrom = track.unknownFrom.value_or(time);
        track.lostAt.reset();
        return;
    }
    // A secret lost from near its place is looked for on the whole frame once; after that only near it again, and
    // whole: what is left of one cut by an edge is looked for again on the next read.
    const PartSearch parts = track.lostAt ? PartSearch::none
                             : track.cut  ? PartSearch::alsoInPlace
                                          : PartSearch::towardAnEdge;
    const std::optional<Located> at = locate(track.patch, track.patchBox, picture, track.step, !track.lostAt, parts);
    if (track.lostAt) {
        // Hidden for a moment (a tooltip, a menu) and back: the mask covers both places in between.
        if (at) {
            const QRectF rect = movedBy(track.lastRect, at->box.topLeft() - track.patchBox.topLeft(), picture);
            if (!track.keys.empty() && track.keys.back().t < time - 0.001) {
                track.keys.push_back(RedactionKey{time - 0.001, track.keys.back().rect});
            }
            track.keys.push_back(RedactionKey{time, inside(rect)});
            track.lastRect = rect;
            track.patchBox = at->box;
            track.cut = at->cut;
            track.step = QPoint();
            track.unknownFrom.reset();
            track.lostAt.reset();
        }
        return;
    }
    if (!at) {
        track.unknownFrom = time;
        track.lostAt = time;
        if (!track.step.isNull()) {
            const QRectF next = movedBy(track.lastRect, track.step, picture);
            const QRectF covered = track.lastRect.united(next).intersected(QRectF(0, 0, 1, 1));
            if (!track.keys.empty() && track.keys.back().t < time - 0.001) {
                track.keys.push_back(RedactionKey{time - 0.001, CGRectCodable(track.lastRect)});
            }
            track.keys.push_back(RedactionKey{time, CGRectCodable(covered.isEmpty() ? track.lastRect : covered)});
        }
        return;
    }
    const QPoint step = at->box.topLeft() - track.patchBox.topLeft();
    track.cut = at->cut;
    if (step.isNull()) {
        track.step = step;
        growAlongRow(track, picture, time);
        return;
    }
    place(track, movedBy(track.lastRect, step, picture), time, time);
    track.patchBox = at->box;
    track.step = step;
    rememberBeside(track, picture);
}

// Where the secret at `rect` on the read `picture` stood on the changed frames before it that are not earlier
// than `from`, walking back from the last while its pixels are found: (time, rectangle, pixel box), in time order.
struct Traced {
    double time = 0;
    QRectF rect;
    QRect box;
};
std::vector<Traced> traceBack(const QRectF& rect, const cv::Mat& picture, const std::vector<ChangedFrame>& between,
                              double from)
{
    Track probe;
    probe.lastRect = rect;
    remember(probe, picture);
    std::vector<Traced> traced;
    if (probe.patch.empty()) {
        return traced;
    }
    QRect box = probe.patchBox;
    QPoint step;
    for (size_t f = between.size(); f-- > 0;) {
        if (between[f].time < from) {
            break;
        }
        const cv::Mat shown = matOf(between[f].picture);
        if (shown.cols != picture.cols || shown.rows != picture.rows) {
            break;
        }
        const std::optional<Located> at = locate(probe.patch, box, shown, step, false, PartSearch::towardAnEdge);
        if (!at) {
            break;
        }
        step = at->box.topLeft() - box.topLeft();
        box = at->box;
        traced.push_back({between[f].time, movedBy(rect, box.topLeft() - probe.patchBox.topLeft(), picture), box});
    }
    std::reverse(traced.begin(), traced.end());
    return traced;
}

// The fewest characters to change, add or drop to turn `from` into `into`, or with `anywhere` into some run of
// `into`'s characters.
qsizetype editDistance(const GraphemeText& from, const GraphemeText& into, bool anywhere)
{
    std::vector<QString> x;
    std::vector<QString> y;
    for (qsizetype i = 0; i < from.size(); ++i) {
        x.push_back(from.at(i));
    }
    for (qsizetype j = 0; j < into.size(); ++j) {
        y.push_back(into.at(j));
    }
    std::vector<qsizetype> previous(y.size() + 1);
    std::vector<qsizetype> current(y.size() + 1);
    for (size_t j = 0; j <= y.size(); ++j) {
        previous[j] = anywhere ? 0 : static_cast<qsizetype>(j);
    }
    for (size_t i = 1; i <= x.size(); ++i) {
        current[0] = static_cast<qsizetype>(i);
        for (size_t j = 1; j <= y.size(); ++j) {
            const qsizetype replace = previous[j - 1] + (x[i - 1] == y[j - 1] ? 0 : 1);
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, replace});
        }
        std::swap(previous, current);
    }
    return anywhere ? *std::min_element(previous.begin(), previous.end()) : previous[y.size()];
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
    return 1.0 - static_cast<double>(editDistance(first, second, false)) /
                     static_cast<double>(std::max(first.size(), second.size()));
}

double likenessWithin(const QString& secret, const QString& read)
{
    const GraphemeText wanted(secret);
    if (wanted.isEmpty()) {
        return 0;
    }
    return 1.0 -
           static_cast<double>(editDistance(wanted, GraphemeText(read), true)) / static_cast<double>(wanted.size());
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
    // The frame added last; it stays on screen until the next change.
    ChangedFrame previous;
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

void SecretTracker::add(ScannedFrame frame, const QImage& picture, const std::vector<ChangedFrame>& between)
{
    using namespace SecretScanner;
    State& st = *state_;
    const cv::Mat grey = matOf(picture);
    const size_t i = st.frames.size();
    st.frames.emplace_back(frame.time, frame.changeStart);
    std::vector<Track>& open = st.open;
    // The frames shown since the last read: each secret's mask follows its pixels there, frame by frame.
    for (Track& tracked : open) {
        tracked.unknownFrom.reset();
        tracked.lostAt.reset();
    }
    for (const ChangedFrame& shown : between) {
        const cv::Mat shownGrey = matOf(shown.picture);
        const bool comparable = shownGrey.cols == grey.cols && shownGrey.rows == grey.rows;
        for (Track& tracked : open) {
            follow(tracked, comparable ? shownGrey : cv::Mat(), shown.time);
        }
    }
    // When the secret of a track may have moved since it was last placed.
    const auto referenceOf = [&](const Track& tracked) {
        std::optional<double> from = tracked.unknownFrom;
        if (tracked.firstMissed) {
            const double missedFrom = st.frames[*tracked.firstMissed].second;
            from = from ? std::min(*from, missedFrom) : missedFrom;
        }
        if (from) {
            return *from;
        }
        // Followed through every changed frame: it can have moved only on this one. Every frame that changed since
        // the last read is shown with the pictures: with none shown, the picture only crept until this one (a
        // cursor, a fade) and moved nothing. Only without pictures is the change's start all there is to go by.
        return between.empty() && grey.empty() ? frame.changeStart : frame.time;
    };
    // Places the secret of `tracked` at `rect` on this frame. Where it was lost on the frames before, its pixels
    // found here are looked for back through them, so the mask jumps on the frame where the text jumped.
    const auto placeHere = [&](Track& tracked, const QRectF& rect) {
        double reference = referenceOf(tracked);
        if (tracked.unknownFrom && !between.empty()) {
            const std::vector<Traced> traced = traceBack(rect, grey, between, *tracked.unknownFrom);
            for (size_t j = 0; j < traced.size(); ++j) {
                place(tracked, traced[j].rect, traced[j].time, j == 0 ? reference : traced[j].time);
            }
            if (!traced.empty()) {
                reference = frame.time;
            }
        }
        return reference;
    };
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
        const SecretSighting& sighting = seen[candidate.sighting];
        // Typed on since the last frame shown, as on any changed frame: recognition may not read the last characters
        // beside the text cursor, which this frame shows all the same.
        if (!tracked.unknownFrom && inPlace(tracked.lastRect, sighting.rect)) {
            growAlongRow(tracked, grey, frame.time);
        }
        const QRectF rect = keepReach(tracked, sightingRect(tracked, sighting), grey);
        const double reference = placeHere(tracked, rect);
        update(tracked, sighting, rect, frame.time, reference);
        growAlongRow(tracked, grey, frame.time);
        remember(tracked, grey);
        tracked.cut = false;
    }
    std::vector<Track> stillOpen;
    for (size_t t = 0; t < open.size(); ++t) {
        Track& tracked = open[t];
        if (!trackTaken[t]) {
            // Recognition missed it here; its pixels may say it is still on screen.
            if (const std::optional<Located> found = findAgain(tracked, grey)) {
                // Its mask moves with its pixels, keeping what it grew over since they were kept (a line typed on).
                const QRectF there = movedBy(tracked.lastRect, found->box.topLeft() - tracked.patchBox.topLeft(), grey);
                const double reference = placeHere(tracked, there);
                place(tracked, there, frame.time, reference);
                tracked.patchBox = found->box;
                // Typed on since the frame before, as on any changed frame.
                growAlongRow(tracked, grey, frame.time);
                tracked.cut = found->cut;
                stillOpen.push_back(std::move(tracked));
                continue;
            }
            ++tracked.missed;
            if (!tracked.firstMissed) {
                const double reference = referenceOf(tracked);
                tracked.firstMissed = i;
                if (tracked.lostAt) {
                    // Its pixels left on a frame shown before this one: that is where its mask ends.
                    tracked.goneFrom = tracked.lostAt;
                } else {
                    coverLastMotion(tracked, frame.time, reference, st.frameDuration);
                }
            }
            // Reads that miss a secret are forgiven while its pixels may still be there; once they were seen to
            // go and this read finds neither text nor pixels, it has left the screen.
            if (tracked.missed > st.maxMissed || tracked.goneFrom) {
                tracked.end = tracked.goneFrom.value_or(st.frames[*tracked.firstMissed].first);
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
        // Where its pixels stood on the first changed frame shown since the last read, when they were there.
        std::optional<Traced> shownFirst;
        // A secret that moved onto its place on the frames shown before this one (scrolled in, jumped to) is
        // masked where each of them showed it. With no change shown since the last read, the picture before this
        // one is that read's: a secret that moved on this very frame stood where it shows it.
        const std::vector<ChangedFrame> shownBefore =
            !between.empty() || st.previous.picture.isNull() ? between : std::vector<ChangedFrame>{st.previous};
        if (const std::vector<Traced> traced = traceBack(sighting.rect, grey, shownBefore, st.start); !traced.empty()) {
            QRectF first = traced.front().rect;
            if (traced.front().time <= shownBefore.front().time) {
                shownFirst = traced.front();
            } else {
                // Not there on the changed frame before: it came on then, maybe in past an edge, one step further
                // back, on the frame before.
                opened.start = std::max(traced.front().time - st.frameDuration, st.start);
                if (traced.size() > 1) {
                    const QPointF step = traced[1].rect.topLeft() - first.topLeft();
                    const QRectF earlier = first.translated(-step).intersected(QRectF(0, 0, 1, 1));
                    first = earlier.isEmpty() ? first : first.united(earlier);
                }
            }
            opened.keys = {RedactionKey{opened.start, inside(first)}};
            opened.lastRect = first;
            for (const Traced& at : traced) {
                place(opened, at.rect, at.time, at.time);
            }
            place(opened, sighting.rect, frame.time, frame.time);
        }
        remember(opened, grey);
        // A secret recognition missed on the frames before may have been there all along; one being typed was
        // readable in part from its first characters on. The mask starts with the earliest of them.
        if (!opened.patch.empty()) {
            // Looked for back from where it stood before it last moved: recognition may have missed it there too,
            // and on the reads before, where it may have stood a row or more away (a page scrolled line by line).
            const QRect earlier = shownFirst ? shownFirst->box : opened.patchBox;
            const QRectF earlierRect = shownFirst ? shownFirst->rect : sighting.rect;
            // It is looked for elsewhere only on the picture of the read just before: across reads whose pictures
            // were not kept it may have left and come back.
            std::vector<std::pair<size_t, QRect>> stood; // (position in `frames`, pixel box), newest first
            auto before = st.recent.rbegin();
            for (QRect box = earlier; before != st.recent.rend(); ++before) {
                const cv::Mat shown = matOf(before->second);
                const size_t after = stood.empty() ? i : stood.back().first;
                std::optional<QRect> at;
                if (after == before->first + 1) {
                    if (const std::optional<Located> found =
                            locate(opened.patch, box, shown, QPoint(), false, PartSearch::none)) {
                        at = found->box;
                    }
                } else if (matchScore(shown, box, opened.patch) >= kSamePixels) {
                    at = box;
                }
                if (!at) {
                    break;
                }
                box = *at;
                stood.emplace_back(before->first, box);
            }
            if (!stood.empty()) {
                const size_t earliest = stood.back().first;
                opened.start =
                    std::max((earliest == 0 ? st.start : st.frames[earliest].second) - st.frameDuration, st.start);
                // Each place holds from the read that first showed it until the change that the read after the last
                // one to show it shows began; it moved within that change, so the mask covers both places there.
                std::vector<RedactionKey> keys;
                double from = opened.start;
                for (size_t j = stood.size(); j-- > 0;) {
                    const QRect& at = stood[j].second;
                    if (at == (j > 0 ? stood[j - 1].second : earlier)) {
                        continue;
                    }
                    const size_t after = j > 0 ? stood[j - 1].first : i;
                    const double changed = after == i ? frame.changeStart : st.frames[after].second;
                    const double until = std::max(changed - 0.001, st.frames[stood[j].first].first);
                    const CGRectCodable rect = inside(movedBy(earlierRect, at.topLeft() - earlier.topLeft(), grey));
                    keys.push_back(RedactionKey{from, rect});
                    if (until > from) {
                        keys.push_back(RedactionKey{until, rect});
                    }
                    from = after == i ? changed : st.frames[after].first;
                }
                RedactionKey& first = opened.keys.front();
                first.t = stood.front().second == earlier ? std::min(from, first.t) : std::max(from, first.t);
                opened.keys.insert(opened.keys.begin(), keys.begin(), keys.end());
            }
            std::optional<size_t> typedFrom;
            // The read just before is looked at first: the pictures kept are spaced out, and it may show the first
            // characters of a secret typed since the last one kept (a user name before its password). Without them
            // there, the typing began after it.
            bool lookBack = true;
            if (stood.empty() && i > 0 && !st.previous.picture.isNull() &&
                (before == st.recent.rend() || before->first + 1 < i)) {
                lookBack = startInPlace(opened, matOf(st.previous.picture));
                typedFrom = lookBack ? std::optional<size_t>(i - 1) : std::nullopt;
            }
            for (; lookBack && before != st.recent.rend(); ++before) {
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
    if (!picture.isNull()) {
        st.previous = ChangedFrame{frame.time, picture};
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
        tracked.end = tracked.firstMissed ? tracked.goneFrom.value_or(st.frames[*tracked.firstMissed].first) : end;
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
