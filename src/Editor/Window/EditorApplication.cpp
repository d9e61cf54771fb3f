#include "Editor/Window/EditorApplication.h"

#include "Core/Bundle/LookFile.h"
#include "Core/Settings/Prefs.h"
#include "Core/Settings/UserPresets.h"
#include "Design/AccessibleControl.h"
#include "Design/Theme.h"
#include "Editor/Looks/LookActions.h"
#include "Editor/Window/EditorWindowController.h"
#include "Editor/Window/StandInPlayer.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPalette>
#include <QPointer>
#include <QStyleFactory>
#include <QUrl>

#include <cstdio>
#include <map>

namespace vorlen {

namespace {

constexpr char kBundleSuffix[] = ".vorlen";

// The editor is dark whatever the desktop's theme.
void useDarkLook(QApplication& application)
{
    application.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette palette;
    palette.setColor(QPalette::Window, Theme::windowBG());
    palette.setColor(QPalette::WindowText, Theme::text());
    palette.setColor(QPalette::Base, Theme::panelBG2());
    palette.setColor(QPalette::AlternateBase, Theme::controlBG());
    palette.setColor(QPalette::Text, Theme::text());
    palette.setColor(QPalette::PlaceholderText, Theme::textTertiary());
    palette.setColor(QPalette::Button, Theme::controlBG());
    palette.setColor(QPalette::ButtonText, Theme::text());
    palette.setColor(QPalette::ToolTipBase, Theme::panelBG2());
    palette.setColor(QPalette::ToolTipText, Theme::text());
    palette.setColor(QPalette::Highlight, Theme::accent());
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Disabled, QPalette::Text, Theme::textTertiary());
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, Theme::textTertiary());
    palette.setColor(QPalette::Disabled, QPalette::WindowText, Theme::textTertiary());
    application.setPalette(palette);
}

// The parts every window of the running application is made of.
EditorApplicationParts& editorApplicationParts()
{
    static EditorApplicationParts parts;
    return parts;
}

// The open windows by bundle path, so a bundle opens in one window only.
std::map<QString, QPointer<EditorWindowController>>& openEditorWindowsByBundle()
{
    static std::map<QString, QPointer<EditorWindowController>> windows;
    return windows;
}

// How the failure to open a bundle is shown.
enum class FailureAlert {
    none,        // an agent asked: its call carries the reason
    windowModal, // a person asked while the application runs: nothing waits for the alert
    blocking,    // at start-up, before any window: the application ends once it is read
};

void reportEditorOpenFailure(const QString& bundle, const Error& error, FailureAlert alert)
{
    if (editorApplicationParts().openFailed) {
        editorApplicationParts().openFailed(bundle, error.message);
    }
    std::fprintf(stderr, "Vorlen: could not open %s: %s\n", qPrintable(bundle), qPrintable(error.message));
    if (alert == FailureAlert::none) {
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Critical, QStringLiteral("Could not open project"),
                                QStringLiteral("Could not open project"), QMessageBox::Ok,
                                alert == FailureAlert::windowModal ? QApplication::activeWindow() : nullptr);
    box->setObjectName(QStringLiteral("openFailedAlert"));
    box->setInformativeText(error.message);
    box->setAttribute(Qt::WA_DeleteOnClose);
    if (alert == FailureAlert::windowModal) {
        box->open();
    } else {
        box->exec();
    }
}

std::shared_ptr<EditorPlayer> makeEditorPlayer()
{
    const EditorApplicationParts& parts = editorApplicationParts();
    return parts.makePlayer ? parts.makePlayer() : std::make_shared<StandInPlayer>();
}

void showEditorWindow(const QString& bundle, EditorWindowController* window)
{
    openEditorWindowsByBundle()[bundle] = window;
    window->openEditor = [](const QString& other) { openEditorWindow(QDir::cleanPath(other)); };
    window->onClose = [bundle] { openEditorWindowsByBundle().erase(bundle); };
    if (editorApplicationParts().windowShown) {
        editorApplicationParts().windowShown(bundle, *window);
    }
    window->show();
    window->raise();
    window->activateWindow();
}

// Opens the bundles one after another, putting the looks on the first project that opens; leaves the application
// when none could open.
QCoro::Task<> openFirstEditorWindows(QStringList bundles, QStringList looks, int* opened)
{
    for (const QString& bundle : bundles) {
        Result<EditorWindowController*> window =
            co_await EditorWindowController::open(bundle, editorApplicationParts().panels, makeEditorPlayer());
        if (!window) {
            reportEditorOpenFailure(bundle, window.error(), FailureAlert::blocking);
            continue;
        }
        ++*opened;
        showEditorWindow(bundle, *window);
        if (*opened == 1) {
            for (const QString& look : looks) {
                LookActions::importFile((*window)->model(), look);
            }
        }
    }
    if (*opened == 0) {
        QCoreApplication::exit(1);
    }
}

} // namespace

