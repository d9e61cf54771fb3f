#pragma once

#include "Platform/Files/DiskSpace.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>

namespace vorlen {

// How much room a take leaves on its disk. The reserve is what finishing the take still needs once it stops: the
// frames and sound the encoders hold, the files' last fragments and indexes, the take's notes and input events and
// the new project's files. It grows with the take's data rate.
struct DiskSpaceLimits {
    // Left free whatever the take writes.
    std::int64_t floorBytes = std::int64_t(64) << 20;
    // Seconds of recording left free on top of the floor.
    double reserveSeconds = 10;
    // The person is warned this many seconds of recording before the reserve is reached.
    double warningSeconds = 120;
    // The least rate assumed, whatever the capture's settings or the take's own rate say, in bytes per recorded
    // second.
    std::int64_t minimumBytesPerSecond = std::int64_t(256) << 10;
    // Recorded seconds from which the take's own rate counts: its first ones say little (the encoders' first
    // pictures, a camera that started before the screen). Until then the rate the capture's settings predict does.
    double rateSettleSeconds = 3;
    // Host seconds between two looks at the disk.
    double checkIntervalSeconds = 0.5;
    // Once the person was warned, the time left is told again when it moved from what was said (counted down since)
    // by more than this share of it and more than correctionSeconds, and reads differently: a take that writes
    // faster or slower than first planned, or a disk that another program fills.
    double correctionShare = 0.2;
    double correctionSeconds = 2;

    bool operator==(const DiskSpaceLimits&) const = default;
};

// Watches the free space of the disk a take writes to, as the take runs: says when the free space falls to a
// couple of minutes of recording above the reserve, again whenever the time left then said turns out materially
// wrong, and once when it falls to the reserve, where the take must stop so that its files can still be finished.
// A take that starts on a disk already that full is told at its first look.
// Thread: one thread at a time (the capture writer's io lock).
class DiskSpaceGuard {
public:
    enum class Level {
        low,      // the reserve is near: warn
        reserved, // only the reserve is left: stop writing
    };
    struct Notice {
        Level level = Level::low;
        std::int64_t availableBytes = 0;
        // Recording that still fits before the reserve, at the take's rate; 0 once it is reached.
        double secondsLeft = 0;

        bool operator==(const Notice&) const = default;
    };
    // The free bytes on the disk holding a path; nothing when unknown.
    using FreeBytes = std::function<std::optional<std::int64_t>(const QString& path)>;

    // Watches the disk holding `folder`, whose files are the take's (their total size over the recorded time is the
    // take's rate).
    DiskSpaceGuard(QString folder, DiskSpaceLimits limits, FreeBytes freeBytes = availableDiskBytes);

    const DiskSpaceLimits& limits() const { return limits_; }

    // The rate the take is expected to write at from its capture's settings (size, frame rate, codec, sound), in
    // bytes per recorded second; used until the take's own rate settles. 0 (the start) leaves the minimum rate.
    void setExpectedBytesPerSecond(double bytesPerSecond) { expectedBytesPerSecond_ = bytesPerSecond; }
    // The rate check() measures with at `recordedSeconds`: the expected one before the settle time, the take's own
    // (its files' size over the recorded time) from then on. Blocks for a look at the folder once settled.
    double bytesPerSecond(double recordedSeconds) const;

    // The bytes kept free at a rate of `bytesPerSecond` (the minimum rate when it is below it), and the free space
    // below which the person is warned.
    static std::int64_t reserveBytes(const DiskSpaceLimits& limits, double bytesPerSecond);
    static std::int64_t warningBytes(const DiskSpaceLimits& limits, double bytesPerSecond);

    // Looks at the disk when `hostTime` is at least the check interval after the last look (always at the first
    // call); `recordedSeconds` is the take's recorded length at that moment. Returns a notice the first time the
    // free space is below the warning level, a low notice again each time the time left differs materially from
    // the last one told, counted down by the recording since (isCorrection()), and one the first time it is at or
    // below the reserve (the last without the others when the disk fills that fast); nothing else, and nothing
    // while the disk cannot be measured. Blocks for a look at the disk and at the folder (a few system calls).
    std::optional<Notice> check(double hostTime, double recordedSeconds);

    // Whether `secondsLeft` (now) is told again after `toldSecondsLeft` was, `recordedSinceTold` seconds ago: it
    // moved from what was told, counted down, by more than the limits' share and seconds, and reads differently
    // from both that and what was told.
    static bool isCorrection(const DiskSpaceLimits& limits, double toldSecondsLeft, double recordedSinceTold,
                             double secondsLeft);

    // The sentences the person reads, naming `place` (the folder the take is saved to).
    static QString warningText(const Notice& notice, const QString& place);
    static QString stopText(const Notice& notice, const QString& place);

private:
    QString folder_;
    DiskSpaceLimits limits_;
    FreeBytes freeBytes_;
    double expectedBytesPerSecond_ = 0;
    double lastLookHost_ = -std::numeric_limits<double>::infinity();
    bool hasWarned_ = false;
    bool hasStopped_ = false;
    // The time left last told and the recorded seconds it was told at.
    double toldSecondsLeft_ = 0;
    double toldAtRecorded_ = 0;
};

} // namespace vorlen
