#include "Design/AccessibleControl.h"
#include "Design/DesignButton.h"
#include "Design/Editor/EditorButtons.h"
#include "Editor/Model/EditorFixtures.h"
#include "Editor/Preview/PreviewActions.h"
#include "Editor/Preview/PreviewChromeButton.h"
#include "Editor/Preview/PreviewPanel.h"
#include "Editor/Preview/PreviewTransportBar.h"
#include "Editor/Window/EditorView.h"
#include "Editor/Window/EditorWindowController.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace vorlen {
namespace {

using editor_fixtures::EditorHarness;

struct MinimumSizeCase {
    const char* name;
    bool agent;
    float playbackRate; // other than 1: the speed badge joins the row
    int layoutPreset;
    // Which side panels still fit beside the preview; the assets panel gives way first.
    bool assetsShown;
    bool inspectorShown;
};

// The real window with the real preview, made as small as it may be.
class EditorMinimumSizeTest : public testing::TestWithParam<MinimumSizeCase> {
protected:
    void SetUp() override
    {
        installDesignAccessibility();
        harness_.open();
        EditorPanels panels = EditorPanels::placeholders();
        panels.preview = [](EditorModel& model, QWidget* parent) -> QWidget* {
            return new PreviewPanel(model, parent, PreviewActions::standard(model));
        };
        window_ = new EditorWindowController(harness_.model, harness_.dialogs, panels);
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
    }
    void TearDown() override
    {
        if (window_) {
            harness_.dialogs->confirmAnswer = true;
            window_->close();
            delete window_.data();
        }
    }
    EditorModel& model() { return *harness_.model; }
    void shrinkToMinimum()
    {
        window_->resize(EditorWindowController::kMinimumWidth, EditorWindowController::kMinimumHeight);
        for (int turn = 0; turn < 10; ++turn) {
            QApplication::processEvents();
        }
        ASSERT_EQ(window_->width(), EditorWindowController::kMinimumWidth);
    }
    EditorView& view() { return *window_->findChild<EditorView*>(); }
    PreviewTransportBar& transport() { return *window_->findChild<PreviewTransportBar*>(); }
    QRect inWindow(const QWidget& widget) { return {widget.mapTo(window_.data(), QPoint(0, 0)), widget.size()}; }

    // Every shown control of the bar at no less than its size hint, inside the bar, none over another.
    static void expectEveryControlWhole(PreviewTransportBar& bar)
    {
        const std::vector<std::pair<const char*, QWidget*>> controls{{"lanes", bar.lanesButton()},
                                                                     {"add", bar.addButton()},
                                                                     {"current time", bar.currentTimeLabel()},
                                                                     {"jump to start", bar.jumpStartButton()},
                                                                     {"play", bar.playButton()},
                                                                     {"jump to end", bar.jumpEndButton()},
                                                                     {"duration", bar.durationLabel()},
                                                                     {"speed badge", bar.speedBadge()},
                                                                     {"quality", bar.qualityButton()},
                                                                     {"preview", bar.previewButton()}};
        std::vector<QRect> placed;
        for (const auto& [name, control] : controls) {
            if (control->isHidden()) {
                continue;
            }
            EXPECT_GE(control->width(), control->sizeHint().width()) << name;
            EXPECT_TRUE(bar.rect().contains(control->geometry())) << name;
            for (const QRect& other : placed) {
                EXPECT_FALSE(other.intersects(control->geometry())) << name << " overlaps another control";
            }
            placed.push_back(control->geometry());
        }
    }

