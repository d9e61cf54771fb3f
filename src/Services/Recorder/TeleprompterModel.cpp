/*
 * Keeps the teleprompter's values in memory and announces each change through one callback. A
 * setter updates its field first, then the preference if it has one, and calls changed() last, so
 * the observer already reads the new value.
 */
#include "Services/Recorder/TeleprompterModel.h"

#include "Core/Settings/Prefs.h"

namespace vorlen {

TeleprompterModel::TeleprompterModel()
    : text_(Prefs::value(Prefs::teleprompterText)), speed_(Prefs::value(Prefs::teleprompterSpeed)),
      fontSize_(Prefs::value(Prefs::teleprompterFontSize))
{
}

void TeleprompterModel::changed()
{
    // Setters don't compare old and new values, so an equal value notifies too.
    if (onChange) {
        onChange();
    }
}

void TeleprompterModel::setText(const QString& text)
{
    text_ = text;
    (void)Prefs::set(Prefs::teleprompterText, text);
    changed();
}

void TeleprompterModel::setSpeed(double pointsPerSecond)
{
    speed_ = pointsPerSecond;
    (void)Prefs::set(Prefs::teleprompterSpeed, pointsPerSecond);
    changed();
}

void TeleprompterModel::setFontSize(double points)
{
    fontSize_ = points;
    (void)Prefs::set(Prefs::teleprompterFontSize, points);
    changed();
}

void TeleprompterModel::setOffset(double points)
{
    offset_ = points;
    changed();
}

void TeleprompterModel::setPlaying(bool playing)
{
    isPlaying_ = playing;
    changed();
}

void TeleprompterModel::setEditing(bool editing)
{
    isEditing_ = editing;
    changed();
}

void TeleprompterModel::setMirrored(bool mirrored)
{
    isMirrored_ = mirrored;
    changed();
}

void TeleprompterModel::togglePlaying()
{
    isPlaying_ = !isPlaying_;
    // Pausing leaves editing as it was. Both fields are set before the single notification.
    if (isPlaying_) {
        isEditing_ = false;
    }
    changed();
}

void TeleprompterModel::tick()
{
    if (isPlaying_) {
        // At speed 40 each tick adds about 1.33 points, so 30 ticks a second make 40.
        setOffset(offset_ + speed_ / kTicksPerSecond);
    }
}

QRect TeleprompterModel::firstFrame(const QRect& available)
{
    // An area 1920 wide starting at 0 has centre 960 and puts the left edge at 700.
    const int centreX = available.x() + available.width() / 2;
    return QRect(centreX - kWidth / 2, available.y() + 30, kWidth, kHeight);
}

} // namespace vorlen
