#include "InspectorTestSupport.h"

#include "Agent/Assistant/LoopbackChatServer.h"

#include "Core/ScopedPrefsFile.h"
#include "Core/Settings/Prefs.h"
#include "Design/Editor/OptionPickers.h"
#include "Editor/Inspectors/CaptionJobs.h"
#include "Editor/Inspectors/CaptionList.h"
#include "Editor/Inspectors/CaptionRow.h"
#include "Editor/Inspectors/CaptionsInspector.h"
#include "Platform/Secrets/MemorySecretStore.h"
#include "Platform/Secrets/VorlenKeychain.h"
#include "Services/Captions/ScriptedSpeechEngines.h"
#include "Services/Captions/SpokenFixtures.h"
#include "Services/SampleProject.h"

#include <QAccessible>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

namespace vorlen::inspector_tests {
namespace {

// 16 kHz mono 16-bit samples as a WAV file.
void captionsWriteWav(const QString& path, const std::vector<std::int16_t>& pcm)
{
    const auto put32 = [](QByteArray& bytes, quint32 value) {
        for (int shift = 0; shift < 32; shift += 8) {
            bytes.append(char((value >> shift) & 0xFF));
        }
    };
    const auto put16 = [](QByteArray& bytes, quint16 value) {
        bytes.append(char(value & 0xFF));
        bytes.append(char(value >> 8));
    };
    const auto dataBytes = quint32(pcm.size() * 2);
    QByteArray bytes("RIFF");
    put32(bytes, 36 + dataBytes);
    bytes.append("WAVEfmt ");
    put32(bytes, 16);
    put16(bytes, 1);
    put16(bytes, 1);
    put32(bytes, 16000);
    put32(bytes, 32000);
    put16(bytes, 2);
    put16(bytes, 16);
    bytes.append("data");
    put32(bytes, dataBytes);
    bytes.append(reinterpret_cast<const char*>(pcm.data()), qsizetype(dataBytes));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A recorded project whose microphone file is `pcm`, opened in an inspector on the Captions tab.
struct CaptionsHarness {
    explicit CaptionsHarness(const std::vector<std::int16_t>& pcm, double seconds = 10)
        : inspector(withMicrophone(seconds))
    {
        captionsWriteWav(QDir(inspector.editor.bundle).filePath(QStringLiteral("mic.wav")), pcm);
        inspector.clickTab(InspectorTab::captions);
    }
    static Project withMicrophone(double seconds)
    {
        Project project = recordedProject(seconds);
        project.recording->microphoneFile = QStringLiteral("mic.wav");
        return project;
    }
    CaptionsInspector* form() { return qobject_cast<CaptionsInspector*>(inspector.panel->form()); }
    EditorModel& model() { return inspector.model(); }

    ScopedPrefsFile prefs;
    InspectorHarness inspector;
};

Project captionsProject(std::vector<CaptionSegment> lines)
{
    Project project = recordedProject(10);
    project.captions.segments = std::move(lines);
    return project;
}

CaptionSegment captionsLine(double start, double end, const QString& text)
{
    return {start, end, text, SampleProject::words(text, start, end)};
}

bool captionsShowsText(QWidget* root, const QString& text)
{
    const QList<QLabel*> labels = root->findChildren<QLabel*>();
    return std::any_of(labels.begin(), labels.end(),
                       [&](QLabel* label) { return label->isVisibleTo(root) && label->text() == text; });
}

// Clicks into a row's field, replaces its text by typing and presses Return.
void captionsRetype(CaptionRow* row, const QString& text)
{
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row->textField()->viewport(), Qt::LeftButton);
    QTest::keyClick(row->textField(), Qt::Key_A, Qt::ControlModifier);
    if (text.isEmpty()) {
        QTest::keyClick(row->textField(), Qt::Key_Delete);
    } else {
        typeText(row->textField(), text);
    }
    QTest::keyClick(row->textField(), Qt::Key_Return);
}

TEST(CaptionsInspectorTest, TranscribesSpokenNarrationIntoEditableLines)
{
    if (!speech_fixtures::fliteInstalled() || systemSpeechEngines().installedLocales().isEmpty()) {
        GTEST_SKIP() << "flite or the US English speech model is not installed";
    }
    const std::optional<speech_fixtures::Spoken> spoken =
        speech_fixtures::speak(QStringLiteral("Go forward ten meters. Then turn left at the window."));
    ASSERT_TRUE(spoken.has_value());
    CaptionsHarness harness(spoken->pcm);
    CaptionsInspector* form = harness.form();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->emptyState()->isVisible());
    EXPECT_FALSE(form->styleSection()->isVisible());

