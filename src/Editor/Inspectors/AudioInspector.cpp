#include "Editor/Inspectors/AudioInspector.h"

#include "Design/ColorText.h"
#include "Design/Editor/EditorButtons.h"
#include "Design/Editor/EditorSliders.h"
#include "Design/Editor/Inspector.h"
#include "Design/Editor/OptionPickers.h"
#include "Design/Theme.h"
#include "Editor/Audio/AudioAddPanel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace vorlen {

namespace {

// A level row: title, slider 0…2 (coalesced by the field's key path), percent read-out and mute button.
QWidget* audioLevelRow(InspectorForm& form, const QString& title, const QString& keyPath, double AudioSettings::*level,
                       bool AudioSettings::*muted)
{
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    QLabel* name = InspectorForm::rowTitle(title);
    name->setFixedWidth(92);
    line->addWidget(name);
    EditorModel& model = form.model();
    auto bound = model.binding<double>(
        keyPath, [level](auto& p) -> auto& { return p.audio.*level; }, true);
    auto* slider = new ThinSlider(bound.get(), 0, 2);
    slider->setAccessibleName(title);
    line->addWidget(slider, 1);
    auto* readOut = new QLabel;
    readOut->setFixedSize(52, 24);
    readOut->setAlignment(Qt::AlignCenter);
    readOut->setFont(Theme::font(12, QFont::Medium, Theme::FontDesign::monospaced));
    readOut->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 6px;")
                               .arg(Theme::valueBlue().name(QColor::HexArgb), Theme::panelBG2().name(QColor::HexArgb)));
    line->addWidget(readOut);
    auto* mute = new IconButton(QStringLiteral("speaker.wave.2"), 24);
    mute->setAccessibleName(QStringLiteral("Mute %1").arg(title));
    line->addWidget(mute);
    QObject::connect(slider, &ThinSlider::valueEdited, &form, [set = bound.set](double value) { set(value); });
    const QPointer<EditorModel> owner(&model);
    QObject::connect(mute, &QAbstractButton::clicked, &form, [owner, muted] {
        if (owner) {
            owner->edit(std::nullopt, [muted](Project& p) { p.audio.*muted = !(p.audio.*muted); });
        }
    });
    form.onRefresh(
        [owner, slider, readOut, mute, level, muted] {
            if (!owner) {
                return;
            }
            const AudioSettings& audio = owner->project().audio;
            slider->setValue(audio.*level);
            readOut->setText(percentText(audio.*level));
            mute->setSymbol(audio.*muted ? QStringLiteral("speaker.slash.fill") : QStringLiteral("speaker.wave.2"));
            mute->setActive(audio.*muted);
        },
        row);
    return row;
}

} // namespace

