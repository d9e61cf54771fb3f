#pragma once

#include "Editor/ExportSheet/ExportFormSection.h"

#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;

namespace vorlen {

// The hand-off's rows: the "Timelines" to write, the extra "Layers" and the "Sequence" size and rate.
// Thread: main thread only.
class ExportHandOffSection final : public ExportFormSection {
    Q_OBJECT
public:
    explicit ExportHandOffSection(ExportSheetState& state);
    void refresh() override;

private:
    std::vector<std::pair<NLEFormat, QCheckBox*>> formatToggles_;
    QWidget* timelinesRow_ = nullptr;
    QCheckBox* cursorLayer_ = nullptr;
    QCheckBox* cameraLayer_ = nullptr;
    QWidget* layersRow_ = nullptr;
    QComboBox* resolution_ = nullptr;
    QComboBox* frameRate_ = nullptr;
    QLabel* size_ = nullptr;
    QWidget* sequenceRow_ = nullptr;
};

} // namespace vorlen
