#include "Platform/Wayland/PipeWireScreenSource.h"

#include "Platform/Capture/ScreenFrameHandOff.h"
#include "Platform/Process/HostClock.h"
#include "Platform/Process/ThreadName.h"
#include "Platform/Wayland/PortalScreenCast.h"

#include <QLoggingCategory>
#include <QMargins>
#include <QPainter>

#include <linux/dma-buf.h>
#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

// spa's builder and hook macros are C: statement expressions, compound literals, mixed-sign comparisons.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wsign-compare"

namespace vorlen {

namespace {

Q_LOGGING_CATEGORY(screenCastLog, "vorlen.screencast")
// Where a cast's pictures went, once it ended: off unless asked for
// (QT_LOGGING_RULES=vorlen.screencast.counts.info=true).
Q_LOGGING_CATEGORY(screenCastCountsLog, "vorlen.screencast.counts", QtWarningMsg)

constexpr double kPipeWireFirstFrameTimeout = 5.0;
// How long the portal may take to start a cast: restoring a kept choice, or with its dialog in front of a person.
constexpr double kPortalRestoreTimeoutSeconds = 15.0;
constexpr double kPortalDialogTimeoutSeconds = 90.0;
// The back end's default of two buffers runs dry whenever one is held a little late; with more of them a busy
// moment costs no picture.
constexpr int kPipeWireBuffers = 8;
constexpr int kPipeWireMinBuffers = 2;
constexpr int kPipeWireMaxBuffers = 16;
// Handed-out pictures kept for reuse: as many as the writer usually holds at once.
constexpr std::size_t kLentPictures = 6;
// Pictures waiting for their slot: a desktop drawing as often as the slots come sometimes lands two pictures
// between two slots and none before the next; the second waits a slot instead of being lost.
constexpr std::size_t kPendingPictures = 2;
// Pictures the writer has not yet taken from the hand-off, at most: its first picture waits up to about half a
// second for the movie to open. Beyond them a slot goes out idle (the writer repeats the picture before it) and the
// newest picture waits its turn, rather than a stalled writer having a new picture allocated for every slot.
constexpr std::size_t kWaitingPictures = 16;
// A desktop whose pictures come at least this share of a slot apart has each one delivered; a faster one (a 60 Hz
// screen recorded at 30 fps) has its newest delivered at each slot, as soon as it can be.
constexpr double kEachPictureInterval = 0.75;
// DRM_FORMAT_MOD_LINEAR: rows one after another, as in shared memory. Any other layout is tiled for a GPU, which
// only a GPU can undo.
constexpr std::int64_t kLinearModifier = 0;

// A DMA-BUF mapped read-only by us, for as long as PipeWire lends the buffer.
class DmaBufMapping {
public:
    // Empty (isMapped() false, errno kept in error()) when the descriptor cannot be mapped.
    DmaBufMapping(int fd, std::size_t length) : length_(length)
    {
        // Reading past the end of a file that is shorter than the producer claims would raise SIGBUS; a real
        // DMA-BUF refuses such a mapping itself.
        struct stat status {};
        if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && std::uint64_t(status.st_size) < length) {
            error_ = EINVAL;
            return;
        }
        void* const mapped = mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0);
        if (mapped == MAP_FAILED) {
            error_ = errno;
        } else {
            base_ = mapped;
        }
    }
    ~DmaBufMapping()
    {
        if (base_ != nullptr) {
            munmap(base_, length_);
        }
    }
    DmaBufMapping(const DmaBufMapping&) = delete;
    DmaBufMapping& operator=(const DmaBufMapping&) = delete;
    DmaBufMapping(DmaBufMapping&&) = delete;
    DmaBufMapping& operator=(DmaBufMapping&&) = delete;

    bool isMapped() const { return base_ != nullptr; }
    int error() const { return error_; }
    const std::uint8_t* at(std::size_t offset) const { return static_cast<const std::uint8_t*>(base_) + offset; }

private:
    void* base_ = nullptr;
    std::size_t length_ = 0;
    int error_ = 0;
};

// Brackets a CPU read of a DMA-BUF so the device's writes are visible. A descriptor that is no real DMA-BUF (shared
// memory passed as one) answers ENOTTY and needs nothing.
void syncDmaBuf(std::int64_t fd, std::uint64_t flags)
{
    dma_buf_sync sync{};
    sync.flags = flags | DMA_BUF_SYNC_READ;
    while (ioctl(int(fd), DMA_BUF_IOCTL_SYNC, &sync) < 0 && (errno == EINTR || errno == EAGAIN)) {
    }
}

