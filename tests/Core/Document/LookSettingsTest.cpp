/*
 * Holds the look records to their stored form: the JSON of their defaults, a write and read of
 * changed values, and the key path reported when reading fails. Literals go through parsed(), then
 * through decoded(), or through decodingFailure() where the thrown DecodingError is what the test
 * wants. Two kinds of reader are covered: cursor and auto zoom fill missing or null keys with
 * defaults, while the others refuse them unless the field is optional. The remaining tests pin
 * single rules, such as the colour of a highlight and the camera's anchor.
 */
#include "Core/Document/LookSettings.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace vorlen {
namespace {

// A literal that is not JSON fails the test and prints the text. EXPECT does not leave the
// function, and ASSERT cannot be used in one that returns a value, so a null value is handed back
// in that case.
JSONValue parsed(const char* text)
{
    auto json = JSONValue::parse(QByteArray(text));
    EXPECT_TRUE(json.has_value()) << text;
    return json.has_value() ? json.value() : JSONValue();
}

// Reads T from a root node with an empty path, so paths in errors begin with the record's own key.
// A DecodingError is let through: in a test that expects success, GoogleTest reports the exception
// as a failure.
template <class T> T decoded(const JSONValue& json)
{
    return T::fromJSON(DecodeNode(json, QString()));
}

// Gives the error that reading throws, or nothing if the record could be read. Exceptions of
// another type pass through and fail the test.
template <class T> std::optional<DecodingError> decodingFailure(const JSONValue& json)
{
    try {
        // The record is dropped; what counts is whether reading it throws.
        decoded<T>(json);
    } catch (const DecodingError& error) {
        return error;
    }
    return std::nullopt;
}

// Encoding the defaults gives exactly the documented object.
struct DefaultsCase {
    const char* name;
    // A function and not a finished value, so the defaults are encoded when the test runs and not
    // while the table is built.
    std::function<JSONValue()> encodeDefaults;
    const char* expectedJSON;
};

class LookDefaultsTest : public testing::TestWithParam<DefaultsCase> {};

TEST_P(LookDefaultsTest, EncodeAsDocumented)
{
    const JSONValue encoded = GetParam().encodeDefaults();
    // Both sides are compared as JSON values, so line breaks and indentation in the expected text
    // do not count, but a key too many or too few does. The compact form is printed on a mismatch.
    EXPECT_EQ(encoded, parsed(GetParam().expectedJSON)) << encoded.compact().constData();
}

// Optional fields that are unset have no key here: the background's imagePath, and the camera's
// anchor and borderHex. Some enums are stored as numbers (position, shadow, quality) and others as
// text, with a spelling that varies from "Fit" to "rounded". For cursor and auto zoom, a changed
// default also changes what stored records without that key are read as.
INSTANTIATE_TEST_SUITE_P(
    Rows, LookDefaultsTest,
    testing::Values(
        DefaultsCase{"canvas", [] { return CanvasSettings().toJSON(); },
                     R"({"preset":"16:9","customWidth":1920,"customHeight":1080,"fitting":"Fit","position":4,
                         "letterbox":false})"},
        DefaultsCase{"background", [] { return BackgroundSettings().toJSON(); },
                     R"({"kind":"gradient","wallpaperID":"sonoma","gradientID":"bigsur",
                         "customGradient":["#FF5F6D","#FFC371"],"gradientAngle":135,"colorHex":"#1C1C1E",
                         "padding":0.06,"blur":0})"},
        DefaultsCase{"screen", [] { return ScreenStyle().toJSON(); },
                     R"({"cornerStyle":"rounded","radius":12,"shadow":2,"shadowOpacity":0.55,"deviceMockup":false,
                         "borderWidth":0,"borderHex":"#FFFFFF33","crop":{"x":0,"y":0,"width":1,"height":1}})"},
        DefaultsCase{"cursor", [] { return CursorSettings().toJSON(); },
                     R"({"show":true,"size":1.6,"smoothing":0.6,"clickEffect":"Ripple","clickColorHex":"#FFFFFF",
                         "kind":"macOS","hideWhenIdle":false,"idleDelay":2,"loopPosition":false,
                         "highlightUsesColor":true})"},
        DefaultsCase{"camera", [] { return CameraSettings().toJSON(); },
                     R"({"show":true,"position":8,"size":0.11,"shape":"square","roundness":18,"opacity":1,
                         "borderWidth":4,"shadow":1,"shadowRadius":10,"shadowOpacity":0.5,"mirror":false,
                         "removeBackground":false,"centerOnFace":false,"skinSmoothing":false,"margin":0.03})"},
        DefaultsCase{"keystrokes", [] { return KeystrokeSettings().toJSON(); },
                     R"({"show":true,"style":"Glass","mode":"Shortcuts","duration":1.5,"size":68,"padding":32,
                         "opacity":0.35,"position":"Bottom","align":"center"})"},
        DefaultsCase{"audio", [] { return AudioSettings().toJSON(); },
                     R"({"systemVolume":1,"micVolume":1,"systemMuted":false,"micMuted":false,"enhance":false,
                         "enhancement":"Noise Reduction","ducking":false,"duckDip":0.7,"duckRelease":0.45,
                         "extraTracks":[]})"},
        DefaultsCase{"autoZoom", [] { return AutoZoomSettings().toJSON(); },
                     R"({"enabled":false,"intensity":1.5,"cameraScale":1,"keepZoomedIn":false,"motion":"stable",
                         "snapToEdge":0.25})"},
        DefaultsCase{"motion", [] { return MotionSettings().toJSON(); },
                     R"({"motionBlur":true,"amount":0.8,"quality":1})"}),
    [](const auto& row) { return std::string(row.param.name); });

