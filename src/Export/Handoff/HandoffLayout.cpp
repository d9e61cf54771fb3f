/*
 * Works out sizes, margins and segment choices for the hand-off's media from plain values, keeping
 * no state. The segment filters form a chain: recordingSegments picks from the plan, and its
 * result is what cursorSegments and cameraSegments narrow down without testing isRecording again.
 * A filtered list can then go to used, which turns it into a test on recording seconds. The
 * bubble's size and margin both come out as even numbers.
 */
#include "Export/Handoff/HandoffLayout.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace vorlen::HandoffLayout {

QString movieExtension(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix();
    return suffix.isEmpty() ? QStringLiteral("mov") : suffix;
}

double even(double x)
{
    // Rounding up comes first, then an odd result gains one: 4.2 becomes 5, and (5 + 1) / 2 * 2
    // gives 6.
    const auto whole = std::int64_t(std::ceil(x));
    return double((whole + 1) / 2 * 2);
}

QSizeF bubbleSize(const QSizeF& camera, double aspect)
{
    const double w = camera.width();
    const double h = camera.height();
    const double ratio = w / std::max(h, 1.0);
    // A bubble narrower than the camera picture keeps the full height and loses width; otherwise
    // the full width stays and height is cut.
    const QSizeF crop = aspect < ratio ? QSizeF(h * aspect, h) : QSizeF(w, w / aspect);
    // The cap at 1 means small pictures are never enlarged. A 3840 × 2160 crop gets 0.5625, so
    // 2160 × 1215, and the odd height then drops to 1214.
    const double scale = std::min(2160.0 / std::max(crop.width(), crop.height()), 1.0);
    const auto side = [scale](double length) {
        const auto n = std::int64_t(length * scale);
        return n < 2 ? 2.0 : double(n - n % 2);
    };
    return QSizeF(side(crop.width()), side(crop.height()));
}

double bubbleMargin(const CameraSettings& camera, double unit)
{
    const double border = camera.borderHex ? unit * camera.borderWidth : 0;
    double factor = 0;
    switch (camera.shadow) {
    case ShadowLevel::none:
        break;
    case ShadowLevel::soft:
        factor = 32;
        break;
    case ShadowLevel::medium:
        factor = 66;
        break;
    case ShadowLevel::strong:
        factor = 114;
        break;
    }
    // With unit 2, border width 3, a soft shadow and shadowRadius 10 this is 6 + 2 · 1 · 32 + 2 =
    // 72. Without border and shadow the constant still leaves 2 pixels.
    return even(border + unit * (camera.shadowRadius / 10) * factor + 2);
}

std::function<bool(double)> used(const std::vector<NLESegment>& segments, const NLERate& fps)
{
    std::vector<std::pair<double, double>> intervals;
    for (const NLESegment& segment : segments) {
        if (segment.isFreeze) {
            continue;
        }
        const double start = segment.sourceStart.seconds();
        // (end − start) / fps × speed, exact until the last step so that long edits stay exact.
        const double length = (NLETime::frames(segment.frames(), fps) * segment.speed).seconds();
        // 60 frames at 30 fps and speed 2 from second 10 cover 4 seconds, so the interval is 9 to
        // 15.
        intervals.emplace_back(start - 1, start + length + 1);
    }
    // The intervals move into the closure, so it holds no reference to the arguments. With no
    // intervals it answers false for every time.
    return [intervals = std::move(intervals)](double t) {
        return std::any_of(intervals.begin(), intervals.end(),
                           [t](const auto& interval) { return interval.first <= t && t <= interval.second; });
    };
}

std::vector<NLESegment> recordingSegments(const NLEPlan& plan)
{
    std::vector<NLESegment> segments;
    std::copy_if(plan.segments.begin(), plan.segments.end(), std::back_inserter(segments),
                 [](const NLESegment& segment) { return segment.isRecording(); });
    return segments;
}

std::vector<NLESegment> cursorSegments(const std::vector<NLESegment>& recording)
{
    std::vector<NLESegment> segments;
    std::copy_if(recording.begin(), recording.end(), std::back_inserter(segments), [](const NLESegment& segment) {
        return !segment.clip.hideCursor && segment.scene != CameraScene::Layout::cameraOnly;
    });
    return segments;
}

std::vector<NLESegment> cameraSegments(const std::vector<NLESegment>& recording)
{
    std::vector<NLESegment> segments;
    std::copy_if(recording.begin(), recording.end(), std::back_inserter(segments),
                 [](const NLESegment& segment) { return segment.scene != CameraScene::Layout::screenOnly; });
    return segments;
}

std::vector<std::pair<CameraScene::Layout, std::set<CameraScene::Layout>>>
stillGroups(const std::set<CameraScene::Layout>& used)
{
    std::vector<std::pair<CameraScene::Layout, std::set<CameraScene::Layout>>> groups;
    for (const CameraScene::Layout representative :
         {CameraScene::Layout::pictureInPicture, CameraScene::Layout::sideBySide}) {
        std::set<CameraScene::Layout> members;
        for (const CameraScene::Layout layout : used) {
            // Comparing the two tests puts side by side with itself and the remaining layouts,
            // after camera only is dropped, with picture in picture.
            if (layout != CameraScene::Layout::cameraOnly &&
                (layout == CameraScene::Layout::sideBySide) == (representative == CameraScene::Layout::sideBySide)) {
                members.insert(layout);
            }
        }
        if (!members.empty()) {
            groups.emplace_back(representative, std::move(members));
        }
    }
    return groups;
}

} // namespace vorlen::HandoffLayout
