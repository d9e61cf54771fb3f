#include "Editor/ExportSheet/ShieldExportNotice.h"

#include "Design/AccessibleControl.h"
#include "Editor/ExportSheet/ExportSheet.h"
#include "Editor/Model/EditorFixtures.h"
#include "Editor/Window/EditorView.h"
#include "Editor/Window/EditorWindowController.h"
#include "Editor/Window/StandardEditorParts.h"

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace vorlen {
namespace {

using editor_fixtures::EditorHarness;
using editor_fixtures::recordedProject;
using editor_fixtures::waitUntil;

Overlay noticeMask(double start, double end, RedactionStatus status = RedactionStatus::pending)
{
    Redaction redaction(SecretKind::apiKey, QStringLiteral("ghp_••••••zz"), QStringLiteral("print"), start, end,
                        {RedactionKey{start, CGRectCodable(QRectF(0.1, 0.1, 0.2, 0.05))}});
    redaction.status = status;
    Overlay overlay(Overlay::Kind::blur, start, end, QRectF(0.1, 0.1, 0.2, 0.05));
    overlay.redaction = redaction;
    return overlay;
}

struct NoticeCase {
    const char* name;
    std::vector<Overlay> masks;
    bool scanned;
    bool hasRecording;
    bool cutAfterFive; // the timeline shows only the recording's first 5 s
    std::optional<ShieldExportNotice::Card::Kind> kind;
    const char* title;
};

class ShieldExportNoticeCardTest : public testing::TestWithParam<NoticeCase> {};

TEST_P(ShieldExportNoticeCardTest, ChoosesTheCard)
{
    const NoticeCase& row = GetParam();
    Project project = recordedProject(10);
    if (row.cutAfterFive) {
        project.clips = {Clip(0, 5, RecordingSource{})};
    }
    project.overlays = row.masks;
    if (row.scanned) {
        project.secretScan = SecretScanInfo(QDateTime::currentDateTimeUtc(), 0.25, 300, 40, 1, 12.0);
    }
    if (!row.hasRecording) {
        project.recording.reset();
        project.clips.clear();
    }
    const std::optional<ShieldExportNotice::Card> card = ShieldExportNotice::card(project);
    ASSERT_EQ(card.has_value(), row.kind.has_value());
    if (card) {
        EXPECT_EQ(card->kind, *row.kind);
        EXPECT_EQ(card->title, QString::fromUtf8(row.title));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cards, ShieldExportNoticeCardTest,
    testing::Values(
        NoticeCase{"onePendingHasNoPlural",
                   {noticeMask(1, 2)},
                   true,
                   true,
                   false,
                   ShieldExportNotice::Card::Kind::review,
                   "Secret Shield: 1 finding not reviewed"},
        NoticeCase{"threePending",
                   {noticeMask(1, 2), noticeMask(2, 3), noticeMask(3, 4), noticeMask(4, 5, RedactionStatus::accepted)},
                   true,
                   true,
                   false,
                   ShieldExportNotice::Card::Kind::review,
                   "Secret Shield: 3 findings not reviewed"},
        // Pending but never scanned (masks made by hand or while recording): still the review card.
        NoticeCase{"pendingWithoutScan",
                   {noticeMask(1, 2)},
                   false,
                   true,
                   false,
                   ShieldExportNotice::Card::Kind::review,
                   "Secret Shield: 1 finding not reviewed"},
        // A pending finding whose recording time was cut does not count.
        NoticeCase{"pendingCutAway", {noticeMask(6, 7)}, true, true, true, std::nullopt, ""},
        NoticeCase{"allReviewed", {noticeMask(1, 2, RedactionStatus::rejected)}, true, true, false, std::nullopt, ""},
        NoticeCase{"neverScanned",
                   {},
                   false,
                   true,
                   false,
                   ShieldExportNotice::Card::Kind::scan,
                   "Secret Shield hasn't scanned this recording"},
        NoticeCase{"importedMediaOnly", {}, false, false, false, std::nullopt, ""}),
    [](const auto& row) { return std::string(row.param.name); });

// The editor window with the application's export sheet over a project with masks.
class ShieldExportNoticeSheetTest : public testing::Test {
protected:
    void open(const Project& project)
    {
        installDesignAccessibility();
        harness_ = std::make_unique<EditorHarness>(project);
        harness_->open();
        EditorPanels panels = EditorPanels::placeholders();
        panels.exportSheet = standardEditorParts().panels.exportSheet;
        window_ = new EditorWindowController(harness_->model, harness_->dialogs, panels);
        window_->show();
        QApplication::setActiveWindow(window_);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_));
    }
    void TearDown() override
    {
        if (window_) {
            harness_->dialogs->confirmAnswer = true;
            window_->close();
            delete window_.data();
        }
    }
    EditorModel& model() { return *harness_->model; }
    ExportSheet* sheet() { return qobject_cast<ExportSheet*>(window_->view()->exportSheet()); }
    ShieldExportNotice* notice() { return sheet() != nullptr ? sheet()->findChild<ShieldExportNotice*>() : nullptr; }

    std::unique_ptr<EditorHarness> harness_;
    QPointer<EditorWindowController> window_;
};

TEST_F(ShieldExportNoticeSheetTest, TheSheetSaysFindingsWaitBeforeExportingAndReviewOpensTheShieldTab)
{
    Project project = recordedProject(10);
    project.overlays = {noticeMask(1, 2), noticeMask(3, 4)};
    project.secretScan = SecretScanInfo(QDateTime::currentDateTimeUtc(), 0.25, 300, 40, 2, 12.0);
    open(project);
    model().setSelection(OverlaySelection{model().project().overlays[0].id});
    model().setShowExport(true);
    ASSERT_TRUE(waitUntil([&] { return notice() != nullptr && notice()->isVisible(); }, 5));
    ASSERT_TRUE(notice()->shown().has_value());
    EXPECT_EQ(notice()->shown()->title, QStringLiteral("Secret Shield: 2 findings not reviewed"));
    EXPECT_EQ(notice()->button()->text(), QStringLiteral("Review"));
    const QString folder = qEnvironmentVariable("VORLEN_SCREENSHOTS");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        sheet()->grab().save(QDir(folder).filePath(QStringLiteral("export-notice.png")));
    }

    // Reviewing one leaves one; the card follows the project.
    model().overlays().setRedactionStatus(model().project().overlays[0].id, RedactionStatus::accepted);
    EXPECT_EQ(notice()->shown()->title, QStringLiteral("Secret Shield: 1 finding not reviewed"));

    // Review closes the sheet, opens the tab, clears the selection and, with a scan record, starts no scan.
    QTest::mouseClick(notice()->button(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !model().showExport(); }, 5));
    EXPECT_EQ(model().inspectorTab(), InspectorTab::shield);
    EXPECT_EQ(model().selection(), EditorSelection{});
    EXPECT_FALSE(model().shieldProgress().has_value());
    EXPECT_FALSE(model().shieldError().has_value());
}

