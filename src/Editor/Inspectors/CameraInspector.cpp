#include "Editor/Inspectors/CameraInspector.h"

#include "Design/ColorText.h"
#include "Design/DesignButton.h"
#include "Design/Editor/EditorSliders.h"
#include "Design/Editor/OptionPickers.h"
#include "Design/FormRow.h"
#include "Design/Symbols.h"
#include "Design/Theme.h"
#include "Editor/Model/EditorEdits.h"
#include "Editor/Preview/GridPositionPicker.h"
#include "Platform/Vision/PersonSegmenter.h"
#include "Render/RenderWarnings.h"

#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

namespace vorlen {

namespace {

// One border swatch of the grid.
class CameraBorderCell : public DesignButton {
public:
    explicit CameraBorderCell(std::optional<QString> value) : value_(std::move(value))
    {
        setText(value_.value_or(QStringLiteral("No border")));
        setAccessibleName(QStringLiteral("Border %1").arg(text()));
        setFixedHeight(26);
        setMinimumWidth(10);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setCursor(Qt::PointingHandCursor);
    }
    const std::optional<QString>& value() const { return value_; }
    void setSelected(bool selected)
    {
        if (selected_ != selected) {
            selected_ = selected;
            update();
        }
    }
    std::optional<bool> accessibleChecked() const override { return selected_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box(rect());
        QPainterPath shape;
        shape.addRoundedRect(box, 6, 6);
        if (!value_) {
            painter.fillPath(shape, Theme::panelBG2());
            Symbols::draw(painter, QStringLiteral("nosign"), box, 11, QFont::Medium, Theme::textSecondary());
        } else {
            painter.fillPath(shape, CameraInspector::swatchBrush(*value_, box));
        }
        const double width = selected_ ? 2 : 1;
        painter.setPen(QPen(selected_ ? Theme::accent() : Theme::border(), width));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(width / 2, width / 2, -width / 2, -width / 2), 6, 6);
    }

private:
    std::optional<QString> value_;
    bool selected_ = false;
};

// A scene of the list: its layout and its span; a press selects it.
class CameraSceneRow : public DesignButton {
public:
    explicit CameraSceneRow(const CameraScene& scene)
        : title_(CameraInspector::layoutTitle(scene.layout)), span_(CameraInspector::sceneSpan(scene.start, scene.end))
    {
        setText(QStringLiteral("%1 %2").arg(title_, span_));
        setFixedHeight(28);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isHovered()) {
            QPainterPath box;
            box.addRoundedRect(QRectF(rect()), 6, 6);
            painter.fillPath(box, Theme::controlBG());
        }
        painter.setFont(Theme::font(12, QFont::Normal));
        painter.setPen(Theme::text());
        painter.drawText(QRectF(rect()).adjusted(6, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft, title_);
        painter.setFont(Theme::font(11, QFont::Normal, Theme::FontDesign::monospaced));
        painter.setPen(Theme::textSecondary());
        painter.drawText(QRectF(rect()).adjusted(6, 0, -6, 0), Qt::AlignVCenter | Qt::AlignRight, span_);
    }

private:
    QString title_;
    QString span_;
};

} // namespace

const std::vector<std::optional<QString>>& CameraInspector::borderSwatches()
{
    static const std::vector<std::optional<QString>> swatches{
        std::nullopt,
        QStringLiteral("#3A3A3C,#1C1C1E"),
        QStringLiteral("#FFFFFF"),
        QStringLiteral("#000000"),
        QStringLiteral("#2C2C2E"),
        QStringLiteral("#BF5AF2,#5E5CE6"),
        QStringLiteral("#FF9F0A,#FF6B35"),
        QStringLiteral("#64D2FF,#0A84FF"),
        QStringLiteral("#FF453A,#FF375F"),
        QStringLiteral("#8E8E93"),
        QStringLiteral("#5E5CE6,#3634A3"),
        QStringLiteral("#30D158,#0BA360"),
        QStringLiteral("#2BB673,#147D64"),
        QStringLiteral("#FFB4A2,#E5989B"),
        QStringLiteral("#1C2541,#0B132B"),
        QStringLiteral("#0A84FF,#0040DD"),
        QStringLiteral("#0A84FF,#5AC8FA"),
    };
    return swatches;
}

