#pragma once

#include "Design/DesignButton.h"

#include <QColor>
#include <QFont>

#include <optional>
#include <vector>

namespace vorlen {

// A plain button of the preview's chrome whose label is a row of glyphs and texts: the toolbar's aspect, canvas,
// crop and thumbnail buttons and the transport bar's menu buttons. It is as wide as its row plus the padding and
// draws, back to front, an optional rounded fill and outline, then the row centred vertically. The accessible
// name is the widget's accessibleName, the value what setAccessibleValueText() gave.
// Thread: main thread only.
class PreviewChromeButton : public DesignButton {
    Q_OBJECT
public:
    struct Part {
        bool isSymbol = false;
        QString value; // a glyph name or a text
        double pixels = 13;
        QFont::Weight weight = QFont::Normal;
        std::optional<QColor> color; // the button's content colour when absent
    };
    struct Look {
        double spacing = 6;
        double padding = 10;
        double height = 32;
        double radius = 8;
        std::optional<QColor> fill;
        std::optional<QColor> outline;
        QColor content;
    };

    // `role`: a push button, or a button that opens a menu or a popover (ButtonMenu).
    explicit PreviewChromeButton(QWidget* parent = nullptr, QAccessible::Role role = QAccessible::Button);

    void setParts(std::vector<Part> parts);
    void setLook(Look look);
    const std::vector<Part>& parts() const { return parts_; }
    const Look& look() const { return look_; }
    // The texts of the row, in order (glyphs left out), for tests and the accessible description.
    QStringList texts() const;

    void setAccessibleValueText(QString value);
    void setCheckedState(std::optional<bool> checked);

    // A label in the compact style: the icon, then the title only when not `compact`, 6 apart.
    static std::vector<Part> compactLabel(const QString& symbol, const QString& title, bool compact, double pixels,
                                          QFont::Weight weight);
    static Part symbolPart(const QString& name, double pixels, QFont::Weight weight,
                           std::optional<QColor> color = std::nullopt);
    static Part textPart(const QString& text, double pixels, QFont::Weight weight,
                         std::optional<QColor> color = std::nullopt);

    // The width the button takes with `parts` as its row.
    int widthFor(const std::vector<Part>& parts) const;
    QSize sizeHint() const override;
    QAccessible::Role accessibleRole() const override { return role_; }
    QString accessibleControlName() const override { return accessibleName(); }
    QString accessibleValue() const override { return value_; }
    std::optional<bool> accessibleChecked() const override { return checked_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double partWidth(const Part& part) const;

    std::vector<Part> parts_;
    Look look_;
    QString value_;
    std::optional<bool> checked_;
    QAccessible::Role role_;
};

// A rounded panel behind a group of the chrome's controls: a fill and an optional inside outline.
// Thread: main thread only.
class PreviewBackdrop final : public QWidget {
    Q_OBJECT
public:
    PreviewBackdrop(double radius, QColor fill, std::optional<QColor> outline, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double radius_;
    QColor fill_;
    std::optional<QColor> outline_;
};

} // namespace vorlen
