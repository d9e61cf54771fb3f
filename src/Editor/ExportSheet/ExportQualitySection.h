#pragma once

#include "Editor/ExportSheet/ExportFormSection.h"

class QComboBox;
class QLabel;

namespace vorlen {

// A movie's picture rows: "Quality" (for the MP4 codecs only), "Frame rate" and "Color", each with what it means.
// Thread: main thread only.
class ExportQualitySection final : public ExportFormSection {
    Q_OBJECT
public:
    explicit ExportQualitySection(ExportSheetState& state);
    void refresh() override;

private:
    QWidget* qualityRow_ = nullptr;
    QComboBox* quality_ = nullptr;
    QLabel* qualityText_ = nullptr;
    QWidget* frameRateRow_ = nullptr;
    QComboBox* frameRate_ = nullptr;
    QWidget* colorRow_ = nullptr;
    QComboBox* color_ = nullptr;
    QLabel* colorText_ = nullptr;
};

} // namespace vorlen
