/*
 * Pins the exact SubRip, WebVTT and plain text that SubtitleFiles writes and the captions it reads
 * back. Caption times are in recording time and the srt and vtt writers map them to the timeline
 * of a Project, so many tests use a single 60 s clip in which the two are equal, and others use
 * cuts, speed changes and other clips to tell them apart. The words-per-line tests read much of
 * their output back through parse(), so a reader failure can show up there too. Time stamps and
 * the reader are covered by tables of named rows.
 */
#include "Services/Captions/SubtitleFiles.h"

#include "Core/ProjectFixtures.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vorlen {
namespace {

CaptionSegment line(double start, double end, const char* text)
{
    // Carries no word timings, so a writer that splits such a line has just its text and its span
    // to work from.
    return CaptionSegment(start, end, QString::fromUtf8(text), {});
}

// One clip showing recording seconds 0…60 at normal speed: timeline time equals recording time.
Project wholeRecording()
{
    // Captions used with this project have to lie within the first 60 s to be visible.
    return projectWith({recordingClip(0, 60)});
}

// ---- time stamps ----

struct StampCase {
    const char* name;
    double seconds;
    // The two expected texts differ only in the separator before the milliseconds, which the test
    // passes to stamp().
    const char* srt;
    const char* vtt;
};

class SubtitleStampTest : public testing::TestWithParam<StampCase> {};

TEST_P(SubtitleStampTest, RoundsToTheMillisecond)
{
    EXPECT_EQ(SubtitleFiles::stamp(GetParam().seconds, QLatin1Char(',')), QString::fromUtf8(GetParam().srt));
    EXPECT_EQ(SubtitleFiles::stamp(GetParam().seconds, QLatin1Char('.')), QString::fromUtf8(GetParam().vtt));
}

// Rounding has to happen on the whole time before it is split into fields: 59.9996 s is 60000 ms
// and so 00:01:00, where rounding the seconds field alone would print 60. The hours field has at
// least two digits and grows when needed, and a time below zero is written as zero.
INSTANTIATE_TEST_SUITE_P(
    Rows, SubtitleStampTest,
    testing::Values(StampCase{"hoursMinutesSeconds", 3723.4567, "01:02:03,457", "01:02:03.457"}, // 1 h 2 min 3.4567 s
                    StampCase{"belowHalfAMillisecond", 0.0004, "00:00:00,000", "00:00:00.000"},
                    StampCase{"roundsUp", 1.0006, "00:00:01,001", "00:00:01.001"},
                    StampCase{"roundsDown", 1.0004, "00:00:01,000", "00:00:01.000"},
                    StampCase{"halfGoesAwayFromZero", 0.0025, "00:00:00,003", "00:00:00.003"}, // 2.5 ms
                    StampCase{"carriesIntoTheMinute", 59.9996, "00:01:00,000", "00:01:00.000"},
                    StampCase{"hundredHoursTakeThreeDigits", 360000.0, "100:00:00,000", "100:00:00.000"},
                    StampCase{"negativeIsZero", -3.0, "00:00:00,000", "00:00:00.000"}),
    [](const auto& row) { return std::string(row.param.name); });

// ---- writers ----

TEST(SubtitleWriterTest, SubRipOfTheWholeRecording)
{
    const std::vector<CaptionSegment> segments{line(1.0, 2.5, "Hello there"), line(3.0, 4.25, "General Kenobi")};
    // Cues are numbered from 1 with one blank line between them; the last ends in a single line
    // break without a blank line after it.
    EXPECT_EQ(SubtitleFiles::srt(segments, wholeRecording()),
              QStringLiteral("1\n00:00:01,000 --> 00:00:02,500\nHello there\n\n"
                             "2\n00:00:03,000 --> 00:00:04,250\nGeneral Kenobi\n"));
}

TEST(SubtitleWriterTest, WebVTTOfTheWholeRecording)
{
    const std::vector<CaptionSegment> segments{line(1.0, 2.5, "Hello there"), line(3.0, 4.25, "General Kenobi")};
    // The header is followed by a blank line, and unlike SubRip the cues carry no numbers.
    EXPECT_EQ(SubtitleFiles::vtt(segments, wholeRecording()),
              QStringLiteral("WEBVTT\n\n00:00:01.000 --> 00:00:02.500\nHello there\n\n"
                             "00:00:03.000 --> 00:00:04.250\nGeneral Kenobi\n"));
}

TEST(SubtitleWriterTest, NothingVisible)
{
    EXPECT_EQ(SubtitleFiles::srt({}, wholeRecording()), QString());
    // The header is written even without cues, and then without the blank line that otherwise
    // follows it.
    EXPECT_EQ(SubtitleFiles::vtt({}, wholeRecording()), QStringLiteral("WEBVTT\n"));
    EXPECT_EQ(SubtitleFiles::plainText({}), QString());
    // A project without clips shows none of its captions.
    EXPECT_EQ(SubtitleFiles::srt({line(1, 2, "gone")}, projectWith({})), QString());
}

TEST(SubtitleWriterTest, CuesFollowTheEdit)
{
    // Recording 0–2 s, then 4–10 s at double speed: timeline 0–2 and 2–5.
    const Project project = projectWith({recordingClip(0, 2), recordingClip(4, 10, 2.0)});
    const std::vector<CaptionSegment> segments{
        line(2.5, 3.5, "cut away"),      // lies in the cut: no cue, no number
        line(1.0, 5.0, "spans the cut"), // 1–2 s, then 4–5 s shown at 2–2.5 s
        line(6.0, 8.0, "fast"),          // 2 + (6 − 4) ÷ 2 = 3 to 2 + (8 − 4) ÷ 2 = 4
    };
    // A caption that spans the cut becomes one cue per clip, each with the full text and its own
    // number, even though the first ends exactly where the second starts. At double speed the
    // recording's seconds 4 to 5 last half a second.
    EXPECT_EQ(SubtitleFiles::srt(segments, project),
              QStringLiteral("1\n00:00:01,000 --> 00:00:02,000\nspans the cut\n\n"
                             "2\n00:00:02,000 --> 00:00:02,500\nspans the cut\n\n"
                             "3\n00:00:03,000 --> 00:00:04,000\nfast\n"));
    EXPECT_EQ(SubtitleFiles::vtt(segments, project),
              QStringLiteral("WEBVTT\n\n00:00:01.000 --> 00:00:02.000\nspans the cut\n\n"
                             "00:00:02.000 --> 00:00:02.500\nspans the cut\n\n"
                             "00:00:03.000 --> 00:00:04.000\nfast\n"));
    // Plain text maps nothing: the hidden line is there, in list order.
    EXPECT_EQ(SubtitleFiles::plainText(segments), QStringLiteral("cut away\nspans the cut\nfast"));
}

// The caption lies within the first two seconds of the recording and appears once, at 8 + 1 = 9 s:
// the freeze and the media clip give no cue but still take up timeline time.
TEST(SubtitleWriterTest, FreezeFramesAndMediaClipsShowNoCaptions)
{
    Clip media(0, 5, MediaSource{QUuid::createUuid()});
    const Project project = projectWith({freezeClip(1.0, 3.0), std::move(media), recordingClip(0, 2)});
    // Only the last clip plays the recording, from timeline 8 s (3 s freeze + 5 s media).
    EXPECT_EQ(SubtitleFiles::srt({line(1.0, 1.5, "once")}, project),
              QStringLiteral("1\n00:00:09,000 --> 00:00:09,500\nonce\n"));
}

TEST(SubtitleWriterTest, BlankLinesInsideATextCannotEndTheCue)
{
    // Mixes an empty line with CRLF endings and a line of two spaces. Both must go, since a blank
    // line marks the end of a cue in the file.
    const std::vector<CaptionSegment> segments{line(1, 2, "first\r\n\r\nsecond\n  \nthird"), line(3, 4, "next")};
    const QString written = SubtitleFiles::srt(segments, wholeRecording());
    EXPECT_EQ(written, QStringLiteral("1\n00:00:01,000 --> 00:00:02,000\nfirst\nsecond\nthird\n\n"
                                      "2\n00:00:03,000 --> 00:00:04,000\nnext\n"));
    // Reading the result back shows that the text stayed in one cue; the reader turns the
    // remaining line breaks into spaces.
    const std::vector<CaptionSegment> read = SubtitleFiles::parse(written);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].text, QStringLiteral("first second third"));
    // Plain text has no cues to break, so it keeps the text as stored.
    EXPECT_EQ(SubtitleFiles::plainText(segments), QStringLiteral("first\r\n\r\nsecond\n  \nthird\nnext"));
}

