/*
 * Lays out the settings for new recordings, the timeline, the agent workspace, the command line
 * tool and the project defaults. Captions, status rows and button states are computed once in the
 * constructor; there is no refresh method. An action that changes what they show emits
 * rebuildRequested so that the pane can be replaced by a new one. Code that runs after such a
 * request, or after a wait, therefore holds on to the window or a guarded pointer rather than
 * relying on the pane.
 */
#include "Settings/EditorPane.h"

#include "Core/Settings/NewRecordingLook.h"
#include "Core/Settings/Prefs.h"
#include "Core/Settings/PrefsStore.h"
#include "Design/Settings/SettingsButtons.h"
#include "Design/Settings/SettingsPalette.h"
#include "Design/Settings/SettingsRows.h"
#include "Design/Settings/SettingsToggles.h"
#include "Design/Settings/SettingsUtil.h"
#include "Design/Theme.h"
#include "Platform/Files/FileManagerReveal.h"
#include "Platform/Process/SnapshotMode.h"
#include "Settings/SettingsBindings.h"
#include "Settings/SettingsHooks.h"
#include "Settings/SettingsWidgets.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>

namespace vorlen {

namespace {

// Arguments only; the constructor puts the executable's path in front of them to form the command
// that is shown and copied.
const QStringList kEntryPoints = {QStringLiteral("workspace info --json"), QStringLiteral("sessions list --json"),
                                  QStringLiteral("project list --json"), QStringLiteral("skills list --json"),
                                  QStringLiteral("tool list --json")};

// A snapshot run shows the stand-in home in place of the person's, so its picture is the same on every machine.
QString folderPath(const QString& stored)
{
    // Cleaning removes trailing and doubled slashes, so two spellings of a folder compare equal
    // later on.
    const QString path = QDir::cleanPath(Prefs::expand(stored));
    const QString home = QDir::homePath();
    // The slash in the prefix test keeps a sibling folder from matching: with the home /home/ann,
    // the path /home/anna/x is left unchanged, while /home/ann/x has its first 9 characters
    // replaced and keeps /x.
    if (SnapshotMode::isOn() && (path == home || path.startsWith(home + QLatin1Char('/')))) {
        return SnapshotMode::homePath() + path.mid(home.size());
    }
    return path;
}

// A command line that copies itself on a click.
class EntryPointRow : public QLabel {
public:
    EntryPointRow(const QString& text, std::function<void()> copied) : copied_(std::move(copied))
    {
        setText(text);
        setFont(Theme::font(10.5, QFont::Normal, Theme::FontDesign::monospaced));
        setStyleSheet(QStringLiteral("color: %1;").arg(VColor::rowText().name()));
        setMinimumHeight(30);
        setMinimumWidth(60);
        // With the Ignored policy a long command does not widen the page; the row takes the width
        // it is given and paintEvent() shortens the text to fit.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setToolTip(QStringLiteral("Click to copy"));
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(text);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton) {
            // Copies the full text, even when the painted line is shortened.
            QGuiApplication::clipboard()->setText(text());
            copied_();
        }
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(VColor::rowText());
        // Elided on the left, so the executable's path is cut first and the subcommand that tells
        // the rows apart stays readable.
        painter.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft,
                         painter.fontMetrics().elidedText(text(), Qt::ElideLeft, width()));
    }

private:
    std::function<void()> copied_;
};

} // namespace

// Gathers a change without a value for seven named settings and for each stored key that begins
// with project.defaults., then passes them to the store in one call. Collecting first means the
// store is not modified while its entries are being walked. The caller gets the store's result and
// has to report a failure itself.
Result<void> EditorPane::resetProjectDefaults()
{
    std::vector<PrefsStore::Change> changes;
    for (const QString& key :
         {Prefs::randomBackground.key, Prefs::rememberLook.key, Prefs::autoDuckSystemAudio.key, Prefs::markDeadAir.key,
          Prefs::showAutoZoomTarget.key, Prefs::layoutPreset.key, Prefs::newProjectMedia.key}) {
        changes.emplace_back(key, std::nullopt);
    }
    for (const auto& [key, value] : PrefsStore::standard().entries()) {
        if (key.startsWith(QLatin1String("project.defaults."))) {
            changes.emplace_back(key, std::nullopt);
        }
    }
    return PrefsStore::standard().apply(changes);
}

