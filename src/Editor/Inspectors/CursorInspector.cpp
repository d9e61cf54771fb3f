#include "Editor/Inspectors/CursorInspector.h"

#include "Design/ColorText.h"
#include "Design/Editor/EditorSliders.h"
#include "Design/Editor/OptionPickers.h"
#include "Design/Theme.h"
#include "Editor/Inspectors/ColorSwatchCell.h"
#include "Editor/Model/EditorEdits.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace vorlen {

CursorInspector::CursorInspector(EditorModel& model, QWidget* parent)
    : InspectorForm(model, QStringLiteral("Cursor"), EditorEdits::resetCursor, parent)
{
    QVBoxLayout* cursor = addSection(QStringLiteral("Cursor"));
    addToggle(
        cursor, QStringLiteral("Show Cursor"), std::nullopt, QStringLiteral("cursor.show"),
        [](auto& p) -> auto& { return p.cursor.show; });
    auto* shown = new QWidget;
    auto* shownColumn = new QVBoxLayout(shown);
    shownColumn->setContentsMargins(0, 0, 0, 0);
    shownColumn->setSpacing(10);
    cursor->addWidget(shown);
    addSlider(
        shownColumn, QStringLiteral("Size"), 0.5, 4.0, [](double v) { return InspectorText::formatted("%.1fx", v); },
        1.6, QStringLiteral("cursor.size"), [](auto& p) -> auto& { return p.cursor.size; });
    addSlider(
        shownColumn, QStringLiteral("Smoothing"), 0, 1.0, percentText, 0.6, QStringLiteral("cursor.smoothing"),
        [](auto& p) -> auto& { return p.cursor.smoothing; });
    addEnumPicker<CursorKind>(
        shownColumn, QStringLiteral("Style"),
        new ChipPicker({{int(CursorKind::macOS), QStringLiteral("Arrow")},
                        {int(CursorKind::touch), QStringLiteral("Touch")},
                        {int(CursorKind::dot), QStringLiteral("Dot")}},
                       {}),
        QStringLiteral("cursor.kind"), [](auto& p) -> auto& { return p.cursor.kind; }, 200);

    QWidget* clicksDivider = addDivider();
    QWidget* clicksSection = nullptr;
    QVBoxLayout* clicks = addSection(QStringLiteral("Clicks"), std::nullopt, &clicksSection);
    const QPointer<EditorModel> owner(&model);
    addMenuRow(
        clicks, QStringLiteral("Effect"),
        {{int(ClickEffect::none), QStringLiteral("None")},
         {int(ClickEffect::ripple), QStringLiteral("Ripple")},
         {int(ClickEffect::highlight), QStringLiteral("Highlight")},
         {int(ClickEffect::press), QStringLiteral("Press")}},
        [this] { return QVariant(int(this->model().project().cursor.clickEffect)); },
        [owner](const QVariant& value) {
            if (owner) {
                owner->edit(std::nullopt, [effect = ClickEffect(value.toInt())](Project& project) {
                    EditorEdits::chooseClickEffect(project, effect);
                });
            }
        });
    auto* colourRow = new QWidget;
    auto* colourLayout = new QHBoxLayout(colourRow);
    colourLayout->setContentsMargins(0, 0, 0, 0);
    colourLayout->addWidget(rowTitle(QStringLiteral("Effect color")));
    colourLayout->addStretch(1);
    auto* well = new ColorWell([this] { return colorFromHex(this->model().project().cursor.clickColorHex); },
                               [owner](const QColor& colour) {
                                   if (owner) {
                                       owner->edit(QStringLiteral("clickcolor"), [hex = hexString(colour)](Project& p) {
                                           p.cursor.clickColorHex = hex;
                                       });
                                   }
                               });
    well->setAccessibleName(QStringLiteral("Effect color"));
    colourLayout->addWidget(well);
    clicks->addWidget(colourRow);
    QLabel* pressNote =
        addNote(clicks, QStringLiteral("Press shrinks the cursor briefly on each click; it has no color."), 11,
                Theme::textSecondary());

    QWidget* idleDivider = addDivider();
    QWidget* idleSection = nullptr;
    QVBoxLayout* idle = addSection(QStringLiteral("Idle"), std::nullopt, &idleSection);
    addToggle(
        idle, QStringLiteral("Hide when idle"), QStringLiteral("Fades the cursor out when it stops moving."),
        QStringLiteral("cursor.hideWhenIdle"), [](auto& p) -> auto& { return p.cursor.hideWhenIdle; });
    ValueSlider* delay = addSlider(
        idle, QStringLiteral("Delay"), 0.5, 6.0, [](double v) { return InspectorText::formatted("%.1fs", v); }, 2.0,
        QStringLiteral("cursor.idleDelay"), [](auto& p) -> auto& { return p.cursor.idleDelay; });

    auto* noDataBox = new QWidget;
    auto* noDataLayout = new QVBoxLayout(noDataBox);
    noDataLayout->setContentsMargins(14, 14, 14, 14);
    addNote(noDataLayout, QStringLiteral("This recording has no cursor data (imported video)."), 11.5,
            Theme::textTertiary());
    addBlock(noDataBox);

    const bool noCursorData = model.events().cursor.empty();
    onRefresh([this, noCursorData, shown, clicksDivider, clicksSection, idleDivider, idleSection, colourRow, well,
               pressNote, delay, noDataBox] {
        const CursorSettings& settings = this->model().project().cursor;
        shown->setVisible(settings.show);
        for (QWidget* block : {clicksDivider, clicksSection, idleDivider, idleSection}) {
            block->setVisible(settings.show);
        }
        colourRow->setVisible(settings.clickEffectUsesColor());
        well->refresh();
        pressNote->setVisible(settings.clickEffect == ClickEffect::press);
        delay->setVisible(settings.hideWhenIdle);
        noDataBox->setVisible(settings.show && noCursorData);
    });
}

} // namespace vorlen
