#pragma once

#include "Design/AccessibleControl.h"
#include "Design/DesignButton.h"

#include <QWidget>

namespace vorlen {

// A text button of the crop bar: white text that brightens its backdrop while the pointer is over it.
// Thread: main thread only.
class CropBarButton final : public DesignButton {
    Q_OBJECT

public:
    CropBarButton(const QString& title, QWidget* parent);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The floating bar of the crop editor: the title "Crop" and the buttons "Reset" and "Done" on a dark capsule.
// It keeps its own size (sizeHint); the canvas overlay places it.
// Thread: main thread only.
class CropBar final : public QWidget, public AccessibleControl {
    Q_OBJECT

public:
    explicit CropBar(QWidget* parent);

    QAbstractButton& resetButton() const { return *reset_; }
    QAbstractButton& doneButton() const { return *done_; }
    QSize sizeHint() const override;

    QAccessible::Role accessibleRole() const override { return QAccessible::ToolBar; }
    QString accessibleControlName() const override { return QStringLiteral("Crop"); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    CropBarButton* reset_;
    CropBarButton* done_;
};

} // namespace vorlen