QBrush CameraInspector::swatchBrush(const QString& hex, const QRectF& box)
{
    QList<QColor> colours;
    for (const QString& piece : hex.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        colours.append(colorFromHex(piece));
    }
    if (colours.isEmpty()) {
        return QBrush(Theme::panelBG2());
    }
    if (colours.size() == 1) {
        colours.append(colours.front());
    }
    QLinearGradient gradient(box.topLeft(), box.bottomRight());
    for (qsizetype index = 0; index < colours.size(); ++index) {
        gradient.setColorAt(double(index) / double(colours.size() - 1), colours[index]);
    }
    return QBrush(gradient);
}

QString CameraInspector::layoutTitle(CameraScene::Layout layout)
{
    switch (layout) {
    case CameraScene::Layout::pictureInPicture:
        return QStringLiteral("Picture in picture");
    case CameraScene::Layout::cameraOnly:
        return QStringLiteral("Camera only");
    case CameraScene::Layout::screenOnly:
        return QStringLiteral("Screen only");
    case CameraScene::Layout::sideBySide:
        return QStringLiteral("Side by side");
    }
    return {};
}

QString CameraInspector::sceneSpan(double start, double end)
{
    const auto text = [](double seconds) {
        const auto whole = static_cast<long long>(std::max(seconds, 0.0));
        return QString::asprintf("%lld:%02lld", whole / 60, whole % 60);
    };
    return text(start) + QStringLiteral("–") + text(end);
}

