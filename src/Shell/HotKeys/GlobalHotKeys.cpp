#include "Shell/HotKeys/GlobalHotKeys.h"

#include "Core/Input/KeyMapping.h"
#include "Core/Input/ShortcutStore.h"
#include "Platform/Desktop/X11HotKeyGrab.h"
#include "Platform/Process/ConsoleStream.h"
#include "Platform/Wayland/PortalGlobalShortcuts.h"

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
    case Reason::notTakenByDesktop:
        return QStringLiteral("Not taken by the desktop's shortcut service");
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

GlobalHotKeys::GlobalHotKeys(std::unique_ptr<PortalGlobalShortcuts> portal, GlobalHotKeyHooks hooks, QObject* parent)
    : QObject(parent), portal_(std::move(portal)), hooks_(std::move(hooks))
{
    Q_ASSERT(portal_);
    connect(portal_.get(), &PortalGlobalShortcuts::bound, this, [this](const std::vector<PortalBoundShortcut>& bound) {
        std::vector<std::uint32_t> ids;
        for (const PortalBoundShortcut& shortcut : bound) {
            if (const std::optional<GlobalCommand> command = GlobalCommand::fromRawValue(shortcut.id)) {
                ids.push_back(hotKeyID(*command));
            }
        }
        isAwaitingPortal_ = false;
        applyPortalAnswer(ids);
    });
    connect(portal_.get(), &PortalGlobalShortcuts::bindFailed, this, [this](const QString& reason) {
        sayOnStandardError(QStringLiteral("Global hot keys: %1").arg(reason));
        isAwaitingPortal_ = false;
        applyPortalAnswer({});
    });
    connect(portal_.get(), &PortalGlobalShortcuts::activated, this, [this](const QString& id) {
        if (const std::optional<GlobalCommand> command = GlobalCommand::fromRawValue(id)) {
            hotKeyPressed(hotKeyID(*command));
        }
    });
}

GlobalHotKeys::~GlobalHotKeys() = default;

bool GlobalHotKeys::grabsOnX11(const QString& platformName, const QString& sessionType, const QString& waylandDisplay)
{
    // Under Xwayland a grab on the root window sees keys only while an X11 window has the focus: not global.
    return !platformName.startsWith(QLatin1String("wayland")) &&
           sessionType.compare(QLatin1String("wayland"), Qt::CaseInsensitive) != 0 && waylandDisplay.isEmpty();
}

std::unique_ptr<GlobalHotKeys> GlobalHotKeys::forDesktop(GlobalHotKeyHooks hooks, const QString& portalBusAddress)
{
    QString reason;
    if (!grabsOnX11(QGuiApplication::platformName(), qEnvironmentVariable("XDG_SESSION_TYPE"),
                    qEnvironmentVariable("WAYLAND_DISPLAY"))) {
        Result<std::unique_ptr<PortalGlobalShortcuts>> portal = PortalGlobalShortcuts::open(portalBusAddress);
        if (portal) {
            return std::make_unique<GlobalHotKeys>(std::move(portal).value(), std::move(hooks));
        }
        reason = QStringLiteral("Global hot keys are off: this Wayland desktop has no global shortcuts portal.");
    } else {
        Result<std::unique_ptr<X11HotKeyGrab>> grab = X11HotKeyGrab::open();
        if (grab) {
            return std::make_unique<GlobalHotKeys>(std::move(grab).value(), std::move(hooks));
        }
        reason = QStringLiteral("Global hot keys are off: %1").arg(grab.error().message);
    }
    sayOnStandardError(reason);
    auto hotKeys = std::make_unique<GlobalHotKeys>(std::unique_ptr<X11HotKeyGrab>(), std::move(hooks));
    hotKeys->unavailableReason_ = reason;
    return hotKeys;
}

std::optional<QString> GlobalHotKeys::unavailableReason() const
{
    if (isAvailable()) {
        return std::nullopt;
    }
    return unavailableReason_.value_or(QStringLiteral("Global hot keys are off: no X server answered."));
}

std::uint32_t GlobalHotKeys::hotKeyID(GlobalCommand command)
{
    return static_cast<std::uint32_t>(static_cast<GlobalCommand::Case>(command)) + 1;
}

std::vector<std::pair<std::uint32_t, KeyCombo>> GlobalHotKeys::wantedCombos() const
{
    const bool isRecording = hooks_.isRecording && hooks_.isRecording();
    std::vector<std::pair<std::uint32_t, KeyCombo>> wanted;
    for (const GlobalCommand command : GlobalCommand::allCases()) {
        if (command == GlobalCommand::flagMistake && !isRecording) {
            continue;
        }
        if (const std::optional<KeyCombo> combo = ShortcutStore::combo(command)) {
            wanted.emplace_back(hotKeyID(command), *combo);
        }
    }
    return wanted;
}

