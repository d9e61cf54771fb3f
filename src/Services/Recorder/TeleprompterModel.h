#pragma once

#include <QRect>
#include <QString>

#include <functional>

namespace vorlen {

// The teleprompter's state: the script, its speed and text size (kept in the preferences on every change and read
// back unclamped), and the scroll offset, playing, editing and mirrored states, which live only as long as the
// model. The panel observes it through onChange.
// Thread: main thread only.
class TeleprompterModel {
public:
    // Reads the script, speed and text size from the preferences (their defaults when missing or mistyped).
    TeleprompterModel();

    const QString& text() const { return text_; }
    // Points per second.
    double speed() const { return speed_; }
    // Points.
    double fontSize() const { return fontSize_; }
    // Points the script has moved up from its start.
    double offset() const { return offset_; }
    bool isPlaying() const { return isPlaying_; }
    bool isEditing() const { return isEditing_; }
    bool isMirrored() const { return isMirrored_; }

    // The first three store the new value under their preference at once. Each calls onChange.
    void setText(const QString& text);
    void setSpeed(double pointsPerSecond);
    void setFontSize(double points);
    void setOffset(double points);
    void setPlaying(bool playing);
    void setEditing(bool editing);
    void setMirrored(bool mirrored);

    // The play button: toggles playing; starting playback ends editing.
    void togglePlaying();
    // One scroll tick of 1/30 s: moves the script up by speed / 30 while playing; nothing else.
    void tick();

    // Called after every change of a field above.
    std::function<void()> onChange;

    static constexpr double kTicksPerSecond = 30;
    static constexpr int kWidth = 520;
    static constexpr int kHeight = 300;
    static constexpr int kMinimumWidth = 360;
    static constexpr int kMinimumHeight = 180;
    // The slider's and the stepper's ranges.
    static constexpr double kMinimumSpeed = 5;
    static constexpr double kMaximumSpeed = 200;
    static constexpr double kMinimumFontSize = 14;
    static constexpr double kMaximumFontSize = 80;
    static constexpr double kFontSizeStep = 2;

    // The panel's first place, in screen coordinates (y downward): 520 x 300, centred horizontally on the visible
    // area `available` of the screen under the pointer, its top 30 points below that area's top.
    static QRect firstFrame(const QRect& available);

private:
    void changed();

    QString text_;
    double speed_ = 40;
    double fontSize_ = 30;
    double offset_ = 0;
    bool isPlaying_ = false;
    bool isEditing_ = false;
    bool isMirrored_ = false;
};

} // namespace vorlen