    const int before = harness.inspector.undoSteps();
    auto* transcribe = findNamed<DesignButton>(form, QStringLiteral("Transcribe"));
    ASSERT_NE(transcribe, nullptr);
    QTest::mouseClick(transcribe, Qt::LeftButton);
    // While it runs the button says how far it is and cannot start another job.
    EXPECT_TRUE(form->jobs().working().has_value());
    EXPECT_FALSE(transcribe->isEnabled());
    EXPECT_TRUE(transcribe->text().startsWith(QStringLiteral("Transcribing\u2026 ")));
    ASSERT_TRUE(waitUntil([&] { return !form->jobs().working(); }, 120));
    harness.inspector.settle();
    ASSERT_FALSE(form->jobs().error().has_value()) << form->jobs().error()->toStdString();

    const CaptionTrack& track = harness.model().project().captions;
    ASSERT_FALSE(track.segments.empty());
    QStringList heard;
    for (const CaptionSegment& line : track.segments) {
        heard << line.text;
    }
    EXPECT_TRUE(heard.join(QLatin1Char(' ')).contains(QStringLiteral("forward"))) << heard.join(' ').toStdString();
    EXPECT_EQ(harness.model().statusMessage(), QStringLiteral("%1 caption lines").arg(track.segments.size()));
    EXPECT_EQ(harness.inspector.undoSteps(), before + 1);
    EXPECT_DOUBLE_EQ(form->jobs().progress(), 1.0);
    EXPECT_FALSE(form->emptyState()->isVisible());
    EXPECT_EQ(form->rowCount(), int(track.segments.size()));
    EXPECT_EQ(harness.inspector.saved().captions.segments, track.segments);
    screenshot(*harness.inspector.panel, QStringLiteral("captions-transcribed"));

    harness.model().undo();
    harness.inspector.settle();
    EXPECT_TRUE(harness.model().project().captions.segments.empty());
    EXPECT_TRUE(form->emptyState()->isVisible());
}

TEST(CaptionsInspectorTest, ARecordingWithoutAudioSaysSoAndStartsNothing)
{
    ScopedPrefsFile prefs;
    InspectorHarness harness;
    harness.clickTab(InspectorTab::captions);
    auto* form = qobject_cast<CaptionsInspector*>(harness.panel->form());
    ASSERT_NE(form, nullptr);
    QTest::mouseClick(findNamed<DesignButton>(form, QStringLiteral("Transcribe")), Qt::LeftButton);
    harness.settle();
    EXPECT_FALSE(form->jobs().working().has_value());
    auto* error = findNamed<QLabel>(form, QStringLiteral("Error"));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->text(), QStringLiteral("This recording has no microphone or system audio to transcribe."));
    EXPECT_EQ(harness.undoSteps(), 0);
}

// Cancelling, and closing the window, stop the job: nothing reaches the project, and the tab can start again.
TEST(CaptionsInspectorTest, CancellingOrClosingTheWindowLeavesTheProjectAsItWas)
{
    speech_fixtures::ScriptedSpeechEngines engines;
    engines.chunkDelay = std::chrono::milliseconds(400);
    CaptionJobs::setEnginesForTesting(&engines);
    std::vector<std::int16_t> pcm(std::size_t(SpeechEngine::kSampleRate) * 60);
    for (int second = 1; second < 60; second += 3) {
        speech_fixtures::addBurst(pcm, second, second + 0.5, 9000);
    }
    {
        CaptionsHarness harness(pcm, 60);
        CaptionsInspector* form = harness.form();
        const Project before = harness.model().project();
        QTest::mouseClick(findNamed<DesignButton>(form, QStringLiteral("Transcribe")), Qt::LeftButton);
        ASSERT_TRUE(form->jobs().working().has_value());
        auto* stop = findNamed<DesignButton>(form, QStringLiteral("Cancel"));
        ASSERT_NE(stop, nullptr);
        QTest::mouseClick(stop, Qt::LeftButton);
        harness.inspector.settle();
        EXPECT_FALSE(form->jobs().working().has_value());
        EXPECT_FALSE(form->jobs().error().has_value());
        EXPECT_EQ(findNamed<DesignButton>(form, QStringLiteral("Transcribe"))->text(), QStringLiteral("Transcribe"));
        EXPECT_TRUE(waitUntil([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }));
        harness.inspector.settle();
        EXPECT_EQ(harness.model().project(), before);
        EXPECT_EQ(harness.inspector.undoSteps(), 0);

        // Started again and let run, it lands as one step; then Re-transcribe runs and the window closes.
        QTest::mouseClick(findNamed<DesignButton>(form, QStringLiteral("Transcribe")), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return !form->jobs().working(); }, 60));
        harness.inspector.settle();
        ASSERT_EQ(harness.model().project().captions.segments.size(), 20U);
        EXPECT_TRUE(harness.model().project().captions.segments.front().text.startsWith(QLatin1Char('w')));
        const Project transcribed = harness.model().project();
        auto* again = findNamed<DesignButton>(form, QStringLiteral("Re-transcribe"));
        ASSERT_NE(again, nullptr);
        QTest::mouseClick(again, Qt::LeftButton);
        EXPECT_FALSE(again->isEnabled());
        EXPECT_NE(findNamed<QWidget>(form, QStringLiteral("Transcription progress")), nullptr);
        EXPECT_NE(findNamed<DesignButton>(form, QStringLiteral("Cancel")), nullptr);
        harness.inspector.panel->close();
        EXPECT_FALSE(form->jobs().working().has_value());
        EXPECT_TRUE(waitUntil([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }));
        harness.inspector.settle();
        EXPECT_EQ(harness.model().project(), transcribed);
        EXPECT_EQ(harness.inspector.saved().captions, transcribed.captions);
    }
    CaptionJobs::setEnginesForTesting(nullptr);
}

