#include "Shell/HotKeys/GlobalHotKeys.h"

#include "Core/Input/KeyMapping.h"
#include "Core/Input/ShortcutStore.h"
#include "Platform/Desktop/X11HotKeyGrab.h"
#include "Platform/Process/ConsoleStream.h"

#include <QGuiApplication>
#include <QMetaObject>

#include <algorithm>

namespace vorlen {

namespace {

void sayOnStandardError(const QString& line)
{
    ConsoleStream::standardError().write((line + QLatin1Char('\n')).toUtf8());
}

std::optional<GlobalCommand> commandOfID(std::uint32_t id)
{
    const std::vector<GlobalCommand>& all = GlobalCommand::allCases();
    if (id == 0 || id > all.size()) {
        return std::nullopt;
    }
    return all[id - 1];
}

} // namespace

QString GlobalHotKeyFailure::reasonText() const
{
    switch (reason) {
    case Reason::usedByAnotherProgram:
        return QStringLiteral("Held by another program");
    case Reason::usedByAnotherCommand:
        return otherCommand ? QStringLiteral("Also the hot key of %1").arg(otherCommand->title())
                            : QStringLiteral("Also the hot key of another command");
    case Reason::noSuchKey:
        return QStringLiteral("No key of this keyboard types it");
    case Reason::refused:
        return QStringLiteral("Refused by the X server");
    }
    return {};
}

GlobalHotKeys::GlobalHotKeys(std::unique_ptr<X11HotKeyGrab> grab, GlobalHotKeyHooks hooks, QObject* parent)
    : QObject(parent), grab_(std::move(grab)), hooks_(std::move(hooks))
{
    if (grab_) {
        connect(grab_.get(), &X11HotKeyGrab::pressed, this, &GlobalHotKeys::hotKeyPressed);
        connect(grab_.get(), &X11HotKeyGrab::regrabbed, this, &GlobalHotKeys::applyOutcomes);
    }
}

GlobalHotKeys::~GlobalHotKeys() = default;

std::optional<QString> GlobalHotKeys::whyUnavailable(const QString& platformName, const QString& sessionType,
                                                     const QString& waylandDisplay)
{
    // Under Xwayland a grab on the root window sees keys only while an X11 window has the focus: not global.
    if (platformName.startsWith(QLatin1String("wayland")) ||
        sessionType.compare(QLatin1String("wayland"), Qt::CaseInsensitive) == 0 || !waylandDisplay.isEmpty()) {
        return QStringLiteral("Global hot keys are off: Wayland lets no application take keys for the whole "
                              "desktop. They work in an X11 session.");
    }
    return std::nullopt;
}

std::unique_ptr<X11HotKeyGrab> GlobalHotKeys::openDesktopGrab()
{
    if (const std::optional<QString> why =
            whyUnavailable(QGuiApplication::platformName(), qEnvironmentVariable("XDG_SESSION_TYPE"),
                           qEnvironmentVariable("WAYLAND_DISPLAY"))) {
        sayOnStandardError(*why);
        return nullptr;
    }
    Result<std::unique_ptr<X11HotKeyGrab>> grab = X11HotKeyGrab::open();
    if (!grab) {
        sayOnStandardError(QStringLiteral("Global hot keys are off: %1").arg(grab.error().message));
        return nullptr;
    }
    return std::move(grab).value();
}

std::uint32_t GlobalHotKeys::hotKeyID(GlobalCommand command)
{
    return static_cast<std::uint32_t>(static_cast<GlobalCommand::Case>(command)) + 1;
}

void GlobalHotKeys::reload()
{
    if (!grab_) {
        return;
    }
    if (!isObservingShortcuts_) {
        isObservingShortcuts_ = true;
        connect(&ShortcutStore::notifier(), &ShortcutNotifier::didChange, this, &GlobalHotKeys::reload);
    }
    if (isSuspended_) {
        return;
    }
    const bool isRecording = hooks_.isRecording && hooks_.isRecording();
    combos_.clear();
    unmappable_.clear();
    std::vector<X11HotKeyGrab::HotKey> hotKeys;
    for (const GlobalCommand command : GlobalCommand::allCases()) {
        if (command == GlobalCommand::flagMistake && !isRecording) {
            continue;
        }
        const std::optional<KeyCombo> combo = ShortcutStore::combo(command);
        if (!combo) {
            continue;
        }
        const std::uint32_t id = hotKeyID(command);
        combos_.emplace(id, *combo);
        const std::optional<std::uint32_t> keyCode = combo->keyCode();
        const std::optional<std::uint32_t> keysym =
            keyCode ? KeyMapping::keysymForKeyCode(static_cast<std::uint16_t>(*keyCode)) : std::nullopt;
        if (!keysym) {
            unmappable_.push_back({command, *combo, GlobalHotKeyFailure::Reason::noSuchKey, std::nullopt});
            continue;
        }
        hotKeys.push_back({id, *keysym, KeyMapping::x11ModifierState(combo->modifiers)});
    }
    grab_->grab(hotKeys);
    applyOutcomes();
}

void GlobalHotKeys::setSuspended(bool isSuspended)
{
    if (isSuspended == isSuspended_) {
        return;
    }
    isSuspended_ = isSuspended;
    if (!grab_) {
        return;
    }
    if (isSuspended) {
        // failures() stays as the last reload found it, so nothing to announce.
        grab_->grab({});
        commands_.clear();
    } else {
        reload();
    }
}

void GlobalHotKeys::applyOutcomes()
{
    if (isSuspended_) {
        return;
    }
    const std::vector<GlobalHotKeyFailure> previous = std::move(failures_);
    commands_.clear();
    failures_ = unmappable_;
    using Reason = GlobalHotKeyFailure::Reason;
    for (const X11HotKeyGrab::Outcome& outcome : grab_->outcomes()) {
        const std::optional<GlobalCommand> command = commandOfID(outcome.id);
        const auto combo = combos_.find(outcome.id);
        if (!command || combo == combos_.end()) {
            continue;
        }
        switch (outcome.status) {
        case X11HotKeyGrab::Status::registered:
            commands_.emplace(outcome.id, *command);
            break;
        case X11HotKeyGrab::Status::taken:
            failures_.push_back({*command, combo->second, Reason::usedByAnotherProgram, std::nullopt});
            break;
        case X11HotKeyGrab::Status::duplicate:
            failures_.push_back(
                {*command, combo->second, Reason::usedByAnotherCommand, commandOfID(outcome.duplicateOf)});
            break;
        case X11HotKeyGrab::Status::noKey:
            failures_.push_back({*command, combo->second, Reason::noSuchKey, std::nullopt});
            break;
        case X11HotKeyGrab::Status::refused:
            failures_.push_back({*command, combo->second, Reason::refused, std::nullopt});
            break;
        }
    }
    std::sort(failures_.begin(), failures_.end(), [](const GlobalHotKeyFailure& a, const GlobalHotKeyFailure& b) {
        return hotKeyID(a.command) < hotKeyID(b.command);
    });
    reportNewFailures(previous);
    Q_EMIT changed();
}

void GlobalHotKeys::reportNewFailures(const std::vector<GlobalHotKeyFailure>& previous) const
{
    for (const GlobalHotKeyFailure& failure : failures_) {
        if (std::find(previous.begin(), previous.end(), failure) == previous.end()) {
            sayOnStandardError(QStringLiteral("Global hot key %1 (%2) not registered: %3.")
                                   .arg(failure.comboText(), failure.command.title(), failure.reasonText()));
        }
    }
}

void GlobalHotKeys::hotKeyPressed(std::uint32_t id)
{
    QMetaObject::invokeMethod(
        this, [this, id] { dispatch(id); }, Qt::QueuedConnection);
}

void GlobalHotKeys::dispatch(std::uint32_t id)
{
    const auto found = commands_.find(id);
    if (found == commands_.end()) {
        return;
    }
    const GlobalCommand command = found->second;
    if (command == GlobalCommand::openMainPanel || command == GlobalCommand::showRecordingToolbar) {
        if (hooks_.showToolbar) {
            hooks_.showToolbar();
        }
        return;
    }
    if (hooks_.perform) {
        hooks_.perform(command);
    }
}

} // namespace vorlen
