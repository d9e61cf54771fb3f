/*
 * Feeds a LineReader byte pieces that do not match line ends and checks the lines it puts
 * together. Up to the length limit both modes behave alike; beyond it, `skip` replaces the line by
 * a marker and reads on, while `stop` refuses further input and keeps the bytes for takeRest().
 */
#include "Agent/Protocol/LineReader.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace vorlen {
namespace {

using Line = LineReader::Line;
using Lines = std::vector<Line>;

Line text(const char* bytes)
{
    return {QByteArray(bytes), false};
}

// Carries the flag but none of the line's bytes.
const Line kOverlong{{}, true};

TEST(LineReaderTest, JoinsPiecesAndSplitsBatches)
{
    for (const LineReader::Overlong mode : {LineReader::Overlong::stop, LineReader::Overlong::skip}) {
        LineReader reader(16, mode);
        Lines lines;
        ASSERT_TRUE(reader.append("ab", 2, lines));
        EXPECT_TRUE(lines.empty());
        ASSERT_TRUE(reader.append("c\nde\n\nf", 7, lines));
        EXPECT_EQ(lines, (Lines{text("abc"), text("de"), text("")}));
        lines.clear();
        ASSERT_TRUE(reader.append("g\nh", 3, lines));
        EXPECT_EQ(lines, (Lines{text("fg")}));
        // The last line has no newline, so only finish() hands it over, and only once.
        EXPECT_EQ(reader.finish(), text("h"));
        EXPECT_EQ(reader.finish(), std::nullopt);
    }
}

// The server answers an overlong line in its place among the others and reads on.
TEST(LineReaderTest, SkipDropsOverlongLinesInOrder)
{
    LineReader reader(8, LineReader::Overlong::skip);
    Lines lines;
    // The limit leaves out the newline: 8 bytes pass and 9 do not. "ab" opens a line that grows
    // over the next two pieces and yields one marker.
    EXPECT_TRUE(reader.append("12345678\n123456789\nab", 21, lines));
    EXPECT_TRUE(reader.append("cdefghij", 8, lines));
    EXPECT_TRUE(reader.append("klm\nok\n", 7, lines));
    EXPECT_EQ(lines, (Lines{text("12345678"), kOverlong, kOverlong, text("ok")}));
    lines.clear();
    EXPECT_TRUE(reader.append("0123456789", 10, lines));
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(reader.finish(), kOverlong);
}

// A front hands an overlong line over unread: every byte after the last line stays.
TEST(LineReaderTest, StopKeepsTheRestRaw)
{
    LineReader reader(8, LineReader::Overlong::stop);
    Lines lines;
    ASSERT_TRUE(reader.append("12345678\n1234", 13, lines));
    EXPECT_EQ(lines, (Lines{text("12345678")}));
    lines.clear();
    // "1234" and "56789" make 9 bytes, one over the limit.
    EXPECT_FALSE(reader.append("56789", 5, lines));
    EXPECT_FALSE(reader.append("\nnext\n", 6, lines)) << "stays stopped";
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(reader.takeRest(), QByteArray("123456789\nnext\n"));
    EXPECT_EQ(reader.finish(), std::nullopt);
}

} // namespace
} // namespace vorlen
