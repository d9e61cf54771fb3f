#include "Something.h"

namespace vorlen {
namespace {

// A finding's characters, private to this file.
struct Found {
    int line = 0;
};

double clamp01(double value)
{
    return value < 0 ? 0 : value;
}
constexpr int kRows = 3;
using Rows = std::vector<int>;

} // namespace

static QString label(const QRect& box, int count = 3)
{
    return {};
}

} // namespace vorlen