CameraInspector::CameraInspector(EditorModel& model, QWidget* parent)
    : InspectorForm(model, QStringLiteral("Camera"), EditorEdits::resetCamera, parent)
{
    const QPointer<EditorModel> owner(&model);
    QVBoxLayout* show = addSection(std::nullopt);
    addToggle(
        show, QStringLiteral("Show Camera"),
        QStringLiteral("Hide the camera to remove it from the preview and exports. The camera recording stays in "
                       "the project, so you can show it again."),
        QStringLiteral("camera.show"), [](auto& p) -> auto& { return p.camera.show; });
    showWhen(addNote(show, QStringLiteral("No camera was recorded for this project."), 11.5, Theme::textTertiary()),
             [](const Project& p) { return !p.recording || !p.recording->cameraFile; });

    QVBoxLayout* place = addSection(QStringLiteral("Camera"));
    addPositionPicker(place);
    showWhen(addNote(place,
                     QStringLiteral("Placed by dragging on the preview — pick a cell to snap it back to the grid."), 11,
                     Theme::textTertiary()),
             [](const Project& p) { return p.camera.anchor.has_value(); });
    addSlider(
        place, QStringLiteral("Size"), 0.05, 0.5, percentText, 0.11, QStringLiteral("camera.size"),
        [](auto& p) -> auto& { return p.camera.size; });

    QVBoxLayout* effects = addSection(QStringLiteral("Effects"));
    addToggle(
        effects, QStringLiteral("Remove Background"),
        QStringLiteral("Softly isolate the subject from the camera background"),
        QStringLiteral("camera.removeBackground"), [](auto& p) -> auto& { return p.camera.removeBackground; });
    addBackgroundKeptNote(effects);
    addToggle(
        effects, QStringLiteral("Center on face"),
        QStringLiteral("Keeps your face centered in square and circle camera crops. Runs on device."),
        QStringLiteral("camera.centerOnFace"), [](auto& p) -> auto& { return p.camera.centerOnFace; });
    addToggle(
        effects, QStringLiteral("Mirror Camera"), QStringLiteral("Flip camera feed horizontally"),
        QStringLiteral("camera.mirror"), [](auto& p) -> auto& { return p.camera.mirror; });
    addToggle(
        effects, QStringLiteral("Skin Smoothing"), std::nullopt, QStringLiteral("camera.skinSmoothing"),
        [](auto& p) -> auto& { return p.camera.skinSmoothing; });

    QVBoxLayout* shape = addSection(QStringLiteral("Shape"));
    auto* shapes = nameOptions(new IconPicker({{int(CameraShape::wide), QStringLiteral("rectangle")},
                                               {int(CameraShape::rect), QStringLiteral("rectangle.ratio.4.to.3")},
                                               {int(CameraShape::tall), QStringLiteral("rectangle.portrait")},
                                               {int(CameraShape::square), QStringLiteral("square")},
                                               {int(CameraShape::circle), QStringLiteral("circle")}},
                                              {}),
                               {QStringLiteral("Wide"), QStringLiteral("Rectangle"), QStringLiteral("Tall"),
                                QStringLiteral("Square"), QStringLiteral("Circle")});
    addPickerRow(
        shape, QStringLiteral("Shape"), shapes,
        [owner] {
            const CameraShape current = owner ? owner->project().camera.shape : CameraShape::square;
            return QVariant(int(current == CameraShape::custom ? CameraShape::square : current));
        },
        [owner](const QVariant& value) {
            if (owner) {
                owner->edit(std::nullopt, [&value](Project& p) { p.camera.shape = CameraShape(value.toInt()); });
            }
        });
    addSlider(
        shape, QStringLiteral("Roundness"), 0, 120, [](double v) { return InspectorText::whole(v); }, 18,
        QStringLiteral("camera.roundness"), [](auto& p) -> auto& { return p.camera.roundness; });
    addSlider(
        shape, QStringLiteral("Opacity"), 0, 1, percentText, 1.0, QStringLiteral("camera.opacity"),
        [](auto& p) -> auto& { return p.camera.opacity; });

    QVBoxLayout* border = addSection(QStringLiteral("Border"));
    addBorderSwatches(border);
    showWhen(addSlider(
                 border, QStringLiteral("Width"), 1, 16, [](double v) { return InspectorText::whole(v); }, 4,
                 QStringLiteral("camera.borderWidth"), [](auto& p) -> auto& { return p.camera.borderWidth; }),
             [](const Project& p) { return p.camera.borderHex.has_value(); });

    QVBoxLayout* shadow = addSection(QStringLiteral("Shadow"));
    addEnumPicker<ShadowLevel>(
        shadow, QStringLiteral("Shadow"),
        nameOptions(
            new IconPicker({{int(ShadowLevel::none), QStringLiteral("nosign")},
                            {int(ShadowLevel::soft), QStringLiteral("circle.lefthalf.filled")},
                            {int(ShadowLevel::medium), QStringLiteral("circle.bottomhalf.filled")},
                            {int(ShadowLevel::strong), QStringLiteral("circle.fill")}},
                           {}),
            {QStringLiteral("No shadow"), QStringLiteral("Soft"), QStringLiteral("Medium"), QStringLiteral("Strong")}),
        QStringLiteral("camera.shadow"), [](auto& p) -> auto& { return p.camera.shadow; });
    addSlider(
        shadow, QStringLiteral("Radius"), 1, 40, [](double v) { return InspectorText::whole(v); }, 10,
        QStringLiteral("camera.shadowRadius"), [](auto& p) -> auto& { return p.camera.shadowRadius; });
    ValueSlider* shadowOpacity = addSlider(
        shadow, QStringLiteral("Opacity"), 0, 1, percentText, 0.5, QStringLiteral("camera.shadowOpacity"),
        [](auto& p) -> auto& { return p.camera.shadowOpacity; });
    shadowOpacity->slider()->setAccessibleName(QStringLiteral("Shadow opacity"));

    addScenesSection();
}

