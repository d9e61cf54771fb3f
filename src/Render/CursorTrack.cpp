#include "Render/CursorTrack.h"

#include "Core/Document/CursorSettings.h"

#include <algorithm>
#include <cmath>

namespace vorlen {

struct CursorTrack::Paths {
    std::vector<QPointF> raw;
    std::vector<QPointF> smooth;
    std::vector<QPointF> camera;
    std::vector<CursorShapeChange> shapes;
};

namespace {

const std::vector<QPointF> kNoPoints;
const std::vector<CursorShapeChange> kNoShapes;

// A sample reduced to what sorting and resampling need; `index` finds its shape again.
struct TimedPoint {
    double t;
    QPointF point;
    std::size_t index;
};

bool isUsable(const CursorSample& sample)
{
    return std::isfinite(sample.t) && std::isfinite(sample.x) && std::isfinite(sample.y) && sample.t >= 0 &&
           sample.t <= RecordingEvents::kMaxRecordingSeconds &&
           std::abs(sample.x) <= CursorTrack::kMaxPositionMagnitude &&
           std::abs(sample.y) <= CursorTrack::kMaxPositionMagnitude;
}

double usableRate(double rate)
{
    if (!std::isfinite(rate) || rate <= 0) {
        return CursorTrack::kDefaultRate;
    }
    return std::clamp(rate, CursorTrack::kMinRate, CursorTrack::kMaxRate);
}

// Track positions are bounded by kMaxPositionMagnitude, so hypot's guard against overflow is not needed.
double length(const QPointF& vector)
{
    return std::sqrt(vector.x() * vector.x() + vector.y() * vector.y());
}

bool samePoints(const std::vector<QPointF>& a, const std::vector<QPointF>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const QPointF& p, const QPointF& q) { return p.x() == q.x() && p.y() == q.y(); });
}

// Semi-implicit Euler: the new velocity moves the position.
std::vector<QPointF> integrateSpring(const std::vector<QPointF>& points, double rate, double stiffness, double damping)
{
    std::vector<QPointF> out;
    out.reserve(points.size());
    const double dt = 1 / rate;
    QPointF position = points.front();
    QPointF velocity(0, 0);
    for (const QPointF& target : points) {
        const QPointF acceleration = (target - position) * stiffness - velocity * damping;
        velocity += acceleration * dt;
        position += velocity * dt;
        out.push_back(position);
    }
    return out;
}

bool isUsableRate(double rate)
{
    return std::isfinite(rate) && rate > 0;
}

// Linear resampling of the time-sorted points at `rate`, `count` points from the first point's time.
std::vector<QPointF> resample(const std::vector<TimedPoint>& sorted, double rate, std::size_t count)
{
    std::vector<QPointF> raw;
    raw.reserve(count);
    const double first = sorted.front().t;
    std::size_t j = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double tau = first + double(i) / rate;
        while (j + 1 < sorted.size() && sorted[j + 1].t <= tau) {
            ++j;
        }
        if (j + 1 == sorted.size()) {
            raw.push_back(sorted.back().point);
            continue;
        }
        const TimedPoint& a = sorted[j];
        const TimedPoint& b = sorted[j + 1];
        raw.push_back(a.point + (b.point - a.point) * ((tau - a.t) / std::max(b.t - a.t, 0.000001)));
    }
    return raw;
}

std::vector<CursorShapeChange> shapeChanges(const std::vector<TimedPoint>& sorted,
                                            const std::vector<CursorSample>& samples)
{
    std::vector<CursorShapeChange> changes;
    for (const TimedPoint& entry : sorted) {
        const std::optional<QString>& shape = samples[entry.index].shape;
        if (shape && (changes.empty() || changes.back().shape != *shape)) {
            changes.push_back(CursorShapeChange{entry.t, *shape});
        }
    }
    return changes;
}

} // namespace

