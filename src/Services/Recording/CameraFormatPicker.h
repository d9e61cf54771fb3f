#pragma once

#include "Platform/Capture/CameraDevices.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace vorlen {

// Chooses the camera format a take records with, from the resolution and frame-rate settings.
// Thread: stateless; any.
namespace CameraFormatPicker {

// One size of one format of the camera.
struct Candidate {
    int index = 0;  // position in candidates()
    QString fourCC; // the format's code ("YUYV", "MJPG", "NV12" …)
    int width = 0;  // pixels
    int height = 0;
    double maxFPS = 0; // the fastest rate offered; 30 when the driver lists none

    bool operator==(const Candidate&) const = default;
};

// Every size of every format of `camera`, formats in the driver's order, sizes in its order within each.
std::vector<Candidate> candidates(const CameraDevice& camera);

// The best candidate for `resolution` ("720", "4k", anything else 1080 lines) and `frameRate`, with the rate to
// run it at (its fastest, at most the setting). The height: the target when offered, else the largest below it,
// else the smallest above. Among that height, larger wins, in this order: meets the rate (within 0.01), an
// uncompressed 4:2:0 format (NV12, YU12), NV12 itself, the usable rate, the width; ties keep the earlier
// candidate. Nothing only for an empty list.
std::optional<std::pair<Candidate, double>> choose(const std::vector<Candidate>& candidates, const QString& resolution,
                                                   int frameRate);

} // namespace CameraFormatPicker

} // namespace vorlen
