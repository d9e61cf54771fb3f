#include "Editor/Timeline/ShieldLane.h"

#include "Editor/Model/EditorFixtures.h"
#include "Editor/Timeline/LaneHeaders.h"
#include "Editor/Timeline/TimelinePanel.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QDir>
#include <QHelpEvent>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

namespace vorlen {
namespace {

using editor_fixtures::EditorHarness;
using editor_fixtures::recordedProject;

Overlay shieldLaneMask(double start, double end, RedactionStatus status = RedactionStatus::pending,
                       SecretKind kind = SecretKind::apiKey)
{
    Redaction redaction(kind, QStringLiteral("sk_live_••••••Qx"), QStringLiteral("print"), start, end,
                        {RedactionKey{start, CGRectCodable(QRectF(0.1, 0.1, 0.2, 0.05))}});
    redaction.status = status;
    Overlay overlay(Overlay::Kind::blur, start, end, QRectF(0.1, 0.1, 0.2, 0.05));
    overlay.redaction = redaction;
    return overlay;
}

struct LaneCase {
    const char* name;
    std::vector<std::pair<double, double>> spans; // recording seconds, in overlay order
    std::vector<int> rows;                        // expected row of each bar, in drawing order
    std::vector<int> order;                       // which overlay each bar belongs to, in drawing order
    int height;
};

class ShieldLaneLayoutTest : public testing::TestWithParam<LaneCase> {};

TEST_P(ShieldLaneLayoutTest, PacksBarsIntoRows)
{
    Project project = recordedProject(20);
    for (const auto& [start, end] : GetParam().spans) {
        project.overlays.push_back(shieldLaneMask(start, end));
    }
    project.overlays.push_back(Overlay(Overlay::Kind::text, 0, 20, QRectF(0.1, 0.1, 0.5, 0.2))); // no mask: never a bar
    const std::vector<ShieldLane::Item> items = ShieldLane::layout(project);
    std::vector<int> rows;
    std::vector<int> order;
    for (const ShieldLane::Item& item : items) {
        rows.push_back(item.row);
        const auto index = std::find_if(project.overlays.begin(), project.overlays.end(),
                                        [&item](const Overlay& o) { return o.id == item.overlay.id; });
        order.push_back(static_cast<int>(index - project.overlays.begin()));
    }
    EXPECT_EQ(rows, GetParam().rows);
    EXPECT_EQ(order, GetParam().order);
    EXPECT_EQ(ShieldLane::height(project), GetParam().height);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ShieldLaneLayoutTest,
    testing::Values(LaneCase{"empty", {}, {}, {}, 21},
                    // Sorted by start; the later-listed one that starts first is drawn first.
                    LaneCase{"sortedByStart", {{5, 6}, {1, 2}}, {0, 0}, {1, 0}, 21},
                    // Equal starts keep the overlay order: the first listed takes row 0.
                    LaneCase{"equalStarts", {{2, 3}, {2, 4}}, {0, 1}, {0, 1}, 34},
                    // 0.0000005 s before the end is within the microsecond: same row.
                    LaneCase{"followsWithinAMicrosecond", {{1, 2}, {1.9999995, 3}}, {0, 0}, {0, 1}, 21},
                    // 0.00001 s before the end overlaps: next row (2 rows: 2 × 13 + 8).
                    LaneCase{"overlapsByTenMicroseconds", {{1, 2}, {1.99999, 3}}, {0, 1}, {0, 1}, 34},
                    // Six at once: rows 0–4, the sixth shares row 4; 5 × 13 + 8.
                    LaneCase{"sixOverlap",
                             {{1, 5}, {1.1, 5}, {1.2, 5}, {1.3, 5}, {1.4, 5}, {1.5, 5}},
                             {0, 1, 2, 3, 4, 4},
                             {0, 1, 2, 3, 4, 5},
                             73},
                    // A freed row is reused before a new one opens.
                    LaneCase{"reusesFreedRow", {{1, 3}, {2, 4}, {3.5, 5}}, {0, 1, 0}, {0, 1, 2}, 34}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ShieldLaneTest, BarsFollowTheClipsShowingTheirRecording)
{
    // The recording's 0–5 s plays twice, 5–10 s is cut.
    Project project = recordedProject(10);
    project.clips = {Clip(0, 5, RecordingSource{}), Clip(0, 5, RecordingSource{})};
    project.overlays = {shieldLaneMask(3, 4), shieldLaneMask(6, 7)};
    const std::vector<ShieldLane::Item> items = ShieldLane::layout(project);
    ASSERT_EQ(items.size(), 2U);
    EXPECT_EQ(items[0].range, (TimeRange{3, 4}));
    EXPECT_EQ(items[1].range, (TimeRange{8, 9}));
    EXPECT_EQ(items[0].overlay.id, items[1].overlay.id);

    // The shortest bar is 6 pixels wide, whatever the zoom.
    const ShieldLane::Item tiny{project.overlays[0], TimeRange{2, 2.001}, 3};
    EXPECT_EQ(ShieldLane::barRect(tiny, 10), QRectF(20, 3 * 13 + 4, 6, 11));
    EXPECT_EQ(ShieldLane::barRect(tiny, 100000), QRectF(200000, 43, 100, 11));
    EXPECT_EQ(ShieldLane::tooltip(*project.overlays[0].redaction), QStringLiteral("API key / token — pending"));
}

// The real timeline panel over a project with masks.
class ShieldLanePanelTest : public testing::Test {
protected:
    void open(const Project& project)
    {
        harness_ = std::make_unique<EditorHarness>(project);
        harness_->open();
        panel_ = std::make_unique<TimelinePanel>(model(), nullptr);
        panel_->resize(1400, 420);
        panel_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel_.get()));
        model().setPixelsPerSecond(100);
        QTest::qWait(20);
    }
    void TearDown() override { panel_.reset(); }
    EditorModel& model() { return *harness_->model; }
    ShieldLane* lane() { return dynamic_cast<ShieldLane*>(panel_->lane(TimelineRow::Kind::shield)); }