// ---- words per line ----

Project wholeRecordingWithWordsPerLine(std::int64_t wordsPerLine)
{
    // Differs from the plain fixture in this one setting. The value goes in unchecked, so tests
    // can also pass zero and negative limits.
    Project project = wholeRecording();
    project.captions.maxWordsPerLine = wordsPerLine;
    return project;
}

// The cue texts of subtitle output in order, joined with " | ".
std::string cueTexts(const QString& subtitles)
{
    QStringList texts;
    // The reader joins the lines of a cue with spaces, so the result shows where cues are divided
    // but not where a line breaks inside a cue.
    for (const CaptionSegment& cue : SubtitleFiles::parse(subtitles)) {
        texts << cue.text;
    }
    return texts.join(QStringLiteral(" | ")).toStdString();
}

// A line of `count` words "w1 … wN", word k spoken over [k, k + 0.8) seconds (from 0).
CaptionSegment countedLine(int count)
{
    QStringList texts;
    std::vector<CaptionWord> words;
    for (int k = 0; k < count; ++k) {
        texts << QStringLiteral("w%1").arg(k + 1);
        // The word's text is the very string put in the line, so timings and text agree. Where
        // they do not, the writers ignore the timings, as the edited line further down shows.
        words.push_back({double(k), k + 0.8, texts.back()});
    }
    // The line ends with its last word: seven words end at 7 - 0.2 = 6.8 s, since w7 starts at 6 s
    // and lasts 0.8 s. Without words the end is 1.0, as the formula would put it before the start.
    return CaptionSegment(0, count == 0 ? 1.0 : count - 0.2, texts.join(QLatin1Char(' ')), std::move(words));
}

