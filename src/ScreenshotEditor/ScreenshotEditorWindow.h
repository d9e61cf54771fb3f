#pragma once

#include "Base/Result.h"

#include <QImage>
#include <QObject>
#include <QString>

#include <vector>

class QWidget;

namespace vorlen {

class ScreenshotEditorView;

// The small dark window in which one still image is beautified, annotated, cropped, copied and saved. Every
// window is kept by the class's `open` list from show() until it closes.
// Thread: main thread only.
class ScreenshotEditorWindow : public QObject {
    Q_OBJECT
public:
    // Opens a new window on `image`, also when that image is open already, centred and activated. `filePath` is
    // the file the image came from (it names the window and the save dialog's start), empty for a pasted image.
    // The returned window lives until it is closed; the caller does not own it.
    static ScreenshotEditorWindow* show(const QImage& image, const QString& filePath = {});
    // Opens the first image of the file at `path`. Fails, opening nothing, when the file cannot be read as an
    // image; the message names the file.
    static Result<ScreenshotEditorWindow*> showFile(const QString& path);
    // The windows showing, oldest first.
    static const std::vector<ScreenshotEditorWindow*>& open();

    ~ScreenshotEditorWindow() override;

    QWidget* window() const;
    ScreenshotEditorView* view() const { return view_; }
    const QString& filePath() const { return filePath_; }

private:
    ScreenshotEditorWindow(const QImage& image, const QString& filePath);
    void windowWillClose();

    QString filePath_;
    QWidget* window_ = nullptr;
    ScreenshotEditorView* view_ = nullptr;
};

} // namespace vorlen