AudioInspector::AudioInspector(EditorModel& model, QWidget* parent)
    : InspectorForm(model, QStringLiteral("Audio"), {}, parent), tab_(initialTab)
{
    QVBoxLayout* tabRow = addSection(std::nullopt);
    tabs_ = new ChipPicker({{0, QStringLiteral("Mix")}, {1, QStringLiteral("Add")}}, tab_, 26);
    tabs_->setAccessibleName(QStringLiteral("Audio tabs"));
    tabs_->setFixedWidth(140);
    tabRow->addWidget(tabs_, 0, Qt::AlignLeft);
    connect(tabs_, &OptionRow::selectionEdited, this, [this](const QVariant& value) { setTab(value.toInt()); });

    const QPointer<EditorModel> owner(&model);
    QWidget* tracksSection = nullptr;
    QVBoxLayout* tracks = addSection(QStringLiteral("Tracks"), std::nullopt, &tracksSection);
    QWidget* system = audioLevelRow(*this, QStringLiteral("System Audio"), QStringLiteral("audio.systemVolume"),
                                    &AudioSettings::systemVolume, &AudioSettings::systemMuted);
    QWidget* mic = audioLevelRow(*this, QStringLiteral("Microphone"), QStringLiteral("audio.micVolume"),
                                 &AudioSettings::micVolume, &AudioSettings::micMuted);
    tracks->addWidget(system);
    tracks->addWidget(mic);
    QLabel* noAudio = addNote(tracks, QStringLiteral("No audio was recorded."), 11.5, Theme::textTertiary());
    addToggle(
        tracks, QStringLiteral("Audio enhancement"), std::nullopt, QStringLiteral("audio.enhance"),
        [](auto& p) -> auto& { return p.audio.enhance; });
    auto* modes = new ChipPicker({{int(AudioEnhancement::noiseReduction), QStringLiteral("Noise Reduction")},
                                  {int(AudioEnhancement::studio), QStringLiteral("Studio")}},
                                 {});
    modes->setAccessibleName(QStringLiteral("Enhancement"));
    tracks->addWidget(modes);
    auto modeBinding = model.binding<AudioEnhancement>(
        QStringLiteral("audio.enhancement"), [](auto& p) -> auto& { return p.audio.enhancement; }, false);
    connect(modes, &OptionRow::selectionEdited, this,
            [set = modeBinding.set](const QVariant& value) { set(AudioEnhancement(value.toInt())); });
    QWidget* divider = addDivider();
    QWidget* duckSection = nullptr;
    QVBoxLayout* ducking = addSection(std::nullopt, std::nullopt, &duckSection);
    addToggle(
        ducking, QStringLiteral("Ducking"), std::nullopt, QStringLiteral("audio.ducking"),
        [](auto& p) -> auto& { return p.audio.ducking; });
    addSlider(
        ducking, QStringLiteral("Dip"), 0, 1, percentText, 0.7, QStringLiteral("audio.duckDip"),
        [](auto& p) -> auto& { return p.audio.duckDip; });
    addSlider(
        ducking, QStringLiteral("Release"), 0.05, 2.0,
        [](double v) { return InspectorText::whole(v * 1000, QStringLiteral(" ms")); }, 0.45,
        QStringLiteral("audio.duckRelease"), [](auto& p) -> auto& { return p.audio.duckRelease; });
    QLabel* duckNote = addNote(ducking, {}, 11, Theme::textSecondary());
    QWidget* loudSection = nullptr;
    QVBoxLayout* loudness = addSection(QStringLiteral("Loudness"), std::nullopt, &loudSection);
    QLabel* loudNote = addNote(loudness, {}, 11, Theme::textSecondary());
    mix_ = tracksSection;
    const std::vector<QWidget*> mixBlocks{tracksSection, divider, duckSection, loudSection};

    addHolder_ = new QWidget;
    auto* addColumn = new QVBoxLayout(addHolder_);
    addColumn->setContentsMargins(0, 0, 0, 0);
    addBlock(addHolder_);

    onRefresh([this, owner, system, mic, noAudio, modes, duckNote, loudNote, mixBlocks] {
        if (!owner) {
            return;
        }
        const Project& project = owner->project();
        const bool hasSystem = project.recording && project.recording->systemAudioFile;
        const bool hasMic = project.recording && project.recording->microphoneFile;
        system->setVisible(hasSystem);
        mic->setVisible(hasMic);
        noAudio->setVisible(!hasSystem && !hasMic);
        modes->setSelection(int(project.audio.enhancement));
        modes->setEnabled(project.audio.enhance);
        duckNote->setText(hasMic ? QStringLiteral("Lowers system audio and added music or sounds while you speak into "
                                                  "the microphone.")
                                 : QStringLiteral("Ducking needs a microphone track: it listens for your voice. This "
                                                  "recording has none."));
        loudNote->setText(project.audio.enhance
                              ? (project.audio.enhancement == AudioEnhancement::studio
                                     ? QStringLiteral("Studio")
                                     : QStringLiteral("Noise Reduction")) +
                                    QStringLiteral(" evens out your voice with a fixed compressor and limiter. It "
                                                   "doesn't measure loudness or aim for a LUFS target.")
                              : QStringLiteral("Turn on enhancement to cut background noise, even out voice levels and "
                                               "tame peaks."));
        for (QWidget* block : mixBlocks) {
            block->setVisible(tab_ == 0);
        }
        addHolder_->setVisible(tab_ != 0);
    });
    setTab(tab_);
}

void AudioInspector::setTab(int tab)
{
    tab_ = tab;
    tabs_->setSelection(tab);
    if (tab_ != 0 && add_ == nullptr) {
        // The add panel starts its searches and players when made, so only once asked for.
        add_ = new AudioAddPanel(model());
        addHolder_->layout()->addWidget(add_);
    }
    refresh();
}

} // namespace vorlen