// Whether a format's modifier property allows nothing but the linear layout.
bool isLinearOnly(const spa_pod_prop& modifier)
{
    std::uint32_t count = 0;
    std::uint32_t choice = 0;
    const spa_pod* values = spa_pod_get_values(&modifier.value, &count, &choice);
    if (SPA_POD_TYPE(values) != SPA_TYPE_Long || count == 0) {
        return false;
    }
    const auto* modifiers = static_cast<const std::int64_t*>(SPA_POD_BODY_CONST(values));
    return std::all_of(modifiers, modifiers + count, [](std::int64_t value) { return value == kLinearModifier; });
}

QString cursorModeName(PortalCursorMode mode)
{
    switch (mode) {
    case PortalCursorMode::embedded:
        return QStringLiteral("embedded");
    case PortalCursorMode::metadata:
        return QStringLiteral("metadata");
    case PortalCursorMode::hidden:
        break;
    case PortalCursorMode::unspecified:
        // Nothing asked: the desktop decides, and may well draw it in.
        return QStringLiteral("desktop");
    }
    return QStringLiteral("hidden");
}

void pipeWireInitOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { pw_init(nullptr, nullptr); });
}

} // namespace

// A picture copied out of its buffer as it was (the pixel format not yet fixed), waiting for its slot.
struct PendingPicture {
    QImage image;
    bool isRGB = false;
    // The cursor to draw onto it (metadata cursors only): where its image's corner falls inside the picture.
    std::optional<std::pair<QPoint, QImage>> cursor;
};

struct PipeWireScreenSource::Stream {
    ScreenSourceRequest request;
    // The slots' deliveries reach the handlers on a thread of their own, so a slow handler (the writer's first
    // picture, a busy encoder) never makes the pacing miss a slot.
    std::unique_ptr<ScreenFrameHandOff> handOff;
    std::unique_ptr<PortalScreenCast> cast;
    QPoint streamOrigin;

    pw_thread_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    pw_stream* stream = nullptr;
    spa_hook streamListener{};
    spa_hook coreListener{};
    spa_video_info_raw format{};
    bool hasFormat = false;
    // DMA-BUFs, on the PipeWire thread: whether the negotiated format has them, the ones we mapped ourselves (those
    // PipeWire mapped carry their own pointer), and whether shared memory was asked for after one failed us.
    bool isDmaBufFormat = false;
    std::unordered_map<const pw_buffer*, std::unique_ptr<DmaBufMapping>> dmaBufMappings;
    std::optional<QString> unmappedDmaBuf;
    bool refusedDmaBuf = false;
    PortalCursorMode cursorMode = PortalCursorMode::unspecified;
    // The cursor as the metadata last described it; on the PipeWire thread only.
    QImage cursorImage;
    QPoint cursorHotspot;
    std::optional<QPoint> cursorPosition;
    // A followed screen: the area's margins inside its first picture, kept as its size changes; PipeWire thread.
    std::optional<QMargins> followedMargins;

    std::mutex frameMutex;
    std::condition_variable frameArrived;
    // The pictures not yet delivered, oldest first: each buffer goes back to PipeWire at once, the conversion
    // happens on the slot thread and only for pictures delivered.
    std::deque<PendingPicture> pending;
    // The desktop's number of the last picture handed over (its buffer header's sequence); PipeWire thread.
    std::optional<std::uint64_t> lastSequence;
    // Pictures dropped from `pending` for newer ones since the last delivery.
    std::int64_t droppedPictures = 0;
    // The desktop's mean time between pictures in seconds (0 until two came), and when the last one came.
    double arrivalInterval = 0;
    double lastArrival = 0;
    // Pictures ready to be filled again, and those handed out, taken back once nobody else holds them: at the
    // frame rate a new allocation per picture costs a page fault per page on the PipeWire thread.
    std::vector<QImage> spare;
    std::deque<QImage> lent;
    bool outsideArea = false;
    std::optional<Error> ended;

    mutable std::mutex countersMutex;
    ScreenSourceCounters counters;
    std::atomic<bool> stopping{false};
    std::thread pacer;

    ~Stream() { release(); }

    Result<void> connect(FileDescriptor remote, std::uint32_t nodeID);
    void release();
    void onProcess();
    void takeBuffer(pw_buffer* buffer);
    void onParamChanged(std::uint32_t id, const spa_pod* param);
    void onAddBuffer(pw_buffer* buffer);
    void onRemoveBuffer(pw_buffer* buffer);
    const spa_pod* enumFormat(spa_pod_builder& builder, bool isDmaBuf) const;
    void refuseDmaBuf(const QString& why);
    void onStateChanged(pw_stream_state state, const char* message);
    void end(const QString& reason);
    void run();
    std::optional<QRect> cropOf(int width, int height);
    bool copy(const spa_buffer* buffer, const std::uint8_t* memory);
    QImage takeSpare(QSize size);
    void dropPendingBeyond(std::size_t count);
    void finish(QImage& picture, bool isRGB);
    void readCursor(const spa_buffer* buffer);
};

