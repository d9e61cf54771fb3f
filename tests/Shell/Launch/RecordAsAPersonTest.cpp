#include "BuiltFile.h"
#include "Core/Bundle/ProjectBundle.h"
#include "Core/Bundle/RecordedEvents.h"
#include "Core/Document/Marker.h"
#include "Platform/Capture/AccessibilityBus.h"
#include "Platform/Capture/PulseServerFixture.h"
#include "Platform/Capture/XServer.h"
#include "Platform/MediaTools.h"
#include "Platform/Process/FilledDisk.h"
#include "Platform/Process/HostClock.h"
#include "Services/Recording/EventJournal.h"
#include "Services/Recording/TakeManifest.h"
#include "Shell/Launch/PersonDesktop.h"
#include "Shell/Launch/ScreenReader.h"
#include "helpers/MachinePauseWatch.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <complex>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace vorlen {
namespace {

using test::decodedFrames;
using test::PulseServer;
using test::TestWindow;
using test::XServer;

// A person records an area with the real program: starts `vorlen`, picks Area on the toolbar, drags the area,
// starts with the control bar's Record button, pauses and resumes from the pill, flags a mistake with its hot key,
// stops, and lands in the editor with the take. On a private X server with a window manager and a private sound
// server; the pointer and keys come from xdotool, as from a person's hands. A screen reader listens and walks the
// whole tree all along.
class RecordAsAPersonTest : public test::ScreenReaderSuite<RecordAsAPersonTest> {
protected:
    // A message box of the program on screen. It has no title of its own: the window manager shows the program's
    // name on it, which xdotool's name search does not read.
    std::optional<QString> messageBox() const
    {
        for (const QString& window :
             xdotool({"search", "--onlyvisible", "--classname", "vorlen"}).split(QLatin1Char('\n'))) {
            QString name;
            if (!window.isEmpty() && server_->run(QStringLiteral("xprop"), {"-id", window, "_NET_WM_NAME"}, &name) &&
                name.contains(QStringLiteral("= \"Vorlen\""))) {
                return window;
            }
        }
        return std::nullopt;
    }

    bool waitForMessageBox() const
    {
        return test::waitUntil([&] { return messageBox().has_value(); });
    }

    QString projectsFolder() const { return home_.filePath(QStringLiteral("VorlenProjects")); }

    QString takesFolder() const { return QDir(projectsFolder()).filePath(QStringLiteral(".vorlen-takes")); }

    std::map<QString, qint64> takeMovies() const { return test::takeMovies(takesFolder()); }

    // Starts `vorlen`; returns its toolbar, which comes up at the bottom of the screen.
    std::optional<QRect> launch()
    {
        app_.setProcessEnvironment(environment_);
        app_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app_.start(builtFile(VORLEN_BINARY), {});
        EXPECT_TRUE(app_.waitForStarted());
        const std::optional<QRect> toolbar = waitForWindow(QStringLiteral("Recording toolbar"));
        EXPECT_TRUE(toolbar) << "no toolbar";
        if (toolbar) {
            // Taller than 120 only by the lines its note wraps onto under the bar.
            EXPECT_EQ(toolbar->width(), 1032);
            EXPECT_GE(toolbar->height(), 120);
            EXPECT_NEAR(toolbar->center().x(), 640, 1);
        }
        return toolbar;
    }

    // Picks Area on the toolbar, drags an area of 400 x 300 at (200, 150) and starts the take with the control
    // bar's Record button. Returns the pill.
    std::optional<QRect> startAreaTake(const QRect& toolbar)
    {
        if (!pickAreaAndRecord(toolbar)) {
            return std::nullopt;
        }
        // The pill, outside the area, shows while the take starts.
        const std::optional<QRect> pill = waitForWindow(QStringLiteral("Recording controls"));
        EXPECT_TRUE(pill) << "no pill";
        if (pill) {
            EXPECT_FALSE(QRect(200, 150, 400, 300).intersects(pill->adjusted(28, 28, -28, -28)));
            EXPECT_FALSE(windowNamed(QStringLiteral("Recording toolbar"))) << "the toolbar stays up during the take";
        }
        return pill;
    }

    // Starts `vorlen` and the take of startAreaTake(), and waits until it records.
    void recordAnArea()
    {
        const std::optional<QRect> toolbar = launch();
        ASSERT_TRUE(toolbar);
        ASSERT_TRUE(startAreaTake(*toolbar));
        ASSERT_TRUE(waitUntilRecording()) << "the take never recorded";
    }

    // The take of recordAnArea() with the projects folder on `disk`.
    void recordAnAreaOn(const FilledDisk& disk)
    {
        ASSERT_TRUE(QFile::link(disk.path(), projectsFolder()));
        recordAnArea();
    }

    // The clicks and the drag of startAreaTake(), up to the Record button; false when the control bar never came.
    bool pickAreaAndRecord(const QRect& toolbar)
    {
        // Area is the third mode button.
        click(toolbar.topLeft() + QPoint(28 + 204, 28 + 32));

        // Drag an area of 400 x 300 on the overlay.
        EXPECT_TRUE(waitForWindow(QStringLiteral("Picker on .*"))) << "no picker";
        QThread::msleep(300);
        xdotool({"mousemove", "200", "150"});
        xdotool({"mousedown", "1"});
        for (const auto& [x, y] : {std::pair{300, 220}, std::pair{450, 350}, std::pair{600, 450}}) {
            QThread::msleep(60);
            xdotool({"mousemove", QString::number(x), QString::number(y)});
        }
        QThread::msleep(100);
        xdotool({"mouseup", "1"});

        // The control bar under the area; its Record button starts the take.
        const std::optional<QRect> bar = waitForWindow(QStringLiteral("Area controls"));
        EXPECT_TRUE(bar) << "no control bar";
        if (!bar) {
            return false;
        }
        // Its card (24 points into the panel) starts under the area.
        EXPECT_GT(bar->top() + 24, 450);
        click(bar->topLeft() + QPoint(24 + 256 + 20, 48));
        return true;
    }

