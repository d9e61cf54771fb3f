/*
 * Shows the editor's picture in a window of its own and keeps at most one such window current in
 * the process. The window takes frames from the hub through its surface, sends its controls'
 * actions to the model, and redraws them from the model's change signal. However it is closed,
 * closeEvent() first detaches the surface and then emits closing(), on which the manager drops its
 * pointers, removes its key filter and schedules the deletion. The manager's application-wide
 * filter handles Escape, while the window itself handles Space.
 */
#include "Editor/Preview/PreviewFullScreen.h"

#include "Core/Document/TimeText.h"
#include "Design/Editor/EditorButtons.h"
#include "Design/Editor/EditorSliders.h"
#include "Design/Symbols.h"
#include "Design/Theme.h"
#include "Editor/Model/EditorModel.h"
#include "Editor/Preview/PlayerSurface.h"
#include "Editor/Preview/PreviewChromeButton.h"
#include "Editor/Preview/PreviewFrameHub.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>

namespace vorlen {

namespace {

constexpr int kFullScreenControlsWidth = 520;
constexpr int kFullScreenControlsHeight = 44;

QRect fullScreenTargetGeometry()
{
    // With no active window in this application the primary screen is used, and the fixed
    // rectangle serves only when there is no screen at all.
    const QWidget* active = QApplication::activeWindow();
    const QScreen* screen = active != nullptr ? active->screen() : QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->geometry() : QRect(0, 0, 1280, 800);
}

} // namespace

PreviewFullScreenWindow::PreviewFullScreenWindow(EditorModel& model, PreviewFrameHub& frames)
    : QWidget(nullptr, Qt::Window), model_(&model), frames_(&frames)
{
    setAccessibleName(QStringLiteral("Full-screen preview"));
    setWindowTitle(model.project().name);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);
    setFocusPolicy(Qt::StrongFocus);

    surface_ = new PlayerSurface(this);
    surface_->attach(&frames);

    controls_ = new PreviewBackdrop(12, QColor(20, 20, 22, 200), Theme::border(), this);
    controls_->setFixedSize(kFullScreenControlsWidth, kFullScreenControlsHeight);
    auto* row = new QHBoxLayout(controls_);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(10);
    auto* play = new IconButton(QStringLiteral("play.fill"), 28, {}, controls_);
    play->setAccessibleName(QStringLiteral("Play"));
    play_ = play;
    time_ = new QLabel(controls_);
    time_->setAccessibleName(QStringLiteral("Time"));
    time_->setFont(Theme::font(12, QFont::Medium, Theme::FontDesign::monospaced));
    time_->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::text().name(QColor::HexArgb)));
    scrubber_ = new ThinSlider(0, 0, 1, std::nullopt, controls_);
    scrubber_->setAccessibleName(QStringLiteral("Position"));
    // The filter sees the slider's mouse events before the slider does, so scrubbing_ is already
    // set when a press makes it report its first value.
    scrubber_->installEventFilter(this);
    mute_ = new IconButton(QStringLiteral("speaker.wave.2.fill"), 28, {}, controls_);
    mute_->setAccessibleName(QStringLiteral("Mute"));
    row->addWidget(play_);
    row->addWidget(time_);
    row->addWidget(scrubber_, 1);
    row->addWidget(mute_);
    // The controls never take keyboard focus, so Space reaches the window's keyPressEvent()
    // instead of pressing a focused button.
    for (QWidget* control : std::initializer_list<QWidget*>{play_, scrubber_, mute_}) {
        control->setFocusPolicy(Qt::NoFocus);
    }

    connect(play_, &QAbstractButton::clicked, this, [this] {
        if (model_) {
            model_->togglePlay();
        }
    });
    connect(mute_, &QAbstractButton::clicked, this, [this] {
        if (model_) {
            // The new state is worked out once and given to both model and player, so the two
            // cannot end up opposite.
            const bool muted = !model_->timelineMuted();
            model_->setTimelineMuted(muted);
            model_->player().setMuted(muted);
        }
    });
    connect(scrubber_, &ThinSlider::valueEdited, this, [this](double fraction) {
        if (model_) {
            // Loose seeks while the pointer drags, an exact one where it lets go.
            model_->seek(fraction * model_->duration(), !scrubbing_);
        }
    });
    // Only the fields shown by the controls cause a refresh; a new control that shows another
    // field needs it added here.
    connect(&model, &EditorModel::changed, this, [this](EditorModel::Field field) {
        if (field == EditorModel::Field::currentTime || field == EditorModel::Field::duration ||
            field == EditorModel::Field::isPlaying || field == EditorModel::Field::timelineMuted) {
            refresh();
        }
    });
    // The QPointer is already null when destroyed() arrives, so whatever runs during this close
    // must check model_ before using it.
    connect(&model, &QObject::destroyed, this, &QWidget::close);
    refresh();
}

