#pragma once

#include "Design/AccessibleControl.h"

#include <QWidget>

namespace vorlen {

// A keyboard key drawn as a badge: the text verbatim (a key name such as "Ctrl" or a whole shortcut such as
// "Ctrl+Shift+E") on a dark rounded key 20 high and as wide as the text plus 12. Display only.
// Thread: main thread only.
class KeyCap : public QWidget, public AccessibleControl {
    Q_OBJECT
public:
    explicit KeyCap(QString text, QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    void setText(QString text);

    QSize sizeHint() const override;
    QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }
    QString accessibleControlName() const override { return text_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};

} // namespace vorlen