CursorTrack::CursorTrack(const std::vector<CursorSample>& samples, double smoothing, ZoomMotion motion, double rate)
{
    std::vector<TimedPoint> sorted;
    sorted.reserve(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (isUsable(samples[i])) {
            sorted.push_back(TimedPoint{samples[i].t, QPointF(samples[i].x, samples[i].y), i});
        }
    }
    if (sorted.empty()) {
        return;
    }
    std::stable_sort(sorted.begin(), sorted.end(), [](const TimedPoint& a, const TimedPoint& b) { return a.t < b.t; });

    rate_ = usableRate(rate);
    start_ = sorted.front().t;
    auto paths = std::make_shared<Paths>();
    const double span = sorted.back().t - sorted.front().t;
    if (!(span > 0)) {
        paths->raw = {sorted.front().point};
        paths->smooth = paths->raw;
        paths->camera = paths->raw;
        paths_ = std::move(paths);
        return;
    }
    // Both factors are bounded (rate ≤ kMaxRate, span ≤ a day), so the count fits before it is capped.
    const auto wanted = [&] { return static_cast<std::size_t>(std::ceil(rate_ * span)) + 1; };
    if (wanted() > kMaxPathPoints) {
        rate_ = std::max(double(kMaxPathPoints - 1) / span, kMinRate);
    }
    const std::size_t count = std::min(wanted(), kMaxPathPoints);

    paths->raw = resample(sorted, rate_, count);
    paths->smooth = spring(paths->raw, rate_, smoothing);
    paths->camera = cameraPath(paths->raw, rate_, motion);
    paths->shapes = shapeChanges(sorted, samples);
    paths_ = std::move(paths);
}

CursorTrack::CursorTrack(double rate, double start, std::vector<QPointF> raw, std::vector<QPointF> smooth,
                         std::vector<QPointF> camera, std::vector<CursorShapeChange> shapes)
    : rate_(rate), start_(start), paths_(std::make_shared<const Paths>(
                                      Paths{std::move(raw), std::move(smooth), std::move(camera), std::move(shapes)}))
{
}

const std::vector<QPointF>& CursorTrack::raw() const
{
    return paths_ ? paths_->raw : kNoPoints;
}

const std::vector<QPointF>& CursorTrack::smooth() const
{
    return paths_ ? paths_->smooth : kNoPoints;
}

const std::vector<QPointF>& CursorTrack::camera() const
{
    return paths_ ? paths_->camera : kNoPoints;
}

const std::vector<CursorShapeChange>& CursorTrack::shapes() const
{
    return paths_ ? paths_->shapes : kNoShapes;
}

std::optional<QPointF> CursorTrack::sample(const std::vector<QPointF>& path, double at) const
{
    if (path.empty()) {
        return std::nullopt;
    }
    const double f = rate_ * (at - start_);
    // Checked before any conversion to an integer: NaN and values past the end must not reach it.
    if (!(f > 0)) {
        return path.front();
    }
    if (!(f < double(path.size() - 1))) {
        return path.back();
    }
    const auto i = static_cast<std::size_t>(f);
    return path[i] + (path[i + 1] - path[i]) * (f - double(i));
}

std::optional<QPointF> CursorTrack::position(double at, bool smoothed) const
{
    return sample(smoothed ? smooth() : raw(), at);
}

std::optional<QPointF> CursorTrack::cameraPosition(double at) const
{
    return sample(camera(), at);
}

double CursorTrack::speed(double at) const
{
    const std::optional<QPointF> before = sample(raw(), at - 0.05);
    const std::optional<QPointF> after = sample(raw(), at + 0.05);
    if (!before || !after) {
        return 0;
    }
    return length(*after - *before) / 0.1;
}

QString CursorTrack::shape(double at) const
{
    const std::vector<CursorShapeChange>& changes = shapes();
    if (changes.empty() || !(at >= changes.front().t)) {
        return QStringLiteral("arrow");
    }
    const auto after = std::upper_bound(changes.begin(), changes.end(), at,
                                        [](double time, const CursorShapeChange& change) { return time < change.t; });
    return std::prev(after)->shape;
}

