#pragma once

#include "Design/DesignButton.h"
#include "Design/Motion.h"

#include <QColor>
#include <QElapsedTimer>
#include <QString>
#include <QTimer>

namespace vorlen {

// The drawn buttons of the add-audio panel. Each is a DesignButton: a push button named by its text (for
// assistive technologies and tests; not every one paints it) whose press action clicks it.
// Thread: main thread only.

// A capsule naming a music genre, 26 high; the chosen one is lit.
class GenreChip : public DesignButton {
    Q_OBJECT
public:
    explicit GenreChip(QString title, QWidget* parent = nullptr);

    void setChosen(bool chosen);
    bool isChosen() const { return chosen_; }

    QSize sizeHint() const override;
    std::optional<bool> accessibleChecked() const override { return chosen_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool chosen_ = false;
};

// A 24-pixel round button with a play symbol, a stop symbol while its sound plays, or a spinner while the sound is
// being prepared. Its text names the item ("Preview “Rainy Window”").
class PreviewButton : public DesignButton {
    Q_OBJECT
public:
    enum class State { stopped, preparing, playing };

    explicit PreviewButton(QString accessibleText, QWidget* parent = nullptr);

    void setState(State state);
    State state() const { return state_; }

    QSize sizeHint() const override { return {24, 24}; }
    // "Stopped", "Preparing" or "Playing".
    QString accessibleValue() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    State state_ = State::stopped;
    QTimer spin_;
    QElapsedTimer clock_;
};

// A 24-pixel plain button: a plus, a check mark in the accent colour once the item is in the project, or a spinner
// while its add runs. Never disabled. The tooltip is the help text; the text names the item ("Add “Pop”").
class AudioAddButton : public DesignButton {
    Q_OBJECT
public:
    AudioAddButton(QString accessibleText, QString help, QWidget* parent = nullptr);

    void setAdded(bool added);
    void setAdding(bool adding);
    bool isAdded() const { return added_; }
    bool isAdding() const { return adding_; }

    QSize sizeHint() const override { return {24, 24}; }
    // "Adding", "Added" or empty.
    QString accessibleValue() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool added_ = false;
    bool adding_ = false;
    QTimer spin_;
    QElapsedTimer clock_;
};

// A full-width button 32 high with a symbol and its text, outlined; in the recording look it is red with white
// text and a level meter after the text.
class PanelWideButton : public DesignButton {
    Q_OBJECT
public:
    PanelWideButton(QString symbol, QString title, QWidget* parent = nullptr);

    // The look of a running take: `symbol` and `title`, and the meter at `level` (0…1).
    void setRecording(bool recording, const QString& symbol, const QString& title, float level);
    bool isRecordingLook() const { return recording_; }
    float level() const { return level_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    bool recording_ = false;
    float level_ = 0;
};

// The whole-row button that opens and closes a list: a chevron pointing right, or down while open (it turns in
// 0.15 s), and the title.
class DisclosureButton : public DesignButton {
    Q_OBJECT
public:
    explicit DisclosureButton(QString title, QWidget* parent = nullptr);

    void setOpen(bool open);
    bool isOpen() const { return open_; }

    QSize sizeHint() const override;
    std::optional<bool> accessibleChecked() const override { return open_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool open_ = false;
    Motion angle_;
};

// A borderless pop-up button: the chosen item's name and an up-and-down chevron, at its natural width. The panel
// opens the menu on click. Reported as a combo box whose value is its text.
class MicrophoneMenuButton : public DesignButton {
    Q_OBJECT
public:
    explicit MicrophoneMenuButton(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QAccessible::Role accessibleRole() const override { return QAccessible::ComboBox; }
    QString accessibleControlName() const override { return tr("Microphone"); }
    QString accessibleValue() const override { return text(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
};

// A symbol drawn at a fixed size in a colour; decoration, not a control.
class SymbolMark : public QWidget {
    Q_OBJECT
public:
    SymbolMark(QString symbol, double pixels, QColor color, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    double pixels_;
    QColor color_;
};

} // namespace vorlen
