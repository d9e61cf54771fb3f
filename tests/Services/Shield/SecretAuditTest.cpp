#include "Services/Shield/SecretShield.h"

#include "Core/ProjectFixtures.h"
#include "Export/Exporter.h"
#include "ScreenFixtures.h"
#include "ScreenMovie.h"
#include "Services/Shield/SecretDetector.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

namespace vorlen {
namespace {

constexpr double kSeconds = 1.5;
const QSize kScreen(960, 540);

// Reads nothing on any picture (text that does not read, as on some backgrounds), or fails.
class BlindRecognizers final : public TextRecognizerFactory {
public:
    explicit BlindRecognizers(bool fails = false) : fails_(fails) {}
    Result<std::unique_ptr<TextRecognizer>> make() const override
    {
        class Blind final : public TextRecognizer {
        public:
            explicit Blind(bool fails) : fails_(fails) {}
            Result<std::vector<RecognizedText>> recognize(const QImage&, double) override
            {
                if (fails_) {
                    return Error::make(Error::Code::generic, QStringLiteral("engine failed"));
                }
                return std::vector<RecognizedText>{};
            }

        private:
            bool fails_;
        };
        return std::unique_ptr<TextRecognizer>(std::make_unique<Blind>(fails_));
    }

private:
    bool fails_;
};

struct Look {
    const char* gradient;
    double padding;
    bool zoomed; // a fixed zoom of 1.8 over the whole movie, aimed at the upper left
};

// A terminal with planted secrets recorded for 1.5 s, masked from the planted boxes, exported with each look.
class SecretAuditExportTest : public testing::TestWithParam<Look> {
protected:
    void SetUp() override
    {
        const ScreenFixture screen = drawScreen(terminalScreen(), 16, ScreenTheme::dark, kScreen);
        secrets_ = screen.secrets;
        ASSERT_TRUE(writeScreenMovie(QDir(bundle_.path()).filePath(QStringLiteral("screen.mp4")),
                                     static_cast<int>(kSeconds * 10), 10, [&](int) { return screen.image; }));
        project_ = projectWith({recordingClip(0, kSeconds)});
        project_.recording = RecordingInfo(kScreen.width(), kScreen.height(), QRectF(QPointF(), kScreen), kSeconds);
        project_.recording->screenFile = QStringLiteral("screen.mp4");
        project_.recording->eventsFile.reset();
        project_.canvas.preset = AspectPreset::automatic;
        project_.background.gradientID = QString::fromLatin1(GetParam().gradient);
        project_.background.padding = GetParam().padding;
        if (GetParam().zoomed) {
            ZoomSegment zoom(0, kSeconds, 1.8, FixedFocus{0.3, 0.3});
            zoom.easeIn = 0;
            zoom.easeOut = 0;
            project_.zooms.push_back(zoom);
        }
        for (const PlantedSecret& secret : secrets_) {
            const QRectF box = secret.box.adjusted(-0.004, -0.008, 0.004, 0.008);
            Redaction redaction(SecretKind::apiKey, SecretDetector::mask(secret.text, SecretKind::apiKey),
                                SecretDetector::fingerprint(secret.text), 0, kSeconds,
                                {RedactionKey{0, CGRectCodable(box)}});
            redaction.status = RedactionStatus::accepted;
            project_.overlays.push_back(SecretShield::overlay(redaction, project_));
        }
        unmasked_ = exported(SecretShield::unmaskedReference(project_), QStringLiteral("unmasked.mp4"));
    }

    QString exported(const Project& project, const QString& name) const
    {
        const QString path = QDir(bundle_.path()).filePath(name);
        ExportOptions options;
        options.format = ExportFormat::mp4H264;
        options.quality = ExportQuality::best;
        Exporter exporter(project, bundle_.path(), RecordingEvents{}, options);
        const Result<void> written = exporter.run(path, {}, {});
        EXPECT_TRUE(written) << written.error().message.toStdString();
        return path;
    }

    // Audits project_ against the movie at `path`. Times sit mid-frame, as an export at 30 fps shows them.
    SecretShield::AuditReport audit(const QString& path, const TextRecognizerFactory& recognizers) const
    {
        const SecretShield::AuditFrames frames{SecretShield::movieFrames(path), SecretShield::movieFrames(unmasked_),
                                               SecretShield::placer(project_, RecordingEvents{})};
        const std::vector<double> times{0.05, 0.75, 1.35};
        const Result<SecretShield::AuditReport> report =
            SecretShield::audit(project_, times, 480, {}, frames, recognizers);
        EXPECT_TRUE(report) << report.error().message.toStdString();
        return report ? report.value() : SecretShield::AuditReport{};
    }

