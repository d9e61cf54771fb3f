/*
 * Redefines clashing-a.cpp's file-local names, so one translation unit cannot hold both.
 */
namespace vorlen {
namespace {

struct Found {
    QRect box;
    bool cut = false;
};

double clamp01(double x)
{
    return x;
}
const int kRows{4};
using Rows = std::vector<double>;

} // namespace

static QString label(const QRect& r, int)
{
    // Quoted, this brace opens no scope.
    return "{";
}

} // namespace vorlen