void GlobalHotKeys::reload()
{
    if (!isAvailable()) {
        return;
    }
    if (!isObservingShortcuts_) {
        isObservingShortcuts_ = true;
        connect(&ShortcutStore::notifier(), &ShortcutNotifier::didChange, this, &GlobalHotKeys::reload);
    }
    if (isSuspended_) {
        return;
    }
    if (portal_) {
        reloadPortal();
        return;
    }
    combos_.clear();
    unmappable_.clear();
    std::vector<X11HotKeyGrab::HotKey> hotKeys;
    for (const auto& [id, combo] : wantedCombos()) {
        combos_.emplace(id, combo);
        const std::optional<std::uint32_t> keyCode = combo.keyCode();
        const std::optional<std::uint32_t> keysym =
            keyCode ? KeyMapping::keysymForKeyCode(static_cast<std::uint16_t>(*keyCode)) : std::nullopt;
        if (!keysym) {
            unmappable_.push_back({*commandOfID(id), combo, GlobalHotKeyFailure::Reason::noSuchKey, std::nullopt});
            continue;
        }
        hotKeys.push_back({id, *keysym, KeyMapping::x11ModifierState(combo.modifiers)});
    }
    grab_->grab(hotKeys);
    applyOutcomes();
}

void GlobalHotKeys::reloadPortal()
{
    combos_.clear();
    unmappable_.clear();
    std::vector<PortalShortcut> shortcuts;
    for (const auto& [id, combo] : wantedCombos()) {
        const GlobalCommand command = *commandOfID(id);
        const std::optional<std::uint32_t> keyCode = combo.keyCode();
        const std::optional<std::uint32_t> keysym =
            keyCode ? KeyMapping::keysymForKeyCode(static_cast<std::uint16_t>(*keyCode)) : std::nullopt;
        const std::optional<QString> trigger =
            keysym ? PortalGlobalShortcuts::triggerFor(*keysym, KeyMapping::x11ModifierState(combo.modifiers))
                   : std::nullopt;
        if (!trigger) {
            unmappable_.push_back({command, combo, GlobalHotKeyFailure::Reason::noSuchKey, std::nullopt});
            continue;
        }
        combos_.emplace(id, combo);
        shortcuts.push_back({command.rawValue(), command.title(), *trigger});
    }
    // The same list again (a take started with no flagMistake combination, a shortcut stored unchanged): the
    // desktop keeps what it bound; asking again could bring its dialog back.
    if (portalAsked_ && *portalAsked_ == shortcuts) {
        // Still unanswered: the answer will tell; nothing is missing yet.
        if (!isAwaitingPortal_) {
            applyPortalAnswer(portalBoundIDs_);
        }
        return;
    }
    portalAsked_ = shortcuts;
    isAwaitingPortal_ = true;
    portalBoundIDs_.clear();
    commands_.clear();
    portal_->bind(std::move(shortcuts));
}

void GlobalHotKeys::applyPortalAnswer(const std::vector<std::uint32_t>& boundIDs)
{
    if (isSuspended_) {
        return;
    }
    portalBoundIDs_ = boundIDs;
    const std::vector<GlobalHotKeyFailure> previous = std::move(failures_);
    commands_.clear();
    failures_ = unmappable_;
    for (const auto& [id, combo] : combos_) {
        const GlobalCommand command = *commandOfID(id);
        if (std::find(boundIDs.begin(), boundIDs.end(), id) != boundIDs.end()) {
            commands_.emplace(id, command);
        } else {
            failures_.push_back({command, combo, GlobalHotKeyFailure::Reason::notTakenByDesktop, std::nullopt});
        }
    }
    std::sort(failures_.begin(), failures_.end(), [](const GlobalHotKeyFailure& a, const GlobalHotKeyFailure& b) {
        return hotKeyID(a.command) < hotKeyID(b.command);
    });
    reportNewFailures(previous);
    Q_EMIT changed();
}

void GlobalHotKeys::setSuspended(bool isSuspended)
{
    if (isSuspended == isSuspended_) {
        return;
    }
    isSuspended_ = isSuspended;
    if (!isAvailable()) {
        return;
    }
    if (isSuspended) {
        // failures() stays as the last reload found it, so nothing to announce.
        if (grab_) {
            grab_->grab({});
        } else {
            // The desktop takes a bound trigger before any window sees it: let go of all of them.
            portalAsked_.reset();
            portal_->bind({});
        }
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
