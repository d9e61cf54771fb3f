#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>

namespace vorlen {

// The content of a screenshot editor window: the preview of the styled image on the left and the controls on the
// right. Thread: main thread only.
class ScreenshotEditorView : public QWidget {
    Q_OBJECT
public:
    ScreenshotEditorView(QImage image, QString filePath, std::function<void()> close, QWidget* parent = nullptr);

    const QImage& image() const { return image_; }

private:
    QImage image_;
    QString filePath_;
    std::function<void()> close_;
};

} // namespace vorlen
