#include "Core/Document/AutoZoom.h"

#include "Core/Bundle/RecordedEvents.h"
#include "Core/Document/Project.h"
#include "Core/ProjectFixtures.h"
#include "Core/ScopedPrefsFile.h"
#include "Core/Settings/Prefs.h"
#include "Core/Settings/PrefsDefaults.h"
#include "TestNumbers.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace vorlen {
namespace {

// Expected spans are sums like 10 − 0.8; compared within this many seconds.
constexpr double kTolerance = 1e-9;
constexpr std::int64_t kOptionKeyCode = 58;
constexpr std::int64_t kLetterAKeyCode = 0;

ClickEvent click(double t, std::int64_t button = 0, bool isDown = true)
{
    return ClickEvent{t, 0.5, 0.5, button, isDown};
}

KeyEvent keyPress(double t, const QString& characters, std::uint64_t modifiers = 0)
{
    return KeyEvent{t, kLetterAKeyCode, characters, modifiers, true};
}

// The option key going down at `from` and up at `to`.
std::vector<KeyEvent> optionHeld(double from, double to)
{
    return {KeyEvent{from, kOptionKeyCode, QString(), KeyEvent::optionMask, true},
            KeyEvent{to, kOptionKeyCode, QString(), 0, false}};
}

Project projectShowing(double sourceStart, double sourceEnd, double speed = 1.0)
{
    return projectWith({recordingClip(sourceStart, sourceEnd, speed)});
}

struct Span {
    double start;
    double end;
};

void expectSpans(const std::vector<ZoomSegment>& zooms, const std::vector<Span>& expected)
{
    ASSERT_EQ(zooms.size(), expected.size());
    for (std::size_t i = 0; i < zooms.size(); ++i) {
        EXPECT_NEAR(zooms[i].start, expected[i].start, kTolerance) << "zoom " << i;
        EXPECT_NEAR(zooms[i].end, expected[i].end, kTolerance) << "zoom " << i;
    }
}

struct ClickCase {
    const char* name;
    std::vector<ClickEvent> clicks;
    bool keepZoomedIn;
    std::vector<Span> expected;
};

class AutoZoomClickTest : public testing::TestWithParam<ClickCase> {};

TEST_P(AutoZoomClickTest, ZoomsAroundClusteredLeftClicks)
{
    // One clip shows recording 0..60 from timeline 0.
    Project project = projectShowing(0, 60);
    project.autoZoom.keepZoomedIn = GetParam().keepZoomedIn;
    RecordingEvents events;
    events.clicks = GetParam().clicks;
    project.generateAutoZooms(events, 1.5, AutoZoomPreferences{});
    expectSpans(project.zooms, GetParam().expected);
}

// A cluster's zoom runs from 0.8 s before its first click (not before 0) to 2.2 s after its last.
INSTANTIATE_TEST_SUITE_P(
    Rows, AutoZoomClickTest,
    testing::Values(ClickCase{"noClicks", {}, false, {}}, ClickCase{"oneClick", {click(10)}, false, {{9.2, 12.2}}},
                    ClickCase{"clickNearStart", {click(0.5)}, false, {{0, 2.7}}},
                    ClickCase{"oneCluster", {click(10), click(12.4)}, false, {{9.2, 14.6}}},
                    // 2.5 s apart: two clusters whose zooms [9.2, 12.2] and [11.7, 14.7] overlap and merge.
                    ClickCase{"overlappingClusters", {click(10), click(12.5)}, false, {{9.2, 14.7}}},
                    // [9.2, 12.2] and [13.2, 16.2] are 1 s apart, more than 0.4 ...
                    ClickCase{"apart", {click(10), click(14)}, false, {{9.2, 12.2}, {13.2, 16.2}}},
                    // ... but within 6 s when zooms stay in.
                    ClickCase{"keepZoomedIn", {click(10), click(14)}, true, {{9.2, 16.2}}},
                    ClickCase{"rightClick", {click(10, 1)}, false, {}},
                    ClickCase{"releaseOnly", {click(10, 0, false)}, false, {}},
                    ClickCase{"unsortedClicks", {click(14), click(10)}, false, {{9.2, 12.2}, {13.2, 16.2}}},
                    // Bad times are dropped; the good click still zooms.
                    ClickCase{"badTimes",
                              {click(kNaN), click(kInfinity), click(-kInfinity), click(-5), click(1e300), click(10)},
                              false,
                              {{9.2, 12.2}}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(AutoZoomTest, GeneratedZoomsCarryTheIntensityAndAreMarkedAuto)
{
    Project project = projectShowing(0, 60);
    RecordingEvents events;
    events.clicks = {click(10)};
    project.generateAutoZooms(events, 2.25, AutoZoomPreferences{});
    ASSERT_EQ(project.zooms.size(), 1u);
    const ZoomSegment& zoom = project.zooms[0];
    EXPECT_EQ(zoom.scale, 2.25);
    EXPECT_TRUE(zoom.isAuto);
    EXPECT_EQ(zoom.focus, ZoomFocus(FollowCursorFocus{}));
    EXPECT_EQ(zoom.easeIn, 0.6);
    EXPECT_EQ(zoom.easeOut, 0.6);

    // A non-finite intensity would make the project unsavable; the default scale is used instead.
    project.generateAutoZooms(events, kNaN, AutoZoomPreferences{});
    ASSERT_EQ(project.zooms.size(), 1u);
    EXPECT_EQ(project.zooms[0].scale, 1.5);
}

TEST(AutoZoomTest, RegeneratingReplacesOnlyGeneratedZooms)
{
    Project project = projectShowing(0, 60);
    ZoomSegment byHand(30, 32, 2, FixedFocus{0.2, 0.3});
    project.zooms = {byHand};
    RecordingEvents events;
    events.clicks = {click(10)};
    project.generateAutoZooms(events, 1.5, AutoZoomPreferences{});
    project.generateAutoZooms(events, 1.5, AutoZoomPreferences{});
    ASSERT_EQ(project.zooms.size(), 2u);
    EXPECT_TRUE(project.zooms[0].isAuto);
    EXPECT_EQ(project.zooms[1], byHand);

    // Without triggers every generated zoom goes and the hand-made one stays.
    project.generateAutoZooms(RecordingEvents{}, 1.5, AutoZoomPreferences{});
    ASSERT_EQ(project.zooms.size(), 1u);
    EXPECT_EQ(project.zooms[0], byHand);
}

TEST(AutoZoomTest, ZoomsOverlappingHandMadeOnesAreDropped)
{
    RecordingEvents events;
    events.clicks = {click(10)};

    Project overlapping = projectShowing(0, 60);
    overlapping.zooms = {ZoomSegment(9, 10, 2, FollowCursorFocus{})};
    overlapping.generateAutoZooms(events, 1.5, AutoZoomPreferences{});
    expectSpans(overlapping.zooms, {{9, 10}});

    // [12.2, 13] only touches [9.2, 12.2]: both stay, sorted by start.
    Project touching = projectShowing(0, 60);
    touching.zooms = {ZoomSegment(12.2, 13, 2, FollowCursorFocus{})};
    touching.generateAutoZooms(events, 1.5, AutoZoomPreferences{});
    expectSpans(touching.zooms, {{9.2, 12.2}, {12.2, 13}});
    EXPECT_TRUE(touching.zooms[0].isAuto);
    EXPECT_FALSE(touching.zooms[1].isAuto);
}

TEST(AutoZoomTest, ZoomsFollowTheClips)
{
    RecordingEvents events;
    events.clicks = {click(10)};

    // Only 9.2..9.7 of the span 9.2..12.2 is shown: 0.5 s is too short.
    Project cut = projectShowing(0, 9.7);
    cut.generateAutoZooms(events, 1.5, AutoZoomPreferences{});
    EXPECT_TRUE(cut.zooms.empty());

    // At 2x the source span 9.2..12.2 plays at timeline 4.6..6.1.
    Project fast = projectShowing(0, 60, 2);
    fast.generateAutoZooms(events, 1.5, AutoZoomPreferences{});
    expectSpans(fast.zooms, {{4.6, 6.1}});

    // Recording 0..20 used twice: a zoom at both places.
    Project twice = projectShowing(0, 20);
    twice.clips.push_back(Clip(0, 20, RecordingSource{}));
    twice.generateAutoZooms(events, 1.5, AutoZoomPreferences{});
    expectSpans(twice.zooms, {{9.2, 12.2}, {29.2, 32.2}});
}

struct TypingCase {
    const char* name;
    std::vector<KeyEvent> keys;
    bool autoZoomTyping;
    std::vector<Span> expected;
};

class AutoZoomTypingTest : public testing::TestWithParam<TypingCase> {};

TEST_P(AutoZoomTypingTest, ZoomsAroundBurstsOfTyping)
{
    Project project = projectShowing(0, 60);
    RecordingEvents events;
    events.keys = GetParam().keys;
    AutoZoomPreferences preferences;
    preferences.autoZoomTyping = GetParam().autoZoomTyping;
    project.generateAutoZooms(events, 1.5, preferences);
    expectSpans(project.zooms, GetParam().expected);
}

const QString kA = QStringLiteral("a");
// "é" as e and a combining acute accent: two code points, one character.
const QString kDecomposedE = QStringLiteral("e\u0301");

// Four presses 20..21.7 trigger at 20 and 21.7, one cluster: 20 − 0.8 to 21.7 + 2.2.
INSTANTIATE_TEST_SUITE_P(
    Rows, AutoZoomTypingTest,
    testing::Values(
        TypingCase{"threePresses", {keyPress(20, kA), keyPress(20.5, kA), keyPress(21, kA)}, true, {}},
        TypingCase{"fourPresses",
                   {keyPress(20, kA), keyPress(20.5, kA), keyPress(21, kA), keyPress(21.7, kA)},
                   true,
                   {{19.2, 23.9}}},
        TypingCase{
            "typingOff", {keyPress(20, kA), keyPress(20.5, kA), keyPress(21, kA), keyPress(21.7, kA)}, false, {}},
        // A pause of 0.8 s splits the burst into two and three presses.
        TypingCase{"pauseSplitsBurst",
                   {keyPress(20, kA), keyPress(20.5, kA), keyPress(21.3, kA), keyPress(21.7, kA), keyPress(22, kA)},
                   true,
                   {}},
        TypingCase{"commandHeldDoesNotCount",
                   {keyPress(20, kA), keyPress(20.5, kA), keyPress(21, kA), keyPress(21.7, kA, KeyEvent::commandMask)},
                   true,
                   {}},
        TypingCase{"shiftCounts",
                   {keyPress(20, kA), keyPress(20.5, kA), keyPress(21, kA), keyPress(21.7, kA, KeyEvent::shiftMask)},
                   true,
                   {{19.2, 23.9}}},
        TypingCase{"combiningCharacterIsOne",
                   {keyPress(20, kA), keyPress(20.5, kA), keyPress(21, kA), keyPress(21.7, kDecomposedE)},
                   true,
                   {{19.2, 23.9}}},
        TypingCase{"twoCharactersDoNotCount",
                   {keyPress(20, kA), keyPress(20.5, kA), keyPress(21, kA), keyPress(21.7, QStringLiteral("ab"))},
                   true,
                   {}},
        // Recorded out of order, with a NaN press that must not reach the sort.
        TypingCase{"unsortedWithNaN",
                   {keyPress(21.7, kA), keyPress(kNaN, kA), keyPress(20, kA), keyPress(21, kA), keyPress(20.5, kA)},
                   true,
                   {{19.2, 23.9}}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(AutoZoomTest, ManualModeZoomsOverHeldModifiers)
{
    RecordingEvents events;
    events.keys = optionHeld(5.0, 7.0);
    events.clicks = {click(20)};
    AutoZoomPreferences manual;
    manual.manualZoomHold = true;

    // Held 5.0..7.0 with a delay of 0.3: the zoom runs from 5.3 to 0.3 s past the release. Clicks are ignored.
    Project held = projectShowing(0, 60);
    held.generateAutoZooms(events, 1.5, manual);
    expectSpans(held.zooms, {{5.3, 7.3}});
    EXPECT_TRUE(held.zooms[0].isAuto);

    // A hold of 0.35 s gives a range but a zoom of only 0.05 + 0.3 s: none, and clicks are still ignored.
    events.keys = optionHeld(5.0, 5.35);
    Project shortHold = projectShowing(0, 60);
    shortHold.generateAutoZooms(events, 1.5, manual);
    EXPECT_TRUE(shortHold.zooms.empty());

    // Shorter than the delay: no hold, so the automatic mode zooms at the click.
    events.keys = optionHeld(5.0, 5.2);
    Project tap = projectShowing(0, 60);
    tap.generateAutoZooms(events, 1.5, manual);
    expectSpans(tap.zooms, {{19.2, 22.2}});

    // With manual mode off the held key is ignored.
    events.keys = optionHeld(5.0, 7.0);
    Project off = projectShowing(0, 60);
    off.generateAutoZooms(events, 1.5, AutoZoomPreferences{});
    expectSpans(off.zooms, {{19.2, 22.2}});
}

TEST(AutoZoomTest, ManualModeUsesTheChosenKey)
{
    RecordingEvents events;
    events.keys = {KeyEvent{5.0, 59, QString(), KeyEvent::controlMask, true}, KeyEvent{7.0, 59, QString(), 0, false}};
    AutoZoomPreferences manual;
    manual.manualZoomHold = true;
    manual.manualZoomKey = QStringLiteral("control");
    manual.manualZoomHoldDelay = 0.5;

    Project project = projectShowing(0, 60);
    project.generateAutoZooms(events, 1.5, manual);
    expectSpans(project.zooms, {{5.5, 7.3}});
}

TEST(AutoZoomTest, FollowsThePreferenceStoreReadAtTheEdge)
{
    const ScopedPrefsFile prefsFile;
    EXPECT_EQ(readAutoZoomPreferences(), AutoZoomPreferences{});

    RecordingEvents events;
    events.keys = optionHeld(5.0, 7.0);
    events.clicks = {click(20)};
    Project project = projectShowing(0, 60);
    project.generateAutoZooms(events, 1.5, readAutoZoomPreferences());
    expectSpans(project.zooms, {{19.2, 22.2}});

    ASSERT_TRUE(Prefs::set(Prefs::manualZoomHold, true).has_value());
    ASSERT_TRUE(Prefs::set(Prefs::manualZoomHoldDelay, 0.5).has_value());
    project.generateAutoZooms(events, 1.5, readAutoZoomPreferences());
    expectSpans(project.zooms, {{5.5, 7.3}});
}

TEST(AutoZoomTest, ManyBadEventsAreDroppedWithoutHarm)
{
    // A hostile events list: NaN and absurd times mixed with a real click, far out of order.
    RecordingEvents events;
    for (int i = 0; i < 10000; ++i) {
        events.clicks.push_back(click(i % 2 == 0 ? kNaN : 1e12 + i));
        events.keys.push_back(keyPress(i % 3 == 0 ? kNaN : -1.0 * i, kA));
    }
    events.clicks.push_back(click(10));
    AutoZoomPreferences preferences;
    preferences.autoZoomTyping = true;

    Project project = projectShowing(0, 60);
    project.generateAutoZooms(events, 1.5, preferences);
    expectSpans(project.zooms, {{9.2, 12.2}});
}

} // namespace
} // namespace vorlen
