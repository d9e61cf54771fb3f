/*
 * Drives a complete editor window with synthetic mouse and key events over a generated project
 * with fake secrets, and compares what the inspector shows with what the bundle holds. Setup
 * creates the project, opens the model through the harness and only then builds the menus and the
 * window around that model; teardown closes the window again if a test has not already done so.
 * The first test is one long chain in which each stage uses the findings of the scan before it:
 * review, mask resize, export notice, smallest window. The second closes the window in mid-scan
 * and expects model and bundle unchanged.
 */
#include "Editor/Window/EditorWindowController.h"

#include "Core/Bundle/ProjectBundle.h"
#include "Core/Settings/Prefs.h"
#include "Design/AccessibleControl.h"
#include "Editor/Canvas/CanvasHandle.h"
#include "Editor/Canvas/CanvasOverlay.h"
#include "Editor/ExportSheet/ExportSheet.h"
#include "Editor/ExportSheet/ShieldExportNotice.h"
#include "Editor/Inspectors/InspectorPanel.h"
#include "Editor/Inspectors/RedactionInspector.h"
#include "Editor/Inspectors/RedactionRow.h"
#include "Editor/Inspectors/SecretShieldInspector.h"
#include "Editor/Model/EditorFixtures.h"
#include "Editor/Timeline/ShieldLane.h"
#include "Editor/Timeline/TimelinePanel.h"
#include "Editor/Window/EditorView.h"
#include "Editor/Window/StandardEditorParts.h"
#include "Services/SampleProject.h"
#include "Shell/Menus/ApplicationMenus.h"

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

namespace vorlen {
namespace {

using editor_fixtures::EditorHarness;
using editor_fixtures::waitUntil;

// The editor window with the application's own preview canvas, timeline, inspector and export sheet over the
// Secret Shield demo (the project `vorlen make-sample --secrets` makes), with the real scanner: a person scans,
// reviews, resizes a mask and opens the export, checking project.json and undo on the way.
QString accessibleControlText(QWidget* widget)
{
    // Falls back to the tooltip when no accessible name is set. The text is used only to say which
    // button failed the layout check.
    return widget->accessibleName().isEmpty() ? widget->toolTip() : widget->accessibleName();
}

class EditorSecretShieldTest : public testing::Test {
protected:
    void SetUp() override
    {
        installDesignAccessibility();
        // The same project as the verb: 12 s at 1920 × 1200, 30 fps, camera, fake secrets on screen.
        Result<QString> demo =
            SampleProject::create(harness_.folder.filePath(QStringLiteral("demo")),
                                  QStringLiteral("Secret Shield Demo"), 12, QSizeF(1920, 1200), 30, true, true);
        // A failed ASSERT in SetUp skips the test body, but TearDown still runs, so TearDown has
        // to cope with a window that was never created.
        ASSERT_TRUE(demo.has_value()) << demo.error().message.toStdString();
        harness_.bundle = *demo;
        // Only the scan function comes from the standard environment; the rest of the harness
        // stays as it is.
        harness_.scanSecrets = EditorEnvironment::standard(nullptr, nullptr).scanSecrets;
        // "Read every" set to one second keeps the scan short on a busy machine.
        ASSERT_TRUE(Prefs::set(Prefs::shieldInterval, 1.0).has_value());
        harness_.open();
        const EditorApplicationParts parts = standardEditorParts();
        menus_ = std::make_unique<ApplicationMenus>(AppCommandTargets{}, MenuLinks{}, harness_.dialogs,
                                                    CommandLineLink(QString(), {}, nullptr));
        EditorPanels panels = EditorPanels::placeholders();
        panels.installMenuBar = menus_->installer();
        panels.preview = parts.panels.preview;
        panels.timeline = parts.panels.timeline;
        panels.inspector = parts.panels.inspector;
        panels.exportSheet = parts.panels.exportSheet;
        window_ = new EditorWindowController(harness_.model, harness_.dialogs, panels);
        window_->resize(1600, 1000);
        window_->show();
        QApplication::setActiveWindow(window_);
        // undo() sends Ctrl+Z to the window, and window shortcuts fire only while their window is
        // active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_));
        QTest::qWait(50);
    }