    // What a person does during a take inside the area of startAreaTake(): moves the pointer over it, clicks in its
    // middle and presses Shift.
    void useTheArea() const
    {
        for (const auto& [x, y] : {std::pair{260, 200}, std::pair{330, 260}, std::pair{400, 300}}) {
            xdotool({"mousemove", QString::number(x), QString::number(y)});
            QThread::msleep(100);
        }
        xdotool({"click", "1"});
        QThread::msleep(100);
        xdotool({"key", "shift"});
        xdotool({"mousemove", "500", "380"});
    }

    // The take's events as the editor reads them hold the pointer's path, the click in the area's middle (as
    // fractions of the area from its top left) and the key.
    static void expectTheAreaWasUsed(const QString& bundle)
    {
        const Result<RecordingEvents> events =
            RecordingEvents::read(QDir(bundle).filePath(QStringLiteral("events.json")));
        ASSERT_TRUE(events) << events.error().message.toStdString();
        EXPECT_GE(events->cursor.size(), 10u) << "the pointer samples are lost";
        QStringList clicks;
        for (const ClickEvent& click : events->clicks) {
            clicks.append(QStringLiteral("%1 at (%2, %3) at %4 s")
                              .arg(click.isDown ? "down" : "up")
                              .arg(click.x)
                              .arg(click.y)
                              .arg(click.t));
        }
        EXPECT_TRUE(std::any_of(events->clicks.begin(), events->clicks.end(),
                                [](const ClickEvent& click) {
                                    return click.isDown && std::abs(click.x - 0.5) < 0.02 &&
                                           std::abs(click.y - 0.5) < 0.02;
                                }))
            << "the click is lost; the clicks: " << clicks.join(QStringLiteral(", ")).toStdString();
        EXPECT_FALSE(events->keys.empty()) << "the key is lost";
    }

    // Waits until the take's movie has grown for `seconds` more.
    bool waitForMovieSeconds(int seconds) const
    {
        return test::waitForMovieGrowth(takesFolder(), std::chrono::seconds(seconds));
    }

    bool waitUntilRecording() const { return test::waitUntilRecording(takesFolder()); }

    // What the take being recorded keeps in its work folder for a recovery: when its recording began (host
    // seconds, as this process's clock counts them too) and the last click and key of its event journal, on the
    // recording's clock. Read before the take is recovered, which removes the folder.
    struct Journalled {
        double start = 0;
        std::optional<double> lastClick;
        std::optional<double> lastKey;
    };
    std::optional<Journalled> journalled() const
    {
        QDirIterator manifests(takesFolder(), {QStringLiteral("take.json")}, QDir::Files, QDirIterator::Subdirectories);
        if (!manifests.hasNext()) {
            return std::nullopt;
        }
        const QString manifestPath = manifests.next();
        const Result<TakeManifest> manifest = TakeManifest::load(manifestPath);
        if (!manifest || !manifest->timeline.start) {
            return std::nullopt;
        }
        Journalled journal{*manifest->timeline.start, std::nullopt, std::nullopt};
        const Result<EventNormalizer::RawEvents> events =
            EventJournal::read(QFileInfo(manifestPath).dir().filePath(QString::fromLatin1(EventJournal::kFileName)));
        if (events && !events->clicks.empty()) {
            journal.lastClick = manifest->timeline.clampedTimelineTime(events->clicks.back().t);
        }
        if (events && !events->keys.empty()) {
            journal.lastKey = manifest->timeline.clampedTimelineTime(events->keys.back().t);
        }
        return journal;
    }

    // A take cut off at host second `faultHost` and saved as `bundle`: measured from outside, as the time from its
    // start to the fault against the saved recording's length, its picture and sound lose at most half a second
    // before the fault (and what `pauses` saw the machine stand still meanwhile: the take's pictures of that time
    // came all at once after it); its project counts the movie's frames and their repeats; and the last click and
    // key of its journal are in its events when the movie reaches them.
    static void expectKeptUpToTheFault(const Journalled& journal, double faultHost, const QString& bundle,
                                       const test::MachinePauseWatch& pauses)
    {
        const Result<Project> project = ProjectBundle::load(bundle);
        ASSERT_TRUE(project && project->recording) << bundle.toStdString();
        const RecordingInfo& recording = *project->recording;
        const double recorded = faultHost - journal.start;
        const double allowed = 0.5 + pauses.pausedSeconds(journal.start, faultHost);
        std::fprintf(stderr, "Recorded %.3f s before the fault; the saved take holds %.3f s: %.3f s lost\n", recorded,
                     recording.duration, recorded - recording.duration);
        EXPECT_LE(recorded - recording.duration, allowed) << "more than half a second before the fault is lost";
        // A full disk still takes a few small fragments into the last page of a file: it may keep a little more.
        EXPECT_LE(recording.duration, recorded + 0.5) << "the take holds more than was recorded";
        for (const char* name : {"system.m4a", "mic.m4a"}) {
            const QString file = QDir(bundle).filePath(QString::fromLatin1(name));
            if (QFileInfo::exists(file)) {
                const std::optional<double> sound = mediatools::probedSeconds(file);
                ASSERT_TRUE(sound) << name;
                std::fprintf(stderr, "%s holds %.3f s: %.3f s lost\n", name, *sound, recorded - *sound);
                EXPECT_LE(recorded - *sound, allowed) << name << ": more than half a second before the fault is lost";
            }
        }
        ASSERT_TRUE(recording.frameCount) << "the saved take does not count its frames";
        EXPECT_NEAR(double(*recording.frameCount), recording.duration* recording.frameRate, 1.0);
        ASSERT_TRUE(recording.repeatedFrames) << "the saved take does not count its repeated frames";
        EXPECT_LE(*recording.repeatedFrames, *recording.frameCount);

        const Result<RecordingEvents> events =
            RecordingEvents::read(QDir(bundle).filePath(QStringLiteral("events.json")));
        ASSERT_TRUE(events) << events.error().message.toStdString();
        if (journal.lastClick && *journal.lastClick < recording.duration) {
            EXPECT_TRUE(
                std::any_of(events->clicks.begin(), events->clicks.end(),
                            [&](const ClickEvent& click) { return std::abs(click.t - *journal.lastClick) < 0.002; }))
                << "the journal's last click, at " << *journal.lastClick << " s, is lost";
        }
        if (journal.lastKey && *journal.lastKey < recording.duration) {
            EXPECT_TRUE(std::any_of(events->keys.begin(), events->keys.end(),
                                    [&](const KeyEvent& key) { return std::abs(key.t - *journal.lastKey) < 0.002; }))
                << "the journal's last key, at " << *journal.lastKey << " s, is lost";
        }
    }

