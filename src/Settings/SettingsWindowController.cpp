/*
 * Builds the settings window and decides where it appears. The controller owns the navigation, the
 * context and the window; show() sets the selection first, makes the window if there is none, then
 * centres it if needed, clears floating windows and shows it. The window rebuilds its pane
 * whenever the navigation reports a change, so a pane widget lives only until the next switch. The
 * geometry goes to PrefsStore through saveFrame(), delayed while the user drags and at once on
 * hiding.
 */
#include "Settings/SettingsWindowController.h"

#include "Core/Settings/PrefsStore.h"
#include "Design/Settings/SettingsPage.h"
#include "Design/Settings/SettingsPalette.h"
#include "Design/Theme.h"
#include "Settings/AudioPane.h"
#include "Settings/CaptionsPane.h"
#include "Settings/CloudSharingPane.h"
#include "Settings/CustomStoragePane.h"
#include "Settings/EditorPane.h"
#include "Settings/EnterprisePane.h"
#include "Settings/ExportPane.h"
#include "Settings/GeneralPane.h"
#include "Settings/HyperFramesPane.h"
#include "Settings/KeyboardPane.h"
#include "Settings/PlaybackPane.h"
#include "Settings/RecordingPane.h"
#include "Settings/ScreenshotsPane.h"
#include "Settings/SettingsBindings.h"
#include "Settings/SettingsSidebar.h"
#include "Settings/SettingsWidgets.h"
#include "Settings/ShortcutRecorderField.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace vorlen {

namespace {

// Room left for a window manager's title bar while the real one is not known, in pixels.
constexpr int kUnknownTitleBarHeight = 40;

const QString kFrameKey = QStringLiteral("VorlenSettingsWindow");

// A pane whose page this version of the application does not have yet.
QWidget* laterPane(const QString& text)
{
    auto* form = new VForm;
    auto* section = new VSection(std::nullopt, std::nullopt);
    section->addRow(platformNote(text));
    form->addItem(section);
    return form;
}

// A plain top-level widget reads as a filler to a screen reader; the settings window is a window like any other.
QAccessibleInterface* settingsWindowAccessible(const QString&, QObject* object)
{
    // Qt asks this factory about other objects too; null passes them on to the next one.
    if (auto* window = qobject_cast<SettingsWindow*>(object)) {
        return new QAccessibleWidget(window, QAccessible::Window);
    }
    return nullptr;
}

} // namespace

SettingsWindow::SettingsWindow(SettingsNavigation& navigation, SettingsContext& context, QWidget* parent)
    : QWidget(parent), navigation_(navigation), context_(context)
{
    // The static initialiser installs the factory with the first window and not again for later
    // ones.
    static const bool accessibleInstalled = [] {
        QAccessible::installFactory(settingsWindowAccessible);
        return true;
    }();
    Q_UNUSED(accessibleInstalled);
    setWindowTitle(QStringLiteral("Settings"));
    setObjectName(QStringLiteral("SettingsWindow"));
    setMinimumSize(760, 560);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, SettingsColors::windowBG());
    palette.setColor(QPalette::Base, SettingsColors::windowBG());
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::Highlight, SettingsStyle::selection());
    // Scroll bars and other stock parts take these roles.
    palette.setColor(QPalette::Button, SettingsStyle::cardBG());
    palette.setColor(QPalette::ButtonText, Qt::white);
    palette.setColor(QPalette::Light, QColor(0x4A, 0x4A, 0x4C));
    palette.setColor(QPalette::Midlight, QColor(0x3A, 0x3A, 0x3C));
    palette.setColor(QPalette::Mid, QColor(0x30, 0x30, 0x31));
    palette.setColor(QPalette::Dark, QColor(0x1A, 0x1A, 0x1A));
    palette.setColor(QPalette::Shadow, Qt::black);
    setPalette(palette);
    setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }"
        "QScrollBar::handle:vertical { background: rgba(255, 255, 255, 70); border-radius: 3px; min-height: 30px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));

    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    auto* headerRow = new QHBoxLayout;
    headerRow->setContentsMargins(0, 0, 0, 0);
    // The sidebar's 197 pixels plus 20, so the title starts over the pane column; change it
    // together with the fixed width below.
    headerRow->addSpacing(197 + 20);
    header_ = settingsLabel(QString(), 13, Qt::white, false, QFont::Bold);
    header_->setFixedHeight(44);
    header_->setAccessibleName(QStringLiteral("Pane title"));
    headerRow->addWidget(header_);
    headerRow->addStretch(1);
    rows->addLayout(headerRow);

    auto* main = new QHBoxLayout;
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    sidebar_ = new SettingsSidebar(navigation_);
    sidebar_->setFixedWidth(197);
    main->addWidget(sidebar_);
    paneColumn_ = new QVBoxLayout;
    paneColumn_->setContentsMargins(0, 0, 0, 0);
    main->addLayout(paneColumn_, 1);
    rows->addLayout(main, 1);

    // Each move or resize starts the half second anew, so a steady drag causes one write after it
    // ends rather than one per event.
    saveTimer_ = new QTimer(this);
    saveTimer_->setSingleShot(true);
    saveTimer_->setInterval(500);
    connect(saveTimer_, &QTimer::timeout, this, &SettingsWindow::saveFrame);

    resize(910, 960);
    const std::optional<JSONValue> stored = PrefsStore::standard().object(kFrameKey);
    // A missing or non-text value becomes an empty string and skips the restore; text that
    // restoreGeometry() rejects leaves the flag false as well.
    const QString saved = stored ? stored->stringValue().value_or(QString()) : QString();
    if (!saved.isEmpty()) {
        hasRestoredFrame_ = restoreGeometry(QByteArray::fromBase64(saved.toLatin1()));
    }
    if (!hasRestoredFrame_) {
        // With 728 pixels available the height becomes 688; with 580 it would be 540, and the
        // minimum of 560 wins.
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            // Never taller than the screen leaves room for.
            resize(910, std::max(560, std::min(960, screen->availableGeometry().height() - 40)));
        }
    }
    // The sidebar connected first, in its constructor, so its highlight has moved by the time the
    // new pane is built.
    connect(&navigation_, &SettingsNavigation::paneChanged, this, [this] { showPane(); });
    showPane();
}

