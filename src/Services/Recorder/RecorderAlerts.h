#pragma once

#include <QString>

namespace vorlen {

// A yes/no question of the recorder; the first button goes ahead.
struct RecorderQuestion {
    QString message;
    QString informativeText;
    QString goButton;
    QString keepButton;
    // The go button is drawn as destructive.
    bool isDestructive = false;

    bool operator==(const RecorderQuestion&) const = default;
};

// The recorder's modal alerts. Each brings the application to the front and waits for the answer; a take keeps
// recording meanwhile. The alert windows are kept out of the recording.
// Thread: main thread only.
class RecorderAlerts {
public:
    virtual ~RecorderAlerts() = default;
    // True only when the user chose the go button.
    virtual bool confirm(const RecorderQuestion& question) = 0;
    // A warning with the title as message, `text` as informative text and a single OK button.
    virtual void warn(const QString& title, const QString& text) = 0;
};

} // namespace vorlen
