/*
 * Runs a PipeWire video source inside the test process, painting numbered pictures at a known rate
 * into buffers it allocates itself, so a consumer can be checked picture by picture. A producer is
 * started with a kind of memory and a pacing; connecting opens the stream, arms a timer and waits
 * for the node to get its ID. On the loop thread the stream then settles the format, asks for
 * buffers and has each one allocated, and timer ticks trigger the painting. Node state, node ID
 * and counts cross threads under a mutex, while the sequence number and the format flag stay on
 * the loop thread. The same pixel formula fills the buffers and builds the reference images, and
 * the top left pixel carries the sequence number.
 */
#include "Platform/Wayland/PipeWireTestProducer.h"

#include <QDir>

#include <fcntl.h>
#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

// spa's builder macros are C: statement expressions, compound literals, mixed-sign comparisons.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wsign-compare"

namespace vorlen::test {

namespace {

// Both the frame rate offered in the format and the timer's period come from this, so they cannot
// drift apart.
constexpr int kProducerRate = 60;
// Linear rows padded to 256 bytes, as GPU allocators pad them: a reader that assumes width * 4 reads garbage.
constexpr int kProducerStride = (PipeWireTestProducer::kSize.width() * 4 + 255) / 256 * 256;
// Picture bytes including row padding, but not the page that may lie in front of them in the
// allocation.
constexpr std::uint32_t kProducerBytes = std::uint32_t(kProducerStride) * PipeWireTestProducer::kSize.height();
constexpr std::int64_t kLinearModifier = 0;
// I915_FORMAT_MOD_X_TILED.
constexpr std::int64_t kTiledModifier = 0x0100000000000001;

// The corner pixel holds the low 24 bits of the sequence, lowest byte in red: 258 gives red 2,
// green 1, blue 0, which sequenceOf() puts together again. The other pixels depend on position and
// sequence, so a shifted row or a mix of two frames shows. At x 3, y 5 of sequence 10 the colour
// is red 13, green 40, blue 12.
QRgb producerPixel(int x, int y, std::int64_t sequence)
{
    if (x == 0 && y == 0) {
        return qRgb(int(sequence & 0xff), int((sequence >> 8) & 0xff), int((sequence >> 16) & 0xff));
    }
    return qRgb(int((x + sequence) & 0xff), int((y * 2 + sequence * 3) & 0xff), (x ^ y ^ int(sequence)) & 0xff);
}

// One buffer's memory, which the producer owns.
struct ProducerAllocation {
    int fd = -1;
    void* mapped = nullptr;
    std::size_t length = 0;

    // Copes with a half-made allocation: a failed mapping was stored as null and a failed
    // descriptor is -1, so neither is released.
    ~ProducerAllocation()
    {
        if (mapped != nullptr) {
            munmap(mapped, length);
        }
        if (fd >= 0) {
            close(fd);
        }
    }
};

} // namespace

// The PipeWire callbacks hold a raw pointer to this struct, so it must stay at one address until
// the stream is destroyed. Memory and pacing are set before connect() and only read afterwards,
// which is why the loop thread reads them without the mutex.
struct PipeWireTestProducer::Node {
    Memory memory = Memory::dmaBuf;
    Pacing pacing = Pacing::even;
    // On the PipeWire thread: which of a pair the next frame is.
    bool isSecondOfPair = false;
    pw_thread_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    pw_stream* stream = nullptr;
    spa_hook listener{};
    spa_source* timer = nullptr;
    // On the PipeWire thread.
    bool isDmaBufFormat = false;
    // Number of the next frame to queue; it advances only when a frame is queued.
    std::int64_t sequence = 0;

    // Guards state, nodeID and counts, which the loop thread writes and the test's threads read.
    mutable std::mutex mutex;
    std::condition_variable changed;
    pw_stream_state state = PW_STREAM_STATE_UNCONNECTED;
    std::uint32_t nodeID = SPA_ID_INVALID;
    Counts counts;