    // Waits until a take is saved in the projects folder and its pill has gone; false when that did not happen
    // within a minute. The takes saved by then go to `bundles`.
    bool waitForSavedTake(std::vector<QString>* bundles = nullptr) const
    {
        std::vector<QString> saved;
        const bool isSaved = test::waitUntil(
            [&] {
                saved = ProjectBundle::list(projectsFolder());
                return !saved.empty() && !windowNamed(QStringLiteral("Recording controls"));
            },
            std::chrono::seconds(60));
        if (bundles != nullptr) {
            *bundles = saved;
        }
        return isSaved;
    }
};

TEST_F(RecordAsAPersonTest, AreaTakeFromToolbarToEditor)
{
    // A two-second countdown before the take, for the screen reader to read too.
    writePreferences(QStringLiteral(R"("recording.countdown": 2)"));
    const std::optional<QRect> toolbar = launch();
    ASSERT_TRUE(toolbar);

    // The toolbar's gear opens the settings window; it is put away before the take.
    click(toolbar->topLeft() + QPoint(28 + 940, 28 + 32));
    ASSERT_TRUE(waitForWindow(QStringLiteral("Settings"))) << "the toolbar's Settings button opened nothing";
    // Asked again until it goes: a busy program may map the window after the first ask reached the window manager.
    ASSERT_TRUE(test::waitUntil([&] {
        xdotool({"search", "--onlyvisible", "--name", "^Settings$", "windowminimize"});
        return !windowNamed(QStringLiteral("Settings"));
    }));

    const std::optional<QRect> pill = startAreaTake(*toolbar);
    ASSERT_TRUE(pill);
    ASSERT_TRUE(waitUntilRecording()) << "the take never recorded";
    QThread::msleep(1000);
    const QPoint pause = pill->topLeft() + QPoint(28 + 113 + 15, 50);
    click(pause);
    QThread::msleep(800);
    click(pause);
    QThread::msleep(800);
    // The flag reaches the take's manifest.
    const auto flagged = [&] { return test::takeIsFlagged(takesFolder()); };
    xdotool({"key", "ctrl+alt+m"});
    ASSERT_TRUE(test::waitUntil(flagged, std::chrono::seconds(15))) << "the flag hot key never reached the take";
    QThread::msleep(300);
    click(pill->topLeft() + QPoint(28 + 113 + 30 + 3 + 14, 50));

    // The editor opens the saved take.
    std::vector<QString> bundles;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            bundles = ProjectBundle::list(projectsFolder());
            return !bundles.empty() && !xdotool({"search", "--onlyvisible", "--name", "Vorlen"}).isEmpty() &&
                   !windowNamed(QStringLiteral("Recording controls"));
        },
        std::chrono::seconds(60)));
    ASSERT_EQ(bundles.size(), 1u);
    EXPECT_TRUE(test::waitUntil([&] {
        const QString title =
            xdotool({"search", "--onlyvisible", "--name", QFileInfo(bundles.front()).completeBaseName()});
        return !title.isEmpty();
    })) << "no editor window for the take";

    QFile file(QDir(bundles.front()).filePath(QStringLiteral("project.json")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const Result<Project> project = ProjectBundle::decode(file.readAll(), file.fileName());
    ASSERT_TRUE(project) << project.error().message.toStdString();
    EXPECT_GT(project->duration(), 2.5);
    // Each xdotool step takes its time on a busy machine.
    EXPECT_LT(project->duration(), 20.0);
    EXPECT_EQ(project->clips.size(), 2u) << "the pause splits the take";
    ASSERT_EQ(project->markers.size(), 1u) << "the flag's marker";
    EXPECT_EQ(project->markers.front().tag, QString(Marker::mistakeTag));
    // The flag's hot key is the person working the recorder, not typing in the take: no key of it, not even its
    // Ctrl and Alt, is among the take's keystrokes (the person typed nothing else).
    const Result<RecordingEvents> events = ProjectBundle::loadEvents(*project, bundles.front());
    ASSERT_TRUE(events) << events.error().message.toStdString();
    for (const KeyEvent& key : events->keys) {
        ADD_FAILURE() << "a keystroke of the flag's hot key was recorded: key code " << key.keyCode;
    }
    bool hasAudio = false;
    for (QDirIterator files(bundles.front(), QDir::Files, QDirIterator::Subdirectories); files.hasNext();) {
        const QFileInfo info(files.next());
        hasAudio = hasAudio || (info.suffix() == QStringLiteral("m4a") && info.size() > 1000);
    }
    EXPECT_TRUE(hasAudio) << "the take has no audio";
}

// The first channel of an audio file, decoded by ffmpeg to 48 kHz float; empty when it cannot be read.
std::vector<float> decodedAudio(const QString& file)
{
    QProcess decoder;
    decoder.start(QStringLiteral("ffmpeg"),
                  {"-v", "error", "-i", file, "-map", "0:a:0", "-ac", "1", "-ar", "48000", "-f", "f32le", "-"});
    if (!decoder.waitForFinished(120000) || decoder.exitCode() != 0) {
        return {};
    }
    const QByteArray bytes = decoder.readAllStandardOutput();
    std::vector<float> samples(std::size_t(bytes.size()) / sizeof(float));
    std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
    return samples;
}

// The amplitude of the sine of `hz` in samples[from, from + count) at 48 kHz: the magnitude of that Fourier
// coefficient. Quarter seconds hold whole periods of the tones here (multiples of 4 Hz), so one tone adds
// nothing at another's frequency.
double amplitudeAt(const std::vector<float>& samples, std::size_t from, std::size_t count, double hz)
{
    std::complex<double> sum;
    for (std::size_t i = 0; i < count; ++i) {
        sum += double(samples[from + i]) * std::polar(1.0, -2 * M_PI * hz * double(i) / 48000);
    }
    return 2 * std::abs(sum) / double(count);
}

// A person with two programs playing picks one of them in the toolbar's system-audio menu and records: the take's
// system audio holds that program's tone and neither the other's nor what else the speakers play. The program
// quits mid-take: the take goes on, with silence, and the sound server is left as it was.
TEST_F(RecordAsAPersonTest, TheProgramPickedInTheSystemAudioMenuIsWhatTheTakeHears)
{
    constexpr double kPickedHz = 520;
    constexpr double kOtherHz = 1500;
    std::unique_ptr<QProcess> picked = pulse_->playTone(QStringLiteral("Tone A"), kPickedHz, 300);
    std::unique_ptr<QProcess> other = pulse_->playTone(QStringLiteral("Tone B"), kOtherHz, 300);
    const auto stopPlayers = qScopeGuard([&] {
        for (QProcess* player : {picked.get(), other.get()}) {
            player->kill();
            player->waitForFinished();
        }
    });
    ASSERT_TRUE(test::waitUntil([&] {
        QString inputs;
        return pulse_->pactl({"list", "sink-inputs"}, &inputs) && inputs.contains("\"Tone A\"") &&
               inputs.contains("\"Tone B\"");
    })) << "the players never played";
    QString modulesBefore;
    ASSERT_TRUE(pulse_->pactl({"list", "short", "modules"}, &modulesBefore));

    const std::optional<QRect> toolbar = launch();
    ASSERT_TRUE(toolbar);
    // The system-audio button opens its menu above the bar: "All apps", "No system audio", then under "Only this
    // app" the two programs by name.
    click(toolbar->topLeft() + QPoint(28 + 585, 28 + 32));
    ASSERT_TRUE(test::waitUntil([&] {
        return xdotool({"search", "--onlyvisible", "--classname", "vorlen"}).split(QLatin1Char('\n')).size() >= 2;
    })) << "the system-audio menu did not open";
    QThread::msleep(500);
    const QString screenshot = qEnvironmentVariable("VORLEN_APPS_SCREENSHOT");
    if (!screenshot.isEmpty()) {
        screen().save(screenshot);
    }
    xdotool({"key", "Down", "Down", "Down", "Return"});
    const QString preferences = home_.filePath(QStringLiteral("config/vorlen/preferences.json"));
    ASSERT_TRUE(test::waitUntil([&] {
        QFile file(preferences);
        return file.open(QIODevice::ReadOnly) &&
               QJsonDocument::fromJson(file.readAll()).object().value("recording.systemAudio").toString() == "Tone A";
    })) << "choosing Tone A in the menu did not store it";

    const std::optional<QRect> pill = startAreaTake(*toolbar);
    ASSERT_TRUE(pill);
    ASSERT_TRUE(waitUntilRecording()) << "the take never recorded";
    ASSERT_TRUE(waitForMovieSeconds(2)) << "the take stopped recording";
    picked->kill();
    picked->waitForFinished();
    ASSERT_TRUE(waitForMovieSeconds(2)) << "the take ended with the program";
    click(pill->topLeft() + QPoint(28 + 113 + 30 + 3 + 14, 50));

    std::vector<QString> bundles;
    ASSERT_TRUE(waitForSavedTake(&bundles)) << "the take was not saved";
    ASSERT_EQ(bundles.size(), 1u);
    const std::vector<float> audio = decodedAudio(QDir(bundles.front()).filePath(QStringLiteral("system.m4a")));
    ASSERT_GT(audio.size(), 48000u * 2) << "the take has no system audio";
    constexpr std::size_t kQuarter = 12000;
    int pickedQuarters = 0;
    for (std::size_t from = 0; from + kQuarter <= audio.size(); from += kQuarter) {
        const double seconds = double(from) / 48000;
        pickedQuarters += amplitudeAt(audio, from, kQuarter, kPickedHz) > 0.1 ? 1 : 0;
        EXPECT_LT(amplitudeAt(audio, from, kQuarter, kOtherHz), 0.01) << "the other program at " << seconds << " s";
        EXPECT_LT(amplitudeAt(audio, from, kQuarter, 1000), 0.01) << "the speakers' own tone at " << seconds << " s";
    }
    EXPECT_GE(pickedQuarters, 4) << "the picked program's tone is missing";
    // The end of the take, after the program quit: silence.
    const std::size_t last = audio.size() - kQuarter;
    EXPECT_LT(amplitudeAt(audio, last, kQuarter, kPickedHz), 0.01) << "the program's tone after it quit";
    EXPECT_LT(*std::max_element(audio.begin() + std::ptrdiff_t(last), audio.end(),
                                [](float a, float b) { return std::abs(a) < std::abs(b); }),
              0.01f);

    QString modulesAfter;
    ASSERT_TRUE(pulse_->pactl({"list", "short", "modules"}, &modulesAfter));
    EXPECT_EQ(modulesAfter, modulesBefore) << "the take left the sound server changed";
    QString inputs;
    ASSERT_TRUE(pulse_->pactl({"list", "sink-inputs"}, &inputs));
    EXPECT_TRUE(inputs.contains("\"Tone B\"")) << "the other program stopped playing";
}

// A person who hides the recording controls on a desktop without a tray and has given Stop Recording no hot key
// would have nothing to stop the take with: the pill shows all the same.
TEST_F(RecordAsAPersonTest, HiddenControlsStayWhenNothingElseCouldStopTheTake)
{
    writePreferences(QStringLiteral(R"("recording.hideControls": true)"));
    const std::optional<QRect> toolbar = launch();
    ASSERT_TRUE(toolbar);
    const std::optional<QRect> pill = startAreaTake(*toolbar);
    ASSERT_TRUE(pill) << "the take runs with no way to stop it";
    ASSERT_TRUE(waitUntilRecording()) << "the take never recorded";
    click(pill->topLeft() + QPoint(28 + 113 + 30 + 3 + 14, 50));
    EXPECT_TRUE(
        test::waitUntil([&] { return !ProjectBundle::list(projectsFolder()).empty(); }, std::chrono::seconds(60)))
        << "the pill's Stop saved nothing";
}

// With the controls hidden and a Stop Recording hot key, the take runs without its pill. A second launch of the
// program brings the pill back, and the hot key stops and saves the take.
TEST_F(RecordAsAPersonTest, HiddenControlsComeBackForASecondLaunchAndTheStopHotKeyStops)
{
    writePreferences(QStringLiteral(R"("recording.hideControls": true, "shortcut.global.stopRecording": "opt+cmd+s")"));
    const std::optional<QRect> toolbar = launch();
    ASSERT_TRUE(toolbar);
    ASSERT_TRUE(pickAreaAndRecord(*toolbar));
    ASSERT_TRUE(waitUntilRecording()) << "the take never recorded";
    EXPECT_FALSE(windowNamed(QStringLiteral("Recording controls"))) << "the controls were not hidden";
    EXPECT_FALSE(windowNamed(QStringLiteral("Recording toolbar")));

    QProcess second;
    second.setProcessEnvironment(environment_);
    second.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    second.start(builtFile(VORLEN_BINARY), {});
    ASSERT_TRUE(second.waitForFinished(60000)) << "the second launch did not hand over and end";
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(waitForWindow(QStringLiteral("Recording controls"))) << "a second launch showed nothing";

    xdotool({"key", "ctrl+alt+s"});
    EXPECT_TRUE(waitForSavedTake()) << "the Stop Recording hot key did not end the take";
    // The take's own folder goes once the bundle is in place, a moment after it appears.
    EXPECT_TRUE(test::waitUntil([&] { return takeMovies().empty(); }, std::chrono::seconds(30)))
        << "the take was left unsaved";
}

// The program dies mid-take (kill -9: no clean-up of its own runs). At the next start it offers the take, and
// Recover opens it in the editor with what was recorded; nothing is left behind in the takes folder.
TEST_F(RecordAsAPersonTest, ATakeCutOffByAKillIsOfferedAndRecoveredAtTheNextStart)
{
    const test::MachinePauseWatch pauses;
    ASSERT_NO_FATAL_FAILURE(recordAnArea());
    useTheArea();
    // Two more seconds of the movie, so the take holds the moments of the click and the key, however far the
    // encoder lags; the events are on disk within a fifth of a second.
    QThread::msleep(1500);
    ASSERT_TRUE(waitForMovieSeconds(2)) << "the take stopped recording";
    const double killed = hostTimeNow();
    app_.kill();
    ASSERT_TRUE(app_.waitForFinished());
    ASSERT_EQ(takeMovies().size(), 1u) << "the killed take left no movie";
    ASSERT_TRUE(ProjectBundle::list(projectsFolder()).empty());
    const std::optional<Journalled> journal = journalled();
    ASSERT_TRUE(journal) << "the killed take left no manifest with its start";

    ASSERT_TRUE(launch());
    ASSERT_TRUE(waitForWindow(QStringLiteral("Unsaved Recordings"))) << "the interrupted take was not offered";
    // Recover is the offer's default button.
    xdotool({"search", "--onlyvisible", "--name", "^Unsaved Recordings$", "windowactivate", "--sync"});
    QThread::msleep(200);
    xdotool({"key", "Return"});

    std::vector<QString> bundles;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            bundles = ProjectBundle::list(projectsFolder());
            return bundles.size() == 1u &&
                   !xdotool({"search", "--onlyvisible", "--name", QFileInfo(bundles.front()).completeBaseName()})
                        .isEmpty();
        },
        std::chrono::seconds(60)))
        << "the recovered take did not open in the editor";
    EXPECT_FALSE(windowNamed(QStringLiteral("Unsaved Recordings")));
    QFile file(QDir(bundles.front()).filePath(QStringLiteral("project.json")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const Result<Project> project = ProjectBundle::decode(file.readAll(), file.fileName());
    ASSERT_TRUE(project) << project.error().message.toStdString();
    EXPECT_GE(project->duration(), 1.0) << "what was recorded before the kill is lost";
    EXPECT_TRUE(takeMovies().empty()) << "the recovered take stays in the takes folder";
    expectTheAreaWasUsed(bundles.front());
    expectKeptUpToTheFault(*journal, killed, bundles.front(), pauses);
    EXPECT_GT(decodedFrames(QDir(bundles.front()).filePath(QStringLiteral("screen.mov"))), 0);

    // The recovered take exports as any other.
    app_.kill();
    app_.waitForFinished();
    QProcess exporter;
    exporter.setProcessEnvironment(environment_);
    exporter.setProcessChannelMode(QProcess::ForwardedChannels);
    const QString movie = home_.filePath(QStringLiteral("recovered.mp4"));
    exporter.start(builtFile(VORLEN_BINARY), {QStringLiteral("export"), bundles.front(), movie,
                                              QStringLiteral("--preset"), QStringLiteral("draft")});
    ASSERT_TRUE(exporter.waitForFinished(600000));
    EXPECT_EQ(exporter.exitCode(), 0);
    EXPECT_GT(decodedFrames(movie), 0) << "the export of the recovered take holds no picture";
}

// The program is told to end mid-take (SIGTERM, as a logout or `kill` sends; SIGINT, as Ctrl+C in its terminal):
// the take is saved as Stop saves it, its pointer, click and key included, and the program ends with status 0.
TEST_F(RecordAsAPersonTest, ASignalSavesTheTakeWithItsEventsBeforeTheProgramEnds)
{
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
        const std::vector<QString> before = ProjectBundle::list(projectsFolder());
        // As a first start: no area kept from the last take for the picker to offer.
        ASSERT_TRUE(QDir(home_.filePath(QStringLiteral("config"))).removeRecursively());
        ASSERT_NO_FATAL_FAILURE(recordAnArea());
        QElapsedTimer recording;
        recording.start();
        useTheArea();
        // At least as long into the take as the saved take must hold, however slowly the steps above went.
        QThread::msleep(static_cast<unsigned long>(std::max<qint64>(300, 1200 - recording.elapsed())));
        ASSERT_EQ(::kill(pid_t(app_.processId()), signal), 0);
        ASSERT_TRUE(app_.waitForFinished(180000)) << "the program did not end";
        EXPECT_EQ(app_.exitStatus(), QProcess::NormalExit) << "the signal killed the take";
        EXPECT_EQ(app_.exitCode(), 0);

        std::vector<QString> saved = ProjectBundle::list(projectsFolder());
        std::erase_if(saved, [&](const QString& bundle) {
            return std::find(before.begin(), before.end(), bundle) != before.end();
        });
        ASSERT_EQ(saved.size(), 1u) << "the take was not saved";
        EXPECT_TRUE(takeMovies().empty()) << "the take was left unsaved";
        const Result<Project> project = ProjectBundle::load(saved.front());
        ASSERT_TRUE(project) << project.error().message.toStdString();
        EXPECT_GE(project->duration(), 1.0);
        EXPECT_GT(decodedFrames(QDir(saved.front()).filePath(QStringLiteral("screen.mov"))), 0);
        expectTheAreaWasUsed(saved.front());
    }
}

