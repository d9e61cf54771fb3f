/*
 * Follows captions through the model: segments become a numbered prompt, the numbered reply is
 * read back, and accepted lines are merged into the result. The two text conversions are called
 * directly, while the rewrite tests run against a loopback server and check the result and the
 * requests it recorded. Replies are handed out in the order queued, so a test queues one for each
 * batch it expects before starting the rewrite.
 */
#include "Agent/Assistant/CaptionAI.h"

#include "Agent/Assistant/LoopbackChatServer.h"
#include "Agent/Tools/RunTool.h"

#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>

namespace vorlen {
namespace {

using fixtures::LoopbackChatServer;

// Segment i lasts from second i to i + 1 and reads "line i+1", matching its number in the first
// prompt. Its single word is "orig", unlike the text, so kept words can be told from newly made
// ones.
std::vector<CaptionSegment> captionLines(int count)
{
    std::vector<CaptionSegment> segments;
    for (int i = 0; i < count; ++i) {
        segments.emplace_back(double(i), double(i) + 1, QStringLiteral("line %1").arg(i + 1),
                              std::vector<CaptionWord>{{double(i), double(i) + 1, QStringLiteral("orig")}});
    }
    return segments;
}

// The user message of one recorded request.
QString captionUserText(const LoopbackChatServer::Request& request)
{
    return *(*request.json()["messages"]->arrayValue())[1]["content"]->stringValue();
}

struct CaptionReplyCase {
    const char* name;
    QString reply;
    // Keyed by the number written in the reply, which is not checked against a caption count here:
    // -1 and 0 are kept too.
    std::map<std::int64_t, QString> expected;
};

class CaptionReplyTest : public testing::TestWithParam<CaptionReplyCase> {};

TEST_P(CaptionReplyTest, KeepsOnlyNumberedLines)
{
    EXPECT_EQ(CaptionAI::readReply(GetParam().reply), GetParam().expected);
}

// A line needs a whole number followed by a tab, so "1. One" is dropped. The tab that opens "\t 3
// \t  Three \t" must not count as the separator, or the number would be empty; tabs between later
// pieces belong to the text. The long run of nines is dropped because it does not fit in 64 bits.
INSTANTIATE_TEST_SUITE_P(Rows, CaptionReplyTest,
                         testing::Values(CaptionReplyCase{"plain", "1\tOne\n2\tTwo", {{1, "One"}, {2, "Two"}}},
                                         CaptionReplyCase{"fullStopInsteadOfTab", "1. One\n2\tTwo", {{2, "Two"}}},
                                         CaptionReplyCase{"commentary", "Here you go:\n\n1\tOne", {{1, "One"}}},
                                         CaptionReplyCase{"laterDuplicateWins", "1\tfirst\n1\tsecond", {{1, "second"}}},
                                         CaptionReplyCase{"blanksAroundPieces", "\t 3 \t  Three \t", {{3, "Three"}}},
                                         CaptionReplyCase{"furtherTabsStayInTheText", "4\ta\tb", {{4, "a\tb"}}},
                                         CaptionReplyCase{"signedAndZero",
                                                          "+5\tfive\n-1\tneg\n0\tzero",
                                                          {{5, "five"}, {-1, "neg"}, {0, "zero"}}},
                                         CaptionReplyCase{"notAnInteger", "1a\tx\n99999999999999999999\ty\n\tz", {}},
                                         CaptionReplyCase{"spacesOnlyTextIsStoredEmpty", "2\t   ", {{2, ""}}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CaptionAITest, NewTextsGetEvenlyTimedWordsAndUntouchedLinesStayAsTheyWere)
{
    LoopbackChatServer server;
    std::vector<CaptionSegment> segments = captionLines(3);
    // Moves the segment to 2..3 while its old word still says 1..2, so the expected word times
    // below can come only from the segment.
    segments[1].start = 2.0;
    segments[1].end = 3.0;
    // Line 0 is not repaired; "2" gets two words; "3" has only spaces and stays.
    server.enqueue(LoopbackChatServer::words(QStringLiteral("0\tzero\n2\tHello  world\n3\t   ")));
    const auto rewritten = fixtures::waitForResult(CaptionAI::rewrite(
        segments, QStringLiteral("Clean up."), LLMClient(QUrl(server.baseURL()), QStringLiteral("m"))));
    ASSERT_TRUE(rewritten.has_value()) << rewritten.error().description().toStdString();
    ASSERT_EQ(rewritten->size(), 3u);
    EXPECT_EQ(rewritten->at(0), segments[0]);
    EXPECT_EQ(rewritten->at(2), segments[2]);
    const CaptionSegment& changed = rewritten->at(1);
    EXPECT_EQ(changed.id, segments[1].id);
    EXPECT_EQ(changed.text, QStringLiteral("Hello  world"));
    ASSERT_EQ(changed.words.size(), 2u);
    // The one-second span is shared equally: 1.0 / 2 words = 0.5 each, giving 2.0 to 2.5 and 2.5
    // to 3.0. The double space adds no empty third word.
    EXPECT_EQ(changed.words[0], (CaptionWord{2.0, 2.5, QStringLiteral("Hello")}));
    EXPECT_EQ(changed.words[1], (CaptionWord{2.5, 3.0, QStringLiteral("world")}));

    const JSONValue::Array messages = *server.requests().at(0).json()["messages"]->arrayValue();
    // The caller's instruction lands after the first sentence. The doubled backslash spells out \t
    // as two characters here, whereas the user message carries real tabs.
    EXPECT_EQ(messages[0]["content"]->stringValue(),
              QStringLiteral("You edit video captions. Clean up.\nReturn exactly the same number of lines, each as "
                             "\"<number>\\t<text>\", no commentary.\nKeep each line short enough to be read in its "
                             "original duration."));
    EXPECT_EQ(captionUserText(server.requests().at(0)), QStringLiteral("1\tline 1\n2\tline 2\n3\tline 3"));
}

TEST(CaptionAITest, LinesGoInBatchesOfFortyNumberedAfresh)
{
    LoopbackChatServer server;
    const LLMClient client(QUrl(server.baseURL()), QStringLiteral("m"));
    EXPECT_TRUE(fixtures::waitForResult(CaptionAI::rewrite({}, QStringLiteral("x"), client))->empty());
    EXPECT_TRUE(server.requests().empty());

    // 41 lines make batches of 40 and 1. Number 40 of the first reply is index 39; number 1 of the
    // second is 40 + 1 - 1 = index 40.
    server.enqueue(LoopbackChatServer::words(QStringLiteral("40\tlast of the first")));
    server.enqueue(LoopbackChatServer::words(QStringLiteral("1\tthe forty-first")));
    const auto rewritten = fixtures::waitForResult(CaptionAI::rewrite(captionLines(41), QStringLiteral("x"), client));
    ASSERT_TRUE(rewritten.has_value());
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(captionUserText(server.requests().at(1)), QStringLiteral("1\tline 41"));
    EXPECT_EQ(rewritten->at(39).text, QStringLiteral("last of the first"));
    EXPECT_EQ(rewritten->at(40).text, QStringLiteral("the forty-first"));
}

TEST(CaptionAITest, AFailedBatchFailsTheWholeRewrite)
{
    LoopbackChatServer server;
    server.enqueue(LoopbackChatServer::words(QStringLiteral("1\tchanged")));
    // The first reply is usable, yet its change is not returned: the caller gets the error instead
    // of a partly rewritten list.
    server.enqueue(LoopbackChatServer::serverError("overloaded"));
    const auto rewritten = fixtures::waitForResult(CaptionAI::rewrite(
        captionLines(41), QStringLiteral("x"), LLMClient(QUrl(server.baseURL()), QStringLiteral("m"))));
    ASSERT_FALSE(rewritten.has_value());
    EXPECT_EQ(rewritten.error().description(), QStringLiteral("AI request failed (500): overloaded"));
}

TEST(CaptionAITest, ALineBreakInsideACaptionTravelsAsASpace)
{
    std::vector<CaptionSegment> segments = captionLines(2);
    segments[0].text = QStringLiteral("first half\nsecond half");
    // Each line of the exchange carries its number; an unnumbered continuation would be lost in the reply.
    EXPECT_EQ(CaptionAI::userText(segments), QStringLiteral("1\tfirst half second half\n2\tline 2"));
}

} // namespace
} // namespace vorlen