TEST(CaptionsInspectorTest, TypingInARowIsOneUndoStepThatKeepsOrSpreadsTheWordTimes)
{
    ScopedPrefsFile prefs;
    InspectorHarness harness(captionsProject({captionsLine(1.0, 3.0, QStringLiteral("hello world")),
                                              captionsLine(4.0, 6.0, QStringLiteral("second line"))}));
    harness.clickTab(InspectorTab::captions);
    auto* form = qobject_cast<CaptionsInspector*>(harness.panel->form());
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(form->rowCount(), 2);
    const QUuid first = harness.model().project().captions.segments[0].id;
    CaptionRow* row = form->row(first);
    EXPECT_EQ(row->timeButton()->text(), QStringLiteral("0:01.00 \u2192 0:03.00"));

    // Same word count: the times stay, the second word changes.
    captionsRetype(row, QStringLiteral("hello there"));
    harness.settle();
    EXPECT_EQ(harness.undoSteps(), 1);
    CaptionSegment line = harness.saved().captions.segments[0];
    EXPECT_EQ(line.text, QStringLiteral("hello there"));
    ASSERT_EQ(line.words.size(), 2U);
    EXPECT_EQ(line.words[1].text, QStringLiteral("there"));
    EXPECT_DOUBLE_EQ(line.words[1].start, 2.0);
    EXPECT_DOUBLE_EQ(line.words[1].end, 3.0);
    // The focus loss after Return writes nothing more.
    row->textField()->clearFocus();
    harness.settle();
    EXPECT_EQ(harness.undoSteps(), 1);

    // Four words over 1…3 s: half a second each; two spaces stay in the text but separate once.
    captionsRetype(row, QStringLiteral("a b  c d"));
    harness.settle();
    line = harness.model().project().captions.segments[0];
    EXPECT_EQ(line.text, QStringLiteral("a b  c d"));
    ASSERT_EQ(line.words.size(), 4U);
    EXPECT_DOUBLE_EQ(line.words[0].end, 1.5);
    EXPECT_DOUBLE_EQ(line.words[3].start, 2.5);
    EXPECT_EQ(harness.undoSteps(), 2);

    // Typing and coming back to the starting text adds no step; an empty text keeps the line without words.
    QTest::mouseClick(row->textField()->viewport(), Qt::LeftButton);
    typeText(row->textField(), QStringLiteral("x"));
    QTest::keyClick(row->textField(), Qt::Key_Backspace);
    QTest::keyClick(row->textField(), Qt::Key_Return);
    harness.settle();
    EXPECT_EQ(harness.undoSteps(), 2);
    captionsRetype(row, QString());
    harness.settle();
    EXPECT_EQ(harness.model().project().captions.segments.size(), 2U);
    EXPECT_TRUE(harness.model().project().captions.segments[0].words.empty());
    EXPECT_EQ(harness.undoSteps(), 3);

    // Undo with the field unfocused shows the earlier text at once.
    row->textField()->clearFocus();
    harness.model().undo();
    harness.settle();
    EXPECT_EQ(form->row(first)->textField()->toPlainText(), QStringLiteral("a b  c d"));
}