// Every finding reviewed, before the sheet opens or while it is open: no card, no blank button, no room taken.
TEST_F(ShieldExportNoticeSheetTest, WithNothingToSayTheNoticeTakesNoRoom)
{
    const auto hasNoBlankControls = [&] {
        for (const QPushButton* button : sheet()->findChildren<QPushButton*>()) {
            if (button->isVisible() && button->text().isEmpty() && button->icon().isNull()) {
                return false;
            }
        }
        return true;
    };
    Project project = recordedProject(10);
    project.overlays = {noticeMask(1, 2, RedactionStatus::accepted), noticeMask(3, 4)};
    project.secretScan = SecretScanInfo(QDateTime::currentDateTimeUtc(), 0.25, 300, 40, 2, 12.0);
    for (const bool reviewedFirst : {true, false}) {
        SCOPED_TRACE(reviewedFirst);
        open(project);
        if (reviewedFirst) {
            model().overlays().setRedactionStatus(model().project().overlays[1].id, RedactionStatus::rejected);
        }
        model().setShowExport(true);
        ASSERT_TRUE(waitUntil([&] { return sheet() != nullptr && sheet()->isVisible(); }, 5));
        QTest::qWait(50);
        ASSERT_NE(notice(), nullptr);
        if (!reviewedFirst) {
            ASSERT_TRUE(notice()->isVisible());
            model().overlays().setRedactionStatus(model().project().overlays[1].id, RedactionStatus::rejected);
            QTest::qWait(50);
        }
        EXPECT_FALSE(notice()->shown().has_value());
        EXPECT_FALSE(notice()->isVisible());
        EXPECT_FALSE(notice()->parentWidget()->isVisible()) << "the empty section keeps its room";
        EXPECT_TRUE(hasNoBlankControls());
        const QString folder = qEnvironmentVariable("VORLEN_SCREENSHOTS");
        if (!folder.isEmpty()) {
            sheet()->grab().save(QDir(folder).filePath(reviewedFirst ? QStringLiteral("export-notice-none.png")
                                                                     : QStringLiteral("export-notice-gone.png")));
        }
        TearDown();
    }
}

TEST_F(ShieldExportNoticeSheetTest, AProjectNeverScannedOffersAScanThatStartsFromTheSheet)
{
    open(recordedProject(10));
    model().setShowExport(true);
    ASSERT_TRUE(waitUntil([&] { return notice() != nullptr && notice()->isVisible(); }, 5));
    EXPECT_EQ(notice()->shown()->kind, ShieldExportNotice::Card::Kind::scan);
    EXPECT_EQ(notice()->button()->text(), QStringLiteral("Scan…"));
    QTest::mouseClick(notice()->button(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !model().showExport(); }, 5));
    // The fixture has no scanner: the scan started and failed with its sentence.
    ASSERT_TRUE(waitUntil([&] { return model().shieldError().has_value(); }, 5));
    EXPECT_EQ(model().inspectorTab(), InspectorTab::shield);
}

} // namespace
} // namespace vorlen