    ~Node();
    bool connect(QString* failure);
    std::uint32_t formats(spa_pod_builder& builder, const spa_pod** params, bool isModifierFixed) const;
    void onParamChanged(std::uint32_t id, const spa_pod* param);
    void onAddBuffer(pw_buffer* buffer);
    void onProcess();
};

// Writes one or two formats into the builder and returns how many. Plain DMA-BUF memory offers
// only the format with a modifier, shared memory only the one without, and the other kinds offer
// both, the DMA-BUF one first. The pods lie in the builder's storage, so that must outlive their
// use, and params needs room for two.
std::uint32_t PipeWireTestProducer::Node::formats(spa_pod_builder& builder, const spa_pod** params,
                                                  bool isModifierFixed) const
{
    spa_rectangle size{std::uint32_t(kSize.width()), std::uint32_t(kSize.height())};
    spa_fraction rate{kProducerRate, 1};
    const auto format = [&](bool isDmaBuf) {
        spa_pod_frame object;
        spa_pod_builder_push_object(&builder, &object, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat);
        spa_pod_builder_add(&builder, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype,
                            SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
                            SPA_POD_Id(SPA_VIDEO_FORMAT_BGRx), SPA_FORMAT_VIDEO_size, SPA_POD_Rectangle(&size),
                            SPA_FORMAT_VIDEO_framerate, SPA_POD_Fraction(&rate), 0);
        const std::int64_t modifier = memory == Memory::tiledDmaBuf ? kTiledModifier : kLinearModifier;
        if (isDmaBuf) {
            // In the second round the modifier is a single plain value without DONT_FIXATE, which
            // lets onParamChanged() go on to the buffers.
            if (isModifierFixed) {
                spa_pod_builder_prop(&builder, SPA_FORMAT_VIDEO_modifier, SPA_POD_PROP_FLAG_MANDATORY);
                spa_pod_builder_long(&builder, modifier);
            } else {
                // DONT_FIXATE leaves the choice of modifier to the allocating side, so the format
                // comes back through onParamChanged() with the flag still set.
                spa_pod_builder_prop(&builder, SPA_FORMAT_VIDEO_modifier,
                                     SPA_POD_PROP_FLAG_MANDATORY | SPA_POD_PROP_FLAG_DONT_FIXATE);
                spa_pod_frame choice;
                spa_pod_builder_push_choice(&builder, &choice, SPA_CHOICE_Enum, 0);
                // The first value of an Enum choice is its default and the alternatives follow, so
                // a single modifier has to be written twice.
                spa_pod_builder_long(&builder, modifier);
                spa_pod_builder_long(&builder, modifier);
                spa_pod_builder_pop(&builder, &choice);
            }
        }
        return static_cast<const spa_pod*>(spa_pod_builder_pop(&builder, &object));
    };
    std::uint32_t count = 0;
    if (memory != Memory::sharedMemory) {
        params[count++] = format(true);
    }
    if (memory != Memory::dmaBuf) {
        params[count++] = format(false);
    }
    return count;
}

// May run twice for one negotiation: first with the modifier still open, answered by a fixed
// offer, then with the settled format, answered by the buffer and header requirements. A null
// param, sent when the format is cleared, is ignored.
void PipeWireTestProducer::Node::onParamChanged(std::uint32_t id, const spa_pod* param)
{
    if (param == nullptr || id != SPA_PARAM_Format) {
        return;
    }
    std::uint8_t storage[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(storage, sizeof(storage));
    const spa_pod_prop* modifier = spa_pod_find_prop(param, nullptr, SPA_FORMAT_VIDEO_modifier);
    if (modifier != nullptr && (modifier->flags & SPA_POD_PROP_FLAG_DONT_FIXATE) != 0) {
        // The allocating side fixes the modifier and offers the format again with it.
        const spa_pod* params[2];
        const std::uint32_t count = formats(builder, params, true);
        pw_stream_update_params(stream, params, count);
        return;
    }
    // Only the DMA-BUF format carries a modifier, so its presence tells which of the two offers
    // won. onAddBuffer() relies on this being set before buffers are made.
    isDmaBufFormat = modifier != nullptr;
    const spa_pod* params[2];
    // Eight buffers are preferred, anything from 2 to 16 is accepted. The data type is a bit mask,
    // hence the shift.
    params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
        SPA_POD_CHOICE_RANGE_Int(8, 2, 16), SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1), SPA_PARAM_BUFFERS_size,
        SPA_POD_Int(kProducerBytes), SPA_PARAM_BUFFERS_stride, SPA_POD_Int(kProducerStride), SPA_PARAM_BUFFERS_dataType,
        SPA_POD_CHOICE_FLAGS_Int(1 << (isDmaBufFormat ? SPA_DATA_DmaBuf : SPA_DATA_MemFd))));
    params[1] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Header),
        SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_header))));
    pw_stream_update_params(stream, params, 2);
}

