#include "Export/Handoff/NLEExporter.h"

#include "Base/JSONValue.h"
#include "Export/ExporterFixtures.h"
#include "Platform/Media/MediaProbe.h"
#include "Platform/MediaFixtures.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vorlen {
namespace {

using fixtures::ExportDemo;

QByteArray handoffBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

Overlay handoffMask(RedactionStatus status)
{
    Overlay overlay(Overlay::Kind::blur, 0, 1, QRectF(0, 0, 1, 1));
    Redaction redaction(SecretKind::apiKey, QStringLiteral("sk-…"), QStringLiteral("f"), 0.5, 1.5,
                        {RedactionKey{0.5, CGRectCodable(0.1, 0.1, 0.3, 0.2)}});
    redaction.status = status;
    overlay.redaction = redaction;
    return overlay;
}

class HandoffMediaTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ExportDemo::shared().isValid());
        project_ = ExportDemo::shared().project();
    }

    Result<NLEResult> run(const NLEOptions& options = {}, const std::vector<TimeRange>& speech = {})
    {
        NLEExporter exporter(project_, ExportDemo::shared().bundle(), options);
        return exporter.run(work_.filePath(QStringLiteral("Hand-off")), {}, speech);
    }

    // A 3.5 s mono music file at 44.1 kHz, played by an extra audio track from `start`.
    QUuid addMusic(double start, bool loop)
    {
        const QString path = work_.filePath(QStringLiteral("Bed.wav"));
        fixtures::MovieSpec spec;
        spec.video.reset();
        spec.audio = fixtures::AudioSpec{44100, 1, 3.5, fixtures::AudioCodec::pcmS16};
        EXPECT_TRUE(fixtures::writeTestMovie(path, spec).has_value());
        MediaItem item(QStringLiteral("Bed.wav"), path, MediaItem::Kind::audio);
        project_.media.push_back(item);
        ExtraAudioTrack track;
        track.mediaID = item.id;
        track.start = start;
        track.loop = loop;
        track.volume = 0.5;
        project_.audio.extraTracks.push_back(track);
        return item.id;
    }

    QTemporaryDir work_;
    Project project_{QString()};
};

struct MaskStatusCase {
    const char* name;
    RedactionStatus status;
    bool isMasked;
};

class HandoffScreenMasks : public HandoffMediaTest, public testing::WithParamInterface<MaskStatusCase> {};

TEST_P(HandoffScreenMasks, LiveMasksAreBurntInAndRejectedOnesLeaveTheCopy)
{
    project_.overlays.push_back(handoffMask(GetParam().status));
    const Result<NLEResult> result = run();
    ASSERT_TRUE(result.has_value()) << result.error().message.toStdString();
    ASSERT_TRUE(result->media.screen.has_value());
    const NLEAsset& screen = *result->media.screen;
    const QString recording = QDir(ExportDemo::shared().bundle()).filePath(project_.recording->screenFile);
    const Result<MediaInfo> info = probeMedia(screen.path);
    ASSERT_TRUE(info.has_value());
    ASSERT_EQ(info->videoTracks.size(), 1u);
    const QString readme = QString::fromUtf8(handoffBytes(result->readme));
    if (GetParam().isMasked) {
        EXPECT_EQ(QFileInfo(screen.path).fileName(), QStringLiteral("screen.mov"));
        EXPECT_EQ(screen.name, QStringLiteral("Screen (Secret Shield masks applied)"));
        EXPECT_EQ(info->videoTracks[0].codecName, QStringLiteral("hevc"));
        EXPECT_TRUE(info->audioTracks.empty());
        EXPECT_NE(handoffBytes(screen.path), handoffBytes(recording));
        const QString row = QStringLiteral("Media/screen.mov \u2014 the recording with Secret Shield's masks burnt "
                                           "in (no secret reaches this\n") +
                            QString(22, QLatin1Char(' ')) + QStringLiteral("folder), cut, retimed and placed");
        EXPECT_TRUE(readme.contains(row)) << readme.toStdString();
    } else {
        EXPECT_EQ(screen.name, QStringLiteral("Screen (as recorded)"));
        EXPECT_EQ(handoffBytes(screen.path), handoffBytes(recording));
        EXPECT_TRUE(readme.contains(QStringLiteral("the recording exactly as captured")));
    }
    EXPECT_EQ(screen.size, QSizeF(ExportDemo::kWidth, ExportDemo::kHeight));
    EXPECT_FALSE(screen.hasAudio);
}

