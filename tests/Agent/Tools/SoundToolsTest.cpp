/*
 * Runs the keystroke, audio mix, music and sound effect tools by name with JSON arguments, then
 * compares the answer with the project read back afterwards. The keystroke and mix tests build the
 * expected settings from defaults and compare whole structures, so a change to a field that was
 * not asked for fails too. The generated audio tests work inside a temporary HOME and put a
 * one-second file in the music cache before calling the tool. Undo labels and the state after an
 * undo show whether a call was recorded as one step.
 */
#include "Agent/Framework/AgentSummary.h"
#include "Agent/Tools/ToolFixture.h"
#include "Core/Document/AudioSettings.h"
#include "Core/Document/KeystrokeSettings.h"
#include "Core/Document/MediaItem.h"
#include "Core/ScopedEnvironment.h"
#include "Render/Music/MusicGenerator.h"
#include "Render/Music/MusicGenre.h"
#include "Render/Music/SoundEffectFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace vorlen {
namespace {

using fixtures::text;

// ---- Keystrokes

struct KeystrokeCase {
    // Printed with a failing expectation, since the rows share one test.
    const char* name;
    JSONValue::Object arguments;
    // Applied to default settings, so it names just the fields the call should alter.
    std::function<void(KeystrokeSettings&)> expected;
    // The mode word expected in the answer. Rows that do not pass a mode expect "shortcuts", the
    // default.
    const char* summaryMode;
};

class KeystrokeToolTest : public fixtures::CameraAndSoundTest {};

TEST_F(KeystrokeToolTest, WordsMapOntoTheSettings)
{
    // Words are matched without regard to case, inner blanks or hyphens: "FLAT", "To p" and
    // "trail-ing" are all accepted. The "shortcuts" row has an empty change because that mode is
    // already the default.
    const std::vector<KeystrokeCase> cases{
        {"all keys",
         {{QStringLiteral("mode"), QStringLiteral("all")}},
         [](KeystrokeSettings& k) { k.mode = KeystrokeMode::allKeys; },
         "all"},
        {"shortcuts", {{QStringLiteral("mode"), QStringLiteral("Shortcuts")}}, [](KeystrokeSettings&) {}, "shortcuts"},
        {"style in capitals",
         {{QStringLiteral("style"), QStringLiteral("FLAT")}},
         [](KeystrokeSettings& k) { k.style = KeystrokeStyle::flat; },
         "shortcuts"},
        {"Top",
         {{QStringLiteral("position"), QStringLiteral("Top")}},
         [](KeystrokeSettings& k) { k.position = VerticalPosition::top; },
         "shortcuts"},
        // Validation admits "To p" as top; it must not turn into the bottom.
        {"spaced top",
         {{QStringLiteral("position"), QStringLiteral("To p")}},
         [](KeystrokeSettings& k) { k.position = VerticalPosition::top; },
         "shortcuts"},
        {"hyphenated alignment",
         {{QStringLiteral("align"), QStringLiteral("trail-ing")}},
         [](KeystrokeSettings& k) { k.align = HorizontalAlign::trailing; },
         "shortcuts"},
        {"numbers and show",
         {{QStringLiteral("show"), false},
          {QStringLiteral("duration"), 0.2},
          {QStringLiteral("size"), 300},
          {QStringLiteral("padding"), 0},
          {QStringLiteral("opacity"), 1}},
         [](KeystrokeSettings& k) {
             // Whole numbers and fractions both arrive as JSON numbers, and the zero padding has
             // to be stored as a value, not taken for a missing argument.
             k.show = false;
             k.duration = 0.2;
             k.size = 300;
             k.padding = 0;
             k.opacity = 1;
         },
         "shortcuts"},
    };
    for (const KeystrokeCase& row : cases) {
        // Back to defaults before the call. Otherwise the mode set by the first row would still be
        // there in the second, and the comparison with fresh settings would fail.
        change([](Project& p) { p.keystrokes = KeystrokeSettings(); });
        KeystrokeSettings expected;
        row.expected(expected);
        const JSONValue answer = ok(QStringLiteral("set_keystrokes"), row.arguments);
        EXPECT_EQ(project().keystrokes, expected) << row.name;
        // The summary is computed from the expected settings and not from the stored ones, so this
        // checks the answer independently of the project.
        EXPECT_EQ(member(answer, "keystrokes"), AgentSummary::keystrokes(expected)) << row.name;
        // The literal word also pins the spelling, which the comparison above cannot do because
        // both of its sides use the same vocabulary.
        EXPECT_EQ(string(member(answer, "keystrokes"), "mode"), QString::fromUtf8(row.summaryMode)) << row.name;
    }
}

TEST_F(KeystrokeToolTest, BottomOverTopAndRepeats)
{
    // Starts away from the bottom, so the first call is a real change and the second an exact
    // repeat.
    change([](Project& p) { p.keystrokes.position = VerticalPosition::top; });
    JSONValue answer = ok(QStringLiteral("set_keystrokes"), {{QStringLiteral("position"), QStringLiteral("bottom")}});
    EXPECT_EQ(string(answer, "summary"), QStringLiteral("Keystrokes updated"));
    EXPECT_EQ(project().keystrokes.position, VerticalPosition::bottom);
    // Repeating the call still succeeds, but the summary gains the "No change: " prefix and
    // `changed` is false.
    answer = ok(QStringLiteral("set_keystrokes"), {{QStringLiteral("position"), QStringLiteral("bottom")}});
    EXPECT_EQ(string(answer, "summary"), QStringLiteral("No change: Keystrokes updated"));
    EXPECT_EQ(member(answer, "changed"), JSONValue(false));
    // One undo has to reach back past the repeat to the first call. Had the repeat recorded a
    // step, the position would still be bottom afterwards.
    EXPECT_EQ(undo(), QStringLiteral("Keystrokes"));
    EXPECT_EQ(project().keystrokes.position, VerticalPosition::top);
}

TEST_F(KeystrokeToolTest, NeedsOneArgument)
{
    // A null value counts as an argument that was not passed, so `show` alone does not satisfy the
    // rule.
    EXPECT_EQ(failure(QStringLiteral("set_keystrokes"), {{QStringLiteral("show"), JSONValue()}}),
              QStringLiteral("Invalid argument: pass at least one of: show, style, mode, duration, size, padding, "
                             "opacity, position, align"));
}

// ---- Audio mix

class AudioToolTest : public fixtures::CameraAndSoundTest {};

TEST_F(AudioToolTest, SetsTheMixAndKeepsTheBeds)
{
    ExtraAudioTrack bed(QUuid::createUuid());
    // Two beds exist before the call. The tool has no argument for them, so they must come through
    // untouched.
    change([&bed](Project& p) { p.audio.extraTracks = {bed, ExtraAudioTrack(QUuid::createUuid())}; });
    const std::vector<ExtraAudioTrack> beds = project().audio.extraTracks;
    // Passes the nine arguments that the tool's own error message lists, so no mix field is left
    // at its default by omission.
    const JSONValue answer = ok(QStringLiteral("set_audio"), {{QStringLiteral("systemVolume"), 2},
                                                              {QStringLiteral("micVolume"), 0},
                                                              {QStringLiteral("systemMuted"), true},
                                                              {QStringLiteral("micMuted"), true},
                                                              {QStringLiteral("enhance"), true},
                                                              {QStringLiteral("enhancement"), QStringLiteral("Studio")},
                                                              {QStringLiteral("ducking"), true},
                                                              {QStringLiteral("duckDip"), 1},
                                                              {QStringLiteral("duckRelease"), 5}});
    // Defaults plus the nine values plus the earlier beds. Comparing the whole structure would
    // reveal a bed list that was emptied or reordered.
    AudioSettings expected;
    expected.systemVolume = 2;
    expected.micVolume = 0;
    expected.systemMuted = true;
    expected.micMuted = true;
    expected.enhance = true;
    expected.enhancement = AudioEnhancement::studio;
    expected.ducking = true;
    expected.duckDip = 1;
    expected.duckRelease = 5;
    expected.extraTracks = beds;
    EXPECT_EQ(project().audio, expected);
    EXPECT_EQ(string(answer, "summary"), QStringLiteral("Audio updated"));
    // In the answer `extraTracks` is the number of beds, not a list of them.
    EXPECT_EQ(number(member(answer, "audio"), "extraTracks"), 2);
    EXPECT_EQ(string(member(answer, "audio"), "enhancement"), QStringLiteral("studio"));

    // A single argument changes a single field. The underscore in "noise_reduction" is ignored
    // when the word is matched.
    ok(QStringLiteral("set_audio"), {{QStringLiteral("enhancement"), QStringLiteral("noise_reduction")}});
    EXPECT_EQ(project().audio.enhancement, AudioEnhancement::noiseReduction);
    EXPECT_EQ(project().audio.extraTracks, beds);
    // Undoes just the second call, which is why the enhancement returns to studio, the value from
    // the first call, and not to the default.
    EXPECT_EQ(undo(), QStringLiteral("Audio"));
    EXPECT_EQ(project().audio.enhancement, AudioEnhancement::studio);
}

TEST_F(AudioToolTest, RefusesNoArgumentsAndOutOfRange)
{
    // Taken before both refusals, so the last comparison covers the two of them together.
    const Project before = project();
    EXPECT_EQ(failure(QStringLiteral("set_audio")),
              QStringLiteral("Invalid argument: pass at least one of: systemVolume, micVolume, systemMuted, micMuted, "
                             "enhance, enhancement, ducking, duckDip, duckRelease"));
    // 6 is refused although the previous test stores 5. The message has to name the offending
    // argument; its remaining wording is left open.
    EXPECT_TRUE(failure(QStringLiteral("set_audio"), {{QStringLiteral("duckRelease"), 6}}).contains("duckRelease"));
    EXPECT_EQ(project(), before);
}

// ---- Music and sound effects

// Each test gets its own application data folder, so the shared music and effect caches start empty and no test
// leaves files behind in them.
class GeneratedAudioTest : public fixtures::CameraAndSoundTest {
protected:
    // A fatal failure in here keeps the test body from running, so no test goes on without its
    // temporary home.
    void SetUp() override
    {
        fixtures::CameraAndSoundTest::SetUp();
        ASSERT_TRUE(home_.isValid());
    }