TEST(SubtitleWordsPerLineTest, CuesHoldAtMostTheProjectsWordsPerLine)
{
    struct Case {
        std::int64_t wordsPerLine;
        int words;
        std::string cues;
    };
    // Groups are filled from the front, so 13 words at six per line leave a last cue of one word
    // instead of being balanced. Limits of 0 and -4 behave like 1, and a limit above the word
    // count leaves the line whole.
    const std::vector<Case> cases{
        {6, 12, "w1 w2 w3 w4 w5 w6 | w7 w8 w9 w10 w11 w12"},
        {6, 13, "w1 w2 w3 w4 w5 w6 | w7 w8 w9 w10 w11 w12 | w13"},
        {6, 6, "w1 w2 w3 w4 w5 w6"},
        {6, 1, "w1"},
        {3, 7, "w1 w2 w3 | w4 w5 w6 | w7"},
        {1, 3, "w1 | w2 | w3"},
        {0, 3, "w1 | w2 | w3"}, // as the video shows it: at least one word per line
        {-4, 2, "w1 | w2"},
        {20, 13, "w1 w2 w3 w4 w5 w6 w7 w8 w9 w10 w11 w12 w13"},
    };
    // Both writers have to divide a line in the same places, so each row is checked against both.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.wordsPerLine << " per line, " << c.words << " words");
        const Project project = wholeRecordingWithWordsPerLine(c.wordsPerLine);
        const std::vector<CaptionSegment> segments{countedLine(c.words)};
        EXPECT_EQ(cueTexts(SubtitleFiles::vtt(segments, project)), c.cues);
        EXPECT_EQ(cueTexts(SubtitleFiles::srt(segments, project)), c.cues);
    }
}

