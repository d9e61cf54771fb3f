#include "Editor/Window/EditorView.h"

#include "Design/AccessibleControl.h"
#include "Design/Editor/EditorButtons.h"
#include "Editor/Model/EditorFixtures.h"
#include "Editor/Window/EditorTopBar.h"

#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QToolButton>

#include <gtest/gtest.h>

namespace vorlen {
namespace {

using editor_fixtures::EditorHarness;

// The view alone over a harness model, at a size where every panel fits.
class EditorViewTest : public testing::Test {
protected:
    EditorView& makeView(EditorPanels panels = EditorPanels::placeholders())
    {
        installDesignAccessibility();
        harness_.open();
        view_ = std::make_unique<EditorView>(*harness_.model, panels);
        view_->resize(1600, 1000);
        view_->show();
        return *view_;
    }
    void TearDown() override { view_.reset(); }
    EditorModel& model() { return *harness_.model; }

    EditorHarness harness_;
    std::unique_ptr<EditorView> view_;
};

struct LayoutCase {
    const char* name;
    int preset;
    bool agent;
    bool assets;
    bool inspector;
    bool expectAgent;
    bool expectAssets;
    bool expectInspector;
    int expectInspectorWidth;
    std::optional<int> expectTimelineHeight; // none: hidden
};

class PanelLayoutTest : public EditorViewTest, public testing::WithParamInterface<LayoutCase> {};

TEST_P(PanelLayoutTest, ShowsThePanelsThePresetAndFlagsAskFor)
{
    const LayoutCase& row = GetParam();
    EditorView& view = makeView();
    model().setLayoutPreset(row.preset);
    model().setShowAIAgent(row.agent);
    model().setShowAssets(row.assets);
    model().setShowInspector(row.inspector);
    view.layout()->activate();

    EXPECT_EQ(view.agentPanel()->isVisible(), row.expectAgent);
    EXPECT_EQ(view.assetsPanel()->isVisible(), row.expectAssets);
    EXPECT_EQ(view.inspectorPanel()->isVisible(), row.expectInspector);
    EXPECT_TRUE(view.previewPanel()->isVisible());
    EXPECT_EQ(view.timelinePanel()->isVisible(), row.expectTimelineHeight.has_value());
    if (row.expectInspector) {
        EXPECT_EQ(view.inspectorPanel()->width(), row.expectInspectorWidth);
    }
    if (row.expectTimelineHeight) {
        EXPECT_EQ(view.timelinePanel()->height(), *row.expectTimelineHeight);
    }
    if (row.expectAssets) {
        EXPECT_EQ(view.assetsPanel()->width(), EditorView::kAssetsWidth);
    }
    if (row.expectAgent) {
        EXPECT_EQ(view.agentPanel()->width(), EditorView::kAgentWidth);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PanelLayoutTest,
    testing::Values(LayoutCase{"standard", 1, false, true, true, false, true, true, 376, 330},
                    LayoutCase{"focusTimeline", 2, false, true, true, false, true, true, 376, 460},
                    // Focus Preview hides all but the preview and the agent, whatever the flags say.
                    LayoutCase{"focusPreviewEveryFlagOn", 3, true, true, true, true, false, false, 0, std::nullopt},
                    LayoutCase{"focusInspector", 4, false, false, true, false, false, true, 440, 330},
                    LayoutCase{"focusInspectorHidden", 4, false, false, false, false, false, false, 0, 330},
                    LayoutCase{"compact", 5, true, false, true, true, false, true, 376, 240},
                    LayoutCase{"zeroIsStandard", 0, false, true, true, false, true, true, 376, 330},
                    LayoutCase{"sixIsStandard", 6, false, true, true, false, true, true, 376, 330}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(EditorViewTest, PanelsComeFromTheFactoriesAndKeepTheirStateWhileHidden)
{
    EditorPanels panels = EditorPanels::placeholders();
    int made = 0;
    panels.inspector = [&made](EditorModel&, QWidget* parent) {
        ++made;
        auto* panel = new QWidget(parent);
        panel->setObjectName(QStringLiteral("injectedInspector"));
        return panel;
    };
    EditorView& view = makeView(panels);
    EXPECT_EQ(made, 1);
    EXPECT_NE(view.findChild<QWidget*>(QStringLiteral("injectedInspector")), nullptr);
    model().setShowInspector(false);
    model().setShowInspector(true);
    EXPECT_EQ(made, 1);
}

TEST_F(EditorViewTest, ThePaletteAndTheStatusFloatOverThePanels)
{
    EditorView& view = makeView();
    model().setShowCommandPalette(true);
    ASSERT_NE(view.commandPalette(), nullptr);
    EXPECT_EQ(view.commandPalette()->y(), 70);
    EXPECT_TRUE(view.previewPanel()->isVisible());

    model().flash(QStringLiteral("Split at 0:01.00"));
    EXPECT_TRUE(view.statusLabel()->isVisible());
    EXPECT_EQ(view.statusLabel()->text(), QStringLiteral("Split at 0:01.00"));
    EXPECT_EQ(view.statusLabel()->geometry().bottom() + 1, view.height() - 350);
}

// ---- Top bar

TEST_F(EditorViewTest, AssetsInFocusPreviewReturnsToStandardWithTheAssetsShown)
{
    EditorView& view = makeView();
    model().setShowAssets(false);
    model().setLayoutPreset(3);
    BarButton* assets = view.topBar()->assetsButton();
    EXPECT_FALSE(assets->isActive());
    assets->click();
    EXPECT_EQ(model().layoutPreset(), 1);
    EXPECT_TRUE(model().showAssets());
    EXPECT_TRUE(assets->isActive());
    assets->click();
    EXPECT_FALSE(model().showAssets());
}

TEST_F(EditorViewTest, TheAgentButtonTogglesThePanel)
{
    EditorView& view = makeView();
    view.topBar()->agentButton()->click();
    EXPECT_TRUE(model().showAIAgent());
    EXPECT_TRUE(view.agentPanel()->isVisible());
    view.topBar()->agentButton()->click();
    EXPECT_FALSE(model().showAIAgent());
}

TEST_F(EditorViewTest, EveryLayoutEntryLeavesTheInspectorOn)
{
    EditorView& view = makeView();
    QMenu* menu = view.topBar()->layoutMenu();
    emit menu->aboutToShow();
    ASSERT_EQ(menu->actions().size(), 5);
    EXPECT_TRUE(menu->actions().at(0)->text().startsWith(QStringLiteral("Standard  ")));
    for (int preset = 1; preset <= 5; ++preset) {
        model().setShowInspector(false);
        menu->actions().at(preset - 1)->trigger();
        EXPECT_EQ(model().layoutPreset(), preset);
        EXPECT_TRUE(model().showInspector());
    }
}

TEST_F(EditorViewTest, TheFeedbackButtonIsThereOnlyWithSomewhereToSendIt)
{
    EXPECT_EQ(makeView().topBar()->feedbackButton(), nullptr);
    view_.reset();
    EditorPanels panels = EditorPanels::placeholders();
    int sent = 0;
    panels.sendFeedback = [&sent] { ++sent; };
    EditorView view(*harness_.model, panels);
    ASSERT_NE(view.topBar()->feedbackButton(), nullptr);
    view.topBar()->feedbackButton()->click();
    EXPECT_EQ(sent, 1);
}

TEST_F(EditorViewTest, TopBarControlsHaveAccessibleNames)
{
    EditorView& view = makeView();
    EditorTopBar* bar = view.topBar();
    for (QWidget* control : {static_cast<QWidget*>(bar->agentButton()), static_cast<QWidget*>(bar->paletteButton()),
                             static_cast<QWidget*>(bar->revealButton()), static_cast<QWidget*>(bar->trashButton()),
                             static_cast<QWidget*>(bar->layoutButton()), static_cast<QWidget*>(bar->exportButton())}) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
        ASSERT_NE(accessible, nullptr);
        EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty()) << control->metaObject()->className();
    }
}

} // namespace
} // namespace vorlen
