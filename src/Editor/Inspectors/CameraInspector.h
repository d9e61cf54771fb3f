#pragma once

#include "Editor/Inspectors/InspectorForm.h"

#include <QBrush>

namespace vorlen {

// The Camera tab: the camera bubble's visibility, place, size, effects, shape, border, shadow, and the camera
// scenes with a menu that sets one at the playhead. The reset keeps whether the camera shows.
// Thread: main thread only.
class CameraInspector : public InspectorForm {
    Q_OBJECT
public:
    explicit CameraInspector(EditorModel& model, QWidget* parent = nullptr);

    // The border swatches in order; the first (none) is no border.
    static const std::vector<std::optional<QString>>& borderSwatches();
    // The face of a border swatch: one colour flat, two as a diagonal gradient over `box`.
    static QBrush swatchBrush(const QString& hex, const QRectF& box);
    // A layout as the menus and rows name it: "Picture in picture".
    static QString layoutTitle(CameraScene::Layout layout);
    // "1:05–1:10".
    static QString sceneSpan(double start, double end);

private:
    void addPositionPicker(QBoxLayout* layout);
    void addBackgroundKeptNote(QBoxLayout* layout);
    void addScenesSection();
    void addBorderSwatches(QBoxLayout* layout);
    void rebuildScenes();

    QVBoxLayout* scenes_ = nullptr;
    std::vector<QWidget*> sceneRows_;
    std::vector<CameraScene> shownScenes_;
    bool scenesShown_ = false;
};

} // namespace vorlen
