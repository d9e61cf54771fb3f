#include "Settings/AudioPane.h"

#include "Core/Settings/Prefs.h"
#include "Design/Settings/SettingsButtons.h"
#include "Design/Settings/SettingsPalette.h"
#include "Design/Settings/SettingsRows.h"
#include "Design/Settings/SettingsUtil.h"
#include "Design/Theme.h"
#include "Settings/SettingsBindings.h"
#include "Settings/SettingsWidgets.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QSpinBox>
#include <QVBoxLayout>

namespace vorlen {

namespace {

struct Stage {
    const char* symbol;
    const char* title;
    const char* description;
};

constexpr Stage kStages[] = {
    {"waveform.path", "High-pass filter", "Rolls off rumble, desk thumps and HVAC hum below 80 Hz."},
    {"speaker.slash", "Noise gate / expander", "Lowers room noise between phrases without chopping word endings."},
    {"mouth", "De-esser", "Softens harsh \u201Cs\u201D and \u201Ct\u201D sounds around 5\u20138 kHz."},
    {"dial.medium", "Compressor", "Evens out loud and quiet words so the voice sits steadily."},
    {"speaker.wave.3", "Loudness normalization",
     "Targets \u221216 LUFS integrated with a \u22121 dBTP ceiling, the level podcasts and YouTube expect."},
};

QWidget* stageRow(const Stage& stage)
{
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 8, 0, 8);
    line->setSpacing(10);
    line->addWidget(new SymbolView(QString::fromUtf8(stage.symbol), 13, VColor::rowText(), 18), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(settingsLabel(QString::fromUtf8(stage.title), 13, VColor::rowText()));
    texts->addWidget(settingsLabel(QString::fromUtf8(stage.description), 11, VColor::secondary(), true));
    line->addLayout(texts, 1);
    return row;
}

} // namespace

AudioPane::AudioPane(QWidget* parent) : VForm(19.5, parent)
{
    auto* mode = new VSection(QStringLiteral("Audio enhancement"), std::nullopt);
    mode->addRow(boundPicker(QStringLiteral("Audio enhancement"), Prefs::audioEnhancementMode,
                             {{QStringLiteral("off"), QStringLiteral("Off")},
                              {QStringLiteral("noiseReduction"), QStringLiteral("Always Noise Reduction")},
                              {QStringLiteral("studio"), QStringLiteral("Always Studio")}}));
    addItem(mode);

    auto* stages = new VSection(std::nullopt,
                                QStringLiteral("Everything runs on this computer \u2014 nothing is uploaded. Noise "
                                               "Reduction applies the high-pass filter and noise gate; Studio runs the "
                                               "full chain. The original microphone track is always kept, so you can "
                                               "switch modes after recording."));
    for (const Stage& stage : kStages) {
        stages->addRow(stageRow(stage));
    }
    details_ = new VDisclosure(QStringLiteral("Engine details"), false, stages);
    addItem(details_);
}

} // namespace vorlen
