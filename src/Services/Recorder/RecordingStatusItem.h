#pragma once

#include <QString>

#include <functional>

namespace vorlen {

// The take's item in the desktop's status area: a dot and the elapsed time; a click stops the take. This is its
// model: whether it is shown and the title it shows; the tray view draws it.
// Thread: main thread only.
class RecordingStatusItem {
public:
    enum class DotColour { red, orange };

    // The title: the dot "● " in red while recording and orange while paused, then the elapsed time.
    struct Title {
        QString dot;
        DotColour dotColour = DotColour::red;
        QString time;

        bool operator==(const Title&) const = default;
    };

    bool isShown() const { return isShown_; }
    // Shows the item with 00:00; does nothing when it is shown.
    void show();
    // Refreshes the title; does nothing while the item is not shown.
    void update(double elapsedSeconds, bool paused);
    // Takes the item away; show() brings a fresh one.
    void remove();
    const Title& title() const { return title_; }
    static QString toolTip() { return QStringLiteral("Stop Recording"); }

    // The view calls it on a click; it calls onClick.
    void clicked();
    std::function<void()> onClick = [] {};
    // Called after show(), update() of a shown item and remove().
    std::function<void()> onChange;

private:
    void changed();

    bool isShown_ = false;
    Title title_;
};

} // namespace vorlen
