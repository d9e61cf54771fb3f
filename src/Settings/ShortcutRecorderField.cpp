/*
 * Records a key combination typed by the user and draws the field that shows it. A click, Space,
 * Return or the accessible press action goes to toggle(), which starts the field's recorder; that
 * filters the application's events until a combination, Escape, a mouse press or stop() ends it.
 * Changes in the recorder come back through stateChanged and refresh the field. A result leaves
 * through onChange_, and the field keeps its old combination until setCombo() is called. Two
 * function-local statics, the active recorder and the observer's state, are shared by the whole
 * application.
 */
#include "Settings/ShortcutRecorderField.h"

#include "Core/Input/KeyMapping.h"
#include "Design/ColorText.h"
#include "Design/DesignButton.h"
#include "Design/Settings/SettingsPalette.h"
#include "Design/Symbols.h"
#include "Design/Theme.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace vorlen {

namespace {

// Other bits are masked off, so they neither end up in a shortcut nor stop a plain Escape from
// cancelling.
constexpr std::uint64_t kRecordedModifiers = KeyCombo::shift | KeyCombo::control | KeyCombo::option | KeyCombo::command;

// A QPointer, so it reads as null once the recorder it names is destroyed.
QPointer<ShortcutRecorder>& activeRecorder()
{
    static QPointer<ShortcutRecorder> recorder;
    return recorder;
}

// Keeps what the observer was last told beside it, so that only real changes are passed on.
struct RecordingObserver {
    std::function<void(bool)> observer;
    bool isToldRecording = false;
};

RecordingObserver& recordingObserver()
{
    static RecordingObserver state;
    return state;
}

// Repeats are dropped here. When field B starts while A records, A finishes without telling and
// B's true equals the stored true, so the observer hears nothing between the two.
void tellObserver(bool isRecording)
{
    RecordingObserver& state = recordingObserver();
    if (state.isToldRecording == isRecording) {
        return;
    }
    // Stored before the call, so an observer that starts or stops a recorder itself is compared
    // with the new state.
    state.isToldRecording = isRecording;
    if (state.observer) {
        state.observer(isRecording);
    }
}

// The modifier a modifier key itself stands for, so a press shows it before the event's state carries it.
Qt::KeyboardModifiers modifierOfKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
        return Qt::ShiftModifier;
    case Qt::Key_Control:
        return Qt::ControlModifier;
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
        return Qt::AltModifier;
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
        return Qt::MetaModifier;
    default:
        return Qt::NoModifier;
    }
}

// Caps Lock and Num Lock stand for no modifier above but are listed here, so pressing one does not
// end the recording as if it were the shortcut's key.
bool isModifierKey(int key)
{
    return modifierOfKey(key) != Qt::NoModifier || key == Qt::Key_CapsLock || key == Qt::Key_NumLock;
}

class ClearShortcutButton : public DesignButton {
public:
    explicit ClearShortcutButton(QWidget* parent) : DesignButton(parent)
    {
        setAccessibleName(QStringLiteral("Clear shortcut"));
        setToolTip(QStringLiteral("Clear shortcut"));
        setCursor(Qt::ArrowCursor);
        setFocusPolicy(Qt::NoFocus);
    }
    QString accessibleControlName() const override { return QStringLiteral("Clear shortcut"); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // In the 25 by 25 button the field makes, the disc starts at x = 25 - 6 - 15 = 4 and y =
        // (25 - 15) / 2 = 5.
        const QRectF disc(width() - 6 - 15, (height() - 15) / 2.0, 15, 15);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colorFromHex(QStringLiteral("#A6A6A6")));
        painter.drawEllipse(disc);
        Symbols::draw(painter, QStringLiteral("xmark"), disc, 8, QFont::Bold, SettingsStyle::fieldBG());
    }
};

} // namespace

ShortcutRecorder::ShortcutRecorder(QObject* parent) : QObject(parent) {}

// Destroying a recorder in the middle of a recording still tells the observer that it ended.
ShortcutRecorder::~ShortcutRecorder()
{
    if (isRecording_) {
        finish(true);
    }
}

ShortcutRecorder* ShortcutRecorder::active()
{
    return activeRecorder().data();
}

// The new observer replaces the old one and is not told the present state, only the next change.
void ShortcutRecorder::setRecordingObserver(std::function<void(bool isRecording)> observer)
{
    recordingObserver().observer = std::move(observer);
}

// Calling this on the recorder that already records restarts it: the old callback is dropped and
// the new one takes its place.
void ShortcutRecorder::start(Commit onCommit)
{
    if (ShortcutRecorder* other = active()) {
        other->finish(false);
    }
    activeRecorder() = this;
    // Set after the other recorder has finished: when that is this same object, finish() clears
    // onCommit_ and would wipe the new callback.
    onCommit_ = std::move(onCommit);
    isRecording_ = true;
    liveModifiers_.clear();
    qApp->installEventFilter(this);
    tellObserver(true);
    Q_EMIT stateChanged();
}

