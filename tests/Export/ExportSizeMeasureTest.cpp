#include "Export/ExportSizeMeasure.h"

#include "Core/ScopedPrefsFile.h"
#include "Export/ExportSheetFixtures.h"
#include "Export/ExportSheetTexts.h"
#include "Export/Exporter.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vorlen {
namespace {

// A form and its measurement wired as the sheet's state wires them: every edit schedules a measurement.
class MeasuredSheet {
public:
    explicit MeasuredSheet(ExportSheetSource source) : form_(std::move(source), false, std::nullopt) {}

    void setMeasureForTesting(ExportSizeMeasure::Measure measure, int delayMs)
    {
        measure_.setMeasureForTesting(std::move(measure), delayMs);
    }
    void setQuality(ExportQuality quality)
    {
        form_.setQuality(quality);
        measure_.schedule();
    }
    void setGifWidth(double width)
    {
        form_.setGifWidth(width);
        measure_.schedule();
    }
    void setAudioBitrate(std::int64_t bitsPerSecond)
    {
        form_.setAudioBitrate(bitsPerSecond);
        measure_.schedule();
    }
    void setSource(ExportSheetSource source)
    {
        form_.setSource(std::move(source));
        measure_.sourceChanged();
        measure_.schedule();
    }

    const ExportOptions& options() const { return form_.options(); }
    std::optional<double> measuredBytes() const { return measure_.measuredBytes(); }
    bool measuring() const { return measure_.measuring(); }
    int measurementsStarted() const { return measure_.measurementsStarted(); }
    QString summary() const { return ExportSheetTexts(form_, measuredBytes(), measuring()).summary(); }

private:
    ExportSheetForm form_;
    ExportSizeMeasure measure_{form_, [] { return true; }};
};

// A sheet whose size measurement never encodes: it counts the calls and answers a fixed size.
class ExportSizeMeasureTest : public testing::Test {
protected:
    std::unique_ptr<MeasuredSheet> makeSheet()
    {
        auto sheet = std::make_unique<MeasuredSheet>(fixtures::exportSheetSource(fixtures::exportSheetProject()));
        sheet->setMeasureForTesting(fixtures::exportSheetMeasure(measuredBytes_, measuredQualities_), 40);
        return sheet;
    }

