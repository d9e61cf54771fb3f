#pragma once

#include <QColor>

namespace vorlen {

// The colours of the settings window's controls: one fixed set, no light or dark variants. Panes may add colours
// of their own here.
// Thread: made once on first use (safe when first uses race); read from any thread.
class VColor {
public:
    VColor() = delete;

    static const QColor& rowText();
    static const QColor& header();
    static const QColor& footer();
    static const QColor& secondary();
    static const QColor& disabledText();
    static const QColor& control();
    static const QColor& controlPressed();
    static const QColor& controlDisabled();
    static const QColor& switchOn();
    static const QColor& switchOff();
    static const QColor& knobOn();
    static const QColor& knobOff();
    static const QColor& danger();
    static const QColor& success();
};

// The settings window's own style colours that the controls draw with.
// Thread: as VColor.
class SettingsStyle {
public:
    SettingsStyle() = delete;

    // Background of the cards of a settings page.
    static const QColor& cardBG();
    // Fill of text fields.
    static const QColor& fieldBG();
    // Links and disclosure titles.
    static const QColor& link();
    // The accent blue of buttons and the chosen segment.
    static const QColor& selection();
    // The hairline between card rows: white at opacity 0.08.
    static const QColor& separator();
};

} // namespace vorlen
