/*
 * Evaluates the easing polynomials strictly inside (0, 1) and hands everything else to one shared
 * end rule, so the formulas never see NaN or out-of-range progress.
 */
#include "Render/Easing.h"

#include <cmath>

namespace vorlen::Easing {

namespace {

// The ends are returned exactly: the bouncy formula rounds to −2.2e-16 at 0.
bool isAtAnEnd(double x)
{
    // Written as a negation so that NaN, which fails both comparisons, counts as an end; end()
    // then maps it to 0.
    return !(x > 0 && x < 1);
}

double end(double x)
{
    return x >= 1 ? 1 : 0;
}

double smoothInside(double x)
{
    return x * x * x * (x * (6 * x - 15) + 10);
}

} // namespace

double smooth(double progress)
{
    return isAtAnEnd(progress) ? end(progress) : smoothInside(progress);
}

double zoomIn(double progress, ZoomMotion motion)
{
    if (isAtAnEnd(progress)) {
        return end(progress);
    }
    const double x = progress;
    switch (motion) {
    case ZoomMotion::stable:
        return 1 - (1 - x) * (1 - x) * (1 - x);
    case ZoomMotion::fluid:
        return smoothInside(x);
    case ZoomMotion::bouncy: {
        const double b = x - 1;
        // At x = 0.5, b is −0.5 and the result is 1 − 0.275 + 0.3 = 1.025, already past 1.
        return 1 + 2.2 * b * b * b + 1.2 * b * b;
    }
    }
    return x;
}

double zoomOut(double progress, ZoomMotion motion)
{
    if (isAtAnEnd(progress)) {
        return end(progress);
    }
    const double x = progress;
    switch (motion) {
    case ZoomMotion::stable:
        return 1 - std::pow(1 - x, 2.2);
    case ZoomMotion::fluid:
    case ZoomMotion::bouncy:
        return smoothInside(x);
    }
    return x;
}

} // namespace vorlen::Easing