// Every field survives a write and a read, with values unlike the defaults (a swapped or misspelt key shows).
TEST(LookSettingsRoundTripTest, EveryFieldSurvives)
{
    CanvasSettings canvas;
    canvas.preset = AspectPreset::custom;
    // Odd sizes must be stored as given; making a size even is no part of writing it.
    canvas.customWidth = 1001;
    canvas.customHeight = 777;
    canvas.fitting = CanvasFitting::stretch;
    canvas.position = GridPosition::topRight;
    canvas.letterbox = true;
    EXPECT_EQ(decoded<CanvasSettings>(canvas.toJSON()), canvas);

    BackgroundSettings background;
    background.kind = BackgroundKind::image;
    background.wallpaperID = QStringLiteral("ventura");
    background.gradientID = QStringLiteral("custom");
    // Three colours where the default has two: the length of the list is not fixed.
    background.customGradient = {QStringLiteral("#000000"), QStringLiteral("#111111"), QStringLiteral("#222222")};
    background.gradientAngle = -45.5;
    background.colorHex = QStringLiteral("#ABCDEF80");
    // Unset by default and then not written, so its key is tried here just because a value is set.
    background.imagePath = QStringLiteral("media/back.png");
    // Zero must be written like other values, since this reader refuses a record without padding.
    background.padding = 0;
    background.blur = 12.25;
    EXPECT_EQ(decoded<BackgroundSettings>(background.toJSON()), background);

    ScreenStyle screen;
    screen.cornerStyle = CornerStyle::squircle;
    screen.radius = 30;
    screen.shadow = ShadowLevel::strong;
    screen.shadowOpacity = 0.1;
    screen.deviceMockup = true;
    screen.borderWidth = 2.5;
    screen.borderHex = QStringLiteral("#000000");
    // Four different numbers, so two swapped keys would show. The rectangle must come back equal
    // even with a negative height among its arguments.
    screen.crop = CGRectCodable(0.1, 0.2, 0.5, -0.25);
    EXPECT_EQ(decoded<ScreenStyle>(screen.toJSON()), screen);

    CursorSettings cursor;
    cursor.show = false;
    cursor.size = 3;
    // Zero again, but for a reader that fills gaps: if the writer left out zeros, the default of
    // 0.6 would come back and the comparison would fail.
    cursor.smoothing = 0;
    cursor.clickEffect = ClickEffect::highlight;
    cursor.clickColorHex = QStringLiteral("#FF0000"); // kept: the writer marks the colour as chosen
    cursor.kind = CursorKind::dot;
    cursor.hideWhenIdle = true;
    cursor.idleDelay = 0.5;
    cursor.loopPosition = true;
    EXPECT_EQ(decoded<CursorSettings>(cursor.toJSON()), cursor);

    CameraSettings camera;
    camera.show = false;
    camera.position = GridPosition::left;
    camera.size = 0.3;
    camera.shape = CameraShape::wide;
    camera.roundness = 0;
    camera.opacity = 0.5;
    // Optional like the anchor below. Left unset, neither would be in the JSON, and the test would
    // pass without touching their keys.
    camera.borderHex = QStringLiteral("#FFFFFF");
    camera.borderWidth = 1;
    camera.shadow = ShadowLevel::none;
    camera.shadowRadius = 20;
    camera.shadowOpacity = 0.9;
    camera.mirror = true;
    camera.removeBackground = true;
    camera.centerOnFace = true;
    camera.skinSmoothing = true;
    camera.margin = 0.1;
    camera.anchor = QPointF(0.25, 0.75);
    EXPECT_EQ(decoded<CameraSettings>(camera.toJSON()), camera);

    KeystrokeSettings keystrokes;
    keystrokes.show = false;
    keystrokes.style = KeystrokeStyle::flat;
    keystrokes.mode = KeystrokeMode::allKeys;
    keystrokes.duration = 3;
    keystrokes.size = 40;
    keystrokes.padding = 10;
    keystrokes.opacity = 1;
    keystrokes.position = VerticalPosition::top;
    keystrokes.align = HorizontalAlign::trailing;
    EXPECT_EQ(decoded<KeystrokeSettings>(keystrokes.toJSON()), keystrokes);

    AudioSettings audio;
    audio.systemVolume = 0.5;
    audio.micVolume = 2;
    audio.systemMuted = true;
    audio.micMuted = true;
    audio.enhance = true;
    audio.enhancement = AudioEnhancement::studio;
    audio.ducking = true;
    audio.duckDip = 0.2;
    audio.duckRelease = 1;
    // The argument is the id of the medium; the track also gets an id of its own. Both must
    // survive the trip for the tracks to compare equal.
    ExtraAudioTrack bed(QUuid::createUuid());
    bed.start = 4.5;
    bed.volume = 1;
    bed.loop = false;
    // The second track keeps its defaults and so differs from bed, which makes a change of order
    // or a mix-up between the two visible.
    audio.extraTracks = {bed, ExtraAudioTrack(QUuid::createUuid())};
    EXPECT_EQ(decoded<AudioSettings>(audio.toJSON()), audio);

    AutoZoomSettings autoZoom;
    autoZoom.enabled = true;
    autoZoom.intensity = 2;
    autoZoom.cameraScale = 0.5;
    autoZoom.keepZoomedIn = true;
    // An unreadable motion is read as stable without an error. If the reader did not know what is
    // stored for bouncy, the comparison below would catch it, not a thrown error.
    autoZoom.motion = ZoomMotion::bouncy;
    // This reader fills gaps as well, so a zero dropped by the writer would come back as 0.25.
    autoZoom.snapToEdge = 0;
    EXPECT_EQ(decoded<AutoZoomSettings>(autoZoom.toJSON()), autoZoom);

    MotionSettings motion;
    motion.motionBlur = false;
    motion.amount = 0.1;
    motion.quality = RenderQuality::best;
    EXPECT_EQ(decoded<MotionSettings>(motion.toJSON()), motion);
}