// The picture of the screen movie being recorded under `takesFolder` at `seconds` into it; null when ffmpeg
// cannot read it.
QImage movieFrame(const QString& takesFolder, double seconds, const QString& into)
{
    const std::map<QString, qint64> movies = test::takeMovies(takesFolder);
    if (movies.empty()) {
        return {};
    }
    QProcess decoder;
    decoder.start(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-ss", QString::number(seconds), "-i",
                                             movies.begin()->first, "-frames:v", "1", into});
    if (!decoder.waitForFinished(60000) || decoder.exitCode() != 0) {
        return {};
    }
    return QImage(into);
}

// Colours through the movie's encoding: each channel within a few steps.
bool isNear(const QColor& seen, const QColor& wanted)
{
    return std::abs(seen.red() - wanted.red()) <= 12 && std::abs(seen.green() - wanted.green()) <= 12 &&
           std::abs(seen.blue() - wanted.blue()) <= 12;
}

// A person records the display with the program's editor open over another program's window: the program's own
// windows are left out of the take, so the movie shows that window and the desktop's own colour (the root's
// background, no wallpaper named) where the editor and the pill are, not black.
TEST_F(RecordAsAPersonTest, ADisplayTakeShowsTheWindowAndTheDesktopUnderTheEditorAndThePill)
{
    const QColor desktop(46, 94, 138);
    ASSERT_NO_FATAL_FAILURE(showPlainDesktop(desktop));
    const QColor red(200, 40, 40);
    const TestWindow beneath(server_->display(), QRect(200, 200, 300, 200), red, QStringLiteral("Beneath"));
    ASSERT_TRUE(test::waitUntil([&] { return screen().pixelColor(350, 300) == red; }))
        << "the window beneath never showed";
    ASSERT_NO_FATAL_FAILURE(makeSample());

    // The screen reader of SetUp() finds the toolbar's buttons.
    const std::optional<QRect> toolbar = launch();
    ASSERT_TRUE(toolbar);
    test::waitForProgramOnTheBus(*tree_, app_, application_);
    ASSERT_TRUE(application_);
    // The sample opens in the running program, its editor over the other window.
    QProcess second;
    second.setProcessEnvironment(environment_);
    second.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    second.start(builtFile(VORLEN_BINARY), {home_.filePath(QStringLiteral("sample/Demo Recording.vorlen"))});
    ASSERT_TRUE(second.waitForFinished(60000)) << "the second launch did not hand over and end";
    const QString editor = QStringLiteral("Demo Recording\\.vorlen.*");
    ASSERT_TRUE(waitForWindow(editor)) << "no editor window";
    ASSERT_TRUE(test::waitUntil([&] {
        const std::optional<QRect> shown = windowNamed(editor);
        return shown && shown->contains(QRect(120, 120, 520, 340)) && screen().pixelColor(350, 300) != red;
    })) << "the editor does not cover the window beneath";

    EXPECT_TRUE(tree_->window(*application_, QStringLiteral("Demo Recording.vorlen"))) << "no editor in the tree";
    // The toolbar's Display button; a click on the display's picker starts the take.
    const std::optional<test::Accessible> display =
        control(QStringLiteral("Recording toolbar"), QStringLiteral("push button"), QStringLiteral("Display"));
    ASSERT_TRUE(display) << "no Display button on the toolbar";
    const std::optional<QRect> button = tree_->extents(*display);
    ASSERT_TRUE(button && !button->isEmpty());
    click(button->center());
    ASSERT_TRUE(waitForWindow(QStringLiteral("Picker on .*"))) << "no display picker";
    QThread::msleep(300);
    click(QPoint(640, 405));
    const std::optional<QRect> pill = waitForWindow(QStringLiteral("Recording controls"));
    ASSERT_TRUE(pill) << "no pill";
    ASSERT_TRUE(waitUntilRecording()) << "the take never recorded";
    QThread::msleep(1500);
    const QImage onScreen = screen();
    // The take's second at 1.0 s reaches the disk with its fragment, later than this on a busy machine.
    QImage frame;
    const QDeadlineTimer written(30000);
    while ((frame = movieFrame(takesFolder(), 1.0, home_.filePath(QStringLiteral("frame.png")))).isNull() &&
           !written.hasExpired()) {
        QThread::msleep(250);
    }
    if (const QString folder = qEnvironmentVariable("VORLEN_SHOTS_SHOTS"); !folder.isEmpty()) {
        onScreen.save(QDir(folder).filePath(QStringLiteral("take-screen.png")));
        frame.save(QDir(folder).filePath(QStringLiteral("take-frame.png")));
    }
    click(pill->topLeft() + QPoint(28 + 113 + 30 + 3 + 14, 50));

    ASSERT_EQ(frame.size(), QSize(1280, 720)) << "no frame of the take";
    EXPECT_TRUE(isNear(frame.pixelColor(350, 300), red))
        << "the window beneath: " << frame.pixelColor(350, 300).name().toStdString();
    // The desktop beside the window beneath, and where the pill stood.
    const QRect card = pill->adjusted(28, 28, -28, -28);
    for (const QPoint& point :
         {QPoint(150, 150), QPoint(600, 450), QPoint(1000, 300), card.center(), card.topLeft() + QPoint(20, 10)}) {
        EXPECT_TRUE(isNear(frame.pixelColor(point), desktop)) << "the desktop at " << point.x() << "," << point.y()
                                                              << ": " << frame.pixelColor(point).name().toStdString();
    }
}