    void TearDown() override
    {
        // window_ is a QPointer and turns null when the window is destroyed, so a test that has
        // deleted the window itself is not followed by a second delete.
        if (window_) {
            // Set before close(), so that a confirmation asked while closing is already answered.
            harness_.dialogs->confirmAnswer = true;
            window_->close();
            delete window_.data();
        }
    }

    EditorModel& model() { return *harness_.model; }
    InspectorPanel& inspector() { return *window_->findChild<InspectorPanel*>(); }
    // Writes the model and reads the bundle back, so callers compare the stored project and not
    // the one in memory. If loading fails it reports that and returns an empty project, which lets
    // the test go on to its own checks instead of dereferencing an error.
    Project saved()
    {
        EXPECT_TRUE(model().save());
        Result<Project> project = ProjectBundle::load(harness_.bundle);
        EXPECT_TRUE(project.has_value());
        return project ? *project : Project(QString());
    }
    // Does nothing unless VORLEN_SCREENSHOTS names a folder, so normal runs write no pictures.
    void shoot(const QString& name)
    {
        const QString folder = qEnvironmentVariable("VORLEN_SCREENSHOTS");
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            QTest::qWait(50);
            window_->grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
        }
    }
    // Goes through the key instead of calling the model, so the shortcut's route to the command is
    // tested too.
    void undo()
    {
        QTest::keyClick(window_.data(), Qt::Key_Z, Qt::ControlModifier);
        QTest::qWait(20);
    }

