/*
 * Lists video capture devices by asking each device node through V4L2 ioctls, and finds a stored
 * choice in such a list. list() sorts the node names and probes them one by one; probe() walks the
 * formats, frameSizes() the sizes of each format, and frameRates() the rates of each size. The
 * enumerations share one pattern: raise the index until the driver refuses it. camera() works on a
 * list taken earlier and touches no device.
 */
#include "Platform/Capture/CameraDevices.h"

#include "Platform/Process/FileDescriptor.h"

#include <QCollator>
#include <QDir>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>

namespace vorlen {

namespace {

// Repeats the call when a signal interrupts it. Without this an interrupted enumeration would look
// like its end, and the list would be cut short.
int control(int descriptor, unsigned long request, void* argument)
{
    int result = 0;
    do {
        result = ioctl(descriptor, request, argument);
    } while (result < 0 && errno == EINTR);
    return result;
}

std::vector<double> frameRates(int descriptor, std::uint32_t pixelFormat, int width, int height)
{
    std::vector<double> rates;
    v4l2_frmivalenum interval{};
    interval.pixel_format = pixelFormat;
    interval.width = std::uint32_t(width);
    interval.height = std::uint32_t(height);
    for (interval.index = 0; control(descriptor, VIDIOC_ENUM_FRAMEINTERVALS, &interval) == 0; ++interval.index) {
        if (interval.type == V4L2_FRMIVAL_TYPE_DISCRETE) {
            // A zero numerator would divide by zero below, so such an entry is passed over.
            if (interval.discrete.numerator > 0) {
                // V4L2 gives the seconds per frame, so the fraction is turned over: 1/30 becomes
                // 30, and 1001/30000 about 29.97.
                rates.push_back(double(interval.discrete.denominator) / interval.discrete.numerator);
            }
        } else {
            // A continuous or stepwise range: its fastest end is what a recording asks for.
            if (interval.stepwise.min.numerator > 0) {
                rates.push_back(double(interval.stepwise.min.denominator) / interval.stepwise.min.numerator);
            }
            // One entry describes the whole range, so there is no further index to ask for.
            break;
        }
    }
    // The driver may list intervals in any order; callers are promised the highest rate first.
    std::sort(rates.begin(), rates.end(), std::greater<>());
    return rates;
}

std::vector<CameraFrameSize> frameSizes(int descriptor, std::uint32_t pixelFormat)
{
    std::vector<CameraFrameSize> sizes;
    v4l2_frmsizeenum size{};
    size.pixel_format = pixelFormat;
    for (size.index = 0; control(descriptor, VIDIOC_ENUM_FRAMESIZES, &size) == 0; ++size.index) {
        if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
            const int width = int(size.discrete.width);
            const int height = int(size.discrete.height);
            sizes.push_back({width, height, frameRates(descriptor, pixelFormat, width, height)});
        } else {
            // Of a range of sizes only the largest is kept, with the rates offered at that size.
            const int width = int(size.stepwise.max_width);
            const int height = int(size.stepwise.max_height);
            sizes.push_back({width, height, frameRates(descriptor, pixelFormat, width, height)});
            break;
        }
    }
    return sizes;
}

std::optional<CameraDevice> probe(const QString& path)
{
    // Opening can fail for one node without affecting the others, as list() just moves on.
    // O_CLOEXEC keeps the descriptor out of programs started meanwhile.
    const FileDescriptor descriptor(open(QFile::encodeName(path).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    if (!descriptor.isValid()) {
        return std::nullopt;
    }
    v4l2_capability capability{};
    if (control(descriptor.get(), VIDIOC_QUERYCAP, &capability) != 0) {
        return std::nullopt;
    }
    // `capabilities` covers the whole physical device, `device_caps` this node alone. A camera's
    // metadata node would pass the test below if the former were used where the latter is filled
    // in.
    const std::uint32_t capabilities =
        (capability.capabilities & V4L2_CAP_DEVICE_CAPS) != 0 ? capability.device_caps : capability.capabilities;
    // Asks for the single-planar capture bit, which matches the buffer type the formats are
    // enumerated with below; a node offering only multi-planar capture is left out.
    if ((capabilities & V4L2_CAP_VIDEO_CAPTURE) == 0 || (capabilities & V4L2_CAP_STREAMING) == 0) {
        return std::nullopt;
    }
    CameraDevice device;
    device.id = path;
    device.name = QString::fromUtf8(reinterpret_cast<const char*>(capability.card)).trimmed();
    device.busInfo = QString::fromUtf8(reinterpret_cast<const char*>(capability.bus_info));
    v4l2_fmtdesc format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    for (format.index = 0; control(descriptor.get(), VIDIOC_ENUM_FMT, &format) == 0; ++format.index) {
        device.formats.push_back({CameraDevices::fourCC(format.pixelformat),
                                  QString::fromUtf8(reinterpret_cast<const char*>(format.description)),
                                  (format.flags & V4L2_FMT_FLAG_COMPRESSED) != 0,
                                  frameSizes(descriptor.get(), format.pixelformat)});
    }
    return device;
}

} // namespace

std::vector<CameraDevice> CameraDevices::list(const QString& folder)
{
    // QDir::System is needed because device nodes are not regular files, and QDir::Files alone
    // would leave them out.
    QStringList nodes = QDir(folder).entryList({QStringLiteral("video*")}, QDir::System | QDir::Files);
    QCollator collator;
    // Puts video2 before video10. The order matters beyond looks: camera() takes the first entry
    // for "default".
    collator.setNumericMode(true);
    std::sort(nodes.begin(), nodes.end(), collator);
    std::vector<CameraDevice> cameras;
    for (const QString& node : nodes) {
        if (auto device = probe(QDir(folder).filePath(node))) {
            cameras.push_back(std::move(*device));
        }
    }
    return cameras;
}

std::optional<CameraDevice> CameraDevices::camera(const std::vector<CameraDevice>& cameras, const QString& id)
{
    if (id.isEmpty() || cameras.empty()) {
        return std::nullopt;
    }
    if (id == QLatin1String("default")) {
        return cameras.front();
    }
    const auto found =
        std::find_if(cameras.begin(), cameras.end(), [&id](const CameraDevice& device) { return device.id == id; });
    if (found == cameras.end()) {
        return std::nullopt;
    }
    return *found;
}

QString CameraDevices::fourCC(std::uint32_t code)
{
    QString text;
    // Starts at the lowest byte: 0x56595559 gives 0x59, 0x55, 0x59, 0x56, which reads "YUYV".
    for (int shift = 0; shift < 32; shift += 8) {
        const auto byte = char((code >> shift) & 0xff);
        // Where char is signed, bytes from 0x80 up are negative and caught by the first test;
        // where it is unsigned, by the second. Text gathered so far is dropped for the number.
        if (byte < 0x20 || byte > 0x7e) {
            return QString::number(code);
        }
        text += QLatin1Char(byte);
    }
    return text;
}

} // namespace vorlen
