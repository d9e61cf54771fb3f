#include "Agent/Framework/AgentToolbox.h"

#include "Agent/Context/HeadlessAgentHost.h"
#include "Agent/Tools/DemoBundle.h"
#include "Agent/Tools/RunTool.h"
#include "Core/Bundle/ProjectBundle.h"
#include "Export/Exporter.h"
#include "Services/Shield/ScreenFixtures.h"
#include "Services/Shield/ScreenMovie.h"
#include "Services/Shield/SecretDetector.h"
#include "Services/Shield/SecretShield.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>

namespace vorlen {
namespace {

using fixtures::flagAt;
using fixtures::memberAt;
using fixtures::numberAt;
using fixtures::text;

// Text small enough, and padding wide enough, that the render shows the screen's text at some 5 pixels: it reads
// at the recording's scale and no more in the render.
constexpr int kSmallText = 9;
constexpr double kSmallPadding = 0.25;

// The demo with its screen recording replaced by 2 s of a terminal holding four secrets, each masked (accepted)
// from the box it was drawn in.
class PrivacyToolsTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fixtures::outputDemo().isValid());
        bundle_ = fixtures::outputDemo().copyInto(root_, QStringLiteral("Shield.vorlen"));
        const ScreenFixture screen = drawScreen(terminalScreen(), 16, ScreenTheme::dark, QSize(960, 540));
        ASSERT_TRUE(writeScreenMovie(QDir(bundle_).filePath(QStringLiteral("terminal.mp4")), 20, 10,
                                     [&](int) { return screen.image; }));
        fixtures::changeProject(bundle_, [&](Project& project) {
            project.recording->screenFile = QStringLiteral("terminal.mp4");
            project.recording->pixelWidth = 960;
            project.recording->pixelHeight = 540;
            project.recording->duration = 2;
            project.clips = {Clip(0, 2, RecordingSource{})};
            project.background.padding = 0.1;
            project.captions.show = false;
            for (const PlantedSecret& secret : screen.secrets) {
                Redaction redaction(
                    SecretKind::apiKey, SecretDetector::mask(secret.text, SecretKind::apiKey),
                    SecretDetector::fingerprint(secret.text), 0, 2,
                    {RedactionKey{0, CGRectCodable(secret.box.adjusted(-0.004, -0.008, 0.004, 0.008))}});
                redaction.status = RedactionStatus::accepted;
                project.overlays.push_back(SecretShield::overlay(redaction, project));
            }
        });
        project_ = fixtures::loadProject(bundle_);
        events_ = ProjectBundle::loadEvents(project_, bundle_).value_or(RecordingEvents{});
    }

    // The project exported as it is, or without its mask number `without`.
    QString exported(std::optional<size_t> without) const
    {
        Project project = project_;
        if (without) {
            project.overlays.erase(project.overlays.begin() + static_cast<std::ptrdiff_t>(*without));
        }
        const QString path = root_.filePath(without ? QStringLiteral("leaky.mp4") : QStringLiteral("masked.mp4"));
        ExportOptions options;
        options.format = ExportFormat::mp4H264;
        options.quality = ExportQuality::best;
        Exporter exporter(project, bundle_, events_, options);
        const Result<void> written = exporter.run(path, {}, {});
        EXPECT_TRUE(written) << written.error().message.toStdString();
        return path;
    }

    JSONValue audit(JSONValue::Object arguments) const
    {
        arguments[QStringLiteral("project")] = bundle_;
        const AgentResult<ToolOutput> answer =
            fixtures::runTool(QStringLiteral("audit_redactions"), JSONValue(std::move(arguments)));
        EXPECT_TRUE(answer) << text(answer ? QString() : answer.error().description());
        return answer ? answer.value().json : JSONValue();
    }

    QTemporaryDir root_;
    QString bundle_;
    Project project_{QStringLiteral("Shield")};
    RecordingEvents events_;
};

