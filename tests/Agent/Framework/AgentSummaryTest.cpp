/*
 * Pins the JSON that AgentSummary builds for single items, settings groups and whole projects.
 * Most tests build a model value in memory, summarise it, and compare either the exact set of keys
 * or the compact text of chosen members. A shared project with a gap between recording seconds 2
 * and 5 lets the mapping from recording time to timeline be worked out by hand. The whole-project
 * tests compare nested entries with the output of the single-item functions, so both must keep
 * giving the same form. The last two tests take their input from an AgentContext and from a bundle
 * written to disk.
 */
#include "Agent/Framework/AgentSummary.h"

#include "Agent/Context/AgentContext.h"
#include "Core/Bundle/ProjectBundle.h"
#include "Core/Bundle/RecordedEvents.h"
#include "Services/SampleProject.h"

#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace vorlen {
namespace {

// A value that is not an object gives an empty set, so a wrong type fails as a key mismatch
// instead of crashing. Comparing whole sets means an unexpected extra key fails a test just as a
// missing one does.
QSet<QString> keysOf(const JSONValue& value)
{
    QSet<QString> keys;
    if (const auto* object = value.objectValue()) {
        for (const auto& [key, member] : *object) {
            keys.insert(key);
        }
    }
    return keys;
}

QSet<QString> keySet(const std::vector<const char*>& names)
{
    QSet<QString> keys;
    for (const char* name : names) {
        keys.insert(QString::fromUtf8(name));
    }
    return keys;
}

// The written text of one member, as an agent reads it.
std::string textOf(const JSONValue& object, const char* key)
{
    const JSONValue* member = object[key];
    // A missing member reads "<absent>" while a member holding JSON null reads "null"; many
    // expectations depend on that difference. Strings keep their JSON quotes, which is why
    // expected values look like "\"recording\"".
    return member ? member->compact().toStdString() : std::string("<absent>");
}

// Goes one level deeper through the overload above. A missing outer member and a missing inner one
// both read "<absent>", so that text alone does not tell which of them was absent.
std::string textOf(const JSONValue& object, const char* key, const char* inner)
{
    const JSONValue* member = object[key];
    return member ? textOf(*member, inner) : std::string("<absent>");
}

// Both times are seconds of the recording, not of the timeline; the timeline place follows from
// the clip's position in the project's list.
Clip recordingClip(double sourceStart, double sourceEnd)
{
    return Clip(sourceStart, sourceEnd, RecordingSource{});
}

// A 10 s take shown as 0–2 and 5–10 of the recording: timeline 0–2 and 2–7; recording seconds 2–5 are cut.
Project projectWithCut()
{
    Project project(QStringLiteral("Cut"));
    project.recording = RecordingInfo(1280, 720, QRectF(0, 0, 640, 360), 10);
    // Clips are laid end to end in list order, so the second starts at timeline 2 and its
    // recording times shift by −3: recording second 6 shows at timeline 3. The mask and caption
    // expectations below are worked out from these two pairs, so changing them changes those
    // numbers too.
    project.clips = {recordingClip(0, 2), recordingClip(5, 10)};
    return project;
}

// Builds a blur overlay that carries a mask. The span passed in is in recording seconds and
// belongs to the mask; the track holds its keyframes and may be empty.
Overlay maskOverlay(double sourceStart, double sourceEnd, std::vector<RedactionKey> track)
{
    // The overlay's own span 0–1 and its small box differ from the mask's data on purpose of the
    // comparison: a timeline computed from the overlay's span instead of the mask's would not
    // match the ranges expected below.
    Overlay overlay(Overlay::Kind::blur, 0, 1, QRectF(0, 0, 0.1, 0.1));
    overlay.redaction = Redaction(SecretKind::apiKey, QStringLiteral("sk-••••••••"), QStringLiteral("fp"), sourceStart,
                                  sourceEnd, std::move(track));
    return overlay;
}

// ---- Rounding

struct RoundingCase {
    // Becomes the last part of the test's name, so it must be unique within its table and hold
    // only letters, digits and underscores, as GoogleTest requires.
    const char* name;
    double value;
    // Picks the function under test: 1, 2 and 3 select r1, r2 and r3, and any other number falls
    // through to r4.
    int decimals;
    const char* expectedText;
};

class AgentSummaryRoundingTest : public testing::TestWithParam<RoundingCase> {};

TEST_P(AgentSummaryRoundingTest, RoundsHalfAwayFromZeroAndPrintsWholeValuesBare)
{
    const RoundingCase& row = GetParam();
    const double rounded = row.decimals == 1   ? AgentSummary::r1(row.value)
                           : row.decimals == 2 ? AgentSummary::r2(row.value)
                           : row.decimals == 3 ? AgentSummary::r3(row.value)
                                               : AgentSummary::r4(row.value);
    // The comparison is made on the JSON text because that is where whole values lose their
    // decimals (2.0 gives "2") and a NaN turns into null.
    EXPECT_EQ(JSONValue(rounded).compact().toStdString(), row.expectedText);
}

// The two rows at ±0.0625 fix the direction of ties: scaled by 1000 they are ±62.5 and must become
// ±63. Rounding ties upward would also give 0.063 for the first but −0.062 for the second, so the
// negative row is the one that tells the rules apart.
INSTANTIATE_TEST_SUITE_P(
    Rows, AgentSummaryRoundingTest,
    testing::Values(RoundingCase{"thousandths", 1.23456, 3, "1.235"}, RoundingCase{"wholeValue", 2.0, 3, "2"},
                    RoundingCase{"confidence", 0.876, 2, "0.88"},
                    RoundingCase{"halfUp", 0.0625, 3, "0.063"}, // 62.5 is exact in binary
                    RoundingCase{"halfAwayFromZero", -0.0625, 3, "-0.063"},
                    RoundingCase{"tenThousandths", 0.123456, 4, "0.1235"},
                    RoundingCase{"tenthsOfDecibels", -34.35, 1, "-34.4"},
                    RoundingCase{"notFinite", std::numeric_limits<double>::quiet_NaN(), 3, "null"},
                    RoundingCase{"hugeStaysFinite", 1e300, 3, "1e+300"}), // ×1000 would overflow to infinity
    [](const auto& row) { return std::string(row.param.name); });

// ---- Items

TEST(AgentSummaryClipTest, PlainClipHasOnlyTheBaseKeys)
{
    Project project = projectWithCut();
    // Index 1 is the clip after the cut, so its timeline start (2) differs from its recording
    // start (5) and a mix-up of the two would show.
    const JSONValue summary = AgentSummary::clip(project.placedClips()[1]);

    EXPECT_EQ(keysOf(summary), keySet({"index", "id", "start", "end", "duration", "sourceStart", "sourceEnd", "speed",
                                       "volume", "muted", "source"}));
    EXPECT_EQ(textOf(summary, "index"), "1");
    EXPECT_EQ(textOf(summary, "start"), "2");
    EXPECT_EQ(textOf(summary, "end"), "7");
    EXPECT_EQ(textOf(summary, "source"), "\"recording\"");
    // QUuid writes lower-case hex digits, so the expected text has to be upper-cased to match the
    // form used in summaries.
    EXPECT_EQ(summary["id"]->stringValue(), project.clips[1].id.toString(QUuid::WithoutBraces).toUpper());
}

TEST(AgentSummaryClipTest, OptionalKeysAppearOnlyWhenTheyApply)
{
    const QUuid mediaID = QUuid::createUuid();
    // The clip's own length does not match the placed times 0.0004–1.0008 given below; start, end
    // and duration are expected to follow the placed times.
    Clip clip(1, 4, MediaSource{mediaID});
    clip.freezeDuration = 1.5;
    clip.fadeIn = 0.25;
    clip.hideCursor = true;
    // fadeOut 0 and disableSmoothCursor off stay out
    const JSONValue summary = AgentSummary::clip(PlacedClip{0, clip, 0.0004, 1.0008});

    // Media IDs use the same upper-case form without braces as clip IDs, here behind a "media:"
    // prefix that sets them apart from the plain "recording" source.
    const std::string mediaText = mediaID.toString(QUuid::WithoutBraces).toUpper().toStdString();
    EXPECT_EQ(textOf(summary, "source"), "\"media:" + mediaText + "\"");
    // The key differs from the model's field name: freezeDuration is written as freezeFrame.
    EXPECT_EQ(textOf(summary, "freezeFrame"), "1.5");
    EXPECT_EQ(textOf(summary, "fadeIn"), "0.25");
    EXPECT_EQ(textOf(summary, "hideCursor"), "true");
    EXPECT_EQ(textOf(summary, "fadeOut"), "<absent>");
    EXPECT_EQ(textOf(summary, "disableSmoothCursor"), "<absent>");
    // the duration comes from the unrounded times: r3(1.0004) = 1, not 1.001 − 0
    EXPECT_EQ(textOf(summary, "start"), "0");
    EXPECT_EQ(textOf(summary, "end"), "1.001");
    EXPECT_EQ(textOf(summary, "duration"), "1");
}

TEST(AgentSummaryItemTest, ZoomShowsItsFocus)
{
    ZoomSegment fixed(1, 3, 2, FixedFocus{0.25, 0.75});
    fixed.isAuto = true;
    const JSONValue fixedSummary = AgentSummary::zoom(fixed, 4);
    EXPECT_EQ(textOf(fixedSummary, "index"), "4");
    EXPECT_EQ(textOf(fixedSummary, "focus"), "\"fixed\"");
    EXPECT_EQ(textOf(fixedSummary, "x"), "0.25");
    EXPECT_EQ(textOf(fixedSummary, "y"), "0.75");
    EXPECT_EQ(textOf(fixedSummary, "auto"), "true");

    // A focus that follows the cursor has no fixed point, so x and y are left out altogether
    // instead of being written as null.
    const JSONValue follow = AgentSummary::zoom(ZoomSegment(1, 3, 2, FollowCursorFocus{}), 0);
    EXPECT_EQ(textOf(follow, "focus"), "\"follow\"");
    EXPECT_EQ(textOf(follow, "x"), "<absent>");
    EXPECT_EQ(textOf(follow, "y"), "<absent>");
}

TEST(AgentSummaryItemTest, MarkerWithoutTagPrintsNull)
{
    // The time checks rounding to three decimals (1.23456 gives 1.235), and the zero duration
    // checks that zero is still written here, unlike a clip's zero fadeOut, which is left out.
    Marker marker(1.23456, 0, std::nullopt);
    marker.note = QStringLiteral("intro");
    const JSONValue summary = AgentSummary::marker(marker, 2);
    EXPECT_EQ(textOf(summary, "tag"), "null");
    EXPECT_EQ(textOf(summary, "time"), "1.235");
    EXPECT_EQ(textOf(summary, "duration"), "0");
    // No colour is set on this marker, so this pins the colour a marker without a tag reports.
    EXPECT_EQ(textOf(summary, "color"), "\"#F5A524\"");
    EXPECT_EQ(textOf(summary, "note"), "\"intro\"");
}

struct OverlayCase {
    const char* name;
    Overlay::Kind kind;
    // The word an agent sees, which need not match the enumerator: Kind::highlight is written as
    // "spotlight".
    const char* expectedKind;
    // Keys expected on top of the nine shared by the four kinds; an empty list means the kind adds
    // none.
    std::vector<const char*> extraKeys;
};

class AgentSummaryOverlayTest : public testing::TestWithParam<OverlayCase> {};

TEST_P(AgentSummaryOverlayTest, ShowsTheKeysOfItsKind)
{
    const OverlayCase& row = GetParam();
    const JSONValue summary = AgentSummary::overlay(Overlay(row.kind, 1, 2, QRectF(0.1, 0.2, 0.3, 0.4)), 0);
    // The expected set is the shared keys united with the row's extras and must match exactly, so
    // a key that belongs to another kind, such as radius on a text overlay, fails the test.
    QSet<QString> expected = keySet({"index", "id", "kind", "start", "end", "x", "y", "width", "height"});
    expected.unite(keySet(row.extraKeys));
    EXPECT_EQ(keysOf(summary), expected);
    EXPECT_EQ(summary["kind"]->stringValue(), QString::fromUtf8(row.expectedKind));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, AgentSummaryOverlayTest,
    testing::Values(OverlayCase{"text", Overlay::Kind::text, "text", {"text", "fontSize", "color", "background"}},
                    OverlayCase{"blur", Overlay::Kind::blur, "blur", {"radius"}},
                    OverlayCase{"highlightReadsSpotlight", Overlay::Kind::highlight, "spotlight", {}},
                    OverlayCase{"image", Overlay::Kind::image, "image", {"imagePath"}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(AgentSummaryItemTest, OverlayAbsentColoursAndPathsPrintNull)
{
    Overlay text(Overlay::Kind::text, 0, 1, QRectF(0, 0, 1, 1));
    // With the colour cleared, the key stays and holds null. An image overlay without a path
    // behaves the same way, so a reader finds these keys whether or not a value is set.
    text.backgroundHex.reset();
    EXPECT_EQ(textOf(AgentSummary::overlay(text, 0), "background"), "null");
    EXPECT_EQ(textOf(AgentSummary::overlay(Overlay(Overlay::Kind::image, 0, 1, QRectF()), 0), "imagePath"), "null");
}

// ---- Masks

TEST(AgentSummaryMaskTest, OverlayListShowsMaskAsNestedObjectOnly)
{
    // overlay() is not given the project, so it has no clips to map the mask's recording span
    // with. That is why timeline and sourceBox are expected only from redaction(), which takes the
    // project as an argument.
    const Overlay overlay = maskOverlay(1, 6, {RedactionKey{1, CGRectCodable(0.1, 0.1, 0.2, 0.1)}});
    const JSONValue summary = AgentSummary::overlay(overlay, 0);
    EXPECT_EQ(keysOf(*summary["redaction"]),
              keySet({"kind", "preview", "status", "style", "sourceStart", "sourceEnd"}));
    EXPECT_EQ(textOf(summary, "redaction", "kind"), "\"apiKey\"");
    EXPECT_EQ(textOf(summary, "redaction", "status"), "\"pending\"");
    EXPECT_EQ(textOf(summary, "timeline"), "<absent>");
    EXPECT_EQ(textOf(summary, "sourceBox"), "<absent>");
}

TEST(AgentSummaryMaskTest, FullMaskSummaryMapsRecordingSpanToTimeline)
{
    const Project project = projectWithCut();
    // The mask covers recording 1–6 and so spans the cut. The two resulting timeline ranges touch
    // at 2 but must stay separate entries, one for each clip that shows the mask.
    Overlay overlay = maskOverlay(
        1, 6, {RedactionKey{1, CGRectCodable(0.1, 0.2, 0.2, 0.1)}, RedactionKey{6, CGRectCodable(0.5, 0.1, 0.2, 0.4)}});
    overlay.redaction->confidence = 0.876;
    // Setting a label has two effects checked below: a label key appears, and the title becomes
    // the kind's title and the label joined by " / ".
    overlay.redaction->label = QStringLiteral("token");
    const JSONValue summary = AgentSummary::redaction(overlay, 3, project);

    EXPECT_EQ(keysOf(summary),
              keySet({"index", "id", "kind", "title", "preview", "status", "style", "origin", "confidence",
                      "sourceStart", "sourceEnd", "timeline", "onTimeline", "keyframes", "sourceBox", "label"}));
    // recording 1–2 shows at timeline 1–2; recording 5–6 at timeline 2–3
    EXPECT_EQ(textOf(summary, "timeline"), R"([{"end":2,"start":1},{"end":3,"start":2}])");
    EXPECT_EQ(textOf(summary, "onTimeline"), "true");
    EXPECT_EQ(textOf(summary, "confidence"), "0.88");
    EXPECT_EQ(textOf(summary, "title"), "\"API key / token\"");
    EXPECT_EQ(textOf(summary, "preview"), "\"sk-••••••••\"");
    EXPECT_EQ(textOf(summary, "origin"), "\"scan\"");
    EXPECT_EQ(textOf(summary, "keyframes"), "2");
    // union of (0.1, 0.2)–(0.3, 0.3) and (0.5, 0.1)–(0.7, 0.5)
    EXPECT_EQ(textOf(summary, "sourceBox"), R"({"height":0.4,"width":0.6,"x":0.1,"y":0.1})");
    EXPECT_EQ(textOf(summary, "label"), "\"token\"");
}

TEST(AgentSummaryMaskTest, CutAwayMaskWithEmptyTrack)
{
    const Project project = projectWithCut();
    // Recording 2.5–4.5 lies wholly inside the cut, so no clip shows it and the timeline is an
    // empty array, not null. With no keyframes there is no box to unite: sourceBox keeps its four
    // keys, with zero size and null position.
    const JSONValue summary = AgentSummary::redaction(maskOverlay(2.5, 4.5, {}), 0, project);
    EXPECT_EQ(textOf(summary, "timeline"), "[]");
    EXPECT_EQ(textOf(summary, "onTimeline"), "false");
    EXPECT_EQ(textOf(summary, "sourceBox"), R"({"height":0,"width":0,"x":null,"y":null})");
    EXPECT_EQ(textOf(summary, "label"), "<absent>");
}

TEST(AgentSummaryMaskTest, PlainOverlayGetsOverlaySummary)
{
    const Overlay overlay(Overlay::Kind::highlight, 0, 1, QRectF(0, 0, 1, 1));
    // An overlay that carries no mask falls back to the plain overlay form, with the index passed
    // through unchanged.
    EXPECT_EQ(AgentSummary::redaction(overlay, 5, projectWithCut()), AgentSummary::overlay(overlay, 5));
}

// ---- Captions

struct CaptionCase {
    const char* name;
    double sourceStart;
    double sourceEnd;
    // Start and end are compared as JSON text, so "null" here means the key is present without a
    // time, which is the case for a caption that has been cut away.
    const char* expectedStart;
    const char* expectedEnd;
    const char* expectedVisible;
    // Ranges are written only when a cut splits the caption into more than one piece; otherwise
    // the key is absent. For recording 1–6 the pieces are 1–2 and 2–3, so start is the first
    // piece's 1 and end the last piece's 3. Each range is a [start, end] pair here, while masks
    // write objects with start and end keys.
    const char* expectedRanges;
};

class AgentSummaryCaptionTest : public testing::TestWithParam<CaptionCase> {};

TEST_P(AgentSummaryCaptionTest, MapsRecordingSpanToTimeline)
{
    const CaptionCase& row = GetParam();
    // The caption has two words, and the summary reports them as a count, not as a list.
    const CaptionSegment segment(row.sourceStart, row.sourceEnd, QStringLiteral("hello there"),
                                 SampleProject::words(QStringLiteral("hello there"), row.sourceStart, row.sourceEnd));
    const JSONValue summary = AgentSummary::caption(segment, 7, projectWithCut());
    EXPECT_EQ(textOf(summary, "start"), row.expectedStart);
    EXPECT_EQ(textOf(summary, "end"), row.expectedEnd);
    EXPECT_EQ(textOf(summary, "visible"), row.expectedVisible);
    EXPECT_EQ(textOf(summary, "timelineRanges"), row.expectedRanges);
    EXPECT_EQ(textOf(summary, "index"), "7");
    EXPECT_EQ(textOf(summary, "words"), "2");
}

// Recording 0–2 shows at timeline 0–2, recording 5–10 at timeline 2–7.
INSTANTIATE_TEST_SUITE_P(Rows, AgentSummaryCaptionTest,
                         testing::Values(CaptionCase{"onePiece", 6, 7.5, "3", "4.5", "true", "<absent>"},
                                         CaptionCase{"cutAway", 2.5, 4.5, "null", "null", "false", "<absent>"},
                                         CaptionCase{"splitByCut", 1, 6, "1", "3", "true", "[[1,2],[2,3]]"}),
                         [](const auto& row) { return std::string(row.param.name); });

// ---- Canvas and look groups

TEST(AgentSummaryCanvasTest, SourceSizeFromRecordingOrDefault)
{
    Project project(QStringLiteral("Plain"));
    project.canvas.preset = AspectPreset::automatic;
    project.canvas.position = GridPosition::bottomRight;
    const JSONValue noRecording = AgentSummary::canvas(project);
    // The compact text lists keys in alphabetical order, so the whole object can be compared as
    // one string. Without a recording the source size is 1920×1080, and the automatic preset takes
    // the canvas size from it.
    EXPECT_EQ(noRecording.compact().toStdString(),
              R"({"fitting":"fit","height":1080,"letterbox":false,"position":"bottom-right","preset":"auto",)"
              R"("presetTitle":"Auto","sourceHeight":1080,"sourceWidth":1920,"width":1920})");

    // Odd sizes show that the source size is reported as it is: 1281 stays 1281 even though the
    // canvas itself is 720×1280.
    project.recording = RecordingInfo(1281, 721, QRectF(), 1);
    project.canvas.preset = AspectPreset::reels;
    const JSONValue reels = AgentSummary::canvas(project);
    EXPECT_EQ(textOf(reels, "preset"), "\"9:16\"");
    EXPECT_EQ(textOf(reels, "presetTitle"), "\"Reels / Shorts\"");
    EXPECT_EQ(textOf(reels, "sourceWidth"), "1281");
    // the canvas rule picks the 1280 tier for a recording this small
    EXPECT_EQ(textOf(reels, "width"), "720");
    EXPECT_EQ(textOf(reels, "height"), "1280");
}

TEST(AgentSummaryLookTest, GradientShowsColoursOnlyWhenCustom)
{
    BackgroundSettings background;
    background.kind = BackgroundKind::gradient;
    // A named gradient is identified by its ID alone. The exact key set proves that colors and
    // angle stay out until the ID is "custom".
    background.gradientID = QStringLiteral("bigsur");
    EXPECT_EQ(keysOf(AgentSummary::background(background)), keySet({"kind", "padding", "blur", "gradient"}));

    background.gradientID = QStringLiteral("custom");
    const JSONValue custom = AgentSummary::background(background);
    EXPECT_EQ(textOf(custom, "colors"), R"(["#FF5F6D","#FFC371"])");
    EXPECT_EQ(textOf(custom, "angle"), "135");

    // The gradient ID still holds "custom" at this point, so the missing gradient keys show that
    // the kind decides what is written, not leftover settings.
    background.kind = BackgroundKind::none;
    EXPECT_EQ(keysOf(AgentSummary::background(background)), keySet({"kind", "padding", "blur"}));
    background.kind = BackgroundKind::image;
    EXPECT_EQ(textOf(AgentSummary::background(background), "image"), "null");
}

// Checks words that cannot be derived from the enumerator names, such as allKeys written as "all"
// and highlightPill as "highlight". Members not set here, such as the cursor kind, the audio
// enhancement and the camera position, pin the defaults as well, so changing a default in the
// model also fails this test.
TEST(AgentSummaryLookTest, EnumerationsPrintTheirAgentWords)
{
    CursorSettings cursor;
    cursor.clickEffect = ClickEffect::highlight;
    KeystrokeSettings keystrokes;
    keystrokes.mode = KeystrokeMode::allKeys;
    keystrokes.style = KeystrokeStyle::flat;
    keystrokes.align = HorizontalAlign::trailing;
    AudioSettings audio;
    audio.extraTracks = {ExtraAudioTrack(QUuid::createUuid())};
    CaptionTrack captions;
    captions.style = CaptionStyle::highlightPill;
    CameraSettings camera;
    camera.shadow = ShadowLevel::strong;
    ScreenStyle screen;
    screen.cornerStyle = CornerStyle::squircle;

    EXPECT_EQ(textOf(AgentSummary::cursor(cursor), "kind"), "\"macos\"");
    EXPECT_EQ(textOf(AgentSummary::cursor(cursor), "clickEffect"), "\"highlight\"");
    EXPECT_EQ(textOf(AgentSummary::keystrokes(keystrokes), "mode"), "\"all\"");
    EXPECT_EQ(textOf(AgentSummary::keystrokes(keystrokes), "style"), "\"flat\"");
    EXPECT_EQ(textOf(AgentSummary::keystrokes(keystrokes), "position"), "\"bottom\"");
    EXPECT_EQ(textOf(AgentSummary::keystrokes(keystrokes), "align"), "\"trailing\"");
    EXPECT_EQ(textOf(AgentSummary::audio(audio), "enhancement"), "\"noise_reduction\"");
    EXPECT_EQ(textOf(AgentSummary::audio(audio), "extraTracks"), "1");
    EXPECT_EQ(textOf(AgentSummary::captionStyle(captions), "style"), "\"highlight\"");
    EXPECT_EQ(textOf(AgentSummary::captionStyle(captions), "position"), "\"bottom\"");
    EXPECT_EQ(textOf(AgentSummary::camera(camera), "shadow"), "\"strong\"");
    EXPECT_EQ(textOf(AgentSummary::camera(camera), "position"), "\"bottom-right\"");
    // Both ways of showing an unset value occur in the camera group: borderColor is written as
    // null, while anchor is left out.
    EXPECT_EQ(textOf(AgentSummary::camera(camera), "borderColor"), "null");
    EXPECT_EQ(textOf(AgentSummary::camera(camera), "anchor"), "<absent>");
    EXPECT_EQ(textOf(AgentSummary::screen(screen), "cornerStyle"), "\"squircle\"");
    // The crop is written even when none was set, as the unit rectangle.
    EXPECT_EQ(textOf(AgentSummary::screen(screen), "crop"), R"({"height":1,"width":1,"x":0,"y":0})");
    EXPECT_EQ(textOf(AgentSummary::autoZoom(AutoZoomSettings{}), "motion"), "\"stable\"");
}

// ---- The whole project

RecordingEvents pressAndRelease()
{
    // Holds both halves of presses so that the counts can be checked: one click pressed and
    // released must count as 1, and the keys press, release, press must count as 2. Cursor samples
    // are counted as they are, giving 2.
    RecordingEvents events;
    events.cursor = {CursorSample{0, 1, 1, std::nullopt}, CursorSample{0.1, 2, 2, std::nullopt}};
    events.clicks = {ClickEvent{1, 5, 5, 0, true}, ClickEvent{1.1, 5, 5, 0, false}};
    KeyEvent press;
    press.t = 2;
    // Copied from press, so both share the same time and differ only in isDown. The press never
    // sets that flag and relies on its default.
    KeyEvent release = press;
    release.isDown = false;
    events.keys = {press, release, press};
    return events;
}

TEST(AgentSummaryProjectTest, HeadlessProjectWithoutRecording)
{
    Project project(QStringLiteral("Bare"));
    project.clips = {Clip(0, 4, MediaSource{QUuid::createUuid()})};
    // Twelve captions exceed the five that the summary lists under "first", so count (12) and list
    // length (5) can be told apart; the last one listed has index 4.
    for (int index = 0; index < 12; ++index) {
        project.captions.segments.push_back(CaptionSegment(index, index + 0.5, QStringLiteral("line"), {}));
    }
    const JSONValue summary =
        AgentSummary::project(project, RecordingEvents{}, QStringLiteral("/p/Bare.vorlen"), false, std::nullopt);

    // Missing parts follow two rules: without a recording there is no media key and without a
    // playhead no playhead key, while inPoint and outPoint are written as null.
    EXPECT_EQ(keysOf(summary),
              keySet({"name", "path", "duration", "live", "canvas", "clips", "zooms", "markers", "overlays", "scenes",
                      "secretShield", "inPoint", "outPoint", "captions", "style", "events"}));
    EXPECT_EQ(textOf(summary, "live"), "false");
    EXPECT_EQ(textOf(summary, "path"), "\"/p/Bare.vorlen\"");
    EXPECT_EQ(textOf(summary, "duration"), "4");
    EXPECT_EQ(textOf(summary, "inPoint"), "null");
    EXPECT_EQ(textOf(summary, "canvas", "sourceWidth"), "1920");
    EXPECT_EQ(textOf(summary, "captions", "count"), "12");
    // These checks must be ASSERTs and come in this order, because the lines after them
    // dereference the pointers and read the last element; a failed EXPECT would let the test run
    // on into a null pointer.
    ASSERT_NE(summary["captions"]->operator[]("first"), nullptr);
    const auto* first = summary["captions"]->operator[]("first")->arrayValue();
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->size(), 5u);
    EXPECT_EQ(textOf(first->back(), "index"), "4");
    EXPECT_EQ(textOf(first->back(), "visible"), "false"); // no recording clip shows the captions
    EXPECT_EQ(textOf(summary, "secretShield"), R"({"pending":0,"redactions":0,"scanned":false})");
    EXPECT_EQ(keysOf(*summary["style"]),
              keySet({"background", "screen", "cursor", "camera", "keystrokes", "audio", "autoZoom", "motionBlur"}));
    EXPECT_EQ(textOf(*summary["style"], "motionBlur"), R"({"amount":0.8,"enabled":true,"quality":"balanced"})");
}

TEST(AgentSummaryProjectTest, LiveProjectWithRecordingItemsAndEvents)
{
    Project project = projectWithCut();
    // A file name is enough for hasMicrophone to become true; no such file has to exist for this
    // test.
    project.recording->microphoneFile = QStringLiteral("mic.m4a");
    project.recording->targetName = QStringLiteral("Terminal");
    project.media.push_back(MediaItem{});
    project.zooms = {ZoomSegment(1, 2, 2, FollowCursorFocus{})};
    project.markers = {Marker(3, 0, QStringLiteral("B-Roll"))};
    project.scenes = {CameraScene(0, 1.23456, CameraScene::Layout::sideBySide)};
    project.overlays = {Overlay(Overlay::Kind::text, 0, 1, QRectF(0, 0, 1, 1)), maskOverlay(1, 6, {})};
    // One mask is accepted and the one added next keeps its initial pending status, so the shield
    // reports 2 redactions with 1 pending. The text overlay in front is not counted.
    project.overlays[1].redaction->status = RedactionStatus::accepted;
    project.overlays.push_back(maskOverlay(1, 2, {}));
    // Having scan information on the project is what turns scanned to true; the project without it
    // above reports false.
    project.secretScan = SecretScanInfo(QDateTime::currentDateTimeUtc(), 0.5, 10, 10, 2, 1);
    project.inPoint = 1.5;

    const JSONValue summary =
        AgentSummary::project(project, pressAndRelease(), QStringLiteral("/p/Cut.vorlen"), true, 2.34567);

    EXPECT_EQ(textOf(summary, "live"), "true");
    EXPECT_EQ(textOf(summary, "playhead"), "2.346");
    // The duration is that of the edited timeline, 2 + 5 = 7 seconds, while recordingDuration in
    // the media group stays at the recording's full 10.
    EXPECT_EQ(textOf(summary, "duration"), "7");
    EXPECT_EQ(textOf(summary, "inPoint"), "1.5");
    EXPECT_EQ(textOf(summary, "outPoint"), "null");
    EXPECT_EQ(textOf(summary, "events"), R"({"clicks":1,"cursorSamples":2,"keys":2})");
    EXPECT_EQ(textOf(summary, "secretShield"), R"({"pending":1,"redactions":2,"scanned":true})");
    EXPECT_EQ(textOf(summary, "media"),
              R"({"frameRate":60,"hasCamera":false,"hasMicrophone":true,"hasSystemAudio":false,"importedMedia":1,)"
              R"("recordingDuration":10,"sourceKind":"display","target":"Terminal"})");
    EXPECT_EQ(summary["scenes"]->arrayValue()->size(), 1u);
    EXPECT_EQ(textOf(summary["scenes"]->arrayValue()->front(), "layout"), "\"side_by_side\"");
    EXPECT_EQ(textOf(summary["scenes"]->arrayValue()->front(), "end"), "1.235");

    const auto* clips = summary["clips"]->arrayValue();
    ASSERT_EQ(clips->size(), 2u);
    EXPECT_EQ(clips->at(1), AgentSummary::clip(project.placedClips()[1]));
    const auto* overlays = summary["overlays"]->arrayValue();
    ASSERT_EQ(overlays->size(), 3u);
    // The index is the position in the project's whole overlay list, masks included, and a mask
    // appears here in the short overlay form, not in the full redaction form.
    EXPECT_EQ(overlays->at(2), AgentSummary::overlay(project.overlays[2], 2));
    EXPECT_EQ(summary["zooms"]->arrayValue()->front(), AgentSummary::zoom(project.zooms[0], 0));
    EXPECT_EQ(summary["markers"]->arrayValue()->front(), AgentSummary::marker(project.markers[0], 0));
}

// A context over fixed parts: project(context) must read each of them.
class FixedContext : public AgentContext {
public:
    // Takes the parts by value and moves them in, so the context owns its copies and does not
    // depend on the caller's objects.
    FixedContext(Project project, RecordingEvents events, bool isLive, std::optional<double> playhead)
        : project_(std::move(project)), events_(std::move(events)), isLive_(isLive), playhead_(playhead)
    {
    }
    QString bundleURL() const override { return QStringLiteral("/fixed/Bundle.vorlen"); }
    Project project() const override { return project_; }
    AgentResult<RecordingEvents> events() const override { return events_; }
    bool isLive() const override { return isLive_; }
    std::optional<double> playhead() const override { return playhead_; }
    bool isPlaying() const override { return false; }
    // Seeking, editing, saving, undo, redo and export answer with an error and change nothing, so
    // the parts stay as constructed for as long as a test uses the context.
    AgentResult<void> seek(double) override { return AgentError::appRequired(QStringLiteral("no")); }
    AgentResult<bool> applyEdit(const QString&, const Edit&) override
    {
        return AgentError::failed(QStringLiteral("no"));
    }
    AgentResult<void> save() override { return AgentError::failed(QStringLiteral("no")); }
    bool canUndo() const override { return false; }
    bool canRedo() const override { return false; }
    AgentResult<QString> undo(bool) override { return AgentError::failed(QStringLiteral("no")); }
    AgentResult<QString> redo(bool) override { return AgentError::failed(QStringLiteral("no")); }
    // Nothing is awaited; co_return is there so that the body can produce the Task that the
    // interface returns.
    QCoro::Task<std::optional<Waveform>> waveform() override { co_return std::nullopt; }
    AgentResult<void> showExport() override { return AgentError::appRequired(QStringLiteral("no")); }

private:
    Project project_;
    RecordingEvents events_;
    bool isLive_;
    std::optional<double> playhead_;
};

TEST(AgentSummaryProjectTest, ContextSuppliesEveryPart)
{
    const Project project = projectWithCut();
    const FixedContext live(project, pressAndRelease(), true, 1.0);
    // The overload taking a context must equal the one taking separate arguments. The live flag,
    // the playhead and the events are all set to something other than false, absent or empty, so
    // dropping any of them would change the result.
    EXPECT_EQ(AgentSummary::project(live).value(),
              AgentSummary::project(project, pressAndRelease(), QStringLiteral("/fixed/Bundle.vorlen"), true, 1.0));
    const FixedContext headless(project, RecordingEvents{}, false, std::nullopt);
    EXPECT_EQ(textOf(AgentSummary::project(headless).value(), "playhead"), "<absent>");
    EXPECT_EQ(textOf(AgentSummary::project(headless).value(), "path"), "\"/fixed/Bundle.vorlen\"");
}

TEST(AgentSummaryProjectTest, DemoProjectEndToEnd)
{
    // The folder and the bundle inside it are deleted when this object goes out of scope, so it
    // has to outlive the loading steps below.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const Result<QString> bundle =
        SampleProject::create(folder.path(), QStringLiteral("Demo"), 4.0, QSizeF(160, 90), 10, true, false);
    ASSERT_TRUE(bundle.has_value()) << bundle.error().message.toStdString();
    const Result<Project> project = ProjectBundle::load(bundle.value());
    ASSERT_TRUE(project.has_value()) << project.error().message.toStdString();
    const RecordingEvents events = ProjectBundle::loadEvents(project.value(), bundle.value()).value();

    const JSONValue summary = AgentSummary::project(project.value(), events, bundle.value(), false, std::nullopt);

    // round trip through the written text, as a client receives it
    const Result<JSONValue> reread = JSONValue::parse(summary.pretty());
    ASSERT_TRUE(reread.has_value());
    // The text parsed back is the indented form from pretty(), while the other tests read
    // compact(), so this also covers the second way of writing a summary.
    EXPECT_EQ(reread.value(), summary);
    EXPECT_EQ(textOf(summary, "duration"), "4");
    EXPECT_EQ(textOf(summary, "media", "hasCamera"), "true");
    EXPECT_EQ(textOf(summary, "media", "hasMicrophone"), "true");
    EXPECT_EQ(textOf(summary, "canvas", "sourceWidth"), "160");
    EXPECT_EQ(textOf(summary, "events", "clicks"), "3"); // three clicks, each pressed and released
    EXPECT_EQ(textOf(summary, "captions", "count"), "2");
    const auto* first = summary["captions"]->operator[]("first")->arrayValue();
    // Two captions are fewer than the limit of five, so the list holds both and its size equals
    // count.
    ASSERT_EQ(first->size(), 2u);
    EXPECT_EQ(textOf(first->front(), "visible"), "true");
    // Only the presence of zooms is checked, so the sample project may change how many it has
    // without breaking this test.
    EXPECT_FALSE(summary["zooms"]->arrayValue()->empty());
}

} // namespace
} // namespace vorlen