QWidget* SettingsWindow::makePane(SettingsPane pane, const QString& copiedCommand)
{
    switch (pane) {
    case SettingsPane::general:
        return new GeneralPane(context_);
    case SettingsPane::appearance:
        return new AppearancePane;
    case SettingsPane::keyboard:
        return new KeyboardPane(navigation_, context_);
    case SettingsPane::recording:
        return new RecordingPane(context_);
    case SettingsPane::screenshots:
        return new ScreenshotsPane;
    case SettingsPane::editor: {
        auto* editor = new EditorPane(context_, copiedCommand);
        // A rebuild keeps the same pane selected, and setPane() with an equal value emits nothing,
        // so this calls showPane() directly. The zero timer lets the editor's signal return before
        // the editor is replaced.
        connect(editor, &EditorPane::rebuildRequested, this,
                [this](const QString& copied) { QTimer::singleShot(0, this, [this, copied] { showPane(copied); }); });
        // The sidebar does not list the template renderer pane; the Editor pane leads to it.
        connect(editor, &EditorPane::templateToolsRequested, this,
                [this] { QTimer::singleShot(0, this, [this] { navigation_.setPane(SettingsPane::hyperframes); }); });
        return editor;
    }
    case SettingsPane::playback:
        return new PlaybackPane(context_);
    case SettingsPane::audio:
        return new AudioPane;
    case SettingsPane::export_:
        return new ExportPane;
    case SettingsPane::captions:
        return new CaptionsPane(navigation_);
    case SettingsPane::storage:
        return new CustomStoragePane;
    case SettingsPane::cloud:
        return new CloudSharingPane(navigation_);
    case SettingsPane::account:
        if (context_.hooks().accountPane) {
            return context_.hooks().accountPane();
        }
        return laterPane(QStringLiteral("Accounts are off in this build, so Vorlen runs without signing in."));
    case SettingsPane::enterprise:
        return new EnterprisePane;
    case SettingsPane::hyperframes:
        return new HyperFramesPane(context_.hooks().templateTools);
    }
    return laterPane(QString());
}

void SettingsWindow::showPane(const QString& copiedCommand)
{
    // The switch may have been set off from within the old pane, so it is deleted later, from the
    // event loop. Hiding it at once keeps it from taking room in the layout until then.
    if (pane_ != nullptr) {
        pane_->hide();
        pane_->deleteLater();
    }
    header_->setText(SettingsPanes::title(navigation_.pane()));
    pane_ = makePane(navigation_.pane(), copiedCommand);
    pane_->setObjectName(SettingsPanes::rawValue(navigation_.pane()) + QStringLiteral("Pane"));
    paneColumn_->addWidget(pane_);
}

void SettingsWindow::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // Placement done before the window is on screen starts no save; the same goes for resizing
    // below.
    if (isVisible()) {
        saveTimer_->start();
    }
}

void SettingsWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (isVisible()) {
        saveTimer_->start();
    }
}

void SettingsWindow::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Hiding ends a shortcut recording in progress, which would otherwise go on with no window in
    // view.
    if (ShortcutRecorder* recorder = ShortcutRecorder::active()) {
        recorder->stop();
    }
    // Does not wait for the timer, so a move made just before closing is kept.
    saveFrame();
}