Result<void> PipeWireScreenSource::Stream::connect(FileDescriptor remote, std::uint32_t nodeID)
{
    pipeWireInitOnce();
    loop = pw_thread_loop_new("vorlen-pipewire", nullptr);
    if (loop == nullptr) {
        return Error::make(Error::Code::unsupported, QStringLiteral("PipeWire could not be started."));
    }
    context = pw_context_new(pw_thread_loop_get_loop(loop), nullptr, 0);
    if (context == nullptr || pw_thread_loop_start(loop) < 0) {
        return Error::make(Error::Code::unsupported, QStringLiteral("PipeWire could not be started."));
    }
    pw_thread_loop_lock(loop);
    core = pw_context_connect_fd(context, remote.release(), nullptr, 0);
    if (core == nullptr) {
        pw_thread_loop_unlock(loop);
        return Error::make(Error::Code::unsupported,
                           QStringLiteral("The screen cast's PipeWire remote cannot be reached."));
    }
    static const pw_core_events coreEvents = [] {
        pw_core_events events{};
        events.version = PW_VERSION_CORE_EVENTS;
        events.error = [](void* data, std::uint32_t id, int, int, const char* message) {
            if (id == PW_ID_CORE) {
                static_cast<Stream*>(data)->end(
                    QStringLiteral("PipeWire closed the screen cast (%1).").arg(QString::fromUtf8(message)));
            }
        };
        return events;
    }();
    pw_core_add_listener(core, &coreListener, &coreEvents, this);
    stream = pw_stream_new(core, "vorlen-screen",
                           pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                                             PW_KEY_MEDIA_ROLE, "Screen", nullptr));
    if (stream == nullptr) {
        pw_thread_loop_unlock(loop);
        return Error::make(Error::Code::unsupported, QStringLiteral("The screen cast stream cannot be opened."));
    }
    static const pw_stream_events streamEvents = [] {
        pw_stream_events events{};
        events.version = PW_VERSION_STREAM_EVENTS;
        events.state_changed = [](void* data, pw_stream_state, pw_stream_state state, const char* error) {
            static_cast<Stream*>(data)->onStateChanged(state, error);
        };
        events.param_changed = [](void* data, std::uint32_t id, const spa_pod* param) {
            static_cast<Stream*>(data)->onParamChanged(id, param);
        };
        events.add_buffer = [](void* data, pw_buffer* buffer) { static_cast<Stream*>(data)->onAddBuffer(buffer); };
        events.remove_buffer = [](void* data, pw_buffer* buffer) {
            static_cast<Stream*>(data)->onRemoveBuffer(buffer);
        };
        events.process = [](void* data) { static_cast<Stream*>(data)->onProcess(); };
        return events;
    }();
    pw_stream_add_listener(stream, &streamListener, &streamEvents, this);
    std::uint8_t storage[2048];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(storage, sizeof(storage));
    // DMA-BUFs first, shared memory where the desktop has none.
    const spa_pod* params[2] = {enumFormat(builder, true), enumFormat(builder, false)};
    const int connected =
        pw_stream_connect(stream, PW_DIRECTION_INPUT, nodeID,
                          pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS), params, 2);
    pw_thread_loop_unlock(loop);
    if (connected < 0) {
        return Error::make(Error::Code::unsupported, QStringLiteral("The screen cast stream cannot be connected."));
    }
    return {};
}

const spa_pod* PipeWireScreenSource::Stream::enumFormat(spa_pod_builder& builder, bool isDmaBuf) const
{
    spa_rectangle defaultSize{1920, 1080};
    spa_rectangle minSize{1, 1};
    spa_rectangle maxSize{16384, 16384};
    spa_fraction defaultRate{std::uint32_t(std::max(1, request.frameRate)), 1};
    spa_fraction minRate{0, 1};
    spa_fraction maxRate{1000, 1};
    spa_pod_frame object;
    spa_pod_builder_push_object(&builder, &object, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat);
    spa_pod_builder_add(&builder, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype,
                        SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
                        SPA_POD_CHOICE_ENUM_Id(5, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA,
                                               SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_RGBA),
                        SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&defaultSize, &minSize, &maxSize),
                        SPA_FORMAT_VIDEO_framerate, SPA_POD_CHOICE_RANGE_Fraction(&defaultRate, &minRate, &maxRate), 0);
    if (isDmaBuf) {
        // The producer allocates, so it fixes the modifier; the linear one is all we can read without a GPU.
        spa_pod_builder_prop(&builder, SPA_FORMAT_VIDEO_modifier,
                             SPA_POD_PROP_FLAG_MANDATORY | SPA_POD_PROP_FLAG_DONT_FIXATE);
        spa_pod_frame choice;
        spa_pod_builder_push_choice(&builder, &choice, SPA_CHOICE_Enum, 0);
        spa_pod_builder_long(&builder, kLinearModifier);
        spa_pod_builder_long(&builder, kLinearModifier);
        spa_pod_builder_pop(&builder, &choice);
    }
    return static_cast<const spa_pod*>(spa_pod_builder_pop(&builder, &object));
}