    ScopedPrefsFile prefs_;
    double measuredBytes_ = 12'000'000;
    std::vector<ExportQuality> measuredQualities_;
};

TEST_F(ExportSizeMeasureTest, QuickChangesMeasureOnceForTheLastSettingsAndMeasurementsComeBack)
{
    const auto sheet = makeSheet();
    ASSERT_TRUE(fixtures::exportSheetWaitFor([&] { return sheet->measuredBytes().has_value(); }));
    EXPECT_EQ(measuredQualities_.size(), 1U);
    EXPECT_TRUE(sheet->summary().startsWith(QStringLiteral("\u2248 12 MB \u00B7 1920\u00D71080 \u00B7 HEVC MP4")))
        << sheet->summary().toStdString();

    sheet->setQuality(ExportQuality::web);
    EXPECT_FALSE(sheet->measuredBytes().has_value());
    EXPECT_TRUE(sheet->summary().startsWith(QStringLiteral("up to "))) << sheet->summary().toStdString();
    sheet->setQuality(ExportQuality::draft);
    sheet->setQuality(ExportQuality::social);
    ASSERT_TRUE(fixtures::exportSheetWaitFor([&] { return sheet->measuredBytes().has_value(); }));
    ASSERT_EQ(measuredQualities_.size(), 2U);
    EXPECT_EQ(measuredQualities_.back(), ExportQuality::social);

    // Away and back within the delay: the measurement for these settings shows again at once, nothing is measured.
    sheet->setQuality(ExportQuality::web);
    sheet->setQuality(ExportQuality::social);
    EXPECT_TRUE(sheet->measuredBytes().has_value());
    EXPECT_TRUE(sheet->summary().startsWith(QStringLiteral("\u2248 ")));
    const int started = sheet->measurementsStarted();
    sheet->setGifWidth(480);
    sheet->setAudioBitrate(192000);
    QThread::msleep(150);
    QCoreApplication::processEvents();
    QThread::msleep(50);
    QCoreApplication::processEvents();
    EXPECT_EQ(sheet->measurementsStarted(), started);
    EXPECT_EQ(measuredQualities_.size(), 2U);
}

TEST_F(ExportSizeMeasureTest, OpeningMeasuresAtOnceAndChangesWaitTheDelay)
{
    auto sheet = std::make_unique<MeasuredSheet>(fixtures::exportSheetSource(fixtures::exportSheetProject()));
    int measured = 0;
    sheet->setMeasureForTesting(
        [&measured](const Project&, const QString&, const RecordingEvents&, const ExportOptions&,
                    const std::atomic<bool>*, const std::function<void(double)>&) -> Result<std::optional<double>> {
            ++measured;
            return std::optional<double>(5'000'000);
        },
        60'000);
    // The delay is a minute: only the opening's own measurement can come now.
    ASSERT_TRUE(fixtures::exportSheetWaitFor([&] { return sheet->measuredBytes().has_value(); }));
    EXPECT_EQ(measured, 1);

    sheet->setQuality(ExportQuality::web);
    QThread::msleep(200);
    QCoreApplication::processEvents();
    QThread::msleep(50);
    QCoreApplication::processEvents();
    EXPECT_FALSE(sheet->measuredBytes().has_value());
    EXPECT_EQ(measured, 1);
    EXPECT_EQ(sheet->measurementsStarted(), 1);
}

// Settings measured earlier in the same sheet show their size at once when chosen again; a new source, or a new
// opening, measures afresh: nothing of the project stays once the sheet has gone.
TEST_F(ExportSizeMeasureTest, SizesMeasuredInASheetComeBackAtOnceAndGoWithIt)
{
    const Project project = fixtures::exportSheetProject();
    int measured = 0;
    const auto open = [&](Project project) {
        auto sheet = std::make_unique<MeasuredSheet>(fixtures::exportSheetSource(std::move(project)));
        sheet->setMeasureForTesting(
            [&measured](const Project&, const QString&, const RecordingEvents&, const ExportOptions&,
                        const std::atomic<bool>*, const std::function<void(double)>&) -> Result<std::optional<double>> {
                ++measured;
                return std::optional<double>(5'000'000 + measured);
            },
            40);
        return sheet;
    };
    const auto settle = [] {
        QThread::msleep(250);
        QCoreApplication::processEvents();
        QThread::msleep(50);
        QCoreApplication::processEvents();
    };
    {
        const auto first = open(project);
        ASSERT_TRUE(fixtures::exportSheetWaitFor([&] { return first->measuredBytes().has_value(); }));
        const ExportQuality initial = first->options().quality;
        first->setQuality(ExportQuality::web);
        ASSERT_TRUE(
            fixtures::exportSheetWaitFor([&] { return first->measuredBytes() == std::optional<double>(5'000'002); }));
        ASSERT_EQ(measured, 2);

        // Back to the first quality: its size at once, without a measurement.
        first->setQuality(initial);
        EXPECT_EQ(first->measuredBytes(), std::optional<double>(5'000'001));
        settle();
        EXPECT_EQ(measured, 2);

        // A new source (an edit made while the sheet is open, here one that keeps the length) drops what was
        // measured for the old one.
        Project edited = project;
        edited.zooms.push_back(ZoomSegment(1, 2, 2, FollowCursorFocus{}));
        ASSERT_EQ(edited.duration(), project.duration());
        first->setSource(fixtures::exportSheetSource(edited));
        first->setQuality(ExportQuality::web);
        EXPECT_FALSE(first->measuredBytes().has_value());
        ASSERT_TRUE(fixtures::exportSheetWaitFor([&] { return first->measuredBytes().has_value(); }));
        EXPECT_EQ(measured, 3);
    }

    // A later opening of the same project measures again.
    const auto second = open(project);
    EXPECT_FALSE(second->measuredBytes().has_value());
    ASSERT_TRUE(fixtures::exportSheetWaitFor([&] { return second->measuredBytes().has_value(); }));
    EXPECT_EQ(measured, 4);
}

// A measurement whose pass n shows 4 MB + n bytes first, then waits for `release` and ends with 5 MB + n bytes.
struct HeldMeasurement {
    std::atomic<bool> release{false};
    std::atomic<int> passes{0};

    ExportSizeMeasure::Measure function()
    {
        return [this](const Project&, const QString&, const RecordingEvents&, const ExportOptions&,
                      const std::atomic<bool>* cancel,
                      const std::function<void(double)>& firstFigure) -> Result<std::optional<double>> {
            const int pass = ++passes;
            firstFigure(4'000'000 + pass);
            while (!release.load() && !cancel->load()) {
                QThread::msleep(1);
            }
            if (cancel->load()) {
                return ExportError::cancelled();
            }
            return std::optional<double>(5'000'000 + pass);
        };
    }
};

TEST_F(ExportSizeMeasureTest, TheFirstFigureShowsWhileMeasuringAndTheResultReplacesIt)
{
    HeldMeasurement held;
    auto sheet = std::make_unique<MeasuredSheet>(fixtures::exportSheetSource(fixtures::exportSheetProject()));
    sheet->setMeasureForTesting(held.function(), 40);
    ASSERT_TRUE(
        fixtures::exportSheetWaitFor([&] { return sheet->measuredBytes() == std::optional<double>(4'000'001); }));
    EXPECT_TRUE(sheet->measuring());
    EXPECT_TRUE(sheet->summary().startsWith(QStringLiteral("\u2248 4 MB \u00B7 "))) << sheet->summary().toStdString();

    held.release = true;
    ASSERT_TRUE(fixtures::exportSheetWaitFor([&] { return !sheet->measuring(); }));
    EXPECT_EQ(sheet->measuredBytes(), std::optional<double>(5'000'001));
    EXPECT_TRUE(sheet->summary().startsWith(QStringLiteral("\u2248 5 MB \u00B7 "))) << sheet->summary().toStdString();
    EXPECT_EQ(held.passes, 1);
}

// A first figure is no measurement of its settings: a pass cancelled after it measures again when they come back.
TEST_F(ExportSizeMeasureTest, SettingsLeftAfterTheirFirstFigureAreMeasuredAgainOnReturn)
{
    HeldMeasurement held;
    auto sheet = std::make_unique<MeasuredSheet>(fixtures::exportSheetSource(fixtures::exportSheetProject()));
    sheet->setMeasureForTesting(held.function(), 40);
    ASSERT_TRUE(
        fixtures::exportSheetWaitFor([&] { return sheet->measuredBytes() == std::optional<double>(4'000'001); }));
    const ExportQuality initial = sheet->options().quality;

    // Away and back before the delay ends: the first figure shows again, and a new pass measures.
    sheet->setQuality(ExportQuality::web);
    sheet->setQuality(initial);
    ASSERT_TRUE(fixtures::exportSheetWaitFor([&] { return held.passes == 2; }));
    ASSERT_TRUE(
        fixtures::exportSheetWaitFor([&] { return sheet->measuredBytes() == std::optional<double>(4'000'002); }));
    EXPECT_TRUE(sheet->measuring());
    held.release = true;
    ASSERT_TRUE(fixtures::exportSheetWaitFor([&] { return !sheet->measuring(); }));
    EXPECT_EQ(sheet->measuredBytes(), std::optional<double>(5'000'002));
    EXPECT_EQ(sheet->measurementsStarted(), 2);
}

} // namespace
} // namespace vorlen
