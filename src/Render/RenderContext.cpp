#include "Render/RenderContext.h"

#include "Render/FrameRenderer.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vorlen {

namespace {

constexpr std::uint64_t kCommandModifiers = KeyEvent::controlMask | KeyEvent::optionMask | KeyEvent::commandMask;

// Return, tab, delete, escape, keypad enter and the four arrows: each starts a label of its own.
bool breaksRun(std::int64_t keyCode)
{
    switch (keyCode) {
    case 36:
    case 48:
    case 51:
    case 53:
    case 76:
    case 123:
    case 124:
    case 125:
    case 126:
        return true;
    default:
        return false;
    }
}

// User-perceived characters: an emoji or a letter with its accents counts once.
int characterCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() > 0) {
        ++count;
    }
    return count;
}

bool isRecordingTime(double t)
{
    return std::isfinite(t) && t >= 0 && t <= RecordingEvents::kMaxRecordingSeconds;
}

bool sameEvents(const RenderState& previous, const RecordingEvents& events)
{
    return previous.events.get() == &events || *previous.events == events;
}

} // namespace

RenderContext::RenderContext(RenderState state, std::optional<QString> bundle)
    : bundle_(std::move(bundle)), renderer_(std::make_unique<FrameRenderer>(bundle_)), state_(std::move(state))
{
}

RenderContext::~RenderContext() = default;

std::shared_ptr<RenderContext> RenderContext::make(Project project, RecordingEvents events,
                                                   std::optional<QString> bundle, bool isExport, bool watermark,
                                                   std::optional<double> endingStart, WatermarkStyle watermarkStyle)
{
    RenderState state = makeState(project, events, nullptr);
    state.isExport = isExport;
    state.watermark = watermark;
    state.watermarkStyle = watermarkStyle;
    state.endingStart = endingStart;
    return std::shared_ptr<RenderContext>(new RenderContext(std::move(state), std::move(bundle)));
}

RenderState RenderContext::state() const
{
    const std::scoped_lock lock(mutex_);
    return state_;
}

void RenderContext::update(const Project& project)
{
    const RenderState old = state();
    RenderState next = makeState(project, *old.events, &old);
    next.isExport = old.isExport;
    next.watermark = old.watermark;
    next.watermarkStyle = old.watermarkStyle;
    next.endingStart = old.endingStart;

    const std::scoped_lock lock(mutex_);
    state_ = std::move(next);
    generation_.fetch_add(1, std::memory_order_acq_rel);
}

std::vector<TimeRange> RenderContext::speechRanges() const
{
    const std::scoped_lock lock(mutex_);
    return speech_;
}

void RenderContext::setSpeechRanges(std::vector<TimeRange> ranges)
{
    const std::scoped_lock lock(mutex_);
    speech_ = std::move(ranges);
}

RenderState RenderContext::makeState(const Project& project, const RecordingEvents& events, const RenderState* previous)
{
    RenderState state;
    state.sourceSize = project.recording ? project.recording->pixelSize() : QSizeF(1920, 1080);
    state.layout = CanvasLayout(project, state.sourceSize);

    const bool eventsKept = previous != nullptr && sameEvents(*previous, events);
    state.events = eventsKept ? previous->events : std::make_shared<const RecordingEvents>(events);

    if (eventsKept && previous->project->cursor.smoothing == project.cursor.smoothing &&
        previous->project->autoZoom.motion == project.autoZoom.motion) {
        state.cursor = previous->cursor;
    } else {
        state.cursor = CursorTrack(events.cursor, project.cursor.smoothing, project.autoZoom.motion, kCursorTrackRate);
    }

    if (eventsKept && previous->project->keystrokes.mode == project.keystrokes.mode) {
        state.keyLabels = previous->keyLabels;
    } else {
        state.keyLabels =
            std::make_shared<const std::vector<RenderState::KeyLabel>>(keyLabels(events.keys, project.keystrokes.mode));
    }

    state.placed = std::make_shared<const std::vector<PlacedClip>>(project.placedClips());
    state.project = std::make_shared<const Project>(project);
    return state;
}

std::vector<RenderState::KeyLabel> RenderContext::keyLabels(const std::vector<KeyEvent>& keys, KeystrokeMode mode)
{
    std::vector<const KeyEvent*> presses;
    presses.reserve(keys.size());
    for (const KeyEvent& key : keys) {
        if (key.isDown && isRecordingTime(key.t)) {
            presses.push_back(&key);
        }
    }
    std::stable_sort(presses.begin(), presses.end(), [](const KeyEvent* a, const KeyEvent* b) { return a->t < b->t; });

    std::vector<RenderState::KeyLabel> labels;
    int lastLength = 0;          // characters of labels.back().text
    bool lastHasCommand = false; // labels.back() shows a shortcut
    bool lastEndsInName = false; // labels.back() ends in a key's name ("Enter"), so typing goes after a space
    for (const KeyEvent* press : presses) {
        if (press->isModifierKey()) {
            continue;
        }
        const bool hasCommand = (press->modifiers & kCommandModifiers) != 0;
        if (mode == KeystrokeMode::shortcuts) {
            if (hasCommand) {
                labels.push_back({press->t, press->label()});
            }
            continue;
        }
        const bool extends = !hasCommand && !labels.empty() && press->t - labels.back().t < kRunSeconds &&
                             !lastHasCommand && characterCount(press->characters) == 1 && lastLength < kMaxRunLength &&
                             !breaksRun(press->keyCode);
        if (extends) {
            const QString separator = lastEndsInName ? QStringLiteral(" ") : QString();
            labels.push_back({press->t, labels.back().text + separator + press->characters});
            lastEndsInName = false;
        } else {
            labels.push_back({press->t, press->label()});
            lastHasCommand = hasCommand;
            lastEndsInName = KeyEvent::isNamedKey(press->keyCode);
        }
        lastLength = characterCount(labels.back().text);
    }
    return labels;
}

} // namespace vorlen
