#include "Editor/Audio/AudioAddPanel.h"

#include "Core/Bundle/MediaImport.h"
#include "Core/Document/TimeText.h"
#include "Core/Settings/Prefs.h"
#include "Design/Editor/EditorButtons.h"
#include "Design/Editor/Inspector.h"
#include "Design/Painting.h"
#include "Design/Settings/VPopup.h"
#include "Design/Theme.h"
#include "Editor/Audio/AudioPanelControls.h"
#include "Editor/Audio/ChipFlow.h"
#include "Editor/Audio/EditorVoiceoverBridge.h"
#include "Editor/Model/EditorModel.h"
#include "Platform/Capture/PulseAudioDevices.h"
#include "Render/Music/MusicGenerator.h"
#include "Render/Music/SoundEffectFile.h"
#include "Services/AudioPreview/AudioPreviewPlayer.h"
#include "Services/Voiceover/VoiceoverRecorder.h"

#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

namespace vorlen {

namespace {

const QString kMusicFolder = QStringLiteral("Music");
const QString kEffectsFolder = QStringLiteral("Sound effects");
constexpr double kMusicVolume = 0.25;
constexpr double kEffectVolume = 0.8;

QString effectAddID(SoundEffect effect)
{
    return QStringLiteral("fx-") + rawValue(effect);
}

QLabel* panelLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

QLabel* noteLabel(const QString& text, QWidget* parent)
{
    QLabel* label = panelLabel(text, Theme::font(11.5, QFont::Normal), Theme::textSecondary(), parent);
    label->setWordWrap(true);
    return label;
}

// The rounded box holding the music tracks or the effects.
class AudioRowContainer : public QWidget {
public:
    explicit AudioRowContainer(QWidget* parent) : QWidget(parent)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(6, 6, 6, 6);
        layout->setSpacing(2);
    }
    QVBoxLayout* rows() const { return static_cast<QVBoxLayout*>(layout()); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        Painting::fillRounded(painter, QRectF(rect()), 9, Theme::panelBG2());
    }
};

// The trash button of a track row, named after the track it removes.
class RemoveTrackButton : public IconButton {
public:
    RemoveTrackButton(QString name, QWidget* parent)
        : IconButton(QStringLiteral("trash"), 22, QString(), parent), name_(std::move(name))
    {
    }
    QString accessibleControlName() const override { return AudioAddPanel::tr("Remove “%1”").arg(name_); }

private:
    QString name_;
};

void clearRows(QVBoxLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->deleteLater();
            widget->hide();
        }
        delete item;
    }
}

} // namespace

AudioAddPanel::Sources AudioAddPanel::Sources::standard()
{
    Sources sources;
    sources.musicFile = [](const MusicTrack& track) { return MusicGenerator::file(track); };
    sources.effectFile = [](SoundEffect effect) { return file(effect); };
    sources.listDevices = [] {
        static PulseAudioDevices devices;
        return devices.list();
    };
    return sources;
}

AudioAddPanel::AudioAddPanel(EditorModel& model, QWidget* parent)
    : AudioAddPanel(model, AudioPreviewPlayer::shared(), VoiceoverRecorder::shared(), Sources::standard(), parent)
{
}

AudioAddPanel::AudioAddPanel(EditorModel& model, AudioPreviewPlayer& preview, VoiceoverRecorder& voiceover,
                             Sources sources, QWidget* parent)
    : QWidget(parent), model_(model), preview_(preview), voiceover_(voiceover), sources_(std::move(sources)),
      bridge_(std::make_shared<EditorVoiceoverBridge>(model))
{
    setAccessibleName(tr("Add audio"));
    build();
    connect(&model_, &EditorModel::changed, this, [this](EditorModel::Field field) {
        if (field == EditorModel::Field::project) {
            showProjectTracks();
            refreshAddButtons();
        }
    });
    connect(&preview_, &AudioPreviewPlayer::changed, this, &AudioAddPanel::refreshPreviewButtons);
    connect(&voiceover_, &VoiceoverRecorder::isRecordingChanged, this, &AudioAddPanel::refreshRecording);
    connect(&voiceover_, &VoiceoverRecorder::elapsedChanged, this, &AudioAddPanel::refreshRecording);
    connect(&voiceover_, &VoiceoverRecorder::levelChanged, this, &AudioAddPanel::refreshRecording);
    refreshDevices();
    // Closing the window must not leave the take in media/ only.
    model_.finishRunningTake = [panel = QPointer<AudioAddPanel>(this)] {
        if (panel && panel->voiceover_.isRecordingFor(*panel->bridge_)) {
            panel->voiceover_.stop();
        }
    };
}