void CameraInspector::addPositionPicker(QBoxLayout* layout)
{
    const QPointer<EditorModel> owner(&model());
    layout->addWidget(rowTitle(QStringLiteral("Camera position")));
    auto* grid = new GridPositionPicker(model().project().camera.position, QSizeF(84, 30), true);
    grid->setAccessibleName(QStringLiteral("Camera position"));
    layout->addWidget(grid);
    connect(grid, &GridPositionPicker::positionPicked, this, [owner](GridPosition position) {
        if (owner) {
            owner->edit(std::nullopt, [position](Project& project) {
                project.camera.position = position;
                project.camera.anchor.reset();
            });
        }
    });
    onRefresh([this, grid] { grid->setSelection(model().project().camera.position); }, grid);
}

void CameraInspector::addScenesSection()
{
    const QPointer<EditorModel> owner(&model());
    scenes_ = addSection(QStringLiteral("Scenes"));
    scenes_->setSpacing(4);
    QMenu* sceneMenu = menuUnder(addWideButton(scenes_, QStringLiteral("New scene at playhead"), {}, 28));
    for (const auto layout : {CameraScene::Layout::pictureInPicture, CameraScene::Layout::cameraOnly,
                              CameraScene::Layout::screenOnly, CameraScene::Layout::sideBySide}) {
        sceneMenu->addAction(CameraInspector::layoutTitle(layout), this, [owner, layout] {
            if (owner) {
                owner->camera().setSceneAtPlayhead(layout);
            }
        });
    }
    onRefresh([this] { rebuildScenes(); });
}

void CameraInspector::addBackgroundKeptNote(QBoxLayout* layout)
{
    QLabel* backgroundKept = addNote(layout, QString(), 11, Theme::danger());
    backgroundKept->setObjectName(QStringLiteral("backgroundKeptNote"));
    onRefresh(
        [this, backgroundKept] {
            // Asked only once removal is on: the first answer loads the model.
            const bool isKept = model().project().camera.removeBackground && !PersonSegmenter::isModelAvailable();
            if (isKept) {
                backgroundKept->setText(RenderWarning::backgroundNotRemoved(QString()).message);
            }
            backgroundKept->setVisible(isKept);
        },
        backgroundKept);
}

void CameraInspector::addBorderSwatches(QBoxLayout* layout)
{
    const QPointer<EditorModel> owner(&model());
    auto* cells = new FormGrid(3, 6);
    layout->addLayout(cells);
    int index = 0;
    for (const std::optional<QString>& value : borderSwatches()) {
        auto* cell = new CameraBorderCell(value);
        cells->place(cell, index);
        ++index;
        connect(cell, &QAbstractButton::clicked, this, [owner, value] {
            if (owner) {
                owner->edit(std::nullopt, [&value](Project& p) { p.camera.borderHex = value; });
            }
        });
        onRefresh([this, cell] { cell->setSelected(cell->value() == model().project().camera.borderHex); }, cell);
    }
}

void CameraInspector::rebuildScenes()
{
    const std::vector<CameraScene>& scenes = model().project().scenes;
    if (scenesShown_ && scenes == shownScenes_) {
        return;
    }
    for (QWidget* row : sceneRows_) {
        row->hide();
        row->deleteLater();
    }
    sceneRows_.clear();
    const QPointer<EditorModel> owner(&model());
    for (const CameraScene& scene : scenes) {
        auto* row = new CameraSceneRow(scene);
        connect(row, &QAbstractButton::clicked, this, [owner, id = scene.id] {
            if (owner) {
                owner->setSelection(SceneSelection{id});
            }
        });
        scenes_->addWidget(row);
        sceneRows_.push_back(row);
    }
    shownScenes_ = scenes;
    scenesShown_ = true;
}

} // namespace vorlen
