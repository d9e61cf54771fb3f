/*
 * Checks the fixed list of gradient presets: its size and order against the id table in Core, the
 * contents of its first and last rows, and the lookup by id. Order matters beyond display, because
 * the lookup falls back to the first row for an id it does not know.
 */
#include "Render/GradientLibrary.h"

#include "Core/Document/GradientIDs.h"

#include <gtest/gtest.h>

#include <string>

namespace vorlen {
namespace {

TEST(GradientLibraryTest, HoldsTheEighteenPresetsInCoreOrder)
{
    const std::vector<GradientPreset>& presets = GradientLibrary::all();
    ASSERT_EQ(presets.size(), 18u);
    for (size_t i = 0; i < presets.size(); ++i) {
        // Compares position by position, so two swapped presets fail even though every id is still
        // present.
        EXPECT_EQ(presets[i].id.toStdString(), std::string(kGradientIDs[i])) << "row " << i;
        EXPECT_EQ(presets[i].base.size(), 2u) << presets[i].id.toStdString();
    }
}

TEST(GradientLibraryTest, FirstAndLastRowsAsDesigned)
{
    const GradientPreset& first = GradientLibrary::all().front();
    const GradientPreset expected{QStringLiteral("bigsur"),
                                  QStringLiteral("Horizon"),
                                  {QStringLiteral("#2B5BD7"), QStringLiteral("#E2416B")},
                                  120,
                                  {{QStringLiteral("#FF8A3D"), 0.85, 0.85, 0.55},
                                   {QStringLiteral("#5FB8FF"), 0.75, 0.05, 0.45},
                                   {QStringLiteral("#C51E66"), 0.1, 0.2, 0.5}}};
    // Equality of the whole preset, so a change to any colour or number in this row has to be made
    // here as well.
    EXPECT_EQ(first, expected);

    const GradientPreset& candy = GradientLibrary::all().back();
    EXPECT_EQ(candy.id, QStringLiteral("candy"));
    EXPECT_EQ(candy.base, (std::vector<QString>{QStringLiteral("#FC466B"), QStringLiteral("#3F5EFB")}));
    // A preset may consist of its two base colours alone.
    EXPECT_TRUE(candy.blobs.empty());
}

struct PresetLookupCase {
    const char* name;
    const char* id;
    const char* expectedID;
};

class GradientPresetLookupTest : public testing::TestWithParam<PresetLookupCase> {};

TEST_P(GradientPresetLookupTest, FindsTheIdOrFallsBackToTheFirst)
{
    EXPECT_EQ(GradientLibrary::preset(QString::fromUtf8(GetParam().id)).id, QString::fromUtf8(GetParam().expectedID));
}

// The match is exact, including case: "Ocean" is not "ocean" and gives "bigsur". The id "custom"
// has no preset either, so it takes the same fallback.
INSTANTIATE_TEST_SUITE_P(
    Rows, GradientPresetLookupTest,
    testing::Values(PresetLookupCase{"known", "ocean", "ocean"}, PresetLookupCase{"last", "candy", "candy"},
                    PresetLookupCase{"custom", "custom", "bigsur"}, PresetLookupCase{"empty", "", "bigsur"},
                    PresetLookupCase{"otherCase", "Ocean", "bigsur"}, PresetLookupCase{"unknown", "nebula", "bigsur"}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace vorlen