    std::unique_ptr<EditorHarness> harness_;
    std::unique_ptr<TimelinePanel> panel_;
};

TEST_F(ShieldLanePanelTest, ARowAppearsWithMasksAndAClickOpensTheMask)
{
    Project project = recordedProject(20);
    project.clips = {Clip(0, 8, RecordingSource{}), Clip(12, 20, RecordingSource{})};
    open(project);
    EXPECT_EQ(lane(), nullptr);

    // Three findings (one split by the cut at 8–12 s) and a rejected one.
    model().edit(std::nullopt, [](Project& p) {
        p.overlays = {shieldLaneMask(1, 3), shieldLaneMask(2, 4, RedactionStatus::accepted),
                      shieldLaneMask(7, 14, RedactionStatus::rejected, SecretKind::email)};
        p.syncRedactionTimes();
    });
    QTest::qWait(20);
    ASSERT_NE(lane(), nullptr);
    EXPECT_EQ(lane()->QWidget::height(), 34);
    const std::vector<TimelineLane::AccessibleItem> items = lane()->accessibleItems();
    ASSERT_EQ(items.size(), 4U);
    EXPECT_EQ(items[3].name, QStringLiteral("Email — rejected: sk_live_••••••Qx"));

    // Clicking the second bar of the split finding selects it and opens the Secret Shield tab.
    const QUuid split = model().project().overlays[2].id;
    const std::size_t steps = model().history().undoCount();
    const double playhead = model().currentTime();
    QTest::mouseClick(lane(), Qt::LeftButton, {}, items[3].rect.center().toPoint());
    EXPECT_EQ(model().selection(), EditorSelection(OverlaySelection{split}));
    EXPECT_EQ(model().inspectorTab(), InspectorTab::shield);
    EXPECT_EQ(model().history().undoCount(), steps);
    EXPECT_DOUBLE_EQ(model().currentTime(), playhead);

    // Through the accessibility tree: a press on the first bar.
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(lane());
    ASSERT_NE(face, nullptr);
    ASSERT_GE(face->childCount(), 1);
    QAccessibleActionInterface* action = face->child(0)->actionInterface();
    ASSERT_NE(action, nullptr);
    action->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(model().selection(), EditorSelection(OverlaySelection{model().project().overlays[0].id}));

    const QString folder = qEnvironmentVariable("VORLEN_TIMELINE_SHOTS");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        panel_->grab().save(QDir(folder).filePath(QStringLiteral("shield-lane.png")));
    }

    // Switching the lane off hides the row; the masks stay.
    QSet<QString> lanes = model().visibleLanes();
    lanes.remove(QStringLiteral("shield"));
    model().setVisibleLanes(lanes);
    QTest::qWait(20);
    EXPECT_EQ(lane(), nullptr);
    EXPECT_EQ(model().project().overlays.size(), 3U);
}

} // namespace
} // namespace vorlen
