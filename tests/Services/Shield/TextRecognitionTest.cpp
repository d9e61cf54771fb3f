#include "Services/Shield/SecretScanner.h"

#include "ScreenFixtures.h"

#include <gtest/gtest.h>

namespace vorlen {
namespace {

double boxArea(const QRectF& rect)
{
    return rect.isEmpty() ? 0 : rect.width() * rect.height();
}

// Coverage of `box` by the union of the rectangles (measured on a fine grid), and their area within its line.
struct Cover {
    double covered = 0;  // fraction of the box covered
    double maskArea = 0; // area of the rectangles touching the box
};

Cover cover(const QRectF& box, const std::vector<SecretSighting>& sightings)
{
    constexpr int kSteps = 60;
    int inside = 0;
    for (int i = 0; i < kSteps; ++i) {
        for (int j = 0; j < kSteps; ++j) {
            const QPointF point(box.left() + (i + 0.5) * box.width() / kSteps,
                                box.top() + (j + 0.5) * box.height() / kSteps);
            for (const SecretSighting& sighting : sightings) {
                if (sighting.rect.contains(point)) {
                    ++inside;
                    break;
                }
            }
        }
    }
    Cover result{static_cast<double>(inside) / (kSteps * kSteps), 0};
    for (const SecretSighting& sighting : sightings) {
        if (sighting.rect.intersects(box)) {
            result.maskArea += boxArea(sighting.rect);
        }
    }
    return result;
}

struct ScreenCase {
    const char* name;
    std::vector<ScreenLine> (*lines)();
    int pixelSize;
    ScreenTheme theme;
};

class ScreenTest : public testing::TestWithParam<ScreenCase> {
protected:
    static void SetUpTestSuite()
    {
        Result<std::unique_ptr<TextRecognizer>> made = TesseractRecognizerFactory().make();
        ASSERT_TRUE(made) << made.error().message.toStdString();
        recognizer_ = std::move(made.value());
    }
    static void TearDownTestSuite() { recognizer_.reset(); }
    static std::unique_ptr<TextRecognizer> recognizer_;
};

std::unique_ptr<TextRecognizer> ScreenTest::recognizer_;

TEST_P(ScreenTest, EveryPlantedSecretIsMasked)
{
    const ScreenFixture screen = drawScreen(GetParam().lines(), GetParam().pixelSize, GetParam().theme);
    const Result<std::vector<SecretSighting>> seen = SecretScanner::read(*recognizer_, screen.image, {});
    ASSERT_TRUE(seen) << seen.error().message.toStdString();
    for (const PlantedSecret& secret : screen.secrets) {
        const Cover covered = cover(secret.box, seen.value());
        EXPECT_GE(covered.covered, GetParam().pixelSize >= 14 ? 0.98 : 0.5) << secret.text.toStdString();
        EXPECT_LE(covered.maskArea, 3 * boxArea(secret.box)) << secret.text.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, ScreenTest,
                         testing::Values(ScreenCase{"code14dark", codeScreen, 14, ScreenTheme::dark},
                                         ScreenCase{"code16light", codeScreen, 16, ScreenTheme::light},
                                         ScreenCase{"terminal14dark", terminalScreen, 14, ScreenTheme::dark},
                                         ScreenCase{"terminal16light", terminalScreen, 16, ScreenTheme::light},
                                         ScreenCase{"form16dark", formScreen, 16, ScreenTheme::dark},
                                         ScreenCase{"form14light", formScreen, 14, ScreenTheme::light},
                                         ScreenCase{"code12light", codeScreen, 12, ScreenTheme::light},
                                         ScreenCase{"terminal12dark", terminalScreen, 12, ScreenTheme::dark}),
                         [](const auto& row) { return std::string(row.param.name); });

// Only random-looking findings may come from identifiers (alone or as the value of "name: value"): base64 of
// plain words is random-looking by the rules, and a commit id read with one letter wrong is no longer all
// hexadecimal. Nothing is taken for a key, a card or an address.
TEST_F(ScreenTest, CleanScreenRaisesOnlyRandomLookingFindings)
{
    for (const ScreenTheme theme : {ScreenTheme::light, ScreenTheme::dark}) {
        const ScreenFixture screen = drawScreen(cleanScreen(), 16, theme);
        const Result<std::vector<SecretSighting>> seen = SecretScanner::read(*recognizer_, screen.image, {});
        ASSERT_TRUE(seen);
        for (const SecretSighting& sighting : seen.value()) {
            const bool randomLooking = sighting.kind == SecretKind::highEntropy ||
                                       (sighting.kind == SecretKind::envValue && sighting.confidence == 0.85);
            EXPECT_TRUE(randomLooking) << sighting.text.toStdString();
        }
    }
}

TEST_F(ScreenTest, ARecognitionFailureIsAnErrorNotACleanFrame)
{
    EXPECT_FALSE(SecretScanner::read(*recognizer_, QImage(), {}));
}

} // namespace
} // namespace vorlen
