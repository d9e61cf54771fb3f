namespace vorlen {
namespace {

using Kind = Entry::Kind;
double scaled(float value)
{
    return value * 3;
}
// struct Found {}; in a comment
const char* quote = "struct Found {};";

} // namespace

struct Found {
    int row = 0;
};

TEST(Widget, CountsAgain)
{
    struct Local {
        int y;
    };
}

} // namespace vorlen