TEST(SubtitleWordsPerLineTest, EachCueRunsFromItsFirstWordToTheNextCue)
{
    // Seven timed words, three per line: cues start at the line's start, then at words 4 and 7.
    const std::vector<CaptionSegment> timed{countedLine(7)};
    // The first cue ends at 3.0 s, where w4 starts, and not at 2.8 s, where w3 stops, so the
    // captions do not flicker between groups. The last cue has no successor and ends with the line
    // at 6.8 s.
    EXPECT_EQ(SubtitleFiles::srt(timed, wholeRecordingWithWordsPerLine(3)),
              QStringLiteral("1\n00:00:00,000 --> 00:00:03,000\nw1 w2 w3\n\n"
                             "2\n00:00:03,000 --> 00:00:06,000\nw4 w5 w6\n\n"
                             "3\n00:00:06,000 --> 00:00:06,800\nw7\n"));

    // Words that no longer match the text (it was edited): the text's words spread evenly over the line.
    CaptionSegment edited = line(10, 14, "one two three four");
    // Two timings for four words do not match, so the 4 s are shared out at 1 s per word and the
    // second cue starts at 10 + 2 = 12 s.
    edited.words = {{10, 11, "one"}, {11, 12, "two"}};
    EXPECT_EQ(SubtitleFiles::vtt({edited}, wholeRecordingWithWordsPerLine(2)),
              QStringLiteral("WEBVTT\n\n00:00:10.000 --> 00:00:12.000\none two\n\n"
                             "00:00:12.000 --> 00:00:14.000\nthree four\n"));

    // Each cue follows the edit on its own: the second lies in a cut and is left out; numbers stay consecutive.
    const Project cut = [] {
        // Recording second 6 is shown at timeline 3 s. The cue of w4 to w6 covers 3 to 6 s and
        // only touches the second clip, so it is dropped, while w7 at 6 to 6.8 s moves to 3 to 3.8
        // s and takes number 2.
        Project project = projectWith({recordingClip(0, 3), recordingClip(6, 10)});
        project.captions.maxWordsPerLine = 3;
        return project;
    }();
    EXPECT_EQ(SubtitleFiles::srt(timed, cut), QStringLiteral("1\n00:00:00,000 --> 00:00:03,000\nw1 w2 w3\n\n"
                                                             "2\n00:00:03,000 --> 00:00:03,800\nw7\n"));

    // Words starting together leave the later group no time of its own: it joins the cue before, and no word is
    // lost.
    CaptionSegment bunched(0, 3, QStringLiteral("a b c d e"), {});
    // One word per line would start cues at 0, 1, 1, 1 and 2 s. The groups of c and d start
    // together with that of b and so join it, while e starts later and gets its own cue.
    bunched.words = {{0, 1, "a"}, {1, 2, "b"}, {1, 2, "c"}, {1, 2, "d"}, {2, 3, "e"}};
    EXPECT_EQ(cueTexts(SubtitleFiles::srt({bunched}, wholeRecordingWithWordsPerLine(1))), "a | b c d | e");

    // A text laid out by hand keeps its lines in one cue.
    EXPECT_EQ(cueTexts(SubtitleFiles::vtt({line(0, 4, "a b c\nd e f")}, wholeRecordingWithWordsPerLine(2))),
              "a b c d e f");
}

// ---- time stamp reader ----

struct ParseStampCase {
    const char* name;
    const char* text;
    // nullopt means that the reader has to refuse the text instead of returning a number.
    std::optional<double> expected;
};