// A person records another program's window, and that program closes it mid-take: the take ends there with its
// message in front of the editor, and what was recorded is saved, not run on with the window's last picture.
TEST_F(RecordAsAPersonTest, ClosingTheRecordedWindowEndsTheTakeAndKeepsIt)
{
    // Another program's window: its own connection to the X server, with its own process named on it.
    auto other = std::make_unique<TestWindow>(server_->display(), QRect(180, 140, 420, 260), QColor(0x30, 0x90, 0xD0),
                                              QStringLiteral("Window to record"));
    other->setPID(std::uint32_t(getpid()));
    const QRect recorded(180, 140, 420, 260);
    ASSERT_TRUE(test::waitUntil([&] { return screen().pixelColor(recorded.center()) == QColor(0x30, 0x90, 0xD0); }))
        << "the other program's window never showed";

    const std::optional<QRect> toolbar = launch();
    ASSERT_TRUE(toolbar);
    // Window is the second mode button; the picker outlines the window under the pointer and a click records it.
    click(toolbar->topLeft() + QPoint(28 + 144, 28 + 32));
    ASSERT_TRUE(waitForWindow(QStringLiteral("Picker on .*"))) << "no window picker";
    QThread::msleep(300);
    click(recorded.center());
    ASSERT_TRUE(waitForWindow(QStringLiteral("Recording controls"))) << "no pill";
    ASSERT_TRUE(waitUntilRecording()) << "the take never recorded";
    QThread::msleep(1500);

    // The other program closes its window.
    other.reset();
    QElapsedTimer sinceClose;
    sinceClose.start();

    std::vector<QString> bundles;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            bundles = ProjectBundle::list(projectsFolder());
            return bundles.size() == 1u && !windowNamed(QStringLiteral("Recording controls"));
        },
        std::chrono::seconds(60)))
        << "the take ran on after its window closed";
    const double secondsAfterClose = double(sinceClose.elapsed()) / 1000;
    EXPECT_TRUE(test::waitUntil([&] {
        return !xdotool({"search", "--onlyvisible", "--name", QFileInfo(bundles.front()).completeBaseName()}).isEmpty();
    })) << "no editor window for the take";
    // "The recording was saved with problems", and why it ended.
    EXPECT_TRUE(waitForMessageBox()) << "the take ended without a word";

    QFile file(QDir(bundles.front()).filePath(QStringLiteral("project.json")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const Result<Project> project = ProjectBundle::decode(file.readAll(), file.fileName());
    ASSERT_TRUE(project) << project.error().message.toStdString();
    EXPECT_GE(project->duration(), 1.0) << "what was recorded before the window closed is lost";
    // Whatever the picture grid holds after the close is the window's last picture repeated.
    EXPECT_LT(project->duration(), 1.5 + 3 + secondsAfterClose);
    EXPECT_TRUE(takeMovies().empty()) << "the saved take stays in the takes folder";
}

// A take starts on a disk with little room left above what finishing needs: the pill says so at once, beside it as
// any warning of the take, and the take goes on.
TEST_F(RecordAsAPersonTest, ATakeOnANearlyFullDiskWarnsAsItStarts)
{
    // Below the warning level of a take of this rate (64 MiB kept, two minutes of recording above that), above
    // what it keeps free.
    FilledDisk disk("size=90m");
    if (!disk.isMounted()) {
        GTEST_SKIP() << disk.whyNot().toStdString();
    }
    ASSERT_NO_FATAL_FAILURE(recordAnAreaOn(disk));
    const std::optional<QRect> warning = waitForWindow(QStringLiteral("Recording warning"), 10);
    ASSERT_TRUE(warning) << "no warning beside the pill";
    if (const QString screenshot = qEnvironmentVariable("VORLEN_RECORD_SCREENSHOT"); !screenshot.isEmpty()) {
        screen().save(screenshot);
    }
    EXPECT_TRUE(windowNamed(QStringLiteral("Recording controls"))) << "the take stopped";
}

// What the card beside the pill says of the room left: the recorded seconds in "room for about N seconds more" (or
// minutes), and how often the sentence is on the card; nothing while no card shows.
struct RoomLeftCard {
    QString text;
    double seconds = 0;
    int sentences = 0;
};

std::optional<RoomLeftCard> roomLeftOn(const test::AccessibleTree& tree, const test::Accessible& application)
{
    const std::optional<test::Accessible> card = tree.window(application, QStringLiteral("Recording warning"));
    if (!card || !tree.isShowing(*card)) {
        return std::nullopt;
    }
    RoomLeftCard room{tree.description(*card), 0, 0};
    static const QRegularExpression figure(QStringLiteral("room for about (\\d+) (second|seconds|minutes) more"));
    const QRegularExpressionMatch match = figure.match(room.text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    room.seconds = match.captured(1).toDouble() * (match.captured(2) == QLatin1String("minutes") ? 60 : 1);
    room.sentences = int(room.text.count(QStringLiteral("is almost full")));
    return room;
}

// Another program fills the disk under a take that was warned as it started: the room left shrinks faster than the
// take writes, and the card the person sees says the shorter time in place of the first, before the take stops
// itself.
TEST_F(RecordAsAPersonTest, AFillingDiskShortensTheTimeOnTheCardBeforeTheTakeStops)
{
    FilledDisk disk("size=90m");
    if (!disk.isMounted()) {
        GTEST_SKIP() << disk.whyNot().toStdString();
    }
    ASSERT_NO_FATAL_FAILURE(recordAnAreaOn(disk));
    test::waitForProgramOnTheBus(*tree_, app_, application_);
    ASSERT_TRUE(application_);
    std::optional<RoomLeftCard> first;
    ASSERT_TRUE(test::waitUntil([&] { return (first = roomLeftOn(*tree_, *application_)).has_value(); }))
        << "no card saying the room left";
    QElapsedTimer sinceFirst;
    sinceFirst.start();

    // A megabyte every fifth of a second, many times what the take writes, until the card says less than the time
    // first said, counted down.
    std::optional<RoomLeftCard> shorter;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            disk.fillLeaving(disk.availableBytes() - (1 << 20));
            QThread::msleep(200);
            const std::optional<RoomLeftCard> now = roomLeftOn(*tree_, *application_);
            if (now && now->seconds < 0.7 * (first->seconds - sinceFirst.elapsed() / 1000.0)) {
                shorter = now;
            }
            return shorter || !windowNamed(QStringLiteral("Recording controls"));
        },
        std::chrono::seconds(60)));
    ASSERT_TRUE(shorter) << "the take stopped while the card still said: " << first->text.toStdString();
    EXPECT_TRUE(windowNamed(QStringLiteral("Recording controls"))) << "the take stopped before it was told";
    EXPECT_EQ(shorter->sentences, 1) << "the corrected time was stacked on the card: " << shorter->text.toStdString();
    EXPECT_EQ(xdotool({"search", "--onlyvisible", "--name", "^Recording warning$"})
                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                  .size(),
              1);
    if (const QString screenshot = qEnvironmentVariable("VORLEN_RECORD_SCREENSHOT"); !screenshot.isEmpty()) {
        screen().save(screenshot);
    }

    // The filling goes on: the take stops itself and is saved with what it holds.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            disk.fillLeaving(disk.availableBytes() - (1 << 20));
            QThread::msleep(200);
            return !windowNamed(QStringLiteral("Recording controls"));
        },
        std::chrono::seconds(60)))
        << "the take ran on into the space kept for finishing it";
    EXPECT_TRUE(waitForSavedTake()) << "the stopped take was not saved";
}

