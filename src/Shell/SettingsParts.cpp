#include "Shell/SettingsParts.h"

#include "Platform/Capture/X11DesktopInfo.h"
#include "Platform/Desktop/DesktopSession.h"
#include "Platform/Files/CommandLineLink.h"
#include "Platform/Process/SnapshotMode.h"
#include "Services/Recording/CapturePlatform.h"
#include "Shell/HotKeys/GlobalHotKeys.h"
#include "Shell/Links/AppLinks.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QtConcurrent>

namespace vorlen {

std::vector<HotKeyProblem> hotKeyProblems(const GlobalHotKeys& hotKeys)
{
    std::vector<HotKeyProblem> problems;
    for (const GlobalHotKeyFailure& failure : hotKeys.failures()) {
        problems.push_back({failure.command, failure.comboText(), failure.reasonText()});
    }
    return problems;
}

SettingsHooks shellSettingsHooks(std::shared_ptr<GlobalHotKeys> hotKeys, std::shared_ptr<AppLinks> links,
                                 std::function<void()> checkForUpdates)
{
    SettingsHooks hooks;
    hooks.hotKeyProblems = [hotKeys] { return hotKeyProblems(*hotKeys); };
    hooks.hotKeysUnavailable = [hotKeys] { return hotKeys->unavailableReason(); };
    hooks.suspendHotKeys = [hotKeys](bool isSuspended) { hotKeys->setSuspended(isSuspended); };
    hooks.hasStopHotKey = [hotKeys] { return hotKeys->hasCommand(GlobalCommand::stopRecording); };
    hooks.checkForUpdates = std::move(checkForUpdates);
    hooks.privacyURL = links->settings().privacyURL;
    hooks.updateFeedURL = links->settings().updateFeedURL;
    const CommandLineLink commandLine = CommandLineLink::standard();
    hooks.executablePath = commandLine.executable();
    hooks.commandLineStatus = [] {
        // The user's folder is tried first, so that is where the link is looked for first.
        const QString user = QDir::homePath() + QStringLiteral("/.local/bin/vorlen");
        const QString system = QStringLiteral("/usr/local/bin/vorlen");
        for (const QString& path : {user, system}) {
            if (QFileInfo(path).isSymLink() || QFileInfo::exists(path)) {
                return CommandLineStatus{true, path};
            }
        }
        return CommandLineStatus{false, user};
    };
    hooks.installCommandLine = [] {
        // Made here: standard() reads the application's path, which only the main thread may.
        return QtConcurrent::run([link = CommandLineLink::standard()] {
            const std::optional<CommandLineLink::Report> report = link.install();
            if (!report) {
                return CommandLineReport{false, QStringLiteral("Couldn't install the command"),
                                         QStringLiteral("Vorlen can't tell where its own program is.")};
            }
            return CommandLineReport{report->outcome == CommandLineLink::Outcome::installed, report->message,
                                     report->informative};
        });
    };
    hooks.whyWindowsStay = [] { return CapturePlatform::current().whyWindowsStay(); };
    // Windows are moved through the X window manager: on Wayland no program may move another's.
    hooks.arrangesWindows = [] { return DesktopSession::current() != DesktopSession::Kind::wayland; };
    hooks.listWindows = [](QString* why) -> std::optional<std::vector<OpenWindow>> {
        Result<std::unique_ptr<X11DesktopInfo>> desktop = X11DesktopInfo::open();
        if (!desktop) {
            *why = desktop.error().message;
            return std::nullopt;
        }
        std::vector<OpenWindow> windows;
        const qint64 ownPID = QCoreApplication::applicationPid();
        // The window manager lists bottom first; the list offers the front window first.
        std::vector<DesktopWindow> all = desktop.value()->windows();
        for (auto window = all.rbegin(); window != all.rend(); ++window) {
            if (window->role != DesktopWindow::Role::normal) {
                continue;
            }
            windows.push_back({window->title, window->ownerName, window->ownerPID && *window->ownerPID == ownPID,
                               window->bounds.width(), window->bounds.height()});
        }
        return windows;
    };
    return hooks;
}

HotKeyProblemNotice::HotKeyProblemNotice(std::function<void()> openKeyboardSettings)
    : openKeyboardSettings_(std::move(openKeyboardSettings))
{
}

QString HotKeyProblemNotice::text(const std::vector<HotKeyProblem>& problems)
{
    QStringList lines;
    for (const HotKeyProblem& problem : problems) {
        lines << QStringLiteral("%1 (%2): %3").arg(problem.command.title(), problem.comboText, problem.reasonText);
    }
    return lines.join(QLatin1Char('\n'));
}

bool HotKeyProblemNotice::check(const GlobalHotKeys& hotKeys)
{
    if (wasShown_ || hotKeys.failures().empty() || SnapshotMode::isOn()) {
        return false;
    }
    wasShown_ = true;
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Vorlen"),
                                QStringLiteral("Some global shortcuts could not be registered"), QMessageBox::NoButton);
    box->setObjectName(QStringLiteral("HotKeyProblemNotice"));
    box->setInformativeText(text(hotKeyProblems(hotKeys)) +
                            QStringLiteral("\n\nPick other keys for them in the keyboard settings."));
    QPushButton* open = box->addButton(QStringLiteral("Open Keyboard Settings"), QMessageBox::AcceptRole);
    box->addButton(QStringLiteral("Not Now"), QMessageBox::RejectRole);
    box->setDefaultButton(open);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    const std::function<void()> openSettings = openKeyboardSettings_;
    QObject::connect(box, &QMessageBox::buttonClicked, box, [open, openSettings](QAbstractButton* clicked) {
        if (clicked == open && openSettings) {
            openSettings();
        }
    });
    box->show();
    return true;
}

} // namespace vorlen
