#pragma once

#include "Editor/ExportSheet/ExportFormSection.h"

class QPushButton;

namespace vorlen {

class SpokenLabel;

// The form's error, under the scrolled rows so it shows however far the form is scrolled; it speaks its message.
// A failed upload can be sent again from here without exporting again. Hidden while there is no error.
// Thread: main thread only.
class ExportErrorBar final : public ExportFormSection {
    Q_OBJECT
public:
    explicit ExportErrorBar(ExportSheetState& state);
    void refresh() override;

private:
    SpokenLabel* error_ = nullptr;
    QPushButton* retry_ = nullptr;
};

} // namespace vorlen
