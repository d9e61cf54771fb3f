/*
 * Drives the inspector panel with simulated clicks and checks the shield tab's form and the form
 * of a selected mask against the model and the saved bundle. Scans are answered by a scripted
 * scanner that blocks its thread until the test releases it, so progress, cancelling and failure
 * can be looked at in between. That scanner has to be in place before the project is opened, which
 * is why the scan tests reopen the harness first. Both forms are reached through the panel, and
 * most tests fetch them again after settling, because an edit or a new selection may change what
 * the panel shows.
 */
#include "InspectorTestSupport.h"

#include "Core/Settings/Prefs.h"
#include "Design/Editor/EditorSwitch.h"
#include "Design/Editor/Inspector.h"
#include "Design/Editor/OptionPickers.h"
#include "Design/Theme.h"
#include "Editor/Inspectors/RedactionInspector.h"
#include "Editor/Inspectors/RedactionRow.h"
#include "Editor/Inspectors/SecretShieldInspector.h"

#include <QLabel>
#include <QMenu>

#include <condition_variable>
#include <mutex>

namespace vorlen::inspector_tests {
namespace {

// Builds a finding whose keyframes lie 0.1 s apart from `start`, the box moving down 0.01 each
// time. With start 3 and three keys the times are 3.0, 3.1 and 3.2 and the tops 0.10, 0.11 and
// 0.12. Zero keys give an empty track, which the note text must cope with.
Redaction shieldInspectorFinding(SecretKind kind, const QString& preview, double start, double end, int keys = 1)
{
    std::vector<RedactionKey> track;
    for (int key = 0; key < keys; ++key) {
        track.push_back(RedactionKey{start + key * 0.1, CGRectCodable(QRectF(0.1, 0.1 + key * 0.01, 0.2, 0.05))});
    }
    return Redaction(kind, preview, preview + QStringLiteral("-print"), start, end, track);
}

// Wraps a finding in a blur overlay. Its times are copied from the recording, so they fit the
// timeline only after syncRedactionTimes() has run on the project that holds it.
Overlay shieldInspectorMask(const Redaction& redaction)
{
    Overlay overlay(Overlay::Kind::blur, redaction.sourceStart, redaction.sourceEnd, QRectF(0.1, 0.1, 0.2, 0.05));
    overlay.redaction = redaction;
    // The mask form test expects exactly this strength again after undoing its slider drag.
    overlay.blurRadius = 24;
    return overlay;
}

// A project with three pending findings at 1–2 s, 3–4 s and 6–7 s of a 10 s recording shown as it is.
Project shieldInspectorProject()
{
    Project project = recordedProject();
    project.overlays.push_back(
        shieldInspectorMask(shieldInspectorFinding(SecretKind::apiKey, QStringLiteral("sk_live_••••••Qx"), 1, 2)));
    // The label is set afterwards because the finding helper takes none; the row's accessible name
    // shows it between the kind and the preview.
    project.overlays.back().redaction->label = QStringLiteral("Stripe");
    // Three keyframes here and none in the phone finding below let the mask form tests tell the
    // keyframe counts apart.
    project.overlays.push_back(
        shieldInspectorMask(shieldInspectorFinding(SecretKind::email, QStringLiteral("a•••@example.com"), 3, 4, 3)));
    project.overlays.push_back(
        shieldInspectorMask(shieldInspectorFinding(SecretKind::phone, QStringLiteral("+49••••12"), 6, 7, 0)));
    // Runs once all overlays are in. A test that changes the clips later has to call it again.
    project.syncRedactionTimes();
    return project;
}

// A scanner that reports 42 %, then waits until the test lets it finish or the scan is cancelled.
class ShieldInspectorScanner {
public:
    // The returned function captures `this`, so the scanner must outlive the model that holds it.
    // The tests therefore declare the scanner before the harness, which is then destroyed first.
    auto function()
    {
        return [this](const Project&, const QString&, const SecretScanOptions& options,
                      const SecretScanner::Progress& progress,
                      const std::atomic<bool>* cancel) -> Result<SecretScanResult> {
            {
                // Options and thread are stored under one lock, so a test that sees ranOnWorker()
                // turn true also reads the options of that same scan. The block ends before
                // progress() is called, so no foreign code runs with the mutex held.
                std::scoped_lock lock(mutex_);
                lastOptions_ = options;
                onWorker_ = QThread::currentThread() != QCoreApplication::instance()->thread();
            }
            progress(0.42);
            std::unique_lock lock(mutex_);
            // The predicate is checked before sleeping and at each wake-up. A finish() that comes
            // before the scan gets here is therefore not lost, as `open_` is already true. Setting
            // the cancel flag does not notify the condition variable; poke() has to do that.
            changed_.wait(lock, [&] { return open_ || (cancel != nullptr && *cancel); });
            // Cancelling is looked at before `open_`, so it wins when both are set, and the
            // findings of a cancelled scan are not returned.
            if (cancel != nullptr && *cancel) {
                return Error::make(Error::Code::cancelled, QStringLiteral("Cancelled"));
            }
            // Closes the gate again, so one finish() releases one scan and the next one waits
            // anew.
            open_ = false;
            if (failure_) {
                return *failure_;
            }
            SecretScanResult result;
            result.redactions = findings_;
            // The summary label is expected to end in these two numbers: "17 frames read in 3.3
            // s".
            result.framesRead = 17;
            result.seconds = 3.3;
            result.interval = options.interval;
            return result;
        };
    }
    // Hands over the answer and opens the gate in one locked step. Both findings and failure are
    // replaced, so a call without a failure also clears the one from an earlier call.
    void finish(std::vector<Redaction> findings, std::optional<Error> failure = std::nullopt)
    {
        std::scoped_lock lock(mutex_);
        findings_ = std::move(findings);
        failure_ = std::move(failure);
        open_ = true;
        changed_.notify_all();
    }
    // Wakes a waiting scan without opening the gate. It must follow the cancel: woken earlier, the
    // scan would find neither condition true and sleep on. Taking the mutex means the scan is
    // either already waiting or has yet to check the flag, so the wake-up cannot fall between the
    // two.
    void poke()
    {
        std::scoped_lock lock(mutex_);
        changed_.notify_all();
    }
    SecretScanOptions lastOptions()
    {
        std::scoped_lock lock(mutex_);
        return lastOptions_;
    }
    // False until a scan has started, so waiting for it to become true also serves as waiting for
    // the scan to begin.
    bool ranOnWorker()
    {
        std::scoped_lock lock(mutex_);
        return onWorker_;
    }

private:
    // Guards the fields below, which the test thread and the scanning thread share.
    std::mutex mutex_;
    std::condition_variable changed_;
    // Stays true from finish() until a scan takes the answer.
    bool open_ = false;
    bool onWorker_ = false;
    std::vector<Redaction> findings_;
    std::optional<Error> failure_;
    SecretScanOptions lastOptions_;
};

// Opens the harness's project again in a model whose scans `scanner` answers.
void reopenWithScanner(InspectorHarness& harness, ShieldInspectorScanner& scanner)
{
    // The palette lives on the panel that is about to go, so it is copied first and given to the
    // new one.
    const QPalette card = harness.panel->palette();
    // The panel is built on a reference to the model and so has to go before it.
    harness.panel.reset();
    harness.editor.model.reset();
    // Set between dropping the old model and open(), so that the new model gets it. References
    // from harness.model() taken before this function are dangling afterwards.
    harness.editor.scanSecrets = scanner.function();
    harness.editor.open();
    harness.panel = std::make_unique<InspectorPanel>(*harness.editor.model, harness.editor.dialogs);
    harness.panel->resize(376, 900);
    harness.panel->setPalette(card);
    harness.panel->setAutoFillBackground(true);
    harness.panel->show();
    harness.settle();
}

// Null when the panel shows another form, for example that of a selected mask. Tests call it again
// after settling rather than rely on an older pointer.
SecretShieldInspector* shieldForm(InspectorHarness& harness)
{
    return qobject_cast<SecretShieldInspector*>(harness.panel->form());
}

// The texts come in the order of the pills: to review, masked, allowed.
QStringList pillTexts(SecretShieldInspector* form)
{
    QStringList texts;
    for (StatusPill* pill : form->pills()) {
        texts << pill->text();
    }
    return texts;
}

// Takes one model through a cancelled, a successful and a failing scan. The order matters: the
// cancelled scan must leave nothing to undo, so that the single undo after the second scan can be
// shown to remove all it brought.
TEST(SecretShieldInspectorTest, AScanRunsOffTheMainThreadShowsItsProgressAndIsCancelledWithoutATrace)
{
    ShieldInspectorScanner scanner;
    Project project = recordedProject();
    InspectorHarness harness(project);
    reopenWithScanner(harness, scanner);
    EditorModel& model = harness.model();
    harness.clickTab(InspectorTab::shield);
    SecretShieldInspector* form = shieldForm(harness);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->scanButton()->text(), QStringLiteral("Scan Recording"));
    EXPECT_TRUE(form->scanButton()->isEnabled());
    EXPECT_FALSE(form->summaryLabel()->isVisibleTo(form));
    // No masks yet: no findings section.
    EXPECT_EQ(findNamed<StatusPill>(form, QStringLiteral("0 to review")), nullptr);
    // Kept to compare with the file after the cancelled scan and a save: even an empty scan record
    // would change the bytes.
    const QByteArray before = harness.editor.fileBytes();