void PipeWireScreenSource::Stream::refuseDmaBuf(const QString& why)
{
    if (refusedDmaBuf) {
        return;
    }
    refusedDmaBuf = true;
    qCWarning(screenCastLog).noquote() << "The screen cast's DMA-BUFs cannot be read here (" + why +
                                              "); asking for shared memory instead.";
    std::uint8_t storage[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(storage, sizeof(storage));
    const spa_pod* params[1] = {enumFormat(builder, false)};
    pw_stream_update_params(stream, params, 1);
}

void PipeWireScreenSource::Stream::onAddBuffer(pw_buffer* buffer)
{
    const spa_buffer* buffers = buffer->buffer;
    if (buffers->n_datas < 1 || buffers->datas[0].type != SPA_DATA_DmaBuf || buffers->datas[0].data != nullptr) {
        return;
    }
    // Mapped once for as long as PipeWire lends the buffer: a mapping per picture would cost page faults each time.
    const spa_data& data = buffers->datas[0];
    auto mapping = std::make_unique<DmaBufMapping>(int(data.fd), std::size_t(data.mapoffset) + data.maxsize);
    if (!mapping->isMapped()) {
        unmappedDmaBuf = QString::fromLocal8Bit(std::strerror(mapping->error()));
        return;
    }
    dmaBufMappings.insert_or_assign(buffer, std::move(mapping));
}

void PipeWireScreenSource::Stream::onRemoveBuffer(pw_buffer* buffer)
{
    dmaBufMappings.erase(buffer);
}

void PipeWireScreenSource::Stream::release()
{
    if (loop != nullptr) {
        pw_thread_loop_stop(loop);
    }
    if (stream != nullptr) {
        spa_hook_remove(&streamListener);
        pw_stream_destroy(stream);
        stream = nullptr;
    }
    if (core != nullptr) {
        spa_hook_remove(&coreListener);
        pw_core_disconnect(core);
        core = nullptr;
    }
    if (context != nullptr) {
        pw_context_destroy(context);
        context = nullptr;
    }
    if (loop != nullptr) {
        pw_thread_loop_destroy(loop);
        loop = nullptr;
    }
}

void PipeWireScreenSource::Stream::onParamChanged(std::uint32_t id, const spa_pod* param)
{
    if (param == nullptr || id != SPA_PARAM_Format) {
        return;
    }
    spa_video_info_raw parsed{};
    if (spa_format_video_raw_parse(param, &parsed) < 0) {
        return;
    }
    const spa_pod_prop* modifier = spa_pod_find_prop(param, nullptr, SPA_FORMAT_VIDEO_modifier);
    isDmaBufFormat = modifier != nullptr;
    if (modifier != nullptr && !isLinearOnly(*modifier)) {
        // We offered the linear layout alone: a producer that fixed another ignored us.
        refuseDmaBuf(QStringLiteral("their layout is tiled"));
        return;
    }
    {
        const std::scoped_lock lock(frameMutex);
        format = parsed;
        hasFormat = true;
    }
    std::uint8_t storage[768];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(storage, sizeof(storage));
    const spa_pod* params[3];
    params[0] = static_cast<const spa_pod*>(
        spa_pod_builder_add_object(&builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
                                   SPA_POD_CHOICE_RANGE_Int(kPipeWireBuffers, kPipeWireMinBuffers, kPipeWireMaxBuffers),
                                   SPA_PARAM_BUFFERS_dataType,
                                   SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemPtr) | (1 << SPA_DATA_MemFd) |
                                                            (isDmaBufFormat ? 1 << SPA_DATA_DmaBuf : 0))));
    params[1] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Header),
        SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_header))));
    std::uint32_t paramCount = 2;
    if (cursorMode == PortalCursorMode::metadata) {
        const auto cursorMetaSize = [](int side) {
            return int(sizeof(spa_meta_cursor) + sizeof(spa_meta_bitmap)) + side * side * 4;
        };
        params[paramCount++] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Cursor),
            SPA_PARAM_META_size, SPA_POD_CHOICE_RANGE_Int(cursorMetaSize(64), cursorMetaSize(1), cursorMetaSize(256))));
    }
    pw_stream_update_params(stream, params, paramCount);
}