AudioAddPanel::~AudioAddPanel() = default;

MusicGenre AudioAddPanel::shownGenre() const
{
    return fromRawValue<MusicGenre>(Prefs::value(Prefs::musicGenre)).value_or(MusicGenre::lofi);
}

void AudioAddPanel::chooseGenre(MusicGenre genre)
{
    if (Result<void> stored = Prefs::set(Prefs::musicGenre, rawValue(genre)); !stored) {
        model_.flash(stored.error().message);
    }
    showTracks();
}

QString AudioAddPanel::microphoneID() const
{
    return Prefs::value(Prefs::voiceoverMic);
}

void AudioAddPanel::chooseMicrophone(const QString& deviceID)
{
    if (voiceover_.isRecording()) {
        return;
    }
    if (Result<void> stored = Prefs::set(Prefs::voiceoverMic, deviceID); !stored) {
        model_.flash(stored.error().message);
    }
    refreshRecording();
}

QString AudioAddPanel::microphoneLabel() const
{
    const QString id = microphoneID();
    if (id == QStringLiteral("default") || !devices_) {
        return tr("Default");
    }
    const std::optional<AudioDevice> device = devices_->microphone(id);
    return device ? device->description : tr("Default");
}

void AudioAddPanel::build()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new InspectorSection(tr("Background music"), std::nullopt, buildMusicGroup(), this));
    layout->addWidget(new InspectorDivider(this));
    layout->addWidget(new InspectorSection(tr("Voiceover"), std::nullopt, buildVoiceoverGroup(), this));
    layout->addWidget(new InspectorDivider(this));
    layout->addWidget(new InspectorSection(std::nullopt, std::nullopt, buildEffectsGroup(), this));
    layout->addWidget(new InspectorDivider(this));
    layout->addWidget(new InspectorSection(tr("In this project"), std::nullopt, buildProjectGroup(), this));
    layout->addStretch(1);
    showTracks();
    showProjectTracks();
    refreshRecording();
}

QWidget* AudioAddPanel::buildMusicGroup()
{
    auto* group = new QWidget(this);
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    auto* chips = new QWidget(group);
    auto* flow = new ChipFlow(6, chips);
    for (const MusicGenre genre : kMusicGenres) {
        auto* chip = new GenreChip(title(genre), chips);
        connect(chip, &QAbstractButton::clicked, this, [this, genre] { chooseGenre(genre); });
        flow->addWidget(chip);
        chips_.push_back(chip);
    }
    layout->addWidget(chips);

    auto* tracks = new AudioRowContainer(group);
    trackRows_ = tracks->rows();
    layout->addWidget(tracks);

    layout->addWidget(noteLabel(tr("Made on this computer — royalty-free, loops seamlessly. Turn on Ducking (Mix) to "
                                   "lower it under your voice."),
                                group));
    return group;
}

