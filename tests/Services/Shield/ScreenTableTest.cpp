#include "Services/Shield/SecretScanner.h"

#include "ScreenFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <iostream>
#include <map>
#include <mutex>
#include <thread>

namespace vorlen {
namespace {

// A table of screens: an editor pane and a terminal pane holding the same secrets, in light, dark and mixed
// themes, at the text sizes people use, on full-HD and 4K screens. Every planted secret must be found and masked
// whole by masks no larger than three times its box, and lines without secrets must stay unmasked.
struct TableScreen {
    const char* name;
    ScreenTheme editor;
    ScreenTheme terminal;
    int pixelSize;
    QSize size;
};

constexpr QSize kFullHd(1920, 1080);
constexpr QSize kUltraHd(3840, 2160);
constexpr ScreenTheme kLight = ScreenTheme::light;
constexpr ScreenTheme kDark = ScreenTheme::dark;

const TableScreen kScreens[] = {
    {"light12", kLight, kLight, 12, kFullHd},    {"light14", kLight, kLight, 14, kFullHd},
    {"light16", kLight, kLight, 16, kFullHd},    {"dark12", kDark, kDark, 12, kFullHd},
    {"dark14", kDark, kDark, 14, kFullHd},       {"dark16", kDark, kDark, 16, kFullHd},
    {"mixed12", kLight, kDark, 12, kFullHd},     {"mixed14", kLight, kDark, 14, kFullHd},
    {"mixed16", kLight, kDark, 16, kFullHd},     {"light28uhd", kLight, kLight, 28, kUltraHd},
    {"mixed28uhd", kLight, kDark, 28, kUltraHd},
};
constexpr size_t kScreenCount = std::size(kScreens);

double area(const QRectF& rect)
{
    return rect.isEmpty() ? 0 : rect.width() * rect.height();
}

// Fraction of `box` inside the union of the sightings' rectangles, sampled on a fine grid.
double coverage(const QRectF& box, const std::vector<SecretSighting>& sightings)
{
    constexpr int kColumns = 120;
    constexpr int kRows = 24;
    int inside = 0;
    for (int i = 0; i < kColumns; ++i) {
        for (int j = 0; j < kRows; ++j) {
            const QPointF point(box.left() + (i + 0.5) * box.width() / kColumns,
                                box.top() + (j + 0.5) * box.height() / kRows);
            inside += std::any_of(sightings.begin(), sightings.end(),
                                  [&](const SecretSighting& s) { return s.rect.contains(point); })
                          ? 1
                          : 0;
        }
    }
    return static_cast<double>(inside) / (kColumns * kRows);
}

// The area of the masks drawn over `box`: those of which at least a quarter lies on it.
double maskArea(const QRectF& box, const std::vector<SecretSighting>& sightings)
{
    double total = 0;
    for (const SecretSighting& sighting : sightings) {
        if (area(sighting.rect.intersected(box)) >= 0.25 * area(sighting.rect)) {
            total += area(sighting.rect);
        }
    }
    return total;
}

struct Read {
    ScreenFixture screen;
    Result<std::vector<SecretSighting>> sightings = std::vector<SecretSighting>{};
};

// Found / covered counts per secret and pane over the whole table, printed once all screens were checked.
struct Tally {
    int planted = 0;
    int found = 0;
    int covered = 0;
};

class ScreenTableTest : public testing::TestWithParam<size_t> {
protected:
    // All screens are read up front, on as many recognizers as a scan uses by default.
    static void SetUpTestSuite()
    {
        reads_.resize(kScreenCount);
        std::atomic<size_t> next{0};
        std::vector<std::thread> workers;
        for (int w = 0; w < SecretScanOptions().concurrency; ++w) {
            workers.emplace_back([&] {
                Result<std::unique_ptr<TextRecognizer>> recognizer = TesseractRecognizerFactory().make();
                for (size_t i = next++; i < kScreenCount; i = next++) {
                    const TableScreen& row = kScreens[i];
                    Read& read = reads_[i];
                    read.screen =
                        drawPanes(editorPane(), row.editor, terminalPane(), row.terminal, row.pixelSize, row.size);
                    read.sightings = recognizer ? SecretScanner::read(*recognizer.value(), read.screen.image, {})
                                                : Result<std::vector<SecretSighting>>(recognizer.error());
                }
            });
        }
        for (std::thread& worker : workers) {
            worker.join();
        }
    }
    static void TearDownTestSuite()
    {
        for (const auto& [name, tally] : tallies_) {
            std::cout << "  " << name << ": found " << tally.found << ", covered " << tally.covered << " of "
                      << tally.planted << '\n';
        }
        reads_.clear();
    }

    static std::vector<Read> reads_;
    static std::map<std::string, Tally> tallies_;
};

std::vector<Read> ScreenTableTest::reads_;
std::map<std::string, Tally> ScreenTableTest::tallies_;

TEST_P(ScreenTableTest, EverySecretIsMaskedWholeAndCleanLinesAreLeftAlone)
{
    const Read& read = reads_[GetParam()];
    ASSERT_TRUE(read.sightings) << read.sightings.error().message.toStdString();
    const std::vector<SecretSighting>& seen = read.sightings.value();
    for (const PlantedSecret& secret : read.screen.secrets) {
        const std::string pane = secret.box.left() < 0.5 ? "editor" : "terminal";
        const std::string what = secret.text.left(16).toStdString() + " (" + pane + ")";
        const double covered = coverage(secret.box, seen);
        const double masked = maskArea(secret.box, seen);
        Tally& tally = tallies_[what];
        ++tally.planted;
        tally.found += covered > 0 ? 1 : 0;
        tally.covered += covered >= 0.98 && masked <= 3 * area(secret.box) ? 1 : 0;
        EXPECT_GE(covered, 0.98) << what;
        EXPECT_LE(masked, 3 * area(secret.box)) << what;
    }
    for (const QRectF& line : read.screen.cleanLines) {
        for (const SecretSighting& sighting : seen) {
            EXPECT_LT(area(sighting.rect.intersected(line)), 0.05 * area(line))
                << "a mask over a clean line: " << sighting.text.toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, ScreenTableTest, testing::Range<size_t>(0, kScreenCount),
                         [](const auto& row) { return std::string(kScreens[row.param].name); });

} // namespace
} // namespace vorlen