class SubtitleParseStampTest : public testing::TestWithParam<ParseStampCase> {};

TEST_P(SubtitleParseStampTest, ReadsSeconds)
{
    const std::optional<double> seconds = SubtitleFiles::parseStamp(QString::fromUtf8(GetParam().text));
    // Stops the test when only one side has a value, so that both can be dereferenced below.
    ASSERT_EQ(seconds.has_value(), GetParam().expected.has_value());
    if (seconds) {
        EXPECT_DOUBLE_EQ(*seconds, *GetParam().expected);
    }
}

// Fields are folded from the left, each step multiplying by 60, whatever their number. A field
// that is no number counts as 0, while infinite and NaN results are refused. In "::05" the empty
// fields are dropped and one field remains, which is refused like a text without a colon. In the
// last row each field is finite, but (1e306 × 60 + 1e306) × 60 is about 3.7e309, beyond the
// largest double.
INSTANTIATE_TEST_SUITE_P(Rows, SubtitleParseStampTest,
                         testing::Values(ParseStampCase{"minutesAndSeconds", "01:02.500", 62.5},
                                         ParseStampCase{"srtComma", "00:01:02,500", 62.5},
                                         ParseStampCase{"everyFieldBase60", "1:00:00:00", 216000.0}, // 1 × 60³
                                         ParseStampCase{"badFieldCountsZero", "xx:05", 5.0},
                                         ParseStampCase{"noColon", "62.5", std::nullopt},
                                         ParseStampCase{"emptyFieldsDropped", "::05", std::nullopt},
                                         ParseStampCase{"surroundingBlanks", " \t00:00:01.250\t ", 1.25},
                                         ParseStampCase{"cueSettingsIgnored", "00:00:04.000 align:start line:0", 4.0},
                                         ParseStampCase{"infinityRefused", "00:inf", std::nullopt},
                                         ParseStampCase{"nanRefused", "nan:00", std::nullopt},
                                         ParseStampCase{"overflowRefused", "00:1e999", std::nullopt},
                                         ParseStampCase{"foldOverflowRefused", "1e306:1e306:00", std::nullopt}),
                         [](const auto& row) { return std::string(row.param.name); });

// ---- reader ----

struct ReadCue {
    // Lists only what a subtitle file states; the ids and word timings that parse() adds have
    // their own checks below.
    double start;
    double end;
    const char* text;
};

struct ParseCase {
    const char* name;
    const char* text;
    std::vector<ReadCue> expected;
};

class SubtitleParseTest : public testing::TestWithParam<ParseCase> {};

