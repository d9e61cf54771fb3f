/*
 * Writes small movies and sound files from a specification, probes them with probeMedia and
 * compares the reported tracks with what went in. A fixture owns the temporary folder and the
 * writing helper; a table-driven suite built on it covers rotation, frame rate, colour tags and
 * alpha. The other tests deal with input that must be refused, where the exact sentence for the
 * user matters, and with the restricted set of containers allowed for recordings. Helpers that
 * return a value report problems with EXPECT, so a failed fixture shows up first and the probe
 * fails after it.
 */
#include "Platform/Media/MediaProbe.h"

#include "Platform/MediaFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

#include <sys/stat.h>

namespace vorlen {
namespace {

using namespace fixtures;

// GoogleTest builds a new fixture object for each test, so each one starts with an empty folder of
// its own and file names can be reused between tests.
class MediaProbeTest : public testing::Test {
protected:
    // Returns the path even if writing failed, because ASSERT macros work only in functions
    // returning void. The recorded failure carries the writer's message and detail; the error is
    // read only in the failed case, as a successful result has none.
    QString write(const QString& name, const MovieSpec& spec)
    {
        const QString path = folder_.filePath(name);
        const Result<void> written = writeTestMovie(path, spec);
        EXPECT_TRUE(written.has_value()) << (written ? ""
                                                     : written.error().message.toStdString() + " " +
                                                           written.error().detail.toStdString());
        return path;
    }