// Leaving the tab with a draft writes it; the row of a removed line writes nothing; Clear empties the list.
TEST(CaptionsInspectorTest, ADraftIsWrittenWhenTheRowGoesAndLostWithItsLine)
{
    ScopedPrefsFile prefs;
    InspectorHarness harness(captionsProject({captionsLine(1.0, 3.0, QStringLiteral("hello world"))}));
    harness.clickTab(InspectorTab::captions);
    auto* form = qobject_cast<CaptionsInspector*>(harness.panel->form());
    const QUuid id = harness.model().project().captions.segments[0].id;
    QTest::mouseClick(form->row(id)->textField()->viewport(), Qt::LeftButton);
    QTest::keyClick(form->row(id)->textField(), Qt::Key_End);
    typeText(form->row(id)->textField(), QStringLiteral(" again"));
    harness.clickTab(InspectorTab::audio);
    EXPECT_EQ(harness.model().project().captions.segments[0].text, QStringLiteral("hello world again"));

    harness.clickTab(InspectorTab::captions);
    form = qobject_cast<CaptionsInspector*>(harness.panel->form());
    QTest::mouseClick(form->row(id)->textField()->viewport(), Qt::LeftButton);
    typeText(form->row(id)->textField(), QStringLiteral("zz"));
    const int steps = harness.undoSteps();
    // The lines go while the field still has focus (as by the timeline's Delete): the draft finds no line.
    harness.model().edit(std::nullopt, [](Project& p) { p.captions.segments.clear(); });
    harness.settle();
    EXPECT_TRUE(harness.model().project().captions.segments.empty());
    EXPECT_EQ(harness.undoSteps(), steps + 1);
    EXPECT_TRUE(form->emptyState()->isVisible());
    harness.model().undo();
    harness.settle();
    QTest::mouseClick(findNamed<DesignButton>(form, QStringLiteral("Clear")), Qt::LeftButton);
    harness.settle();
    EXPECT_TRUE(harness.model().project().captions.segments.empty());
    EXPECT_EQ(harness.undoSteps(), steps + 1);
}

// The time button selects the line (the row is highlighted) and moves the playhead to where the timeline first
// shows that moment, or leaves it when the moment is cut away.
TEST(CaptionsInspectorTest, TheTimeButtonSelectsTheLineAndSeeksOnlyToShownMoments)
{
    ScopedPrefsFile prefs;
    Project project = captionsProject(
        {captionsLine(3.0, 4.0, QStringLiteral("cut away")), captionsLine(6.5, 8.0, QStringLiteral("shown twice"))});
    project.clips = {Clip(0, 2, RecordingSource{}), Clip(5, 10, RecordingSource{}), Clip(6, 7, RecordingSource{})};
    InspectorHarness harness(project);
    harness.clickTab(InspectorTab::captions);
    auto* form = qobject_cast<CaptionsInspector*>(harness.panel->form());
    const auto& lines = harness.model().project().captions.segments;
    harness.model().seek(1.0, true);

    QTest::mouseClick(form->row(lines[0].id)->timeButton(), Qt::LeftButton);
    harness.settle();
    EXPECT_EQ(harness.model().selection(), EditorSelection(CaptionSelection{lines[0].id}));
    EXPECT_DOUBLE_EQ(harness.model().currentTime(), 1.0);

    // 6.5 s of the recording plays at 2 + 1.5 = 3.5 s, and again in the third clip at 7 + 0.5 = 7.5 s.
    QTest::mouseClick(form->row(lines[1].id)->timeButton(), Qt::LeftButton);
    harness.settle();
    EXPECT_EQ(harness.model().selection(), EditorSelection(CaptionSelection{lines[1].id}));
    EXPECT_DOUBLE_EQ(harness.model().currentTime(), 3.5);
    EXPECT_EQ(harness.panel->form(), form);
    screenshot(*harness.panel, QStringLiteral("captions-selected-row"));

    // The selected line goes with the editor's Delete (its row too); undo brings it back.
    harness.model().perform(EditorCommand::deleteSelection);
    harness.settle();
    ASSERT_EQ(harness.model().project().captions.segments.size(), 1U);
    EXPECT_EQ(form->rowCount(), 1);
    harness.model().undo();
    harness.settle();
    EXPECT_EQ(form->rowCount(), 2);
}

