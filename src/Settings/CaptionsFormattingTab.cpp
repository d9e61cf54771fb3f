#include "Settings/CaptionsFormattingTab.h"

#include "Core/Settings/Prefs.h"
#include "Design/Settings/SettingsPage.h"
#include "Design/Settings/SettingsPalette.h"
#include "Design/Settings/SettingsRows.h"
#include "Design/Theme.h"
#include "Settings/SettingsBindings.h"
#include "Settings/SettingsWidgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace vorlen {

CaptionsFormattingTab::CaptionsFormattingTab(QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);

    auto* formatting = new VSection(
        QStringLiteral("Formatting"),
        QStringLiteral("Shorter lines are easier to read on vertical video. Used for new projects and new "
                       "transcriptions; a project you already have keeps its own setting (Words/line in the "
                       "editor's Captions inspector)."));
    auto* trailing = new QWidget;
    auto* line = new QHBoxLayout(trailing);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    const int stored = int(std::clamp<std::int64_t>(Prefs::value(Prefs::captionMaxWords), 1, 16));
    value_ = settingsLabel(QString::number(stored), 13, VColor::secondary());
    value_->setFont(Theme::font(13, QFont::Normal, Theme::FontDesign::monospaced));
    line->addWidget(value_, 0, Qt::AlignVCenter);
    stepper_ = new QSpinBox;
    stepper_->setRange(1, 16);
    stepper_->setSingleStep(1);
    stepper_->setValue(stored);
    stepper_->setAccessibleName(QStringLiteral("Max words per line"));
    stepper_->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    stepper_->setFixedWidth(22);
    stepper_->setStyleSheet(QStringLiteral("QSpinBox { color: transparent; background: transparent; border: none; }"));
    line->addWidget(stepper_, 0, Qt::AlignVCenter);
    connect(stepper_, &QSpinBox::valueChanged, this, [this](int value) {
        if (writePref(this, Prefs::captionMaxWords, std::int64_t{value})) {
            value_->setText(QString::number(value));
        }
    });
    formatting->addRow(new VRow(QStringLiteral("Max words per line"), false, 36, trailing));
    column->addWidget(formatting);

    auto* exporting = new VSection(
        QStringLiteral("Export"),
        QStringLiteral("The export format is the starting choice when you export Subtitles only. Burn captions sets "
                       "how new recordings start: with captions shown in the video and its exports. After that, each "
                       "project's own Show captions switch decides."));
    exporting->addRow(boundPicker(QStringLiteral("Export format"), Prefs::captionExportFormat,
                                  {{QStringLiteral("srt"), QStringLiteral("SRT")},
                                   {QStringLiteral("vtt"), QStringLiteral("WebVTT (VTT)")},
                                   {QStringLiteral("txt"), QStringLiteral("Plain text (TXT)")}}));
    exporting->addRow(boundToggle(QStringLiteral("Burn captions into exports"), Prefs::captionBurnIn));
    column->addWidget(exporting);
}

} // namespace vorlen