// Reads preferences, hooks and the file system once, at construction. A non-empty copiedCommand
// replaces the hint under the entry points with a note of what was copied.
EditorPane::EditorPane(SettingsContext& context, QString copiedCommand, QWidget* parent)
    : VForm(19.5, parent), context_(context)
{
    const bool remembers = Prefs::value(Prefs::rememberLook);
    auto* start = new VSection(
        QStringLiteral("New recordings start with"),
        remembers ? QStringLiteral("Background, frame, cursor, camera, keystrokes and auto zoom are copied from the "
                                   "project you edited last. Canvas size and captions stay per project. Reset New "
                                   "Project Defaults starts over from Vorlen's look.")
                  : QStringLiteral("Each new recording starts with Vorlen's default look."));
    VToggle* random = boundToggle(QStringLiteral("Randomly pick recording background"), Prefs::randomBackground);
    // Disabled only when both conditions hold: with the last look remembered but none saved yet,
    // there is nothing to copy, so the random background can still be chosen.
    random->setEnabled(!(remembers && NewRecordingLook::saved()));
    // The section's caption and the random toggle's state both depend on this setting and were
    // computed above, so switching it asks for a rebuild.
    start->addRow(boundToggle(QStringLiteral("The look of my last edit"), Prefs::rememberLook, false,
                              [this](bool) { Q_EMIT rebuildRequested({}); }));
    start->addRow(random);
    start->addRow(
        boundToggle(QStringLiteral("Automatically duck system audio under voice"), Prefs::autoDuckSystemAudio));
    addItem(start);

    auto* timeline = new VSection(QStringLiteral("Timeline"), std::nullopt);
    timeline->addRow(boundToggle(QStringLiteral("Mark dead air"), Prefs::markDeadAir));
    timeline->addRow(boundToggle(QStringLiteral("Show auto-zoom target on canvas"), Prefs::showAutoZoomTarget));
    addItem(timeline);

    // Both paths go through folderPath(), so the Mode row compares expanded and cleaned forms. A
    // stored default with a trailing slash still shows as Default Folder.
    const QString workspace = folderPath(Prefs::value(Prefs::workspacePath));
    const QString defaultWorkspace = folderPath(Prefs::workspacePath.defaultValue);
    const SettingsHooks& hooks = context.hooks();
    // Without a status hook the default-constructed status is shown.
    const CommandLineStatus cli = hooks.commandLineStatus ? hooks.commandLineStatus() : CommandLineStatus{};
    auto* agent = new VSection(QStringLiteral("AI Agent Editing"),
                               QStringLiteral("The folder that \u201Cvorlen workspace info\u201D reports to agents and "
                                              "scripts. Default: ") +
                                   defaultWorkspace);
    agent->addRow(new VValueRow(QStringLiteral("Workspace"), workspace, true));
    agent->addRow(new VValueRow(QStringLiteral("Mode"), workspace == defaultWorkspace
                                                            ? QStringLiteral("Default Folder")
                                                            : QStringLiteral("Custom Folder")));
    agent->addRow(new VValueRow(QStringLiteral("Status"), QFileInfo::exists(workspace)
                                                              ? QStringLiteral("Created")
                                                              : QStringLiteral("Not Created Yet")));
    agent->addRow(new VValueRow(QStringLiteral("CLI Status"),
                                cli.isInstalled ? QStringLiteral("Installed") : QStringLiteral("Not Installed")));
    agent->addRow(new VValueRow(QStringLiteral("Install Target"), cli.linkPath, true));
    auto* actions = new QWidget;
    auto* actionsLine = new QHBoxLayout(actions);
    actionsLine->setContentsMargins(0, 0, 0, 0);
    actionsLine->setSpacing(8);
    auto* reveal = new VButton(QStringLiteral("Show in Files"));
    // The path is captured by value. It stays correct for the life of the pane because choosing
    // another folder requests a rebuild, and the new pane captures the new path.
    connect(reveal, &QAbstractButton::clicked, this, [this, workspace] {
        // mkpath() also succeeds when the folder already exists, so this failure means that it is
        // really unavailable.
        if (!QDir().mkpath(workspace)) {
            SettingsAlerts::warning(this, QStringLiteral("Couldn't create the workspace folder"),
                                    QStringLiteral("The folder %1 could not be created.").arg(workspace));
            return;
        }
        // A snapshot run opens no file manager.
        if (!SnapshotMode::isOn()) {
            // The window, not this pane: the rebuild below replaces the pane before the file manager answers.
            QWidget* host = window();
            const QPointer<QWidget> shown(host);
            openFolderInFileManager(workspace, host, [shown](const QString& reason) {
                SettingsAlerts::warning(shown.data(), QStringLiteral("Couldn't show the workspace folder"), reason);
            });
        }
        // Lets the Status row change from Not Created Yet to Created.
        Q_EMIT rebuildRequested({});
    });
    auto* install = new VButton(QStringLiteral("Install Command\u2026"));
    install_ = install;
    // An empty hook leaves the button disabled. installCommand() relies on this, as it calls the
    // hook without checking it.
    install->setEnabled(bool(hooks.installCommandLine));
    connect(install, &QAbstractButton::clicked, this, &EditorPane::installCommand);
    auto* change = new VButton(QStringLiteral("Change\u2026"));
    connect(change, &QAbstractButton::clicked, this, [this, workspace] {
        if (SettingsAlerts::isHeadless()) {
            return;
        }
        // The && order matters: a chooser closed without a folder gives no value, so nothing is
        // written, and the rebuild follows only when the write reports success.
        if (const std::optional<QString> chosen = SettingsUtil::chooseFolder(workspace, QStringLiteral("Use Folder"));
            chosen && writePref(this, Prefs::workspacePath, *chosen)) {
            Q_EMIT rebuildRequested({});
        }
    });
    actionsLine->addWidget(reveal);
    actionsLine->addWidget(install);
    actionsLine->addWidget(change);
    agent->addRow(new VRow(QStringLiteral("Actions"), false, 36, actions));
    addItem(agent);

    auto* entries = new VSection(QStringLiteral("Agent entry points"),
                                 copiedCommand.isEmpty() ? QStringLiteral("Click a command to copy it.")
                                                         : QStringLiteral("Copied: ") + copiedCommand);
    for (const QString& argument : kEntryPoints) {
        entries->addRow(new EntryPointRow(hooks.executablePath + QLatin1Char(' ') + argument, [this, argument] {
            // After the click has been handled: the rebuild deletes the row.
            QTimer::singleShot(0, this, [this, argument] { Q_EMIT rebuildRequested(argument); });
        }));
    }
    addItem(entries);

    auto* templates = new VSection(QStringLiteral("HTML Motion Templates"),
                                   QStringLiteral("Whether this computer has the Node.js, browser and FFmpeg tools "
                                                  "that HTML motion templates are rendered with, and where to get "
                                                  "them."));
    templates->addRow(new VButtonRow(QStringLiteral("Template renderer tools"), QStringLiteral("Check Tools\u2026"),
                                     [this] { Q_EMIT templateToolsRequested(); }));
    addItem(templates);

    auto* defaults = new VSection(QStringLiteral("New Project Defaults"),
                                  QStringLiteral("Reset the defaults applied when creating a new recording project "
                                                 "(canvas size, background, and camera overlay). Existing projects "
                                                 "aren't affected."));
    defaults->addRow(new VButtonRow(QStringLiteral("Reset New Project Defaults"), std::nullopt, [this] {
        // On failure the rebuild is skipped and the error is shown instead of the confirmation.
        if (Result<void> reset = resetProjectDefaults(); !reset) {
            SettingsAlerts::writeFailed(this, reset.error());
            return;
        }
        SettingsAlerts::information(this, QStringLiteral("New project defaults were reset"),
                                    QStringLiteral("New recordings will start with Vorlen's default look until you "
                                                   "style a project again."));
        Q_EMIT rebuildRequested({});
    }));
    addItem(defaults);
}

