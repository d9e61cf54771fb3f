#pragma once

#include "Design/DesignButton.h"

#include <optional>

namespace vorlen {

// The 26-pixel button of the editor's top bar and the library window: an icon, an optional title and an optional
// chevron, with active (selected) and prominent (light) looks; hover changes only a button that is neither.
// Clicking emits clicked(). Thread: main thread only.
class BarButton : public DesignButton {
    Q_OBJECT
public:
    // An absent title shows the icon alone; an empty one still counts as a title (wider padding).
    BarButton(std::optional<QString> title, QString symbol, QWidget* parent = nullptr);

    void setActive(bool active);
    void setProminent(bool prominent);
    void setTrailingChevron(bool trailingChevron);
    bool isActive() const { return active_; }

    QSize sizeHint() const override;
    QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
    QString accessibleControlName() const override;
    std::optional<bool> accessibleChecked() const override { return active_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QString> title_;
    QString symbol_;
    bool active_ = false;
    bool prominent_ = false;
    bool trailingChevron_ = false;
};

// A square icon-only button (26 by default) with active, hover and disabled looks and a tooltip. A disabled button
// (setEnabled(false)) ignores clicks. Its accessible name is the widget's accessibleName when set, else the help,
// else the symbol name. Thread: main thread only.
class IconButton : public DesignButton {
    Q_OBJECT
public:
    // `help` is the tooltip and the accessible name (the symbol name when empty).
    IconButton(QString symbol, double size = 26, QString help = {}, QWidget* parent = nullptr);

    void setActive(bool active);
    bool isActive() const { return active_; }
    // A button whose glyph follows a state (play and pause).
    void setSymbol(QString symbol);
    const QString& symbol() const { return symbol_; }

    QSize sizeHint() const override;
    QString accessibleControlName() const override;
    std::optional<bool> accessibleChecked() const override { return active_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString symbol_;
    double size_;
    bool active_ = false;
};

// A 30-pixel rounded button with a title, an optional leading icon and a trailing chevron (shown by default).
// Thread: main thread only.
class PillButton : public DesignButton {
    Q_OBJECT
public:
    PillButton(QString title, std::optional<QString> symbol = std::nullopt, bool chevron = true,
               QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QString> symbol_;
    bool chevron_;
};

} // namespace vorlen
