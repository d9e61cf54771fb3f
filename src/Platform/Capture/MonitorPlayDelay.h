#pragma once

#include <cstddef>
#include <deque>

namespace vorlen {

// How long after our stamps a sink's monitor really plays its samples. A sink hands each block to its monitor as it
// renders it, up to the sink's latency before the block plays, so stamps bounded by the buffers' arrivals put the
// sound early by about one rendered block. The server's record clock knows when the samples play but jitters by a
// block from one reading to the next; the median of the recent readings follows it without the jitter. The delay
// is that median less the latest stamps, so stamps moved by it follow the server's clock alone, however the
// arrivals step.
// Thread: one thread at a time.
class MonitorPlayDelay {
public:
    // One reading: the host time at which the server's clock puts the stream's first sample playing, and the host
    // time our stamps give that sample. The difference is negative once the stamps crept past the play time while
    // no buffer came early; one of 0.25 s or more either way is the server's clock while the stream settles, and is
    // dropped.
    void add(double serverOriginHost, double stampOriginHost);
    // Seconds by which the samples play after the latest reading's stamps (negative: before), 0 before the first.
    double seconds() const { return seconds_; }
    // True once enough readings came for the median to hold still (about 25 ms of a monitor's buffers).
    bool isSettled() const;
    // Forgets every reading (the stamps started afresh).
    void reset();

private:
    std::deque<double> readings_;
    double seconds_ = 0;
};

} // namespace vorlen
