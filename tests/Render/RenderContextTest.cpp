/*
 * Follows a project and its recorded events into a RenderState: key labels are tested on their own
 * first, then makeState, then the RenderContext that holds the current state. Fresh but equal
 * inputs come from sampleEvents and sampleProject, so a test can change one thing and see which
 * parts are rebuilt. Reuse is judged by address and correctness by value, because a rebuilt part
 * can equal the old one. The last test runs a reader thread against update to check that a state
 * and its layout are seen together.
 */
#include "Render/RenderContext.h"

#include "Core/ProjectFixtures.h"
#include "Render/FrameRenderer.h"
#include "TestNumbers.h"

#include <gtest/gtest.h>

#include <QString>

#include <atomic>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace vorlen {

// Readable failures; internal to this test.
static void PrintTo(const RenderState::KeyLabel& label, std::ostream* out)
{
    *out << "{" << label.t << ", \"" << label.text.toStdString() << "\"}";
}

namespace {

using Labels = std::vector<RenderState::KeyLabel>;

// In the labels commandMask reads "Ctrl", controlMask "Super" and optionMask "Alt", so Command
// with C is expected as "Ctrl+C" and Control with Return as "Super+Enter".
constexpr std::uint64_t kShift = KeyEvent::shiftMask;
constexpr std::uint64_t kControl = KeyEvent::controlMask;
constexpr std::uint64_t kOption = KeyEvent::optionMask;
constexpr std::uint64_t kCommand = KeyEvent::commandMask;

// Letter key codes of the stored format are not looked at for letters; any code outside the named ones will do.
KeyEvent press(double t, const QString& characters, std::uint64_t modifiers = 0, std::int64_t keyCode = 0)
{
    // The key code is the last parameter here but the second field of KeyEvent, and the trailing
    // true marks the event as a press.
    return KeyEvent{t, keyCode, characters, modifiers, true};
}

// The false in the last field is what sets this apart from a press; the releasesOnly row expects
// no labels from such events.
KeyEvent release(double t, const QString& characters)
{
    return KeyEvent{t, 0, characters, 0, false};
}

// A word typed one letter every `step` seconds from `start`.
std::vector<KeyEvent> typed(const QString& word, double start, double step)
{
    // Each letter is one UTF-16 code unit cut out by mid, so this suits plain words only.
    // Characters made of several units, such as an emoji, have to be passed to press whole.
    std::vector<KeyEvent> keys;
    for (qsizetype index = 0; index < word.size(); ++index) {
        keys.push_back(press(start + double(index) * step, word.mid(index, 1)));
    }
    return keys;
}

// Appends the parts in the order given and does not sort them, so the caller decides the recorded
// order.
std::vector<KeyEvent> joined(std::vector<std::vector<KeyEvent>> parts)
{
    std::vector<KeyEvent> keys;
    for (auto& part : parts) {
        keys.insert(keys.end(), part.begin(), part.end());
    }
    return keys;
}

// The name becomes part of the test's name through the lambda that closes the table, so it must be
// unique among the rows and hold only letters, digits or underscores, as GoogleTest demands.
struct KeyLabelCase {
    std::string name;
    KeystrokeMode mode;
    std::vector<KeyEvent> keys;
    Labels expected;
};

// GoogleTest finds this overload by argument type and uses it for the parameter in its messages;
// without it the row would be printed as raw bytes.
void PrintTo(const KeyLabelCase& row, std::ostream* out)
{
    *out << row.name;
}

class KeyLabelsTest : public testing::TestWithParam<KeyLabelCase> {};

TEST_P(KeyLabelsTest, GivesTheLabelsInOrder)
{
    const KeyLabelCase& row = GetParam();
    // Comparing whole vectors checks count, order, time and text at once, so one label too many
    // fails the row as surely as a wrong text.
    EXPECT_EQ(RenderContext::keyLabels(row.keys, row.mode), row.expected);
}

const QString kO = QStringLiteral("o");

INSTANTIATE_TEST_SUITE_P(
    Rows, KeyLabelsTest,
    testing::Values(
        KeyLabelCase{"empty", KeystrokeMode::allKeys, {}, {}},
        KeyLabelCase{"releasesOnly", KeystrokeMode::allKeys, {release(0, "a"), release(1, "b")}, {}},
        KeyLabelCase{"modifierKeysAlone",
                     KeystrokeMode::allKeys,
                     {press(0, "", kCommand, 55), press(0.1, "", kShift, 56), press(0.2, "", kControl, 59),
                      press(0.3, "", kCommand, 54), press(0.4, "", 0x800000, 63)},
                     {}},
        KeyLabelCase{"shortcutsCommandC", KeystrokeMode::shortcuts, {press(1, "c", kCommand)}, {{1, "Ctrl+C"}}},
        KeyLabelCase{"shortcutsModifierOrderIsFixed",
                     KeystrokeMode::shortcuts,
                     {press(2, "k", kCommand | kShift | kOption | kControl)},
                     {{2, "Ctrl+Alt+Shift+Super+K"}}},
        KeyLabelCase{"shortcutsShiftAloneIsNoShortcut", KeystrokeMode::shortcuts, {press(0, "A", kShift)}, {}},
        KeyLabelCase{"shortcutsPlainTypingShowsNothing", KeystrokeMode::shortcuts, typed("hello", 0, 0.1), {}},
        KeyLabelCase{
            "shortcutsNamedKey", KeystrokeMode::shortcuts, {press(0, "\r", kControl, 36)}, {{0, "Super+Enter"}}},
        KeyLabelCase{"shortcutsUnnamedKeyShowsItsCode",
                     KeystrokeMode::shortcuts,
                     {press(0, QString(QChar(0x01)), kCommand, 200)},
                     {{0, "Ctrl+#200"}}},
        KeyLabelCase{"allKeysWordGrows",
                     KeystrokeMode::allKeys,
                     typed("hello", 0, 0.25),
                     {{0, "H"}, {0.25, "He"}, {0.5, "Hel"}, {0.75, "Hell"}, {1.0, "Hello"}}},
        KeyLabelCase{"allKeysOneSecondGapStartsANewRun",
                     KeystrokeMode::allKeys,
                     joined({typed("hell", 0, 0.25), {press(1.75, kO)}}),
                     {{0, "H"}, {0.25, "He"}, {0.5, "Hel"}, {0.75, "Hell"}, {1.75, "O"}}},
        KeyLabelCase{"allKeysJustUnderOneSecondExtends",
                     KeystrokeMode::allKeys,
                     {press(0, "h"), press(0.999, "i")},
                     {{0, "H"}, {0.999, "Hi"}}},
        KeyLabelCase{"allKeysShortcutInsideAWord",
                     KeystrokeMode::allKeys,
                     {press(0, "h"), press(0.2, "e"), press(0.4, "s", kCommand), press(0.6, "l"), press(0.8, "p")},
                     {{0, "H"}, {0.2, "He"}, {0.4, "Ctrl+S"}, {0.6, "L"}, {0.8, "Lp"}}},
        KeyLabelCase{"allKeysOptionLabelIsNotExtended",
                     KeystrokeMode::allKeys,
                     {press(0, "a", kOption), press(0.2, "b")},
                     {{0, "Alt+A"}, {0.2, "B"}}},
        KeyLabelCase{"allKeysShiftedLettersJoinTheRun",
                     KeystrokeMode::allKeys,
                     {press(0, "H", kShift), press(0.2, "I", kShift), press(0.4, "!", kShift)},
                     {{0, "Shift+H"}, {0.2, "Shift+HI"}, {0.4, "Shift+HI!"}}},
        KeyLabelCase{"allKeysReturnOpensARun",
                     KeystrokeMode::allKeys,
                     {press(0, "\r", 0, 36), press(0.2, "o"), press(0.4, "k")},
                     {{0, "Enter"}, {0.2, "Enter o"}, {0.4, "Enter ok"}}},
        KeyLabelCase{"allKeysBreakingKeysNeverExtend",
                     KeystrokeMode::allKeys,
                     {press(0, "a"), press(0.1, "\t", 0, 48), press(0.2, "b"), press(0.3, QString(QChar(0x7F)), 0, 51),
                      press(0.4, "c"), press(0.5, QString(QChar(0x1B)), 0, 53), press(0.6, "d"),
                      press(0.7, "\u0003", 0, 76), press(0.8, "e"), press(0.9, "x", 0, 123), press(1.0, "x", 0, 126)},
                     {{0, "A"},
                      {0.1, "Tab"},
                      {0.2, "Tab b"},
                      {0.3, "Backspace"},
                      {0.4, "Backspace c"},
                      {0.5, "Esc"},
                      {0.6, "Esc d"},
                      {0.7, "Enter"},
                      {0.8, "Enter e"},
                      {0.9, "←"},
                      {1.0, "↑"}}},
        KeyLabelCase{"allKeysSpaceInsideAndOpening",
                     KeystrokeMode::allKeys,
                     {press(0, " ", 0, 49), press(0.2, "a"), press(0.4, " ", 0, 49), press(0.6, "b")},
                     {{0, "Space"}, {0.2, "Space a"}, {0.4, "Space a "}, {0.6, "Space a b"}}},
        KeyLabelCase{"allKeysSeveralCharactersStartANewLabel",
                     KeystrokeMode::allKeys,
                     {press(0, "a"), press(0.2, "ab"), press(0.4, "")},
                     {{0, "A"}, {0.2, "AB"}, {0.4, "#0"}}},
        KeyLabelCase{"allKeysOneCharacterOfSeveralCodeUnits",
                     KeystrokeMode::allKeys,
                     {press(0, "h"), press(0.2, QStringLiteral("e\u0301")), press(0.4, QStringLiteral("😀"))},
                     {{0, "H"}, {0.2, QStringLiteral("He\u0301")}, {0.4, QStringLiteral("He\u0301😀")}}},
        KeyLabelCase{"equalTimesKeepRecordedOrder",
                     KeystrokeMode::allKeys,
                     {press(0.5, "b"), press(0.5, "a")},
                     {{0.5, "B"}, {0.5, "Ba"}}},
        KeyLabelCase{"unsortedPressesAreSortedByTime",
                     KeystrokeMode::allKeys,
                     {press(0.4, "c"), press(0, "a"), press(0.2, "b")},
                     {{0, "A"}, {0.2, "Ab"}, {0.4, "Abc"}}},
        KeyLabelCase{"pressesAtImpossibleTimesAreDropped",
                     KeystrokeMode::allKeys,
                     {press(0, "h"), press(kNaN, "x"), press(kInfinity, "y"), press(-kInfinity, "z"), press(-0.5, "w"),
                      press(RecordingEvents::kMaxRecordingSeconds + 1, "v"), press(0.2, "i")},
                     {{0, "H"}, {0.2, "Hi"}}}),
    [](const testing::TestParamInfo<KeyLabelCase>& info) { return info.param.name; });

TEST(KeyLabels, RunStopsGrowingAtTwentyFourCharacters)
{
    // Twenty-four letters fill the run and two more show that a new run starts and grows again.
    // Gaps of 0.01 seconds are far below the one-second limit, so only the length can break the
    // run.
    const std::vector<KeyEvent> keys = typed(QString(26, QLatin1Char('a')), 0, 0.01);
    const Labels labels = RenderContext::keyLabels(keys, KeystrokeMode::allKeys);
    // The limit drops no press: each of the 26 still gives its own label.
    ASSERT_EQ(labels.size(), 26u);
    EXPECT_EQ(labels[0].text, "A");
    // Index 23 is the longest label, one capital and 23 small letters. Index 24 begins afresh with
    // its own capital, at 24 × 0.01 = 0.24 seconds.
    EXPECT_EQ(labels[23].text, "A" + QString(23, QLatin1Char('a')));
    EXPECT_EQ(labels[24].text, "A");
    EXPECT_EQ(labels[25].text, "Aa");
    EXPECT_DOUBLE_EQ(labels[24].t, 0.24);
}

// ---- building a state

RecordingEvents sampleEvents()
{
    // The keys hold both plain typing and a Command shortcut, so the label list depends on the
    // keystroke mode: shortcuts gives "Ctrl+S" alone, while allKeys adds "H" and "Hi" before it.
    RecordingEvents events;
    for (int index = 0; index <= 60; ++index) {
        const double t = index / 30.0;
        // Dividing by 30 spreads the 61 samples over 0 to 2 seconds, while x climbs from 0.2 to
        // 0.8 and y falls from 0.7 to 0.4.
        events.cursor.push_back(CursorSample{t, 0.2 + 0.01 * index, 0.7 - 0.005 * index, std::nullopt});
    }
    events.clicks.push_back(ClickEvent{0.5, 0.4, 0.5, 0, true});
    events.keys = joined({typed("hi", 0.1, 0.2), {press(1.5, "s", kCommand)}});
    return events;
}

Project sampleProject()
{
    // The second clip takes half a second of the recording at double speed, so it lasts 0.25
    // seconds and, placed after the one-second first clip, ends at 1.25.
    Project project = projectWith({recordingClip(0, 1), recordingClip(1.5, 2, 2.0)});
    project.recording = RecordingInfo(2880, 1800, QRectF(0, 0, 1440, 900), 2);
    return project;
}

TEST(MakeState, WithoutARecordingUsesA1080pSource)
{
    const Project project = projectWith({recordingClip(0, 1)});
    // The null last argument means there is no earlier state to take parts from, so everything is
    // built anew.
    const RenderState state = RenderContext::makeState(project, RecordingEvents(), nullptr);
    EXPECT_EQ(state.sourceSize, QSizeF(1920, 1080));
    EXPECT_EQ(state.layout, CanvasLayout(project, QSizeF(1920, 1080)));
    EXPECT_TRUE(state.cursor.isEmpty());
    // Even without events keyLabels points to a list, an empty one, so it can be read without a
    // null check here.
    EXPECT_TRUE(state.keyLabels->empty());
}

TEST(MakeState, HoldsEveryPartBuiltFromTheProjectAndEvents)
{
    Project project = sampleProject();
    // Makes the typed letters appear in the labels. The sample project's own mode is a different
    // one, which the keystrokeMode row of the reuse table relies on.
    project.keystrokes.mode = KeystrokeMode::allKeys;
    const RecordingEvents events = sampleEvents();
    const RenderState state = RenderContext::makeState(project, events, nullptr);

    EXPECT_EQ(*state.project, project);
    EXPECT_EQ(*state.events, events);
    EXPECT_EQ(state.sourceSize, QSizeF(2880, 1800));
    EXPECT_EQ(state.layout, CanvasLayout(project, QSizeF(2880, 1800)));
    // Besides the cursor samples, only the project's smoothing and zoom motion go into the track.
    // Those are the two project settings whose change must rebuild it.
    EXPECT_EQ(state.cursor, CursorTrack(events.cursor, project.cursor.smoothing, project.autoZoom.motion, 120));
    // The second time is written as a sum because typed computes 0.1 + 1 × 0.2, which as a double
    // is slightly more than the literal 0.3.
    EXPECT_EQ(*state.keyLabels, (Labels{{0.1, "H"}, {0.1 + 0.2, "Hi"}, {1.5, "Ctrl+S"}}));
    EXPECT_EQ(*state.placed, project.placedClips());
    ASSERT_EQ(state.placed->size(), 2u);
    EXPECT_DOUBLE_EQ(state.placed->at(1).end, 1.25);
    // makeState is given no flags, so these three stay at their defaults; they are filled in when
    // a context is made.
    EXPECT_FALSE(state.isExport);
    EXPECT_FALSE(state.watermark);
    EXPECT_FALSE(state.endingStart.has_value());
}

// One edit to a project and what must survive it: trackKept and labelsKept say whether the next
// state shares the very object of the previous state or holds a new one.
struct ReuseCase {
    std::string name;
    std::function<void(Project&)> edit;
    bool trackKept;
    bool labelsKept;
};

void PrintTo(const ReuseCase& row, std::ostream* out)
{
    *out << row.name;
}

class MakeStateReuseTest : public testing::TestWithParam<ReuseCase> {};

TEST_P(MakeStateReuseTest, RebuildsOnlyWhatTheEditTouches)
{
    const ReuseCase& row = GetParam();
    const RecordingEvents events = sampleEvents();
    // Serves as the earlier state that the second makeState call may take parts from, so it has to
    // stay alive until the comparisons are done.
    const RenderState previous = RenderContext::makeState(sampleProject(), events, nullptr);
    Project edited = sampleProject();
    row.edit(edited);
    // A separate but equal copy of the events, as a reloaded file would give.
    const RecordingEvents sameEvents = events;
    const RenderState next = RenderContext::makeState(edited, sameEvents, &previous);

    // The address of the raw samples shows whether the track is shared, which comparing values
    // could not show. Checking the result against the flag makes a needless rebuild fail just like
    // a wrong reuse.
    EXPECT_EQ(&next.cursor.raw() == &previous.cursor.raw(), row.trackKept);
    EXPECT_EQ(next.keyLabels == previous.keyLabels, row.labelsKept);
    // Whatever was reused, the result must equal one built from scratch out of the edited project.
    // This catches a stale part kept after an edit that affects it.
    EXPECT_EQ(next.cursor, CursorTrack(events.cursor, edited.cursor.smoothing, edited.autoZoom.motion, 120));
    EXPECT_EQ(*next.keyLabels, RenderContext::keyLabels(events.keys, edited.keystrokes.mode));
    // Compares pointers: although sameEvents is a separate object, the next state holds on to the
    // earlier one because the contents are equal.
    EXPECT_EQ(next.events, previous.events);
    EXPECT_EQ(*next.project, edited);
    EXPECT_EQ(next.layout, CanvasLayout(edited, QSizeF(2880, 1800)));
    EXPECT_EQ(*next.placed, edited.placedClips());
}

// Smoothing and zoom motion cost the track, the keystroke mode costs the labels, and the other
// edits keep both. A new setting that feeds the track or the labels needs a row here with the
// matching flag set to false.
INSTANTIATE_TEST_SUITE_P(
    Rows, MakeStateReuseTest,
    testing::Values(ReuseCase{"background", [](Project& p) { p.background.padding = 0.2; }, true, true},
                    ReuseCase{"clips", [](Project& p) { p.clips.pop_back(); }, true, true},
                    ReuseCase{"smoothing", [](Project& p) { p.cursor.smoothing = 0.2; }, false, true},
                    ReuseCase{"zoomMotion", [](Project& p) { p.autoZoom.motion = ZoomMotion::bouncy; }, false, true},
                    ReuseCase{"keystrokeMode", [](Project& p) { p.keystrokes.mode = KeystrokeMode::allKeys; }, true,
                              false},
                    ReuseCase{"keystrokeLook",
                              [](Project& p) {
                                  // Six display settings change together, so the row fails if even
                                  // one of them starts to cause a rebuild.
                                  p.keystrokes.show = false;
                                  p.keystrokes.style = KeystrokeStyle::flat;
                                  p.keystrokes.duration = 3;
                                  p.keystrokes.size = 40;
                                  p.keystrokes.padding = 10;
                                  p.keystrokes.position = VerticalPosition::top;
                              },
                              true, true},
                    ReuseCase{"cursorLook", [](Project& p) { p.cursor.size = 3; }, true, true}),
    [](const testing::TestParamInfo<ReuseCase>& info) { return info.param.name; });

TEST(MakeState, OtherEventsRebuildTrackAndLabels)
{
    const RenderState previous = RenderContext::makeState(sampleProject(), sampleEvents(), nullptr);
    RecordingEvents moved = sampleEvents();
    // A click goes into neither the track nor the labels, yet both are rebuilt: reuse depends on
    // the events being equal as a whole, not on the part each result is built from.
    moved.clicks.front().isDown = false;
    const RenderState next = RenderContext::makeState(sampleProject(), moved, &previous);
    EXPECT_NE(&next.cursor.raw(), &previous.cursor.raw());
    EXPECT_NE(next.keyLabels, previous.keyLabels);
    EXPECT_NE(next.events, previous.events);
    EXPECT_EQ(*next.events, moved);
}

TEST(MakeState, NaNSmoothingIsNeverEqualSoTheTrackIsRebuilt)
{
    Project project = sampleProject();
    // NaN differs from itself, so the check for unchanged smoothing fails even though the same
    // project is passed twice.
    project.cursor.smoothing = kNaN;
    const RenderState previous = RenderContext::makeState(project, sampleEvents(), nullptr);
    // Passing the earlier state's own events leaves the smoothing as the only possible cause of a
    // rebuild.
    const RenderState next = RenderContext::makeState(project, *previous.events, &previous);
    EXPECT_NE(&next.cursor.raw(), &previous.cursor.raw());
    // The rebuild costs time but changes nothing: the two tracks still compare equal.
    EXPECT_EQ(next.cursor, previous.cursor);
}

// ---- the context

std::shared_ptr<RenderContext> sampleContext()
{
    // Both flags are on and an ending start is set, unlike in a state straight from makeState, so
    // a test can tell whether the context carried them over.
    return RenderContext::make(sampleProject(), sampleEvents(), QStringLiteral("/tmp/Fixture.vorlen"), true, true,
                               12.5);
}

TEST(RenderContext, StartsWithTheCreatorsFlagsAndNothingElse)
{
    const auto context = sampleContext();
    const RenderState state = context->state();
    EXPECT_TRUE(state.isExport);
    EXPECT_TRUE(state.watermark);
    EXPECT_EQ(state.endingStart, 12.5);
    EXPECT_EQ(state.project->recording, sampleProject().recording);
    EXPECT_EQ(state.placed->size(), 2u);
    EXPECT_EQ(*state.events, sampleEvents());
    // The generation counts updates, so building the first state does not raise it.
    EXPECT_EQ(context->generation(), 0);
    EXPECT_TRUE(context->speechRanges().empty());
    EXPECT_EQ(context->bundle(), QStringLiteral("/tmp/Fixture.vorlen"));
    // The renderer is given the same bundle path as the context; the second context below shows
    // that a missing path also reaches it as missing.
    EXPECT_EQ(context->renderer().bundle(), QStringLiteral("/tmp/Fixture.vorlen"));

    const auto synthetic =
        RenderContext::make(sampleProject(), RecordingEvents(), std::nullopt, false, false, std::nullopt);
    EXPECT_FALSE(synthetic->bundle().has_value());
    EXPECT_FALSE(synthetic->renderer().bundle().has_value());
    EXPECT_FALSE(synthetic->state().isExport);
    EXPECT_FALSE(synthetic->state().endingStart.has_value());
}

TEST(RenderContext, UpdateKeepsEventsFlagsSpeechAndReusesTheCostlyParts)
{
    const auto context = sampleContext();
    const std::vector<TimeRange> speech{{0.5, 1.0}, {2.0, 2.5}};
    context->setSpeechRanges(speech);
    // A copy taken before the update; the pointer comparisons below need it, and so does the final
    // check that an update leaves earlier copies alone.
    const RenderState before = context->state();

    Project edited = *before.project;
    edited.background.padding = 0.25;
    // Only the project is passed in. Events, flags, ending start and speech ranges have to be
    // carried over from what the context already holds.
    context->update(edited);
    const RenderState after = context->state();

    EXPECT_EQ(context->generation(), 1);
    EXPECT_EQ(context->speechRanges(), speech);
    EXPECT_EQ(*after.project, edited);
    // Equal pointers here and for the labels mean that the parts were shared, not copied or built
    // again.
    EXPECT_EQ(after.events, before.events);
    EXPECT_EQ(&after.cursor.raw(), &before.cursor.raw());
    EXPECT_EQ(after.keyLabels, before.keyLabels);
    // The padding moves the screen on the canvas, so an unchanged rectangle would mean that the
    // layout was reused by mistake.
    EXPECT_NE(after.layout.screenRect, before.layout.screenRect);
    EXPECT_TRUE(after.isExport);
    EXPECT_TRUE(after.watermark);
    EXPECT_EQ(after.endingStart, 12.5);

    // The copy taken before the update is a snapshot.
    EXPECT_DOUBLE_EQ(before.project->background.padding, sampleProject().background.padding);
}

TEST(RenderContext, WritingSpeechRangesLeavesTheGenerationAlone)
{
    const auto context = sampleContext();
    context->setSpeechRanges({{1, 2}});
    // The second call replaces the first list instead of adding to it, so {1, 2} is gone
    // afterwards.
    context->setSpeechRanges({{3, 4}, {5, 6}});
    EXPECT_EQ(context->generation(), 0);
    EXPECT_EQ(context->speechRanges(), (std::vector<TimeRange>{{3, 4}, {5, 6}}));
    // An update counts even when the project is unchanged, so two such calls bring the generation
    // to 2.
    context->update(*context->state().project);
    context->update(*context->state().project);
    EXPECT_EQ(context->generation(), 2);
    EXPECT_EQ(context->speechRanges(), (std::vector<TimeRange>{{3, 4}, {5, 6}}));
}

TEST(RenderContext, ReadersSeeWholeStatesWhileTheMainThreadUpdates)
{
    const auto context = sampleContext();
    constexpr int kUpdates = 40;
    std::atomic<bool> done{false};
    // The reader only counts mismatches; the main thread checks the total once the reader has been
    // joined.
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!done.load()) {
            // The generation must be read before the state. An update in between then only makes
            // the state newer: generation 7 with the state of update 8 gives 0.08 against a bound
            // of 0.07. Read the other way round, a correct context could be counted as torn.
            const qint64 generation = context->generation();
            const RenderState state = context->state();
            // Every stored state has its layout built from its own project.
            if (state.layout != CanvasLayout(*state.project, state.sourceSize) ||
                state.project->background.padding < 0.01 * double(generation)) {
                torn.fetch_add(1);
            }
        }
    });
    for (int index = 1; index <= kUpdates; ++index) {
        Project edited = *context->state().project;
        // The padding grows with each update and is the same product the reader forms from the
        // generation, so when both belong to one update the values match exactly and rounding
        // cannot cause a false count.
        edited.background.padding = 0.01 * index;
        context->update(edited);
    }
    // The reader loops until it sees this flag, so setting it must come before join, which would
    // otherwise wait forever.
    done.store(true);
    reader.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(context->generation(), kUpdates);
}

} // namespace
} // namespace vorlen
