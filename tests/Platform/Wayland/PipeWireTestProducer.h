#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace vorlen::test {

// A screen cast's producer on the session's PipeWire daemon, as a desktop with a GPU is one: a video source node
// that allocates its own buffers and paints picture(n) into the n-th, 60 times a second on average, driving the graph
// itself.
// What memory it offers is chosen at the start; DMA-BUFs are offered in one layout, fixed by it as the allocating
// side does, and backed by memfd (mappable as a real DMA-BUF is, and no ioctl of one applies).
// Thread: made and destroyed on one thread; its PipeWire thread paints; counts() from any thread.
class PipeWireTestProducer {
public:
    enum class Memory {
        // DMA-BUFs only, which the consumer maps itself (PipeWire 0.3.65 maps no DMA-BUF), a page into the file.
        dmaBuf,
        // Shared memory only (memfd), no DMA-BUF format offered: what the chain's portal back end does.
        sharedMemory,
        // DMA-BUFs in a tiled layout (Intel's X tiling) first, shared memory after them.
        tiledDmaBuf,
        // DMA-BUFs first whose descriptor is a pipe, which nothing can map, and shared memory after them.
        unmappableDmaBuf,
    };

    // When its pictures come: evenly, or in pairs a few milliseconds apart at the same mean rate (a compositor's
    // frames as a loaded desktop hands them over).
    enum class Pacing { even, pairs };

    struct Counts {
        std::int64_t painted = 0;
        // Frames due while streaming for which no buffer had come back.
        std::int64_t dry = 0;
        // The data type (SPA_DATA_*) of every buffer allocated, in order.
        std::vector<std::uint32_t> allocatedTypes;
    };

    static constexpr QSize kSize{320, 180};

    // What the frame numbered `sequence` shows, opaque.
    static QImage picture(std::int64_t sequence);
    // The frame number a picture of this producer shows; nullopt for another picture.
    static std::optional<std::int64_t> sequenceOf(const QImage& image);
    // The session daemon's socket, where a portal's remote would lead.
    static QString pipeWireSocket();

    // Connects and waits (up to 5 s) for the node to exist. Empty with the reason in `failure` otherwise.
    static std::unique_ptr<PipeWireTestProducer> start(Memory memory, QString* failure, Pacing pacing = Pacing::even);
    ~PipeWireTestProducer();
    PipeWireTestProducer(const PipeWireTestProducer&) = delete;
    PipeWireTestProducer& operator=(const PipeWireTestProducer&) = delete;

    std::uint32_t nodeID() const;
    Counts counts() const;

private:
    struct Node;
    PipeWireTestProducer();
    std::unique_ptr<Node> node_;
};

} // namespace vorlen::test