void PipeWireScreenSource::Stream::onStateChanged(pw_stream_state state, const char* message)
{
    if (state == PW_STREAM_STATE_ERROR) {
        end(QStringLiteral("The screen cast failed (%1).").arg(QString::fromUtf8(message != nullptr ? message : "")));
    } else if (state == PW_STREAM_STATE_UNCONNECTED) {
        end(QStringLiteral("The screen cast ended: the screen was taken away or sharing was stopped."));
    }
}

void PipeWireScreenSource::Stream::end(const QString& reason)
{
    const std::scoped_lock lock(frameMutex);
    if (!ended) {
        ended = Error::make(Error::Code::io, reason);
    }
    frameArrived.notify_all();
}

std::optional<QRect> PipeWireScreenSource::Stream::cropOf(int width, int height)
{
    QRect crop(0, 0, width, height);
    if (!request.area || request.windowFromDialog) {
        return crop;
    }
    const QRect wanted = request.area->translated(-streamOrigin);
    if (request.followedDisplay) {
        if (!followedMargins) {
            followedMargins =
                QMargins(std::max(0, wanted.left()), std::max(0, wanted.top()),
                         std::max(0, crop.right() - wanted.right()), std::max(0, crop.bottom() - wanted.bottom()));
        }
        crop = crop.marginsRemoved(*followedMargins);
    } else {
        crop = wanted.intersected(crop);
    }
    if (crop.isEmpty()) {
        return std::nullopt;
    }
    return crop;
}

QImage PipeWireScreenSource::Stream::takeSpare(QSize size)
{
    // Under frameMutex. A picture comes back once the writer and the slot thread let go of it.
    for (auto it = lent.begin(); it != lent.end();) {
        if (it->isDetached()) {
            spare.push_back(std::move(*it));
            it = lent.erase(it);
        } else {
            ++it;
        }
    }
    // Pictures of an old size (a followed screen was resized) are of no further use.
    std::erase_if(spare, [&](const QImage& image) { return image.size() != size; });
    if (spare.empty()) {
        return QImage();
    }
    QImage picture = std::move(spare.back());
    spare.pop_back();
    return picture;
}

bool PipeWireScreenSource::Stream::copy(const spa_buffer* buffer, const std::uint8_t* memory)
{
    if (buffer->n_datas < 1 || memory == nullptr || buffer->datas[0].chunk == nullptr) {
        return false;
    }
    const spa_data& data = buffer->datas[0];
    if (data.chunk->size == 0 || (data.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED) != 0) {
        return false;
    }
    spa_video_info_raw info;
    {
        const std::scoped_lock lock(frameMutex);
        if (!hasFormat) {
            return false;
        }
        info = format;
    }
    const int width = int(info.size.width);
    const int height = int(info.size.height);
    const int stride = data.chunk->stride > 0 ? data.chunk->stride : width * 4;
    if (std::int64_t(stride) * height > std::int64_t(data.maxsize) - std::int64_t(data.chunk->offset) ||
        stride < width * 4) {
        return false;
    }
    const std::optional<QRect> crop = cropOf(width, height);
    if (!crop) {
        const std::scoped_lock lock(frameMutex);
        outsideArea = true;
        frameArrived.notify_all();
        return false;
    }
    QImage picture;
    {
        const std::scoped_lock lock(frameMutex);
        picture = takeSpare(crop->size());
    }
    if (picture.isNull()) {
        picture = QImage(crop->size(), QImage::Format_RGB32);
        if (picture.isNull()) {
            return false;
        }
    }
    // Rows as they are: the format is fixed on the slot thread, so the buffer goes back to PipeWire at once.
    const std::uint8_t* base = memory + data.chunk->offset;
    const auto rowBytes = std::size_t(crop->width()) * 4;
    for (int y = 0; y < crop->height(); ++y) {
        std::memcpy(picture.scanLine(y), base + std::size_t(crop->y() + y) * stride + std::size_t(crop->x()) * 4,
                    rowBytes);
    }
    if (cursorMode == PortalCursorMode::metadata) {
        readCursor(buffer);
    }
    const bool isRGB = info.format == SPA_VIDEO_FORMAT_RGBx || info.format == SPA_VIDEO_FORMAT_RGBA;
    PendingPicture arrived{std::move(picture), isRGB, std::nullopt};
    if (cursorPosition && !cursorImage.isNull()) {
        arrived.cursor.emplace(*cursorPosition - cursorHotspot - crop->topLeft(), cursorImage);
    }
    const double now = hostTimeNow();
    const std::scoped_lock lock(frameMutex);
    if (lastArrival > 0) {
        const double interval = now - lastArrival;
        arrivalInterval = arrivalInterval > 0 ? 0.9 * arrivalInterval + 0.1 * interval : interval;
    }
    lastArrival = now;
    pending.push_back(std::move(arrived));
    dropPendingBeyond(kPendingPictures);
    frameArrived.notify_all();
    return true;
}