// Split cuts the selected line at the recording second under the playhead, between its words; Merge joins it with
// the next line; each is one undo step, and either refuses where it cannot act.
TEST(CaptionsInspectorTest, SplitAtThePlayheadAndMergeWithTheNextLine)
{
    ScopedPrefsFile prefs;
    Project project = captionsProject({captionsLine(2.0, 6.0, QStringLiteral("one two three four")),
                                       captionsLine(7.0, 8.0, QStringLiteral("after"))});
    project.clips = {Clip(1, 10, RecordingSource{})};
    InspectorHarness harness(project);
    harness.clickTab(InspectorTab::captions);
    auto* form = qobject_cast<CaptionsInspector*>(harness.panel->form());
    ASSERT_NE(form, nullptr);
    const auto button = [&](const QString& name) {
        for (auto* candidate : form->findChildren<QAbstractButton*>()) {
            if (candidate->accessibleName() == name) {
                return candidate;
            }
        }
        ADD_FAILURE() << "no button " << name.toStdString();
        return static_cast<QAbstractButton*>(nullptr);
    };
    QAbstractButton* split = button(QStringLiteral("Split at Playhead"));
    QAbstractButton* merge = button(QStringLiteral("Merge with Next"));
    ASSERT_TRUE(split != nullptr && merge != nullptr);
    const QUuid first = harness.model().project().captions.segments[0].id;

    // Nothing selected: nothing changes.
    QTest::mouseClick(split, Qt::LeftButton);
    EXPECT_EQ(harness.model().project().captions.segments.size(), 2U);

    // Recording second 4.0 plays at timeline 3.0: between "two" and "three".
    harness.model().setSelection(CaptionSelection{first});
    harness.model().seek(3.0, true);
    harness.settle();
    QTest::mouseClick(split, Qt::LeftButton);
    harness.settle();
    {
        const auto& lines = harness.model().project().captions.segments;
        ASSERT_EQ(lines.size(), 3U);
        EXPECT_EQ(lines[0].id, first);
        EXPECT_EQ(lines[0].text, QStringLiteral("one two"));
        EXPECT_DOUBLE_EQ(lines[0].end, 4.0);
        EXPECT_EQ(lines[1].text, QStringLiteral("three four"));
        EXPECT_DOUBLE_EQ(lines[1].start, 4.0);
        EXPECT_DOUBLE_EQ(lines[1].end, 6.0);
        EXPECT_EQ(lines[1].words.size(), 2U);
    }
    EXPECT_EQ(form->rowCount(), 3);

    // Merge joins the first part with the line after it; undo takes the merge back, then the split.
    QTest::mouseClick(merge, Qt::LeftButton);
    harness.settle();
    {
        const auto& lines = harness.model().project().captions.segments;
        ASSERT_EQ(lines.size(), 2U);
        EXPECT_EQ(lines[0].text, QStringLiteral("one two three four"));
        EXPECT_DOUBLE_EQ(lines[0].end, 6.0);
        EXPECT_EQ(lines[0].words.size(), 4U);
    }
    harness.model().undo();
    harness.settle();
    EXPECT_EQ(harness.model().project().captions.segments.size(), 3U);
    harness.model().undo();
    harness.settle();
    EXPECT_EQ(harness.model().project().captions.segments, project.captions.segments);

    // The playhead outside the line: no split.
    harness.model().seek(0.5, true);
    harness.settle();
    QTest::mouseClick(split, Qt::LeftButton);
    EXPECT_EQ(harness.model().project().captions.segments.size(), 2U);
}

// A long transcript makes rows only where the list is seen; scrolled to its end, the last line is edited as any.
TEST(CaptionsInspectorTest, ALongTranscriptMakesRowsWhereTheListIsSeen)
{
    ScopedPrefsFile prefs;
    std::vector<CaptionSegment> lines;
    for (int index = 0; index < 400; ++index) {
        lines.push_back(captionsLine(index * 2.0, index * 2.0 + 1.5, QStringLiteral("line %1 of the talk").arg(index)));
    }
    InspectorHarness harness(captionsProject(lines));
    harness.clickTab(InspectorTab::captions);
    auto* form = qobject_cast<CaptionsInspector*>(harness.panel->form());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->rowCount(), 400);
    EXPECT_LT(form->list()->liveRowCount(), 80);
    const QUuid first = harness.model().project().captions.segments.front().id;
    const QUuid last = harness.model().project().captions.segments.back().id;
    EXPECT_NE(form->row(first), nullptr);
    EXPECT_EQ(form->row(last), nullptr);

    // The scroll bar's width is taken from the form, not from its right edge.
    QScrollArea* area = form->findChild<QScrollArea*>();
    QScrollBar* bar = area->verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    EXPECT_LE(area->widget()->width(), area->viewport()->width());
    bar->setValue(bar->maximum());
    harness.settle();
    CaptionRow* end = form->row(last);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(form->row(first), nullptr);
    EXPECT_TRUE(end->visibleRegion().boundingRect().height() > 0);
    screenshot(*harness.panel, QStringLiteral("captions-long-list-end"));
    captionsRetype(end, QStringLiteral("the last word"));
    harness.settle();
    EXPECT_EQ(harness.saved().captions.segments.back().text, QStringLiteral("the last word"));
    EXPECT_EQ(harness.undoSteps(), 1);
}

