#pragma once

#include "Services/Screenshots/ScreenshotBeautifier.h"

#include <QImage>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;

namespace vorlen {

class ChipPicker;
class DarkMenu;
class GradientSwatch;
class IconPicker;
class ScreenshotMarkupCanvas;
class ValueSlider;
class WallpaperThumb;

// The content of a screenshot editor window: the preview on the left (the styled image, or the plain image while a
// markup tool draws arrows and boxes on it or crops it) and the beautifier's controls, Copy, Save… and Close on
// the right. The image the window was opened with is never changed; marks and crops go to a working copy that
// Undo steps back. Renders run on a worker, at most one at a time plus the newest request; Copy and Save always use
// the image of the current style and marks.
// Thread: main thread only.
class ScreenshotEditorView : public QWidget {
    Q_OBJECT
public:
    enum class Tool { preview, arrow, box, crop };

    ScreenshotEditorView(QImage image, QString filePath, std::function<void()> close, QWidget* parent = nullptr);
    ~ScreenshotEditorView() override;
    // Makes every rendering fail from now on (false: work again).
    static void setRenderFailsForTesting(bool fails);

    const QImage& image() const { return image_; }
    // The image with the marks and crop applied, before styling.
    const QImage& working() const { return working_; }
    const ScreenshotBeautifier::Style& style() const { return style_; }
    void setStyle(const ScreenshotBeautifier::Style& style);
    // The last finished render of the current style and marks; nothing while it is being made.
    std::optional<QImage> rendered() const;
    // The short confirmation shown over the preview, empty when none.
    QString message() const;
    Tool tool() const { return tool_; }
    void setTool(Tool tool);

    // Puts the styled image on the clipboard as an image and as PNG data, then shows "Copied". An image that cannot
    // be drawn or encoded is shown in an alert.
    void copy();
    // Asks for a file (PNG or JPEG by its extension; the dialog asks before replacing a file) and writes the styled
    // image there in one piece. A failed write leaves any earlier file as it was and is shown in an alert, as is an
    // image that cannot be drawn.
    void save();
    // Steps back the last mark or crop.
    void undo();
    // Shows `text` over the top of the picture for `milliseconds`.
    void flash(const QString& text, int milliseconds = 1500);
    // Blocks until the render of the current style and marks is done (tests and Copy/Save).
    QImage waitForRender();

    ScreenshotMarkupCanvas* canvas() const { return canvas_; }

signals:
    void renderedChanged();

private:
    // A warning box titled `title`: `message`, with `reason` under it.
    void alert(const QString& title, const QString& message, const QString& reason);
    void buildControls(QWidget* column);
    QWidget* buildBackgroundSection();
    QWidget* buildFrameSection();
    void syncControls();
    void editStyle(const std::function<void(ScreenshotBeautifier::Style&)>& change);
    void rerender();
    void startRender();
    void applyMark(const QImage& marked);
    void startDrag();

    QImage image_;
    QImage working_;
    std::vector<QImage> undo_;
    QString filePath_;
    std::function<void()> close_;
    ScreenshotBeautifier::Style style_;
    Tool tool_ = Tool::preview;

    struct RenderResult {
        QImage image;
        qint64 generation = 0;
    };
    qint64 generation_ = 0;
    std::optional<RenderResult> rendered_;
    bool renderRunning_ = false;
    bool renderPending_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    QString message_;
    QTemporaryDir dragFolder_;
    int dragCount_ = 0;

    ScreenshotMarkupCanvas* canvas_ = nullptr;
    QLabel* messageLabel_ = nullptr;
    ChipPicker* toolPicker_ = nullptr;
    QPushButton* undoButton_ = nullptr;
    IconPicker* kindPicker_ = nullptr;
    QWidget* gradientGrid_ = nullptr;
    QWidget* wallpaperGrid_ = nullptr;
    QWidget* colorRow_ = nullptr;
    QPushButton* colorWell_ = nullptr;
    std::vector<GradientSwatch*> gradientCells_;
    std::vector<WallpaperThumb*> wallpaperCells_;
    ValueSlider* padding_ = nullptr;
    IconPicker* corners_ = nullptr;
    ValueSlider* radius_ = nullptr;
    IconPicker* shadow_ = nullptr;
    DarkMenu* aspect_ = nullptr;
};

} // namespace vorlen
