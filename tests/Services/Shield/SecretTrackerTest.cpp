#include "Services/Shield/SecretScanner.h"

#include "ScreenFixtures.h"
#include "Services/Shield/SecretTracker.h"

#include <gtest/gtest.h>

#include <QPainter>

namespace vorlen {
namespace {

constexpr double kFrame = 1.0 / 30;

SecretSighting seen(const QString& text, const QRectF& rect)
{
    return SecretSighting(SecretKind::apiKey, text, rect, 0.97, QStringLiteral("GitHub"));
}

const QString kToken = QStringLiteral("ghp_R8mK2pQ9xL4vN7wT1zY6bC3dF5gH0jS2aE9u");
const QRectF kBox(0.1, 0.2, 0.3, 0.03);

// A terminal of 12 rows in grey, 640 × 400, with the token on row `row` (none when negative) and, when given,
// `firstLine` on the first row; `token` in place of the whole token when given (a part of it, as typed so far).
ScreenFixture terminalWithToken(int row, const QString& firstLine, const QString& token = kToken)
{
    std::vector<ScreenLine> lines(12, ScreenLine{QStringLiteral("the quiet river runs past the old mill"), {}, {}});
    if (!firstLine.isEmpty()) {
        lines[0] = ScreenLine{firstLine, {}, {}};
    }
    if (row >= 0) {
        lines[static_cast<size_t>(row)] = ScreenLine{QStringLiteral("export TOKEN="), token, {}};
    }
    ScreenFixture screen = drawScreen(lines, 16, ScreenTheme::dark, QSize(640, 400), 10);
    screen.image = screen.image.convertToFormat(QImage::Format_Grayscale8);
    return screen;
}

TEST(SecretTrackerTest, OneSightingCoversTheRestOfTheScan)
{
    const std::vector<Redaction> made = SecretScanner::track({{0, 0, {seen(kToken, kBox)}}}, 0, 10, kFrame, 2);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_DOUBLE_EQ(made[0].sourceStart, 0);
    EXPECT_DOUBLE_EQ(made[0].sourceEnd, 10); // end + one frame, cut to the scan's end
    ASSERT_EQ(made[0].track.size(), 1u);
    EXPECT_EQ(made[0].status, RedactionStatus::pending);
    EXPECT_EQ(made[0].label, QStringLiteral("GitHub"));
    EXPECT_TRUE(SecretScanner::track({}, 0, 10, kFrame, 2).empty());
}

TEST(SecretTrackerTest, ATrackClosesAfterMoreThanMaxMissedFrames)
{
    std::vector<ScannedFrame> frames;
    for (int i = 0; i < 9; ++i) {
        frames.push_back({i * 1.0, i * 1.0, i <= 5 ? std::vector{seen(kToken, kBox)} : std::vector<SecretSighting>{}});
    }
    std::vector<Redaction> made = SecretScanner::track(frames, 0, 9, kFrame, 2);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_DOUBLE_EQ(made[0].sourceEnd, 6 + kFrame); // closed at frame 6, the first frame without it

    frames[8].sightings = {seen(kToken, kBox)}; // gone from frames 6 and 7 only
    made = SecretScanner::track(frames, 0, 9, kFrame, 2);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_DOUBLE_EQ(made[0].track.back().t, 8);
}

TEST(SecretTrackerTest, AScrollingTokenIsOneMaskWithKeysAroundEachMove)
{
    std::vector<ScannedFrame> frames;
    for (int i = 0; i < 5; ++i) {
        const double t = i * 0.5;
        frames.push_back({t, t - 0.1, {seen(kToken, kBox.translated(0, -0.05 * i))}});
    }
    frames[0].changeStart = 0;
    const std::vector<Redaction> made = SecretScanner::track(frames, 0, 2.5, kFrame, 2);
    ASSERT_EQ(made.size(), 1u);
    // Each move adds a key just before the change began (old place) and one at the read (new place).
    ASSERT_EQ(made[0].track.size(), 9u);
    EXPECT_NEAR(made[0].track[1].t, 0.399, 1e-9);
    EXPECT_EQ(made[0].track[1].rect.rect(), kBox);
    EXPECT_EQ(made[0].track[2].rect.rect(), kBox.translated(0, -0.05));
}

TEST(SecretTrackerTest, ATokenGoneFromAStillScreenIsCarriedOneStepAtMost)
{
    // Paged a line at a time (moves seen at 0.5 and 1.0), then still for a second; on the read at 2 the page has
    // turned at once and the token is gone. Its last move may go on for the one frame that changed, not for the
    // whole still second at the speed of a step taken within a frame.
    const double step = 0.03;
    const std::vector<ScannedFrame> frames{{0, 0, {seen(kToken, kBox)}},
                                           {0.5, 0.4, {seen(kToken, kBox.translated(0, -step))}},
                                           {1.0, 0.9, {seen(kToken, kBox.translated(0, -2 * step))}},
                                           {2.0, 2.0, {}}};
    const std::vector<Redaction> made = SecretScanner::track(frames, 0, 3, kFrame, 0);
    ASSERT_EQ(made.size(), 1u);
    const QRectF last = made[0].track.back().rect.rect();
    EXPECT_TRUE(last.contains(kBox.translated(0, -2 * step)));
    EXPECT_LE(last.height(), kBox.height() + step);
}

// A token misread in a letter or two is the same token wherever it is read, as the same text would be: a page
// scrolled on the very frame read shows it a row away from where the last read left it ("0" read as "O" there).
// Read with more letters wrong, it continues the track only on its row.
TEST(SecretTrackerTest, MisreadTextContinuesTheTrack)
{
    const auto misread = [](int letters) {
        QString text = kToken;
        for (int i = 0; i < letters; ++i) {
            text[10 + 3 * i] = u'O';
        }
        return text;
    };
    struct Case {
        int lettersWrong;
        double rowsAway;
        size_t masks;
    };
    for (const Case& c : {Case{1, 0, 1}, Case{5, 0, 1}, Case{1, 1, 1}, Case{1, 10, 1}, Case{5, 1, 2}}) {
        SCOPED_TRACE(testing::Message() << c.lettersWrong << " letters wrong, " << c.rowsAway << " rows away");
        const QRectF moved = kBox.translated(0, c.rowsAway * kBox.height());
        const std::vector<ScannedFrame> frames{{0, 0, {seen(kToken, kBox)}},
                                               {1, 0.9, {seen(misread(c.lettersWrong), moved)}}};
        const std::vector<Redaction> made = SecretScanner::track(frames, 0, 2, kFrame, 0);
        ASSERT_EQ(made.size(), c.masks);
        if (c.masks == 1) {
            EXPECT_EQ(made[0].track.front().rect.rect(), kBox);
            EXPECT_EQ(made[0].track.back().rect.rect(), moved);
        }
    }
}

TEST(SecretTrackerTest, TracksOfOneSecretJoinAcrossShortGaps)
{
    const auto gapped = [](double reappears) {
        return std::vector<ScannedFrame>{
            {0, 0, {seen(kToken, kBox)}}, {1, 1, {}}, {reappears, reappears, {seen(kToken, kBox)}}};
    };
    // maxMissed 0 closes the first track at 1 s; the second starts a frame before it reappears.
    EXPECT_EQ(SecretScanner::track(gapped(1.3 + kFrame), 0, 3, kFrame, 0).size(), 1u);
    EXPECT_EQ(SecretScanner::track(gapped(1.6 + kFrame), 0, 3, kFrame, 0).size(), 2u);
}

// A token read whole once and then only in part (the recognizer split it, or the detector took the tail for
// another kind) stays one mask, as wide as the whole token.
TEST(SecretTrackerTest, APartReadingContinuesTheWholeToken)
{
    const QString jwt =
        QStringLiteral("eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.dozjgNryP4J3jVmNHl0w5N_XgL0n3I9PlFUP0THsR8U");
    struct Row {
        const char* name;
        QString whole;
        SecretKind wholeKind;
        QString part;
        SecretKind partKind;
        bool tail;
    };
    const std::vector<Row> rows{
        {"AWS tail", QStringLiteral("AKIAIOSFODNN7EXAMPLE"), SecretKind::apiKey, QStringLiteral("FODNN7EXAMPLE"),
         SecretKind::highEntropy, true},
        {"GitHub head", kToken, SecretKind::apiKey, QStringLiteral("ghp_R8mK2"), SecretKind::apiKey, false},
        {"JWT tail", jwt, SecretKind::jwt, jwt.right(39), SecretKind::highEntropy, true},
    };
    for (const Row& row : rows) {
        const double share = double(row.part.size()) / row.whole.size();
        const QRectF partBox =
            row.tail ? QRectF(kBox.right() - kBox.width() * share, kBox.y(), kBox.width() * share, kBox.height())
                     : QRectF(kBox.x(), kBox.y(), kBox.width() * share, kBox.height());
        std::vector<ScannedFrame> frames{{0, 0, {SecretSighting(row.wholeKind, row.whole, kBox, 0.95)}}};
        for (int i = 1; i <= 4; ++i) {
            frames.push_back({i * 0.5, i * 0.5 - 0.1, {SecretSighting(row.partKind, row.part, partBox, 0.62)}});
        }
        const std::vector<Redaction> made = SecretScanner::track(frames, 0, 2.5, kFrame, 2);
        ASSERT_EQ(made.size(), 1u) << row.name;
        EXPECT_EQ(made[0].kind, row.wholeKind) << row.name;
        for (const double t : {0.5, 1.0, 2.0}) {
            const std::optional<QRectF> masked = made[0].rect(t);
            ASSERT_TRUE(masked.has_value()) << row.name;
            EXPECT_TRUE(masked->contains(kBox.adjusted(1e-6, 1e-6, -1e-6, -1e-6))) << row.name << " at " << t;
        }
    }
}

// Every frame that changed between two reads comes with the pictures; with none, the picture only crept (a cursor
// blinking, a fade) from the change's start until the read, and a token it shows a row away, or no more, stepped
// there on the read frame itself: its mask stays on its row until then, not over both rows from the creep's start.
TEST(SecretTrackerTest, WithNoChangedFrameShownATokenMovesOnTheReadFrame)
{
    const double row = 1.0 / 12;
    for (const bool leaves : {false, true}) {
        SCOPED_TRACE(leaves ? "scrolled away" : "scrolled a row");
        SecretTracker tracker(0, kFrame, 2);
        std::vector<SecretSighting> sightings;
        const auto readAt = [&](double t, double changeStart, int tokenRow) {
            const ScreenFixture screen = terminalWithToken(tokenRow, {});
            sightings.clear();
            if (!screen.secrets.empty()) {
                sightings.push_back(seen(kToken, screen.secrets[0].box.adjusted(-0.01, -0.01, 0.01, 0.01)));
            }
            tracker.add({t, changeStart, sightings}, screen.image, {});
            return screen;
        };
        const QRectF first = readAt(0, 0, 5).secrets[0].box;
        const QRectF second = readAt(0.5, 0.5, 4).secrets[0].box; // a step seen on a read frame
        readAt(1.0, 0.6, leaves ? -1 : 3);
        const std::vector<Redaction> made = tracker.finish(2.0);
        ASSERT_EQ(made.size(), 1u);
        for (const auto& [t, box] : {std::pair{0.4, first}, std::pair{0.7, second}, std::pair{0.95, second}}) {
            const std::optional<QRectF> masked = made[0].rect(t);
            ASSERT_TRUE(masked.has_value()) << t;
            EXPECT_TRUE(masked->contains(box)) << t << " " << masked->left() * 640 << "-" << masked->right() * 640
                                               << " " << box.left() * 640 << "-" << box.right() * 640;
            EXPECT_LT(masked->height(), box.height() + row / 2) << t;
        }
    }
}

// With the frames that changed between two reads, a scrolling token's mask moves on the frame that moves it; a
// panel over it for a frame does not end it; once its pixels have gone and a read misses it, the mask ends on the
// frame where they went.
TEST(SecretTrackerTest, ChangedFramesBetweenReadsMoveAndEndTheMask)
{
    // The token on row `row` (none when negative), under a panel when `covered`.
    const auto screenAt = [](int row, bool covered) {
        ScreenFixture screen = terminalWithToken(row, {});
        if (covered) {
            QPainter(&screen.image).fillRect(QRect(100, 0, 300, 400), QColor(0x50, 0x60, 0x70));
        }
        return screen;
    };
    struct Shown {
        int row;
        bool covered;
        bool read;
    };
    const std::vector<Shown> shown{{2, false, true},  {3, false, false}, {4, false, false},  {5, false, false},
                                   {6, false, false}, {6, false, true},  {6, true, false},   {6, false, false},
                                   {6, false, true},  {9, false, false}, {-1, false, false}, {-1, false, true}};
    SecretTracker tracker(0, kFrame, 2);
    std::vector<ChangedFrame> between;
    std::optional<double> changeStart;
    for (size_t f = 0; f < shown.size(); ++f) {
        const double t = static_cast<double>(f) * kFrame;
        const ScreenFixture screen = screenAt(shown[f].row, shown[f].covered);
        if (!shown[f].read) {
            between.push_back({t, screen.image});
            changeStart = changeStart.value_or(t);
            continue;
        }
        std::vector<SecretSighting> sightings;
        if (!screen.secrets.empty()) {
            sightings.push_back(seen(kToken, screen.secrets[0].box.adjusted(-0.01, -0.01, 0.01, 0.01)));
        }
        tracker.add({t, changeStart.value_or(t), sightings}, screen.image, between);
        between.clear();
        changeStart.reset();
    }
    const std::vector<Redaction> made = tracker.finish(1.0);
    ASSERT_EQ(made.size(), 1u);
    const double row = 1.0 / 12;
    for (size_t f = 0; f < shown.size(); ++f) {
        const double t = static_cast<double>(f) * kFrame;
        const std::optional<QRectF> masked = made[0].rect(t);
        if (shown[f].row < 0) {
            continue;
        }
        const QRectF box = screenAt(shown[f].row, false).secrets[0].box;
        ASSERT_TRUE(masked.has_value()) << f;
        EXPECT_TRUE(masked->contains(box)) << f;
        EXPECT_TRUE(box.adjusted(-0.02, -row / 2, 0.02, row / 2).contains(*masked)) << f;
    }
    // Gone on frame 10: the mask ends a frame after it, its margin.
    EXPECT_NEAR(made[0].sourceEnd, 11 * kFrame, 1e-9);
}

// Recognition misses a token on the reads while it stands on one row, and reads it once it has scrolled a row up:
// its mask starts where it first showed, on the row it stood on then. The token moves on a changed frame shown
// between two reads, or on the very frame read, with no change shown since the read before.
TEST(SecretTrackerTest, AMaskStartsWhereItsSecretShowedBeforeItMoved)
{
    constexpr double kTenth = 0.1;
    // The token on row `row` (none when negative); `stamp` changes a line of its own, so the frame differs.
    const auto screenAt = [](int row, int stamp) {
        return terminalWithToken(row, QStringLiteral("frame %1 of the log").arg(stamp));
    };
    struct Shown {
        double t;
        int row;
        bool read;
    };
    struct Case {
        const char* name;
        std::vector<Shown> shown;
    };
    const std::vector<Case> cases{
        // Read at 0, 0.5 and 1.0 without the token; a line changes at 1.1, the token moves up at 1.2, read at 1.3.
        {"moved between reads",
         {{0.0, -1, true}, {0.5, 6, true}, {1.0, 6, true}, {1.1, 6, false}, {1.2, 5, false}, {1.3, 5, true}}},
        // Read at 0, 0.5 and 1.0 without the token; it moves up at 1.3, on the frame read.
        {"moved on the frame read", {{0.0, -1, true}, {0.5, 6, true}, {1.0, 6, true}, {1.3, 5, true}}},
        // Scrolled up a row on each read, read as a secret only at 1.5.
        {"moved on every read", {{0.0, -1, true}, {0.5, 7, true}, {1.0, 6, true}, {1.5, 5, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Shown>& shown = c.shown;
        SecretTracker tracker(0, kTenth, 2);
        std::vector<ChangedFrame> between;
        for (size_t f = 0; f < shown.size(); ++f) {
            const ScreenFixture screen = screenAt(shown[f].row, static_cast<int>(f));
            if (!shown[f].read) {
                between.push_back({shown[f].t, screen.image});
                continue;
            }
            std::vector<SecretSighting> sightings;
            if (f + 1 == shown.size()) {
                sightings.push_back(seen(kToken, screen.secrets[0].box.adjusted(-0.01, -0.01, 0.01, 0.01)));
            }
            const double changeStart = between.empty() ? shown[f].t : between.front().time;
            tracker.add({shown[f].t, changeStart, sightings}, screen.image, between);
            between.clear();
        }
        const std::vector<Redaction> made = tracker.finish(2.0);
        ASSERT_EQ(made.size(), 1u);
        EXPECT_LE(made[0].sourceStart, 0.5);
        for (const Shown& frame : shown) {
            if (frame.row < 0) {
                continue;
            }
            const std::optional<QRectF> masked = made[0].rect(frame.t);
            ASSERT_TRUE(masked.has_value()) << frame.t;
            const QRectF box = screenAt(frame.row, 0).secrets[0].box;
            EXPECT_TRUE(masked->contains(box)) << frame.t;
            // At most the two rows it moved between.
            const double pitch = screenAt(frame.row + 1, 0).secrets[0].box.top() - box.top();
            EXPECT_LT(masked->height(), 2 * pitch) << frame.t;
        }
    }
}

// A token typed on: a read sees its first 20 characters, the next one all 40, typed on the frames between that were
// not read. Its mask covers what each of those frames shows, and stays on its row; also when the second read takes
// one of the first characters for another.
TEST(SecretTrackerTest, AMaskCoversWhatWasTypedOnSinceTheLastRead)
{
    constexpr double kTenth = 0.1;
    const auto typed = [](qsizetype characters) { return terminalWithToken(4, {}, kToken.left(characters)); };
    const auto sighting = [&](const QString& read) {
        return seen(read, typed(read.size()).secrets[0].box.adjusted(-0.01, -0.01, 0.01, 0.01));
    };
    QString misread = kToken;
    misread[5] = u'B'; // the 8 of "ghp_R8mK"
    for (const QString& secondRead : {kToken, misread}) {
        SCOPED_TRACE(secondRead.toStdString());
        SecretTracker tracker(0, kTenth, 2);
        tracker.add({0.0, 0.0, {sighting(kToken.left(20))}}, typed(20).image, {});
        tracker.add({0.3, 0.1, {sighting(secondRead)}}, typed(40).image,
                    {{0.1, typed(26).image}, {0.2, typed(33).image}});
        const std::vector<Redaction> made = tracker.finish(1.0);
        ASSERT_EQ(made.size(), 1u);
        for (const auto& [t, characters] :
             std::vector<std::pair<double, qsizetype>>{{0.0, 20}, {0.1, 26}, {0.2, 33}, {0.3, 40}}) {
            const QRectF box = typed(characters).secrets[0].box;
            const std::optional<QRectF> masked = made[0].rect(t);
            ASSERT_TRUE(masked.has_value()) << t;
            EXPECT_TRUE(masked->contains(box)) << t << " " << masked->left() * 640 << "-" << masked->right() * 640
                                               << " " << box.left() * 640 << "-" << box.right() * 640;
            EXPECT_LT(masked->height(), 1.5 * box.height() + 0.02) << t;
        }
    }
}

// A token typed on after a read, and recognition missing it on the next: on each changed frame in between, its mask
// grows with what was typed since, as far as the line's ink reaches, and no further (the row's height, no blank).
TEST(SecretTrackerTest, AMaskGrowsWithItsLineBetweenReads)
{
    constexpr double kTenth = 0.1;
    const auto typed = [](qsizetype characters) { return terminalWithToken(4, {}, kToken.left(characters)); };
    SecretTracker tracker(0, kTenth, 2);
    const QRectF first = typed(20).secrets[0].box.adjusted(-0.01, -0.01, 0.01, 0.01);
    tracker.add({0.0, 0.0, {seen(kToken.left(20), first)}}, typed(20).image, {});
    tracker.add({0.3, 0.1, {}}, typed(40).image, {{0.1, typed(26).image}, {0.2, typed(33).image}});
    const std::vector<Redaction> made = tracker.finish(1.0);
    ASSERT_EQ(made.size(), 1u);
    for (const auto& [t, characters] : std::vector<std::pair<double, qsizetype>>{{0.0, 20}, {0.1, 26}, {0.2, 33}}) {
        const QRectF box = typed(characters).secrets[0].box;
        const std::optional<QRectF> masked = made[0].rect(t);
        ASSERT_TRUE(masked.has_value()) << t;
        EXPECT_TRUE(masked->contains(box)) << t << " " << masked->left() * 640 << "-" << masked->right() * 640 << " "
                                           << box.left() * 640 << "-" << box.right() * 640;
        EXPECT_LT(masked->right(), box.right() + 0.05) << t;
        EXPECT_LT(masked->height(), 1.5 * box.height() + 0.02) << t;
    }
}

// A token being typed that recognition takes for a secret only on the third read: the read before showed its first
// characters and was not kept as a picture (too close to the first one); its mask starts before that read.
TEST(SecretTrackerTest, ATypedTokenIsMaskedFromTheReadThatFirstShowedItsStart)
{
    constexpr double kTenth = 0.1;
    const auto typed = [](qsizetype characters) { return terminalWithToken(4, {}, kToken.left(characters)); };
    SecretTracker tracker(0, kTenth, 2);
    tracker.add({0.0, 0.0, {}}, terminalWithToken(-1, {}).image, {});
    tracker.add({0.3, 0.2, {}}, typed(9).image, {});
    tracker.add({0.6, 0.5, {seen(kToken.left(20), typed(20).secrets[0].box.adjusted(-0.01, -0.01, 0.01, 0.01))}},
                typed(20).image, {});
    const std::vector<Redaction> made = tracker.finish(1.0);
    ASSERT_EQ(made.size(), 1u);
    const std::optional<QRectF> masked = made[0].rect(0.3);
    ASSERT_TRUE(masked.has_value());
    EXPECT_TRUE(masked->contains(typed(9).secrets[0].box));
}

// A URL's credentials typed at a prompt and read every 0.4 s, the first read of five letters only, or the text cursor
// after them taken for a letter or two ("cachel]" for "cache_"), and letters misread anew on each read: one secret, one
// mask from the first read on, over what the last read found. Other text typed in its place, little of it alike, is
// another.
TEST(SecretTrackerTest, EarlyReadsOfATypedLineWithItsCursorAreOneSecret)
{
    struct Case {
        const char* name;
        std::vector<const char*> reads;
        size_t masks;
    };
    for (const Case& c : {Case{"first letters", {"relay", "relay_svc:Hx6v"}, 1},
                          Case{"user name and cursor", {"cachel]", "cache_adminf}", "cache_admin:Wwq7hfj"}, 1},
                          Case{"misread password", {"atlas_ops:¥q3!Lmoe™", "atlas_ops:Vq3|LmB#Tz2xKg"}, 1},
                          Case{"other text", {"cachel]", "cacti_admin:Wq7"}, 2}}) {
        SCOPED_TRACE(c.name);
        std::vector<ScannedFrame> frames{{0.0, 0.0, {}}};
        double right = 0;
        for (const char* text : c.reads) {
            const double t = 0.4 * static_cast<double>(frames.size());
            const QString read = QString::fromUtf8(text);
            right = 0.125 + 0.0028 * static_cast<double>(read.size());
            frames.push_back({t,
                              t - 0.1,
                              {SecretSighting(SecretKind::apiKey, read, QRectF(0.125, 0.027, right - 0.125, 0.013), 0.9,
                                              QStringLiteral("Credentials in URL"))}});
        }
        const std::vector<Redaction> made = SecretScanner::track(frames, 0, 2, 0.1, 2);
        ASSERT_EQ(made.size(), c.masks);
        if (c.masks == 1) {
            EXPECT_LE(made[0].sourceStart, 0.3);
            const std::optional<QRectF> last = made[0].rect(1.9);
            ASSERT_TRUE(last.has_value());
            EXPECT_GE(last->right(), right - 0.0001);
        }
    }
}

// A token typed on, its mask grown with it between reads, and the reads after that making less of it than was typed
// (recognition stops at a misread letter) or missing it (its pixels found in place): the mask keeps covering what
// was typed, on each frame, the frames read too (the growth reaches the last character's cell, give or take its
// edge).
TEST(SecretTrackerTest, AShortReadOfATypedLineKeepsWhatItsMaskGrewOver)
{
    constexpr double kTenth = 0.1;
    const auto typed = [](qsizetype characters) { return terminalWithToken(4, {}, kToken.left(characters)); };
    const auto readAs = [&](qsizetype characters) {
        return seen(kToken.left(characters), typed(characters).secrets[0].box.adjusted(-0.01, -0.01, 0.01, 0.01));
    };
    for (const bool missed : {false, true}) {
        SecretTracker tracker(0, kTenth, 2);
        tracker.add({0.0, 0.0, {readAs(20)}}, typed(20).image, {});
        tracker.add({0.3, 0.1, {readAs(22)}}, typed(33).image, {{0.1, typed(26).image}, {0.2, typed(33).image}});
        tracker.add({0.6, 0.4, missed ? std::vector<SecretSighting>{} : std::vector<SecretSighting>{readAs(24)}},
                    typed(40).image, {{0.4, typed(33).image}, {0.5, typed(37).image}});
        tracker.add({0.9, 0.9, {readAs(16)}}, typed(40).image, {});
        const std::vector<Redaction> made = tracker.finish(1.5);
        ASSERT_EQ(made.size(), 1u) << missed;
        for (const auto& [t, characters] : std::vector<std::pair<double, qsizetype>>{
                 {0.2, 33}, {0.3, 33}, {0.5, 37}, {0.6, 40}, {0.9, 40}, {1.4, 40}}) {
            const QRectF box = typed(characters - 1).secrets[0].box;
            const std::optional<QRectF> masked = made[0].rect(t);
            ASSERT_TRUE(masked.has_value()) << t << " " << missed;
            EXPECT_TRUE(masked->contains(box)) << t << " " << missed;
            EXPECT_LT(masked->right(), typed(40).secrets[0].box.right() + 0.05) << t << " " << missed;
        }
    }
}

// A token typed on between reads and on the frames read, recognition reading on each of them a character or two
// less than it shows (the last ones, beside the text cursor): on the frame read, as on the frames between, the mask
// covers every character shown (to the last one's cell, give or take its edge).
TEST(SecretTrackerTest, AFrameReadShowingMoreOfATypedLineThanItsReadIsMaskedWhole)
{
    constexpr double kTenth = 0.1;
    const auto typed = [](qsizetype characters) { return terminalWithToken(4, {}, kToken.left(characters)); };
    const auto readAs = [&](qsizetype characters) {
        return seen(kToken.left(characters), typed(characters).secrets[0].box.adjusted(-0.01, -0.01, 0.01, 0.01));
    };
    SecretTracker tracker(0, kTenth, 2);
    tracker.add({0.0, 0.0, {readAs(20)}}, typed(20).image, {});
    tracker.add({0.3, 0.1, {readAs(24)}}, typed(26).image, {{0.1, typed(22).image}, {0.2, typed(24).image}});
    tracker.add({0.6, 0.4, {readAs(29)}}, typed(31).image, {{0.4, typed(27).image}, {0.5, typed(29).image}});
    const std::vector<Redaction> made = tracker.finish(1.0);
    ASSERT_EQ(made.size(), 1u);
    for (const auto& [t, characters] :
         std::vector<std::pair<double, qsizetype>>{{0.1, 22}, {0.2, 24}, {0.3, 26}, {0.4, 27}, {0.6, 31}}) {
        const std::optional<QRectF> masked = made[0].rect(t);
        ASSERT_TRUE(masked.has_value()) << t;
        EXPECT_TRUE(masked->contains(typed(characters - 1).secrets[0].box)) << t;
    }
}

// A token typed whole and then standing still, read again and again: one read gives it a shorter box (the tops of
// its capitals and digits left out), the next the whole box again. Its mask keeps covering the whole token, and
// grows no taller for it.
TEST(SecretTrackerTest, AShorterReadOfAStillTokenKeepsItsMask)
{
    constexpr double kTenth = 0.1;
    const auto typed = [](qsizetype characters) { return terminalWithToken(4, {}, kToken.left(characters)); };
    const ScreenFixture whole = typed(kToken.size());
    const QRectF box = whole.secrets[0].box;
    const QRectF read = box.adjusted(-0.01, -0.01, 0.01, 0.01);
    const QRectF shorter = read.adjusted(0, 0.25 * read.height(), 0, -0.02 * read.height());
    ASSERT_FALSE(shorter.contains(box));
    SecretTracker tracker(0, kTenth, 2);
    tracker.add({0.0, 0.0, {seen(kToken.left(20), typed(20).secrets[0].box.adjusted(-0.01, -0.01, 0.01, 0.01))}},
                typed(20).image, {});
    tracker.add({0.3, 0.1, {seen(kToken, read)}}, whole.image, {{0.1, typed(26).image}, {0.2, typed(33).image}});
    tracker.add({0.6, 0.6, {seen(kToken, read)}}, whole.image, {});
    tracker.add({0.9, 0.9, {seen(kToken, shorter)}}, whole.image, {});
    tracker.add({1.2, 1.2, {seen(kToken, read)}}, whole.image, {});
    const std::vector<Redaction> made = tracker.finish(2.0);
    ASSERT_EQ(made.size(), 1u);
    for (const double t : {0.3, 0.6, 0.85, 0.9, 1.0, 1.1, 1.2, 1.5, 1.9}) {
        const std::optional<QRectF> masked = made[0].rect(t);
        ASSERT_TRUE(masked.has_value()) << t;
        EXPECT_TRUE(masked->contains(box)) << t << " " << masked->left() * 640 << "-" << masked->right() * 640 << " "
                                           << box.left() * 640 << "-" << box.right() * 640;
        EXPECT_LE(masked->height(), read.height() + 1e-9) << t;
    }
}

// The token's terminal scrolled by `shift` pixels (what comes in is blank) under `bar`, a panel of its own colour
// and text along one of the view's edges: an editor's info bar, a status bar, a side panel.
QImage scrolledUnderBar(const ScreenFixture& screen, QPoint shift, const QRect& bar)
{
    QImage shown(screen.image.size(), QImage::Format_Grayscale8);
    shown.fill(screen.image.pixelColor(screen.image.width() - 1, screen.image.height() - 1));
    QPainter painter(&shown);
    painter.drawImage(shift, screen.image);
    painter.fillRect(bar, QColor(0xc0, 0x30, 0x50));
    painter.setPen(Qt::white);
    painter.drawText(bar, Qt::AlignCenter, QStringLiteral("Warning: you are using the root account."));
    return shown;
}

// A view scrolled a few pixels a frame, its token passing under a bar along an edge, and held still for a second
// with the token cut by the bar on the way. Recognition reads the token only while it shows whole. While at least
// half of it shows, its mask covers what shows: frame by frame as it scrolls (the changed frames between reads),
// and on the still second (one read that cannot recognise it). Once it is under the bar, the mask ends.
TEST(SecretTrackerTest, AMaskFollowsItsSecretUnderABarAlongAnEdge)
{
    struct Edge {
        const char* name;
        QRect bar;   // pixels of the 640 × 400 view
        QPoint step; // the text's move per frame
        int row;     // the token's row
    };
    const std::vector<Edge> edges{
        {"an info bar above", QRect(0, 0, 640, 60), QPoint(0, -3), 3},
        {"a status bar below", QRect(0, 340, 640, 60), QPoint(0, 3), 8},
        {"a panel on the left", QRect(0, 0, 150, 400), QPoint(-10, 0), 5},
    };
    for (const Edge& edge : edges) {
        SCOPED_TRACE(edge.name);
        const ScreenFixture screen = terminalWithToken(edge.row, {});
        const QSizeF size = screen.image.size();
        const QRectF bar(edge.bar.x() / size.width(), edge.bar.y() / size.height(), edge.bar.width() / size.width(),
                         edge.bar.height() / size.height());
        const auto placed = [&](QPoint shift) {
            return screen.secrets[0].box.translated(shift.x() / size.width(), shift.y() / size.height());
        };
        // The part of the token at `at` that shows beside the bar, and how much of it that is.
        const auto beside = [&](const QRectF& at) {
            QRectF part = at;
            if (edge.step.y() < 0) {
                part.setTop(std::max(at.top(), bar.bottom()));
            } else if (edge.step.y() > 0) {
                part.setBottom(std::min(at.bottom(), bar.top()));
            } else {
                part.setLeft(std::max(at.left(), bar.right()));
            }
            return part;
        };
        const auto shownPart = [&](const QRectF& at) {
            const QRectF part = beside(at);
            if (!part.isValid()) {
                return 0.0;
            }
            return edge.step.y() != 0 ? part.height() / at.height() : part.width() / at.width();
        };
        std::vector<QPoint> shifts{QPoint()};
        bool held = false;
        for (int gone = 0; gone < 5;) {
            const QPoint last = shifts.back();
            if (!held && shownPart(placed(last)) < 0.7) {
                held = true;
                shifts.insert(shifts.end(), 30, last);
            }
            shifts.push_back(last + edge.step);
            gone += shownPart(placed(shifts.back())) <= 0 ? 1 : 0;
        }
        ASSERT_TRUE(held);

        // Read as a scan reads: every 0.25 s while the picture changes, and once as it comes to rest.
        SecretTracker tracker(0, kFrame, 2);
        std::vector<ChangedFrame> between;
        double lastRead = 0;
        for (size_t f = 0; f < shifts.size(); ++f) {
            const double t = static_cast<double>(f) * kFrame;
            const bool rests = f + 1 == shifts.size() || shifts[f + 1] == shifts[f];
            if (f > 0 && shifts[f] == shifts[f - 1]) {
                continue;
            }
            const QImage shown = scrolledUnderBar(screen, shifts[f], edge.bar);
            if (f > 0 && !rests && t - lastRead < 0.25 - 1e-9) {
                between.push_back({t, shown});
                continue;
            }
            std::vector<SecretSighting> sightings;
            if (shownPart(placed(shifts[f])) > 0.999) {
                sightings.push_back(seen(kToken, placed(shifts[f]).adjusted(-0.01, -0.01, 0.01, 0.01)));
            }
            tracker.add({t, between.empty() ? t : between.front().time, sightings}, shown, between);
            between.clear();
            lastRead = t;
        }
        const double end = static_cast<double>(shifts.size()) * kFrame;
        const std::vector<Redaction> made = tracker.finish(end);
        ASSERT_EQ(made.size(), 1u);
        std::optional<double> goneAt;
        for (size_t f = 0; f < shifts.size(); ++f) {
            const double t = static_cast<double>(f) * kFrame;
            const QRectF at = placed(shifts[f]);
            const std::optional<QRectF> masked = made[0].rect(t);
            if (shownPart(at) >= 0.5) {
                if (!masked) {
                    ADD_FAILURE() << "no mask on frame " << f;
                    continue;
                }
                EXPECT_TRUE(masked->adjusted(-1e-9, -1e-9, 1e-9, 1e-9).contains(beside(at))) << "frame " << f;
                EXPECT_LT(masked->height(), 2.5 * at.height()) << "frame " << f;
            }
            if (shownPart(at) <= 0 && !goneAt) {
                goneAt = t;
            }
        }
        ASSERT_TRUE(goneAt.has_value());
        EXPECT_LE(made[0].sourceEnd, *goneAt + 3 * kFrame);
    }
}

TEST(SecretTrackerTest, Similarity)
{
    EXPECT_DOUBLE_EQ(SecretScanner::similarity(QString(), QString()), 1);
    EXPECT_DOUBLE_EQ(SecretScanner::similarity(QString(), QStringLiteral("a")), 0);
    EXPECT_DOUBLE_EQ(SecretScanner::similarity(QStringLiteral("abc"), QStringLiteral("abd")), 2.0 / 3);
}

} // namespace
} // namespace vorlen
