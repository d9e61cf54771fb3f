/*
 * Renders a rounded rectangle into an 8-bit coverage mask. Coverage is worked out separately per
 * column and per row and multiplied, which is exact along the straight sides; pixels beyond the
 * arc centres on both axes are then limited by a straight-edge estimate of the arc. Rows with full
 * vertical coverage and no corner are copies of one prepared row. The column data is complete
 * before the row bands start and is only read by them.
 */
#include "Platform/Image/RoundedRectMask.h"

#include "Platform/Image/Frame.h"
#include "Platform/Image/ImageKernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace vorlen {

namespace {

// Covered length of the pixel span [start, start + 1) by [low, high).
double spanCoverage(double start, double low, double high)
{
    return std::max(0.0, std::min(start + 1.0, high) - std::max(start, low));
}

// Fraction of a unit pixel on the inner side of a straight edge whose unit normal is (nx, ny) and which passes
// at signed distance `inside` from the pixel centre (positive: the centre is inside). Exact for a half-plane.
double halfPlaneCoverage(double nx, double ny, double inside)
{
    double a = std::abs(nx);
    double b = std::abs(ny);
    if (a < b) {
        std::swap(a, b);
    }
    const double reach = 0.5 * (a + b); // farthest pixel corner along the normal
    if (inside >= reach) {
        return 1.0;
    }
    if (inside <= -reach) {
        return 0.0;
    }
    // Up to this distance the edge crosses two opposite sides of the pixel, so the area grows
    // linearly: for a vertical edge (a = 1, b = 0) and inside = 0.25 the result is 0.75. The test
    // on b also keeps the division by a × b below away from zero.
    const double linear = 0.5 * (a - b);
    if (std::abs(inside) <= linear || b < 1e-9) {
        return std::clamp(0.5 + inside / a, 0.0, 1.0);
    }
    // The edge cuts off a corner triangle with legs t ÷ a and t ÷ b, where t = reach − |inside|.
    // With a = 0.8, b = 0.6 and inside = 0.5, t is 0.2, the triangle 0.04 ÷ 0.96 ≈ 0.042 and the
    // coverage about 0.958.
    const double corner = (reach - std::abs(inside)) * (reach - std::abs(inside)) / (2.0 * a * b);
    return inside > 0 ? 1.0 - corner : corner;
}

uchar coverageByte(double coverage)
{
    return uchar(std::lround(std::clamp(coverage, 0.0, 1.0) * 255.0));
}

} // namespace

RoundedRectMask roundedRectMask(const QRectF& rect, double radius)
{
    const double left = rect.left();
    const double top = rect.top();
    const double right = rect.right();
    const double bottom = rect.bottom();
    // The 1e9 bounds keep the floored origin within int for the QPoint returned at the end.
    if (!std::isfinite(left) || !std::isfinite(top) || !std::isfinite(right) || !std::isfinite(bottom) ||
        !(rect.width() > 0) || !(rect.height() > 0) || std::abs(left) > 1e9 || std::abs(top) > 1e9) {
        return {};
    }
    // A rectangle from 10.25 to 14.5 gives x0 = 10 and width 5, with column coverages 0.75, 1, 1,
    // 1, 0.5.
    const double x0 = std::floor(left);
    const double y0 = std::floor(top);
    const double width = std::ceil(right) - x0;
    const double height = std::ceil(bottom) - y0;
    if (width > kMaxFrameSide || height > kMaxFrameSide) {
        return {};
    }
    Result<QImage> made = makeMask(QSize(int(width), int(height)));
    if (!made) {
        return {};
    }
    QImage coverage = std::move(made).value();
    const MaskView view = maskView(coverage);

    // The cap keeps arcLeft ≤ arcRight and arcTop ≤ arcBottom, so a pixel belongs to one corner at
    // most. A 10 × 4 rectangle with radius 9 gets r = 2.
    const double r = std::isfinite(radius) ? std::clamp(radius, 0.0, 0.5 * std::min(rect.width(), rect.height())) : 0;
    std::vector<double> columns(size_t(view.width));
    for (int x = 0; x < view.width; ++x) {
        columns[size_t(x)] = spanCoverage(x0 + x, left, right);
    }
    // Centres of the four corner arcs; a pixel whose centre lies beyond both of them on its axes is in a corner.
    const double arcLeft = left + r;
    const double arcRight = right - r;
    const double arcTop = top + r;
    const double arcBottom = bottom - r;

    std::vector<uchar> plainRow(size_t(view.width));
    for (int x = 0; x < view.width; ++x) {
        plainRow[size_t(x)] = coverageByte(columns[size_t(x)]);
    }
    image::parallelRows(view.height, view.width, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            uchar* row = view.row(y);
            const double rowCoverage = spanCoverage(y0 + y, top, bottom);
            const double centreY = y0 + y + 0.5;
            // Without the r > 0 test, a square rectangle with top = 0.75 would count its first row
            // (centre 0.5) as a corner band.
            const bool inCornerBand = r > 0 && (centreY < arcTop || centreY > arcBottom);
            if (rowCoverage >= 1.0 && !inCornerBand) {
                std::memcpy(row, plainRow.data(), plainRow.size());
                continue;
            }
            const double arcY = centreY < arcTop ? arcTop : arcBottom;
            for (int x = 0; x < view.width; ++x) {
                double value = columns[size_t(x)] * rowCoverage;
                const double centreX = x0 + x + 0.5;
                if (inCornerBand && (centreX < arcLeft || centreX > arcRight) && value > 0) {
                    const double dx = centreX - (centreX < arcLeft ? arcLeft : arcRight);
                    const double dy = centreY - arcY;
                    const double distance = std::hypot(dx, dy);
                    // At the arc's centre the direction is undefined, so the edge is taken as
                    // parallel to an axis at distance r.
                    const double arcCoverage = distance > 1e-9
                                                   ? halfPlaneCoverage(dx / distance, dy / distance, r - distance)
                                                   : std::clamp(r + 0.5, 0.0, 1.0);
                    // The smaller value is used, not the product: where arc and side nearly
                    // coincide, both at 0.5, a product would count the same loss twice and give
                    // 0.25.
                    value = std::min(value, arcCoverage);
                }
                row[x] = coverageByte(value);
            }
        }
    });
    return RoundedRectMask{std::move(coverage), QPoint(int(x0), int(y0))};
}

} // namespace vorlen
