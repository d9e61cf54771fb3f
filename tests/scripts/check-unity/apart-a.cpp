namespace vorlen {
namespace {

using Kind = Entry::Kind;
double scaled(double value)
{
    return value * 2;
}
const auto square = [](int x) { return x * x; };
const char* const text = R"(namespace { struct Hidden {}; })";

} // namespace

struct Shared;
int Widget::count() const
{
    return 1;
}

TEST(Widget, Counts)
{
    struct Local {
        int x;
    };
    EXPECT_EQ(Local{1}.x, 1);
}

} // namespace vorlen

namespace other {
namespace {
struct Found {};
} // namespace
} // namespace other