void PipeWireScreenSource::Stream::dropPendingBeyond(std::size_t count)
{
    // Under frameMutex: the oldest go, their pictures to be filled again.
    std::int64_t dropped = 0;
    while (pending.size() > count) {
        spare.push_back(std::move(pending.front().image));
        pending.pop_front();
        ++dropped;
        ++droppedPictures;
    }
    if (dropped > 0) {
        const std::scoped_lock lock(countersMutex);
        counters.replaced += dropped;
    }
}

void PipeWireScreenSource::Stream::finish(QImage& picture, bool isRGB)
{
    // 0xffRRGGBB, the X or alpha byte forced opaque (compositors leave it zero or undefined), in place by Qt's own
    // converters.
    picture.reinterpretAsFormat(isRGB ? QImage::Format_RGBA8888 : QImage::Format_ARGB32);
    picture.convertTo(QImage::Format_RGB32);
}

void PipeWireScreenSource::Stream::readCursor(const spa_buffer* buffer)
{
    const auto* cursor = static_cast<const spa_meta_cursor*>(
        spa_buffer_find_meta_data(buffer, SPA_META_Cursor, sizeof(spa_meta_cursor)));
    if (cursor == nullptr) {
        return;
    }
    if (!spa_meta_cursor_is_valid(cursor)) {
        // Nothing new: the cursor stays where it was.
        return;
    }
    cursorPosition = QPoint(cursor->position.x, cursor->position.y);
    // The image comes only when it changed; the one before stays meanwhile.
    if (cursor->bitmap_offset < sizeof(spa_meta_cursor)) {
        return;
    }
    const auto* bitmap = SPA_PTROFF(cursor, cursor->bitmap_offset, const spa_meta_bitmap);
    const int width = int(bitmap->size.width);
    const int height = int(bitmap->size.height);
    if (width <= 0 || height <= 0 || width > 1024 || height > 1024 || bitmap->stride < width * 4 ||
        bitmap->offset < sizeof(spa_meta_bitmap)) {
        return;
    }
    QImage::Format imageFormat = QImage::Format_Invalid;
    if (bitmap->format == SPA_VIDEO_FORMAT_BGRA || bitmap->format == SPA_VIDEO_FORMAT_BGRx) {
        imageFormat = QImage::Format_ARGB32;
    } else if (bitmap->format == SPA_VIDEO_FORMAT_RGBA || bitmap->format == SPA_VIDEO_FORMAT_RGBx) {
        imageFormat = QImage::Format_RGBA8888;
    } else {
        return;
    }
    const auto* pixels = SPA_PTROFF(bitmap, bitmap->offset, const std::uint8_t);
    cursorImage =
        QImage(pixels, width, height, bitmap->stride, imageFormat).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    cursorHotspot = QPoint(cursor->hotspot.x, cursor->hotspot.y);
}

void PipeWireScreenSource::Stream::onProcess()
{
    // Every picture queued is taken, oldest first, each buffer going back as soon as it is copied: two queued at
    // once (this thread woke late) may both have a slot, and the pacing keeps what it can deliver.
    while (pw_buffer* buffer = pw_stream_dequeue_buffer(stream)) {
        takeBuffer(buffer);
    }
}

void PipeWireScreenSource::Stream::takeBuffer(pw_buffer* buffer)
{
    const double arrival = hostTimeNow();
    const auto* header = static_cast<const spa_meta_header*>(
        spa_buffer_find_meta_data(buffer->buffer, SPA_META_Header, sizeof(spa_meta_header)));
    if (header != nullptr) {
        // The desktop numbers the pictures it sends: a number skipped is a picture that never reached us.
        const std::uint64_t sequence = header->seq;
        if (lastSequence && sequence > *lastSequence + 1) {
            const std::scoped_lock lock(countersMutex);
            counters.streamGaps += std::int64_t(sequence - *lastSequence - 1);
        }
        lastSequence = sequence;
    }
    const bool corrupted = header != nullptr && (header->flags & SPA_META_HEADER_FLAG_CORRUPTED) != 0;
    if (buffer->buffer->n_datas < 1) {
        pw_stream_queue_buffer(stream, buffer);
        return;
    }
    const spa_data& data = buffer->buffer->datas[0];
    const bool isDmaBuf = data.type == SPA_DATA_DmaBuf;
    const auto* memory = static_cast<const std::uint8_t*>(data.data);
    if (isDmaBuf && memory == nullptr) {
        if (const auto mapping = dmaBufMappings.find(buffer); mapping != dmaBufMappings.end()) {
            memory = mapping->second->at(data.mapoffset);
        }
    }
    bool copied = false;
    if (!corrupted && memory != nullptr) {
        if (isDmaBuf) {
            syncDmaBuf(data.fd, DMA_BUF_SYNC_START);
        }
        copied = copy(buffer->buffer, memory);
        if (isDmaBuf) {
            syncDmaBuf(data.fd, DMA_BUF_SYNC_END);
        }
    }
    pw_stream_queue_buffer(stream, buffer);
    if (isDmaBuf && memory == nullptr) {
        // The take goes on once the producer renegotiates shared memory.
        refuseDmaBuf(unmappedDmaBuf ? QStringLiteral("mapping one failed: %1").arg(*unmappedDmaBuf)
                                    : QStringLiteral("one came without a way to map it"));
    }
    if (copied) {
        const std::scoped_lock lock(countersMutex);
        counters.grabSeconds += hostTimeNow() - arrival;
        ++counters.arrived;
        if (isDmaBuf) {
            ++counters.dmaBufPictures;
        }
    }
}

