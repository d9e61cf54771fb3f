/*
 * Keeps one process-wide flag and lets now() and homePath() answer with fixed values while it is
 * set.
 */
#include "Platform/Process/SnapshotMode.h"

#include <QDir>

#include <atomic>

namespace vorlen::SnapshotMode {
namespace {

// A local static is made on first use, so the flag works even while other static objects are being
// initialized.
std::atomic<bool>& snapshotModeFlag()
{
    static std::atomic<bool> flag{false};
    return flag;
}

} // namespace

bool isOn()
{
    return snapshotModeFlag().load(std::memory_order_acquire);
}

void turnOn()
{
    snapshotModeFlag().store(true, std::memory_order_release);
}

QDateTime now()
{
    return isOn() ? QDateTime(QDate(2026, 10, 18), QTime(21, 30, 12)) : QDateTime::currentDateTime();
}

QString homePath()
{
    return isOn() ? QStringLiteral("/home/you") : QDir::homePath();
}

void setForTesting(bool isOn)
{
    snapshotModeFlag().store(isOn, std::memory_order_release);
}

} // namespace vorlen::SnapshotMode
