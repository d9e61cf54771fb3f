#include "Services/Shield/SecretShield.h"

#include "Core/ProjectFixtures.h"
#include "Services/Shield/SecretDetector.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace vorlen {
namespace {

Redaction finding(const QString& fingerprint, double start, double end, double keyTime = -1)
{
    const double t = keyTime < 0 ? start : keyTime;
    return Redaction(SecretKind::apiKey,
                     QStringLiteral("ghp_"
                                    "\u2022\u2022\u2022\u2022\u2022\u2022"
                                    "9u"),
                     fingerprint, start, end, {RedactionKey{t, CGRectCodable(0.1, 0.1, 0.2, 0.05)}});
}

SecretScanResult resultOf(std::vector<Redaction> redactions)
{
    SecretScanResult result;
    result.redactions = std::move(redactions);
    result.framesDecoded = 300;
    result.framesRead = 12;
    result.interval = 0.25;
    result.seconds = 2;
    return result;
}

Project tenSeconds()
{
    return projectWith({recordingClip(0, 10)});
}

TEST(SecretShieldTest, ARescanUpdatesInsteadOfAdding)
{
    Project project = tenSeconds();
    SecretShield::MergeSummary summary = SecretShield::apply(resultOf({finding("aaaa", 1, 3)}), project, false, false);
    EXPECT_EQ(summary, (SecretShield::MergeSummary{1, 0, 0, 1, 1}));
    project.overlays[0].redaction->status = RedactionStatus::rejected;
    project.overlays[0].redaction->style = RedactionStyle::solid;
    const QUuid id = project.overlays[0].id;

    summary = SecretShield::apply(resultOf({finding("aaaa", 2, 5)}), project, false, false);
    EXPECT_EQ(summary, (SecretShield::MergeSummary{0, 1, 0, 1, 0}));
    const Redaction& merged = *project.overlays[0].redaction;
    EXPECT_EQ(project.overlays[0].id, id);
    EXPECT_EQ(merged.status, RedactionStatus::rejected); // the user's decision survives
    EXPECT_EQ(merged.style, RedactionStyle::solid);
    EXPECT_DOUBLE_EQ(merged.sourceStart, 1);
    EXPECT_DOUBLE_EQ(merged.sourceEnd, 5);
    EXPECT_EQ(merged.track.size(), 2u); // the old span reached beyond the new one: both tracks
    EXPECT_DOUBLE_EQ(project.overlays[0].start, 1);
    EXPECT_DOUBLE_EQ(project.overlays[0].end, 5);
    ASSERT_TRUE(project.secretScan.has_value());
    EXPECT_EQ(project.secretScan->findings, 1);
}

TEST(SecretShieldTest, FindingsFarApartOrOfOtherOriginsStaySeparate)
{
    Project project = tenSeconds();
    SecretShield::apply(resultOf({finding("aaaa", 1, 2)}), project, false, false);
    project.overlays.push_back(SecretShield::manual(project, 4, 6, QRectF(0.1, 0.1, 0.2, 0.1), RedactionStyle::blur));
    project.overlays.back().redaction->fingerprint = QStringLiteral("bbbb");

    const SecretShield::MergeSummary summary = SecretShield::apply(
        resultOf({finding("aaaa", 2.6, 3), finding("bbbb", 4, 6), finding("cccc", 7, 8), finding("cccc", 8.2, 9)}),
        project, false, true);
    // 0.6 s after the old span: a new mask; a manual mask never absorbs; the second "cccc" joins the first.
    EXPECT_EQ(summary, (SecretShield::MergeSummary{3, 1, 0, 5, 1}));
    EXPECT_EQ(project.overlays.back().redaction->status, RedactionStatus::accepted);
    EXPECT_EQ(project.overlays[1].redaction->origin, Redaction::Origin::manual);
}

// One secret shown twice at once (in an editor and in a terminal) is tracked as two findings with one fingerprint:
// each copy keeps its own mask, and a rescan updates each mask from the copy in its place.
TEST(SecretShieldTest, TheSameSecretTwiceAtOnceGetsTwoMasks)
{
    const auto copyAt = [](double x, double start, double end) {
        return Redaction(SecretKind::apiKey, QStringLiteral("ghp_\u2022\u2022\u2022\u2022\u2022\u20229u"),
                         QStringLiteral("aaaa"), start, end, {RedactionKey{start, CGRectCodable(x, 0.3, 0.2, 0.04)}});
    };
    Project project = tenSeconds();
    SecretShield::MergeSummary summary =
        SecretShield::apply(resultOf({copyAt(0.05, 1, 4), copyAt(0.55, 1, 4)}), project, false, false);
    EXPECT_EQ(summary, (SecretShield::MergeSummary{2, 0, 0, 2, 2}));
    ASSERT_EQ(project.overlays.size(), 2u);
    EXPECT_DOUBLE_EQ(project.overlays[0].redaction->bounds()->x(), 0.05);
    EXPECT_DOUBLE_EQ(project.overlays[1].redaction->bounds()->x(), 0.55);

    // The user lets the right-hand copy show; a rescan finds both again, listed the other way round.
    project.overlays[1].redaction->status = RedactionStatus::rejected;
    summary = SecretShield::apply(resultOf({copyAt(0.55, 1, 5), copyAt(0.05, 1, 5)}), project, false, false);
    EXPECT_EQ(summary, (SecretShield::MergeSummary{0, 2, 0, 2, 1}));
    ASSERT_EQ(project.overlays.size(), 2u);
    EXPECT_DOUBLE_EQ(project.overlays[0].redaction->bounds()->x(), 0.05);
    EXPECT_EQ(project.overlays[0].redaction->status, RedactionStatus::pending);
    EXPECT_DOUBLE_EQ(project.overlays[1].redaction->bounds()->x(), 0.55);
    EXPECT_EQ(project.overlays[1].redaction->status, RedactionStatus::rejected);
    EXPECT_DOUBLE_EQ(project.overlays[1].redaction->sourceEnd, 5);
}

TEST(SecretShieldTest, ReplacingPendingMasksKeepsThoseOutsideTheScannedRange)
{
    Project project = tenSeconds();
    SecretShield::apply(resultOf({finding("inside", 2, 3), finding("outside", 7, 8), finding("kept", 2, 3)}), project,
                        false, false);
    project.overlays[2].redaction->status = RedactionStatus::accepted;

    const SecretShield::MergeSummary summary =
        SecretShield::apply(resultOf({}), project, true, false, std::make_pair(1.0, 5.0));
    EXPECT_EQ(summary, (SecretShield::MergeSummary{0, 0, 1, 2, 1}));
    EXPECT_EQ(project.overlays[0].redaction->fingerprint, QStringLiteral("outside"));
    EXPECT_EQ(project.secretScan->findings, 0);

    EXPECT_EQ(SecretShield::apply(resultOf({}), project, true, false).removed, 1);
}

// A mask the user widened is theirs: replacing pending masks leaves it, and a scan that finds its secret again
// keeps the widened keys, adding only keys beyond them.
TEST(SecretShieldTest, ARescanKeepsAMaskTheUserReshaped)
{
    Project project = tenSeconds();
    SecretShield::apply(resultOf({finding("wide", 2, 4), finding("plain", 2, 3)}), project, false, false);
    Redaction& mine = *project.overlays[0].redaction;
    mine = mine.adjusted(QPointF(-0.05, 0), QSizeF(0.1, 0.02)); // (0.05, 0.1, 0.3, 0.07)

    SecretShield::MergeSummary summary =
        SecretShield::apply(resultOf({}), project, true, false, std::make_pair(0.0, 10.0));
    EXPECT_EQ(summary, (SecretShield::MergeSummary{0, 0, 1, 1, 1}));
    ASSERT_EQ(project.overlays.size(), 1u);

    summary =
        SecretShield::apply(resultOf({finding("wide", 1, 6, 1.0)}), project, true, false, std::make_pair(0.0, 10.0));
    EXPECT_EQ(summary, (SecretShield::MergeSummary{0, 1, 0, 1, 1}));
    const Redaction& merged = *project.overlays[0].redaction;
    EXPECT_TRUE(merged.userAdjusted);
    EXPECT_DOUBLE_EQ(merged.sourceStart, 1);
    EXPECT_DOUBLE_EQ(merged.sourceEnd, 6);
    ASSERT_EQ(merged.track.size(), 2u);
    EXPECT_DOUBLE_EQ(merged.track[0].t, 1); // the scan's key, before the user's
    EXPECT_EQ(merged.track[1].rect.rect(), QRectF(0.05, 0.1, 0.3, 0.07));
    EXPECT_EQ(merged.rect(5.0), QRectF(0.05, 0.1, 0.3, 0.07)); // after the last key: the user's box
}

TEST(SecretShieldTest, OverlayOfAFindingCutFromTheTimeline)
{
    const Project project = projectWith({recordingClip(0, 2), recordingClip(5, 8)});
    const Overlay overlay = SecretShield::overlay(finding("aaaa", 3, 4), project);
    EXPECT_DOUBLE_EQ(overlay.start, 0);
    EXPECT_DOUBLE_EQ(overlay.end, 0.01);
    EXPECT_EQ(overlay.kind, Overlay::Kind::blur);
    EXPECT_EQ(overlay.text, QStringLiteral("API key / token"));
    EXPECT_EQ(SecretShield::canvasRect(QRectF(), project), QRectF(0, 0, 0, 0));
    EXPECT_EQ(
        SecretShield::manual(project, 1, 2, QRectF(0, 0, 1, 1), RedactionStyle::blur).redaction->fingerprint.size(),
        15);
}

TEST(SecretShieldTest, RecordingPathStaysInsideTheBundle)
{
    QTemporaryDir bundle;
    Project project = tenSeconds();
    EXPECT_FALSE(SecretShield::screenPath(project, bundle.path()).has_value());
    project.recording = RecordingInfo(1920, 1080, QRectF(0, 0, 1920, 1080), 10);
    project.recording->screenFile = QStringLiteral("screen.mov");
    EXPECT_EQ(SecretShield::screenPath(project, bundle.path()), QDir(bundle.path()).filePath("screen.mov"));
    project.recording->screenFile = QStringLiteral("../../etc/passwd");
    EXPECT_FALSE(SecretShield::screenPath(project, bundle.path()).has_value());
    ASSERT_TRUE(QFile::link(QStringLiteral("/etc/hostname"), QDir(bundle.path()).filePath("linked.mov")));
    project.recording->screenFile = QStringLiteral("linked.mov");
    EXPECT_FALSE(SecretShield::screenPath(project, bundle.path()).has_value());

    const Result<SecretScanResult> missing =
        SecretShield::scan(project, bundle.path(), {}, {}, TesseractRecognizerFactory());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, QStringLiteral("This project has no screen recording to scan."));
}