void installEditorApplicationParts(EditorApplicationParts parts)
{
    editorApplicationParts() = std::move(parts);
}

void openEditorWindow(const QString& bundle, EditorOpenedBy by)
{
    const auto open = openEditorWindowsByBundle().find(bundle);
    if (open != openEditorWindowsByBundle().end() && open->second) {
        open->second->raise();
        open->second->activateWindow();
        return;
    }
    QCoro::connect(EditorWindowController::open(bundle, editorApplicationParts().panels, makeEditorPlayer()), qApp,
                   [bundle, by](const Result<EditorWindowController*>& window) {
                       if (!window) {
                           reportEditorOpenFailure(bundle, window.error(),
                                                   by == EditorOpenedBy::agent ? FailureAlert::none
                                                                               : FailureAlert::windowModal);
                           return;
                       }
                       showEditorWindow(bundle, *window);
                   });
}

bool isBundleArgument(const QString& argument)
{
    QString path = argument;
    if (path.startsWith(QLatin1String("file:"))) {
        path = QUrl(argument).toLocalFile();
    }
    while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) {
        path.chop(1);
    }
    return path.size() > int(sizeof(kBundleSuffix)) - 1 && path.endsWith(QLatin1String(kBundleSuffix));
}

QString bundlePathFromArgument(const QString& argument)
{
    const QString path = argument.startsWith(QLatin1String("file:")) ? QUrl(argument).toLocalFile() : argument;
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

bool isLookFileArgument(const QString& argument)
{
    const QString path = argument.startsWith(QLatin1String("file:")) ? QUrl(argument).toLocalFile() : argument;
    const QString suffix = QLatin1Char('.') + LookFile::kExtension;
    return path.size() > suffix.size() && path.endsWith(suffix) && !path.endsWith(QLatin1Char('/'));
}

LookFileOutcome addLookFileToUserLooks(const QString& argument)
{
    const QString path = bundlePathFromArgument(argument);
    Result<StylePreset> look = LookActions::readFile(path);
    if (!look) {
        return {false, LookActions::notALookFileMessage(path), look.error().message};
    }
    if (Result<UserPresets::Outcome> stored = UserPresets::add(*look); !stored) {
        return {false, QStringLiteral("Couldn't save the look \u201C%1\u201D").arg(look->name), stored.error().message};
    }
    return {true, QStringLiteral("Added the look \u201C%1\u201D to your presets.").arg(look->name),
            QStringLiteral("Apply it from Presets, or File \u203A Apply Style Preset, in an editor window.")};
}

int runEditorApplication(const QStringList& files, EditorApplicationParts parts)
{
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    Q_ASSERT(application != nullptr);
    installDesignAccessibility();
    useDarkLook(*application);
    QApplication::setQuitOnLastWindowClosed(true);

    QStringList paths;
    QStringList looks;
    for (const QString& file : files) {
        if (isLookFileArgument(file)) {
            looks.append(bundlePathFromArgument(file));
        } else {
            paths.append(bundlePathFromArgument(file));
        }
    }
    if (paths.isEmpty() && !looks.isEmpty()) {
        // No project to put them on in this process: store them and say where they are now.
        int status = 0;
        for (const QString& look : looks) {
            const LookFileOutcome outcome = addLookFileToUserLooks(look);
            QMessageBox box(outcome.isAdded ? QMessageBox::Information : QMessageBox::Warning, QStringLiteral("Vorlen"),
                            outcome.message, QMessageBox::Ok);
            box.setInformativeText(outcome.detail);
            box.exec();
            status = outcome.isAdded ? status : 1;
        }
        return status;
    }
    if (paths.isEmpty()) {
        // Until the library window exists, starting without a project asks for one.
        const QString chosen =
            QFileDialog::getExistingDirectory(nullptr, QStringLiteral("Open Project"), Prefs::projectsFolder());
        if (chosen.isEmpty()) {
            return 0;
        }
        paths.append(QDir::cleanPath(chosen));
    }
    installEditorApplicationParts(std::move(parts));
    int opened = 0;
    QCoro::Task<> opening = openFirstEditorWindows(paths, looks, &opened);
    return QApplication::exec();
}

} // namespace vorlen
