#include "Services/Voiceover/VoiceoverRecorder.h"

#include "Core/Document/Project.h"
#include "Core/Document/TimeText.h"
#include "Platform/Capture/AudioCapture.h"
#include "Platform/Capture/PulseAudioDevices.h"
#include "Platform/Process/HostClock.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>

#include <algorithm>

namespace vorlen {

namespace {

constexpr float kMaxTakeVolume = 0.3f;
constexpr double kShortestTakeSeconds = 0.2;
constexpr int kElapsedIntervalMs = 100;

} // namespace

VoiceoverRecorder::VoiceoverRecorder(AudioDevices& devices, QObject* parent) : QObject(parent), devices_(devices)
{
    timer_.setInterval(kElapsedIntervalMs);
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (isRecording_) {
            elapsed_ = hostTimeNow() - playStartHost_;
            emit elapsedChanged(elapsed_);
        }
    });
}

VoiceoverRecorder::~VoiceoverRecorder()
{
    releaseMicrophone();
    if (sink_) {
        sink_->finish();
    }
}

VoiceoverRecorder& VoiceoverRecorder::shared()
{
    static PulseAudioDevices devices;
    static VoiceoverRecorder recorder(devices);
    return recorder;
}

QString VoiceoverRecorder::takeFileName(const QString& folder, const QTime& time, const QLocale& locale)
{
    // The long format is the medium one plus the time zone ("t", "tt" …).
    QString format = locale.timeFormat(QLocale::LongFormat);
    format.remove(QRegularExpression(QStringLiteral("\\s*t+")));
    const QString stem =
        QStringLiteral("Voiceover %1").arg(locale.toString(time, format.trimmed()).replace(u':', u'.'));
    const QDir directory(folder);
    QString name = stem + QStringLiteral(".m4a");
    for (int number = 2; QFileInfo::exists(directory.filePath(name)); ++number) {
        name = QStringLiteral("%1 %2.m4a").arg(stem).arg(number);
    }
    return name;
}

void VoiceoverRecorder::start(std::weak_ptr<VoiceoverEditor> model, const QString& deviceID)
{
    const auto editor = model.lock();
    if (isRecording_ || !editor) {
        return;
    }
    const QString mediaFolder = QDir(editor->bundlePath()).filePath(QStringLiteral("media"));
    QDir().mkpath(mediaFolder);
    const QString path = QDir(mediaFolder).filePath(takeFileName(mediaFolder, QTime::currentTime(), QLocale()));

    auto microphone = devices_.openMicrophone(deviceID, false);
    auto sink = microphone ? VoiceoverSink::create(path, (*microphone)->channels())
                           : Result<std::shared_ptr<VoiceoverSink>>(microphone.error());
    if (!microphone || !sink) {
        editor->flash(QStringLiteral("Couldn't open the microphone"));
        return;
    }
    const float volume = editor->playerVolume();
    const double playhead = editor->currentTime();
    editor->setPlayerVolume(std::min(volume, kMaxTakeVolume));

    const QPointer<VoiceoverRecorder> self(this);
    AudioCaptureCallbacks callbacks;
    callbacks.onSample = [sinkForCapture = *sink](const CaptureAudioBuffer& buffer) { sinkForCapture->append(buffer); };
    callbacks.onLevel = [self](float level) {
        QMetaObject::invokeMethod(
            self,
            [self, level] {
                // Buffers still in flight at stop do not move the meter again.
                if (self->isRecording_) {
                    self->setLevel(level);
                }
            },
            Qt::QueuedConnection);
    };
    callbacks.onWarning = [self](const QString& warning) {
        QMetaObject::invokeMethod(
            self,
            [self, warning] {
                if (const auto current = self->model_.lock()) {
                    current->flash(warning);
                }
            },
            Qt::QueuedConnection);
    };
    if (!(*microphone)->start(std::move(callbacks))) {
        editor->setPlayerVolume(volume);
        editor->flash(QStringLiteral("Couldn't open the microphone"));
        return;
    }
    model_ = std::move(model);
    microphone_ = std::move(*microphone);
    sink_ = std::move(*sink);
    savedVolume_ = volume;
    startTimeline_ = playhead;
    // Known once the stream runs.
    inputLatency_ = microphone_->unstampedLatencySeconds();
    if (!editor->isPlaying()) {
        editor->togglePlay();
    }
    playStartHost_ = hostTimeNow();
    isRecording_ = true;
    elapsed_ = 0;
    timer_.start();
    emit isRecordingChanged(true);
    emit elapsedChanged(0);
}

void VoiceoverRecorder::stop()
{
    if (!isRecording_) {
        return;
    }
    isRecording_ = false;
    timer_.stop();
    releaseMicrophone();
    emit isRecordingChanged(false);
    const auto editor = model_.lock();
    if (editor) {
        if (editor->isPlaying()) {
            editor->togglePlay();
        }
        editor->setPlayerVolume(savedVolume_);
    }
    setLevel(0);
    const std::shared_ptr<VoiceoverSink> sink = std::move(sink_);
    const auto take = sink->finish();
    if (!editor) {
        return;
    }
    if (!take || take->duration <= kShortestTakeSeconds) {
        editor->flash(QStringLiteral("Voiceover too short — nothing added"));
        return;
    }
    const double start = std::max(0.0, startTimeline_ + (take->firstHostTime - inputLatency_ - playStartHost_));
    const QString fileName = QFileInfo(take->path).fileName();
    MediaItem item(QFileInfo(take->path).completeBaseName(), QStringLiteral("media/") + fileName,
                   MediaItem::Kind::audio);
    item.duration = take->duration;
    item.folder = QStringLiteral("Voiceover");
    ExtraAudioTrack track(item.id);
    track.start = start;
    track.volume = 1.0;
    track.loop = false;
    editor->edit([&item, &track](Project& project) {
        project.media.push_back(item);
        project.audio.extraTracks.push_back(track);
    });
    editor->flash(QStringLiteral("Voiceover added at ") + formatTime(start, true));
}

bool VoiceoverRecorder::isRecordingFor(const VoiceoverEditor& editor) const
{
    return isRecording_ && model_.lock().get() == &editor;
}

void VoiceoverRecorder::setLevel(float level)
{
    if (level_ != level) {
        level_ = level;
        emit levelChanged(level);
    }
}

void VoiceoverRecorder::releaseMicrophone()
{
    if (microphone_) {
        microphone_->stop();
        microphone_.reset();
    }
}

} // namespace vorlen