void PipeWireScreenSource::Stream::run()
{
    nameCurrentThread("vorlen-wl-grab");
    const double period = 1.0 / std::max(1, request.frameRate);
    const double start = hostTimeNow();
    std::int64_t slot = 0;
    std::optional<Error> error;
    // Whether the machine is overloaded, looked at once a second.
    const double processors = double(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
    bool isBusy = false;
    double busyCheckedAt = -1;
    while (!stopping.load(std::memory_order_relaxed)) {
        sleepUntilHostTime(start + double(slot) * period);
        if (stopping.load(std::memory_order_relaxed)) {
            break;
        }
        const double now = hostTimeNow();
        QImage image;
        std::int64_t changes = 1;
        bool isRGB = false;
        std::optional<std::pair<QPoint, QImage>> cursor;
        const bool hasRoom = handOff->picturesWaiting() < kWaitingPictures;
        {
            const std::scoped_lock lock(frameMutex);
            if (ended) {
                error = ended;
                break;
            }
            if (arrivalInterval < kEachPictureInterval * period) {
                dropPendingBeyond(1);
            }
            if (!pending.empty() && hasRoom) {
                // Pictures the desktop showed that were dropped for newer ones are changes this one holds too.
                changes = 1 + std::exchange(droppedPictures, 0);
                image = std::move(pending.front().image);
                isRGB = pending.front().isRGB;
                cursor = std::move(pending.front().cursor);
                pending.pop_front();
            }
        }
        // Stamped with the slot's time, as the writer's grid expects; the picture is at most two slots old.
        if (!image.isNull()) {
            const double converting = hostTimeNow();
            finish(image, isRGB);
            if (cursor) {
                QPainter painter(&image);
                painter.drawImage(cursor->first, cursor->second);
            }
            {
                const std::scoped_lock lock(countersMutex);
                counters.grabSeconds += hostTimeNow() - converting;
                ++counters.complete;
            }
            handOff->deliver(ScreenFrame{ScreenFrame::Status::complete, image, now, changes});
            const std::scoped_lock lock(frameMutex);
            lent.push_back(std::move(image));
            if (lent.size() > kLentPictures) {
                lent.pop_front();
            }
        } else {
            handOff->deliver(ScreenFrame{ScreenFrame::Status::idle, QImage(), now});
            if (now - busyCheckedAt >= 1.0) {
                double load = 0;
                isBusy = getloadavg(&load, 1) == 1 && load > processors;
                busyCheckedAt = now;
            }
            const std::scoped_lock lock(countersMutex);
            ++counters.idle;
            if (isBusy) {
                ++counters.idleWhileBusy;
            }
        }
        std::int64_t missed = 0;
        slot = nextScreenSlot(slot, hostTimeNow() - start, period, missed);
        if (missed > 0) {
            const std::scoped_lock lock(countersMutex);
            counters.missedSlots += missed;
        }
    }
    handOff->end(error);
}

PipeWireScreenSource::PipeWireScreenSource(Options options) : options_(std::move(options)) {}

PipeWireScreenSource::~PipeWireScreenSource()
{
    stop();
}

Result<void> PipeWireScreenSource::start(const ScreenSourceRequest& request, FrameHandler onFrame, StopHandler onStop)
{
    if (stream_) {
        return Error::make(Error::Code::invalidArgument, QStringLiteral("The screen source was already started."));
    }
    if (request.windowID != 0 && !request.windowFromDialog) {
        return Error::make(Error::Code::unsupported,
                           QStringLiteral("Wayland does not let a program follow a window it names: record the "
                                          "screen, or an area of it, instead."));
    }
    auto stream = std::make_unique<Stream>();
    stream->request = request;
    PortalCastRequest castRequest;
    castRequest.window = request.windowFromDialog;
    castRequest.cursorAsMetadata = options_.cursorAsMetadata;
    castRequest.embedCursor = options_.embedCursor;
    const bool keepsToken = !request.windowFromDialog;
    castRequest.restoreToken = keepsToken && options_.loadRestoreToken ? options_.loadRestoreToken() : QString();
    // A restored choice needs no dialog, so the portal answers at once; a person choosing in one takes longer.
    castRequest.startTimeoutSeconds =
        castRequest.restoreToken.isEmpty() ? kPortalDialogTimeoutSeconds : kPortalRestoreTimeoutSeconds;
    castRequest.isCancelled = request.isCancelled;
    castRequest.onWaiting = request.onWaiting;
    Result<std::unique_ptr<PortalScreenCast>> cast = PortalScreenCast::open(castRequest, options_.busAddress);
    if (!cast) {
        const bool isCancelledHere = request.isCancelled && request.isCancelled();
        if (!castRequest.restoreToken.isEmpty() && !isCancelledHere && options_.saveRestoreToken) {
            // The portal's session behind the token may be gone (PipeWire restarted): the next take starts afresh.
            options_.saveRestoreToken(QString());
        }
        Error error = cast.error();
        if (error.code == Error::Code::io && !castRequest.restoreToken.isEmpty()) {
            error.message += QStringLiteral(" Try again: the next recording asks the desktop afresh.");
        } else if (error.code == Error::Code::io && !error.detail.startsWith(QStringLiteral("Start "))) {
            // Asked afresh and no answer even where no dialog is shown (Start may wait on the person): the portal's
            // back end is stuck, as it keeps its PipeWire connection from before a PipeWire restart, and only
            // restarting it helps.
            error.message += QStringLiteral(
                " The desktop's screen sharing service has stopped answering, as it does after PipeWire restarts: "
                "restart the desktop portal and its back end for this desktop (or log out and back in), then record "
                "again.");
        }
        return error;
    }
    stream->cast = std::move(*cast);
    if (keepsToken && options_.saveRestoreToken && !stream->cast->restoreToken().isEmpty()) {
        options_.saveRestoreToken(stream->cast->restoreToken());
    }
    stream->cursorMode = stream->cast->cursorMode();
    stream->counters.cursor = cursorModeName(stream->cursorMode);
    const PortalStream granted = stream->cast->streams().front();
    stream->streamOrigin = granted.position.value_or(QPoint());
    if (Result<void> connected = stream->connect(stream->cast->takeRemote(), granted.nodeID); !connected) {
        return connected.error();
    }
    {
        std::unique_lock lock(stream->frameMutex);
        const bool arrived =
            stream->frameArrived.wait_for(lock, std::chrono::duration<double>(kPipeWireFirstFrameTimeout), [&] {
                return !stream->pending.empty() || stream->ended || stream->outsideArea;
            });
        if (stream->outsideArea) {
            lock.unlock();
            return Error::make(Error::Code::invalidArgument,
                               QStringLiteral("The area lies outside the screen chosen for sharing."));
        }
        if (stream->ended) {
            const Error error = *stream->ended;
            lock.unlock();
            return error;
        }
        if (!arrived) {
            lock.unlock();
            return Error::make(Error::Code::io, QStringLiteral("The screen cast gave no picture within 5 seconds."));
        }
    }
    stream->handOff = std::make_unique<ScreenFrameHandOff>(std::move(onFrame), std::move(onStop), "vorlen-wl-hand");
    Stream* running = stream.get();
    stream->pacer = std::thread([running] { running->run(); });
    stream_ = std::move(stream);
    return {};
}

void PipeWireScreenSource::stop()
{
    if (!stream_) {
        return;
    }
    stream_->stopping = true;
    if (stream_->pacer.joinable()) {
        stream_->pacer.join();
    }
    stream_->handOff->join();
    stream_->release();
    {
        const std::scoped_lock lock(stream_->countersMutex);
        stoppedCounters_ = stream_->counters;
    }
    stream_.reset();
    const ScreenSourceCounters& ended = stoppedCounters_;
    qCInfo(screenCastCountsLog,
           "screen cast ended: %lld pictures copied, %lld delivered, %lld idle slots, %lld missed; lost on the way: "
           "%lld never reached us, %lld replaced before their slot; %lld idle slots while the machine was overloaded",
           static_cast<long long>(ended.arrived), static_cast<long long>(ended.complete),
           static_cast<long long>(ended.idle), static_cast<long long>(ended.missedSlots),
           static_cast<long long>(ended.streamGaps), static_cast<long long>(ended.replaced),
           static_cast<long long>(ended.idleWhileBusy));
}

ScreenSourceCounters PipeWireScreenSource::counters() const
{
    if (!stream_) {
        return stoppedCounters_;
    }
    const std::scoped_lock lock(stream_->countersMutex);
    return stream_->counters;
}

} // namespace vorlen

#pragma GCC diagnostic pop
