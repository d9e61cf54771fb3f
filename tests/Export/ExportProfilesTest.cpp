/*
 * Checks how export profiles are listed, looked up by name, stored, turned into export options and
 * tested against a platform's upload limits, and how byte counts are worded. The store tests go
 * through static ExportProfile calls that share one preferences entry, so they run on a fixture
 * that holds a ScopedPrefsFile. Looking up a preset by name also consults the saved profiles,
 * which is why the preset table runs on that fixture too. The plain tests work on the fixed
 * presets or on values built in place. Several of them index the preset lists directly, so the
 * list order checked by the first test matters to the rest.
 */
#include "Export/ExportProfiles.h"

#include "Core/ScopedPrefsFile.h"
#include "Core/Settings/PrefsStore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace vorlen {
namespace {

// The tests read and plant raw JSON under this key to see entries that ExportProfile::saved()
// leaves out.
const QString kProfilesKey = QStringLiteral("settings.export.profiles");

// Keeps the list order, so comparing the result checks the sequence as well as the names.
QStringList namesOf(const std::vector<ExportProfile>& profiles)
{
    QStringList names;
    for (const ExportProfile& profile : profiles) {
        names.append(profile.name);
    }
    return names;
}

// Two calls with the same arguments give equal profiles, which lets tests rebuild an expected
// entry instead of keeping it. The quality, the 1440p resolution and the 24 fps differ from the
// default options (best, canvas, 30), so it shows when such a profile has been applied.
ExportProfile userProfile(const QString& name, double frameRate = 24)
{
    return ExportProfile::make(name, ExportFormat::mp4HEVC, ExportQuality::web, ExportResolution::p1440, frameRate,
                               192000, ExportColor::srgb);
}

// GoogleTest builds a new fixture object for each test, so prefs_ is set up anew every time. The
// tests compare complete lists and therefore count on starting with no saved profiles.
class ExportProfileStoreTest : public testing::Test {
protected:
    ScopedPrefsFile prefs_;
};

TEST(ExportProfilePresets, ListTheGeneralAndCoursePresetsInOrder)
{
    // Later tests rely on these positions: builtIn()[0] is YouTube, coursePlatforms()[1] is
    // Coursera and [2] is Skillshare.
    EXPECT_EQ(namesOf(ExportProfile::builtIn()), (QStringList{QStringLiteral("YouTube"), QStringLiteral("Social"),
                                                              QStringLiteral("Web"), QStringLiteral("Draft")}));
    EXPECT_EQ(namesOf(ExportProfile::coursePlatforms()),
              (QStringList{QStringLiteral("Udemy"), QStringLiteral("Coursera"), QStringLiteral("Skillshare")}));
    const ExportProfile& skillshare = ExportProfile::coursePlatforms()[2];
    EXPECT_EQ(skillshare.videoBitrate, 5000000);
    // The limit is in decimal units, so the "2 GB" in the note stands for exactly 2,000,000,000
    // bytes.
    EXPECT_EQ(skillshare.maxBytes, 2000000000.0);
    EXPECT_TRUE(skillshare.needs16x9);
    EXPECT_EQ(skillshare.note,
              QStringLiteral("1080p 16:9 \u00B7 30 fps \u00B7 H.264 at 5 Mbps + AAC \u00B7 Rec. 709 \u00B7 files up "
                             "to 2 GB"));
    // Every preset's texts name real cases, or applying it would silently keep the defaults.
    for (const auto* list : {&ExportProfile::builtIn(), &ExportProfile::coursePlatforms()}) {
        for (const ExportProfile& profile : *list) {
            EXPECT_TRUE(fromRawValue<ExportFormat>(profile.format).has_value()) << profile.name.toStdString();
            EXPECT_TRUE(fromRawValue<ExportQuality>(profile.quality).has_value()) << profile.name.toStdString();
            EXPECT_TRUE(fromRawValue<ExportResolution>(profile.resolution).has_value()) << profile.name.toStdString();
        }
    }
}

// One row of the preset table. The name becomes the suffix of the test's name, so it must be
// unique and made of letters and digits; profileName is the text that is looked up. An empty
// videoBitrate means that no override is expected.
struct PresetCase {
    const char* name;
    const char* profileName;
    ExportFormat format;
    ExportQuality quality;
    ExportResolution resolution;
    double frameRate;
    ExportColor color;
    std::optional<std::int64_t> videoBitrate;
};
class ExportPresetTest : public ExportProfileStoreTest, public testing::WithParamInterface<PresetCase> {};
// Starts from default options and sets six fields, so each other field that the comparison covers
// must still hold its default after the preset is applied.
TEST_P(ExportPresetTest, GivesTheDefaultsWithTheProfileApplied)
{
    const PresetCase& row = GetParam();
    ExportOptions expected;
    expected.format = row.format;
    expected.quality = row.quality;
    expected.resolution = row.resolution;
    expected.frameRate = row.frameRate;
    expected.color = row.color;
    expected.videoBitrate = row.videoBitrate;
    EXPECT_EQ(ExportOptions::preset(QString::fromUtf8(row.profileName)), expected);
}
// Case is ignored in the lookup: "draft" and "YOUTUBE" both find their presets. Spaces do count,
// so " Draft" finds nothing and yields HEVC at canvas size instead of Draft's H.264 at 720p. A
// name without a profile, the empty one included, gives the plain defaults rather than an error.
INSTANTIATE_TEST_SUITE_P(
    Rows, ExportPresetTest,
    testing::Values(PresetCase{"draftLowerCase", "draft", ExportFormat::mp4H264, ExportQuality::draft,
                               ExportResolution::p720, 30, ExportColor::srgb, std::nullopt},
                    PresetCase{"youTube", "YouTube", ExportFormat::mp4H264, ExportQuality::best,
                               ExportResolution::p2160, 60, ExportColor::rec709, std::nullopt},
                    PresetCase{"youTubeUpperCase", "YOUTUBE", ExportFormat::mp4H264, ExportQuality::best,
                               ExportResolution::p2160, 60, ExportColor::rec709, std::nullopt},
                    PresetCase{"web", "web", ExportFormat::mp4HEVC, ExportQuality::web, ExportResolution::p1080, 30,
                               ExportColor::rec709, std::nullopt},
                    PresetCase{"skillshare", "skillshare", ExportFormat::mp4H264, ExportQuality::best,
                               ExportResolution::p1080, 30, ExportColor::rec709, 5000000},
                    PresetCase{"custom", "custom", ExportFormat::mp4HEVC, ExportQuality::best, ExportResolution::canvas,
                               30, ExportColor::srgb, std::nullopt},
                    PresetCase{"empty", "", ExportFormat::mp4HEVC, ExportQuality::best, ExportResolution::canvas, 30,
                               ExportColor::srgb, std::nullopt},
                    PresetCase{"paddedNameIsNotTrimmed", " Draft", ExportFormat::mp4HEVC, ExportQuality::best,
                               ExportResolution::canvas, 30, ExportColor::srgb, std::nullopt}),
    [](const auto& row) { return std::string(row.param.name); });

// Saving accepts a name that a preset already has. The saved profile then appears in the lists,
// but a lookup by that name returns the preset.
TEST_F(ExportProfileStoreTest, PresetsWinOverSavedProfilesOfTheSameName)
{
    ASSERT_TRUE(ExportProfile::save(userProfile(QStringLiteral("youtube"))).has_value());
    EXPECT_EQ(namesOf(ExportProfile::saved()), QStringList{QStringLiteral("youtube")});
    EXPECT_EQ(ExportProfile::named(QStringLiteral("YouTube")), ExportProfile::builtIn()[0]);
    // Four general presets, three course presets and one saved profile make 8, with the saved one
    // at the end.
    EXPECT_EQ(namesOf(ExportProfile::all()).size(), 8);
    EXPECT_EQ(namesOf(ExportProfile::all()).last(), QStringLiteral("youtube"));
}

// No preset is called "Custom", so the lookup reaches the saved profile. With nothing saved, the
// same name gives the defaults, as the "custom" row of the preset table shows.
TEST_F(ExportProfileStoreTest, SavedProfilesDriveTheirPresetName)
{
    ASSERT_TRUE(ExportProfile::save(userProfile(QStringLiteral("Custom"), 50)).has_value());
    const ExportOptions options = ExportOptions::preset(QStringLiteral("custom"));
    EXPECT_EQ(options.quality, ExportQuality::web);
    EXPECT_EQ(options.resolution, ExportResolution::p1440);
    EXPECT_EQ(options.frameRate, 50);
    EXPECT_EQ(options.audioBitrate, 192000);
}

// A name identifies a saved profile whatever its case. After two saves the list is [Lesson,
// Other]; saving LESSON drops Lesson and appends the new entry, giving [Other, LESSON].
TEST_F(ExportProfileStoreTest, SavingUnderANameInAnotherCaseReplacesAndMovesToTheEnd)
{
    ASSERT_TRUE(ExportProfile::save(userProfile(QStringLiteral("Lesson"), 24)).has_value());
    ASSERT_TRUE(ExportProfile::save(userProfile(QStringLiteral("Other"))).has_value());
    ASSERT_TRUE(ExportProfile::save(userProfile(QStringLiteral("LESSON"), 60)).has_value());

    const auto saved = ExportProfile::saved();
    // This has to be an ASSERT, because the next line indexes the second element.
    ASSERT_EQ(namesOf(saved), (QStringList{QStringLiteral("Other"), QStringLiteral("LESSON")}));
    // The rate of 60 instead of 24 shows that the whole profile was replaced, not just the
    // spelling of its name.
    EXPECT_EQ(saved[1].frameRate, 60);
}

TEST_F(ExportProfileStoreTest, DeletingIgnoresCaseAndAMissingNameRewritesTheSameList)
{
    ASSERT_TRUE(ExportProfile::save(userProfile(QStringLiteral("Lesson"))).has_value());
    ASSERT_TRUE(ExportProfile::save(userProfile(QStringLiteral("Other"))).has_value());

    // Deleting a name that is not there counts as success and leaves both the entries and their
    // order alone.
    ASSERT_TRUE(ExportProfile::deleteNamed(QStringLiteral("nothing")).has_value());
    EXPECT_EQ(namesOf(ExportProfile::saved()), (QStringList{QStringLiteral("Lesson"), QStringLiteral("Other")}));

    ASSERT_TRUE(ExportProfile::deleteNamed(QStringLiteral("lESSON")).has_value());
    EXPECT_EQ(namesOf(ExportProfile::saved()), QStringList{QStringLiteral("Other")});

    // Draft is a preset and not a saved entry. Deletion works on the saved list alone, so the call
    // succeeds and the preset can still be found.
    ASSERT_TRUE(ExportProfile::deleteNamed(QStringLiteral("Draft")).has_value());
    EXPECT_TRUE(ExportProfile::named(QStringLiteral("Draft")).has_value());
}

TEST_F(ExportProfileStoreTest, StoresACompactArrayThatReadsBackEqual)
{
    // This profile sets all three optional fields and "Plain" sets none, so the round trip covers
    // both forms.
    ExportProfile profile = userProfile(QStringLiteral("Mine"));
    profile.videoBitrate = 8000000;
    profile.maxBytes = 1.5e9;
    profile.note = QStringLiteral("note \u00B7 with a dot");
    ASSERT_TRUE(ExportProfile::setSaved({profile, userProfile(QStringLiteral("Plain"))}).has_value());

    const auto stored = PrefsStore::standard().object(kProfilesKey);
    // Guards the dereferences below: the key may be absent, or its value may not be an array.
    ASSERT_TRUE(stored && stored->arrayValue());
    ASSERT_EQ(stored->arrayValue()->size(), 2u);
    // Unset optionals are left out; "needs16x9" is always written.
    const JSONValue& plain = stored->arrayValue()->at(1);
    // Indexing a JSON object by key gives a pointer that is null when the key is absent, so this
    // tells a left-out key from one written with an empty value.
    EXPECT_EQ(plain["videoBitrate"], nullptr);
    EXPECT_EQ(plain["note"], nullptr);
    // Must stop the test on failure, since the next check dereferences the same kind of pointer.
    ASSERT_NE(plain["needs16x9"], nullptr);
    EXPECT_EQ(*plain["color"], JSONValue("sRGB"));

    EXPECT_EQ(ExportProfile::saved(), (std::vector<ExportProfile>{profile, userProfile(QStringLiteral("Plain"))}));
}

// JSON has no notation for NaN, so a profile with such a frame rate cannot be written. The save
// has to report failure and leave the earlier list readable.
TEST_F(ExportProfileStoreTest, ANonFiniteNumberIsRefusedAndTheStoreIsUntouched)
{
    ASSERT_TRUE(ExportProfile::save(userProfile(QStringLiteral("Kept"))).has_value());
    const auto result =
        ExportProfile::save(userProfile(QStringLiteral("Broken"), std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE(result.has_value());
    EXPECT_EQ(namesOf(ExportProfile::saved()), QStringList{QStringLiteral("Kept")});
}

// One damaged entry (hand-edited, or written by a later version) must not cost the user the other profiles.
TEST_F(ExportProfileStoreTest, AnUndecodableEntryIsSkippedOnReadAndKeptOnWrite)
{
    // The planted list mixes one good entry with three kinds that cannot be decoded: an object
    // without a required key, an object with an unknown colour, and a value that is no object at
    // all.
    const JSONValue good = userProfile(QStringLiteral("Good")).toJSON();
    JSONValue damaged = userProfile(QStringLiteral("Damaged")).toJSON();
    damaged.objectValue()->erase(QStringLiteral("needs16x9"));
    JSONValue badColour = userProfile(QStringLiteral("Colour")).toJSON();
    (*badColour.objectValue())[QStringLiteral("color")] = JSONValue("P3");
    // Written through PrefsStore because setSaved takes finished profiles, which cannot express a
    // bare number or an object with a key missing.
    ASSERT_TRUE(PrefsStore::standard()
                    .set(kProfilesKey, JSONValue(JSONValue::Array{damaged, good, badColour, JSONValue(42)}))
                    .has_value());

    // Each entry is decoded on its own, so three failures still leave Good in the result.
    EXPECT_EQ(namesOf(ExportProfile::saved()), QStringList{QStringLiteral("Good")});

    ASSERT_TRUE(ExportProfile::save(userProfile(QStringLiteral("New"))).has_value());
    EXPECT_EQ(namesOf(ExportProfile::saved()), (QStringList{QStringLiteral("Good"), QStringLiteral("New")}));
    const JSONValue::Array stored = *PrefsStore::standard().object(kProfilesKey)->arrayValue();
    // The raw array shows what saved() hides: the unreadable entries keep their content and their
    // places, and the new profile goes after them.
    EXPECT_EQ(stored,
              (JSONValue::Array{damaged, good, badColour, JSONValue(42), userProfile(QStringLiteral("New")).toJSON()}));

    // The user can still get rid of a damaged entry by its name, or replace it by saving under that name.
    ASSERT_TRUE(ExportProfile::deleteNamed(QStringLiteral("damaged")).has_value());
    // Both calls match the name inside entries that cannot be decoded. Deleting "damaged" removes
    // the first entry, and saving "Colour" removes the one with the bad colour and appends its
    // replacement, so [damaged, good, badColour, 42, New] becomes [good, 42, New, Colour].
    ASSERT_TRUE(ExportProfile::save(userProfile(QStringLiteral("Colour"))).has_value());
    const JSONValue::Array after = *PrefsStore::standard().object(kProfilesKey)->arrayValue();
    EXPECT_EQ(after, (JSONValue::Array{good, JSONValue(42), userProfile(QStringLiteral("New")).toJSON(),
                                       userProfile(QStringLiteral("Colour")).toJSON()}));

    // Replacing the list keeps what could not be read.
    ASSERT_TRUE(ExportProfile::setSaved({}).has_value());
    // Good, New and Colour can be decoded and are dropped by the empty list. The 42 stays, and as
    // it has no name, saving or deleting by name cannot reach it either.
    EXPECT_EQ(*PrefsStore::standard().object(kProfilesKey)->arrayValue(), JSONValue::Array{JSONValue(42)});
}

TEST_F(ExportProfileStoreTest, AStoredValueThatIsNoListReadsEmptyAndIsKeptAsideOnWrite)
{
    // The text looks like a list but is stored as a string, so there are no entries to go through.
    ASSERT_TRUE(PrefsStore::standard().set(kProfilesKey, JSONValue("[not a list]")).has_value());
    EXPECT_TRUE(ExportProfile::saved().empty());
    // Only the 4 general and 3 course presets remain, and the bad value does not make the listing
    // fail.
    EXPECT_EQ(namesOf(ExportProfile::all()).size(), 7);

    ASSERT_TRUE(ExportProfile::save(userProfile(QStringLiteral("New"))).has_value());
    EXPECT_EQ(namesOf(ExportProfile::saved()), QStringList{QStringLiteral("New")});
    // The save has to put a real array under the main key, so the old value is moved to a
    // neighbouring key instead of being lost.
    EXPECT_EQ(PrefsStore::standard().object(QStringLiteral("settings.export.profiles.unreadable")),
              JSONValue("[not a list]"));
}

TEST(ExportProfileJSON, NeedsEveryRequiredKeyAndAKnownColour)
{
    // Skillshare sets the bit rate, the size limit and the note, so each erase below removes a key
    // that is really there. Decoding the complete document first shows that a later failure comes
    // from the missing key.
    const JSONValue json = ExportProfile::coursePlatforms()[2].toJSON();
    EXPECT_EQ(decodeDocument<ExportProfile>(json).value(), ExportProfile::coursePlatforms()[2]);
    for (const char* key :
         {"name", "format", "quality", "resolution", "frameRate", "audioBitrate", "color", "needs16x9"}) {
        JSONValue without = json;
        without.objectValue()->erase(QString::fromUtf8(key));
        EXPECT_FALSE(decodeDocument<ExportProfile>(without).has_value()) << key;
    }
    for (const char* key : {"videoBitrate", "maxBytes", "note"}) {
        JSONValue without = json;
        without.objectValue()->erase(QString::fromUtf8(key));
        EXPECT_TRUE(decodeDocument<ExportProfile>(without).has_value()) << key;
    }
}

// Applying a profile overwrites the fields that describe a movie and leaves the others. The
// options start with values such as a GIF width of 480 and a constant quality of 0.5, so a field
// reset by mistake would show.
TEST(ExportProfileApply, SetsTheMovieFieldsAndKeepsTheRest)
{
    ExportOptions options;
    options.kind = ExportKind::gif;
    options.resolution = ExportResolution::p1440;
    options.useInOut = true;
    options.gifWidth = 480;
    options.subtitleFormat = QStringLiteral("vtt");
    options.constantQuality = 0.5;
    options.videoBitrate = 9000000;
    options.watermark = false;
    options.burnCaptions = true;
    options.movContainer = true;

    // A copy, because the next line changes it and the preset list is shared with the other tests.
    ExportProfile profile = ExportProfile::builtIn()[0];
    profile.resolution = QStringLiteral("2160p"); // no raw value: the options keep theirs
    profile.apply(options);

    ExportOptions expected;
    // The options started as a GIF; applying a profile switches them to video.
    expected.kind = ExportKind::video;
    expected.format = ExportFormat::mp4H264;
    expected.quality = ExportQuality::best;
    expected.resolution = ExportResolution::p1440;
    expected.frameRate = 60;
    expected.color = ExportColor::rec709;
    expected.videoBitrate = std::nullopt; // a profile without a bit rate clears the override
    expected.useInOut = true;
    expected.gifWidth = 480;
    expected.subtitleFormat = QStringLiteral("vtt");
    expected.constantQuality = 0.5;
    expected.watermark = false;
    expected.burnCaptions = true;
    expected.movContainer = true;
    EXPECT_EQ(options, expected);
}

// Matching compares the current values with the profile and remembers nothing: changing the frame
// rate breaks the match, and setting it back to 30 restores it.
TEST(ExportProfileMatches, FollowsTheProfileFieldsOnly)
{
    const ExportProfile& coursera = ExportProfile::coursePlatforms()[1];
    ExportOptions options;
    coursera.apply(options);
    EXPECT_TRUE(coursera.matches(options));

    options.frameRate = 60;
    EXPECT_FALSE(coursera.matches(options));
    options.frameRate = 30;
    EXPECT_TRUE(coursera.matches(options));

    // The kind is not compared, although apply() sets it, so audio options still match. The
    // watermark and the in/out range are left out as well.
    options.kind = ExportKind::audio;
    options.watermark = true;
    options.useInOut = true;
    EXPECT_TRUE(coursera.matches(options));

    // Coursera has no video bit rate of its own, so it matches only options without an override.
    options.videoBitrate = 4000000;
    EXPECT_FALSE(coursera.matches(options));
    options.videoBitrate.reset();

    ExportProfile unknown = coursera;
    // Not a raw value of the quality type. Applying it leaves the options' quality alone, and
    // matches() then answers false even straight after apply().
    unknown.quality = QStringLiteral("best");
    unknown.apply(options);
    EXPECT_FALSE(unknown.matches(options));
}

TEST(ExportProfileFromOptions, TakesTheMovieFieldsAndNoLimits)
{
    // Format, quality, resolution, frame rate and colour all differ from the defaults, so a field
    // that was not copied would show up.
    ExportOptions options;
    options.format = ExportFormat::movProRes;
    options.quality = ExportQuality::studio;
    options.resolution = ExportResolution::p1080;
    options.frameRate = 25;
    options.audioBitrate = 128000;
    options.color = ExportColor::rec709;
    options.videoBitrate = 7000000;

    const ExportProfile profile = ExportProfile::from(QStringLiteral("Mine"), options);
    EXPECT_EQ(profile, ExportProfile::make(QStringLiteral("Mine"), ExportFormat::movProRes, ExportQuality::studio,
                                           ExportResolution::p1080, 25, 128000, ExportColor::rec709, 7000000));
    // The profile holds the format as its raw text, the form that is also stored, and not as the
    // enum value.
    EXPECT_EQ(profile.format, QStringLiteral("MOV (ProRes 422)"));
    // Export options carry no size limit or aspect rule, so a profile made from them has neither.
    EXPECT_FALSE(profile.maxBytes.has_value());
    EXPECT_FALSE(profile.needs16x9);
    EXPECT_TRUE(profile.matches(options));
}

struct WarningCase {
    const char* name;
    double estimatedBytes;
    QSizeF canvas;
    QStringList expected;
};
// The row one byte over the limit reads "About 2 GB" against a limit of 2 GB, because both numbers
// are rounded for display while the comparison uses the exact value.
const QString kCourseraSizeWarning = QStringLiteral(
    "About 2 GB \u2014 Coursera accepts files up to 2 GB. Split the lesson, or export at a lower quality.");
const QString kCourseraAspectWarning =
    QStringLiteral("Coursera wants 16:9 landscape video \u2014 set the canvas to 16:9 (YouTube / Desktop).");
class ExportProfileWarningTest : public testing::TestWithParam<WarningCase> {};
TEST_P(ExportProfileWarningTest, WarnsAboutSizeThenAspect)
{
    const ExportProfile& coursera = ExportProfile::coursePlatforms()[1];
    EXPECT_EQ(coursera.warnings(GetParam().estimatedBytes, GetParam().canvas), GetParam().expected);
}
// The size must exceed the limit: 2000000000 passes, while 2000000000.5 warns, so the estimate is
// not cut to whole bytes first. For the aspect, 1920/1200 is 1.6 and 1440/1080 is 1.33, both too
// far from 1.7778. A height of zero gives no ratio and no warning.
INSTANTIATE_TEST_SUITE_P(
    Rows, ExportProfileWarningTest,
    testing::Values(WarningCase{"atTheLimit", 2000000000, {1920, 1080}, {}},
                    WarningCase{"oneByteOver", 2000000001, {1920, 1080}, {kCourseraSizeWarning}},
                    WarningCase{"fractionOver", 2000000000.5, {1920, 1080}, {kCourseraSizeWarning}},
                    WarningCase{"qhd", 1, {2560, 1440}, {}},
                    WarningCase{"laptop1366", 1, {1366, 768}, {}}, // 1.7786, within 0.02 of 1.7778
                    WarningCase{"sixteenByTen", 1, {1920, 1200}, {kCourseraAspectWarning}},
                    WarningCase{"portrait", 1, {1080, 1920}, {kCourseraAspectWarning}},
                    WarningCase{"fourByThree", 1, {1440, 1080}, {kCourseraAspectWarning}},
                    WarningCase{"zeroHeight", 1, {1920, 0}, {}},
                    WarningCase{"both", 2.0e9 + 1, {1440, 1080}, {kCourseraSizeWarning, kCourseraAspectWarning}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ExportProfileWarnings, APresetWithoutLimitsNeverWarns)
{
    // These values would break both of Coursera's rules. YouTube has no size limit and no aspect
    // rule, so even infinity and NaN produce nothing.
    EXPECT_TRUE(ExportProfile::builtIn()[0].warnings(1e15, QSizeF(1000, 1000)).isEmpty());
    EXPECT_TRUE(ExportProfile::builtIn()[0]
                    .warnings(std::numeric_limits<double>::infinity(), QSizeF(std::nan(""), 0))
                    .isEmpty());
}

struct ByteCase {
    const char* name;
    std::int64_t bytes;
    const char* expected;
};
class ByteCountTextTest : public testing::TestWithParam<ByteCase> {};
TEST_P(ByteCountTextTest, UsesDecimalUnits)
{
    EXPECT_EQ(byteCountText(GetParam().bytes), QString::fromUtf8(GetParam().expected));
}
// Units step by 1000, not 1024: 5000000 gives "5 MB", where binary units would give about 4.8.
// Kilobytes show no decimals, megabytes up to one and gigabytes up to two, without trailing zeros.
// 999960000 is 999.96 MB, which rounds to 1000.0 and so moves up to "1 GB". A negative count takes
// its unit from its magnitude.
INSTANTIATE_TEST_SUITE_P(
    Rows, ByteCountTextTest,
    testing::Values(ByteCase{"zero", 0, "Zero KB"}, ByteCase{"one", 1, "1 byte"}, ByteCase{"bytes", 999, "999 bytes"},
                    ByteCase{"kilobytes", 12345, "12 KB"}, ByteCase{"megabytes", 1234567, "1.2 MB"},
                    ByteCase{"wholeMegabytes", 5000000, "5 MB"}, ByteCase{"gigabytes", 2150000000, "2.15 GB"},
                    ByteCase{"justOverTwoGB", 2000000001, "2 GB"}, ByteCase{"roundsUpAUnit", 999960000, "1 GB"},
                    ByteCase{"terabytes", 4000000000000, "4 TB"}, ByteCase{"negative", -1500000, "-1.5 MB"}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace vorlen