TEST(SecretShieldTest, AuditTimes)
{
    Project project = projectWith({recordingClip(0, 20)});
    project.overlays.push_back(SecretShield::overlay(finding("aaaa", 10, 12), project));
    project.overlays.push_back(SecretShield::overlay(finding("bbbb", 15, 15.1), project));
    Overlay allowed = SecretShield::overlay(finding("cccc", 2, 4), project);
    allowed.redaction->status = RedactionStatus::rejected;
    project.overlays.push_back(allowed);
    const std::vector<double> times = SecretShield::auditTimes(project, std::nullopt);
    // [15, 15.1] gives 15.025, 15.05 and 15.075; thinning keeps 15.025 and 15.075.
    const std::vector<double> expected{10.05, 11, 11.95, 15.025, 15.075};
    ASSERT_EQ(times.size(), expected.size());
    for (size_t i = 0; i < times.size(); ++i) {
        EXPECT_NEAR(times[i], expected[i], 1e-9) << i;
    }
    // The audit also looks where each secret was seen: the keys of its track, on the timeline.
    Project cut = projectWith({recordingClip(0, 2), recordingClip(5, 10)});
    cut.overlays.push_back(
        SecretShield::overlay(Redaction(SecretKind::apiKey, QStringLiteral("x"), QStringLiteral("dddd"), 1, 8,
                                        {RedactionKey{1.5, CGRectCodable(0.1, 0.1, 0.2, 0.05)},
                                         RedactionKey{6.5, CGRectCodable(0.1, 0.5, 0.2, 0.05)}}),
                              cut));
    const std::vector<double> checked = SecretShield::checkTimes(cut, std::nullopt);
    for (const double seen : {1.5, 3.5}) { // source 6.5 plays at 2 + 1.5 on the timeline
        EXPECT_TRUE(std::any_of(checked.begin(), checked.end(), [&](double t) { return std::abs(t - seen) < 1e-9; }))
            << seen;
    }
    const Project short3 = projectWith({recordingClip(0, 3.5)});
    EXPECT_EQ(SecretShield::auditTimes(short3, 1.0), (std::vector<double>{0, 1, 2, 3}));
    EXPECT_TRUE(SecretShield::auditTimes(short3, 0.0).empty());
}