    EditorHarness harness_;
    std::unique_ptr<ApplicationMenus> menus_;
    // Tracks the window without owning it. TearDown deletes the window before the members above
    // are destroyed, so the menus and the model outlive the window built on them.
    QPointer<EditorWindowController> window_;
};

TEST_F(EditorSecretShieldTest, APersonScansReviewsResizesAMaskAndIsToldAtExport)
{
    // Open the Secret Shield tab from the rail and scan.
    ASSERT_NE(window_->findChild<InspectorPanel*>(), nullptr);
    QTest::mouseClick(inspector().tabButton(InspectorTab::shield), Qt::LeftButton);
    QTest::qWait(20);
    auto* form = qobject_cast<SecretShieldInspector*>(inspector().form());
    ASSERT_NE(form, nullptr);
    QTest::mouseClick(form->scanButton(), Qt::LeftButton);
    // Checked with no wait after the click: the label has to change within the click itself.
    EXPECT_TRUE(form->scanButton()->text().startsWith(QStringLiteral("Scanning")));
    shoot(QStringLiteral("shield-window-scanning"));
    ASSERT_TRUE(waitUntil([&] { return !model().shieldProgress().has_value(); }, 600));
    // The message dereferences the optional error, which is fine because gtest evaluates it only
    // when the assertion fails, that is, when there is an error.
    ASSERT_FALSE(model().shieldError().has_value()) << model().shieldError()->toStdString();
    QTest::qWait(500);
    harness_.settle();
    // Looked up again instead of reusing the pointer from before the scan, so the test does not
    // depend on the form widget surviving the update.
    form = qobject_cast<SecretShieldInspector*>(inspector().form());
    ASSERT_NE(form, nullptr);
    const std::size_t found = form->rows().size();
    // Also guards the indexing below, which reviews rows 0 and 1.
    ASSERT_GE(found, 2U) << "the demo shows several fake secrets";
    EXPECT_EQ(form->scanButton()->text(), QStringLiteral("Scan Again"));
    Project onDisk = saved();
    // One row, one saved overlay and one pending review per finding: with 4 rows, both counts on
    // disk must be 4.
    EXPECT_EQ(onDisk.redactionOverlays().size(), found);
    ASSERT_TRUE(onDisk.secretScan.has_value());
    EXPECT_EQ(onDisk.pendingRedactionCount(), static_cast<std::int64_t>(found));
    auto* lane = dynamic_cast<ShieldLane*>(window_->findChild<TimelinePanel*>()->lane(TimelineRow::Kind::shield));
    ASSERT_NE(lane, nullptr);
    // At least, not exactly, because the lane may offer other items besides the findings.
    EXPECT_GE(lane->accessibleItems().size(), found);
    shoot(QStringLiteral("shield-window-scanned"));

    // Accept the first finding, allow the second: one step each, written to project.json.
    const QUuid first = form->rows()[0]->overlay().id;
    const QUuid second = form->rows()[1]->overlay().id;
    // Gives no value when the overlay is gone or is not a redaction. An empty optional never
    // equals a status, so a lost overlay fails the comparison instead of passing unnoticed.
    const auto statusOf = [](const Project& project, const QUuid& id) {
        for (const Overlay& overlay : project.overlays) {
            if (overlay.id == id && overlay.redaction) {
                return std::optional<RedactionStatus>(overlay.redaction->status);
            }
        }
        return std::optional<RedactionStatus>();
    };
    QTest::mouseClick(form->rows()[0]->acceptButton(), Qt::LeftButton);
    QTest::qWait(20);
    EXPECT_EQ(statusOf(saved(), first), RedactionStatus::accepted);
    form = qobject_cast<SecretShieldInspector*>(inspector().form());
    QTest::mouseClick(form->rows()[1]->allowButton(), Qt::LeftButton);
    QTest::qWait(20);
    // Allowing the text means turning the proposed redaction down, hence the rejected status.
    EXPECT_EQ(statusOf(saved(), second), RedactionStatus::rejected);
    shoot(QStringLiteral("shield-window-reviewed"));
    undo();
    // One undo takes back only the second review. The first stays accepted, and the saves in
    // between have not cleared the undo history.
    EXPECT_EQ(statusOf(saved(), second), RedactionStatus::pending);
    EXPECT_EQ(statusOf(saved(), first), RedactionStatus::accepted);

    // Open the accepted mask from its row and make its box larger with the canvas's resize handle.
    form = qobject_cast<SecretShieldInspector*>(inspector().form());
    // Without a point the click would land in the row's centre. This one lands near the lower left
    // corner: in a row 60 px high, at (20, 48).
    QTest::mouseClick(form->rows()[0], Qt::LeftButton, {}, QPoint(20, form->rows()[0]->height() - 12));
    QTest::qWait(50);
    EXPECT_EQ(model().selection(), EditorSelection(OverlaySelection{first}));
    // Selecting the mask swaps the inspector's form, so the form pointer fetched above is not used
    // again until it is reassigned.
    ASSERT_NE(qobject_cast<RedactionInspector*>(inspector().form()), nullptr);
    auto* canvas = window_->findChild<CanvasOverlay*>();
    ASSERT_NE(canvas, nullptr);
    ASSERT_TRUE(waitUntil([&] { return canvas->maskResizeHandle().isVisible(); }, 5));
    const auto trackOf = [](const Project& project, const QUuid& id) {
        for (const Overlay& overlay : project.overlays) {
            if (overlay.id == id && overlay.redaction) {
                return overlay.redaction->track;
            }
        }
        return std::vector<RedactionKey>();
    };
    const std::vector<RedactionKey> before = trackOf(model().project(), first);
    // trackOf returns an empty track for a missing mask, so this protects the front() calls below.
    ASSERT_FALSE(before.empty());
    CanvasHandle& grip = canvas->maskResizeHandle();
    const QPoint from = grip.rect().center();
    QTest::mousePress(&grip, Qt::LeftButton, {}, from);
    // Six moves of (6, 4) px end at (36, 24), the point of the release.
    for (int step = 1; step <= 6; ++step) {
        QTest::mouseMove(&grip, from + QPoint(6 * step, 4 * step));
    }
    QTest::mouseRelease(&grip, Qt::LeftButton, {}, from + QPoint(36, 24));
    QTest::qWait(20);
    const std::vector<RedactionKey> after = trackOf(saved(), first);
    ASSERT_EQ(after.size(), before.size());
    // Only growth is checked, because the size in project units depends on the canvas scale. The x
    // check shows that the left edge stays in place.
    EXPECT_GT(after.front().rect.rect().width(), before.front().rect.rect().width());
    EXPECT_GT(after.front().rect.rect().height(), before.front().rect.rect().height());
    EXPECT_DOUBLE_EQ(after.front().rect.rect().x(), before.front().rect.rect().x());
    shoot(QStringLiteral("shield-window-resized"));
    undo();
    // All six moves of the drag count as one undo step.
    EXPECT_EQ(trackOf(saved(), first), before);

    // Export: the sheet says how many findings wait before anything runs.
    model().setSelection(std::monostate{});
    model().perform(EditorCommand::export_);
    ASSERT_TRUE(waitUntil([&] { return window_->view()->exportSheet() != nullptr; }, 5));
    auto* sheet = qobject_cast<ExportSheet*>(window_->view()->exportSheet());
    ASSERT_NE(sheet, nullptr);
    auto* notice = sheet->findChild<ShieldExportNotice*>();
    ASSERT_TRUE(waitUntil([&] { return notice != nullptr && notice->isVisible(); }, 5));
    const std::int64_t pending = model().project().pendingVisibleRedactionCount();
    // The undone Allow left the second finding pending, so the notice has something to report.
    ASSERT_GE(pending, 1);
    // With 1 pending this reads "1 finding not reviewed", with 3 it reads "3 findings not
    // reviewed".
    EXPECT_EQ(notice->shown()->title, QStringLiteral("Secret Shield: %1 finding%2 not reviewed")
                                          .arg(pending)
                                          .arg(pending == 1 ? QString() : QStringLiteral("s")));
    // The card sits in the form's column; a person scrolls down to it.
    if (auto* scroll = sheet->findChild<QScrollArea*>()) {
        scroll->ensureWidgetVisible(notice);
    }
    QTest::qWait(50);
    const QString folder = qEnvironmentVariable("VORLEN_SCREENSHOTS");
    // No mkpath is needed, since the earlier shoot() calls in this test have created the folder.
    if (!folder.isEmpty()) {
        sheet->grab().save(QDir(folder).filePath(QStringLiteral("shield-window-export-sheet.png")));
    }
    QTest::mouseClick(notice->button(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !model().showExport(); }, 5));
    EXPECT_EQ(model().inspectorTab(), InspectorTab::shield);
    EXPECT_NE(qobject_cast<SecretShieldInspector*>(inspector().form()), nullptr);