EditorModel* PreviewFullScreenWindow::model() const
{
    return model_.data();
}

PreviewFullScreenWindow::~PreviewFullScreenWindow()
{
    detachFromPlayer();
}

void PreviewFullScreenWindow::detachFromPlayer()
{
    // Runs on close and again from the destructor, which covers a window deleted without being
    // closed. Afterwards frames() is null, so the window no longer matches a hub in show() or
    // forget().
    surface_->attach(nullptr);
    frames_ = nullptr;
}

void PreviewFullScreenWindow::refresh()
{
    if (!model_) {
        return;
    }
    const bool playing = model_->isPlaying();
    auto* play = static_cast<IconButton*>(play_);
    play->setSymbol(playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"));
    play->setAccessibleName(playing ? QStringLiteral("Pause") : QStringLiteral("Play"));
    mute_->setSymbol(model_->timelineMuted() ? QStringLiteral("speaker.slash.fill")
                                             : QStringLiteral("speaker.wave.2.fill"));
    time_->setText(formatTime(model_->currentTime(), true) + QStringLiteral(" / ") +
                   formatTime(model_->duration(), true));
    // During a drag the slider belongs to the pointer; writing the model's time into it would pull
    // the handle back to where playback has got to.
    if (!scrubbing_) {
        const double duration = model_->duration();
        // The slider works in fractions of the duration: 3 s of 12 s gives 0.25. A time past the
        // end is held at 1, and a zero duration gives 0 instead of a division by zero.
        scrubber_->setValue(duration > 0 ? std::clamp(model_->currentTime() / duration, 0.0, 1.0) : 0.0);
    }
}

void PreviewFullScreenWindow::layoutControls()
{
    surface_->setGeometry(rect());
    // Centred, 32 above the bottom edge: in a 1280 × 800 window the 520 × 44 panel goes to x =
    // 380, y = 724.
    controls_->move((width() - controls_->width()) / 2, height() - controls_->height() - 32);
    controls_->raise();
}

void PreviewFullScreenWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutControls();
}

void PreviewFullScreenWindow::keyPressEvent(QKeyEvent* event)
{
    // Returning without calling the base class leaves the key accepted, so it goes no further.
    // Once the model is gone Space is handled like any other key.
    if (event->key() == Qt::Key_Space && model_) {
        model_->togglePlay();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PreviewFullScreenWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange) {
        return;
    }
    const auto* change = static_cast<QWindowStateChangeEvent*>(event);
    // Both old and new states are checked, so entering full screen, or a state change that keeps
    // the full-screen flag, does not close the window.
    if ((change->oldState() & Qt::WindowFullScreen) && !(windowState() & Qt::WindowFullScreen)) {
        // Out of full screen by any road: the window goes too, once the state change is done.
        QTimer::singleShot(0, this, &QWidget::close);
    }
}

void PreviewFullScreenWindow::closeEvent(QCloseEvent* event)
{
    // Detached before closing() is emitted, so no more frames reach this window between its
    // closing and its deferred deletion.
    detachFromPlayer();
    emit closing();
    event->accept();
}