// Starts the installation and returns; the answer arrives through a future watcher. The button's
// text is not restored here, because the rebuild after the answer creates a new one. Must be
// called only when the installCommandLine hook is set.
void EditorPane::installCommand()
{
    // Disabling the button first keeps a second click from starting another installation while one
    // is running.
    install_->setEnabled(false);
    install_->setText(QStringLiteral("Installing\u2026"));
    // The window waits for the answer: a rebuild may replace this pane meanwhile.
    QWidget* host = window();
    // Owned by the window, as is the connection below, so the answer is still shown when the pane
    // has gone. If the window goes first, the watcher and its handler go with it.
    auto* watcher = new QFutureWatcher<CommandLineReport>(host);
    const QPointer<EditorPane> self(this);
    const QPointer<QWidget> shown(host);
    connect(watcher, &QFutureWatcherBase::finished, host, [watcher, self, shown] {
        // Deletion waits for the event loop, so the watcher is still valid when its result is read
        // on the next line.
        watcher->deleteLater();
        const CommandLineReport report = watcher->result();
        if (report.isInstalled) {
            SettingsAlerts::information(shown.data(), report.message, report.informative);
        } else {
            SettingsAlerts::warning(shown.data(), report.message, report.informative);
        }
        // Tested after the message, since the pane may have been replaced during the installation
        // or while the message was open.
        if (self) {
            Q_EMIT self->rebuildRequested({});
        }
    });
    // Set after the connection is made, so that a future which has already finished still reaches
    // the handler.
    watcher->setFuture(context_.hooks().installCommandLine());
}

} // namespace vorlen