TEST(CaptionsInspectorTest, LookControlsWriteTheTrackAndUndoAsThePersonWorked)
{
    ScopedPrefsFile prefs;
    InspectorHarness harness(captionsProject({captionsLine(1.0, 3.0, QStringLiteral("hello world"))}));
    harness.clickTab(InspectorTab::captions);
    auto* form = qobject_cast<CaptionsInspector*>(harness.panel->form());
    ASSERT_NE(form, nullptr);
    // A new track: Boxed, with only the Box well and the Boxed help line.
    EXPECT_NE(findNamed<QWidget>(form, QStringLiteral("Box color")), nullptr);
    EXPECT_EQ(findNamed<QWidget>(form, QStringLiteral("Text color")), nullptr);
    EXPECT_TRUE(captionsShowsText(form, QStringLiteral("Boxed draws dark text on a box in this color.")));
    screenshot(*harness.panel, QStringLiteral("captions-style"));

    auto* look = findNamed<DarkMenu>(form, QStringLiteral("Look"));
    ASSERT_NE(look, nullptr);
    QMenu menu;
    look->fillMenu(menu);
    menu.actions().at(0)->trigger();
    harness.settle();
    EXPECT_EQ(harness.saved().captions.style, CaptionStyle::highlightPill);
    EXPECT_NE(findNamed<QWidget>(form, QStringLiteral("Text color")), nullptr);
    EXPECT_NE(findNamed<QWidget>(form, QStringLiteral("Highlight color")), nullptr);
    EXPECT_EQ(findNamed<QWidget>(form, QStringLiteral("Box color")), nullptr);
    EXPECT_EQ(harness.undoSteps(), 1);
    // The look already set adds no step.
    QMenu same;
    look->fillMenu(same);
    same.actions().at(0)->trigger();
    EXPECT_EQ(harness.undoSteps(), 1);

    // A drag of Size is one step; Words/line keeps whole values.
    auto* size = findNamed<ThinSlider>(form, QStringLiteral("Size"));
    ASSERT_NE(size, nullptr);
    dragSlider(size, 0.3, 0.6);
    harness.settle();
    EXPECT_EQ(harness.undoSteps(), 2);
    EXPECT_GT(harness.model().project().captions.fontSize, 44);
    auto* words = findNamed<ThinSlider>(form, QStringLiteral("Words/line"));
    ASSERT_NE(words, nullptr);
    dragSlider(words, 0.0, 0.47);
    harness.settle();
    EXPECT_EQ(harness.undoSteps(), 3);
    const std::int64_t perLine = harness.saved().captions.maxWordsPerLine;
    EXPECT_GE(perLine, 6);
    EXPECT_LE(perLine, 7);
    harness.model().undo();
    harness.model().undo();
    EXPECT_DOUBLE_EQ(harness.model().project().captions.fontSize, 44);
    EXPECT_EQ(harness.model().project().captions.maxWordsPerLine, 6);

    // Position and the switch, one step per click.
    auto* position = findNamed<OptionRow>(form, QStringLiteral("Position"));
    ASSERT_NE(position, nullptr);
    QTest::mouseClick(position->optionButton(0), Qt::LeftButton);
    harness.settle();
    EXPECT_EQ(harness.model().project().captions.position, VerticalPosition::top);
    EXPECT_EQ(harness.saved().captions.position, VerticalPosition::top);
}