// The stream was connected with ALLOC_BUFFERS, so the memory must come from here. The DMA-BUF
// kinds are imitated: apart from the unmappable one, they are a memfd labelled as DMA-BUF, so no
// GPU is needed.
void PipeWireTestProducer::Node::onAddBuffer(pw_buffer* buffer)
{
    spa_data& data = buffer->buffer->datas[0];
    // When the stream allocates, the type holds the mask of types both sides accept.
    const std::uint32_t allowed = data.type;
    auto allocation = std::make_unique<ProducerAllocation>();
    const bool isDmaBuf = isDmaBufFormat && (allowed & (1u << SPA_DATA_DmaBuf)) != 0;
    std::uint32_t mapOffset = 0;
    if (isDmaBuf && memory == Memory::unmappableDmaBuf) {
        // The read end of a pipe is a valid descriptor that cannot be mapped. The allocation's
        // mapping stays null, so onProcess() queues such buffers without painting them.
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) == 0) {
            close(ends[1]);
            allocation->fd = ends[0];
        }
    } else {
        allocation->fd = memfd_create("vorlen-test-producer", MFD_CLOEXEC);
        // A page in, so a consumer that maps the descriptor itself must honour the map offset.
        mapOffset = isDmaBuf && memory == Memory::dmaBuf ? std::uint32_t(getpagesize()) : 0;
        // With 4096-byte pages the plain DMA-BUF file is 4096 bytes longer than the picture, and
        // data.data below points 4096 bytes into the mapping. The mapping itself starts at 0, so
        // munmap() gets the address and length it needs.
        allocation->length = std::size_t(mapOffset) + kProducerBytes;
        if (allocation->fd >= 0 && ftruncate(allocation->fd, off_t(allocation->length)) == 0) {
            void* mapped = mmap(nullptr, allocation->length, PROT_READ | PROT_WRITE, MAP_SHARED, allocation->fd, 0);
            allocation->mapped = mapped == MAP_FAILED ? nullptr : mapped;
        }
    }
    // Overwrites the mask of accepted types with the one chosen, so the mask had to be read first.
    data.type = isDmaBuf ? SPA_DATA_DmaBuf : SPA_DATA_MemFd;
    data.flags = SPA_DATA_FLAG_READWRITE;
    data.fd = allocation->fd;
    data.mapoffset = mapOffset;
    data.maxsize = kProducerBytes;
    data.data = allocation->mapped != nullptr ? static_cast<std::uint8_t*>(allocation->mapped) + mapOffset : nullptr;
    // Ownership passes to the buffer here; remove_buffer takes it back.
    buffer->user_data = allocation.release();
    const std::scoped_lock lock(mutex);
    counts.allocatedTypes.push_back(data.type);
}

// Paints and queues one frame on the loop thread. The mutex is taken only around the shared
// fields, so a test reading the counts does not wait for a whole picture to be painted.
void PipeWireTestProducer::Node::onProcess()
{
    pw_buffer* buffer = pw_stream_dequeue_buffer(stream);
    // No free buffer: the consumer still holds them. The sequence stays put, so queued frames are
    // numbered without gaps and a jump seen by the consumer means frames it did not take.
    if (buffer == nullptr) {
        const std::scoped_lock lock(mutex);
        if (state == PW_STREAM_STATE_STREAMING) {
            ++counts.dry;
        }
        return;
    }
    spa_data& data = buffer->buffer->datas[0];
    if (data.data != nullptr) {
        auto* rows = static_cast<std::uint8_t*>(data.data);
        for (int y = 0; y < kSize.height(); ++y) {
            auto* row = rows + std::size_t(y) * kProducerStride;
            for (int x = 0; x < kSize.width(); ++x) {
                // BGRx, the x byte left zero as compositors leave it.
                const QRgb pixel = producerPixel(x, y, sequence);
                row[x * 4] = std::uint8_t(qBlue(pixel));
                row[x * 4 + 1] = std::uint8_t(qGreen(pixel));
                row[x * 4 + 2] = std::uint8_t(qRed(pixel));
                row[x * 4 + 3] = 0;
            }
        }
    }
    data.chunk->offset = 0;
    data.chunk->size = kProducerBytes;
    data.chunk->stride = kProducerStride;
    data.chunk->flags = SPA_CHUNK_FLAG_NONE;
    // The header is there only if the consumer agreed to that metadata.
    if (auto* header = static_cast<spa_meta_header*>(
            spa_buffer_find_meta_data(buffer->buffer, SPA_META_Header, sizeof(spa_meta_header)))) {
        header->flags = 0;
        header->seq = std::uint64_t(sequence);
        header->pts = -1;
    }
    ++sequence;
    pw_stream_queue_buffer(stream, buffer);
    const std::scoped_lock lock(mutex);
    // Counts queued frames, including those whose buffer has no mapping to paint into.
    ++counts.painted;
}