// Strict records name the first missing or unreadable key; tolerant ones still refuse wrong kinds.
struct FailureCase {
    const char* name;
    // Holds decodingFailure for the record under test. The result type is the same for all
    // records, which lets rows for different types share one table.
    std::function<std::optional<DecodingError>(const JSONValue&)> decode;
    const char* json;
    // Nested keys are joined with dots and list entries are given by index, counted from 0. The
    // path is empty when the root itself is of the wrong kind.
    const char* expectedPath;
};

class LookDecodingFailureTest : public testing::TestWithParam<FailureCase> {};

TEST_P(LookDecodingFailureTest, FailsAtKeyPath)
{
    const auto failure = GetParam().decode(parsed(GetParam().json));
    // Ends the test if the record was read after all, because there is then no error to look into
    // below.
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->path, QString::fromUtf8(GetParam().expectedPath)) << failure->sentence().toStdString();
}

// This text and those that follow are records short of one required key, so the reader has a
// single reason to fail.
const char* const kCanvasWithoutLetterbox =
    R"({"preset":"16:9","customWidth":1920,"customHeight":1080,"fitting":"Fit","position":4})";
// borderHex and anchor are absent too, but as optional fields they are no reason to fail.
const char* const kCameraWithoutSkinSmoothing =
    R"({"show":true,"position":8,"size":0.11,"shape":"square","roundness":18,"opacity":1,"borderWidth":4,
        "shadow":1,"shadowRadius":10,"shadowOpacity":0.5,"mirror":false,"removeBackground":false,
        "centerOnFace":false,"margin":0.03})";