    QTemporaryDir folder_;
};

// Checks both kinds of track in one file. The picture track is compared exactly or nearly so,
// while the AAC sound gets 0.05 s of room: it is stored in frames of 1024 samples, about 23 ms at
// 44100 Hz, so its length need not be exactly one second.
TEST_F(MediaProbeTest, ReportsTheTracksOfAMovieWithSound)
{
    VideoSpec video;
    // Thirty frames at the 30 fps expected below make one second, the same length as the sound.
    video.frameCount = 30;
    AudioSpec audio;
    audio.sampleRate = 44100;
    audio.channels = 2;
    audio.durationSeconds = 1.0;
    const QString path = write(QStringLiteral("talk.mov"), MovieSpec{video, audio});

    const Result<MediaInfo> info = probeMedia(path);
    ASSERT_TRUE(info.has_value()) << info.error().message.toStdString();
    EXPECT_NEAR(info->durationSeconds, 1.0, 0.05);
    ASSERT_EQ(info->videoTracks.size(), 1u);
    const VideoTrackInfo& track = info->videoTracks[0];
    EXPECT_EQ(track.codedWidth, 160);
    EXPECT_EQ(track.codedHeight, 90);
    EXPECT_DOUBLE_EQ(track.naturalWidth, 160);
    EXPECT_DOUBLE_EQ(track.naturalHeight, 90);
    EXPECT_EQ(track.rotationDegrees, 0);
    EXPECT_DOUBLE_EQ(track.nominalFrameRate, 30);
    EXPECT_DOUBLE_EQ(track.averageFrameRate, 30);
    EXPECT_NEAR(track.durationSeconds, 1.0, 1e-6);
    EXPECT_EQ(track.codecName, QStringLiteral("h264"));
    EXPECT_EQ(track.pixelFormat, QStringLiteral("yuv420p"));
    // The specification sets no colours here, so these four values pin down how a test movie is
    // tagged by default: BT.709 throughout, in limited range.
    EXPECT_EQ(track.colorPrimaries, QStringLiteral("bt709"));
    EXPECT_EQ(track.colorTransfer, QStringLiteral("bt709"));
    EXPECT_EQ(track.colorMatrix, QStringLiteral("bt709"));
    EXPECT_EQ(track.colorRange, QStringLiteral("tv"));
    EXPECT_FALSE(track.hasAlpha);

    ASSERT_EQ(info->audioTracks.size(), 1u);
    const AudioTrackInfo& sound = info->audioTracks[0];
    EXPECT_EQ(sound.sampleRate, 44100);
    EXPECT_EQ(sound.channels, 2);
    EXPECT_EQ(sound.codecName, QStringLiteral("aac"));
    EXPECT_NEAR(sound.durationSeconds, 1.0, 0.05);
}

// One row: the movie to write and what the probe must say about it. The coded size has no columns
// because it is taken from the specification itself; the natural size has its own, since a
// rotation can change it.
struct VideoProbeCase {
    const char* name;
    const char* fileName;
    VideoSpec video;
    double naturalWidth;
    double naturalHeight;
    int rotationDegrees;
    double nominalFrameRate;
    const char* codecName;
    const char* pixelFormat;
    bool hasAlpha;
    const char* colorMatrix;
    const char* colorRange;
};

void PrintTo(const VideoProbeCase& row, std::ostream* out)
{
    *out << row.name;
}

// Starts from a short movie of 6 frames and lets the caller's lambda change it, so a table row
// names only what is special about it. The change runs last and could therefore override the frame
// count too.
VideoSpec videoSpec(auto change)
{
    VideoSpec spec;
    spec.frameCount = 6;
    change(spec);
    return spec;
}

// Uses WithParamInterface rather than TestWithParam, which itself derives from testing::Test;
// together with MediaProbeTest that would bring in the base class twice.
class VideoProbeTest : public MediaProbeTest, public testing::WithParamInterface<VideoProbeCase> {};

TEST_P(VideoProbeTest, ReportsTheVideoTrack)
{
    const VideoProbeCase& row = GetParam();
    // With no sound specified, the probe must report an empty list of audio tracks, not a silent
    // one.
    const QString path = write(QString::fromUtf8(row.fileName), MovieSpec{row.video, std::nullopt});
    const Result<MediaInfo> info = probeMedia(path);
    ASSERT_TRUE(info.has_value()) << info.error().message.toStdString();
    ASSERT_EQ(info->videoTracks.size(), 1u);
    EXPECT_TRUE(info->audioTracks.empty());
    const VideoTrackInfo& track = info->videoTracks[0];
    // The coded size must equal the specified one whatever the rotation: a portrait movie stays
    // 160 × 90 as stored and becomes 90 × 160 only in its natural size.
    EXPECT_EQ(track.codedWidth, row.video.width);
    EXPECT_EQ(track.codedHeight, row.video.height);
    EXPECT_DOUBLE_EQ(track.naturalWidth, row.naturalWidth);
    EXPECT_DOUBLE_EQ(track.naturalHeight, row.naturalHeight);
    EXPECT_EQ(track.rotationDegrees, row.rotationDegrees);
    EXPECT_NEAR(track.nominalFrameRate, row.nominalFrameRate, 1e-9);
    EXPECT_EQ(track.codecName, QString::fromUtf8(row.codecName));
    EXPECT_EQ(track.pixelFormat, QString::fromUtf8(row.pixelFormat));
    EXPECT_EQ(track.hasAlpha, row.hasAlpha);
    EXPECT_EQ(track.colorMatrix, QString::fromUtf8(row.colorMatrix));
    EXPECT_EQ(track.colorRange, QString::fromUtf8(row.colorRange));
}

// Missing tags must come back as empty strings instead of a guess, as the untagged row shows. PNG
// reports its full range but no matrix, and full-range H.264 is recognised by its own pixel format
// yuvj420p. The three rows with alpha cover planar YUV, RGBA and ARGB.
INSTANTIATE_TEST_SUITE_P(
    Rows, VideoProbeTest,
    testing::Values(
        // A quarter turn swaps the shown width and height; a half turn does not.
        VideoProbeCase{"quarterTurn", "portrait.mov", videoSpec([](VideoSpec& s) { s.rotationDegrees = 90; }), 90, 160,
                       90, 30, "h264", "yuv420p", false, "bt709", "tv"},
        VideoProbeCase{"halfTurn", "upside.mov", videoSpec([](VideoSpec& s) { s.rotationDegrees = 180; }), 160, 90, 180,
                       30, "h264", "yuv420p", false, "bt709", "tv"},
        VideoProbeCase{"threeQuarterTurn", "portrait270.mp4", videoSpec([](VideoSpec& s) { s.rotationDegrees = 270; }),
                       90, 160, 270, 30, "h264", "yuv420p", false, "bt709", "tv"},
        VideoProbeCase{"ntscRate", "ntsc.mov", videoSpec([](VideoSpec& s) {
                           // The rate is kept as a fraction, 30000 / 1001 or about 29.97. The test
                           // compares it within 1e-9, so a rate rounded to 29.97 would fail.
                           s.frameRateNumerator = 30000;
                           s.frameRateDenominator = 1001;
                       }),
                       160, 90, 0, 30000.0 / 1001.0, "h264", "yuv420p", false, "bt709", "tv"},
        VideoProbeCase{"untagged", "plain.mp4", videoSpec([](VideoSpec& s) { s.colors = ColorTagging::untagged; }), 160,
                       90, 0, 30, "h264", "yuv420p", false, "", ""},
        VideoProbeCase{"fullRange", "full.mov", videoSpec([](VideoSpec& s) { s.colors = ColorTagging::bt709Full; }),
                       160, 90, 0, 30, "h264", "yuvj420p", false, "bt709", "pc"},
        VideoProbeCase{"prores4444", "alpha.mov", videoSpec([](VideoSpec& s) { s.codec = VideoCodec::prores4444; }),
                       160, 90, 0, 30, "prores", "yuva444p12le", true, "bt709", "tv"},
        VideoProbeCase{"png", "png.mov", videoSpec([](VideoSpec& s) { s.codec = VideoCodec::png; }), 160, 90, 0, 30,
                       "png", "rgba", true, "", "pc"},
        VideoProbeCase{"qtrle", "animation.mov", videoSpec([](VideoSpec& s) { s.codec = VideoCodec::qtrle; }), 160, 90,
                       0, 30, "qtrle", "argb", true, "", ""}),
    [](const auto& row) { return std::string(row.param.name); });

// Uncompressed sound has no codec frames to fill up, so its length is held to 1 ms where the AAC
// test needs 50. Rate and channel count are left at the specification's defaults, 48000 Hz and
// mono.
TEST_F(MediaProbeTest, ReportsAnAudioFileWithoutVideo)
{
    AudioSpec audio;
    audio.codec = AudioCodec::pcmS16;
    audio.durationSeconds = 1.5;
    const QString path = write(QStringLiteral("voice.wav"), MovieSpec{std::nullopt, audio});

    const Result<MediaInfo> info = probeMedia(path);
    ASSERT_TRUE(info.has_value()) << info.error().message.toStdString();
    EXPECT_TRUE(info->videoTracks.empty());
    ASSERT_EQ(info->audioTracks.size(), 1u);
    EXPECT_EQ(info->audioTracks[0].codecName, QStringLiteral("pcm_s16le"));
    EXPECT_EQ(info->audioTracks[0].sampleRate, 48000);
    EXPECT_EQ(info->audioTracks[0].channels, 1);
    EXPECT_NEAR(info->audioTracks[0].durationSeconds, 1.5, 1e-3);
    EXPECT_NEAR(info->durationSeconds, 1.5, 1e-3);
}

// Each kind of unusable input needs its own sentence, and those sentences name the file without
// its folder. The error codes separate a file that is absent (notFound) from one that is there but
// holds no media.
TEST_F(MediaProbeTest, FailuresNameTheFile)
{
    const QString missing = folder_.filePath(QStringLiteral("missing.mov"));
    const Result<MediaInfo> notThere = probeMedia(missing);
    ASSERT_FALSE(notThere.has_value());
    EXPECT_EQ(notThere.error().code, Error::Code::notFound);
    EXPECT_EQ(notThere.error().message,
              QStringLiteral("The file “missing.mov” could not be opened: it does not exist."));

    const QString text = folder_.filePath(QStringLiteral("notes.mov"));
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The name ends in .mov but the content is plain text, so the answer has to come from the
    // content.
    file.write("These are not the frames you are looking for.\n");
    // Closing writes out the buffered text, so the probe meets the sentence and not an empty file.
    file.close();
    const Result<MediaInfo> notMedia = probeMedia(text);
    ASSERT_FALSE(notMedia.has_value());
    EXPECT_EQ(notMedia.error().code, Error::Code::media);
    EXPECT_EQ(
        notMedia.error().message,
        QStringLiteral("The file “notes.mov” could not be opened: it is not a movie or audio file that can be read."));
    EXPECT_FALSE(notMedia.error().detail.isEmpty());

    const Result<MediaInfo> folder = probeMedia(folder_.path());
    ASSERT_FALSE(folder.has_value());
    // Compares the end of the message only, because the temporary folder's name is different on
    // each run.
    EXPECT_TRUE(folder.error().message.endsWith(QStringLiteral("could not be opened: it is a folder.")));

    // Reading a pipe nobody writes to would never return.
    const QString pipe = folder_.filePath(QStringLiteral("pipe.mov"));
    // The mode gives the owner read and write access, so the refusal comes from the file being a
    // pipe and not from its permissions. encodeName turns the Qt string into the bytes the file
    // system uses.
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const Result<MediaInfo> fifo = probeMedia(pipe);
    ASSERT_FALSE(fifo.has_value());
    EXPECT_EQ(fifo.error().message,
              QStringLiteral("The file “pipe.mov” could not be opened: it is not a regular file."));
}

TEST_F(MediaProbeTest, ATruncatedMovieIsNotReadable)
{
    // MP4 writes its index at the end, so the first half of the file has none.
    const QString whole = write(QStringLiteral("whole.mp4"), MovieSpec{});
    QFile source(whole);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    // The whole movie is read into memory and half of it is written under a new name. The result
    // still begins like an MP4 file, which makes it a harder case than the text file, yet the user
    // gets the same sentence.
    const QByteArray bytes = source.readAll();
    const QString cut = folder_.filePath(QStringLiteral("cut.mp4"));
    QFile target(cut);
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.write(bytes.left(bytes.size() / 2));
    target.close();

    const Result<MediaInfo> info = probeMedia(cut);
    ASSERT_FALSE(info.has_value());
    EXPECT_EQ(
        info.error().message,
        QStringLiteral("The file “cut.mp4” could not be opened: it is not a movie or audio file that can be read."));
}

TEST_F(MediaProbeTest, ANameThatLooksLikeAProtocolIsAFileName)
{
    // FFmpeg would read "concat:talk.mov" as a list of files to join; here it is a file in the current folder.
    write(QStringLiteral("concat:talk.mov"), MovieSpec{});
    // The current folder belongs to the whole process. It is put back straight after the probe and
    // before the first ASSERT, which would otherwise leave the test early and let later tests run
    // in a folder that has been deleted.
    const QString previous = QDir::currentPath();
    QDir::setCurrent(folder_.path());
    // The bare relative name is the point of the test: an absolute path begins with a slash and
    // could not be mistaken for a protocol.
    const Result<MediaInfo> info = probeMedia(QStringLiteral("concat:talk.mov"));
    QDir::setCurrent(previous);
    ASSERT_TRUE(info.has_value()) << info.error().message.toStdString() << " " << info.error().detail.toStdString();
    EXPECT_EQ(info->videoTracks.size(), 1u);
}

// Recordings open only as the containers we write or import; a playlist dressed as a movie would otherwise lead
// the demuxer to other files.
TEST_F(MediaProbeTest, RecordingFormatsOpenOnlyMovieContainers)
{
    // Also serves as the target of the concat list and the playlist below. Since it exists and is
    // a valid movie, their refusal cannot be due to a missing file.
    const QString other = write(QStringLiteral("other.mov"), MovieSpec{});
    // The QFile closes when the lambda returns, so the text is on disk before a row is probed. The
    // list and the playlist both get movie extensions, so a check of the name alone would let them
    // in.
    const auto textFile = [&](const QString& name, const QByteArray& text) {
        const QString path = folder_.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return path;
    };
    // Starts from the default movie, removes its picture track and adds default sound, to be used
    // for both the M4A and the WAV row.
    MovieSpec audioOnly;
    audioOnly.video.reset();
    audioOnly.audio = AudioSpec{};
    struct FormatCase {
        const char* name;
        QString path;
        bool opens;
    };
    // MPEG-TS and WAV are real media that fall outside the recording containers, so a refusal here
    // does not mean the content is broken. The check after the loop picks the concat list by its
    // position, 6, so a row added before it means changing that index.
    const FormatCase rows[] = {
        {"mov", other, true},
        {"mp4", write(QStringLiteral("talk.mp4"), MovieSpec{}), true},
        {"matroska", write(QStringLiteral("talk.mkv"), MovieSpec{}), true},
        {"m4a", write(QStringLiteral("voice.m4a"), audioOnly), true},
        {"mpegts", write(QStringLiteral("talk.ts"), MovieSpec{}), false},
        {"wav", write(QStringLiteral("voice.wav"), audioOnly), false},
        {"concatList", textFile(QStringLiteral("list.mp4"), "ffconcat version 1.0\nfile 'other.mov'\n"), false},
        {"hlsPlaylist",
         textFile(QStringLiteral("live.mov"),
                  "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\nother.mov\n#EXT-X-ENDLIST\n"),
         false},
    };
    for (const FormatCase& row : rows) {
        SCOPED_TRACE(row.name);
        const Result<MediaInfo> info = probeMedia(row.path, MediaFormats::recordings);
        // An EXPECT, so one wrong row does not hide the others; SCOPED_TRACE adds the row's name.
        // The condition below looks at the result again because error() may be read only if the
        // probe did fail.
        EXPECT_EQ(info.has_value(), row.opens);
        if (!row.opens && !info) {
            EXPECT_EQ(info.error().message, QStringLiteral("The file “%1” could not be opened: it is not a MOV, MP4, "
                                                           "Matroska or WebM movie.")
                                                .arg(QFileInfo(row.path).fileName()));
        }
    }
    // Without the restriction the same concat list opens, reading the movie it names.
    EXPECT_TRUE(probeMedia(rows[6].path).has_value());
}

} // namespace
} // namespace vorlen
