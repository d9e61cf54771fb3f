/*
 * Holds the latest changed look and stores it after a short delay, so that a burst of edits costs
 * one write. The timer, an explicit flush and the destructor all end in flush().
 */
#include "Editor/Model/RememberedLookWriter.h"

#include "Core/Document/Project.h"
#include "Core/Settings/NewRecordingLook.h"
#include "Core/Settings/Prefs.h"

#include <utility>

namespace vorlen {

namespace {

bool sameLook(const Project& a, const Project& b)
{
    return a.background == b.background && a.screen == b.screen && a.cursor == b.cursor && a.camera == b.camera &&
           a.keystrokes == b.keystrokes && a.canvas == b.canvas && a.autoZoom == b.autoZoom;
}

} // namespace

RememberedLookWriter::RememberedLookWriter(std::shared_ptr<EditorClock> clock) : clock_(std::move(clock)) {}

RememberedLookWriter::~RememberedLookWriter()
{
    flush();
}

StylePreset RememberedLookWriter::lookOf(const Project& project)
{
    return StylePreset::fromProject(project, QStringLiteral("Last look"));
}

void RememberedLookWriter::noteEdit(const Project& before, const Project& after)
{
    if (sameLook(before, after)) {
        return;
    }
    pending_ = lookOf(after);
    // A running timer is not restarted: edits at 0, 0.2 and 0.4 s give one write at 0.5 s, with
    // the look of the last.
    if (!timer_) {
        timer_ = clock_->after(kWriteDelaySeconds, [this] {
            // Cleared first, so flush() does not cancel the timer that is just firing.
            timer_.reset();
            flush();
        });
    }
}

void RememberedLookWriter::flush()
{
    if (timer_) {
        clock_->cancel(*timer_);
        timer_.reset();
    }
    if (!pending_) {
        return;
    }
    const StylePreset look = std::move(*pending_);
    pending_.reset();
    if (!Prefs::value(Prefs::rememberLook) || NewRecordingLook::saved() == look) {
        return;
    }
    (void)NewRecordingLook::setSaved(look);
}

} // namespace vorlen
