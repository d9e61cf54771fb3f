/*
 * Keeps the title of a recording's status item, a coloured dot and the elapsed time, and announces
 * each change through onChange. Updates count only between show() and remove().
 */
#include "Services/Recorder/RecordingStatusItem.h"

#include "Services/Recorder/PillModel.h"

namespace vorlen {

void RecordingStatusItem::show()
{
    if (isShown_) {
        return;
    }
    // Set before update(), which ignores calls while the item is hidden.
    isShown_ = true;
    update(0, false);
}

void RecordingStatusItem::update(double elapsedSeconds, bool paused)
{
    if (!isShown_) {
        return;
    }
    title_ =
        Title{QStringLiteral("● "), paused ? DotColour::orange : DotColour::red, PillModel::format(elapsedSeconds)};
    changed();
}

void RecordingStatusItem::remove()
{
    if (!isShown_) {
        return;
    }
    isShown_ = false;
    title_ = {};
    changed();
}

void RecordingStatusItem::clicked()
{
    onClick();
}

void RecordingStatusItem::changed()
{
    if (onChange) {
        onChange();
    }
}

} // namespace vorlen
