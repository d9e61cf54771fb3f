/*
 * Runs secret scans through an EditorModel against a fake scanner whose end the test decides, and
 * checks what reaches the project, the status message and the undo history. GatedScanner is handed
 * to the harness as scanSecrets before the model is opened, then holds each scan at a gate until
 * finish() opens it or a cancelled scan is poked. Scans run beside the test, so results are
 * awaited with waitUntil and not read straight after start(). The later tests need no scanner:
 * they review masks already in a project and place manual ones at the playhead.
 */
#include "Editor/Model/EditorFixtures.h"
#include "Services/Shield/SecretShield.h"

#include <QThreadPool>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace vorlen {
namespace {

using editor_fixtures::EditorHarness;
using editor_fixtures::recordedProject;
using editor_fixtures::waitUntil;

// The preview and rectangle are the same for every finding, so two findings differ only by
// fingerprint and times. The single key sits at the start of the range.
Redaction shieldFinding(const QString& fingerprint, double start, double end)
{
    return Redaction(SecretKind::apiKey, QStringLiteral("sk_live_••••"), fingerprint, start, end,
                     {RedactionKey{start, CGRectCodable(QRectF(0.1, 0.1, 0.2, 0.05))}});
}

// A scanner that reports progress, then waits until the test lets it finish (or the scan is cancelled) and
// returns the findings it was given. Thread-safe.
class GatedScanner {
public:
    // The returned function captures this, so the scanner must outlive every scan that uses it.
    // The tests declare it before the harness, which is therefore destroyed first.
    std::function<Result<SecretScanResult>(const Project&, const QString&, const SecretScanOptions&,
                                           const SecretScanner::Progress&, const std::atomic<bool>*)>
    function()
    {
        return [this](const Project&, const QString&, const SecretScanOptions&, const SecretScanner::Progress& progress,
                      const std::atomic<bool>* cancel) -> Result<SecretScanResult> {
            // Reported before the lock is taken and before started_ rises, so once started()
            // counts a scan, its progress call has already returned.
            progress(0.5);
            std::unique_lock lock(mutex_);
            ++started_;
            // The predicate is tested before sleeping, so a scan started after finish() passes
            // straight through. Setting the cancel flag does not wake the wait by itself; it takes
            // a notify for the flag to be read again.
            changed_.wait(lock, [&] { return open_ || (cancel && *cancel); });
            // Cancellation is checked first, so a cancelled scan returns the error even if the
            // gate has been opened as well.
            if (cancel && *cancel) {
                return Error::make(Error::Code::cancelled, QStringLiteral("Cancelled"));
            }
            if (failure_) {
                return *failure_;
            }
            SecretScanResult result;
            // Copied and not moved, so a later scan through the same open gate returns the same
            // findings.
            result.redactions = findings_;
            return result;
        };
    }
    // Opens the gate for good: scans that wait now and scans that start later all end with this
    // outcome. A failure takes precedence over the findings.
    void finish(std::vector<Redaction> findings, std::optional<Error> failure = std::nullopt)
    {
        std::scoped_lock lock(mutex_);
        findings_ = std::move(findings);
        failure_ = std::move(failure);
        open_ = true;
        changed_.notify_all();
    }
    // Cancelled scans are woken by a poke.
    void poke()
    {
        // The lock matters although no member changes. Without it the notify could fall between a
        // scan's test of the cancel flag and its going to sleep, and the scan would wait on.
        std::scoped_lock lock(mutex_);
        changed_.notify_all();
    }
    // Counts scans that have reached the gate, including those cancelled later, not scans that
    // have ended.
    int started() const
    {
        std::scoped_lock lock(mutex_);
        return started_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    int started_ = 0;
    std::vector<Redaction> findings_;
    std::optional<Error> failure_;
};

// Covers a whole successful scan: a repeated start, progress, an edit made meanwhile, and the
// merge as a single undo step.
TEST(EditorShieldTest, AScanMergesItsFindingsAsOneStep)
{
    GatedScanner scanner;
    EditorHarness harness(recordedProject(12));
    harness.scanSecrets = scanner.function();
    EditorModel& model = harness.open();

    model.secretScan().start(SecretScanOptions());
    model.secretScan().start(SecretScanOptions()); // a second press while scanning starts nothing
    EXPECT_TRUE(model.secretScan().isRunning());
    // Zero is expected here even if the scanner has already reported 0.5; the new value is awaited
    // on the next line.
    EXPECT_EQ(model.shieldProgress(), 0.0);
    ASSERT_TRUE(waitUntil([&] { return model.shieldProgress() == 0.5; }));

    // An edit made while the scan runs survives the merge.
    model.overlays().addOverlay(Overlay::Kind::text);
    scanner.finish({shieldFinding(QStringLiteral("a"), 1, 2), shieldFinding(QStringLiteral("b"), 4, 5)});
    ASSERT_TRUE(waitUntil([&] { return !model.secretScan().isRunning(); }));
    harness.settle();
    EXPECT_EQ(scanner.started(), 1);
    // The text overlay added during the scan plus the two findings.
    EXPECT_EQ(model.project().overlays.size(), 3u);
    EXPECT_EQ(model.project().pendingRedactionCount(), 2);
    EXPECT_TRUE(model.project().secretScan);
    EXPECT_EQ(model.statusMessage(), QStringLiteral("Secret Shield: 2 new finding(s), 2 to review"));
    // One step for the text overlay and one for the merge, however many findings the merge brings.
    EXPECT_EQ(model.history().undoCount(), 2u);
    EXPECT_FALSE(model.shieldError());
}

// Destroying the model must cancel its scan, because the gate stays shut here and nothing else can
// end the worker.
TEST(EditorShieldTest, AModelGoneDuringAScanStopsTheScanner)
{
    GatedScanner scanner;
    EditorHarness harness(recordedProject(12));
    harness.scanSecrets = scanner.function();
    harness.open();
    harness.model->secretScan().start(SecretScanOptions());
    // Makes sure the worker is really at the gate before the model goes; otherwise the test could
    // pass without a scan under way.
    ASSERT_TRUE(waitUntil([&] { return scanner.started() == 1; }));
    // The window's model goes (its last owner let go) while the scanner still reads frames.
    harness.model.reset();
    scanner.poke();
    // The scanner sees the cancellation and ends; it is never let through by finish().
    EXPECT_TRUE(waitUntil([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }, 10));
}

// The gate is opened before the scan starts, so the scan runs through without stopping.
TEST(EditorShieldTest, AScanThatFindsNothingStillRecordsTheScan)
{
    GatedScanner scanner;
    EditorHarness harness(recordedProject(12));
    harness.scanSecrets = scanner.function();
    EditorModel& model = harness.open();
    scanner.finish({});
    model.secretScan().start(SecretScanOptions());
    ASSERT_TRUE(waitUntil([&] { return !model.secretScan().isRunning(); }));
    EXPECT_EQ(model.statusMessage(), QStringLiteral("Secret Shield: nothing sensitive found"));
    // The record that a scan took place is itself a project change, so it takes an undo step even
    // with no findings.
    EXPECT_EQ(model.history().undoCount(), 1u);
}

// A failure shows in shieldError() and leaves the undo history empty.
TEST(EditorShieldTest, AFailedScanSaysWhyAndChangesNothing)
{
    GatedScanner scanner;
    EditorHarness harness(recordedProject(12));
    harness.scanSecrets = scanner.function();
    EditorModel& model = harness.open();
    scanner.finish({}, SecretShieldErrors::noScreenRecording());
    model.secretScan().start(SecretScanOptions());
    ASSERT_TRUE(waitUntil([&] { return !model.secretScan().isRunning(); }));
    EXPECT_EQ(model.shieldError(), QStringLiteral("This project has no screen recording to scan."));
    EXPECT_FALSE(model.canUndo());

    // The next scan clears the error when it starts.
    model.secretScan().start(SecretScanOptions());
    // The gate is still open with the same failure, so this scan will fail too. The check has to
    // come before the wait, while the error is cleared and not yet set again.
    EXPECT_FALSE(model.shieldError());
    ASSERT_TRUE(waitUntil([&] { return !model.secretScan().isRunning(); }));
}

// Uses one scanner per scan, so that the first can be held back and released while the second is
// running.
TEST(EditorShieldTest, ACancelledScanLeavesNoTraceEvenWhenItEndsDuringTheNext)
{
    GatedScanner first;
    GatedScanner second;
    EditorHarness harness(recordedProject(12));
    int scans = 0;
    const auto firstScan = first.function();
    const auto secondScan = second.function();
    harness.scanSecrets = [&](const Project& project, const QString& bundle, const SecretScanOptions& options,
                              const SecretScanner::Progress& progress, const std::atomic<bool>* cancel) {
        // Chooses by call order: the first call goes to the first scanner and later calls go to
        // the second.
        return ++scans == 1 ? firstScan(project, bundle, options, progress, cancel)
                            : secondScan(project, bundle, options, progress, cancel);
    };
    EditorModel& model = harness.open();
    model.secretScan().start(SecretScanOptions());
    // Fixes the order: the first scan has taken call number 1 and stands at its gate before it is
    // cancelled and another is started.
    ASSERT_TRUE(waitUntil([&] { return first.started() == 1; }));
    model.secretScan().cancel();
    // The model stops counting the scan as running at once, although its worker is still waiting
    // at the gate.
    EXPECT_FALSE(model.secretScan().isRunning());

    model.secretScan().start(SecretScanOptions());
    first.poke(); // the cancelled scan ends now, while the second runs
    ASSERT_TRUE(waitUntil([&] { return second.started() == 1 && model.shieldProgress() == 0.5; }));
    // Only the second scan's job is left once the first has come back.
    ASSERT_TRUE(waitUntil([&] { return model.backgroundJobsForTesting() == 1; }));
    // The late return of the cancelled scan must not be taken for the end of the current one, nor
    // add any overlay.
    EXPECT_TRUE(model.secretScan().isRunning());
    EXPECT_TRUE(model.project().overlays.empty());

    // The second scan can still be cancelled.
    model.secretScan().cancel();
    second.poke();
    harness.settle();
    EXPECT_FALSE(model.secretScan().isRunning());
    EXPECT_FALSE(model.canUndo());
    EXPECT_FALSE(model.shieldError());
}

// Checks that review goes by a mask's status, and that calls which change nothing leave no undo
// step.
TEST(EditorShieldTest, ReviewChangesOnlyWhatItNames)
{
    Project project = recordedProject(12);
    Overlay pending = SecretShield::overlay(shieldFinding(QStringLiteral("p"), 1, 2), project);
    Overlay accepted = SecretShield::overlay(shieldFinding(QStringLiteral("a"), 3, 4), project);
    accepted.redaction->status = RedactionStatus::accepted;
    Overlay manual = SecretShield::manual(project, 5, 6, QRectF(0.1, 0.1, 0.1, 0.1), RedactionStyle::solid);
    // Made pending by hand to show that reviewing all pending masks includes manual ones, not just
    // scan findings.
    manual.redaction->status = RedactionStatus::pending;
    project.overlays = {pending, accepted, manual, Overlay(Overlay::Kind::text, 0, 1, QRectF(0, 0, 1, 1))};
    EditorHarness harness(project);
    EditorModel& model = harness.open();

    // The status a mask already has, an unknown id and a plain overlay record nothing.
    model.overlays().setRedactionStatus(accepted.id, RedactionStatus::accepted);
    model.overlays().setRedactionStatus(QUuid::createUuid(), RedactionStatus::rejected);
    model.overlays().setRedactionStatus(project.overlays[3].id, RedactionStatus::rejected);
    EXPECT_FALSE(model.canUndo());

    // Two of the three masks are pending, and both change in one undo step; the accepted one keeps
    // its status.
    model.overlays().reviewAllPending(RedactionStatus::rejected);
    const auto& overlays = model.project().overlays;
    EXPECT_EQ(overlays[0].redaction->status, RedactionStatus::rejected);
    EXPECT_EQ(overlays[1].redaction->status, RedactionStatus::accepted);
    EXPECT_EQ(overlays[2].redaction->status, RedactionStatus::rejected);
    EXPECT_EQ(model.history().undoCount(), 1u);
    model.overlays().reviewAllPending(RedactionStatus::accepted); // nothing pending any more
    EXPECT_EQ(model.history().undoCount(), 1u);

    // A reviewed mask can be changed again: this one goes from rejected to accepted, as a second
    // step.
    model.overlays().setRedactionStatus(overlays[0].id, RedactionStatus::accepted);
    EXPECT_EQ(model.project().overlays[0].redaction->status, RedactionStatus::accepted);
    EXPECT_EQ(model.history().undoCount(), 2u);
}

// The playhead is in timeline seconds, while the expected range is in seconds of the recording.
struct ManualMaskCase {
    const char* name;
    double playhead;
    double expectedStart;
    double expectedEnd;
};

class EditorManualMaskTest : public testing::TestWithParam<ManualMaskCase> {};

// The clip starts at source 2, so the mask starts at playhead + 2. It ends three seconds later or
// at the recording's end, whichever comes first, but at least 0.1 s after its start.
TEST_P(EditorManualMaskTest, CoversUpToThreeSecondsOfTheRecording)
{
    const ManualMaskCase& row = GetParam();
    // The timeline shows source 2–12 (the first two seconds were trimmed away).
    Project project = recordedProject(12);
    project.clips = {Clip(2, 12, RecordingSource{})};
    EditorHarness harness(project);
    EditorModel& model = harness.open();
    model.seek(row.playhead, true);
    model.overlays().addManualMask();
    ASSERT_EQ(model.project().overlays.size(), 1u);
    const Redaction& mask = *model.project().overlays[0].redaction;
    EXPECT_NEAR(mask.sourceStart, row.expectedStart, 1e-9);
    EXPECT_NEAR(mask.sourceEnd, row.expectedEnd, 1e-9);
    // A mask drawn by the user needs no review, so it is accepted from the start.
    EXPECT_EQ(mask.status, RedactionStatus::accepted);
    EXPECT_EQ(mask.origin, Redaction::Origin::manual);
    EXPECT_EQ(mask.style, RedactionStyle::blur);
    EXPECT_EQ(mask.preview, QStringLiteral("Manual mask"));
    ASSERT_EQ(mask.track.size(), 1u);
    EXPECT_EQ(mask.track[0].rect.rect(), QRectF(0.38, 0.44, 0.24, 0.08));
    EXPECT_EQ(model.selection(), EditorSelection(OverlaySelection{model.project().overlays[0].id}));
}

// In the last row the playhead 9.95 is source 11.95. Cutting at 12 would leave 0.05 s, so the
// minimum length wins and the mask ends at 12.05, just past the recording.
INSTANTIATE_TEST_SUITE_P(Rows, EditorManualMaskTest,
                         testing::Values(ManualMaskCase{"threeSeconds", 3, 5, 8},
                                         // Source 10: the recording ends at 12.
                                         ManualMaskCase{"cutByTheRecordingsEnd", 8, 10, 12},
                                         // Never shorter than 0.1 s.
                                         ManualMaskCase{"atLeastATenth", 9.95, 11.95, 12.05}),
                         [](const auto& row) { return std::string(row.param.name); });

// A mask's times refer to the recording, so a playhead over an imported clip gives it nothing to
// attach to; the request is refused with a message.
TEST(EditorShieldTest, ManualMasksStayOffImportedMedia)
{
    Project project = recordedProject(12);
    MediaItem item(QStringLiteral("Intro"), QStringLiteral("media/Intro.mp4"), MediaItem::Kind::video);
    project.media = {item};
    // The imported clip takes timeline seconds 0 to 4 and pushes the recording behind it, so the
    // playhead at 1 is over the import.
    project.clips.insert(project.clips.begin(), Clip(0, 4, MediaSource{item.id}));
    EditorHarness harness(project);
    EditorModel& model = harness.open();
    model.seek(1, true);
    model.overlays().addManualMask();
    EXPECT_EQ(model.statusMessage(), QStringLiteral("Manual masks go on the recording, not imported media"));
    EXPECT_TRUE(model.project().overlays.empty());
}

} // namespace
} // namespace vorlen