QWidget* AudioAddPanel::buildVoiceoverGroup()
{
    auto* group = new QWidget(this);
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(panelLabel(tr("Microphone"), Theme::font(12.5, QFont::Normal), Theme::text(), group));
    row->addStretch(1);
    microphoneMenu_ = new MicrophoneMenuButton(group);
    connect(microphoneMenu_, &QAbstractButton::clicked, this, [this] {
        QStringList titles{tr("Default")};
        QStringList ids{QStringLiteral("default")};
        if (devices_) {
            for (const AudioDevice& device : devices_->microphones) {
                titles.append(device.description);
                ids.append(device.id);
            }
        }
        const qsizetype current = ids.indexOf(microphoneID());
        popUpMenu(*microphoneMenu_, titles, current >= 0 ? std::optional<qsizetype>(current) : std::nullopt,
                  [this, ids](qsizetype picked) {
                      if (picked < ids.size()) {
                          chooseMicrophone(ids.at(picked));
                      }
                  });
        refreshDevices();
    });
    row->addWidget(microphoneMenu_);
    layout->addLayout(row);

    recordButton_ = new PanelWideButton(QStringLiteral("mic.fill"), tr("Record voiceover from playhead"), group);
    connect(recordButton_, &QAbstractButton::clicked, this, &AudioAddPanel::toggleRecording);
    layout->addWidget(recordButton_);

    layout->addWidget(noteLabel(
        tr("Plays the project from the playhead at a lower volume; headphones keep it out of the take."), group));
    return group;
}

QWidget* AudioAddPanel::buildEffectsGroup()
{
    auto* group = new QWidget(this);
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    disclosure_ = new DisclosureButton(tr("Sound effects"), group);
    connect(disclosure_, &QAbstractButton::clicked, this, &AudioAddPanel::toggleEffects);
    layout->addWidget(disclosure_);

    auto* effects = new AudioRowContainer(group);
    for (const SoundEffect effect : kSoundEffects) {
        const QString id = effectAddID(effect);
        auto* row = new QWidget(effects);
        row->setFixedHeight(30);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(6, 0, 6, 0);
        rowLayout->setSpacing(10);
        auto* play = new PreviewButton(tr("Preview “%1”").arg(title(effect)), row);
        connect(play, &QAbstractButton::clicked, this, [this, id, effect, make = sources_.effectFile] {
            preview_.toggle(id, [make, effect] { return make(effect); });
        });
        previewButtons_[id] = play;
        rowLayout->addWidget(play);
        rowLayout->addWidget(new SymbolMark(symbol(effect), 13, Theme::textSecondary(), row));
        rowLayout->addWidget(panelLabel(title(effect), Theme::font(12.5, QFont::Normal), Theme::text(), row));
        rowLayout->addStretch(1);
        auto* add = new AudioAddButton(tr("Add “%1”").arg(title(effect)), tr("Add at the playhead"), row);
        connect(add, &QAbstractButton::clicked, this, [this, effect] { addEffect(effect); });
        addButtons_[id] = add;
        rowLayout->addWidget(add);
        effects->rows()->addWidget(row);
    }
    effectsBox_ = effects;
    effectsBox_->setVisible(false);
    layout->addWidget(effects);
    return group;
}

QWidget* AudioAddPanel::buildProjectGroup()
{
    auto* group = new QWidget(this);
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    projectRows_ = new QVBoxLayout();
    projectRows_->setContentsMargins(0, 0, 0, 0);
    projectRows_->setSpacing(4);
    layout->addLayout(projectRows_);
    auto* importButton = new PanelWideButton(QStringLiteral("plus"), tr("Add music or sound file…"), group);
    connect(importButton, &QAbstractButton::clicked, this, [this] { model_.perform(EditorCommand::importToTimeline); });
    layout->addWidget(importButton);
    return group;
}