    // At the window's smallest the rows still show their whole review buttons and time.
    window_->resize(EditorWindowController::kMinimumWidth, EditorWindowController::kMinimumHeight);
    QTest::qWait(100);
    // If the inspector is hidden at this size there are no rows to measure.
    if (inspector().isVisible()) {
        form = qobject_cast<SecretShieldInspector*>(inspector().form());
        ASSERT_NE(form, nullptr);
        for (RedactionRow* row : form->rows()) {
            for (QWidget* part : {static_cast<QWidget*>(row->acceptButton()), static_cast<QWidget*>(row->allowButton()),
                                  static_cast<QWidget*>(row->timeButton())}) {
                // geometry() is in the coordinates of the button's parent, so this check counts on
                // the row being that parent.
                EXPECT_TRUE(row->rect().contains(part->geometry())) << accessibleControlText(part).toStdString();
            }
            EXPECT_LE(row->width(), form->width());
        }
    }
    shoot(QStringLiteral("shield-window-minimum"));
}

TEST_F(EditorSecretShieldTest, ClosingTheWindowDuringAScanLeavesTheProjectAsItWas)
{
    const Project opened = model().project();
    QTest::mouseClick(inspector().tabButton(InspectorTab::shield), Qt::LeftButton);
    QTest::qWait(20);
    auto* form = qobject_cast<SecretShieldInspector*>(inspector().form());
    ASSERT_NE(form, nullptr);
    QTest::mouseClick(form->scanButton(), Qt::LeftButton);
    // Proves the scan is under way before the window closes; otherwise the checks below could pass
    // without testing anything.
    ASSERT_TRUE(model().shieldProgress().has_value());
    window_->close();
    delete window_.data();
    // The scan's worker stops early; nothing is merged or written.
    ASSERT_TRUE(waitUntil([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }, 120));
    harness_.settle();
    EXPECT_FALSE(model().shieldProgress().has_value());
    EXPECT_TRUE(model().project().redactionOverlays().empty());
    // Loads directly and not through saved(), which would write the model first and hide what the
    // scan left on disk.
    const Result<Project> onDisk = ProjectBundle::load(harness_.bundle);
    ASSERT_TRUE(onDisk.has_value());
    EXPECT_EQ(*onDisk, opened);
}

} // namespace
} // namespace vorlen
