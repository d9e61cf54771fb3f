#pragma once

#include "Design/DesignButton.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace vorlen {

class EditorSwitch;

// The 44-pixel title bar of an inspector with a bottom hairline and, when a reset action is given, a "Reset"
// button that runs it. Thread: main thread only.
class InspectorHeader : public QWidget {
    Q_OBJECT
public:
    explicit InspectorHeader(QString title, std::function<void()> onReset = {}, QWidget* parent = nullptr);

    // The reset button; null without a reset action.
    DesignButton* resetButton() const { return resetButton_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString title_;
    DesignButton* resetButton_ = nullptr;
};

// A titled group of inspector controls: an optional icon and title over the content, padded 14 at the sides and
// 12 above and below, without background. The section takes ownership of `content`.
// Thread: main thread only.
class InspectorSection : public QWidget {
    Q_OBJECT
public:
    InspectorSection(std::optional<QString> title, std::optional<QString> symbol, QWidget* content,
                     QWidget* parent = nullptr);

    QWidget* content() const { return content_; }

private:
    QWidget* content_;
};

// The hairline between inspector sections, inset 14 at each end. Thread: main thread only.
class InspectorDivider : public QWidget {
    Q_OBJECT
public:
    explicit InspectorDivider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A title, an optional wrapping subtitle under it and an editor switch at the top right, bound to a setting:
// toggled() fires on each tap. Adds no padding of its own. Thread: main thread only.
class ToggleRow : public QWidget {
    Q_OBJECT
public:
    ToggleRow(QString title, std::optional<QString> subtitle, bool isOn, QWidget* parent = nullptr);

    bool isOn() const;
    void setOn(bool isOn);
    EditorSwitch* editorSwitch() const { return switch_; }
    QLabel* subtitleLabel() const { return subtitle_; }

signals:
    void toggled(bool isOn);

private:
    EditorSwitch* switch_;
    QLabel* subtitle_ = nullptr;
};

} // namespace vorlen