// The audit reads an exported movie: with every mask the export is clean; with one taken out, that mask's secret
// reads and is reported, named by its overlay, though the preview never shows the secret.
TEST_F(PrivacyToolsTest, TheAuditOfAnExportReportsTheMaskItLacks)
{
    ASSERT_EQ(project_.overlays.size(), 4u);
    const JSONValue clean = audit({{QStringLiteral("file"), exported(std::nullopt)}});
    EXPECT_TRUE(flagAt(clean, "clean")) << clean.compact().constData();
    ASSERT_NE(memberAt(clean, "unreadTimes").arrayValue(), nullptr) << clean.compact().constData();
    EXPECT_TRUE(memberAt(clean, "unreadTimes").arrayValue()->empty());

    const JSONValue leaky = audit({{QStringLiteral("file"), exported(2)}});
    EXPECT_FALSE(flagAt(leaky, "clean")) << leaky.compact().constData();
    const JSONValue::Array* leaks = memberAt(leaky, "leaks").arrayValue();
    ASSERT_NE(leaks, nullptr);
    ASSERT_FALSE(leaks->empty()) << leaky.compact().constData();
    // Every leak that names a mask names the one left out, and every leak is a secret that was read.
    const QString missing = project_.overlays[2].id.toString(QUuid::WithoutBraces).toLower();
    std::set<double> times;
    for (const JSONValue& leak : *leaks) {
        EXPECT_FALSE(fixtures::stringAt(leak, "preview").isEmpty()) << leak.compact().constData();
        if (leak["overlayId"]) {
            EXPECT_EQ(fixtures::stringAt(leak, "overlayId").toLower(), missing) << leak.compact().constData();
            times.insert(numberAt(leak, "time"));
        }
    }
    EXPECT_FALSE(times.empty()) << leaky.compact().constData();
    EXPECT_FALSE(leaky.compact().contains("sk-ant-api03-Zx8Qw2Lm9Rt4Yp7Ks3Vb6Nd1Hg5Jf0Cu"));

    const AgentResult<ToolOutput> nowhere = fixtures::runTool(
        QStringLiteral("audit_redactions"),
        JSONValue::object({{"project", bundle_}, {"file", root_.filePath(QStringLiteral("none.mp4"))}}));
    EXPECT_FALSE(nowhere);
}

// The render audit reads what a mask leaves open at the recording's own scale: styled padding shrinks the screen in
// the render, small text then reads there no more, yet a person reads it. With the Google key's mask taken out of a
// small-font recording, the audit of the render is not clean and names that key, never the ones still masked.
TEST_F(PrivacyToolsTest, TheRenderAuditReadsSmallTextAtTheRecordingsScale)
{
    const QString google = QStringLiteral("AIzaYUxHhDudNAiwq4DNRM-B3XVvrbl9GSOFf2I");
    const ScreenFixture screen =
        drawScreen({{QStringLiteral("$ cat settings.toml"), {}, {}},
                    {QStringLiteral("maps_key = "), google, {}},
                    {QStringLiteral("token: "), QStringLiteral("ghp_oQP2fqAEh8pOwFAuMLjPgEPq4z7iIvkS268w"), {}}},
                   kSmallText, ScreenTheme::dark, QSize(960, 540));
    ASSERT_TRUE(writeScreenMovie(QDir(bundle_).filePath(QStringLiteral("small.mp4")), 20, 10,
                                 [&](int) { return screen.image; }));
    fixtures::changeProject(bundle_, [&](Project& project) {
        project.recording->screenFile = QStringLiteral("small.mp4");
        project.background.padding = kSmallPadding;
        project.overlays.clear();
        for (const PlantedSecret& secret : screen.secrets) {
            if (secret.text == google) {
                continue;
            }
            Redaction redaction(SecretKind::apiKey, SecretDetector::mask(secret.text, SecretKind::apiKey),
                                SecretDetector::fingerprint(secret.text), 0, 2,
                                {RedactionKey{0, CGRectCodable(secret.box.adjusted(-0.004, -0.008, 0.004, 0.008))}});
            redaction.status = RedactionStatus::accepted;
            project.overlays.push_back(SecretShield::overlay(redaction, project));
        }
    });
    const JSONValue leaky = audit({});
    EXPECT_FALSE(flagAt(leaky, "clean")) << leaky.compact().constData();
    const JSONValue::Array* leaks = memberAt(leaky, "leaks").arrayValue();
    ASSERT_NE(leaks, nullptr) << leaky.compact().constData();
    ASSERT_FALSE(leaks->empty()) << leaky.compact().constData();
    for (const JSONValue& leak : *leaks) {
        // Its preview starts as the key does; at this size an "I" may read as an "l".
        EXPECT_EQ(fixtures::stringAt(leak, "preview").left(4).replace(u'l', u'I'), google.left(4))
            << leak.compact().constData();
        EXPECT_FALSE(leak["overlayId"]) << leak.compact().constData();
    }
    EXPECT_FALSE(leaky.compact().contains(google.toUtf8()));
}

// Without reading the output the audit never says clean.
TEST_F(PrivacyToolsTest, AnAuditThatReadsNothingIsNotClean)
{
    const JSONValue unverified = audit({{QStringLiteral("verify"), false}});
    EXPECT_FALSE(flagAt(unverified, "clean")) << unverified.compact().constData();
    EXPECT_EQ(numberAt(unverified, "accepted"), 4);
}

} // namespace
} // namespace vorlen