    QTest::mouseClick(form->scanButton(), Qt::LeftButton);
    // The title changes within the click itself, before the scanner has reported anything.
    EXPECT_EQ(form->scanButton()->text(), QStringLiteral("Scanning… 0% — Cancel"));
    // The 42% comes from another thread and is shown only once the event loop has run, so it has
    // to be waited for.
    ASSERT_TRUE(waitUntil([&] { return form->scanButton()->text() == QStringLiteral("Scanning… 42% — Cancel"); }));
    EXPECT_TRUE(scanner.ranOnWorker());
    screenshot(*harness.panel, QStringLiteral("shield-scanning"));
    // The same button now cancels. Its title goes back at once, although the scanner may still be
    // asleep.
    QTest::mouseClick(form->scanButton(), Qt::LeftButton);
    EXPECT_EQ(form->scanButton()->text(), QStringLiteral("Scan Recording"));
    // Lets the sleeping scanner notice the cancel flag; without it the thread would stay blocked.
    scanner.poke();
    harness.editor.settle();
    harness.settle();
    EXPECT_EQ(model.project().overlays.size(), 0U);
    EXPECT_FALSE(model.canUndo());
    EXPECT_FALSE(model.shieldError().has_value());
    EXPECT_TRUE(model.save());
    EXPECT_EQ(harness.editor.fileBytes(), before);

