#include "Editor/ExportSheet/ExportMoreOptionsSection.h"

#include "Core/Settings/Prefs.h"
#include "Design/Theme.h"
#include "Editor/ExportSheet/ExportFormControls.h"
#include "Editor/Model/EditorModel.h"
#include "Export/ExportPreferences.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vorlen {

using namespace ExportFormControls;

ExportMoreOptionsSection::ExportMoreOptionsSection(ExportSheetState& state, EditorModel& model)
    : ExportFormSection(state), model_(model)
{
    more_ = new QPushButton(QStringLiteral("More options"));
    more_->setCheckable(true);
    more_->setFlat(true);
    more_->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; text-align: left;"
                                        " padding: 10px 0; font-size: 12.5px; }"));
    column().addWidget(more_, 0, Qt::AlignLeft);
    box_ = new QWidget;
    auto* boxColumn = new QVBoxLayout(box_);
    boxColumn->setContentsMargins(14, 0, 0, 10);
    boxColumn->setSpacing(8);
    revealToggle_ = new QCheckBox(QStringLiteral("Show exported file in the file manager"));
    connect(revealToggle_, &QCheckBox::clicked, this, [this](bool on) {
        if (!preferenceWritten(model_, Prefs::set(Prefs::revealAfterExport, on))) {
            revealToggle_->setChecked(ExportPreferences::revealsAfterExport());
        }
    });
    captions_ = new QCheckBox;
    connect(captions_, &QCheckBox::clicked, this, [this](bool on) { state_.setCaptionsInExport(on); });
    bitrateBox_ = new QWidget;
    auto* bitrateLine = new QHBoxLayout(bitrateBox_);
    bitrateLine->setContentsMargins(0, 0, 0, 0);
    bitrate_ = picker(QStringLiteral("Audio bitrate"), {});
    for (const int kbps : {128, 192, 256, 320}) {
        bitrate_->addItem(QString::number(kbps) + QStringLiteral(" kbps"), static_cast<qlonglong>(kbps) * 1000);
    }
    connect(bitrate_, &QComboBox::activated, this,
            [this](int index) { state_.setAudioBitrate(bitrate_->itemData(index).toLongLong()); });
    bitrateLine->addWidget(textLabel(QStringLiteral("Audio bitrate"), 12.5, Theme::text()));
    bitrateLine->addWidget(bitrate_);
    bitrateLine->addStretch();
    boxColumn->addWidget(revealToggle_);
    boxColumn->addWidget(captions_);
    boxColumn->addWidget(bitrateBox_);
    column().addWidget(box_);
    connect(more_, &QPushButton::toggled, this, &ExportFormSection::refreshRequested);
}

void ExportMoreOptionsSection::refresh()
{
    more_->setText(more_->isChecked() ? QStringLiteral("\u25BE  More options")
                                      : QStringLiteral("\u25B8  More options"));
    box_->setVisible(more_->isChecked());
    revealToggle_->setChecked(ExportPreferences::revealsAfterExport());
    const ExportKind kind = state_.options().kind;
    captions_->setVisible(state_.nle() || kind == ExportKind::video || kind == ExportKind::gif);
    captions_->setText(state_.nle() ? QStringLiteral("Captions visible (titles stay in the timeline either way)")
                       : kind == ExportKind::gif ? QStringLiteral("Burn captions into GIF")
                                                 : QStringLiteral("Burn captions into video"));
    captions_->setChecked(state_.captionsInExport());
    captions_->setEnabled(!state_.source().project.captions.segments.empty());
    bitrateBox_->setVisible(state_.usesAudioBitrate());
    selectData(bitrate_, static_cast<qlonglong>(state_.options().audioBitrate));
}

} // namespace vorlen