void AudioAddPanel::showTracks()
{
    const MusicGenre genre = shownGenre();
    for (std::size_t index = 0; index < chips_.size(); ++index) {
        chips_[index]->setChosen(kMusicGenres[index] == genre);
    }
    clearRows(trackRows_);
    std::erase_if(previewButtons_, [](const auto& entry) { return !entry.first.startsWith(QStringLiteral("fx-")); });
    std::erase_if(addButtons_, [](const auto& entry) { return !entry.first.startsWith(QStringLiteral("fx-")); });
    musicAddButtons_.clear();
    QWidget* container = trackRows_->parentWidget();
    for (const MusicTrack& track : tracks(genre)) {
        const QString id = track.id();
        auto* row = new QWidget(container);
        row->setFixedHeight(34);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(6, 0, 6, 0);
        rowLayout->setSpacing(10);
        auto* play = new PreviewButton(tr("Preview “%1”").arg(track.name), row);
        connect(play, &QAbstractButton::clicked, this, [this, track, make = sources_.musicFile] {
            preview_.toggle(track.id(), [make, track] { return make(track); });
        });
        previewButtons_[id] = play;
        rowLayout->addWidget(play);
        rowLayout->addWidget(panelLabel(track.name, Theme::font(12.5, QFont::Normal), Theme::text(), row));
        rowLayout->addWidget(panelLabel(formatTime(track.duration(), false),
                                        Theme::font(11.5, QFont::Normal, Theme::FontDesign::monospaced),
                                        Theme::textSecondary(), row));
        rowLayout->addStretch(1);
        auto* add = new AudioAddButton(tr("Add “%1”").arg(track.name),
                                       tr("Add as background music (loops under the whole video)"), row);
        connect(add, &QAbstractButton::clicked, this, [this, track] { addMusic(track); });
        addButtons_[id] = add;
        musicAddButtons_[track.name] = add;
        rowLayout->addWidget(add);
        trackRows_->addWidget(row);
    }
    refreshPreviewButtons();
    refreshAddButtons();
}

void AudioAddPanel::showProjectTracks()
{
    clearRows(projectRows_);
    QWidget* parent = projectRows_->parentWidget();
    const Project& project = model_.project();
    for (const ExtraAudioTrack& track : project.audio.extraTracks) {
        QString name = tr("Audio");
        for (const MediaItem& item : project.media) {
            if (item.id == track.mediaID) {
                name = item.name;
                break;
            }
        }
        auto* row = new QWidget(parent);
        row->setFixedHeight(26);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(8);
        rowLayout->addWidget(new SymbolMark(track.loop ? QStringLiteral("music.note") : QStringLiteral("waveform"), 12,
                                            Theme::textSecondary(), row));
        rowLayout->addWidget(panelLabel(name, Theme::font(12.5, QFont::Normal), Theme::text(), row), 0);
        rowLayout->addStretch(1);
        rowLayout->addWidget(panelLabel(formatTime(track.start, false),
                                        Theme::font(11.5, QFont::Normal, Theme::FontDesign::monospaced),
                                        Theme::textSecondary(), row));
        auto* remove = new RemoveTrackButton(name, row);
        connect(remove, &QAbstractButton::clicked, this, [this, id = track.id] { removeTrack(id); });
        rowLayout->addWidget(remove);
        projectRows_->addWidget(row);
    }
}

void AudioAddPanel::refreshPreviewButtons()
{
    for (const auto& [id, button] : previewButtons_) {
        if (!button) {
            continue;
        }
        if (preview_.preparingID() == id) {
            button->setState(PreviewButton::State::preparing);
        } else if (preview_.playingID() == id) {
            button->setState(PreviewButton::State::playing);
        } else {
            button->setState(PreviewButton::State::stopped);
        }
    }
}

void AudioAddPanel::refreshAddButtons()
{
    for (const auto& [id, button] : addButtons_) {
        if (button) {
            button->setAdding(adding_ == id);
        }
    }
    const Project& project = model_.project();
    for (const auto& entry : musicAddButtons_) {
        if (!entry.second) {
            continue;
        }
        const QString& name = entry.first;
        const bool added = std::any_of(project.media.begin(), project.media.end(), [&name](const MediaItem& item) {
            return item.name == name && item.folder == kMusicFolder;
        });
        entry.second->setAdded(added);
    }
}