    EditorHarness harness_;
    QPointer<EditorWindowController> window_;
};

TEST_P(EditorMinimumSizeTest, EveryTransportControlShowsAllOfItselfAndTheMessageLeavesPlayUncovered)
{
    const MinimumSizeCase& row = GetParam();
    model().setLayoutPreset(row.layoutPreset);
    model().setShowAIAgent(row.agent);
    model().setPlaybackRate(row.playbackRate);
    shrinkToMinimum();

    PreviewTransportBar& bar = transport();
    ASSERT_TRUE(bar.isVisible());
    const QRect barRect = inWindow(bar);
    // The bar itself lies inside the preview panel's frame and the window.
    EXPECT_TRUE(inWindow(*view().previewPanel()).contains(barRect)) << "bar " << barRect.x() << "+" << barRect.width();
    EXPECT_TRUE(window_->rect().contains(barRect));
    EXPECT_EQ(view().assetsPanel()->isVisible(), row.assetsShown);
    EXPECT_EQ(view().inspectorPanel()->isVisible(), row.inspectorShown);
    EXPECT_EQ(bar.speedBadge()->isVisible(), row.playbackRate != 1.0F);

    expectEveryControlWhole(bar);
    if (view().timelinePanel()->isVisible()) {
        EXPECT_TRUE(window_->rect().contains(inWindow(*view().timelinePanel()))) << "the timeline is cut off";
    }
    // A button that shows its glyph alone still says what it is.
    for (PreviewChromeButton* button : {bar.addButton(), bar.qualityButton(), bar.previewButton()}) {
        if (button->texts().isEmpty()) {
            EXPECT_EQ(button->toolTip(), button->accessibleName());
            EXPECT_FALSE(button->accessibleName().isEmpty());
        }
    }

    model().flash(QStringLiteral("Secret Shield: 3 new finding(s), 2 to review"));
    QLabel* status = view().statusLabel();
    ASSERT_TRUE(status->isVisible());
    const QRect message = inWindow(*status);
    EXPECT_FALSE(message.intersects(inWindow(*bar.playButton())));
    EXPECT_FALSE(message.intersects(barRect));
    EXPECT_TRUE(window_->rect().contains(message));
}

INSTANTIATE_TEST_SUITE_P(Rows, EditorMinimumSizeTest,
                         testing::Values(MinimumSizeCase{"standard", false, 1.0F, 1, true, true},
                                         MinimumSizeCase{"agentOpen", true, 1.0F, 1, false, false},
                                         MinimumSizeCase{"agentOpenWithSpeedBadge", true, 2.0F, 1, false, false},
                                         MinimumSizeCase{"focusPreviewWithAgent", true, 1.0F, 3, false, false},
                                         // The badge leaves no room for the assets panel.
                                         MinimumSizeCase{"compactTimelineWithSpeedBadge", false, 0.5F, 5, false, true}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(EditorMinimumSizeTest, SidePanelsComeBackWhenTheWindowWidens)
{
    model().setShowAIAgent(true);
    shrinkToMinimum();
    EXPECT_FALSE(view().assetsPanel()->isVisible());
    EXPECT_TRUE(model().showAssets());
    EXPECT_TRUE(model().showInspector());

    window_->resize(1900, 1000);
    for (int turn = 0; turn < 10; ++turn) {
        QApplication::processEvents();
    }
    EXPECT_TRUE(view().assetsPanel()->isVisible());
    EXPECT_TRUE(view().inspectorPanel()->isVisible());
    // With room to spare nothing is folded.
    EXPECT_EQ(transport().foldedButtons(), 0);
    EXPECT_EQ(transport().addButton()->texts(), QStringList{QStringLiteral("Add")});
}

TEST_F(EditorMinimumSizeTest, AnHourLongVideoWidensTheReadoutsWithoutCuttingThem)
{
    shrinkToMinimum();
    const int before = transport().minimumSizeHint().width();
    model().edit(std::nullopt, [](Project& project) {
        Clip hold(0, 0, project.clips.front().source);
        hold.freezeDuration = 4000;
        project.clips.push_back(hold);
    });
    harness_.settle();
    for (int turn = 0; turn < 10; ++turn) {
        QApplication::processEvents();
    }
    ASSERT_GE(model().duration(), 3600);
    EXPECT_GT(transport().minimumSizeHint().width(), before);
    EXPECT_TRUE(inWindow(*view().previewPanel()).contains(inWindow(transport())));
    expectEveryControlWhole(transport());
}

// A window too short for the panels above the timeline takes the room from the timeline, and gives it back.
TEST(EditorTimelineRoomTest, AShortWindowTakesItsRoomFromTheTimelineAndGivesItBack)
{
    installDesignAccessibility();
    EditorHarness harness;
    harness.open();
    EditorPanels panels = EditorPanels::placeholders();
    constexpr int kTallInspector = 380;
    panels.inspector = [](EditorModel&, QWidget* parent) -> QWidget* {
        auto* tall = new QWidget(parent);
        tall->setMinimumHeight(kTallInspector);
        return tall;
    };
    QPointer<EditorWindowController> window(new EditorWindowController(harness.model, harness.dialogs, panels));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EditorView& view = *window->findChild<EditorView*>();
    const auto resized = [&](int height) {
        window->resize(EditorWindowController::kMinimumWidth, height);
        for (int turn = 0; turn < 10; ++turn) {
            QApplication::processEvents();
        }
        ASSERT_EQ(window->height(), height);
    };

    resized(EditorWindowController::kMinimumHeight);
    QWidget& timeline = *view.timelinePanel();
    const QRect placed(timeline.mapTo(window.data(), QPoint(0, 0)), timeline.size());
    EXPECT_TRUE(window->rect().contains(placed)) << "timeline bottom " << placed.bottom();
    EXPECT_LT(timeline.height(), EditorView::kTimelineHeight);
    EXPECT_GE(timeline.height(), EditorView::kCompactTimelineHeight);
    EXPECT_GE(view.inspectorPanel()->height(), kTallInspector);

    resized(1000);
    EXPECT_EQ(timeline.height(), EditorView::kTimelineHeight);

    harness.dialogs->confirmAnswer = true;
    window->close();
    delete window.data();
}

} // namespace
} // namespace vorlen