void SettingsWindow::saveFrame()
{
    saveTimer_->stop();
    const QString frame = QString::fromLatin1(saveGeometry().toBase64());
    // Skips the write when the geometry is the stored one, as on closing a window that was not
    // moved.
    if (PrefsStore::standard().object(kFrameKey) == std::optional<JSONValue>(JSONValue(frame))) {
        return;
    }
    // A place that cannot be kept is only a convenience lost; no alert.
    if (Result<void> saved = PrefsStore::standard().set(kFrameKey, frame); !saved) {
        qWarning("settings: %s", qUtf8Printable(saved.error().message));
    }
}

SettingsWindowController::SettingsWindowController(SettingsHooks hooks, QObject* parent)
    : QObject(parent), context_(std::move(hooks))
{
    // The observer is set on the class, not on one recorder, and captures this controller, so the
    // destructor has to take it out again. The hook is passed the recording state; an unset hook
    // is skipped.
    ShortcutRecorder::setRecordingObserver([this](bool isRecording) {
        if (context_.hooks().suspendHotKeys) {
            context_.hooks().suspendHotKeys(isRecording);
        }
    });
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) {
            Q_EMIT context_.applicationActivated();
        }
    });
}

SettingsWindowController::~SettingsWindowController()
{
    ShortcutRecorder::setRecordingObserver({});
    // The window has no parent and refers to navigation_ and context_, so it must go here, before
    // those members are destroyed.
    delete window_;
}

void SettingsWindowController::show(const QString& pane)
{
    // Selecting first lets a new window open straight on the pane; in an existing one a changed
    // selection rebuilds the pane through paneChanged.
    navigation_.select(pane);
    if (!window_) {
        window_ = new SettingsWindow(navigation_, context_);
        needsCentering_ = !window_->hasRestoredFrame();
    }
    if (needsCentering_) {
        needsCentering_ = false;
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame = window_->frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            window_->move(frame.topLeft());
        }
    }
    // Comes after the centring, whose result it corrects, and before show(), so a new window does
    // not first appear under the toolbar.
    keepClearOfFloatingWindows();
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void SettingsWindowController::keepClearOfFloatingWindows()
{
    const QScreen* screen = window_->screen() != nullptr ? window_->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return;
    }
    const QRect available = screen->availableGeometry();
    // Our windows kept above all others (the recording toolbar at the bottom, a camera bubble) would hide part of
    // the window: it goes between those in the upper half and those in the lower half.
    int top = available.top();
    int bottom = available.bottom();
    for (const QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget == window_ || !widget->isVisible() || !widget->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
            continue;
        }
        const QRect covered = widget->frameGeometry();
        if (!covered.intersects(available)) {
            continue;
        }
        // A widget centred exactly on the middle counts as upper. QRect edges are inclusive, hence
        // the 1: a toolbar covering rows 960 to 1019 of a screen with rows 0 to 1039 sets bottom
        // to 959.
        if (covered.center().y() > available.center().y()) {
            bottom = std::min(bottom, covered.top() - 1);
        } else {
            top = std::max(top, covered.bottom() + 1);
        }
    }
    // Widgets from both halves may together push top past bottom; the height is then 0 and the
    // next check returns.
    const QRect band(available.left(), top, available.width(), std::max(0, bottom - top + 1));
    QRect frame = window_->frameGeometry();
    // Nothing is moved when no floating window cuts the screen, when the frame already fits, or
    // when the band is too short for the window's minimum height.
    if (band == available || band.contains(frame) || band.height() < window_->minimumHeight()) {
        return;
    }
    // Before its first showing the window manager's frame is not known yet: room is left for a title bar.
    const int frameHeight = window_->isVisible() ? frame.height() - window_->height() : kUnknownTitleBarHeight;
    // In a band 960 high, a hidden window 960 high gives up 40 for the title bar and becomes 920;
    // it never drops below the minimum.
    const int height = std::max(window_->minimumHeight(), std::min(window_->height(), band.height() - frameHeight));
    window_->resize(window_->width(), height);
    frame = window_->frameGeometry();
    // std::clamp needs an upper bound no smaller than the lower one; the inner max ensures that
    // when the frame is wider than the screen, and the window then starts at the left edge.
    const int x =
        std::clamp(frame.left(), available.left(), std::max(available.left(), available.right() - frame.width()));
    // Centres window and frame in the band; a window held at its minimum height may leave a
    // negative rest, which counts as 0.
    window_->move(x, band.top() + std::max(0, (band.height() - height - frameHeight) / 2));
}

void SettingsWindowController::hotKeysChanged()
{
    Q_EMIT context_.hotKeysChanged();
}

} // namespace vorlen