// Returns false with a reason in failure at the first step that fails; whatever was made by then
// is left for the destructor.
bool PipeWireTestProducer::Node::connect(QString* failure)
{
    pw_init(nullptr, nullptr);
    loop = pw_thread_loop_new("vorlen-test-producer", nullptr);
    context = loop != nullptr ? pw_context_new(pw_thread_loop_get_loop(loop), nullptr, 0) : nullptr;
    if (context == nullptr || pw_thread_loop_start(loop) < 0) {
        *failure = QStringLiteral("the producer's PipeWire loop did not start");
        return false;
    }
    // The loop thread is running from here on, so PipeWire objects may only be touched with its
    // lock held.
    pw_thread_loop_lock(loop);
    core = pw_context_connect(context, nullptr, 0);
    if (core == nullptr) {
        pw_thread_loop_unlock(loop);
        *failure = QStringLiteral("the producer cannot reach the PipeWire daemon");
        return false;
    }
    stream = pw_stream_new(core, "vorlen-test-producer",
                           pw_properties_new(PW_KEY_MEDIA_CLASS, "Video/Source", PW_KEY_MEDIA_TYPE, "Video",
                                             PW_KEY_MEDIA_CATEGORY, "Source", nullptr));
    // The listener keeps a pointer to this table instead of a copy, so it is static. One table
    // serves every node, as the data pointer tells them apart.
    static const pw_stream_events events = [] {
        pw_stream_events made{};
        made.version = PW_VERSION_STREAM_EVENTS;
        made.state_changed = [](void* data, pw_stream_state, pw_stream_state state, const char*) {
            auto* node = static_cast<Node*>(data);
            const std::scoped_lock lock(node->mutex);
            node->state = state;
            // The ID is SPA_ID_INVALID until the daemon has bound the node, so it is read again at
            // each state change; connect() waits for a valid one.
            node->nodeID = pw_stream_get_node_id(node->stream);
            node->changed.notify_all();
        };
        made.param_changed = [](void* data, std::uint32_t id, const spa_pod* param) {
            static_cast<Node*>(data)->onParamChanged(id, param);
        };
        made.add_buffer = [](void* data, pw_buffer* buffer) { static_cast<Node*>(data)->onAddBuffer(buffer); };
        made.remove_buffer = [](void*, pw_buffer* buffer) {
            delete static_cast<ProducerAllocation*>(buffer->user_data);
            buffer->user_data = nullptr;
            buffer->buffer->datas[0].data = nullptr;
            // Deleting the allocation closed the descriptor and removed the mapping, so the buffer
            // must not keep pointing at either.
            buffer->buffer->datas[0].fd = -1;
        };
        made.process = [](void* data) { static_cast<Node*>(data)->onProcess(); };
        return made;
    }();
    pw_stream_add_listener(stream, &listener, &events, this);
    std::uint8_t storage[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(storage, sizeof(storage));
    const spa_pod* params[2];
    const std::uint32_t count = formats(builder, params, false);
    const int connected =
        pw_stream_connect(stream, PW_DIRECTION_OUTPUT, PW_ID_ANY,
                          pw_stream_flags(PW_STREAM_FLAG_DRIVER | PW_STREAM_FLAG_ALLOC_BUFFERS), params, count);
    // As the stream is a driver, its cycles start when this timer triggers them. Ticks before or
    // after streaming trigger nothing, though the pairing goes on.
    timer = pw_loop_add_timer(
        pw_thread_loop_get_loop(loop),
        [](void* data, std::uint64_t) {
            auto* node = static_cast<Node*>(data);
            if (pw_stream_get_state(node->stream, nullptr) == PW_STREAM_STATE_STREAMING) {
                pw_stream_trigger_process(node->stream);
            }
            if (node->pacing == Pacing::pairs) {
                // Two frames 3 ms apart, then the rest of the two frames' time.
                node->isSecondOfPair = !node->isSecondOfPair;
                // At 60 frames a second a pair takes 33,333,333 ns. The first tick sets the next
                // one 3,000,000 ns away and the second sets it 30,333,333 ns away, so the average
                // rate matches even pacing.
                const long pair = 2 * 1000000000L / kProducerRate;
                timespec next{0, node->isSecondOfPair ? 3000000L : pair - 3000000L};
                timespec once{0, 0};
                pw_loop_update_timer(pw_thread_loop_get_loop(node->loop), node->timer, &next, &once, false);
            }
        },
        this);
    timespec period{0, 1000000000L / kProducerRate};
    // A zero interval makes the timer fire once; in pairs the callback then arms it anew each
    // time.
    timespec interval = pacing == Pacing::even ? period : timespec{0, 0};
    pw_loop_update_timer(pw_thread_loop_get_loop(loop), timer, &period, &interval, false);
    pw_thread_loop_unlock(loop);
    if (connected < 0) {
        *failure = QStringLiteral("the producer's stream cannot connect");
        return false;
    }
    // The loop lock has to be released before this wait: the callback that delivers the ID runs on
    // the loop thread and could not proceed otherwise. The condition is checked before sleeping,
    // so an ID that came early is not missed.
    std::unique_lock lock(mutex);
    if (!changed.wait_for(lock, std::chrono::seconds(5), [&] { return nodeID != SPA_ID_INVALID; })) {
        *failure = QStringLiteral("the producer's node did not appear within 5 seconds");
        return false;
    }
    return true;
}

// Also cleans up after a connect() that stopped halfway, hence the null checks. The mutex and the
// other members outlive this body, so callbacks raised while the stream is destroyed can still use
// them.
PipeWireTestProducer::Node::~Node()
{
    if (loop != nullptr) {
        pw_thread_loop_lock(loop);
        if (timer != nullptr) {
            pw_loop_destroy_source(pw_thread_loop_get_loop(loop), timer);
        }
        if (stream != nullptr) {
            pw_stream_destroy(stream);
        }
        if (core != nullptr) {
            pw_core_disconnect(core);
        }
        pw_thread_loop_unlock(loop);
        // Stopping joins the loop thread, which may need the lock to finish, so the lock is
        // released first.
        pw_thread_loop_stop(loop);
    }
    // The context uses the loop, so it goes before the loop does, and after the thread has ended.
    if (context != nullptr) {
        pw_context_destroy(context);
    }
    if (loop != nullptr) {
        pw_thread_loop_destroy(loop);
    }
}

PipeWireTestProducer::PipeWireTestProducer() : node_(std::make_unique<Node>()) {}

// Defaulted here, where Node is a complete type, as the unique_ptr needs that to delete it.
PipeWireTestProducer::~PipeWireTestProducer() = default;

// Returns null if the producer does not come up. The failure pointer is written without a check,
// so it must not be null.
std::unique_ptr<PipeWireTestProducer> PipeWireTestProducer::start(Memory memory, QString* failure, Pacing pacing)
{
    std::unique_ptr<PipeWireTestProducer> producer(new PipeWireTestProducer());
    producer->node_->memory = memory;
    producer->node_->pacing = pacing;
    if (!producer->node_->connect(failure)) {
        return nullptr;
    }
    return producer;
}

// The ID as of the latest state change.
std::uint32_t PipeWireTestProducer::nodeID() const
{
    const std::scoped_lock lock(node_->mutex);
    return node_->nodeID;
}

// The copy is made under the lock, so its fields belong together.
PipeWireTestProducer::Counts PipeWireTestProducer::counts() const
{
    const std::scoped_lock lock(node_->mutex);
    return node_->counts;
}

// What a consumer should deliver for this sequence number. These pixels have alpha 0xff where the
// buffers hold 0 in the fourth byte, so raw bytes differ there even when the colours match.
QImage PipeWireTestProducer::picture(std::int64_t sequence)
{
    QImage image(kSize, QImage::Format_RGB32);
    for (int y = 0; y < kSize.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < kSize.width(); ++x) {
            row[x] = producerPixel(x, y, sequence);
        }
    }
    return image;
}

// Inverse of the corner pixel: red 2, green 1, blue 0 gives 2 + 256 = 258. Numbers wrap after
// 16,777,216 frames, more than three days at 60 a second. An image of another size, a null one
// included, yields no number, as its corner may not be the source's corner.
std::optional<std::int64_t> PipeWireTestProducer::sequenceOf(const QImage& image)
{
    if (image.size() != kSize) {
        return std::nullopt;
    }
    const QRgb corner = image.pixel(0, 0);
    return std::int64_t(qRed(corner)) | std::int64_t(qGreen(corner)) << 8 | std::int64_t(qBlue(corner)) << 16;
}

// Only builds the path, such as /run/user/1000/pipewire-0, without checking that a socket exists
// there.
QString PipeWireTestProducer::pipeWireSocket()
{
    return QDir(qEnvironmentVariable("XDG_RUNTIME_DIR")).filePath(QStringLiteral("pipewire-0"));
}

} // namespace vorlen::test

#pragma GCC diagnostic pop
