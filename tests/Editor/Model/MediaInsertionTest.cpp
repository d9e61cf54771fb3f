#include "Core/Bundle/ProjectBundle.h"
#include "Core/Settings/Prefs.h"
#include "Core/SourceMovies.h"
#include "Editor/Model/EditorFixtures.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

namespace vorlen {
namespace {

using editor_fixtures::EditorHarness;
using editor_fixtures::recordedProject;

// Writes `bytes` to `name` in the test's folder (outside the bundle) and returns its path.
QString insertionSource(EditorHarness& harness, const QString& name, const QByteArray& bytes = "media")
{
    const QString folder = harness.folder.filePath(QStringLiteral("outside"));
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

// A small PNG file's bytes in `color`.
QByteArray pictureBytes(const QColor& color)
{
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

// Movies and sounds measure as the number in their name ("Talk 10.mp4" lasts 10 s).
void measureByName(EditorHarness& harness)
{
    harness.mediaDuration = [](const QString& path) {
        return QFileInfo(path).completeBaseName().section(QLatin1Char(' '), -1).toDouble();
    };
}

void insertAndWait(EditorHarness& harness, const QString& path, double at)
{
    bool done = false;
    harness.model->media().insert(path, at, [&done] { done = true; });
    ASSERT_TRUE(editor_fixtures::waitUntil([&done] { return done; }));
}

std::vector<std::pair<double, double>> insertionLayout(const Project& project)
{
    std::vector<std::pair<double, double>> layout;
    for (const PlacedClip& placed : project.placedClips()) {
        layout.emplace_back(placed.start, placed.end);
    }
    return layout;
}

TEST(EditorInsertMediaTest, AMovieIsSplicedInAndLaterItemsMove)
{
    Project project = recordedProject(20);
    project.zooms = {ZoomSegment(8, 9, 2, FollowCursorFocus{})};
    EditorHarness harness(project);
    measureByName(harness);
    EditorModel& model = harness.open();
    insertAndWait(harness, insertionSource(harness, QStringLiteral("Talk 10.mp4")), 5);

    using Layout = std::vector<std::pair<double, double>>;
    EXPECT_EQ(insertionLayout(model.project()), (Layout{{0, 5}, {5, 15}, {15, 30}}));
    const Clip& movie = model.project().clips[1];
    ASSERT_EQ(model.project().media.size(), 1u);
    const MediaItem& item = model.project().media[0];
    EXPECT_EQ(movie.source, ClipSource(MediaSource{item.id}));
    EXPECT_EQ(item.name, QStringLiteral("Talk 10"));
    EXPECT_EQ(item.path, QStringLiteral("media/Talk 10.mp4"));
    EXPECT_EQ(item.kind, MediaItem::Kind::video);
    EXPECT_EQ(item.folder, QStringLiteral("Imported"));
    EXPECT_TRUE(QFileInfo::exists(QDir(harness.bundle).filePath(QStringLiteral("media/Talk 10.mp4"))));
    EXPECT_DOUBLE_EQ(model.project().zooms[0].start, 18);
    EXPECT_EQ(model.statusMessage(), QStringLiteral("Inserted “Talk 10”"));
    EXPECT_DOUBLE_EQ(model.currentTime(), 0);

    // Media and clip are one step.
    EXPECT_EQ(model.history().undoCount(), 1u);
    model.undo();
    EXPECT_TRUE(model.project().media.empty());
    EXPECT_EQ(model.project().clips.size(), 1u);
}

TEST(EditorInsertMediaTest, AMovieAtTheEndOrOnABoundaryGoesBetweenClips)
{
    Project project = recordedProject(20);
    project.clips = {Clip(0, 8, RecordingSource{}), Clip(8, 20, RecordingSource{})};
    EditorHarness harness(project);
    measureByName(harness);
    EditorModel& model = harness.open();
    insertAndWait(harness, insertionSource(harness, QStringLiteral("End 2.mov")), 20);
    insertAndWait(harness, insertionSource(harness, QStringLiteral("Edge 3.mov")), 8);

    using Layout = std::vector<std::pair<double, double>>;
    EXPECT_EQ(insertionLayout(model.project()), (Layout{{0, 8}, {8, 11}, {11, 23}, {23, 25}}));
    EXPECT_EQ(mediaID(model.project().clips[1].source), model.project().media[1].id);
    EXPECT_EQ(mediaID(model.project().clips[3].source), model.project().media[0].id);
}

TEST(EditorInsertMediaTest, SeveralChosenFilesGoInOneAfterAnother)
{
    EditorHarness harness(recordedProject(20));
    measureByName(harness);
    EditorModel& model = harness.open();
    model.seek(5, true);
    harness.dialogs->files = QStringList{insertionSource(harness, QStringLiteral("First 1.mp4")),
                                         insertionSource(harness, QStringLiteral("Second 2.mp4"))};
    model.media().importToTimeline();
    ASSERT_TRUE(editor_fixtures::waitUntil(
        [&] { return model.project().clips.size() == 4 && model.media().pendingForTesting() == 0; }));
    harness.settle();
    // Both at 5 s, so the later file comes before the earlier one.
    using Layout = std::vector<std::pair<double, double>>;
    EXPECT_EQ(insertionLayout(model.project()), (Layout{{0, 5}, {5, 7}, {7, 8}, {8, 23}}));
    EXPECT_EQ(model.project().media[1].name, QStringLiteral("Second 2"));
    EXPECT_EQ(mediaID(model.project().clips[1].source), model.project().media[1].id);
    EXPECT_EQ(model.history().undoCount(), 2u);
}

TEST(EditorInsertMediaTest, APictureBecomesAnOverlayAndASoundATrack)
{
    EditorHarness harness(recordedProject(20));
    measureByName(harness);
    EditorModel& model = harness.open();
    insertAndWait(harness, insertionSource(harness, QStringLiteral("Chart.png"), pictureBytes(Qt::red)), 18);
    insertAndWait(harness, insertionSource(harness, QStringLiteral("Music 30.ogg")), 3);

    ASSERT_EQ(model.project().overlays.size(), 1u);
    const Overlay& picture = model.project().overlays[0];
    EXPECT_EQ(picture.kind, Overlay::Kind::image);
    EXPECT_DOUBLE_EQ(picture.start, 18);
    EXPECT_DOUBLE_EQ(picture.end, 20);
    EXPECT_EQ(picture.imagePath, QStringLiteral("media/Chart.png"));
    EXPECT_EQ(picture.rect.rect(), QRectF(0.25, 0.2, 0.5, 0.6));
    EXPECT_EQ(model.selection(), EditorSelection(OverlaySelection{picture.id}));
    EXPECT_DOUBLE_EQ(model.project().media[0].duration, 5);
    EXPECT_EQ(model.project().media[0].kind, MediaItem::Kind::image);

    ASSERT_EQ(model.project().audio.extraTracks.size(), 1u);
    const ExtraAudioTrack& track = model.project().audio.extraTracks[0];
    EXPECT_EQ(track.mediaID, model.project().media[1].id);
    EXPECT_DOUBLE_EQ(track.start, 3);
    EXPECT_DOUBLE_EQ(track.volume, 0.4);
    EXPECT_TRUE(track.loop);
    EXPECT_DOUBLE_EQ(model.project().media[1].duration, 30);
    EXPECT_DOUBLE_EQ(model.duration(), 20);
    EXPECT_EQ(model.statusMessage(), QStringLiteral("Added audio track “Music 30”"));
}

TEST(EditorInsertMediaTest, AnotherFileOfTheSameNameIsNotMistakenForTheFirst)
{
    EditorHarness harness(recordedProject(20));
    measureByName(harness);
    EditorModel& model = harness.open();
    const QString first = insertionSource(harness, QStringLiteral("Logo.png"), pictureBytes(Qt::red));
    insertAndWait(harness, first, 1);
    // The same bytes again reuse the copy; different bytes under the name get a name of their own.
    insertAndWait(harness, first, 2);
    QDir().mkpath(harness.folder.filePath(QStringLiteral("other")));
    const QString other = harness.folder.filePath(QStringLiteral("other/Logo.png"));
    QFile file(other);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pictureBytes(Qt::blue));
    file.close();
    insertAndWait(harness, other, 3);

    ASSERT_EQ(model.project().media.size(), 3u);
    EXPECT_EQ(model.project().media[0].path, QStringLiteral("media/Logo.png"));
    EXPECT_EQ(model.project().media[1].path, QStringLiteral("media/Logo.png"));
    EXPECT_EQ(model.project().media[2].path, QStringLiteral("media/Logo 2.png"));
    QFile copy(QDir(harness.bundle).filePath(QStringLiteral("media/Logo 2.png")));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), pictureBytes(Qt::blue));
}

TEST(EditorInsertMediaTest, ReferencedMediaStayWhereTheyAre)
{
    EditorHarness harness(recordedProject(20));
    measureByName(harness);
    ASSERT_TRUE(Prefs::set(Prefs::newProjectMedia, QStringLiteral("reference")).has_value());
    EditorModel& model = harness.open();
    const QString source = insertionSource(harness, QStringLiteral("Clip 4.mp4"));
    insertAndWait(harness, source, 0);
    ASSERT_EQ(model.project().media.size(), 1u);
    EXPECT_TRUE(model.project().media[0].isReference);
    EXPECT_EQ(model.project().media[0].path, QFileInfo(source).absoluteFilePath());
    EXPECT_FALSE(QFileInfo::exists(QDir(harness.bundle).filePath(QStringLiteral("media"))));
    EXPECT_DOUBLE_EQ(model.duration(), 24);
}

TEST(EditorInsertMediaTest, AFileThatCannotBeReadIsNamedAndNotAdded)
{
    EditorHarness harness(recordedProject(20));
    measureByName(harness);
    EditorModel& model = harness.open();
    insertAndWait(harness, harness.folder.filePath(QStringLiteral("Gone 5.mp4")), 2);
    EXPECT_EQ(model.project(), *model.projectWhenOpened());
    ASSERT_EQ(harness.dialogs->alerts.size(), 1u);
    EXPECT_TRUE(harness.dialogs->alerts[0].startsWith(QStringLiteral("Couldn't add the media | ")));
    EXPECT_TRUE(harness.dialogs->alerts[0].contains(QStringLiteral("Gone 5.mp4")));
}

struct RefusedMediaCase {
    const char* name;
    const char* fileName;
    QByteArray bytes;
    bool measuredByName; // the length comes from the name ("Still 0.mp4" lasts nothing), not from the decoders
    const char* why;
};

class EditorRefusedMediaTest : public testing::TestWithParam<RefusedMediaCase> {};

// What the "+" button offers goes through the decoders before it is copied: a file none of them opens, or one that
// lasts no time, is named in the alert with the reason, and neither the project nor its media folder changes.
TEST_P(EditorRefusedMediaTest, IsNamedWithTheReasonAndChangesNothing)
{
    const RefusedMediaCase& row = GetParam();
    EditorHarness harness(recordedProject(20));
    if (row.measuredByName) {
        measureByName(harness);
    }
    EditorModel& model = harness.open();
    model.seek(5, true);
    harness.dialogs->files = QStringList{insertionSource(harness, QString::fromUtf8(row.fileName), row.bytes)};
    model.media().importToTimeline();
    ASSERT_TRUE(editor_fixtures::waitUntil([&] { return !harness.dialogs->alerts.empty(); }));
    harness.settle();

    EXPECT_EQ(model.project(), *model.projectWhenOpened());
    EXPECT_EQ(model.history().undoCount(), 0u);
    EXPECT_FALSE(QFileInfo::exists(ProjectBundle::mediaFolderPath(harness.bundle)));
    ASSERT_EQ(harness.dialogs->alerts.size(), 1u);
    const QString alert = harness.dialogs->alerts[0];
    EXPECT_TRUE(alert.startsWith(QStringLiteral("Couldn't add the media | "))) << alert.toStdString();
    EXPECT_TRUE(alert.contains(QStringLiteral("“%1”").arg(QString::fromUtf8(row.fileName)))) << alert.toStdString();
    EXPECT_TRUE(alert.contains(QString::fromUtf8(row.why))) << alert.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Rows, EditorRefusedMediaTest,
    testing::Values(
        RefusedMediaCase{"textFile", "notes.txt", "Shopping list\n", false, "could not be opened"},
        RefusedMediaCase{"textNamedAsMovie", "Talk.mp4", "not really a movie", false, "could not be opened"},
        RefusedMediaCase{"textNamedAsSound", "Theme.ogg", "not really a sound", false, "could not be opened"},
        // Long enough for FFmpeg to take it for a movie of its characters.
        RefusedMediaCase{"longTextFile", "Minutes.txt",
                         QByteArray("A line of the minutes of the meeting\n").repeated(300), false,
                         "could not be opened"},
        RefusedMediaCase{"subtitles", "Words.srt", "1\n00:00:01,000 --> 00:00:02,000\nHello\n\n", false,
                         "could not be opened"},
        RefusedMediaCase{"textNamedAsPicture", "Chart.png", "not really a picture", false,
                         "isn't a picture that can be opened"},
        RefusedMediaCase{"noLength", "Still 0.mp4", "media", true, "has no length"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(EditorInsertMediaTest, ARealMovieIsMeasuredByTheDecoders)
{
    EditorHarness harness(recordedProject(20));
    EditorModel& model = harness.open();
    const QString folder = harness.folder.filePath(QStringLiteral("outside"));
    QDir().mkpath(folder);
    fixtures::MovieSpec spec;
    spec.video->frameCount = 15; // half a second at 30 frames a second
    insertAndWait(harness, writeMovie(folder, QStringLiteral("Clip.mp4"), spec), 5);

    ASSERT_EQ(model.project().media.size(), 1u);
    EXPECT_NEAR(model.project().media[0].duration, 0.5, 0.05);
    EXPECT_TRUE(harness.dialogs->alerts.empty());
    ASSERT_EQ(model.project().placedClips().size(), 3u);
    EXPECT_NEAR(model.duration(), 20.5, 0.05);
}

// A 30 s recording in two clips (0–8, 8–30) with a zoom at the boundary and one later, and a library of a 10 s
// movie, a sound and a picture that are on no timeline yet.
class EditorAddToTimelineTest : public testing::Test {
protected:
    void SetUp() override
    {
        Project project = recordedProject(30);
        project.clips = {Clip(0, 8, RecordingSource{}), Clip(8, 30, RecordingSource{})};
        project.zooms = {ZoomSegment(8, 9, 2, FollowCursorFocus{}), ZoomSegment(20, 22, 2, FollowCursorFocus{})};
        movie_ = MediaItem(QStringLiteral("Intro"), QStringLiteral("media/Intro.mp4"), MediaItem::Kind::video);
        movie_.duration = 10;
        sound_ = MediaItem(QStringLiteral("Theme"), QStringLiteral("/music/Theme.ogg"), MediaItem::Kind::audio);
        sound_.isReference = true;
        picture_ = MediaItem(QStringLiteral("Logo"), QStringLiteral("media/Logo.png"), MediaItem::Kind::image);
        project.media = {movie_, sound_, picture_};
        harness_ = std::make_unique<EditorHarness>(project);
        harness_->open();
    }

    EditorModel& model() { return *harness_->model; }
    std::vector<double> zoomStarts() const
    {
        std::vector<double> starts;
        for (const ZoomSegment& zoom : harness_->model->project().zooms) {
            starts.push_back(zoom.start);
        }
        return starts;
    }

    std::unique_ptr<EditorHarness> harness_;
    MediaItem movie_;
    MediaItem sound_;
    MediaItem picture_;
};

TEST_F(EditorAddToTimelineTest, AMovieCutsTheClipUnderThePlayheadAndPushesLaterItems)
{
    const Project before = model().project();
    model().seek(15, true);
    model().media().addToTimeline(movie_, model().currentTime());

    using Layout = std::vector<std::pair<double, double>>;
    EXPECT_EQ(insertionLayout(model().project()), (Layout{{0, 8}, {8, 15}, {15, 25}, {25, 40}}));
    EXPECT_EQ(model().project().clips[2].source, ClipSource(MediaSource{movie_.id}));
    EXPECT_DOUBLE_EQ(model().project().clips[2].sourceStart, 0);
    EXPECT_DOUBLE_EQ(model().project().clips[2].sourceEnd, 10);
    EXPECT_EQ(zoomStarts(), (std::vector<double>{8, 30}));
    EXPECT_EQ(model().project().media, before.media);
    EXPECT_EQ(model().statusMessage(), QStringLiteral("Inserted “Intro”"));
    EXPECT_DOUBLE_EQ(model().currentTime(), 15);

    model().undo();
    EXPECT_EQ(model().project(), before);
}

TEST_F(EditorAddToTimelineTest, AMovieJustAfterABoundaryGoesBeforeTheClipThatStartsThere)
{
    model().media().addToTimeline(movie_, 8.01);
    using Layout = std::vector<std::pair<double, double>>;
    EXPECT_EQ(insertionLayout(model().project()), (Layout{{0, 8}, {8, 18}, {18, 40}}));
    EXPECT_EQ(model().project().clips[1].source, ClipSource(MediaSource{movie_.id}));
    // The zoom at 8 s starts before the playhead and stays.
    EXPECT_EQ(zoomStarts(), (std::vector<double>{8, 30}));

    // At the very end it is appended; a second add of the same item is a record of its own.
    model().media().addToTimeline(movie_, model().duration());
    ASSERT_EQ(model().project().clips.size(), 4u);
    EXPECT_EQ(model().project().clips[3].source, ClipSource(MediaSource{movie_.id}));
    EXPECT_NE(model().project().clips[3].id, model().project().clips[1].id);
    EXPECT_EQ(model().history().undoCount(), 2u);
}

TEST_F(EditorAddToTimelineTest, ASoundLoopsFromTheGivenTimeAndMovesNothing)
{
    const Project before = model().project();
    model().media().addToTimeline(sound_, 12.5);
    ASSERT_EQ(model().project().audio.extraTracks.size(), 1u);
    const ExtraAudioTrack& track = model().project().audio.extraTracks[0];
    EXPECT_EQ(track.mediaID, sound_.id);
    EXPECT_DOUBLE_EQ(track.start, 12.5);
    EXPECT_DOUBLE_EQ(track.volume, 0.4);
    EXPECT_TRUE(track.loop);
    EXPECT_EQ(model().project().clips, before.clips);
    EXPECT_EQ(model().project().zooms, before.zooms);
    EXPECT_EQ(model().statusMessage(), QStringLiteral("Added audio track “Theme”"));
}

struct ShortOverlayCase {
    const char* name;
    bool lowerThird;
    double at; // the playhead for a lower third
    double expectedEnd;
};
class EditorShortOverlayTest : public EditorAddToTimelineTest, public testing::WithParamInterface<ShortOverlayCase> {};

TEST_P(EditorShortOverlayTest, AnOverlayNearTheEndIsCutAtTheEnd)
{
    const ShortOverlayCase row = GetParam();
    double at = row.at;
    if (row.lowerThird) {
        model().seek(row.at, true);
        at = model().currentTime();
        model().overlays().addLowerThird();
    } else {
        model().media().addToTimeline(picture_, row.at);
    }
    ASSERT_EQ(model().project().overlays.size(), 1u);
    const Overlay& added = model().project().overlays[0];
    EXPECT_DOUBLE_EQ(added.start, at);
    EXPECT_NEAR(added.end, row.expectedEnd, 1e-9);
    EXPECT_EQ(model().selection(), EditorSelection(OverlaySelection{added.id}));
    if (row.lowerThird) {
        EXPECT_EQ(added.kind, Overlay::Kind::text);
        EXPECT_EQ(added.text, QStringLiteral("Your Name · Title"));
        EXPECT_DOUBLE_EQ(added.fontSize, 38);
        EXPECT_EQ(added.rect.rect(), QRectF(0.05, 0.76, 0.4, 0.1));
    } else {
        EXPECT_EQ(added.kind, Overlay::Kind::image);
        EXPECT_EQ(added.imagePath, QStringLiteral("media/Logo.png"));
        EXPECT_EQ(added.rect.rect(), QRectF(0.25, 0.2, 0.5, 0.6));
        EXPECT_EQ(model().statusMessage(), QStringLiteral("Image added as overlay"));
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, EditorShortOverlayTest,
                         testing::Values(ShortOverlayCase{"pictureInTheMiddle", false, 10, 15},
                                         ShortOverlayCase{"pictureTwoSecondsBeforeTheEnd", false, 28, 30},
                                         ShortOverlayCase{"pictureAtTheEnd", false, 30, 30},
                                         ShortOverlayCase{"lowerThirdInTheMiddle", true, 10, 14},
                                         ShortOverlayCase{"lowerThirdOneSecondBeforeTheEnd", true, 29, 30}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(EditorAddToTimelineTest, AnItemGoneFromTheLibraryAddsNothing)
{
    model().edit(std::nullopt, [](Project& project) { project.media.clear(); });
    const Project before = model().project();
    const std::size_t steps = model().history().undoCount();
    model().media().addToTimeline(movie_, 4);
    model().media().addToTimeline(picture_, 4);
    EXPECT_EQ(model().project(), before);
    EXPECT_EQ(model().history().undoCount(), steps);
    EXPECT_FALSE(model().statusMessage().has_value());
}

} // namespace
} // namespace vorlen