TEST(CaptionsInspectorTest, ImportReplacesTheLinesAndExportFollowsTheChosenFormat)
{
    ScopedPrefsFile prefs;
    QTemporaryDir folder;
    const QString srt = folder.filePath(QStringLiteral("in.srt"));
    {
        QFile file(srt);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("1\r\n00:00:01,000 --> 00:00:02,500\r\nFirst cue here\r\n\r\n2\r\n00:00:03,000 --> "
                   "00:00:04,000\r\nSecond\r\n");
    }
    Project project = captionsProject({captionsLine(1.0, 3.0, QStringLiteral("old line"))});
    project.captions.show = false;
    project.name = QStringLiteral("Demo");
    InspectorHarness harness(project);
    harness.clickTab(InspectorTab::captions);
    auto* form = qobject_cast<CaptionsInspector*>(harness.panel->form());
    harness.editor.dialogs->files = QStringList{srt};
    form->importSubtitles();
    harness.settle();
    const CaptionTrack& track = harness.model().project().captions;
    ASSERT_EQ(track.segments.size(), 2U);
    EXPECT_EQ(track.segments[0].text, QStringLiteral("First cue here"));
    EXPECT_DOUBLE_EQ(track.segments[0].end, 2.5);
    EXPECT_TRUE(track.show);
    EXPECT_EQ(harness.model().statusMessage(), QStringLiteral("Imported 2 captions"));
    EXPECT_EQ(form->rowCount(), 2);
    EXPECT_EQ(harness.saved().captions.segments.size(), 2U);

    // Export as WebVTT, to a name the person typed with another extension: the content follows the format.
    const QString out = folder.filePath(QStringLiteral("Demo.txt"));
    harness.editor.dialogs->saveFile = out;
    QAction* vtt = nullptr;
    for (QAction* action : form->exportMenu()->actions()) {
        if (action->text() == QStringLiteral("WebVTT (.vtt)")) {
            vtt = action;
        }
    }
    ASSERT_NE(vtt, nullptr);
    vtt->trigger();
    QFile written(out);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(written.readAll()),
              QStringLiteral("WEBVTT\n\n00:00:01.000 --> 00:00:02.500\nFirst cue here\n\n00:00:03.000 --> "
                             "00:00:04.000\nSecond\n"));
    form->exportMenu()->actions().last()->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("First cue here\nSecond"));

    // One undo takes back the whole import, switch included.
    harness.model().undo();
    harness.settle();
    EXPECT_EQ(harness.model().project().captions.segments.size(), 1U);
    EXPECT_FALSE(harness.model().project().captions.show);

    // A file that is not UTF-8 changes nothing.
    const QString bad = folder.filePath(QStringLiteral("bad.srt"));
    {
        QFile file(bad);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("1\n00:00:01,000 --> 00:00:02,000\n\xff\xfe broken\n");
    }
    const int steps = harness.undoSteps();
    harness.editor.dialogs->files = QStringList{bad};
    form->importSubtitles();
    EXPECT_EQ(harness.undoSteps(), steps);
}