void AudioAddPanel::refreshRecording()
{
    const bool recording = voiceover_.isRecording();
    microphoneMenu_->setText(microphoneLabel());
    microphoneMenu_->setFixedWidth(microphoneMenu_->sizeHint().width());
    microphoneMenu_->setEnabled(!recording);
    if (recording) {
        recordButton_->setRecording(true, QStringLiteral("stop.fill"),
                                    tr("Stop · %1").arg(formatTime(voiceover_.elapsed(), false)), voiceover_.level());
    } else {
        recordButton_->setRecording(false, QStringLiteral("mic.fill"), tr("Record voiceover from playhead"), 0);
    }
}

void AudioAddPanel::refreshDevices()
{
    if (!sources_.listDevices) {
        return;
    }
    auto* watcher = new QFutureWatcher<std::shared_ptr<Result<AudioDeviceList>>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        std::shared_ptr<Result<AudioDeviceList>> listed = watcher->result();
        watcher->deleteLater();
        if (*listed) {
            devices_ = **listed;
            refreshRecording();
        }
    });
    watcher->setFuture(
        QtConcurrent::run([list = sources_.listDevices] { return std::make_shared<Result<AudioDeviceList>>(list()); }));
}

void AudioAddPanel::toggleEffects()
{
    showEffects_ = !showEffects_;
    disclosure_->setOpen(showEffects_);
    effectsBox_->setVisible(showEffects_);
}

void AudioAddPanel::toggleRecording()
{
    if (voiceover_.isRecording()) {
        voiceover_.stop();
    } else {
        voiceover_.start(bridge_, microphoneID());
    }
    refreshRecording();
}

void AudioAddPanel::addMusic(const MusicTrack& track)
{
    addAudio(
        track.id(), track.name, kMusicFolder, 0, kMusicVolume, true,
        [make = sources_.musicFile, track] { return make(track); },
        tr("Added “%1” as background music").arg(track.name));
}

void AudioAddPanel::addEffect(SoundEffect effect)
{
    // The playhead when pressed, wherever it moves while the file is made.
    const double start = model_.currentTime();
    addAudio(
        effectAddID(effect), title(effect), kEffectsFolder, start, kEffectVolume, false,
        [make = sources_.effectFile, effect] { return make(effect); },
        tr("Added “%1” at %2").arg(title(effect), formatTime(start, true)));
}

void AudioAddPanel::addAudio(const QString& id, const QString& name, const QString& folder, double start, double volume,
                             bool loop, std::function<Result<QString>()> make, QString successMessage)
{
    adding_ = id;
    refreshAddButtons();
    QPointer<AudioAddPanel> self(this);
    QPointer<EditorModel> model(&model_);
    // The watcher belongs to the model, so an add whose panel closed still reaches the project.
    auto* watcher = new QFutureWatcher<std::shared_ptr<Result<MediaItem>>>(&model_);
    connect(watcher, &QFutureWatcherBase::finished, &model_,
            [self, model, watcher, start, volume, loop, successMessage = std::move(successMessage)] {
                std::shared_ptr<Result<MediaItem>> copied = watcher->result();
                watcher->deleteLater();
                if (*copied) {
                    const MediaItem item = **copied;
                    model->audio().addTrack(item, start, volume, loop);
                    model->flash(successMessage);
                } else {
                    model->flash(AudioAddPanel::tr("Couldn't add audio: %1").arg(copied->error().message));
                }
                if (self) {
                    self->adding_.reset();
                    self->refreshAddButtons();
                }
            });
    watcher->setFuture(QtConcurrent::run([make = std::move(make), name, folder, bundle = model_.bundleURL()] {
        Result<QString> file = make();
        if (!file) {
            return std::make_shared<Result<MediaItem>>(file.error());
        }
        return std::make_shared<Result<MediaItem>>(MediaImport::copyAudio(*file, name, folder, bundle));
    }));
}

void AudioAddPanel::removeTrack(const QUuid& trackID)
{
    model_.audio().removeTrack(trackID);
}

} // namespace vorlen
