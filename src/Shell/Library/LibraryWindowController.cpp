#include "Shell/Library/LibraryWindowController.h"

#include "Core/Settings/Prefs.h"
#include "Design/Theme.h"
#include "Editor/Window/QtEditorDialogs.h"
#include "Shell/Library/LibraryModel.h"
#include "Shell/Library/LibraryView.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

#include <algorithm>

namespace vorlen {

namespace {

// The window's frame as saveGeometry() gives it, base64.
const Prefs::Key<QString> kLibraryWindowFrame{QStringLiteral("library.windowFrame.VorlenLibrary"), QString()};

QPointer<LibraryWindowController>& sharedWindow()
{
    static QPointer<LibraryWindowController> window;
    return window;
}

} // namespace

LibraryWindowController& LibraryWindowController::install(LibraryHooks hooks, std::shared_ptr<EditorDialogs> dialogs)
{
    LibraryWindowController& window = shared();
    LibraryModel& model = LibraryModel::shared();
    model.setHooks(std::move(hooks));
    model.setDialogs(dialogs ? std::move(dialogs) : std::make_shared<QtEditorDialogs>(&window));
    window.view_->refreshHooks();
    return window;
}

LibraryWindowController& LibraryWindowController::shared()
{
    QPointer<LibraryWindowController>& window = sharedWindow();
    if (!window) {
        window = new LibraryWindowController(LibraryModel::shared());
        // Kept for the whole process: closing only hides it.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        if (!LibraryModel::shared().dialogs()) {
            LibraryModel::shared().setDialogs(std::make_shared<QtEditorDialogs>(window.data()));
        }
    }
    return *window;
}

void LibraryWindowController::showLibrary()
{
    shared().present();
}

LibraryWindowController::LibraryWindowController(LibraryModel& model, QWidget* parent)
    : QMainWindow(parent), model_(model)
{
    setObjectName(QStringLiteral("libraryWindow"));
    setWindowTitle(QStringLiteral("Library"));
    setAccessibleName(QStringLiteral("Library"));
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Theme::windowBG());
    colours.setColor(QPalette::WindowText, Theme::text());
    colours.setColor(QPalette::Base, Theme::panelBG2());
    colours.setColor(QPalette::Text, Theme::text());
    colours.setColor(QPalette::Button, Theme::controlBG());
    colours.setColor(QPalette::ButtonText, Theme::text());
    setPalette(colours);
    view_ = new LibraryView(model_, this);
    setCentralWidget(view_);
    restoreFrame();
}

LibraryWindowController::~LibraryWindowController() = default;

void LibraryWindowController::present(const QString& folder)
{
    view_->refreshHooks();
    model_.reload(folder.isEmpty() ? Prefs::projectsFolder() : folder);
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void LibraryWindowController::closeEvent(QCloseEvent* event)
{
    saveFrame();
    QMainWindow::closeEvent(event);
}

void LibraryWindowController::restoreFrame()
{
    const QByteArray stored = QByteArray::fromBase64(Prefs::value(kLibraryWindowFrame).toLatin1());
    if (!stored.isEmpty() && restoreGeometry(stored)) {
        return;
    }
    resize(kWidth, kHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        resize(std::clamp(kWidth, kMinimumWidth, std::max(kMinimumWidth, available.width())),
               std::clamp(kHeight, kMinimumHeight, std::max(kMinimumHeight, available.height())));
        move(available.center() - rect().center());
    }
}

void LibraryWindowController::saveFrame()
{
    // A frame that cannot be stored is only a convenience lost.
    (void)Prefs::set(kLibraryWindowFrame, QString::fromLatin1(saveGeometry().toBase64()));
}

} // namespace vorlen