TEST_P(SubtitleParseTest, ReadsCuesInFileOrder)
{
    const std::vector<CaptionSegment> segments = SubtitleFiles::parse(QString::fromUtf8(GetParam().text));
    // Must stop the test on a mismatch, because the loop indexes both lists by the same position.
    ASSERT_EQ(segments.size(), GetParam().expected.size());
    for (std::size_t i = 0; i < segments.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(segments[i].start, GetParam().expected[i].start);
        EXPECT_DOUBLE_EQ(segments[i].end, GetParam().expected[i].end);
        EXPECT_EQ(segments[i].text, QString::fromUtf8(GetParam().expected[i].text));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SubtitleParseTest,
    testing::Values(ParseCase{"subRip",
                              "1\n00:00:01,000 --> 00:00:02,500\nHello\n\n2\n00:00:03,000 --> 00:00:04,000\nWorld\n",
                              {{1.0, 2.5, "Hello"}, {3.0, 4.0, "World"}}},
                    ParseCase{
                        "webVTTWithHeaderNoteAndSettings",
                        "WEBVTT\n\nNOTE made by hand\n\nintro\n00:01.000 --> 00:02.000 align:start\n<i>Hi</i> there\n",
                        {{1.0, 2.0, "<i>Hi</i> there"}}},
                    ParseCase{"crlfReadsAsLf",
                              "1\r\n00:00:01,000 --> 00:00:02,000\r\nA\r\n\r\n2\r\n00:00:03,000 --> 00:00:04,000\r\nB",
                              {{1.0, 2.0, "A"}, {3.0, 4.0, "B"}}},
                    ParseCase{"twoLinesJoinWithASpace",
                              "00:00:01.000 --> 00:00:02.000\n  first line\nsecond\t\n",
                              {{1.0, 2.0, "first line second"}}},
                    ParseCase{"spacesOnlyLineDoesNotSeparate",
                              "1\n00:00:01,000 --> 00:00:02,000\nA\n  \n2\n00:00:03,000 --> 00:00:04,000\nB\n",
                              {{1.0, 2.0, "A    2 00:00:03,000 --> 00:00:04,000 B"}}},
                    ParseCase{"notSortedNorChecked",
                              "00:00:05.000 --> 00:00:04.000\nbackwards\n\n00:00:01.000 --> 00:00:02.000\nearly",
                              {{5.0, 4.0, "backwards"}, {1.0, 2.0, "early"}}},
                    ParseCase{"badBlocksSkipped",
                              "no timing here\n\n00:00:01.000 --> 00:00:02.000 --> 00:00:03.000\nthree arrows\n\n"
                              "5 --> 00:00:06.000\nstamp without colon\n\n00:00:07.000 --> 00:00:08.000\n \t \n\n"
                              "00:00:09.000 --> 00:00:inf\ninfinite\n\n00:00:10.000 --> 00:00:11.000\nkept",
                              {{10.0, 11.0, "kept"}}},
                    ParseCase{"spanBeyondADoubleSkipped",
                              "-2e306:00 --> 2e306:00\nhuge\n\n00:00:01.000 --> 00:00:02.000\nkept",
                              {{1.0, 2.0, "kept"}}},
                    ParseCase{"empty", "", {}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(SubtitleReaderTest, WordsSpreadEvenlyOverTheCue)
{
    // The double space must not produce an empty word: three words share 3 s, so each gets one
    // second.
    const std::vector<CaptionSegment> segments =
        SubtitleFiles::parse(QStringLiteral("00:00:01.000 --> 00:00:04.000\none  two three"));
    ASSERT_EQ(segments.size(), 1u);
    const std::vector<CaptionWord> expected{
        {1, 2, QStringLiteral("one")}, {2, 3, QStringLiteral("two")}, {3, 4, QStringLiteral("three")}};
    EXPECT_EQ(segments[0].words, expected);
    // The file holds no id, so the reader has to assign one.
    EXPECT_FALSE(segments[0].id.isNull());
}

TEST(SubtitleReaderTest, RoundTripThroughSubRipAndWebVTT)
{
    // The times are whole milliseconds, so rounding in the stamps loses nothing. Each line has six
    // words and must come back as one cue, so the fixture's default words-per-line limit may not
    // be lower than six.
    const std::vector<CaptionSegment> original{line(0.3, 2.6, "you never write the code yourself"),
                                               line(3.0, 5.6, "the agent does the boring parts")};
    for (const QString& written :
         {SubtitleFiles::srt(original, wholeRecording()), SubtitleFiles::vtt(original, wholeRecording())}) {
        const std::vector<CaptionSegment> read = SubtitleFiles::parse(written);
        ASSERT_EQ(read.size(), original.size());
        for (std::size_t i = 0; i < read.size(); ++i) {
            EXPECT_DOUBLE_EQ(read[i].start, original[i].start);
            EXPECT_DOUBLE_EQ(read[i].end, original[i].end);
            EXPECT_EQ(read[i].text, original[i].text);
            // Captions that were read are new ones, so they can stand beside the originals without
            // sharing an id.
            EXPECT_NE(read[i].id, original[i].id);
        }
    }
}

} // namespace
} // namespace vorlen