    // A one-second stand-in for the rendered track, so the tests do not pay for minutes of synthesis.
    static void cacheShortRendering(const MusicTrack& track)
    {
        // 48000 samples in each of the two channels make one second at 48 kHz.
        MusicGenerator::Mix mix{std::vector<float>(48000, 0.1f), std::vector<float>(48000, 0.1f)};
        // Has to run before the tool is called, and for the very track the tool will pick, because
        // the file is found by its cache path. The assertion leaves just this helper; the calling
        // test carries on.
        ASSERT_TRUE(MusicGenerator::write(mix, MusicGenerator::cachedURL(track)).has_value());
    }

    QStringList mediaFiles() const
    {
        // Sorted by name, so tests can compare the list directly. A media folder that does not
        // exist gives an empty list.
        return QDir(QDir(bundle_).filePath(QStringLiteral("media"))).entryList(QDir::Files, QDir::Name);
    }

    // Must stay above `homeVariable_`: members are initialised in order of declaration, and the
    // variable's value is this folder's path. Destruction runs the other way round, so the folder
    // is removed last.
    QTemporaryDir home_;
    ScopedEnvironment homeVariable_{"HOME", home_.path().toUtf8()};
};

TEST_F(GeneratedAudioTest, MusicIsALoopingBedFromTheStart)
{
    // The call below leaves out `track`, which selects the first one of the genre.
    const MusicTrack track = tracks(MusicGenre::lofi).front();
    cacheShortRendering(track);
    const JSONValue answer = ok(QStringLiteral("add_music"), {{QStringLiteral("genre"), QStringLiteral("Lo-Fi")}});
    // 2:24 is 144 seconds. The answer shows the genre's display name here and its plain key "lofi"
    // in the track summary.
    EXPECT_EQ(string(answer, "summary"), QStringLiteral("Added Lo-Fi track “Late Night Notes” (2:24, loops)"));
    EXPECT_EQ(member(answer, "changed"), JSONValue(true));
    const JSONValue& summary = member(answer, "track");
    EXPECT_EQ(string(summary, "name"), QStringLiteral("Late Night Notes"));
    EXPECT_EQ(string(summary, "genre"), QStringLiteral("lofi"));
    // This is the track's nominal length, although the cached file lasts one second. The media
    // item further down carries the length of the file instead.
    EXPECT_EQ(number(summary, "duration"), 144); // 48 bars × 4 beats at 80 per minute
    // No volume was passed, so this is the default for music.
    EXPECT_EQ(number(summary, "volume"), 0.25);

    const Project after = project();
    // These sizes are asserted because front() on an empty vector is undefined.
    ASSERT_EQ(after.media.size(), 1u);
    ASSERT_EQ(after.audio.extraTracks.size(), 1u);
    const MediaItem& item = after.media.front();
    EXPECT_EQ(item.name, QStringLiteral("Late Night Notes"));
    EXPECT_EQ(item.path, QStringLiteral("media/Late Night Notes.m4a"));
    EXPECT_EQ(item.folder, QStringLiteral("Music"));
    EXPECT_EQ(item.kind, MediaItem::Kind::audio);
    EXPECT_NEAR(item.duration, 1.0, 0.1); // measured from the copied file
    const ExtraAudioTrack& bed = after.audio.extraTracks.front();
    // The bed refers to its sound through the media item's id, so the two have to be added
    // together.
    EXPECT_EQ(bed.mediaID, item.id);
    EXPECT_EQ(bed.start, 0);
    EXPECT_EQ(bed.volume, 0.25);
    EXPECT_TRUE(bed.loop);

    // Media item and bed belong to one step: a single undo removes both.
    EXPECT_EQ(undo(), QStringLiteral("Add music"));
    EXPECT_TRUE(project().media.empty());
    EXPECT_TRUE(project().audio.extraTracks.empty());
}

TEST_F(GeneratedAudioTest, TheSameTrackTwiceGetsTwoFiles)
{
    // The `track` argument counts from 1, so index 2 here is track 3 in the call.
    const MusicTrack track = tracks(MusicGenre::jazz)[2];
    cacheShortRendering(track);
    // Both rounds pass the same arguments and give the same summary. The second file name gets a
    // number, so the first file is not overwritten.
    for (int i = 0; i < 2; ++i) {
        const JSONValue answer = ok(QStringLiteral("add_music"), {{QStringLiteral("genre"), QStringLiteral("JAZZ")},
                                                                  {QStringLiteral("track"), 3},
                                                                  {QStringLiteral("volume"), 1}});
        EXPECT_EQ(string(answer, "summary"), QStringLiteral("Added Jazz track “Soft Shoe” (1:32, loops)"));
    }
    // "Soft Shoe 2.m4a" comes first because a space sorts before a full stop.
    EXPECT_EQ(mediaFiles(), (QStringList{QStringLiteral("Soft Shoe 2.m4a"), QStringLiteral("Soft Shoe.m4a")}));
    const Project after = project();
    ASSERT_EQ(after.audio.extraTracks.size(), 2u);
    EXPECT_EQ(after.audio.extraTracks[1].volume, 1);
    // The second bed points to the second media item, not back to the first one with the same
    // sound.
    EXPECT_EQ(after.audio.extraTracks[1].mediaID, after.media[1].id);
}

TEST_F(GeneratedAudioTest, EffectsArePlacedOnceBeforeTheEnd)
{
    const struct {
        const char* effect;
        // Kept as a JSON value so that it can be passed to the tool as it is.
        JSONValue at;
        // Empty when the argument is left out, in which case the default of 0.8 is expected.
        std::optional<double> volume;
        // Where the effect should end up, which differs from `at` when that lies too late: 20
        // becomes 10 − 0.05 = 9.95.
        double start;
        double expectedVolume;
        const char* summary;
        const char* label;
    } cases[] = {
        {"whoosh", 2.5, std::nullopt, 2.5, 0.8, "Added Whoosh at 2.5 s", "Add Whoosh"},
        // Past the end of the 10 s timeline: held 0.05 s before it.
        {"Swoosh", 20, 1.0, 9.95, 1.0, "Added Swoosh up at 9.95 s", "Add Swoosh up"},
    };
    for (const auto& row : cases) {
        JSONValue::Object arguments{{QStringLiteral("effect"), QString::fromUtf8(row.effect)},
                                    {QStringLiteral("at"), row.at}};
        if (row.volume) {
            arguments[QStringLiteral("volume")] = *row.volume;
        }
        const JSONValue answer = ok(QStringLiteral("add_sound_effect"), arguments);
        EXPECT_EQ(string(answer, "summary"), QString::fromUtf8(row.summary));
        // The answer gives the effect's key in lower case, while the summary and the undo label
        // use its title, as with "swoosh" and "Swoosh up".
        EXPECT_EQ(string(answer, "effect"), QString::fromUtf8(row.effect).toLower());
        EXPECT_EQ(number(answer, "at"), row.start);
        const Project after = project();
        ASSERT_FALSE(after.audio.extraTracks.empty());
        // New beds go to the end. From the second row on, the list also holds the effect that the
        // previous row left in place.
        const ExtraAudioTrack& bed = after.audio.extraTracks.back();
        // Compared with a small tolerance, since 10 − 0.05 need not be the same double as 9.95.
        EXPECT_DOUBLE_EQ(bed.start, row.start);
        EXPECT_EQ(bed.volume, row.expectedVolume);
        EXPECT_FALSE(bed.loop);
        EXPECT_EQ(after.media.back().folder, QStringLiteral("Sound effects"));
        EXPECT_GT(after.media.back().duration, 0);
        // Checks that placing the effect was a single named step, then the next line adds it again
        // so that it stays in the project.
        EXPECT_EQ(undo(), QString::fromUtf8(row.label));
        ok(QStringLiteral("add_sound_effect"), arguments);
    }
    // Two rows with two additions each. The undone additions count too, because undo takes the
    // item out of the project but leaves its file in the bundle.
    EXPECT_EQ(mediaFiles().size(), 4u);
    // The synthesised effect is kept for every project.
    EXPECT_TRUE(QFileInfo(cachedURL(SoundEffect::whoosh)).size() > 0);
}

TEST_F(GeneratedAudioTest, EffectOnAnEmptyTimelineStartsAtZero)
{
    // Without clips the timeline has no length. Holding the effect 0.05 s before the end would
    // give −0.05, so the start is limited to zero.
    change([](Project& p) { p.clips.clear(); });
    const JSONValue answer = ok(QStringLiteral("add_sound_effect"),
                                {{QStringLiteral("effect"), QStringLiteral("pop")}, {QStringLiteral("at"), 3}});
    EXPECT_EQ(number(answer, "at"), 0);
    EXPECT_EQ(project().audio.extraTracks.front().start, 0);
}

TEST_F(GeneratedAudioTest, UnknownNamesAndFailedSynthesisChangeNothing)
{
    const Project before = project();
    EXPECT_TRUE(failure(QStringLiteral("add_music"), {{QStringLiteral("genre"), QStringLiteral("polka")}})
                    .contains(QStringLiteral("genre")));
    // Lofi refuses track 4. The range check comes before anything is added, as the comparison at
    // the end shows.
    EXPECT_TRUE(failure(QStringLiteral("add_music"),
                        {{QStringLiteral("genre"), QStringLiteral("lofi")}, {QStringLiteral("track"), 4}})
                    .contains(QStringLiteral("track")));
    EXPECT_TRUE(failure(QStringLiteral("add_sound_effect"),
                        {{QStringLiteral("effect"), QStringLiteral("boing")}, {QStringLiteral("at"), 1}})
                    .contains(QStringLiteral("effect")));
    // `at` is required: leaving it out is an error and not a request for the start.
    EXPECT_TRUE(failure(QStringLiteral("add_sound_effect"), {{QStringLiteral("effect"), QStringLiteral("pop")}})
                    .contains(QStringLiteral("at")));

    // A home that is a file: the cache folder cannot be made, so nothing can be written.
    QFile blocker(home_.filePath(QStringLiteral("not-a-folder")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Replaces the fixture's HOME until the end of this test. Being a local object, it is
    // destroyed before the fixture's own variable.
    const ScopedEnvironment brokenHome("HOME", blocker.fileName().toUtf8());
    const AgentResult<ToolOutput> result =
        call(QStringLiteral("add_sound_effect"),
             {{QStringLiteral("effect"), QStringLiteral("ding")}, {QStringLiteral("at"), 1}});
    ASSERT_FALSE(result.has_value());
    // This kind tells a failure while doing the work from a refused argument, so the name "ding"
    // itself must have been accepted.
    EXPECT_EQ(result.error().kind, AgentError::Kind::failed);
    // Covers the four refused calls and the failed synthesis at once. The empty media folder shows
    // that no partial file was left either.
    EXPECT_EQ(project(), before);
    EXPECT_TRUE(mediaFiles().isEmpty());
}

TEST_F(GeneratedAudioTest, MusicReportsProgress)
{
    // Index 1 is track 2 in the call below. A different track here would leave the requested one
    // uncached and have it synthesised in full.
    const MusicTrack track = tracks(MusicGenre::piano)[1];
    cacheShortRendering(track);
    std::vector<double> fractions;
    const AgentResult<ToolOutput> result =
        call(QStringLiteral("add_music"),
             {{QStringLiteral("genre"), QStringLiteral("piano")}, {QStringLiteral("track"), 2}}, &fractions);
    ASSERT_TRUE(result.has_value()) << text(result.error().description());
    ASSERT_FALSE(fractions.empty());
    EXPECT_EQ(fractions.front(), 0);
    EXPECT_EQ(fractions.back(), 1);
    // Progress may repeat a value but must not go back, and it has to start at exactly 0 and end
    // at exactly 1.
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
}

} // namespace
} // namespace vorlen