    // A second scan finishes: one undo step brings the findings and the record.
    QTest::mouseClick(form->scanButton(), Qt::LeftButton);
    // May run before the new scan has reached its wait; the gate stays open until it does.
    scanner.finish({shieldInspectorFinding(SecretKind::apiKey, QStringLiteral("ghp_••••••zz"), 1, 2),
                    shieldInspectorFinding(SecretKind::email, QStringLiteral("b•••@example.org"), 5, 6)});
    // The progress is empty once the scan is over, whether it succeeded or failed, so the failing
    // scan below is awaited the same way.
    ASSERT_TRUE(waitUntil([&] { return !model.shieldProgress().has_value(); }));
    harness.settle();
    form = shieldForm(harness);
    EXPECT_EQ(form->scanButton()->text(), QStringLiteral("Scan Again"));
    EXPECT_EQ(form->rows().size(), 2U);
    EXPECT_EQ(pillTexts(form), (QStringList{"2 to review", "0 masked", "0 allowed"}));
    EXPECT_TRUE(form->summaryLabel()->isVisibleTo(form));
    // The middle of the summary depends on the time of the scan, so only its beginning and end are
    // compared.
    EXPECT_TRUE(form->summaryLabel()->text().startsWith(QStringLiteral("Last scan ")));
    EXPECT_TRUE(form->summaryLabel()->text().endsWith(QStringLiteral(" · 17 frames read in 3.3 s")))
        << form->summaryLabel()->text().toStdString();
    EXPECT_EQ(harness.saved().redactionOverlays().size(), 2U);
    // One undo has to take away the overlays and the scan record together; otherwise the button
    // would still say "Scan Again".
    model.undo();
    harness.settle();
    EXPECT_TRUE(model.project().overlays.empty());
    EXPECT_FALSE(model.project().secretScan.has_value());
    EXPECT_EQ(shieldForm(harness)->scanButton()->text(), QStringLiteral("Scan Recording"));

