#pragma once

#include "Design/DesignButton.h"
#include "Design/Option.h"

#include <QLineEdit>

namespace vorlen {

// The settings window's grey button: the label at `fontSize` with `horizontal` padding on each side, `height`
// high, on a rounded control fill that darkens while held; a disabled one shows grey text on the disabled fill
// and ignores clicks. Thread: main thread only.
class VButton : public DesignButton {
    Q_OBJECT
public:
    VButton(const QString& text, double fontSize = 13, double height = 24, double horizontal = 11,
            QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

    double fontSize_;
    double height_;
    double horizontal_;
};

// The accent-filled button for the main action of a card or sheet; same layout as VButton.
class BlueButton : public VButton {
    Q_OBJECT
public:
    BlueButton(const QString& text, double fontSize = 13, double height = 24, double horizontal = 11,
               QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A button drawn as bare text in `color` (60 % while held); its look ignores the enabled state.
class LinkButton : public DesignButton {
    Q_OBJECT
public:
    LinkButton(const QString& text, QColor color, double fontSize = 13, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
    double fontSize_;
};

// The dark rounded text field, 24 high, 13-pixel text or 12-pixel monospaced text for keys, paths and
// identifiers; no focus look. Thread: main thread only.
class VTextField : public QLineEdit {
    Q_OBJECT
public:
    explicit VTextField(bool mono = false, QWidget* parent = nullptr);

    // Keeps the field's own dark fill inside a window whose style sheet would paint a light base over it.
    void keepOwnFill();

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A row of mutually exclusive segments, the chosen one filled with the accent and titled in white, on a dark
// rounded bar as wide as its segments. A hairline divides two neighbours only when neither is chosen. A click
// writes the segment's value (also when already chosen) and emits selectionEdited(); the fill fades over 0.15 s.
// Each segment is an accessible radio button with a press action. Thread: main thread only.
class BlueSegmented : public QWidget {
    Q_OBJECT
public:
    BlueSegmented(Options options, QVariant selection, double height = 24, double fontSize = 13,
                  double segmentPadding = 18, QWidget* parent = nullptr);

    const QVariant& selection() const { return selection_; }
    void setSelection(const QVariant& selection);
    const Options& options() const { return options_; }
    DesignButton* segment(qsizetype index) const { return segments_.value(index); }
    // Whether the divider after segment `index` is drawn.
    bool hasDividerAfter(qsizetype index) const;
    bool isChosen(qsizetype index) const { return isSelectedOption(options_, index, selection_); }

signals:
    void selectionEdited(const QVariant& value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Options options_;
    QVariant selection_;
    QList<DesignButton*> segments_;
};

} // namespace vorlen