double CursorTrack::idleTime(double at) const
{
    if (isEmpty()) {
        return 0;
    }
    const QPointF still = *sample(raw(), at);
    // Accumulated in steps, not multiplied, so that the limit is reached on the 301st step as specified.
    double lookBack = 0;
    while (true) {
        if (lookBack >= 10) {
            return lookBack;
        }
        lookBack += 1.0 / 30;
        const QPointF earlier = *sample(raw(), at - lookBack);
        if (length(earlier - still) > 0.002) {
            return lookBack - 1.0 / 30;
        }
        if (at - lookBack < start_) {
            return lookBack;
        }
    }
}

std::optional<double> CursorTrack::idleFade(double at, const CursorSettings& settings) const
{
    if (isEmpty()) {
        return std::nullopt;
    }
    double alpha = 1;
    if (settings.hideWhenIdle) {
        const double idle = idleTime(at);
        if (idle > settings.idleDelay) {
            alpha = 1 - (idle - settings.idleDelay) / kIdleFadeSeconds;
        }
    }
    if (!(alpha >= 0) || alpha <= 0.01) {
        return std::nullopt;
    }
    return alpha;
}

std::vector<ActiveClick> CursorTrack::activeClicks(const std::vector<ClickEvent>& clicks, double src)
{
    std::vector<ActiveClick> active;
    for (const ClickEvent& click : clicks) {
        const double age = src - click.t;
        if (click.isDown && click.t <= src && age < kClickSeconds) {
            active.push_back(ActiveClick{click, age});
        }
    }
    return active;
}

std::optional<double> CursorTrack::clickTime(const std::vector<ClickEvent>& clicks, double src)
{
    const bool pressed = std::any_of(clicks.begin(), clicks.end(), [src](const ClickEvent& click) {
        return click.isDown && click.t <= src && src - click.t < kClickSeconds;
    });
    return pressed ? std::optional<double>(src) : std::nullopt;
}

std::vector<QPointF> CursorTrack::spring(const std::vector<QPointF>& points, double rate, double smoothing)
{
    if (!(smoothing > 0.01) || points.empty() || !isUsableRate(rate)) {
        return points;
    }
    const double omega = 40 - 34 * std::min(smoothing, 1.0);
    return integrateSpring(points, rate, omega * omega, 2 * omega);
}

std::vector<QPointF> CursorTrack::deadZone(const std::vector<QPointF>& points, double radius)
{
    if (points.empty()) {
        return points;
    }
    std::vector<QPointF> out;
    out.reserve(points.size());
    QPointF anchor = points.front();
    for (const QPointF& point : points) {
        const QPointF offset = point - anchor;
        const double distance = length(offset);
        if (distance > radius && distance > 0) {
            anchor += offset * ((distance - radius) / distance);
        }
        out.push_back(anchor);
    }
    return out;
}

std::vector<QPointF> CursorTrack::cameraPath(const std::vector<QPointF>& points, double rate, ZoomMotion motion)
{
    if (points.empty() || !isUsableRate(rate)) {
        return points;
    }
    switch (motion) {
    case ZoomMotion::stable:
        return integrateSpring(deadZone(points, 0.07), rate, 81, 18);
    case ZoomMotion::fluid:
        return integrateSpring(points, rate, 25, 10);
    case ZoomMotion::bouncy:
        return integrateSpring(points, rate, 121, 11);
    }
    return points;
}

bool CursorTrack::operator==(const CursorTrack& other) const
{
    if (rate_ != other.rate_ || start_ != other.start_) {
        return false;
    }
    if (paths_ == other.paths_) {
        return true;
    }
    return samePoints(raw(), other.raw()) && samePoints(smooth(), other.smooth()) &&
           samePoints(camera(), other.camera()) && shapes() == other.shapes();
}

} // namespace vorlen
