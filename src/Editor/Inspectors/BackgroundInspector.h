#pragma once

#include "Editor/Inspectors/InspectorForm.h"
#include "Render/WallpaperLibrary.h"

#include <memory>

class QLabel;

namespace vorlen {

class ChipPicker;
class ColorSwatchCell;
class ColorWell;
class DesignButton;
class EditorDialogs;
class FormGrid;
class FormPanel;
class GradientSwatch;
class WallpaperThumb;

// The Background tab: what fills the canvas behind the recording (a wallpaper, a gradient preset or the project's
// own gradient, a colour, a picture, or nothing), its padding and blur, and the motion blur of zooms; plus a
// gradient made from the colours of the frame under the playhead. The wallpaper grid's filter and show-all are
// the form's own state. Pictures are chosen through `dialogs`; the library must outlive the form.
// Thread: main thread only.
class BackgroundInspector : public InspectorForm {
    Q_OBJECT
public:
    static constexpr int kCollapsedWallpapers = 10;
    static inline const QStringList kPresetColors{
        QStringLiteral("#000000"), QStringLiteral("#FFFFFF"), QStringLiteral("#6497F9"), QStringLiteral("#A66CF5"),
        QStringLiteral("#FF8A4C"), QStringLiteral("#FF6B5E"), QStringLiteral("#F5A93A"), QStringLiteral("#4CC66B")};

    BackgroundInspector(EditorModel& model, std::shared_ptr<EditorDialogs> dialogs,
                        WallpaperLibrary& library = WallpaperLibrary::shared(), QWidget* parent = nullptr);

    void selectKind(BackgroundKind kind);
    const QString& filter() const { return filter_; }
    void setFilter(const QString& filter);
    bool showAll() const { return showAll_; }
    void setShowAll(bool showAll);
    // The library's wallpapers under the filter, in its order.
    std::vector<Wallpaper> wallpapers();
    void randomWallpaper();
    void addWallpaper();
    void chooseImage();
    // Makes the custom gradient from the frame under the playhead; `done` runs once the edit is made or refused.
    void pickColorsFromFrame(std::function<void()> done = {});
    // Writes colour `index` of the custom gradient as a well does.
    void writeGradientColor(int index, const QColor& colour);

    const std::vector<WallpaperThumb*>& wallpaperCells() const { return wallpaperCells_; }
    const std::vector<GradientSwatch*>& gradientCells() const { return gradientCells_; }
    const std::vector<ColorSwatchCell*>& colorCells() const { return colorCells_; }

private:
    // The parts of `section` shown for one kind of background each; every part shows and hides itself on refresh.
    void addWallpaperPanel(QBoxLayout* section);
    void addGradientPanel(QBoxLayout* section);
    void addColorPanel(QBoxLayout* section);
    void addImagePanel(QBoxLayout* section);
    void rebuildWallpapers();

    std::shared_ptr<EditorDialogs> dialogs_;
    WallpaperLibrary& library_;
    QString filter_ = QStringLiteral("All");
    bool showAll_ = false;
    FormPanel* wallpaperPanel_ = nullptr;
    FormGrid* wallpaperGrid_ = nullptr;
    QLabel* filterTitle_ = nullptr;
    DesignButton* showAllButton_ = nullptr;
    QLabel* emptyWallpapers_ = nullptr;
    ChipPicker* filterChips_ = nullptr;
    std::vector<WallpaperThumb*> wallpaperCells_;
    std::vector<Wallpaper> shownWallpapers_;
    bool wallpapersShown_ = false;
    std::vector<GradientSwatch*> gradientCells_;
    std::vector<ColorSwatchCell*> colorCells_;
};

} // namespace vorlen
