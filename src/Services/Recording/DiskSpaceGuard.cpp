#include "Services/Recording/DiskSpaceGuard.h"

#include "Base/Error.h"
#include "Platform/Files/FolderSize.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vorlen {

namespace {

double rateOrMinimum(const DiskSpaceLimits& limits, double bytesPerSecond)
{
    return std::max(std::isfinite(bytesPerSecond) ? bytesPerSecond : 0.0, double(limits.minimumBytesPerSecond));
}

QString megabytes(std::int64_t bytes)
{
    return QString::number(std::max<std::int64_t>(0, bytes) / 1000000);
}

QString recordingLength(double seconds)
{
    if (seconds < 90) {
        const auto whole = std::max<long long>(1, std::llround(seconds));
        return whole == 1 ? QStringLiteral("1 second") : QStringLiteral("%1 seconds").arg(whole);
    }
    return QStringLiteral("%1 minutes").arg(std::llround(seconds / 60));
}

} // namespace

DiskSpaceGuard::DiskSpaceGuard(QString folder, DiskSpaceLimits limits, FreeBytes freeBytes)
    : folder_(std::move(folder)), limits_(limits), freeBytes_(std::move(freeBytes))
{
}

std::int64_t DiskSpaceGuard::reserveBytes(const DiskSpaceLimits& limits, double bytesPerSecond)
{
    return limits.floorBytes + std::int64_t(std::ceil(rateOrMinimum(limits, bytesPerSecond) * limits.reserveSeconds));
}

std::int64_t DiskSpaceGuard::warningBytes(const DiskSpaceLimits& limits, double bytesPerSecond)
{
    return reserveBytes(limits, bytesPerSecond) +
           std::int64_t(std::ceil(rateOrMinimum(limits, bytesPerSecond) * limits.warningSeconds));
}

double DiskSpaceGuard::bytesPerSecond(double recordedSeconds) const
{
    if (recordedSeconds >= limits_.rateSettleSeconds && recordedSeconds > 0) {
        return double(folderContentBytes(folder_)) / recordedSeconds;
    }
    return std::isfinite(expectedBytesPerSecond_) ? expectedBytesPerSecond_ : 0.0;
}

std::optional<DiskSpaceGuard::Notice> DiskSpaceGuard::check(double hostTime, double recordedSeconds)
{
    if (hasStopped_ || !(hostTime - lastLookHost_ >= limits_.checkIntervalSeconds)) {
        return std::nullopt;
    }
    lastLookHost_ = hostTime;
    const std::optional<std::int64_t> available = freeBytes_ ? freeBytes_(folder_) : std::nullopt;
    if (!available) {
        return std::nullopt;
    }
    const double rate = bytesPerSecond(recordedSeconds);
    const std::int64_t reserve = reserveBytes(limits_, rate);
    if (*available <= reserve) {
        hasStopped_ = true;
        return Notice{Level::reserved, *available, 0};
    }
    const double secondsLeft = double(*available - reserve) / rateOrMinimum(limits_, rate);
    const bool isFirst = !hasWarned_ && *available < warningBytes(limits_, rate);
    if (!isFirst &&
        !(hasWarned_ && isCorrection(limits_, toldSecondsLeft_, recordedSeconds - toldAtRecorded_, secondsLeft))) {
        return std::nullopt;
    }
    hasWarned_ = true;
    toldSecondsLeft_ = secondsLeft;
    toldAtRecorded_ = recordedSeconds;
    return Notice{Level::low, *available, secondsLeft};
}

bool DiskSpaceGuard::isCorrection(const DiskSpaceLimits& limits, double toldSecondsLeft, double recordedSinceTold,
                                  double secondsLeft)
{
    // What was told, counted down, may have run past zero while the take still had room.
    const double expected = std::max(toldSecondsLeft - recordedSinceTold, 0.0);
    const double moved = std::abs(secondsLeft - expected);
    const QString wording = recordingLength(secondsLeft);
    return moved > limits.correctionSeconds && moved > limits.correctionShare * expected &&
           wording != recordingLength(expected) && wording != recordingLength(toldSecondsLeft);
}

QString DiskSpaceGuard::warningText(const Notice& notice, const QString& place)
{
    return QStringLiteral("The disk holding %1 is almost full: %2 MB free, room for about %3 more of recording. "
                          "The recording stops by itself before the disk is full.")
        .arg(quotedForMessage(place), megabytes(notice.availableBytes), recordingLength(notice.secondsLeft));
}

QString DiskSpaceGuard::stopText(const Notice& notice, const QString& place)
{
    return QStringLiteral("The recording stopped early because the disk holding %1 is almost full (%2 MB free): the "
                          "rest is kept for finishing the recording's files.")
        .arg(quotedForMessage(place), megabytes(notice.availableBytes));
}

} // namespace vorlen
