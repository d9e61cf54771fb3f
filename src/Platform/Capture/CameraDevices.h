#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace vorlen {

// One picture size a camera format offers, with its frame rates (frames per second, highest first; empty when
// the driver lists none).
struct CameraFrameSize {
    int width = 0;
    int height = 0;
    std::vector<double> frameRates;

    bool operator==(const CameraFrameSize&) const = default;
};

// One pixel format of a camera ("YUYV", "MJPG", "NV12" …) and its sizes.
struct CameraFormat {
    QString fourCC;
    QString description;
    bool isCompressed = false;
    std::vector<CameraFrameSize> sizes;

    bool operator==(const CameraFormat&) const = default;
};

// A video capture device.
struct CameraDevice {
    QString id;   // its device node, "/dev/video0"
    QString name; // the driver's name for the card, for the user
    QString busInfo;
    std::vector<CameraFormat> formats;

    bool operator==(const CameraDevice&) const = default;
};

// The cameras of the machine, from the V4L2 device nodes.
// Thread: any; stateless.
namespace CameraDevices {

// Every node named video* in `folder` that captures video by streaming (metadata and output nodes are left
// out), in node order. Nodes that cannot be opened (busy, no permission) are skipped. Slow-ish: opens each node.
std::vector<CameraDevice> list(const QString& folder = QStringLiteral("/dev"));

// The camera the stored ID stands for: nothing for an empty ID; the first camera for "default" (compared
// exactly); the camera with that ID, or nothing when it is not connected (a missing camera is not replaced).
std::optional<CameraDevice> camera(const std::vector<CameraDevice>& cameras, const QString& id);

// A V4L2 or media four-character code as text, first byte first ("YUYV"); the decimal number when a byte is not
// printable ASCII.
QString fourCC(std::uint32_t code);

} // namespace CameraDevices

} // namespace vorlen
