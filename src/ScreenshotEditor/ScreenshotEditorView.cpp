#include "ScreenshotEditor/ScreenshotEditorView.h"

namespace vorlen {

ScreenshotEditorView::ScreenshotEditorView(QImage image, QString filePath, std::function<void()> close, QWidget* parent)
    : QWidget(parent), image_(std::move(image)), filePath_(std::move(filePath)), close_(std::move(close))
{
}

} // namespace vorlen
