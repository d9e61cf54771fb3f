/*
 * Checks that the reported speech status follows the model files on disk, and that transcription
 * gives a matching answer for the same language. The table-driven test lays out a temporary model
 * folder, points real PocketSphinxEngines at it, refreshes a SpeechStatusModel and compares the
 * status and the CaptionService result with one row. The folder is filled before the engines are
 * built on it, and it outlives them. Language names and their sorting need no files: names come
 * from a static function, and the sorted list is fed by a stub that merely reports locales.
 */
#include "Services/Captions/SpeechStatusModel.h"

#include "Platform/Speech/PocketSphinxEngine.h"
#include "Services/Captions/CaptionService.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace vorlen {
namespace {

// Except for empty, a shape starts from the full file list; the two "without" shapes then lack
// exactly one file, one from each directory level.
enum class ModelFolder { complete, empty, withoutDictionary, withoutMeans };

// A model folder laid out as the engine reads it, with empty files: the status looks at which files exist, not
// at what they hold.
void writeModel(const QString& folder, ModelFolder shape)
{
    // Leaves the temporary directory as it was created, without even the en-us subfolders.
    if (shape == ModelFolder::empty) {
        return;
    }
    const QDir root(folder);
    // Creates both directory levels in one call. It has to come before the loop below, because
    // opening a QFile for writing does not create missing parent directories.
    ASSERT_TRUE(root.mkpath(QStringLiteral("en-us/en-us")));
    QStringList files{QStringLiteral("en-us/en-us.lm.bin"), QStringLiteral("en-us/cmudict-en-us.dict")};
    // These five lie one level deeper than the language model and the dictionary, so "means"
    // becomes "en-us/en-us/means".
    for (const char* name : {"mdef", "means", "variances", "transition_matrices", "noisedict"}) {
        files << QStringLiteral("en-us/en-us/") + QLatin1String(name);
    }
    // removeOne compares whole strings and does nothing when none matches, so a path named here
    // must be spelled exactly as it was added above.
    files.removeOne(shape == ModelFolder::withoutDictionary ? QStringLiteral("en-us/cmudict-en-us.dict")
                    : shape == ModelFolder::withoutMeans    ? QStringLiteral("en-us/en-us/means")
                                                            : QString());
    for (const QString& file : files) {
        // Opening for writing is enough to create a zero-length file, and the destructor closes it
        // at the end of each pass.
        QFile touched(root.filePath(file));
        ASSERT_TRUE(touched.open(QIODevice::WriteOnly));
    }
}

// An empty expectedPackage covers two situations: the model is installed, or the language has no
// package to suggest. The pointers are dereferenced without a check, so a row uses "" and never
// null.
struct StatusCase {
    const char* name;
    ModelFolder folder;
    const char* language;
    const char* expectedLocale; // empty: unavailable
    const char* expectedPackage;
};

class SpeechStatusTest : public ::testing::TestWithParam<StatusCase> {};

// The model's state after a refresh, and the error transcription gives for the same language.
TEST_P(SpeechStatusTest, FollowsTheInstalledModel)
{
    const StatusCase& row = GetParam();
    // Declared before the engines and the model, so the directory is deleted after both are gone.
    const QTemporaryDir folder;
    writeModel(folder.path(), row.folder);
    const PocketSphinxEngines engines(folder.path());
    const bool isAvailable = *row.expectedLocale != '\0';

    SpeechStatusModel model(engines);
    int changes = 0;
    // Connected after construction, so just the signals of the refresh count. The lambda runs
    // directly inside the emitting call, which makes the count final once refresh() returns.
    QObject::connect(&model, &SpeechStatusModel::changed, [&] { ++changes; });
    model.refresh(QString::fromUtf8(row.language));
    // Three signals are expected in every row, also where nothing changes: with an empty folder
    // the model is unavailable before and after the refresh.
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(model.auth(), SpeechAuthorization::authorized);
    EXPECT_EQ(model.available(), isAvailable);
    EXPECT_EQ(model.onDevice(), isAvailable);
    EXPECT_EQ(model.status().locale, QString::fromUtf8(row.expectedLocale));
    EXPECT_EQ(model.status().missingPackage, QString::fromUtf8(row.expectedPackage));

    // Uses the same engines object as the status above, so both answers rest on the same folder.
    const auto transcribed =
        CaptionService::transcribeSamples({}, QString::fromUtf8(row.language), 6, {}, nullptr, engines);
    if (isAvailable) {
        // No audio: nothing to recognise, so no model is loaded.
        ASSERT_TRUE(transcribed);
        EXPECT_TRUE(transcribed.value().empty());
    } else {
        ASSERT_FALSE(transcribed);
        // The install sentence brings its own leading space and is added just for rows that name a
        // package. For "fr-FR" the message therefore ends at "on this computer."
        const QString install = *row.expectedPackage == '\0'
                                    ? QString()
                                    : QStringLiteral(" Install the package %1.").arg(row.expectedPackage);
        // The message repeats the language as it was requested, not a normalised locale: the row
        // asking for "en" in an empty folder expects "not available for en on this computer.
        // Install the package pocketsphinx-en-us."
        EXPECT_EQ(transcribed.error().message, QStringLiteral("Speech recognition is not available for ") +
                                                   QString::fromUtf8(row.language) +
                                                   QStringLiteral(" on this computer.") + install);
    }
}

// The first three rows ask for en-US, en_us and en and all expect the locale en-US, so matching
// has to ignore case and separator and accept a bare language. A single missing file makes the
// model as unavailable as an empty folder does. The row names become test name suffixes, which
// googletest requires to be unique and free of spaces and hyphens.
INSTANTIATE_TEST_SUITE_P(
    Rows, SpeechStatusTest,
    ::testing::Values(StatusCase{"installed", ModelFolder::complete, "en-US", "en-US", ""},
                      StatusCase{"installedWithUnderscore", ModelFolder::complete, "en_us", "en-US", ""},
                      StatusCase{"installedBareLanguage", ModelFolder::complete, "en", "en-US", ""},
                      // No model of this language is packaged, so nothing is named.
                      StatusCase{"otherLanguage", ModelFolder::complete, "fr-FR", "", ""},
                      StatusCase{"noLanguage", ModelFolder::complete, "", "", ""},
                      StatusCase{"emptyFolder", ModelFolder::empty, "en-US", "", "pocketsphinx-en-us"},
                      StatusCase{"emptyFolderBareLanguage", ModelFolder::empty, "en", "", "pocketsphinx-en-us"},
                      StatusCase{"withoutDictionary", ModelFolder::withoutDictionary, "en-US", "",
                                 "pocketsphinx-en-us"},
                      StatusCase{"withoutAcousticMeans", ModelFolder::withoutMeans, "en-US", "", "pocketsphinx-en-us"}),
    [](const auto& row) { return std::string(row.param.name); });

// The model folder is complete from the start, yet the status stays unavailable until the first
// request: construction alone does not report an installed model.
TEST(SpeechStatusModelTest, StartsAuthorizedButUnavailableAndRefreshesOnEveryRequest)
{
    const QTemporaryDir folder;
    writeModel(folder.path(), ModelFolder::complete);
    const PocketSphinxEngines engines(folder.path());
    SpeechStatusModel model(engines);
    EXPECT_EQ(model.auth(), SpeechAuthorization::authorized);
    EXPECT_FALSE(model.onDevice());
    EXPECT_FALSE(model.available());

    int changes = 0;
    QObject::connect(&model, &SpeechStatusModel::changed, [&] { ++changes; });
    // Counts as a refresh of its own and sends the first three signals.
    model.requestAccess(QStringLiteral("en-US"));
    EXPECT_TRUE(model.available());
    // Nothing differs the second time, and each property is announced again.
    model.refresh(QStringLiteral("en-US"));
    // Three signals from requestAccess() plus three from refresh().
    EXPECT_EQ(changes, 6);
    // A language without a model has to clear the flags set by the earlier request, while the
    // authorization stays as it was.
    model.refresh(QStringLiteral("de-DE"));
    EXPECT_FALSE(model.available());
    EXPECT_FALSE(model.onDevice());
    EXPECT_EQ(model.auth(), SpeechAuthorization::authorized);
}

// Engines that claim the locales they are given, for the language list.
class ListedEngines final : public SpeechEngines {
public:
    explicit ListedEngines(QStringList locales) : locales_(std::move(locales)) {}
    QStringList installedLocales() const override { return locales_; }
    Result<std::unique_ptr<SpeechEngine>> create(const QString&) const override
    {
        // Loading always fails here, so the language list has to come from installedLocales()
        // alone.
        return Error::make(Error::Code::notFound, QStringLiteral("no model"));
    }

private:
    QStringList locales_;
};

struct NameCase {
    const char* name;
    const char* identifier;
    const char* expected;
};

class SpeechLanguageNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(SpeechLanguageNameTest, NamesInEnglish)
{
    EXPECT_EQ(SpeechStatusModel::englishName(QString::fromUtf8(GetParam().identifier)),
              QString::fromUtf8(GetParam().expected));
}

// Script and region share one pair of parentheses. An unknown region stays as its code inside
// them, whereas an unknown language gives back the whole identifier unchanged, as "qq-QQ" shows.
INSTANTIATE_TEST_SUITE_P(Rows, SpeechLanguageNameTest,
                         ::testing::Values(NameCase{"languageAndRegion", "en-US", "English (United States)"},
                                           NameCase{"underscore", "de_AT", "German (Austria)"},
                                           NameCase{"languageOnly", "fr", "French"},
                                           NameCase{"script", "zh-Hant-TW", "Chinese (Traditional Han, Taiwan)"},
                                           NameCase{"unknownRegionKept", "en-QQ", "English (QQ)"},
                                           NameCase{"unknownLanguage", "qq-QQ", "qq-QQ"}, NameCase{"empty", "", ""}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(SpeechStatusModelTest, ListsLanguagesByEnglishNameIgnoringCase)
{
    // "dx-DX" has no name and sorts by its identifier: before "English" when case is ignored, after "German" by
    // character code ('d' > 'G'). Both spellings of US English have one name and keep the engines' order.
    const ListedEngines engines({QStringLiteral("fr-FR"), QStringLiteral("en_US"), QStringLiteral("dx-DX"),
                                 QStringLiteral("en-US"), QStringLiteral("de-DE")});
    // The input starts with French, so an unsorted list would fail. "en_US" stands before "en-US"
    // as in the input, which calls for a sort that keeps equal names in order.
    const std::vector<SpeechLanguage> expected{
        {QStringLiteral("dx-DX"), QStringLiteral("dx-DX")},
        {QStringLiteral("en_US"), QStringLiteral("English (United States)")},
        {QStringLiteral("en-US"), QStringLiteral("English (United States)")},
        {QStringLiteral("fr-FR"), QStringLiteral("French (France)")},
        {QStringLiteral("de-DE"), QStringLiteral("German (Germany)")},
    };
    EXPECT_EQ(SpeechStatusModel::languagesOf(engines), expected);
    EXPECT_TRUE(SpeechStatusModel::languagesOf(ListedEngines({})).empty());
}

} // namespace
} // namespace vorlen
