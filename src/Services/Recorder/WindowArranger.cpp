#include "Services/Recorder/WindowArranger.h"

#include <cmath>
#include <optional>

namespace vorlen::WindowArranger {

namespace {

struct ArrangerMatch {
    double offset = 0;
    double position = 0;
};

std::optional<ArrangerMatch> arrangerBestMatch(const std::vector<double>& candidates, const std::vector<double>& guides,
                                               double distance)
{
    std::optional<ArrangerMatch> best;
    for (const double candidate : candidates) {
        for (const double guide : guides) {
            const double gap = std::abs(guide - candidate);
            if (gap <= distance && (!best || gap < std::abs(best->offset))) {
                best = ArrangerMatch{guide - candidate, guide};
            }
        }
    }
    return best;
}

} // namespace

QRectF topLeftBased(const QRectF& rect, double height)
{
    return QRectF(rect.x(), height - rect.bottom(), rect.width(), rect.height());
}

Edges guideEdges(const QRectF& screen, const QRectF& visible, const QRectF* selection,
                 const std::vector<QRectF>& windows)
{
    Edges edges;
    edges.xs = {visible.left(), visible.center().x(), visible.right()};
    edges.ys = {visible.top(), visible.center().y(), visible.bottom(), screen.bottom()};
    if (selection != nullptr) {
        edges.xs.insert(edges.xs.end(), {selection->left(), selection->center().x(), selection->right()});
        edges.ys.insert(edges.ys.end(), {selection->top(), selection->center().y(), selection->bottom()});
    }
    for (const QRectF& window : windows) {
        edges.xs.insert(edges.xs.end(), {window.left(), window.right()});
        edges.ys.insert(edges.ys.end(), {window.top(), window.bottom()});
    }
    return edges;
}

Snapped snap(const QRectF& frame, const Edges& edges, double distance)
{
    Snapped result{frame, {}};
    if (const std::optional<ArrangerMatch> x = arrangerBestMatch(
            {result.frame.left(), result.frame.center().x(), result.frame.right()}, edges.xs, distance)) {
        result.frame.translate(x->offset, 0);
        result.guides.push_back(Guide{true, x->position});
    }
    if (const std::optional<ArrangerMatch> y = arrangerBestMatch(
            {result.frame.top(), result.frame.center().y(), result.frame.bottom()}, edges.ys, distance)) {
        result.frame.translate(0, y->offset);
        result.guides.push_back(Guide{false, y->position});
    }
    return result;
}

} // namespace vorlen::WindowArranger
