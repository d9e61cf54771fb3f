#pragma once

#include "Design/DesignButton.h"
#include "Design/Option.h"

#include <QLabel>
#include <QLineEdit>
#include <QWidget>

#include <functional>
#include <optional>

namespace vorlen {

class VButton;
class VPopup;
class VSwitch;

// The general row of a settings card: a 13-pixel title (grey while disabled, indented 13 when `indent`, wrapping
// when the control leaves it too little room) and a control at the right end, at least `height` high. The row
// takes ownership of `trailing`. Thread: main thread only.
class VRow : public QWidget {
    Q_OBJECT
public:
    VRow(const QString& title, bool indent, double height, QWidget* trailing, QWidget* parent = nullptr);

    QLabel* titleLabel() const { return title_; }
    QWidget* trailing() const { return trailing_; }

private:
    QLabel* title_;
    QWidget* trailing_;
};

// A 36-pixel row with a normal VSwitch named by the row's title.
class VToggle : public VRow {
    Q_OBJECT
public:
    VToggle(const QString& title, bool isOn, bool indent = false, QWidget* parent = nullptr);

    VSwitch* settingSwitch() const;
};

// A value shown at the right of a row: one line, shortened in the middle when it does not fit; the whole value is
// what Ctrl+C and the context menu copy and what assistive technologies read.
class VValueText : public QLabel {
    Q_OBJECT
public:
    VValueText(const QString& value, bool mono, QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
};

// A 36-pixel row with a read-only value text.
class VValueRow : public VRow {
    Q_OBJECT
public:
    VValueRow(const QString& title, const QString& value, bool mono = false, bool indent = false,
              QWidget* parent = nullptr);
};

// A 36-pixel row with a VPopup of 13-pixel titles.
class VPickerRow : public VRow {
    Q_OBJECT
public:
    VPickerRow(const QString& title, QVariant selection, Options options, bool indent = false,
               QWidget* parent = nullptr);

    VPopup* popup() const;
};

// A 36-pixel row with a VTextField `fieldWidth` wide named by the row's title, showing `placeholder` while empty.
// The field keeps its own dark fill under the settings window's style sheet.
class VFieldRow : public VRow {
    Q_OBJECT
public:
    VFieldRow(const QString& title, const QString& placeholder, bool mono = true, int fieldWidth = 320,
              QWidget* parent = nullptr);

    QLineEdit* field() const;
};

// A 36-pixel row with a grey button labelled `button` (the row's title when absent) that runs `action`.
class VButtonRow : public VRow {
    Q_OBJECT
public:
    VButtonRow(const QString& title, std::optional<QString> button, std::function<void()> action,
               QWidget* parent = nullptr);

    VButton* button() const;
};

// A blue title with a chevron that shows or hides the content under it. The group is open while its own state is
// set or while an ancestor was given setSettingsExpandAll(true); a click on the title flips its own state (even
// while forced open) and emits expandedChanged(), the chevron turning in 0.18 s. Takes ownership of `content`.
// Accessibility: the title is a button with an expand or collapse action. Thread: main thread only.
class VDisclosure : public QWidget {
    Q_OBJECT
public:
    VDisclosure(const QString& title, bool isExpanded, QWidget* content, QWidget* parent = nullptr);

    bool isExpanded() const { return isExpanded_; }
    void setExpanded(bool isExpanded);
    // Whether the content is shown: expanded, or forced open from above.
    bool isOpen() const;
    QWidget* content() const { return content_; }
    DesignButton* header() const { return header_; }
    // Re-reads the forced-open flag of the ancestors.
    void refresh();

signals:
    void expandedChanged(bool isExpanded);

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool isExpanded_;
    QWidget* content_;
    DesignButton* header_;
};

// Forces every VDisclosure below `root` open (for rendering pages with every group shown), or lets their own
// state decide again.
void setSettingsExpandAll(QWidget& root, bool expandAll);

} // namespace vorlen