const char* const kKeystrokesWithoutAlign =
    R"({"show":true,"style":"Glass","mode":"Shortcuts","duration":1.5,"size":68,"padding":32,"opacity":0.35,
        "position":"Bottom"})";
// No extra tracks must be stored as an empty list; a record without the key is refused.
const char* const kAudioWithoutExtraTracks =
    R"({"systemVolume":1,"micVolume":1,"systemMuted":false,"micMuted":false,"enhance":false,
        "enhancement":"Noise Reduction","ducking":false,"duckDip":0.7,"duckRelease":0.45})";
// The gap sits inside a list entry, so the path has to lead through the index:
// extraTracks[0].loop.
const char* const kAudioWithBedWithoutLoop =
    R"({"systemVolume":1,"micVolume":1,"systemMuted":false,"micMuted":false,"enhance":false,
        "enhancement":"Noise Reduction","ducking":false,"duckDip":0.7,"duckRelease":0.45,
        "extraTracks":[{"id":"0D4E6A8C-1B2F-4C3D-9E8F-7A6B5C4D3E2F",
                        "mediaID":"1D4E6A8C-1B2F-4C3D-9E8F-7A6B5C4D3E2F","start":0,"volume":0.4}]})";
// A crop needs its four numbers. A missing height is not filled in from the full-size default but
// reported as crop.height.
const char* const kScreenWithoutCropHeight =
    R"({"cornerStyle":"rounded","radius":12,"shadow":2,"shadowOpacity":0.55,"deviceMockup":false,"borderWidth":0,
        "borderHex":"#FFFFFF33","crop":{"x":0,"y":0,"width":1}})";
// Lacks padding, and also imagePath, which may be absent.
const char* const kBackgroundWithoutPadding =
    R"({"kind":"gradient","wallpaperID":"sonoma","gradientID":"bigsur","customGradient":["#FF5F6D"],
        "gradientAngle":135,"colorHex":"#1C1C1E","blur":0})";

// A value can be lacking in two ways: the key is gone, or it holds null as in motionNull. These
// readers report both at the key, whereas cursor and auto zoom would use the default.
INSTANTIATE_TEST_SUITE_P(
    MissingKeys, LookDecodingFailureTest,
    testing::Values(
        FailureCase{"canvasLetterbox", decodingFailure<CanvasSettings>, kCanvasWithoutLetterbox, "letterbox"},
        FailureCase{"cameraSkinSmoothing", decodingFailure<CameraSettings>, kCameraWithoutSkinSmoothing,
                    "skinSmoothing"},
        FailureCase{"keystrokesAlign", decodingFailure<KeystrokeSettings>, kKeystrokesWithoutAlign, "align"},
        FailureCase{"audioExtraTracks", decodingFailure<AudioSettings>, kAudioWithoutExtraTracks, "extraTracks"},
        FailureCase{"bedLoop", decodingFailure<AudioSettings>, kAudioWithBedWithoutLoop, "extraTracks[0].loop"},
        FailureCase{"screenCropHeight", decodingFailure<ScreenStyle>, kScreenWithoutCropHeight, "crop.height"},
        FailureCase{"backgroundPadding", decodingFailure<BackgroundSettings>, kBackgroundWithoutPadding, "padding"},
        FailureCase{"motionQuality", decodingFailure<MotionSettings>, R"({"motionBlur":true,"amount":0.8})", "quality"},
        FailureCase{"motionNull", decodingFailure<MotionSettings>, R"({"motionBlur":true,"amount":null,"quality":1})",
                    "amount"}),
    [](const auto& row) { return std::string(row.param.name); });