    QTemporaryDir bundle_;
    std::vector<PlantedSecret> secrets_;
    Project project_{QStringLiteral("Audited")};
    QString unmasked_;
};

TEST_P(SecretAuditExportTest, EveryMaskInPlaceIsCleanAndAMissingMaskIsALeak)
{
    ASSERT_GE(secrets_.size(), 4u);
    const SecretShield::AuditReport clean = audit(exported(project_, QStringLiteral("masked.mp4")), BlindRecognizers());
    EXPECT_TRUE(clean.leaks.empty()) << clean.leaks.front().time << " " << clean.leaks.front().preview.toStdString();
    EXPECT_TRUE(clean.unread.empty());
    EXPECT_TRUE(clean.clean());

    // The export lacks one mask (taken out on purpose); the audited project still has it. Nothing reads the
    // text, yet the box shows it.
    Project missingOne = project_;
    const Overlay removed = missingOne.overlays[1];
    missingOne.overlays.erase(missingOne.overlays.begin() + 1);
    const SecretShield::AuditReport leaking =
        audit(exported(missingOne, QStringLiteral("missing.mp4")), BlindRecognizers());
    EXPECT_FALSE(leaking.clean());
    ASSERT_EQ(leaking.leaks.size(), 3u); // at each of the three times, that mask and no other
    for (const SecretShield::Leak& leak : leaking.leaks) {
        EXPECT_EQ(leak.overlayID, removed.id);
        EXPECT_EQ(leak.fingerprint, removed.redaction->fingerprint);
        EXPECT_EQ(leak.evidence, SecretShield::Leak::Evidence::uncovered);
        EXPECT_FALSE(leak.preview.contains(secrets_[1].text));
    }

    // A mask as wide as only the first half of its secret leaves the rest legible.
    Project halfCovered = project_;
    for (RedactionKey& key : halfCovered.overlays[2].redaction->track) {
        QRectF box = key.rect.rect();
        box.setWidth(box.width() / 2);
        key.rect = CGRectCodable(box);
    }
    const SecretShield::AuditReport half = audit(exported(halfCovered, QStringLiteral("half.mp4")), BlindRecognizers());
    ASSERT_FALSE(half.leaks.empty());
    EXPECT_EQ(half.leaks.front().overlayID, project_.overlays[2].id);
}

INSTANTIATE_TEST_SUITE_P(Backgrounds, SecretAuditExportTest,
                         testing::Values(Look{"bigsur", 0.06, false}, Look{"peach", 0.15, false},
                                         Look{"midnight", 0.0, true}));

class SecretAuditUnreadTest : public SecretAuditExportTest {};

// Frames the audit did not read are never clean: recognition failed, or the export ends before a time asked for.
TEST_P(SecretAuditUnreadTest, AFrameNotReadIsNotClean)
{
    const QString masked = exported(project_, QStringLiteral("masked.mp4"));
    const SecretShield::AuditReport failed = audit(masked, BlindRecognizers(true));
    EXPECT_TRUE(failed.leaks.empty());
    EXPECT_EQ(failed.unread, (std::vector<double>{0.05, 0.75, 1.35}));
    EXPECT_FALSE(failed.clean());

    Project shorter = project_;
    shorter.clips = {recordingClip(0, 1.0)};
    const SecretShield::AuditReport cut = audit(exported(shorter, QStringLiteral("short.mp4")), BlindRecognizers());
    EXPECT_EQ(cut.unread, (std::vector<double>{1.35}));
    EXPECT_FALSE(cut.clean());

    // Without the unmasked frames nothing shows whether a mask hides its secret.
    const Result<SecretShield::AuditReport> blind =
        SecretShield::audit(project_, {0.75}, 480, {},
                            SecretShield::AuditFrames{SecretShield::movieFrames(masked), {}, {}}, BlindRecognizers());
    ASSERT_TRUE(blind);
    EXPECT_FALSE(blind.value().clean());
}

INSTANTIATE_TEST_SUITE_P(Plain, SecretAuditUnreadTest, testing::Values(Look{"bigsur", 0.06, false}));

} // namespace
} // namespace vorlen