// Reads a fixed piece of text on every picture, or fails.
class FixedRecognizer final : public TextRecognizer {
public:
    explicit FixedRecognizer(bool fails) : fails_(fails) {}
    Result<std::vector<RecognizedText>> recognize(const QImage&, double) override
    {
        if (fails_) {
            return Error::make(Error::Code::generic, QStringLiteral("engine failed"));
        }
        return std::vector<RecognizedText>{
            {QStringLiteral("ghp_R8mK2pQ9xL4vN7wT1zY6bC3dF5gH0jS2aE9u"), QRectF(0.1, 0.1, 0.5, 0.05), {}}};
    }

private:
    bool fails_;
};

class FixedRecognizers final : public TextRecognizerFactory {
public:
    explicit FixedRecognizers(bool fails = false) : fails_(fails) {}
    Result<std::unique_ptr<TextRecognizer>> make() const override
    {
        return std::unique_ptr<TextRecognizer>(std::make_unique<FixedRecognizer>(fails_));
    }

private:
    bool fails_;
};

TEST(SecretShieldTest, AuditRendersInBatchesAndSkipsAllowedSecrets)
{
    Project project = projectWith({recordingClip(0, 30)});
    std::vector<double> times;
    for (int i = 0; i < 20; ++i) {
        times.push_back(i);
    }
    std::vector<size_t> batches;
    std::vector<int> widths;
    const SecretShield::FrameRenderer render = [&](const std::vector<double>& batch, int width) {
        batches.push_back(batch.size());
        widths.push_back(width);
        return Result<std::vector<QImage>>(std::vector<QImage>(batch.size(), QImage(64, 36, QImage::Format_RGB32)));
    };
    Result<SecretShield::AuditReport> report =
        SecretShield::audit(project, times, std::nullopt, {}, {render, {}, {}}, FixedRecognizers());
    ASSERT_TRUE(report);
    EXPECT_EQ(batches, (std::vector<size_t>{8, 8, 4}));
    EXPECT_EQ(widths.front(), 1920); // the canvas width without a width given
    ASSERT_EQ(report.value().leaks.size(), 20u);
    EXPECT_FALSE(report.value().leaks[0].overlayID.has_value());

    Overlay allowed = SecretShield::overlay(
        finding(SecretDetector::fingerprint(QStringLiteral("ghp_R8mK2pQ9xL4vN7wT1zY6bC3dF5gH0jS2aE9u")), 0, 30),
        project);
    allowed.redaction->status = RedactionStatus::rejected;
    project.overlays.push_back(allowed);
    report = SecretShield::audit(project, times, 640, {}, {render, {}, {}}, FixedRecognizers());
    ASSERT_TRUE(report);
    EXPECT_TRUE(report.value().leaks.empty());

    const Result<SecretShield::AuditReport> unread =
        SecretShield::audit(project, times, 640, {}, {render, {}, {}}, FixedRecognizers(true));
    ASSERT_TRUE(unread);
    EXPECT_EQ(unread.value().unread, times); // never "no leaks" for frames that could not be read
    EXPECT_FALSE(unread.value().clean());
}

} // namespace
} // namespace vorlen