INSTANTIATE_TEST_SUITE_P(Rows, HandoffScreenMasks,
                         testing::Values(MaskStatusCase{"pending", RedactionStatus::pending, true},
                                         MaskStatusCase{"accepted", RedactionStatus::accepted, true},
                                         MaskStatusCase{"rejected", RedactionStatus::rejected, false}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(HandoffMediaTest, StemsKeepTheirSourceRateAndMusicLoopsOnTheTimeline)
{
    const QUuid music = addMusic(0.5, true);
    const Result<NLEResult> result = run();
    ASSERT_TRUE(result.has_value()) << result.error().message.toStdString();

    ASSERT_EQ(result->media.music.count(music), 1u);
    const NLEAsset& stem = result->media.music.at(music);
    EXPECT_EQ(QFileInfo(stem.path).fileName(), QStringLiteral("music-Bed.wav"));
    EXPECT_EQ(stem.name, QStringLiteral("Bed.wav"));
    EXPECT_EQ(stem.sampleRate, 44100);
    EXPECT_EQ(stem.audioChannels, 1);
    EXPECT_NEAR(stem.duration.seconds(), 3.5, 0.001);
    // Every stem is written at the rate of the file it comes from.
    const QDir bundle(ExportDemo::shared().bundle());
    for (const auto& [written, from] :
         {std::pair{stem.path, work_.filePath(QStringLiteral("Bed.wav"))},
          std::pair{result->media.mic->path, bundle.filePath(*project_.recording->microphoneFile)},
          std::pair{result->media.system->path, bundle.filePath(*project_.recording->systemAudioFile)}}) {
        const Result<MediaInfo> out = probeMedia(written);
        const Result<MediaInfo> in = probeMedia(from);
        ASSERT_TRUE(out.has_value() && in.has_value());
        EXPECT_EQ(out->audioTracks.at(0).codecName, QStringLiteral("pcm_s24le"));
        EXPECT_EQ(out->audioTracks.at(0).sampleRate, in->audioTracks.at(0).sampleRate) << written.toStdString();
    }
    EXPECT_EQ(result->media.all().back(), stem);

    // 2 s at 30 fps = 60 frames; the bed starts at frame 15 and lasts 105 frames, so one piece reaches the end.
    std::vector<NLEItem> pieces;
    for (const NLEItem& item : result->items) {
        if (item.role == NLEItem::Role::music) {
            pieces.push_back(item);
        }
    }
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0].start, 15);
    EXPECT_EQ(pieces[0].frames, 45);
    EXPECT_EQ(pieces[0].fadeOut, 30);
    EXPECT_EQ(pieces[0].volume, 0.5);
    const QString readme = QString::fromUtf8(handoffBytes(result->readme));
    EXPECT_TRUE(readme.contains(QStringLiteral("ducking): mic.wav, system.wav, music-Bed.wav\n")))
        << readme.toStdString();
}

