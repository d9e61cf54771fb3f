#pragma once

#include <QWidget>

namespace vorlen {

// The card look of the kit's panels: padded content on a rounded card (fill #0F0F11, radius 10) with a hairline
// border drawn over the content, which is clipped to the rounded shape. Takes ownership of `content`.
// Thread: main thread only.
class PanelFrame : public QWidget {
    Q_OBJECT
public:
    explicit PanelFrame(QWidget* content, double padding = 0, QWidget* parent = nullptr);

    QWidget* content() const { return content_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* content_;
    QWidget* border_;
};

} // namespace vorlen