    // A failing scan shows its sentence in red under the summary.
    QTest::mouseClick(shieldForm(harness)->scanButton(), Qt::LeftButton);
    scanner.finish({}, Error::make(Error::Code::io, QStringLiteral("The screen recording screen.mp4 is unreadable.")));
    ASSERT_TRUE(waitUntil([&] { return !model.shieldProgress().has_value(); }));
    harness.settle();
    EXPECT_TRUE(shieldForm(harness)->errorLabel()->isVisibleTo(shieldForm(harness)));
    EXPECT_EQ(shieldForm(harness)->errorLabel()->text(),
              QStringLiteral("The screen recording screen.mp4 is unreadable."));
}

// Follows the settings from the widgets through the stored preferences to the options the scanner
// receives. The scan itself is cancelled, as only its options matter.
TEST(SecretShieldInspectorTest, DetectorSwitchesAndTheIntervalAreStoredAndShapeTheNextScan)
{
    ShieldInspectorScanner scanner;
    InspectorHarness harness;
    reopenWithScanner(harness, scanner);
    harness.clickTab(InspectorTab::shield);
    SecretShieldInspector* form = shieldForm(harness);
    ASSERT_NE(form, nullptr);
    // Guards the starting point: a preference left changed by another test would fail here and not
    // confuse the checks further down.
    EXPECT_EQ(SecretShieldInspector::options(), SecretScanOptions());

    // The group starts closed; its switches are hidden until it is opened.
    EXPECT_EQ(findNamed<ToggleRow>(form, QStringLiteral("Emails")), nullptr);
    auto* detectors = findNamed<DesignButton>(form, QStringLiteral("Detectors"));
    ASSERT_NE(detectors, nullptr);
    QTest::mouseClick(detectors, Qt::LeftButton);
    harness.settle();
    for (const QString& name :
         {QStringLiteral("Emails"), QStringLiteral("Phone numbers"), QStringLiteral("Random-looking strings")}) {
        auto* row = findNamed<ToggleRow>(form, name);
        ASSERT_NE(row, nullptr);
        ASSERT_TRUE(row->isOn());
        // The click goes to the switch inside the row, and the row's own state must follow it.
        QTest::mouseClick(row->editorSwitch(), Qt::LeftButton);
        EXPECT_FALSE(row->isOn()) << name.toStdString();
    }
    auto* interval = findNamed<ValueSlider>(form, QStringLiteral("Read every"));
    ASSERT_NE(interval, nullptr);
    // Drags the knob from the middle to the left end, which stands for the shortest interval, 0.10
    // s.
    dragSlider(interval->slider(), 0.5, 0.0);
    EXPECT_DOUBLE_EQ(Prefs::value(Prefs::shieldInterval), 0.1);
    EXPECT_EQ(interval->valueText(), QStringLiteral("0.10 s"));
    EXPECT_FALSE(Prefs::value(Prefs::shieldScanEmails));
    EXPECT_FALSE(Prefs::value(Prefs::shieldScanPhones));
    EXPECT_FALSE(Prefs::value(Prefs::shieldScanEntropy));
    screenshot(*harness.panel, QStringLiteral("shield-detectors"));

    QTest::mouseClick(form->scanButton(), Qt::LeftButton);
    // Once this holds the options are stored too, so they can be read while the scan is still
    // waiting.
    ASSERT_TRUE(waitUntil([&] { return scanner.ranOnWorker(); }));
    const SecretScanOptions used = scanner.lastOptions();
    // The kinds for the three switched-off detectors are missing; the other six must still be
    // there.
    EXPECT_EQ(used.kinds, (std::set<SecretKind>{SecretKind::apiKey, SecretKind::jwt, SecretKind::privateKey,
                                                SecretKind::envValue, SecretKind::creditCard, SecretKind::iban}));
    EXPECT_DOUBLE_EQ(used.interval, 0.1);
    EXPECT_DOUBLE_EQ(used.sceneChange, 0.15);
    EXPECT_DOUBLE_EQ(used.minConfidence, 0.5);
    EXPECT_EQ(used.concurrency, 3);
    EXPECT_FALSE(used.range.has_value());
    // Cancel first, then wake the scanner, then settle, so that no scan is left blocked when the
    // harness is torn down.
    harness.model().secretScan().cancel();
    scanner.poke();
    harness.editor.settle();
}

// Checks the title function on its own with a table, then the button of a project that has no
// recording.
TEST(SecretShieldInspectorTest, ScanButtonTitleFollowsProgressAndTheScanRecord)
{
    struct TitleCase {
        const char* name;
        bool scanned;
        // No value means that no scan is running; only then does `scanned` decide the title. A
        // progress of 0.0 is a running scan.
        std::optional<double> progress;
        const char* expected;
    };
    // The percentage is cut, not rounded: 0.999 gives 99.9 and shows as 99%, so a running scan
    // does not claim to be complete.
    const TitleCase cases[] = {
        {"neverScanned", false, std::nullopt, "Scan Recording"},
        {"scannedBefore", true, std::nullopt, "Scan Again"},
        {"justStarted", false, 0.0, "Scanning… 0% — Cancel"},
        {"almostDoneIsCutNotRounded", true, 0.999, "Scanning… 99% — Cancel"},
        {"whole", false, 0.42, "Scanning… 42% — Cancel"},
    };
    for (const TitleCase& row : cases) {
        Project project = recordedProject();
        if (row.scanned) {
            // Only the presence of a record matters to the title, not the numbers in it.
            project.secretScan = SecretScanInfo(QDateTime::currentDateTimeUtc(), 0.25, 300, 40, 2, 12.0);
        }
        EXPECT_EQ(SecretShieldInspector::scanTitle(project, row.progress), QString::fromUtf8(row.expected)) << row.name;
    }

    // Without a recording the button is dim and does nothing.
    Project imported = recordedProject();
    imported.recording.reset();
    // The scan record stays although the recording is gone, so the title must still be "Scan
    // Again" while the button is disabled.
    imported.secretScan = SecretScanInfo(QDateTime::currentDateTimeUtc(), 0.25, 300, 40, 2, 12.0);
    InspectorHarness harness(imported);
    harness.clickTab(InspectorTab::shield);
    SecretShieldInspector* form = shieldForm(harness);
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(form->scanButton()->isEnabled());
    EXPECT_EQ(form->scanButton()->text(), QStringLiteral("Scan Again"));
    QTest::mouseClick(form->scanButton(), Qt::LeftButton);
    EXPECT_FALSE(harness.model().shieldProgress().has_value());
}

// Each press is followed by a look at the model and, for accept and allow, at the saved project.
// The undo calls rely on the exact order of the presses before them.
TEST(SecretShieldInspectorTest, FindingRowsAcceptAllowAndJumpAsOneUndoStepEach)
{
    InspectorHarness harness(shieldInspectorProject());
    EditorModel& model = harness.model();
    harness.clickTab(InspectorTab::shield);
    harness.editor.settle();
    harness.settle();
    SecretShieldInspector* form = shieldForm(harness);
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(form->rows().size(), 3U);
    EXPECT_EQ(pillTexts(form), (QStringList{"3 to review", "0 masked", "0 allowed"}));
    // The first pill is orange while something waits for review and takes the tertiary text colour
    // at zero, as checked after Allow All.
    EXPECT_EQ(form->pills()[0]->color(), Theme::orange());
    EXPECT_NE(findNamed<DesignButton>(form, QStringLiteral("Mask All")), nullptr);
    EXPECT_EQ(accessibleName(form->rows()[0]), QStringLiteral("API key / token · Stripe sk_live_••••••Qx"));
    EXPECT_EQ(form->rows()[0]->timeButton()->text(), QStringLiteral("0:01.00"));
    // The fake thumbnails arrived: the masked picture shows with its peek button.
    EXPECT_NE(form->rows()[0]->peekButton(), nullptr);
    screenshot(*harness.panel, QStringLiteral("shield-findings"));

    // Accept the first finding.
    const QUuid first = form->rows()[0]->overlay().id;
    QTest::mouseClick(form->rows()[0]->acceptButton(), Qt::LeftButton);
    harness.settle();
    EXPECT_EQ(model.project().overlays[0].redaction->status, RedactionStatus::accepted);
    EXPECT_EQ(harness.saved().overlays[0].redaction->status, RedactionStatus::accepted);
    form = shieldForm(harness);
    EXPECT_EQ(pillTexts(form), (QStringList{"2 to review", "1 masked", "0 allowed"}));
    EXPECT_EQ(form->rows()[0]->acceptButton()->accessibleChecked(), std::optional<bool>(true));

    // Allow the second; its row loses the peek button and its picture becomes the plain one.
    QTest::mouseClick(form->rows()[1]->allowButton(), Qt::LeftButton);
    harness.settle();
    form = shieldForm(harness);
    EXPECT_EQ(model.project().overlays[1].redaction->status, RedactionStatus::rejected);
    EXPECT_EQ(harness.saved().overlays[1].redaction->status, RedactionStatus::rejected);
    EXPECT_EQ(form->rows()[1]->peekButton(), nullptr);
    EXPECT_EQ(pillTexts(form), (QStringList{"1 to review", "1 masked", "1 allowed"}));

    // Pressing the lit check again takes the first back to review; each press was one step.
    QTest::mouseClick(form->rows()[0]->acceptButton(), Qt::LeftButton);
    harness.settle();
    EXPECT_EQ(model.project().overlays[0].redaction->status, RedactionStatus::pending);
    // The first undo takes back the second press on the check, the next one the Allow. The first
    // finding stays accepted with two pending, from which Allow All makes 0, 1 and 2.
    model.undo();
    harness.settle();
    EXPECT_EQ(model.project().overlays[0].redaction->status, RedactionStatus::accepted);
    model.undo();
    harness.settle();
    EXPECT_EQ(model.project().overlays[1].redaction->status, RedactionStatus::pending);
    EXPECT_EQ(harness.saved().overlays[1].redaction->status, RedactionStatus::pending);

    // Allow All reviews every pending finding at once and the review row goes.
    form = shieldForm(harness);
    QTest::mouseClick(findNamed<DesignButton>(form, QStringLiteral("Allow All")), Qt::LeftButton);
    harness.settle();
    form = shieldForm(harness);
    EXPECT_EQ(pillTexts(form), (QStringList{"0 to review", "1 masked", "2 allowed"}));
    EXPECT_EQ(form->pills()[0]->color(), Theme::textTertiary());
    EXPECT_EQ(findNamed<DesignButton>(form, QStringLiteral("Allow All")), nullptr);
    // Brings both findings back to pending in one step, so Allow All was a single edit.
    model.undo();
    harness.settle();

    // A click on the card selects the mask, jumps just past its start and opens the mask's form.
    form = shieldForm(harness);
    // The point lies near the card's lower left corner so that the click lands on the card itself
    // and not on one of its buttons.
    QTest::mouseClick(form->rows()[0], Qt::LeftButton, {}, QPoint(30, form->rows()[0]->height() - 12));
    harness.settle();
    EXPECT_EQ(model.selection(), EditorSelection(OverlaySelection{first}));
    // The finding starts at 1 s and the card seeks 0.05 s past that. The range buttons of the mask
    // form use 0.02 s instead.
    EXPECT_NEAR(model.currentTime(), 1.05, 1e-9);
    EXPECT_NE(qobject_cast<RedactionInspector*>(harness.panel->form()), nullptr);
}

// Covers the two ways a reveal ends: letting go of the button, and moving off it with the button
// still held.
TEST(SecretShieldInspectorTest, HoldingThePeekButtonShowsThePlainPictureUntilReleasedOrDraggedAway)
{
    InspectorHarness harness(shieldInspectorProject());
    harness.clickTab(InspectorTab::shield);
    harness.editor.settle();
    harness.settle();
    SecretShieldInspector* form = shieldForm(harness);
    ASSERT_NE(form, nullptr);
    RedactionRow* row = form->rows()[0];
    DesignButton* peek = row->peekButton();
    ASSERT_NE(peek, nullptr);
    const QPoint centre = peek->rect().center();
    QTest::mousePress(peek, Qt::LeftButton, {}, centre);
    EXPECT_TRUE(row->isRevealed());
    QTest::mouseRelease(peek, Qt::LeftButton, {}, centre);
    EXPECT_FALSE(row->isRevealed());
    QTest::mousePress(peek, Qt::LeftButton, {}, centre);
    // Built by hand so that the left button counts as held during the move. A move has no button
    // that caused it, hence Qt::NoButton in the first place and the held one in the second.
    QMouseEvent away(QEvent::MouseMove, QPointF(centre + QPoint(14, 0)), peek->mapToGlobal(QPointF(centre)),
                     Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(peek, &away);
    // Hidden again before the release, so the drag alone ends the reveal.
    EXPECT_FALSE(row->isRevealed());
    QTest::mouseRelease(peek, Qt::LeftButton, {}, centre + QPoint(14, 0));
    // The peek neither selects nor seeks.
    EXPECT_EQ(harness.model().selection(), EditorSelection{});
}

// Null unless a mask is selected. After another mask is selected it has to be called again.
RedactionInspector* maskForm(InspectorHarness& harness)
{
    return qobject_cast<RedactionInspector*>(harness.panel->form());
}

// Works on the email finding, the one with three keyframes, and goes through review, look, seeking
// and deleting. The step count taken on the way shows which actions add an undo step.
TEST(SecretShieldInspectorTest, MaskFormReviewsRestylesAndDeletesTheMask)
{
    InspectorHarness harness(shieldInspectorProject());
    EditorModel& model = harness.model();
    const QUuid id = model.project().overlays[1].id;
    model.setInspectorTab(InspectorTab::shield);
    // The shield tab is open, yet a selected mask must bring up its own form in place of the
    // tab's.
    model.setSelection(OverlaySelection{id});
    harness.editor.settle();
    harness.settle();
    RedactionInspector* form = maskForm(harness);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->accessibleName(), QStringLiteral("Secret"));
    EXPECT_EQ(form->noteLabel()->text(),
              QStringLiteral("The mask follows the text as it moves (3 keyframes). Drag the box to shift it."));
    // The recording plays once and uncut, so the finding has a single place on the timeline.
    ASSERT_EQ(form->rangeButtons().size(), 1U);
    EXPECT_EQ(form->rangeButtons()[0]->text(), QStringLiteral("0:03.00 – 0:04.00"));
    // The picture arrives from the frame cache a moment later on a busy machine.
    EXPECT_TRUE(waitUntil([&] { return form->pictureView()->isVisibleTo(form); }));
    screenshot(*harness.panel, QStringLiteral("mask-form"));

    // Review: "Mask" then "Later".
    auto* review = findNamed<OptionRow>(form, QStringLiteral("Review"));
    ASSERT_NE(review, nullptr);
    QTest::mouseClick(review->optionButton(0), Qt::LeftButton);
    EXPECT_EQ(model.project().overlays[1].redaction->status, RedactionStatus::accepted);
    QTest::mouseClick(review->optionButton(2), Qt::LeftButton);
    EXPECT_EQ(model.project().overlays[1].redaction->status, RedactionStatus::pending);
    // Taken after the mask is already on "Later": choosing the same option again must not add a
    // step.
    const int steps = harness.undoSteps();
    QTest::mouseClick(review->optionButton(2), Qt::LeftButton);
    EXPECT_EQ(harness.undoSteps(), steps);

    // The strength drag is one step; pixelate hides the slider and keeps the strength.
    ValueSlider* strength = form->strengthSlider();
    ASSERT_TRUE(strength->isVisibleTo(form));
    // Dragging to the middle of the slider gives a radius of about 60. The tolerance of 1 allows
    // for the knob moving in whole pixels.
    dragSlider(strength->slider(), 0.0, 0.5);
    EXPECT_NEAR(model.project().overlays[1].blurRadius, 60, 1.0);
    EXPECT_EQ(harness.undoSteps(), steps + 1);
    EXPECT_NEAR(harness.saved().overlays[1].blurRadius, 60, 1.0);
    model.undo();
    EXPECT_DOUBLE_EQ(model.project().overlays[1].blurRadius, 24);
    auto* look = findNamed<DarkMenu>(form, QStringLiteral("Look"));
    ASSERT_NE(look, nullptr);
    // The entries are filled into a menu owned by the test and triggered directly, so no popup has
    // to be opened. The second entry is pixelate.
    QMenu menu;
    look->fillMenu(menu);
    menu.actions()[1]->trigger();
    harness.settle();
    EXPECT_EQ(model.project().overlays[1].redaction->style, RedactionStyle::pixelate);
    EXPECT_FALSE(form->strengthSlider()->isVisibleTo(form));
    EXPECT_EQ(harness.saved().overlays[1].redaction->style, RedactionStyle::pixelate);
    // Undoing the look must also bring the slider back in the form that is already shown.
    model.undo();
    harness.settle();
    EXPECT_TRUE(form->strengthSlider()->isVisibleTo(form));

    // A range button seeks just past its start without changing the selection.
    QTest::mouseClick(form->rangeButtons()[0], Qt::LeftButton);
    EXPECT_NEAR(model.currentTime(), 3.02, 1e-9);
    EXPECT_EQ(model.selection(), EditorSelection(OverlaySelection{id}));

    // Delete removes it and clears the selection; one undo brings it back.
    QTest::mouseClick(findNamed<DesignButton>(form, QStringLiteral("Delete")), Qt::LeftButton);
    harness.settle();
    EXPECT_EQ(model.project().overlays.size(), 2U);
    EXPECT_EQ(model.selection(), EditorSelection{});
    EXPECT_EQ(harness.saved().overlays.size(), 2U);
    // The mask has to return at its old index and with its old id, not as a new overlay at the
    // end.
    model.undo();
    EXPECT_EQ(model.project().overlays.size(), 3U);
    EXPECT_EQ(model.project().overlays[1].id, id);
}

TEST(SecretShieldInspectorTest, MaskFormShowsEveryPlaceOnTheTimelineOrThatItWasCut)
{
    // The recording's 0–5 s is shown twice, then 5–10 s is left out: the 3–4 s finding appears at 3 s and 8 s.
    Project project = shieldInspectorProject();
    project.clips = {Clip(0, 5, RecordingSource{}), Clip(0, 5, RecordingSource{})};
    // The clips were changed after the fixture had synced its overlays, so their timeline times
    // must be worked out again before the model gets the project.
    project.syncRedactionTimes();
    InspectorHarness harness(project);
    EditorModel& model = harness.model();
    model.setSelection(OverlaySelection{model.project().overlays[1].id});
    harness.settle();
    RedactionInspector* form = maskForm(harness);
    ASSERT_NE(form, nullptr);
    // The second clip begins at 5 s, so the finding at 3 s of the recording shows again at 5 + 3 =
    // 8 s.
    ASSERT_EQ(form->rangeButtons().size(), 2U);
    EXPECT_EQ(form->rangeButtons()[1]->text(), QStringLiteral("0:08.00 – 0:09.00"));
    EXPECT_FALSE(form->cutLabel()->isVisibleTo(form));
    QTest::mouseClick(form->rangeButtons()[1], Qt::LeftButton);
    EXPECT_NEAR(model.currentTime(), 8.02, 1e-9);

    // The 6–7 s finding is cut away everywhere; its track is empty.
    model.setSelection(OverlaySelection{model.project().overlays[2].id});
    harness.settle();
    form = maskForm(harness);
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->rangeButtons().empty());
    EXPECT_TRUE(form->cutLabel()->isVisibleTo(form));
    EXPECT_EQ(form->noteLabel()->text(),
              QStringLiteral("The mask follows the text as it moves (0 keyframes). Drag the box to shift it."));
}

