#pragma once

#include "Render/Composition/Composition.h"

#include <QImage>

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace vorlen {

// Small pictures of a composition at even steps of its timeline, drawn on a thread of their own while the player
// is paused, so that a scrub has a picture to show at once wherever it lands. At most kMostPictures, at least
// kLeastStepSeconds apart, each an eighth of the render size.
// Thread: any thread, locked inside; the destructor waits for the picture being drawn.
class PictureStrip {
public:
    static constexpr int kMostPictures = 300;
    static constexpr double kLeastStepSeconds = 2.0;

    // `held`: starts held (see setHeld).
    explicit PictureStrip(std::shared_ptr<const Composition> composition, bool held = false);
    ~PictureStrip();
    PictureStrip(const PictureStrip&) = delete;
    PictureStrip& operator=(const PictureStrip&) = delete;

    // Holds the drawing (while playing, which needs the cores and the memory: the strip's files are closed while
    // held) or lets it go on.
    void setHeld(bool held);
    // Stops drawing after the picture underway without waiting for it (the destructor then waits no longer).
    void stop();
    // The picture nearest to `seconds`, with the timeline second it shows; std::nullopt before the first is drawn.
    std::optional<std::pair<double, QImage>> nearest(double seconds) const;
    // Pictures drawn so far.
    int pictureCount() const;

private:
    void run();

    const std::shared_ptr<const Composition> composition_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    // Guarded by mutex_:
    std::map<double, QImage> pictures_;
    bool held_ = false;
    bool stopping_ = false;

    std::thread thread_;
};

} // namespace vorlen
