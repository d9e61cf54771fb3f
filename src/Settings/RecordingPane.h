#pragma once

#include "Design/Settings/SettingsPage.h"

#include <QWidget>

#include <functional>

class QLabel;

namespace vorlen {

class SettingsContext;
class VSlider;

// A settings slider with its value printed above it, right-aligned; the caller formats the value.
// Thread: main thread only.
class SliderWithValue : public QWidget {
    Q_OBJECT
public:
    SliderWithValue(double value, double lo, double hi, double step, int ticks, std::function<QString(double)> label,
                    QWidget* parent = nullptr);

    VSlider* slider() const { return slider_; }
    QString labelText() const;

Q_SIGNALS:
    void valueEdited(double value);

protected:
    void changeEvent(QEvent* event) override;

private:
    void updateLabel(double value);

    std::function<QString(double)> format_;
    QLabel* label_;
    VSlider* slider_;
};

// The Recording pane: capture options, the Advanced group, audio, camera limits, stopping, window alignment, the
// countdown, the excluded windows and the auto-zoom defaults.
// Thread: main thread only.
class RecordingPane : public VForm {
    Q_OBJECT
public:
    explicit RecordingPane(SettingsContext& context, QWidget* parent = nullptr);

    // "Snap when a window is within N points…" with N the distance rounded half away from zero, then where windows
    // are arranged; where the desktop lets no program move another's windows (`arrangesWindows` false), that they
    // cannot be.
    static QString alignmentFooter(double snapDistance, bool arrangesWindows = true);
    // The intensity and hold-delay labels: two decimals in the user's locale.
    static QString intensityText(double value);
    static QString holdDelayText(double value);
};

} // namespace vorlen
