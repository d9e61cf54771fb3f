#include "Editor/ExportSheet/ExportGifSection.h"

#include "Editor/ExportSheet/ExportFormControls.h"

#include <QComboBox>
#include <QHBoxLayout>

namespace vorlen {

using namespace ExportFormControls;

ExportGifSection::ExportGifSection(ExportSheetState& state) : ExportFormSection(state)
{
    width_ = picker(QStringLiteral("GIF width"), numberEntries({480, 640, 800, 960, 1280}, QStringLiteral(" px")));
    connect(width_, &QComboBox::activated, this,
            [this](int index) { state_.setGifWidth(width_->itemData(index).toDouble()); });
    auto* widthBox = new QWidget;
    auto* widthLine = new QHBoxLayout(widthBox);
    widthLine->setContentsMargins(0, 0, 0, 0);
    widthLine->addWidget(width_);
    widthLine->addStretch();
    widthRow_ = addRow(QStringLiteral("Width"), widthBox);
    fps_ = picker(QStringLiteral("GIF frame rate"), numberEntries({10, 12, 15, 20, 24}, QStringLiteral(" fps")));
    connect(fps_, &QComboBox::activated, this,
            [this](int index) { state_.setGifFPS(fps_->itemData(index).toDouble()); });
    auto* fpsBox = new QWidget;
    auto* fpsLine = new QHBoxLayout(fpsBox);
    fpsLine->setContentsMargins(0, 0, 0, 0);
    fpsLine->addWidget(fps_);
    fpsLine->addStretch();
    fpsRow_ = addRow(QStringLiteral("Frame rate"), fpsBox);
}

void ExportGifSection::refresh()
{
    const bool gif = !state_.nle() && state_.options().kind == ExportKind::gif;
    widthRow_->setVisible(gif);
    fpsRow_->setVisible(gif);
    selectData(width_, state_.options().gifWidth);
    selectData(fps_, state_.options().gifFPS);
}

} // namespace vorlen