TEST(CaptionsInspectorTest, TheLanguageModelRewritesTheLinesAsOneUndoStep)
{
    ScopedPrefsFile prefs;
    VorlenKeychain::setStoreForTesting(std::make_unique<MemorySecretStore>());
    fixtures::LoopbackChatServer server;
    InspectorHarness harness(captionsProject({captionsLine(1.0, 2.0, QStringLiteral("um so this is it")),
                                              captionsLine(3.0, 4.0, QStringLiteral("uh second one"))}));
    CaptionJobs& jobs = CaptionJobs::of(harness.model());
    const auto finish = [&] {
        QDeadlineTimer deadline(20000);
        while (jobs.working() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        ASSERT_FALSE(jobs.working());
    };

    // No model connected: only the sentence, no job.
    ASSERT_TRUE(Prefs::set(Prefs::aiBaseURL, QString()).has_value());
    jobs.aiRewrite(CaptionJobs::cleanUpInstruction());
    EXPECT_FALSE(jobs.working());
    EXPECT_EQ(jobs.error(),
              QStringLiteral("No AI model is connected. Add one in Settings → Captions → AI Text Model."));

    // A model on this computer needs no key.
    ASSERT_TRUE(Prefs::set(Prefs::aiBaseURL, server.baseURL()).has_value());
    server.enqueue(fixtures::LoopbackChatServer::words(QStringLiteral("1\tSo this is it.\n2\tSecond one.")));
    const int stepsBefore = harness.undoSteps();
    // Started as a person does: the Captions tab's AI menu, Translate To, German.
    harness.clickTab(InspectorTab::captions);
    auto* form = qobject_cast<CaptionsInspector*>(harness.panel->form());
    ASSERT_NE(form, nullptr);
    QStringList items;
    QMenu* translate = nullptr;
    for (QAction* action : form->aiMenu()->actions()) {
        items << action->text();
        if (action->menu() != nullptr) {
            translate = action->menu();
        }
    }
    // "&&" shows one "&"; a single one would be taken as the mnemonic of the letter after it.
    EXPECT_EQ(items, (QStringList{QStringLiteral("Clean Up Punctuation && Fillers"), QStringLiteral("Translate To"),
                                  QString(), QStringLiteral("AI Settings\u2026")}));
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(form->aiMenu());
    ASSERT_TRUE(spoken != nullptr && spoken->childCount() > 0);
    EXPECT_EQ(spoken->child(0)->text(QAccessible::Name), QStringLiteral("Clean Up Punctuation & Fillers"));
    ASSERT_NE(translate, nullptr);
    QStringList languages;
    QAction* german = nullptr;
    for (QAction* action : translate->actions()) {
        languages << action->text();
        if (action->text() == QStringLiteral("German")) {
            german = action;
        }
    }
    EXPECT_EQ(languages, CaptionsInspector::translationLanguages());
    EXPECT_EQ(languages.size(), 12);
    EXPECT_EQ(languages.front(), QStringLiteral("English"));
    ASSERT_NE(german, nullptr);
    german->trigger();
    EXPECT_EQ(jobs.working(), CaptionJobs::Work::rewriting);
    // The menu is closed to a second job until this one ends.
    EXPECT_FALSE(form->aiButton()->isEnabled());
    finish();
    EXPECT_TRUE(form->aiButton()->isEnabled());
    EXPECT_FALSE(jobs.error());
    const CaptionSegmentList& lines = harness.model().project().captions.segments;
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(lines[0].text, QStringLiteral("So this is it."));
    EXPECT_EQ(lines[1].text, QStringLiteral("Second one."));
    EXPECT_EQ(lines[1].start, 3.0);
    EXPECT_EQ(harness.undoSteps(), stepsBefore + 1);
    const QString system = *(*server.requests().at(0).json()["messages"]->arrayValue())[0]["content"]->stringValue();
    EXPECT_TRUE(system.startsWith(
        QStringLiteral("You edit video captions. Translate every line to German. Natural, concise subtitle style.\n")));

    harness.model().undo();
    EXPECT_EQ(harness.model().project().captions.segments[0].text, QStringLiteral("um so this is it"));

    // A failed request leaves the lines and says why.
    server.enqueue(fixtures::LoopbackChatServer::serverError("model unavailable"));
    jobs.aiRewrite(CaptionJobs::cleanUpInstruction());
    finish();
    EXPECT_EQ(jobs.error(), QStringLiteral("AI request failed (500): model unavailable"));
    EXPECT_EQ(harness.model().project().captions.segments[0].text, QStringLiteral("um so this is it"));
}

TEST(CaptionsInspectorTest, LinesEditedWhileTheLanguageModelWorksKeepTheEdit)
{
    ScopedPrefsFile prefs;
    VorlenKeychain::setStoreForTesting(std::make_unique<MemorySecretStore>());
    fixtures::LoopbackChatServer server;
    InspectorHarness harness(captionsProject({captionsLine(1.0, 2.0, QStringLiteral("um first")),
                                              captionsLine(3.0, 4.0, QStringLiteral("uh second")),
                                              captionsLine(5.0, 6.0, QStringLiteral("er third"))}));
    ASSERT_TRUE(Prefs::set(Prefs::aiBaseURL, server.baseURL()).has_value());
    const std::vector<CaptionSegment> before = harness.model().project().captions.segments.toVector();
    // The answer takes a while, time enough for the person to retype the second line.
    fixtures::LoopbackChatServer::Reply reply =
        fixtures::LoopbackChatServer::words(QStringLiteral("1\tFirst.\n2\tSecond.\n3\tThird."));
    reply.delayMs = 1500;
    server.enqueue(reply);
    harness.clickTab(InspectorTab::captions);
    auto* form = qobject_cast<CaptionsInspector*>(harness.panel->form());
    ASSERT_NE(form, nullptr);
    CaptionJobs& jobs = CaptionJobs::of(harness.model());
    jobs.aiRewrite(CaptionJobs::cleanUpInstruction());
    ASSERT_EQ(jobs.working(), CaptionJobs::Work::rewriting) << jobs.error().value_or(QString()).toStdString();
    captionsRetype(form->row(before[1].id), QStringLiteral("my own words"));
    harness.settle();
    ASSERT_EQ(harness.model().project().captions.segments[1].text, QStringLiteral("my own words"));
    ASSERT_TRUE(jobs.working());

    QDeadlineTimer deadline(20000);
    while (jobs.working() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    ASSERT_FALSE(jobs.working());
    EXPECT_FALSE(jobs.error());
    const CaptionSegmentList& lines = harness.model().project().captions.segments;
    ASSERT_EQ(lines.size(), 3U);
    EXPECT_EQ(lines[0].text, QStringLiteral("First."));
    EXPECT_EQ(lines[1].text, QStringLiteral("my own words"));
    EXPECT_EQ(lines[2].text, QStringLiteral("Third."));
    EXPECT_EQ(harness.saved().captions.segments[1].text, QStringLiteral("my own words"));
}

} // namespace
} // namespace vorlen::inspector_tests