bool PreviewFullScreenWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == scrubber_) {
        if (event->type() == QEvent::MouseButtonPress) {
            scrubbing_ = true;
        } else if (event->type() == QEvent::MouseButtonRelease && scrubbing_) {
            scrubbing_ = false;
            if (model_) {
                // The drag's seeks were loose, so the release always ends with an exact one, even
                // if the slider reports no further value. scrubbing_ is cleared first so that
                // refresh() can move the handle again.
                model_->seek(scrubber_->value() * model_->duration(), true);
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

PreviewFullScreen& PreviewFullScreen::shared()
{
    // Created on first use and never deleted, so its destructor does not run while the process is
    // shutting down.
    static PreviewFullScreen* instance = new PreviewFullScreen;
    return *instance;
}

void PreviewFullScreen::show(EditorModel& model, PreviewFrameHub& frames)
{
    if (window_) {
        // Both player and hub must match; the same player with another hub needs a new window, as
        // a window's hub is fixed when it is made.
        if (player_ == &model.player() && window_->frames() == &frames) {
            window_->raise();
            window_->activateWindow();
            return;
        }
        // The close runs to its end here: closeEvent() emits closing(), and windowClosing() clears
        // window_ and removes the key filter before the new window is made.
        close();
    }
    auto* window = new PreviewFullScreenWindow(model, frames);
    // Placed before it is shown, so the window is already on the chosen screen when it goes full
    // screen.
    window->setGeometry(fullScreenTargetGeometry());
    connect(window, &PreviewFullScreenWindow::closing, this, [this, window] { windowClosing(window); });
    window_ = window;
    player_ = &model.player();
    if (keyWatch_ == nullptr) {
        // Installed on the application because Escape is to be caught whichever widget of the
        // window receives it. It stays only while a window is current.
        qApp->installEventFilter(this);
        keyWatch_ = this;
    }
    // Mapped full screen at once: a window manager that reports the plain state of a first mapping after a later
    // full-screen request would read as leaving full screen and close the window.
    window->showFullScreen();
    window->raise();
    window->activateWindow();
    window->setFocus();
}

void PreviewFullScreen::forget(const PreviewFrameHub* frames)
{
    if (window_ && window_->frames() == frames) {
        close();
    }
}

void PreviewFullScreen::close()
{
    if (window_) {
        window_->close();
    }
}

void PreviewFullScreen::windowClosing(PreviewFullScreenWindow* window)
{
    // A window that is no longer the current one, such as one closed a second time before its
    // deletion, must not clear the state of its successor.
    if (window != window_) {
        window->deleteLater();
        return;
    }
    if (keyWatch_ != nullptr) {
        qApp->removeEventFilter(this);
        keyWatch_ = nullptr;
    }
    window_ = nullptr;
    player_ = nullptr;
    // This runs inside the window's own closeEvent(), so deleting it directly would destroy an
    // object still in use up the call stack.
    window->deleteLater();
}

bool PreviewFullScreen::eventFilter(QObject* watched, QEvent* event)
{
    // The filter sees the events of every object in the application. The type is tested first
    // because the cast to QKeyEvent is valid only for key events.
    if (event->type() != QEvent::KeyPress || !window_ || static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape) {
        return QObject::eventFilter(watched, event);
    }
    bool inWindow = false;
    // Qt can deliver a key press to the native QWindow first and to a widget after it, so both
    // kinds of receiver are matched against the window.
    if (const auto* widget = qobject_cast<QWidget*>(watched)) {
        inWindow = widget->window() == window_;
    } else if (const auto* shown = qobject_cast<QWindow*>(watched)) {
        inWindow = shown == window_->windowHandle();
    }
    if (!inWindow) {
        return QObject::eventFilter(watched, event);
    }
    // Clearing the flag is enough here: the state change reaches changeEvent(), which closes the
    // window. Outside full screen no such change would come, so it is closed directly.
    if (window_->windowState() & Qt::WindowFullScreen) {
        window_->setWindowState(window_->windowState() & ~Qt::WindowFullScreen);
    } else {
        window_->close();
    }
    // The key is consumed, so neither the window nor its widgets see this Escape.
    return true;
}

} // namespace vorlen