void ShortcutRecorder::stop()
{
    if (isRecording_) {
        finish(true);
    }
}

// The one way out of recording. All state is reset before the observer and stateChanged run, so
// both see a recorder that has ended. `notifyObserver` is false only when start() takes over, as
// recording goes on in the application.
void ShortcutRecorder::finish(bool notifyObserver)
{
    qApp->removeEventFilter(this);
    isRecording_ = false;
    liveModifiers_.clear();
    onCommit_ = nullptr;
    if (activeRecorder() == this) {
        activeRecorder() = nullptr;
    }
    if (notifyObserver) {
        tellObserver(false);
    }
    Q_EMIT stateChanged();
}

bool ShortcutRecorder::eventFilter(QObject* watched, QEvent* event)
{
    if (!isRecording_ || !watched->isWidgetType()) {
        // Key events reach the window and then its focus widget; look at each press once.
        return false;
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton || mouse->button() == Qt::RightButton) {
            // Delayed until the press has been delivered. Stopped at once, a click on the
            // recording field would find isRecording() false in toggle() and start again instead
            // of stopping. If the click has already ended the recording, the late stop() does
            // nothing.
            QTimer::singleShot(0, this, &ShortcutRecorder::stop);
        }
        return false;
    }
    case QEvent::ShortcutOverride:
        // Taken here, so no menu or window shortcut fires while a key is being recorded.
        event->accept();
        return true;
    case QEvent::KeyRelease: {
        const auto* key = static_cast<QKeyEvent*>(event);
        // A release event can still carry the released key in its modifiers, so that one is taken
        // out: letting go of Shift while Ctrl stays down leaves only Ctrl shown.
        if (const Qt::KeyboardModifiers own = modifierOfKey(key->key()); own != Qt::NoModifier) {
            const std::uint64_t flags = KeyMapping::modifierBits(key->modifiers() & ~own) & kRecordedModifiers;
            liveModifiers_ = flags == 0 ? QString() : KeyCombo{QString(), flags}.display();
            Q_EMIT stateChanged();
        }
        return true;
    }
    case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (isModifierKey(key->key())) {
            const std::uint64_t flags =
                KeyMapping::modifierBits(key->modifiers() | modifierOfKey(key->key())) & kRecordedModifiers;
            liveModifiers_ = flags == 0 ? QString() : KeyCombo{QString(), flags}.display();
            Q_EMIT stateChanged();
            return true;
        }
        const std::uint64_t flags = KeyMapping::modifierBits(key->modifiers()) & kRecordedModifiers;
        if (key->key() == Qt::Key_Escape && flags == 0) {
            stop();
            return true;
        }
        KeyCombo combo = KeyMapping::comboForKeyPress(key->nativeScanCode(), key->key(), key->modifiers(), key->text());
        // A press that maps to no key is swallowed and recording goes on.
        if (combo.key.isEmpty()) {
            return true;
        }
        // Replaces whatever modifiers the mapping set, so the result holds only the four recorded
        // ones.
        combo.modifiers = flags;
        // Moved out first because stop() clears onCommit_. The callback then runs with recording
        // over, so it may start another one.
        const Commit commit = std::move(onCommit_);
        stop();
        if (commit) {
            commit(combo);
        }
        return true;
    }
    default:
        return false;
    }
}

ShortcutRecorderField::ShortcutRecorderField(std::optional<KeyCombo> combo, Style style,
                                             std::function<void(const std::optional<KeyCombo>&)> onChange,
                                             QWidget* parent)
    : QWidget(parent), combo_(std::move(combo)), style_(style), onChange_(std::move(onChange))
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Both inputs of the clear button, the label and the look depend on the recorder, so each
    // change refreshes them together.
    connect(&recorder_, &ShortcutRecorder::stateChanged, this, [this] {
        updateClearButton();
        update();
        notifyAccessibleValueChanged(this);
    });
    if (style_ == Style::pill) {
        clearButton_ = new ClearShortcutButton(this);
        // The rightmost 25 pixels, x from 146 to 171 of the pill's width; paintEvent() keeps its
        // text out of the same strip.
        clearButton_->setGeometry(sizeHint().width() - 25, 0, 25, sizeHint().height());
        connect(clearButton_, &QAbstractButton::clicked, this, [this] {
            if (onChange_) {
                // An empty combination asks for the shortcut to be cleared; combo_ itself is left
                // as it is.
                onChange_(std::nullopt);
            }
        });
    }
    updateClearButton();
}

ShortcutRecorderField::~ShortcutRecorderField()
{
    // Stopped while the field is whole: the recorder's last change must not reach a half-destroyed field.
    recorder_.disconnect(this);
    // Also drops the callback, which holds `this`, and takes the event filter off the application.
    recorder_.stop();
}

