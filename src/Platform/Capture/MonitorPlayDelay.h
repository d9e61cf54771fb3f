#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

namespace vorlen {

// One timing report of the server on a monitor's record stream: at host time `reportHost` it had handed the stream
// `writtenFrames`, `sourceSeconds` more waited in the source, and the monitored sink plays a block `sinkSeconds`
// after it hands it to the monitor.
struct MonitorTimingReport {
    double reportHost = 0;
    std::int64_t writtenFrames = 0;
    double sourceSeconds = 0;
    double sinkSeconds = 0;

    // The host time at which the stream's position 0 plays by this report, at `sampleRate`. The position is
    // counted in the device's own samples, so the result follows a device clock that runs apart from the host's.
    double playOriginHost(int sampleRate) const;
};

// How long after our stamps a sink's monitor really plays its samples. A sink hands each block to its monitor as it
// renders it, up to the sink's latency before the block plays, so stamps bounded by the buffers' arrivals put the
// sound early by about one rendered block. The server's timing reports know when the samples play but jitter by a
// block from one report to the next; the median of the recent readings follows them without the jitter. The delay
// is that median less the latest stamps, so stamps moved by it follow the server's clock alone, however the
// arrivals step. The readings come from the reports themselves, never from the library's interpolated clock: that
// one's rate runs several hundred ppm off the device's for seconds at a time (PulseAudio 16.1), and the delay would
// ramp with it through a take.
// Thread: one thread at a time.
class MonitorPlayDelay {
public:
    // One reading, taken at host time `readingHost`: the host time at which the server's clock puts the stream's
    // first sample playing, and the host time our stamps give that sample. The difference is negative once the
    // stamps crept past the play time while no buffer came early; one of 0.25 s or more either way is the server's
    // clock while the stream settles, and is dropped. The median is taken over the readings of the last second:
    // fewer leave it wandering by a few tenths of a millisecond with the report's block jitter, older ones hold it
    // behind a device clock that runs apart from the host's.
    void add(double serverOriginHost, double stampOriginHost, double readingHost);
    // Seconds by which the samples play after the latest reading's stamps (negative: before), 0 before the first.
    double seconds() const { return seconds_; }
    // True once enough readings came for the median to hold still (16).
    bool isSettled() const;
    // Forgets every reading (the stamps started afresh).
    void reset();

private:
    struct Reading {
        double readingHost;
        double serverOriginHost;
    };
    std::deque<Reading> readings_;
    double seconds_ = 0;
};

} // namespace vorlen
