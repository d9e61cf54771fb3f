#pragma once

#include "Editor/Model/PreviewFrameSink.h"

#include <QImage>

#include <optional>
#include <vector>

namespace vorlen {

// The one sink the preview player feeds: passes each frame on to every attached surface (the panel's and, while
// it is open, the full-screen window's), and keeps the latest so a surface attached later shows it at once.
// Borrows the sinks: a sink detaches itself before it goes.
// Thread: main thread only.
class PreviewFrameHub final : public PreviewFrameSink {
public:
    void showFrame(const QImage& frame, double seconds) override;

    // Attaching a sink already attached changes nothing.
    void attach(PreviewFrameSink* sink);
    void detach(PreviewFrameSink* sink);
    bool isAttached(const PreviewFrameSink* sink) const;

    struct Latest {
        QImage frame;
        double seconds = 0;
    };
    const std::optional<Latest>& latest() const { return latest_; }

private:
    std::vector<PreviewFrameSink*> sinks_;
    std::optional<Latest> latest_;
};

} // namespace vorlen