// The disk under the projects folder fills mid-take: the take stops at once, not at its planned end, says why, and
// what was written is kept: saved, or left for the offer of interrupted takes.
TEST_F(RecordAsAPersonTest, AFullDiskStopsTheTakeWithAMessageAndKeepsWhatWasWritten)
{
    // Room for a take beside what it keeps free for finishing its files (64 MiB and more), so that it starts.
    FilledDisk disk("size=160m");
    if (!disk.isMounted()) {
        GTEST_SKIP() << disk.whyNot().toStdString();
    }
    const test::MachinePauseWatch pauses;
    ASSERT_NO_FATAL_FAILURE(recordAnAreaOn(disk));
    QThread::msleep(1500);
    disk.fill();
    const double filled = hostTimeNow();

    ASSERT_TRUE(
        test::waitUntil([&] { return !windowNamed(QStringLiteral("Recording controls")); }, std::chrono::seconds(60)))
        << "the take ran on on a full disk";
    // "Recording failed", and where the take was kept.
    ASSERT_TRUE(waitForMessageBox()) << "the take stopped without a word";
    qint64 kept = 0;
    for (const auto& [movie, size] : takeMovies()) {
        kept += size;
    }
    for (const QString& bundle : ProjectBundle::list(projectsFolder())) {
        for (QDirIterator files(bundle, {QStringLiteral("*.mov")}, QDir::Files, QDirIterator::Subdirectories);
             files.hasNext();) {
            kept += QFileInfo(files.next()).size();
        }
    }
    EXPECT_GT(kept, 0) << "what was written before the disk filled is lost";

    // The person dismisses the alert, the last window on a desktop without a tray: the program stays, with its
    // toolbar back.
    const std::optional<QString> alert = messageBox();
    ASSERT_TRUE(alert);
    // On a busy machine the alert may get the keyboard only after the key was sent: as a person would, the key is
    // pressed again while the alert stays.
    bool dismissed = false;
    for (int press = 0; press < 3 && !dismissed; ++press) {
        xdotool({"windowactivate", "--sync", *alert});
        QThread::msleep(200);
        xdotool({"key", "Return"});
        dismissed = test::waitUntil([&] { return !messageBox(); }, std::chrono::seconds(5));
    }
    ASSERT_TRUE(dismissed) << "the alert stayed";
    // A take that was saved after all opens in the editor instead; a kept one is offered for recovery at once.
    if (ProjectBundle::list(projectsFolder()).empty()) {
        EXPECT_TRUE(waitForWindow(QStringLiteral("Recording toolbar"))) << "no toolbar after the failed take";
        ASSERT_TRUE(waitForWindow(QStringLiteral("Unsaved Recordings"))) << "the kept take was not offered";
        // The person makes room and recovers the take: it holds what was recorded up to the moment the disk filled.
        const std::optional<Journalled> journal = journalled();
        ASSERT_TRUE(journal) << "the kept take has no manifest with its start";
        ASSERT_TRUE(QFile::remove(disk.filePath(QStringLiteral("filler"))));
        xdotool({"search", "--onlyvisible", "--name", "^Unsaved Recordings$", "windowactivate", "--sync"});
        QThread::msleep(200);
        xdotool({"key", "Return"});
        ASSERT_TRUE(test::waitUntil([&] { return ProjectBundle::list(projectsFolder()).size() == 1u; },
                                    std::chrono::seconds(60)))
            << "the kept take was not recovered";
        ASSERT_TRUE(test::waitUntil([&] { return takeMovies().empty(); }, std::chrono::seconds(30)));
        expectKeptUpToTheFault(*journal, filled, ProjectBundle::list(projectsFolder()).front(), pauses);
    }
    EXPECT_EQ(app_.state(), QProcess::Running) << "dismissing the alert ended the program";
}