// Checks the wording with plain findings first, then the form's accessible name in a live panel.
TEST(SecretShieldInspectorTest, MaskFormTextsFollowTheMask)
{
    struct NoteCase {
        const char* name;
        SecretKind kind;
        int keys;
        const char* expected;
    };
    // One keyframe takes the singular, zero the plural. A manual mask has its own sentence, which
    // does not mention its keyframe.
    const NoteCase cases[] = {
        {"oneKey", SecretKind::apiKey, 1,
         "The mask follows the text as it moves (1 keyframe). Drag the box to shift it."},
        {"noKeys", SecretKind::jwt, 0,
         "The mask follows the text as it moves (0 keyframes). Drag the box to shift it."},
        {"manual", SecretKind::manual, 1,
         "Drag the box on the preview to move it; it stays on the recording through cuts and zooms."},
    };
    for (const NoteCase& row : cases) {
        const Redaction r = shieldInspectorFinding(row.kind, QStringLiteral("x"), 1, 2, row.keys);
        EXPECT_EQ(RedactionInspector::note(r), QString::fromUtf8(row.expected)) << row.name;
    }
    // The text gives the times within the recording, whatever the clips do to them on the
    // timeline.
    EXPECT_EQ(RedactionInspector::recordingText(shieldInspectorFinding(SecretKind::email, "x", 1.5, 3.25)),
              QStringLiteral("Recording 1.50 – 3.25 s"));

    // A mask made at the playhead is a "Mask", a finding a "Secret".
    InspectorHarness harness(shieldInspectorProject());
    EditorModel& model = harness.model();
    // 2.5 s lies between the first two findings, so the playhead is on none of them when the mask
    // is added.
    model.seek(2.5, true);
    harness.clickTab(InspectorTab::shield);
    QTest::mouseClick(findNamed<DesignButton>(harness.panel->form(), QStringLiteral("Add Mask at Playhead")),
                      Qt::LeftButton);
    harness.settle();
    ASSERT_EQ(model.project().overlays.size(), 4U);
    EXPECT_EQ(model.project().overlays.back().redaction->kind, SecretKind::manual);
    // The form is there without a click, so adding a mask must also select it.
    RedactionInspector* form = maskForm(harness);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->accessibleName(), QStringLiteral("Mask"));
    model.setSelection(OverlaySelection{model.project().overlays[0].id});
    harness.settle();
    EXPECT_EQ(maskForm(harness)->accessibleName(), QStringLiteral("Secret"));
}

} // namespace
} // namespace vorlen::inspector_tests