// In these rows nothing is converted or clamped to fit: "4" is no position, 1920.5 no width and
// 1.5 no quality. A number stored for an enum must be a known one, so position 8 can be read and 9
// cannot. An anchor must be an array of two numbers: a wrong length or kind is reported at anchor,
// a wrong entry at anchor[1]. The readers that fill gaps refuse wrong types as well, and an array
// in place of the record fails at the root.
INSTANTIATE_TEST_SUITE_P(
    UnreadableValues, LookDecodingFailureTest,
    testing::Values(
        FailureCase{"canvasUnknownPreset", decodingFailure<CanvasSettings>,
                    R"({"preset":"16:10","customWidth":1920,"customHeight":1080,"fitting":"Fit","position":4,
                        "letterbox":false})",
                    "preset"},
        FailureCase{"canvasPositionNine", decodingFailure<CanvasSettings>,
                    R"({"preset":"16:9","customWidth":1920,"customHeight":1080,"fitting":"Fit","position":9,
                        "letterbox":false})",
                    "position"},
        FailureCase{"canvasPositionAsText", decodingFailure<CanvasSettings>,
                    R"({"preset":"16:9","customWidth":1920,"customHeight":1080,"fitting":"Fit","position":"4",
                        "letterbox":false})",
                    "position"},
        FailureCase{"canvasFractionalWidth", decodingFailure<CanvasSettings>,
                    R"({"preset":"16:9","customWidth":1920.5,"customHeight":1080,"fitting":"Fit","position":4,
                        "letterbox":false})",
                    "customWidth"},
        FailureCase{"screenShadowFour", decodingFailure<ScreenStyle>,
                    R"({"cornerStyle":"rounded","radius":12,"shadow":4,"shadowOpacity":0.55,"deviceMockup":false,
                        "borderWidth":0,"borderHex":"#FFFFFF33","crop":{"x":0,"y":0,"width":1,"height":1}})",
                    "shadow"},
        FailureCase{"motionQualityThree", decodingFailure<MotionSettings>,
                    R"({"motionBlur":true,"amount":0.8,"quality":3})", "quality"},
        FailureCase{"motionQualityFraction", decodingFailure<MotionSettings>,
                    R"({"motionBlur":true,"amount":0.8,"quality":1.5})", "quality"},
        FailureCase{"keystrokesLowerCaseBottom", decodingFailure<KeystrokeSettings>,
                    R"({"show":true,"style":"Glass","mode":"Shortcuts","duration":1.5,"size":68,"padding":32,
                        "opacity":0.35,"position":"bottom","align":"center"})",
                    "position"},
        FailureCase{"cameraAnchorOneNumber", decodingFailure<CameraSettings>,
                    R"({"show":true,"position":8,"size":0.11,"shape":"square","roundness":18,"opacity":1,
                        "borderWidth":4,"shadow":1,"shadowRadius":10,"shadowOpacity":0.5,"mirror":false,
                        "removeBackground":false,"centerOnFace":false,"skinSmoothing":false,"margin":0.03,
                        "anchor":[0.5]})",
                    "anchor"},
        FailureCase{"cameraAnchorAsObject", decodingFailure<CameraSettings>,
                    R"({"show":true,"position":8,"size":0.11,"shape":"square","roundness":18,"opacity":1,
                        "borderWidth":4,"shadow":1,"shadowRadius":10,"shadowOpacity":0.5,"mirror":false,
                        "removeBackground":false,"centerOnFace":false,"skinSmoothing":false,"margin":0.03,
                        "anchor":{"x":0.5,"y":0.5}})",
                    "anchor"},
        FailureCase{"cameraAnchorText", decodingFailure<CameraSettings>,
                    R"({"show":true,"position":8,"size":0.11,"shape":"square","roundness":18,"opacity":1,
                        "borderWidth":4,"shadow":1,"shadowRadius":10,"shadowOpacity":0.5,"mirror":false,
                        "removeBackground":false,"centerOnFace":false,"skinSmoothing":false,"margin":0.03,
                        "anchor":[0.5,"top"]})",
                    "anchor[1]"},
        FailureCase{"cursorSizeAsText", decodingFailure<CursorSettings>, R"({"size":"big"})", "size"},
        FailureCase{"cursorUnknownKind", decodingFailure<CursorSettings>, R"({"kind":"Arrow"})", "kind"},
        FailureCase{"cursorHighlightFlagAsText", decodingFailure<CursorSettings>, R"({"highlightUsesColor":"yes"})",
                    "highlightUsesColor"},
        FailureCase{"cursorNotAnObject", decodingFailure<CursorSettings>, "[]", ""},
        FailureCase{"autoZoomIntensityAsText", decodingFailure<AutoZoomSettings>, R"({"intensity":"2"})", "intensity"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(TolerantDecodingTest, EmptyOrNullKeysReadDefaults)
{
    EXPECT_EQ(decoded<CursorSettings>(parsed("{}")), CursorSettings());
    EXPECT_EQ(decoded<AutoZoomSettings>(parsed("{}")), AutoZoomSettings());
    // The null flag does not turn the colour yellow here: the effect falls back to ripple, for
    // which the flag plays no part.
    EXPECT_EQ(decoded<CursorSettings>(parsed(R"({"size":null,"kind":null,"highlightUsesColor":null})")),
              CursorSettings());
    EXPECT_EQ(decoded<AutoZoomSettings>(parsed(R"({"intensity":null,"motion":null})")), AutoZoomSettings());
}

TEST(TolerantDecodingTest, PresentKeysAreTakenAndMissingOnesDefault)
{
    const CursorSettings cursor = decoded<CursorSettings>(parsed(R"({"size":2.5,"kind":"Touch"})"));
    // Starts from the defaults, so the comparison also covers the keys that the text leaves out.
    CursorSettings expected;
    expected.size = 2.5;
    expected.kind = CursorKind::touch;
    EXPECT_EQ(cursor, expected);
}

// Motion is more lenient than other enums: an unknown name, a wrong case or a wrong type gives
// stable, where an unknown cursor kind is an error. The rest of the record must still come from
// the text and not be reset along with it.
TEST(TolerantDecodingTest, UnreadableMotionBecomesStableAndKeepsTheRest)
{
    // Pieces of JSON with their own quotes, pasted in as they stand: "warp" arrives as a string, 3
    // as a number and {} as an object.
    for (const char* motion : {R"("warp")", "3", R"("Fluid")", "{}", "true"}) {
        // The first literal is made a QByteArray so that + joins text; two plain character
        // pointers cannot be added.
        const QByteArray text = QByteArray(R"({"enabled":true,"intensity":2.5,"cameraScale":0.8,"keepZoomedIn":true,
                                               "snapToEdge":0.1,"motion":)") +
                                motion + "}";
        const AutoZoomSettings settings = decoded<AutoZoomSettings>(parsed(text.constData()));
        // motion stays at its default, stable, which is the value expected for the unreadable
        // ones.
        AutoZoomSettings expected;
        expected.enabled = true;
        expected.intensity = 2.5;
        expected.cameraScale = 0.8;
        expected.keepZoomedIn = true;
        expected.snapToEdge = 0.1;
        EXPECT_EQ(settings, expected) << motion;
    }
    // The counterpart to the loop: a reader that gave stable for whatever it met would pass above
    // and fail here.
    EXPECT_EQ(decoded<AutoZoomSettings>(parsed(R"({"motion":"fluid"})")).motion, ZoomMotion::fluid);
}

struct HighlightCase {
    const char* name;
    const char* json;
    const char* expectedColor;
};

class CursorHighlightColorTest : public testing::TestWithParam<HighlightCase> {};

// The flag highlightUsesColor tells whether the stored colour counts for a highlight. Unless it is
// true, reading a highlight replaces the colour with #FFD60A, even if the record holds another
// one. Other effects keep the stored colour whatever the flag says.
TEST_P(CursorHighlightColorTest, HighlightWithoutChosenColorIsYellow)
{
    EXPECT_EQ(decoded<CursorSettings>(parsed(GetParam().json)).clickColorHex,
              QString::fromUtf8(GetParam().expectedColor));
}

// Missing, false and null flags come out alike: a highlight stored with #00FF00 is read as
// #FFD60A, and just a flag of true keeps the green. With the effect missing, the default ripple
// applies, so #00FF00 stays.
INSTANTIATE_TEST_SUITE_P(
    Rows, CursorHighlightColorTest,
    testing::Values(
        HighlightCase{"highlightFlagMissing", R"({"clickEffect":"Highlight","clickColorHex":"#00FF00"})", "#FFD60A"},
        HighlightCase{"highlightFlagFalse",
                      R"({"clickEffect":"Highlight","clickColorHex":"#00FF00","highlightUsesColor":false})", "#FFD60A"},
        HighlightCase{"highlightFlagNull",
                      R"({"clickEffect":"Highlight","clickColorHex":"#00FF00","highlightUsesColor":null})", "#FFD60A"},
        HighlightCase{"highlightFlagTrue",
                      R"({"clickEffect":"Highlight","clickColorHex":"#00FF00","highlightUsesColor":true})", "#00FF00"},
        HighlightCase{"highlightColourMissing", R"({"clickEffect":"Highlight"})", "#FFD60A"},
        HighlightCase{"rippleFlagMissing", R"({"clickEffect":"Ripple","clickColorHex":"#00FF00"})", "#00FF00"},
        HighlightCase{"rippleFlagFalse",
                      R"({"clickEffect":"Ripple","clickColorHex":"#00FF00","highlightUsesColor":false})", "#00FF00"},
        HighlightCase{"effectMissing", R"({"clickColorHex":"#00FF00"})", "#00FF00"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(CursorSettingsTest, ClickEffectUsesColorOnlyForRippleAndHighlight)
{
    // The pairs name their type because a loop over a braced list needs entries from which one
    // common type can be deduced; bare inner braces would not compile.
    for (const auto& [effect, usesColor] :
         {std::pair{ClickEffect::none, false}, std::pair{ClickEffect::ripple, true},
          std::pair{ClickEffect::highlight, true}, std::pair{ClickEffect::press, false}}) {
        CursorSettings cursor;
        cursor.clickEffect = effect;
        EXPECT_EQ(cursor.clickEffectUsesColor(), usesColor) << rawValue(effect).toStdString();
    }
}

// Covers both ways an optional field can be empty. The untouched defaults show that the writer
// leaves the key out; the null is then put in by hand.
TEST(OptionalLookFieldsTest, AbsentOrNullReadsAsNone)
{
    JSONValue background = BackgroundSettings().toJSON();
    EXPECT_EQ(background["imagePath"], nullptr);
    // Adds the key with a null value, a different case from the missing key checked just before.
    // Both must be read as unset.
    background.objectValue()->insert_or_assign(QStringLiteral("imagePath"), JSONValue());
    EXPECT_EQ(decoded<BackgroundSettings>(background).imagePath, std::nullopt);

    JSONValue camera = CameraSettings().toJSON();
    EXPECT_EQ(camera["anchor"], nullptr);
    EXPECT_EQ(camera["borderHex"], nullptr);
    camera.objectValue()->insert_or_assign(QStringLiteral("anchor"), JSONValue());
    camera.objectValue()->insert_or_assign(QStringLiteral("borderHex"), JSONValue());
    // Compares whole records, so it also shows that the two nulls left the other fields at their
    // defaults.
    EXPECT_EQ(decoded<CameraSettings>(camera), CameraSettings());
}

TEST(CameraSettingsTest, AnchorIsWrittenAsPointArray)
{
    CameraSettings camera;
    // Two different coordinates, so an array written with x and y swapped would not match.
    camera.anchor = QPointF(0.25, 0.5);
    const JSONValue json = camera.toJSON();
    // Must end the test on failure, since the next line follows the pointer.
    ASSERT_NE(json["anchor"], nullptr);
    EXPECT_EQ(*json["anchor"], JSONValue::array({0.25, 0.5}));
}

struct AnchorCase {
    const char* name;
    GridPosition position;
    // Left empty, the anchor leaves the choice to position.
    std::optional<QPointF> anchor;
    double expectedX;
    double expectedY;
};

class CameraEffectiveAnchorTest : public testing::TestWithParam<AnchorCase> {};

// Without a free anchor, the column and the row of the grid cell become 0, 0.5 or 1, counted from
// the top left: right gives (1, 0.5). With one, the cell is ignored completely: topLeft with an
// anchor of (0.25, 0.5) gives that point, not (0, 0) or a mix of both.
TEST_P(CameraEffectiveAnchorTest, FreeAnchorWinsOverGridCell)
{
    CameraSettings camera;
    camera.position = GetParam().position;
    camera.anchor = GetParam().anchor;
    const QPointF point = camera.effectiveAnchor();
    // Halves and quarters are exact in a double, so plain equality is enough.
    EXPECT_EQ(point.x(), GetParam().expectedX);
    EXPECT_EQ(point.y(), GetParam().expectedY);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CameraEffectiveAnchorTest,
    testing::Values(AnchorCase{"defaultBottomRight", GridPosition::bottomRight, std::nullopt, 1, 1},
                    AnchorCase{"topLeft", GridPosition::topLeft, std::nullopt, 0, 0},
                    AnchorCase{"top", GridPosition::top, std::nullopt, 0.5, 0},
                    AnchorCase{"right", GridPosition::right, std::nullopt, 1, 0.5},
                    AnchorCase{"bottomLeft", GridPosition::bottomLeft, std::nullopt, 0, 1},
                    AnchorCase{"anchorOverridesPosition", GridPosition::topLeft, QPointF(0.25, 0.5), 0.25, 0.5}),
    [](const auto& row) { return std::string(row.param.name); });

// The same medium may be laid in more than once, so a track is told apart by its own id and not by
// its medium. A new track starts at volume 0.4 and loops, which is why the round trip above sets
// both to something else.
TEST(ExtraAudioTrackTest, BedsForTheSameMediaHaveTheirOwnIdentity)
{
    const QUuid media = QUuid::createUuid();
    const ExtraAudioTrack first(media);
    const ExtraAudioTrack second(media);
    EXPECT_NE(first, second);
    EXPECT_EQ(first.mediaID, media);
    EXPECT_EQ(first.volume, 0.4);
    EXPECT_TRUE(first.loop);
}

// Enums with whole-number raw values must be stored as JSON numbers and not as names. The numbers
// are part of the stored form: 2 is the default shadow and also the best quality, and 8 is the
// camera's bottom right cell. Renumbering an enumerator would change what existing records mean.
TEST(IntegerRawValuesTest, AreWrittenAndReadAsNumbers)
{
    const JSONValue screen = ScreenStyle().toJSON();
    // Checked first because the next line reads through the pointer.
    ASSERT_NE(screen["shadow"], nullptr);
    EXPECT_EQ(screen["shadow"]->intValue(), 2);
    MotionSettings motion = decoded<MotionSettings>(parsed(R"({"motionBlur":true,"amount":0.8,"quality":2})"));
    EXPECT_EQ(motion.quality, RenderQuality::best);
    const JSONValue camera = CameraSettings().toJSON();
    EXPECT_EQ(camera["position"]->intValue(), 8);
}

} // namespace
} // namespace vorlen
