#pragma once

#include "Design/DesignButton.h"
#include "Render/GradientLibrary.h"
#include "Render/WallpaperLibrary.h"

#include <QBrush>
#include <QImage>

#include <functional>
#include <optional>

namespace vorlen {

// A square colour cell (corner 9) filled with any brush, ringed white 2 wide when selected, else a 1-wide border.
// Only the rounded shape takes clicks; the placing form decides what a click does. `badge` draws the small
// colour wheel of the custom cell. Thread: main thread only.
class ColorSwatchCell : public DesignButton {
    Q_OBJECT
public:
    ColorSwatchCell(QBrush fill, bool selected, QWidget* parent = nullptr);

    void setFill(QBrush fill);
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    void setBadge(bool badge);
    // A round cell (the marker palette) in place of the square.
    void setRound(bool round);

    std::optional<bool> accessibleChecked() const override { return selected_; }
    QSize sizeHint() const override { return {34, 34}; }
    bool hasHeightForWidth() const override { return !round_; }
    int heightForWidth(int width) const override { return width; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;

private:
    QPainterPath shape() const;

    QBrush fill_;
    bool selected_;
    bool badge_ = false;
    bool round_ = false;
};

// One built-in gradient preset painted as the swatch of a grid: the preset's base colours from the top-left to
// the bottom-right corner (its angle is not used) with its blobs over them, clipped to radius 6. A white ring
// marks the chosen one. Thread: main thread only.
class GradientSwatch : public DesignButton {
    Q_OBJECT
public:
    GradientSwatch(GradientPreset preset, QWidget* parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    const GradientPreset& preset() const { return preset_; }
    // The swatch as drawn into `size`, without the ring.
    static QImage render(const GradientPreset& preset, QSize size);
    // render(), kept for the process by preset and size. Main thread only.
    static const QImage& picture(const GradientPreset& preset, QSize size);

    std::optional<bool> accessibleChecked() const override { return selected_; }
    QSize sizeHint() const override { return {56, 40}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    GradientPreset preset_;
    bool selected_ = false;
};

// One wallpaper of a grid: a picture of at most 200 pixels, decoded on a worker thread the first time the cell
// is shown (the desktop's small copy when one lies in its ".thumbnails" folder, else the picture itself), over a
// placeholder fill until it arrives; ringed white 2 wide when selected. Decoded pictures stay in the library's
// memory cache, so a cell shown again gets its picture at once. Thread: main thread only; the decode runs on a
// worker and its result is dropped if the cell is gone.
class WallpaperThumb : public DesignButton {
    Q_OBJECT
public:
    static constexpr int kMaxPixel = 200;

    WallpaperThumb(Wallpaper wallpaper, bool selected, WallpaperLibrary& library, QWidget* parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    const Wallpaper& wallpaper() const { return wallpaper_; }
    const std::optional<QImage>& image() const { return image_; }
    // The file the picture is read from.
    static QString sourcePath(const Wallpaper& wallpaper, const QString& systemFolder);

    std::optional<bool> accessibleChecked() const override { return selected_; }
    QSize sizeHint() const override { return {56, 44}; }

signals:
    void imageLoaded();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    Wallpaper wallpaper_;
    bool selected_;
    WallpaperLibrary& library_;
    std::optional<QImage> image_;
    bool loading_ = false;
};

// A small swatch that opens the colour panel on its colour and passes each pick on. Thread: main thread only.
class ColorWell : public ColorSwatchCell {
    Q_OBJECT
public:
    ColorWell(std::function<QColor()> read, std::function<void(const QColor&)> write, QWidget* parent = nullptr);

    // Takes the colour from `read` again.
    void refresh();
    QSize sizeHint() const override { return {38, 24}; }
    bool hasHeightForWidth() const override { return false; }

private:
    std::function<QColor()> read_;
    std::function<void(const QColor&)> write_;
};

} // namespace vorlen
