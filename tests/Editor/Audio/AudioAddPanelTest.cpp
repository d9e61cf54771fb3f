/*
 * Clicks through the audio panel as a user would and checks what reaches the project, the undo
 * stack, the status text and the stored settings. The fixture joins an open editor with a silent
 * preview player, a recorder on fake devices and sources that write short silent WAV files. Tests
 * find buttons by accessible name, press them, and then wait, because files and rows arrive on
 * later turns of the event loop. The panel is built at its first use, so whatever a test sets up
 * earlier is in place when it appears. The last tests check how the genre chips wrap into rows.
 */
#include "Editor/Audio/AudioAddPanel.h"

#include "Core/Settings/Prefs.h"
#include "Design/Theme.h"
#include "Editor/Audio/AudioPanelControls.h"
#include "Editor/Audio/ChipFlow.h"
#include "Editor/Model/EditorFixtures.h"
#include "Platform/Capture/FakeAudioDevices.h"
#include "Platform/Process/HostClock.h"
#include "Services/AudioPreview/AudioPreviewPlayer.h"
#include "Services/Voiceover/VoiceoverRecorder.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <mutex>

namespace vorlen {
namespace {

using editor_fixtures::EditorHarness;
using editor_fixtures::waitUntil;

// A 48 kHz mono 16-bit WAV of silence, `seconds` long.
QString writeSilentWav(const QString& path, double seconds)
{
    // Part of a frame is dropped here. The count is 32 bits wide like the header's size fields:
    // 0.25 s gives 12000 frames, or 24000 bytes of samples.
    const auto frames = std::int32_t(seconds * 48000);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return {};
    }
    QDataStream out(&file);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    // The RIFF size counts everything after this field: 36 more header bytes and two bytes a
    // frame, so 0.5 s writes 36 + 48000 = 48036.
    out << std::int32_t(36 + frames * 2);
    out.writeRawData("WAVEfmt ", 8);
    // The casts set the width of each field, since the stream writes as many bytes as the type
    // has. In order: a 16-byte format block, PCM, one channel, 48000 frames a second, 48000 × 2 =
    // 96000 bytes a second, 2 bytes a frame and 16 bits a sample.
    out << std::int32_t(16) << std::int16_t(1) << std::int16_t(1) << std::int32_t(48000) << std::int32_t(96000)
        << std::int16_t(2) << std::int16_t(16);
    out.writeRawData("data", 4);
    out << std::int32_t(frames * 2);
    // Written through the file, because streaming a QByteArray would put its length before the
    // samples. The stream keeps no buffer of its own, so these bytes land right after the header.
    file.write(QByteArray(frames * 2, '\0'));
    return path;
}

// Holds the effect files until the test lets them through.
class FileGate {
public:
    // Holds back only later calls of pass(); a thread that is already through goes on.
    void close()
    {
        std::scoped_lock lock(mutex_);
        open_ = false;
    }
    void open()
    {
        std::scoped_lock lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    void pass()
    {
        std::unique_lock lock(mutex_);
        // The condition is tested under the lock before and after each wait, so an open gate lets
        // the caller through at once and a stray wake-up does not.
        changed_.wait(lock, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    // Starts open, so a test that never touches the gate gets its effects without waiting.
    bool open_ = true;
};

// A preview output that "plays" until it is released.
struct SilentPreviewSound final : AudioPreviewSound {
    void play() override {}
    // Does not change by itself, so this sound never reports that it has ended while a test is
    // looking at the playing state.
    bool isPlaying() const override { return true; }
    double duration() const override { return 60; }
};

// The members are declared in the order they depend on each other. C++ destroys them in reverse,
// so the panel goes before the recorder, player and editor it was given.
class AudioAddPanelTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here skips the test body, which could not write any audio file without
        // the folder.
        ASSERT_TRUE(files_.isValid());
        harness_.open();
    }

    void TearDown() override
    {
        // The preview is stopped and the panel destroyed first. Settling afterwards lets queued
        // events run while the editor and the temporary folder still exist.
        preview_.stop();
        panel_.reset();
        harness_.settle();
    }

    // The callbacks capture the fixture itself, so they must not be called after it is gone.
    AudioAddPanel::Sources sources()
    {
        AudioAddPanel::Sources sources;
        sources.musicFile = [this](const MusicTrack& track) -> Result<QString> {
            // Read at each call and not when the sources are built, so a test can switch failure
            // on at any time before its press.
            if (failFiles_) {
                return Error::make(Error::Code::io, QStringLiteral("The music cache is full."));
            }
            return writeSilentWav(files_.filePath(track.name + QStringLiteral(".wav")), 0.5);
        };
        sources.effectFile = [this](SoundEffect effect) -> Result<QString> {
            // Blocks the calling thread while the gate is closed. A call on the test's own thread
            // would then hang, since that thread is the one that opens the gate.
            effectGate_.pass();
            return writeSilentWav(files_.filePath(rawValue(effect) + QStringLiteral(".wav")), 0.25);
        };
        sources.listDevices = [] {
            AudioDeviceList list;
            list.microphones = {AudioDevice{QStringLiteral("builtin"), QStringLiteral("Built-in Microphone"), 1, 48000},
                                AudioDevice{QStringLiteral("usb"), QStringLiteral("USB Headset"), 1, 48000}};
            // This is the device whose name the menu shows when the stored one is not in the list.
            list.defaultSourceID = QStringLiteral("builtin");
            return Result<AudioDeviceList>(list);
        };
        return sources;
    }

    // Builds the panel on the first call and returns the same one afterwards. control(), press()
    // and add() all come through here, so any of them may be the call that builds it.
    AudioAddPanel& panel()
    {
        if (!panel_) {
            panel_ = std::make_unique<AudioAddPanel>(model(), preview_, recorder_, sources());
            // Shown because control() skips buttons that are not visible.
            panel_->resize(300, 900);
            panel_->show();
            // The device list comes from a worker.
            harness_.settle();
        }
        return *panel_;
    }

    EditorModel& model() { return *harness_.model; }

    // The visible control of the panel that assistive technologies know by `name`.
    template <class Control = DesignButton> Control* control(const QString& name)
    {
        // The first visible button with the name decides. The result is null when there is none,
        // and also when that button is not of the type asked for, so a test can use null to prove
        // that a row is absent.
        for (DesignButton* button : panel().findChildren<DesignButton*>()) {
            if (button->isVisible() && button->accessibleControlName() == name) {
                return dynamic_cast<Control*>(button);
            }
        }
        return nullptr;
    }

    void press(const QString& name)
    {
        DesignButton* button = control(name);
        // A missing button ends only this helper. The failure is recorded, but the calling test
        // runs on with nothing pressed.
        ASSERT_NE(button, nullptr) << name.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
        // Rows made by the press are shown on the next turn of the event loop.
        QCoreApplication::processEvents();
    }

    // Presses an add button and waits for its add to end.
    void add(const QString& name)
    {
        press(name);
        // A failed add ends the wait too, so success has to be checked from the project or the
        // status message afterwards.
        ASSERT_TRUE(waitUntil([this] { return !panel().addingID(); }));
        harness_.settle();
    }

    // Draws the panel on the window colour; saved as `file` in $VORLEN_SCREENSHOT_DIR when that is set.
    QImage screenshot(const QString& file)
    {
        // Takes the height the content asks for, so nothing is cut off at the bottom of the
        // picture.
        panel().resize(300, panel().sizeHint().height());
        harness_.settle();
        QImage picture(panel().size(), QImage::Format_ARGB32_Premultiplied);
        // Drawing only the children leaves out the panel's own window background, so the picture
        // needs a colour under them before the render.
        picture.fill(Theme::windowBG());
        panel().render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
        const QByteArray folder = qgetenv("VORLEN_SCREENSHOT_DIR");
        if (!folder.isEmpty()) {
            EXPECT_TRUE(picture.save(QDir(QString::fromLocal8Bit(folder)).filePath(file)));
        }
        return picture;
    }

    // Counts by undoing everything, so it changes the project. Call it once, after the checks on
    // the edited state; what follows sees the project as it was before the first edit.
    int undoSteps()
    {
        int steps = 0;
        while (model().canUndo()) {
            model().undo();
            ++steps;
        }
        return steps;
    }

    EditorHarness harness_;
    QTemporaryDir files_;
    FileGate effectGate_;
    bool failFiles_ = false;
    // Ignores the path and opens no audio output, so previews work on a machine without a sound
    // device.
    AudioPreviewPlayer preview_{[](const QString&) -> Result<std::unique_ptr<AudioPreviewSound>> {
        return std::unique_ptr<AudioPreviewSound>(std::make_unique<SilentPreviewSound>());
    }};
    test::FakeAudioDevices devices_;
    // Takes a reference to devices_, which therefore has to be declared above it.
    VoiceoverRecorder recorder_{devices_};
    std::unique_ptr<AudioAddPanel> panel_;
};

TEST_F(AudioAddPanelTest, AddsMusicAsLoopingBedInOneUndoStep)
{
    // The same widget is read before the add, after it and after the undo. Its name stays “Add …”
    // throughout; only isAdded() changes.
    AudioAddButton* button = control<AudioAddButton>(QStringLiteral("Add “Late Night Notes”"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->toolTip(), QStringLiteral("Add as background music (loops under the whole video)"));
    EXPECT_FALSE(button->isAdded());

    add(QStringLiteral("Add “Late Night Notes”"));

    const Project& project = model().project();
    ASSERT_EQ(project.media.size(), 1u);
    const MediaItem& item = project.media.front();
    EXPECT_EQ(item.name, QStringLiteral("Late Night Notes"));
    EXPECT_EQ(item.folder, QStringLiteral("Music"));
    EXPECT_EQ(item.path, QStringLiteral("media/Late Night Notes.wav"));
    // The stored path is relative to the project bundle, so the file must be found inside it and
    // not only in the temporary folder.
    EXPECT_TRUE(QFile::exists(QDir(harness_.bundle).filePath(item.path)));
    ASSERT_EQ(project.audio.extraTracks.size(), 1u);
    const ExtraAudioTrack& track = project.audio.extraTracks.front();
    EXPECT_EQ(track.mediaID, item.id);
    EXPECT_EQ(track.start, 0);
    EXPECT_DOUBLE_EQ(track.volume, 0.25);
    EXPECT_TRUE(track.loop);
    EXPECT_EQ(model().statusMessage(), QStringLiteral("Added “Late Night Notes” as background music"));
    EXPECT_TRUE(button->isAdded());
    EXPECT_NE(control(QStringLiteral("Remove “Late Night Notes”")), nullptr);

    // This call has already undone the add, so the three checks below see the project without it.
    // One step must take back both the media item and the track.
    EXPECT_EQ(undoSteps(), 1);
    EXPECT_TRUE(model().project().media.empty());
    EXPECT_TRUE(model().project().audio.extraTracks.empty());
    EXPECT_FALSE(button->isAdded());
}

TEST_F(AudioAddPanelTest, AddsAnEffectAtThePlayheadOfThePress)
{
    press(QStringLiteral("Sound effects"));
    EXPECT_TRUE(panel().showsEffects());
    model().seek(2.5, true);
    // Closed before the press to keep the add unfinished, which gives the next lines time to see
    // the button busy and to move the playhead.
    effectGate_.close();
    press(QStringLiteral("Add “Pop”"));
    EXPECT_EQ(panel().addingID(), QStringLiteral("fx-pop"));
    EXPECT_TRUE(control<AudioAddButton>(QStringLiteral("Add “Pop”"))->isAdding());
    // The playhead moves while the file is made; the effect still lands where it was pressed.
    model().seek(7, true);
    effectGate_.open();
    ASSERT_TRUE(waitUntil([this] { return !panel().addingID(); }));
    harness_.settle();

    ASSERT_EQ(model().project().audio.extraTracks.size(), 1u);
    const ExtraAudioTrack& track = model().project().audio.extraTracks.front();
    EXPECT_DOUBLE_EQ(track.start, 2.5);
    EXPECT_DOUBLE_EQ(track.volume, 0.8);
    EXPECT_FALSE(track.loop);
    EXPECT_EQ(model().project().media.front().folder, QStringLiteral("Sound effects"));
    EXPECT_EQ(model().statusMessage(), QStringLiteral("Added “Pop” at 0:02.50"));
    // Effects never show a check mark; a second press adds another.
    EXPECT_FALSE(control<AudioAddButton>(QStringLiteral("Add “Pop”"))->isAdded());
    add(QStringLiteral("Add “Pop”"));
    EXPECT_EQ(model().project().audio.extraTracks.size(), 2u);
    // The second file gets a number, so the one used by the first track is not overwritten.
    EXPECT_EQ(model().project().media.back().path, QStringLiteral("media/Pop 2.wav"));
    EXPECT_EQ(undoSteps(), 2);
}

TEST_F(AudioAddPanelTest, AFailedAddSaysWhyAndLeavesTheProject)
{
    failFiles_ = true;
    add(QStringLiteral("Add “Rainy Window”"));
    EXPECT_EQ(model().statusMessage(), QStringLiteral("Couldn't add audio: The music cache is full."));
    EXPECT_TRUE(model().project().media.empty());
    // A failed add must not leave an empty undo step behind.
    EXPECT_FALSE(model().canUndo());
    EXPECT_FALSE(control<AudioAddButton>(QStringLiteral("Add “Rainy Window”"))->isAdding());
}

TEST_F(AudioAddPanelTest, RemovesATrackInOneUndoStepKeepingItsMedia)
{
    // The project is changed as a copy and put back in a single edit, so the whole setup counts as
    // one undo step.
    Project project = model().project();
    MediaItem bed(QStringLiteral("Bed"), QStringLiteral("media/Bed.m4a"), MediaItem::Kind::audio);
    project.media.push_back(bed);
    ExtraAudioTrack first(bed.id);
    // A fresh ID matches no media item, which makes this a track without a name of its own.
    ExtraAudioTrack orphan(QUuid::createUuid());
    orphan.loop = false;
    orphan.start = 75;
    project.audio.extraTracks = {first, orphan};
    model().edit(std::nullopt, [&](Project& document) { document = project; });
    const int stepsBefore = 1;

    // A track whose media item is gone shows as "Audio".
    ASSERT_NE(control(QStringLiteral("Remove “Audio”")), nullptr);
    press(QStringLiteral("Remove “Bed”"));
    harness_.settle();
    ASSERT_EQ(model().project().audio.extraTracks.size(), 1u);
    // Compared by ID, since a count of one would also fit if the wrong track had been removed.
    EXPECT_EQ(model().project().audio.extraTracks.front().id, orphan.id);
    EXPECT_EQ(model().project().media.size(), 1u);
    EXPECT_EQ(control(QStringLiteral("Remove “Bed”")), nullptr);

    model().undo();
    harness_.settle();
    ASSERT_EQ(model().project().audio.extraTracks.size(), 2u);
    // The undo puts the track back in its old first place, not at the end of the list.
    EXPECT_EQ(model().project().audio.extraTracks.front().id, first.id);
    EXPECT_NE(control(QStringLiteral("Remove “Bed”")), nullptr);
    // The removal is already undone, so only the setup edit is left to count.
    EXPECT_EQ(undoSteps(), stepsBefore);
}

// The editor's own import inserts the chosen file at the playhead.
TEST_F(AudioAddPanelTest, AddsAFileThroughTheEditorsImport)
{
    const QString file = writeSilentWav(files_.filePath(QStringLiteral("Narration.wav")), 1);
    // The fake dialog answers with this file, so no window opens and waits for a user.
    harness_.dialogs->files = QStringList{file};
    model().seek(3, true);
    press(QStringLiteral("Add music or sound file…"));
    // Waits for the track itself, because this path goes through the editor's import and not
    // through the panel's own add.
    ASSERT_TRUE(waitUntil([this] { return !model().project().audio.extraTracks.empty(); }));
    harness_.settle();
    EXPECT_DOUBLE_EQ(model().project().audio.extraTracks.front().start, 3);
    EXPECT_NE(control(QStringLiteral("Remove “Narration”")), nullptr);
    EXPECT_EQ(undoSteps(), 1);
}

TEST_F(AudioAddPanelTest, GenreChipsChooseTheListedTracks)
{
    // Stored before anything calls panel(), so the panel starts with the unknown value.
    ASSERT_TRUE(Prefs::set(Prefs::musicGenre, QStringLiteral("polka")).has_value());
    // An unknown stored genre shows lo-fi and stays stored as it is.
    EXPECT_EQ(panel().shownGenre(), MusicGenre::lofi);
    EXPECT_TRUE(control<GenreChip>(QStringLiteral("Lo-Fi"))->isChosen());
    // Showing a substitute must not write it back; only a press on a chip changes the setting.
    EXPECT_EQ(Prefs::value(Prefs::musicGenre), QStringLiteral("polka"));

    press(QStringLiteral("Jazz"));
    EXPECT_EQ(Prefs::value(Prefs::musicGenre), QStringLiteral("jazz"));
    EXPECT_TRUE(control<GenreChip>(QStringLiteral("Jazz"))->isChosen());
    EXPECT_FALSE(control<GenreChip>(QStringLiteral("Lo-Fi"))->isChosen());
    for (const MusicTrack& track : tracks(MusicGenre::jazz)) {
        EXPECT_NE(control(QStringLiteral("Add “%1”").arg(track.name)), nullptr) << track.name.toStdString();
    }
    // A track of the genre shown before must be gone, so the list is replaced and not extended.
    EXPECT_EQ(control(QStringLiteral("Add “Late Night Notes”")), nullptr);
}

TEST_F(AudioAddPanelTest, PreviewButtonsFollowThePlayer)
{
    // The test relies on “Late Night Notes” being the first lo-fi track. If the order changes, the
    // wait below fails, because another ID is expected.
    const MusicTrack track = tracks(MusicGenre::lofi).front();
    press(QStringLiteral("Preview “Late Night Notes”"));
    auto* button = control<PreviewButton>(QStringLiteral("Preview “Late Night Notes”"));
    // The press only asks for the preview, so the test waits until the player names the track
    // before it reads the button.
    ASSERT_TRUE(waitUntil([&] { return preview_.playingID() == track.id(); }));
    EXPECT_EQ(button->state(), PreviewButton::State::playing);
    EXPECT_EQ(button->accessibleValue(), QStringLiteral("Playing"));

    // The button keeps its name while it plays, so the same press also stops it. The change is
    // told through its state and accessible value.
    press(QStringLiteral("Preview “Late Night Notes”"));
    EXPECT_FALSE(preview_.playingID());
    EXPECT_EQ(button->state(), PreviewButton::State::stopped);
}

TEST_F(AudioAddPanelTest, MicrophoneMenuNamesTheStoredDevice)
{
    EXPECT_EQ(panel().microphoneLabel(), QStringLiteral("Default"));
    panel().chooseMicrophone(QStringLiteral("usb"));
    EXPECT_EQ(Prefs::value(Prefs::voiceoverMic), QStringLiteral("usb"));
    EXPECT_EQ(panel().microphoneLabel(), QStringLiteral("USB Headset"));
    // A device that is gone shows the default input and stays stored for the recorder.
    panel().chooseMicrophone(QStringLiteral("unplugged"));
    EXPECT_EQ(panel().microphoneLabel(), QStringLiteral("Built-in Microphone"));
}

TEST_F(AudioAddPanelTest, RecordsAVoiceoverFromThePlayhead)
{
    // Differs from the default device, so the opened ID below proves that the choice was used.
    panel().chooseMicrophone(QStringLiteral("usb"));
    press(QStringLiteral("Record voiceover from playhead"));
    ASSERT_TRUE(recorder_.isRecording());
    EXPECT_EQ(devices_.openedIDs, std::vector<QString>{QStringLiteral("usb")});
    EXPECT_TRUE(model().isPlaying());
    // The preview is turned down while the microphone listens, so it does not bleed into the take.
    EXPECT_FLOAT_EQ(harness_.player->volume(), 0.3f);
    auto* microphone = panel().findChild<MicrophoneMenuButton*>();
    ASSERT_NE(microphone, nullptr);
    // The device cannot be changed during a take.
    EXPECT_FALSE(microphone->isEnabled());
    PanelWideButton* stop = nullptr;
    // Matched by its beginning only, so the test does not depend on what follows the dot.
    for (PanelWideButton* button : panel().findChildren<PanelWideButton*>()) {
        if (button->text().startsWith(QStringLiteral("Stop · "))) {
            stop = button;
        }
    }
    ASSERT_NE(stop, nullptr);
    EXPECT_TRUE(stop->isRecordingLook());

    devices_.deliver(hostTimeNow(), 1.0);
    screenshot(QStringLiteral("audio-add-panel-recording.png"));
    QTest::mouseClick(stop, Qt::LeftButton);
    // The take is closed and put into the project in here; the checks below need both done.
    harness_.settle();
    EXPECT_FALSE(recorder_.isRecording());
    EXPECT_FLOAT_EQ(harness_.player->volume(), 1.0f);
    EXPECT_TRUE(microphone->isEnabled());
    ASSERT_EQ(model().project().audio.extraTracks.size(), 1u);
    EXPECT_EQ(model().project().media.front().folder, QStringLiteral("Voiceover"));
    EXPECT_NE(control(QStringLiteral("Record voiceover from playhead")), nullptr);
    EXPECT_EQ(undoSteps(), 1);
}

// A preview already quieter than the take's level keeps its volume, and gets it back exactly.
TEST_F(AudioAddPanelTest, AQuietPreviewKeepsItsVolumeThroughATake)
{
    model().player().setVolume(0.2f);
    press(QStringLiteral("Record voiceover from playhead"));
    ASSERT_TRUE(recorder_.isRecording());
    // The take's level is a ceiling and not a fixed value: the lower of 0.2 and 0.3 stays. Setting
    // 0.3 here would make the preview louder.
    EXPECT_FLOAT_EQ(model().player().volume(), 0.2f);
    // Stopped at the recorder and not by the button, so the panel has to follow the recorder to
    // restore the volume.
    recorder_.stop();
    harness_.settle();
    EXPECT_FLOAT_EQ(model().player().volume(), 0.2f);
}

TEST_F(AudioAddPanelTest, AMicrophoneThatCannotOpenIsReported)
{
    // Set before the press, since that is when the device is opened.
    devices_.hasMicrophone = false;
    press(QStringLiteral("Record voiceover from playhead"));
    EXPECT_FALSE(recorder_.isRecording());
    EXPECT_EQ(model().statusMessage(), QStringLiteral("Couldn't open the microphone"));
}

TEST_F(AudioAddPanelTest, ScreenshotShowsTheChosenGenreLit)
{
    add(QStringLiteral("Add “Late Night Notes”"));
    press(QStringLiteral("Sound effects"));
    const QImage picture = screenshot(QStringLiteral("audio-add-panel.png"));
    // The chosen genre's chip is lit: the middle of "Lo-Fi" is lighter than the middle of "Ambient" beside it.
    const QPoint loFi = control(QStringLiteral("Lo-Fi"))->mapTo(&panel(), QPoint(3, 13));
    // The picture has the panel's size at one pixel per unit, so a point in panel coordinates is
    // also a pixel position.
    const QPoint ambient = control(QStringLiteral("Ambient"))->mapTo(&panel(), QPoint(3, 13));
    EXPECT_GT(qGray(picture.pixel(loFi)), qGray(picture.pixel(ambient)));
}

// The rows below fill these fields by position, so a new field has to be added to every row in the
// same place.
struct ChipFlowCase {
    const char* name;
    std::vector<QSizeF> sizes;
    double width;
    std::vector<QPointF> positions;
    QSizeF size;
};

class ChipFlowTest : public testing::TestWithParam<ChipFlowCase> {};

TEST_P(ChipFlowTest, WrapsChipsIntoRows)
{
    // The 6 is the gap both between chips and between rows.
    const ChipFlow::Arrangement arrangement = ChipFlow::arrange(GetParam().sizes, GetParam().width, 6);
    EXPECT_EQ(arrangement.positions, GetParam().positions);
    EXPECT_EQ(arrangement.size, GetParam().size);
}

INSTANTIATE_TEST_SUITE_P(Rows, ChipFlowTest,
                         testing::Values(
                             // 3 × 90 + 2 × 6 = 282 fits 290; the fourth starts row two at y = 26 + 6.
                             ChipFlowCase{"fourthWraps",
                                          {{90, 26}, {90, 26}, {90, 26}, {90, 26}},
                                          290,
                                          {{0, 0}, {96, 0}, {192, 0}, {0, 32}},
                                          {290, 58}},
                             // A chip wider than the row sits alone and overflows it; the next one starts a new row.
                             ChipFlowCase{"wideChipAlone", {{400, 26}, {50, 26}}, 280, {{0, 0}, {0, 32}}, {280, 58}},
                             // The size is the full width even when the chips need less.
                             ChipFlowCase{"narrowChips", {{40, 26}}, 280, {{0, 0}}, {280, 26}},
                             ChipFlowCase{"noChips", {}, 280, {}, {280, 0}}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(ChipFlowLayoutTest, OffersTheDefaultWidthWhenNoneIsProposed)
{
    QWidget holder;
    // Given the holder as its parent, the layout installs itself there. The holder owns the layout
    // and the chips, so nothing is deleted by hand.
    auto* flow = new ChipFlow(6, &holder);
    for (int chip = 0; chip < 4; ++chip) {
        auto* child = new QWidget(&holder);
        child->setFixedSize(90, 26);
        flow->addWidget(child);
    }
    // The default width of 280 is just too small for three chips, which need 282. They go two and
    // two, giving 26 + 6 + 26 = 58.
    EXPECT_EQ(flow->sizeHint(), QSize(280, 58));
    // 3 × 96 + 90 = 378: the fourth wraps in 300, not in 400.
    EXPECT_EQ(flow->heightForWidth(300), 58);
    EXPECT_EQ(flow->heightForWidth(400), 26);
}

} // namespace
} // namespace vorlen