TEST_F(HandoffMediaTest, DuckingDipsSystemAudioAndMusicInEveryTimeline)
{
    addMusic(0, false);
    project_.audio.ducking = true;
    project_.audio.duckDip = 0.6;
    project_.audio.duckRelease = 0.2;
    const Result<NLEResult> result = run({}, {TimeRange{0.8, 1.2}});
    ASSERT_TRUE(result.has_value()) << result.error().message.toStdString();
    ASSERT_TRUE(result->plan.duck.has_value());

    const NLEItem* music = nullptr;
    for (const NLEItem& item : result->items) {
        if (item.role == NLEItem::Role::system || item.role == NLEItem::Role::music) {
            EXPECT_FALSE(item.gain.empty()) << caseName(item.role).toStdString();
        } else {
            EXPECT_TRUE(item.gain.empty()) << caseName(item.role).toStdString();
        }
        if (item.role == NLEItem::Role::music) {
            music = &item;
        }
    }
    ASSERT_NE(music, nullptr);
    // One item of 60 frames: its ends and the four breakpoints 0.68, 0.8, 1.2 and 1.4 s (frames 20, 24, 36, 42).
    const std::vector<NLEGainPoint> expected{{0, 1.0}, {20, 1.0}, {24, 0.4}, {36, 0.4}, {42, 1.0}, {60, 1.0}};
    ASSERT_EQ(music->gain.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(music->gain[i].frame, expected[i].frame);
        EXPECT_NEAR(music->gain[i].factor, expected[i].factor, 1e-9);
    }

    const Result<JSONValue> otio = JSONValue::parse(handoffBytes(result->timelines.at(NLEFormat::otio)));
    ASSERT_TRUE(otio.has_value());
    const JSONValue& timeline = *otio;
    int duckedClips = 0;
    for (const JSONValue& track : *(*timeline[QStringLiteral("tracks")])[QStringLiteral("children")]->arrayValue()) {
        for (const JSONValue& child : *track[QStringLiteral("children")]->arrayValue()) {
            const JSONValue* metadata = child[QStringLiteral("metadata")];
            const JSONValue* vorlen = metadata ? (*metadata)[QStringLiteral("vorlen")] : nullptr;
            const JSONValue* gain = vorlen ? (*vorlen)[QStringLiteral("duckingGain")] : nullptr;
            if (gain && gain->arrayValue()) {
                ++duckedClips;
                if (*(*vorlen)[QStringLiteral("layer")]->stringValue() == QStringLiteral("music")) {
                    EXPECT_EQ(gain->arrayValue()->size(), expected.size());
                }
            }
        }
    }
    std::size_t duckedItems = 0;
    for (const NLEItem& item : result->items) {
        duckedItems += item.gain.empty() ? 0 : 1;
    }
    EXPECT_EQ(std::size_t(duckedClips), duckedItems);

    // FCPXML: the music clip's level falls to 20·log10(0.5 × 0.4) ≈ −13.98 dB.
    const QString fcpxml = QString::fromUtf8(handoffBytes(result->timelines.at(NLEFormat::fcpxml)));
    EXPECT_TRUE(fcpxml.contains(QStringLiteral("value=\"-13.98dB\""))) << fcpxml.toStdString();
    // XMEML: the same dip as a linear level of 0.2.
    const QString xmeml = QString::fromUtf8(handoffBytes(result->timelines.at(NLEFormat::xmeml)));
    EXPECT_TRUE(xmeml.contains(QStringLiteral("<value>0.2</value>"))) << xmeml.toStdString();
}

TEST_F(HandoffMediaTest, EstimatedBytesAreNearWhatIsWritten)
{
    NLEOptions options;
    options.cursorLayer = false;
    options.cameraLayer = false;
    const double estimate = options.estimatedBytes(project_, 2.0);
    const Result<NLEResult> result = run(options);
    ASSERT_TRUE(result.has_value()) << result.error().message.toStdString();
    qint64 written = 0;
    QDirIterator it(result->media.folder, QDir::Files);
    while (it.hasNext()) {
        written += QFileInfo(it.next()).size();
    }
    ASSERT_GT(written, 0);
    EXPECT_GT(estimate, double(written) / 3) << estimate << " against " << written;
    EXPECT_LT(estimate, double(written) * 3) << estimate << " against " << written;
}

} // namespace
} // namespace vorlen