// Does not call onChange_, so it can be used from inside that callback without a loop.
void ShortcutRecorderField::setCombo(std::optional<KeyCombo> combo)
{
    combo_ = std::move(combo);
    updateClearButton();
    update();
}

// Empty when unbound and not recording; paintEvent() puts its own words there instead.
QString ShortcutRecorderField::label() const
{
    if (!recorder_.isRecording()) {
        return combo_ ? combo_->display() : QString();
    }
    if (!recorder_.liveModifiers().isEmpty()) {
        return recorder_.liveModifiers() + QChar(0x2026);
    }
    return QStringLiteral("Type Shortcut\u2026");
}

QSize ShortcutRecorderField::sizeHint() const
{
    // Wider than glyph-sized keys need: the desktop's key names are words ("Ctrl+Alt+Enter").
    return style_ == Style::keycap ? QSize(143, 27) : QSize(171, 25);
}

// Built from combo_ and not from label(), so the name stays the bound shortcut while a new one is
// recorded.
QString ShortcutRecorderField::accessibleControlName() const
{
    return combo_ ? QStringLiteral("Shortcut ") + combo_->display() : QStringLiteral("Unbound shortcut");
}

QStringList ShortcutRecorderField::accessibleActions() const
{
    return {QAccessibleActionInterface::pressAction()};
}

void ShortcutRecorderField::doAccessibleAction(const QString& action)
{
    if (action == QAccessibleActionInterface::pressAction()) {
        toggle();
    }
}

// Stopping here reports nothing to onChange_; only a committed combination does.
void ShortcutRecorderField::toggle()
{
    if (recorder_.isRecording()) {
        recorder_.stop();
    } else {
        recorder_.start([this](const std::optional<KeyCombo>& combo) {
            if (onChange_) {
                onChange_(combo);
            }
        });
    }
}

// Must run after every change of combo_ or of the recording state, as the button shows only for a
// bound field at rest. Keycap fields have no button.
void ShortcutRecorderField::updateClearButton()
{
    if (clearButton_ != nullptr) {
        clearButton_->setVisible(combo_.has_value() && !recorder_.isRecording());
    }
}

void ShortcutRecorderField::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        toggle();
    }
}

void ShortcutRecorderField::keyPressEvent(QKeyEvent* event)
{
    // While recording, the filter takes key presses before they get here, so Space and Return can
    // be recorded as shortcuts themselves.
    if (!recorder_.isRecording() && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return)) {
        toggle();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ShortcutRecorderField::hideEvent(QHideEvent* event)
{
    // A hidden field that kept recording would go on swallowing the whole application's keys.
    recorder_.stop();
    QWidget::hideEvent(event);
}

void ShortcutRecorderField::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool isRecording = recorder_.isRecording();
    // Half a pixel in on each side, so a one-pixel outline falls on whole pixels and is not cut
    // off at the edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QColor link = SettingsStyle::link();
    if (style_ == Style::keycap) {
        QPainterPath shape;
        shape.addRoundedRect(box, 7, 7);
        painter.fillPath(shape,
                         colorFromHex(combo_ || isRecording ? QStringLiteral("#4F5153") : QStringLiteral("#4A4C4E")));
        painter.setPen(isRecording ? QPen(link, 1.5) : QPen(QColor(255, 255, 255, 23), 1));
        painter.drawPath(shape);
        QFont font = Theme::font(13, combo_ || isRecording ? QFont::Medium : QFont::Normal);
        if (combo_ || isRecording) {
            font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
        }
        painter.setFont(font);
        painter.setPen(isRecording ? link : combo_ ? QColor(Qt::white) : colorFromHex(QStringLiteral("#8E9093")));
        const QString text = isRecording || combo_ ? label() : QStringLiteral("Unbound");
        painter.drawText(rect(), Qt::AlignCenter, painter.fontMetrics().elidedText(text, Qt::ElideRight, width() - 8));
        return;
    }
    QPainterPath capsule;
    capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.fillPath(capsule, SettingsStyle::fieldBG());
    painter.setPen(isRecording ? QPen(link, 1.5) : QPen(QColor(255, 255, 255, 15), 1));
    painter.drawPath(capsule);
    // An unbound pill has no clear button, so its text is centred over the full width.
    if (!combo_ && !isRecording) {
        painter.setFont(Theme::font(13, QFont::Normal));
        painter.setPen(colorFromHex(QStringLiteral("#9A9A9A")));
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("Record Shortcut"));
        return;
    }
    QFont font = Theme::font(14, QFont::Medium);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    painter.setFont(font);
    painter.setPen(isRecording ? link : QColor(Qt::white));
    // At 171 pixels wide this leaves 171 - 14 - 25 = 132 for the text. The right inset stays while
    // recording, though the button is hidden then.
    const QRect textBox = rect().adjusted(14, 0, -25, 0);
    painter.drawText(textBox, Qt::AlignCenter,
                     painter.fontMetrics().elidedText(label(), Qt::ElideRight, textBox.width()));
}

} // namespace vorlen
