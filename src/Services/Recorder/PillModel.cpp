#include "Services/Recorder/PillModel.h"

#include "Core/Input/GlobalCommand.h"
#include "Core/Input/ShortcutStore.h"

#include <cmath>

namespace vorlen {

void PillModel::setElapsed(double seconds)
{
    elapsed_ = seconds;
    changed();
}

void PillModel::setPaused(bool paused)
{
    isPaused_ = paused;
    changed();
}

void PillModel::setStartNote(const QString& note)
{
    startNote_ = note;
    changed();
}

void PillModel::setStarting(bool starting)
{
    isStarting_ = starting;
    if (!starting) {
        startNote_.clear();
    }
    changed();
}

void PillModel::setFlags(std::int64_t count)
{
    flags_ = count;
    changed();
}

void PillModel::addWarning(const QString& warning)
{
    warnings_.append(warning);
    changed();
}

void PillModel::setRoomLeft(const QString& warning)
{
    if (roomLeftIndex_ < 0) {
        roomLeftIndex_ = warnings_.size();
        warnings_.append(warning);
    } else {
        warnings_[roomLeftIndex_] = warning;
    }
    changed();
}

void PillModel::changed()
{
    if (onChange) {
        onChange();
    }
}

QString PillModel::format(double seconds)
{
    const double whole = std::trunc(seconds);
    const std::int64_t total = whole > 0 ? std::int64_t(whole) : 0;
    const auto twoDigits = [](std::int64_t value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); };
    if (total >= 3600) {
        return QStringLiteral("%1:%2:%3").arg(total / 3600).arg(twoDigits((total / 60) % 60), twoDigits(total % 60));
    }
    return QStringLiteral("%1:%2").arg(twoDigits(total / 60), twoDigits(total % 60));
}

QString PillModel::pauseSymbol() const
{
    return isPaused_ ? QStringLiteral("play.fill") : QStringLiteral("pause.fill");
}

QString PillModel::pauseHelp() const
{
    return isPaused_ ? QStringLiteral("Resume") : QStringLiteral("Pause");
}

QString PillModel::flagSymbol() const
{
    return flags_ >= 1 ? QStringLiteral("flag.fill") : QStringLiteral("flag");
}

QString PillModel::flagHelpText(const std::optional<KeyCombo>& shortcut)
{
    QString text = QStringLiteral("Flag a mistake");
    if (shortcut) {
        text += QStringLiteral(" (") + shortcut->display() + QStringLiteral(")");
    }
    return text + QStringLiteral(" — it shows as a red flag in the editor");
}

QString PillModel::flagHelpText()
{
    return flagHelpText(ShortcutStore::combo(GlobalCommand::flagMistake));
}

} // namespace vorlen
