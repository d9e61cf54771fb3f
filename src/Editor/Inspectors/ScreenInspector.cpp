#include "Editor/Inspectors/ScreenInspector.h"

#include "Design/ColorText.h"
#include "Design/DesignButton.h"
#include "Design/Editor/OptionPickers.h"
#include "Editor/Model/EditorEdits.h"

#include <QVBoxLayout>

namespace vorlen {

namespace {

Options screenShadowOptions()
{
    return {{int(ShadowLevel::none), QStringLiteral("nosign")},
            {int(ShadowLevel::soft), QStringLiteral("circle.lefthalf.filled")},
            {int(ShadowLevel::medium), QStringLiteral("circle.bottomhalf.filled")},
            {int(ShadowLevel::strong), QStringLiteral("circle.fill")}};
}

} // namespace

ScreenInspector::ScreenInspector(EditorModel& model, QWidget* parent)
    : InspectorForm(model, QStringLiteral("Screen"), EditorEdits::resetScreen, parent)
{
    QVBoxLayout* corners = addSection(QStringLiteral("Corners"), QStringLiteral("square.dashed"));
    addEnumPicker<CornerStyle>(
        corners, QStringLiteral("Style"),
        nameOptions(new IconPicker({{int(CornerStyle::square), QStringLiteral("square")},
                                    {int(CornerStyle::rounded), QStringLiteral("app")},
                                    {int(CornerStyle::squircle), QStringLiteral("seal")}},
                                   {}),
                    {QStringLiteral("Square"), QStringLiteral("Rounded"), QStringLiteral("Squircle")}),
        QStringLiteral("screen.cornerStyle"), [](auto& p) -> auto& { return p.screen.cornerStyle; });
    addSlider(
        corners, QStringLiteral("Radius"), 0, 60, [](double v) { return InspectorText::whole(v); }, 12,
        QStringLiteral("screen.radius"), [](auto& p) -> auto& { return p.screen.radius; });
    addDivider();
    QVBoxLayout* depth = addSection(QStringLiteral("Depth"), QStringLiteral("circle.dotted"));
    addEnumPicker<ShadowLevel>(
        depth, QStringLiteral("Shadow"),
        nameOptions(new IconPicker(screenShadowOptions(), {}), {QStringLiteral("No shadow"), QStringLiteral("Soft"),
                                                                QStringLiteral("Medium"), QStringLiteral("Strong")}),
        QStringLiteral("screen.shadow"), [](auto& p) -> auto& { return p.screen.shadow; });
    addSlider(
        depth, QStringLiteral("Opacity"), 0, 1, percentText, 0.55, QStringLiteral("screen.shadowOpacity"),
        [](auto& p) -> auto& { return p.screen.shadowOpacity; });
    addDivider();
    QVBoxLayout* more = addSection(std::nullopt);
    addToggle(
        more, QStringLiteral("Device mockup"), std::nullopt, QStringLiteral("screen.deviceMockup"),
        [](auto& p) -> auto& { return p.screen.deviceMockup; });
    addSlider(
        more, QStringLiteral("Border"), 0, 12, [](double v) { return InspectorText::whole(v); }, 0,
        QStringLiteral("screen.borderWidth"), [](auto& p) -> auto& { return p.screen.borderWidth; });
    DesignButton* crop = addWideButton(more, QStringLiteral("Crop Screen…"), QStringLiteral("crop"), 30);
    connect(crop, &QAbstractButton::clicked, this, [this] { this->model().setShowCrop(!this->model().showCrop()); });
    onRefresh([this, crop] {
        crop->setText(this->model().showCrop() ? QStringLiteral("Done Cropping") : QStringLiteral("Crop Screen…"));
        crop->update();
    });
}

} // namespace vorlen
