#pragma once

#include <QImage>
#include <QPointF>
#include <QWidget>

#include <functional>
#include <optional>

namespace vorlen {

// The preview pane of the screenshot editor: shows one picture fitted inside a 30-pixel margin on the window
// colour, a spinner-like placeholder while there is none, and, when a markup tool is on, turns drags into marks in
// the picture's own pixels: an arrow from press to release, a box, or a crop rectangle. A drag in preview mode
// starts a drag-out of the picture. Thread: main thread only.
class ScreenshotMarkupCanvas : public QWidget {
    Q_OBJECT
public:
    enum class Mode { preview, arrow, box, crop };

    explicit ScreenshotMarkupCanvas(QWidget* parent = nullptr);

    void setPicture(std::optional<QImage> picture);
    const std::optional<QImage>& picture() const { return picture_; }
    void setMode(Mode mode);
    Mode mode() const { return mode_; }
    // Where the picture is drawn, in widget pixels; empty without a picture.
    QRectF pictureRect() const;

    // The picture with a finished mark drawn in (arrow, box), or the cropped picture (crop).
    std::function<void(const QImage&)> onMark;
    std::function<void()> onDragOut;

    // The arrow as it is drawn into a picture: red, its width and head scaled with the picture's short side.
    static void drawArrow(QImage& picture, QPointF from, QPointF to);
    static void drawBox(QImage& picture, const QRectF& box);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPointF toPicture(QPointF point) const;

    std::optional<QImage> picture_;
    Mode mode_ = Mode::preview;
    std::optional<QPointF> pressAt_;
    QPointF current_;
};

} // namespace vorlen
