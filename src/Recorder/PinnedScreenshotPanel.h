#pragma once

#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>

namespace vorlen {

// A screenshot floating above other windows for reference: a borderless window that keeps the picture's
// proportions. A drag moves it, a drag at its edge resizes it, Ctrl-drag hands its file to another program (a
// still never saved is written once to a private temporary folder), a double click or Escape closes it.
// Thread: main thread only.
class PinnedScreenshotPanel final : public QWidget {
    Q_OBJECT
public:
    // `scale` pixels per point; `path` the still's file, if it was saved. Shown centred on the screen under the
    // pointer by show().
    PinnedScreenshotPanel(const QImage& image, double scale, std::optional<QString> path);
    ~PinnedScreenshotPanel() override;

    // Run after the panel closed.
    std::function<void()> onClose;
    // Starts a drag of `path` (tests replace the real drag). Returns whether a drag started.
    std::function<bool(const QString& path)> startDrag;

    // The file a Ctrl-drag offers, writing it first when the still was never saved; empty when it cannot be
    // written.
    QString dragFile();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool beginDrag(const QString& path);
    Qt::Edges edgesAt(const QPointF& position) const;

    QImage image_;
    double scale_;
    std::optional<QString> path_;
    double aspect_ = 1.0;
    bool closed_ = false;
    std::optional<QPointF> pressedAt_;
};

} // namespace vorlen
