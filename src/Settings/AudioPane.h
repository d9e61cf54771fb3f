#pragma once

#include "Design/Settings/SettingsPage.h"

namespace vorlen {

class VDisclosure;

// The Audio pane: the voice-enhancement mode new projects start with, and the stages of the enhancement chain.
// Thread: main thread only.
class AudioPane : public VForm {
    Q_OBJECT
public:
    explicit AudioPane(QWidget* parent = nullptr);

    VDisclosure* details() const { return details_; }

private:
    VDisclosure* details_;
};

} // namespace vorlen
