/*
 * Opens project bundles as editor windows and sorts the file arguments handed to the application.
 * Two function-local statics hold the installed parts and the opener; they are read at the time of
 * each open, so they should be installed before the first one. openEditorWindow() passes the
 * request to the opener if there is one, and otherwise has makeEditorWindow() load the bundle and
 * shows the result itself. Opening is asynchronous: the window, or null after a reported failure,
 * arrives in a callback.
 */
#include "Editor/Window/EditorApplication.h"

#include "Core/Bundle/LookFile.h"
#include "Core/Settings/UserPresets.h"
#include "Design/AccessibleControl.h"
#include "Design/Theme.h"
#include "Editor/Looks/LookActions.h"
#include "Editor/Window/EditorWindowController.h"
#include "Editor/Window/StandInPlayer.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPalette>
#include <QStyleFactory>
#include <QUrl>

#include <cstdio>

namespace vorlen {

namespace {

constexpr char kBundleSuffix[] = ".vorlen";

// The editor is dark whatever the desktop's theme.
void useDarkLook(QApplication& application)
{
    // Fusion paints its controls from the palette, so the colours below take effect whatever style
    // the desktop uses.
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
    // A colour set without a group goes to all groups, Disabled included. These three lines must
    // therefore come after the general ones, or they would be overwritten.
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

// Who opens editor windows: the application's router, once it runs.
std::function<void(const QString&, EditorOpenedBy)>& editorOpener()
{
    static std::function<void(const QString&, EditorOpenedBy)> opener;
    return opener;
}

// Tells openFailed and standard error for both kinds of caller, then shows the alert to a person
// only.
void reportEditorOpenFailure(const QString& bundle, const Error& error, EditorOpenedBy by)
{
    if (editorApplicationParts().openFailed) {
        editorApplicationParts().openFailed(bundle, error.message);
    }
    std::fprintf(stderr, "Vorlen: could not open %s: %s\n", qPrintable(bundle), qPrintable(error.message));
    // An agent's call carries the reason; a person's alert leaves the event loop running, so agent calls and the
    // other windows go on.
    if (by == EditorOpenedBy::agent) {
        return;
    }
    auto* box =
        new QMessageBox(QMessageBox::Critical, QStringLiteral("Could not open project"),
                        QStringLiteral("Could not open project"), QMessageBox::Ok, QApplication::activeWindow());
    box->setObjectName(QStringLiteral("openFailedAlert"));
    box->setInformativeText(error.message);
    // The box has no parent when no window is active, so closing it is what frees it.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->open();
}

std::shared_ptr<EditorPlayer> makeEditorPlayer()
{
    const EditorApplicationParts& parts = editorApplicationParts();
    // Calling an empty std::function throws, hence the test before the call; the other optional
    // hooks here are tested the same way.
    return parts.makePlayer ? parts.makePlayer() : std::make_shared<StandInPlayer>();
}

} // namespace

void installEditorApplicationParts(EditorApplicationParts parts)
{
    // Replaces the whole set: a hook left empty in `parts` is empty afterwards, even if it was set
    // before.
    editorApplicationParts() = std::move(parts);
}

const EditorApplicationParts& installedEditorApplicationParts()
{
    return editorApplicationParts();
}

void installEditorOpener(std::function<void(const QString& bundle, EditorOpenedBy by)> opener)
{
    // Installing an empty function brings back the direct path in openEditorWindow().
    editorOpener() = std::move(opener);
}

void makeEditorWindow(const QString& bundle, EditorOpenedBy by, std::function<void(EditorWindowController*)> done)
{
    // The callback runs after this method has returned, so it owns copies of `bundle` and `done`.
    // qApp is its context, as there is no window yet to tie it to. `done` is called without a test
    // and must not be empty.
    QCoro::connect(EditorWindowController::open(bundle, editorApplicationParts().panels, makeEditorPlayer()), qApp,
                   [bundle, by, done = std::move(done)](const Result<EditorWindowController*>& window) {
                       if (!window) {
                           reportEditorOpenFailure(bundle, window.error(), by);
                           done(nullptr);
                           return;
                       }
                       done(*window);
                   });
}

void openEditorWindow(const QString& bundle, EditorOpenedBy by)
{
    // The opener has to make its windows with makeEditorWindow(); coming back here would call the
    // opener again without end.
    if (editorOpener()) {
        editorOpener()(bundle, by);
        return;
    }
    makeEditorWindow(bundle, by, [bundle](EditorWindowController* window) {
        // The failure has been reported by now, so there is nothing left to do.
        if (window == nullptr) {
            return;
        }
        // Set before show(), so the window can open others from the start. Those requests return
        // to openEditorWindow() with a cleaned path and count as a person's.
        window->openEditor = [](const QString& other) { openEditorWindow(QDir::cleanPath(other)); };
        if (editorApplicationParts().windowShown) {
            editorApplicationParts().windowShown(bundle, *window);
        }
        window->show();
        window->raise();
        window->activateWindow();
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
    // sizeof counts the closing zero, so the suffix is 8 - 1 = 7 characters long. The path must be
    // longer: "a.vorlen" passes with 8, a bare ".vorlen" does not.
    return path.size() > int(sizeof(kBundleSuffix)) - 1 && path.endsWith(QLatin1String(kBundleSuffix));
}

QString bundlePathFromArgument(const QString& argument)
{
    const QString path = argument.startsWith(QLatin1String("file:")) ? QUrl(argument).toLocalFile() : argument;
    // A relative path is taken from the current directory: in /home/u, "../v/Trip.vorlen/" gives
    // "/home/v/Trip.vorlen". Whether the path exists is not checked.
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

bool isLookFileArgument(const QString& argument)
{
    const QString path = argument.startsWith(QLatin1String("file:")) ? QUrl(argument).toLocalFile() : argument;
    const QString suffix = QLatin1Char('.') + LookFile::kExtension;
    // A bare suffix without a name is refused. No path passes both this test and
    // isBundleArgument(), since the two endings differ.
    return path.size() > suffix.size() && path.endsWith(suffix) && !path.endsWith(QLatin1Char('/'));
}

LookFileOutcome addLookFileToUserLooks(const QString& argument)
{
    // The helper does nothing particular to bundles; it turns a URL or relative path into an
    // absolute one, for look files as well.
    const QString path = bundlePathFromArgument(argument);
    Result<StylePreset> look = LookActions::readFile(path);
    if (!look) {
        return {false, LookActions::notALookFileMessage(path), look.error().message};
    }
    // Reached with a look that was read correctly, so this failure message can name the look,
    // while the one above has just the path.
    if (Result<UserPresets::Outcome> stored = UserPresets::add(*look); !stored) {
        return {false, QStringLiteral("Couldn't save the look \u201C%1\u201D").arg(look->name), stored.error().message};
    }
    return {true, QStringLiteral("Added the look \u201C%1\u201D to your presets.").arg(look->name),
            QStringLiteral("Apply it from Presets, or File \u203A Apply Style Preset, in an editor window.")};
}

void prepareEditorApplication()
{
    // A QApplication must exist by now; with a plain QCoreApplication the cast gives null.
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    Q_ASSERT(application != nullptr);
    installDesignAccessibility();
    useDarkLook(*application);
}

} // namespace vorlen
