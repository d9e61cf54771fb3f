#pragma once

#include "Core/Input/KeyCombo.h"
#include "Design/AccessibleControl.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace vorlen {

class DesignButton;

// The recording state behind a shortcut field: while recording, every key press anywhere in the application is
// taken (none reaches a window) and the first one that names a key is committed with the Shift, Ctrl, Alt and
// Super modifiers held. Escape alone cancels; a mouse press anywhere ends recording on the next turn of the event
// loop without a result and still reaches what was clicked. At most one recorder in the application records.
// Thread: main thread only.
class ShortcutRecorder : public QObject {
    Q_OBJECT
public:
    using Commit = std::function<void(const std::optional<KeyCombo>& combo)>;

    explicit ShortcutRecorder(QObject* parent = nullptr);
    ~ShortcutRecorder() override;

    bool isRecording() const { return isRecording_; }
    // The modifiers held while recording, as shortcuts show them ("Ctrl+Shift"); empty when none.
    const QString& liveModifiers() const { return liveModifiers_; }

    // Stops any other recorder (its callback dropped) and starts listening; `onCommit` gets the combination.
    void start(Commit onCommit);
    // Ends recording without a result; nothing when not recording.
    void stop();

    // The recorder that records now, if any.
    static ShortcutRecorder* active();
    // Told true when recording starts in the application and false when it ends (not between two fields).
    static void setRecordingObserver(std::function<void(bool isRecording)> observer);

Q_SIGNALS:
    // isRecording() or liveModifiers() changed.
    void stateChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void finish(bool notifyObserver);

    bool isRecording_ = false;
    QString liveModifiers_;
    Commit onCommit_;
};

// A control that shows a key combination and records a new one: a click starts recording (another click stops
// it); the committed combination goes to `onChange`, which decides what it means. The field stores nothing.
// `keycap` is the editor commands' look, `pill` the global hot keys' look with a clear button while bound.
// Accessibility: a button named "Shortcut <combination>" or "Unbound shortcut" whose press action toggles.
// Thread: main thread only.
class ShortcutRecorderField : public QWidget, public AccessibleControl {
    Q_OBJECT
public:
    enum class Style { keycap, pill };

    ShortcutRecorderField(std::optional<KeyCombo> combo, Style style,
                          std::function<void(const std::optional<KeyCombo>&)> onChange, QWidget* parent = nullptr);
    ~ShortcutRecorderField() override;

    const std::optional<KeyCombo>& combo() const { return combo_; }
    void setCombo(std::optional<KeyCombo> combo);
    ShortcutRecorder& recorder() { return recorder_; }
    // The text shown: the combination, "Type Shortcut…" or the held modifiers and "…" while recording.
    QString label() const;
    DesignButton* clearButton() const { return clearButton_; }

    QSize sizeHint() const override;
    QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
    QString accessibleControlName() const override;
    QStringList accessibleActions() const override;
    void doAccessibleAction(const QString& action) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void toggle();
    void updateClearButton();

    std::optional<KeyCombo> combo_;
    Style style_;
    std::function<void(const std::optional<KeyCombo>&)> onChange_;
    ShortcutRecorder recorder_;
    DesignButton* clearButton_ = nullptr;
};

} // namespace vorlen