// The display server dies mid-take (it crashed, or the session ended under the program): the program saves the take
// as a signal would before it ends with the display, with what was recorded up to within half a second of the loss,
// and leaves nothing to recover.
class RecordAsAPersonLosingTheDisplayTest : public RecordAsAPersonTest {
protected:
    // No screen reader: its bus and its walks end with the display.
    void SetUp() override { Desktop::SetUp(); }
};

TEST_F(RecordAsAPersonLosingTheDisplayTest, ATakeWhoseDisplayServerDiesIsSavedUpToTheLoss)
{
    const test::MachinePauseWatch pauses;
    ASSERT_NO_FATAL_FAILURE(recordAnArea());
    useTheArea();
    QThread::msleep(1500);
    ASSERT_TRUE(waitForMovieSeconds(2)) << "the take stopped recording";
    const std::optional<Journalled> journal = journalled();
    ASSERT_TRUE(journal) << "the take has no manifest with its start";
    const double lost = hostTimeNow();
    ASSERT_EQ(::kill(server_->serverPID(), SIGKILL), 0);
    ASSERT_TRUE(app_.waitForFinished(60000)) << "the program runs on without its display";

    const std::vector<QString> saved = ProjectBundle::list(projectsFolder());
    ASSERT_EQ(saved.size(), 1u) << "the take was not saved";
    EXPECT_TRUE(takeMovies().empty()) << "the take was left unsaved";
    expectTheAreaWasUsed(saved.front());
    expectKeptUpToTheFault(*journal, lost, saved.front(), pauses);
}

} // namespace
} // namespace vorlen
