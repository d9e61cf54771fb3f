#pragma once

#include "Editor/ExportSheet/ExportFormSection.h"

#include <functional>

namespace vorlen {

class EditorModel;
class ShieldExportNotice;

// The Secret Shield's notice in the form, for movies and GIFs, whose sensitive text would show in the picture;
// hidden when the notice has nothing to say.
// Thread: main thread only.
class ExportShieldSection final : public ExportFormSection {
    Q_OBJECT
public:
    // `model` outlives the section; `onReview` runs when the person asks to review the findings.
    ExportShieldSection(ExportSheetState& state, EditorModel& model, std::function<void()> onReview);
    void refresh() override;

private:
    ShieldExportNotice* notice_ = nullptr;
};

} // namespace vorlen
