/*
 * Checks how silences are found in a recording's audio levels and cut from its timeline. Tests
 * write a project together with a waveform cache built from made-up levels, call find_silences or
 * remove_silences, and compare the reported times and the project on disk. At 100 levels per
 * second, the counts in the data translate directly into seconds. The last test wraps the host and
 * its context so that the project changes between reading the audio and making the cuts.
 */
#include "Agent/Framework/AgentToolbox.h"

#include "Agent/Context/AgentHost.h"
#include "Agent/Tools/ToolFixture.h"
#include "Services/WaveformCache.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace vorlen::timelinetest {
namespace {

using fixtures::clipsOf;
using fixtures::text;
using fixtures::TimelineToolFixture;

// The quiet level lies below both thresholds used here, the automatic 0.02 and the 0.01 that
// follows from −40 dB. The loud level lies above both.
constexpr float kQuietLevel = 0.001f;
constexpr float kLoudLevel = 0.5f;

// Builds an envelope from pairs of length and level, appended in order.
std::vector<float> silenceLevels(std::initializer_list<std::pair<std::size_t, float>> runs)
{
    std::vector<float> values;
    for (const auto& [count, level] : runs) {
        values.insert(values.end(), count, level);
    }
    return values;
}

// Ten seconds of speech with quiet at 0–1, 3–4 and 9–10 s.
std::vector<float> speechWithPauses()
{
    // The running totals are 100, 300, 400, 900 and 1000 values, which puts the changes at 1, 3,
    // 4, 9 and 10 s.
    return silenceLevels(
        {{100, kQuietLevel}, {200, kLoudLevel}, {100, kQuietLevel}, {500, kLoudLevel}, {100, kQuietLevel}});
}

// One recording clip over the whole 10 s take.
Project take()
{
    Project project(QStringLiteral("Talk"));
    // The recording's length matches the envelope, and the single clip starts at 0, so times in
    // the audio and on the timeline are the same.
    project.recording = RecordingInfo(64, 36, QRectF(0, 0, 32, 18), 10);
    project.clips.emplace_back(0, 10, RecordingSource{});
    return project;
}

class TimelineSilenceToolsTest : public TimelineToolFixture {
protected:
    // Writes `project` with audio files whose envelopes the waveform cache already holds, so no audio is decoded.
    void writeWithAudio(Project project, const std::vector<float>& mic, const std::vector<float>& system)
    {
        // The project must have a recording, since the file names are stored in it. An empty
        // envelope means that the track does not exist: it gets neither a file name nor a cache
        // entry.
        WaveformCacheContents contents;
        if (!mic.empty()) {
            project.recording->microphoneFile = QStringLiteral("mic.m4a");
            // The entry joins the levels with a stamp of the placeholder file, so the file has to
            // be written first and left alone afterwards.
            contents.mic = WaveformCacheEntry{mic, placeholder(QStringLiteral("mic.m4a"))};
        }
        if (!system.empty()) {
            project.recording->systemAudioFile = QStringLiteral("system.m4a");
            contents.system = WaveformCacheEntry{system, placeholder(QStringLiteral("system.m4a"))};
        }
        const QString cache = ProjectBundle::cacheFolderPath(bundle_);
        ASSERT_TRUE(QDir().mkpath(cache));
        ASSERT_TRUE(writeWaveformCache(cache, contents));
        // Kept after the file names were filled in, so that it equals what is on disk and later
        // comparisons can use it directly.
        written_ = project;
        write(project);
    }

    // Creates a file that is not audio and returns its stamp for the cache entry.
    std::optional<AudioFileStamp> placeholder(const QString& name) const
    {
        QFile file(QDir(bundle_).filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not decoded: the cache answers for it");
        // Closing flushes the text to disk, so the stamp is taken of the finished file.
        file.close();
        return AudioFileStamp::of(file.fileName());
    }

    // Replaced by writeWithAudio; the name "none" marks a test that did not call it.
    Project written_{QStringLiteral("none")};
};

TEST_F(TimelineSilenceToolsTest, FindReportsTheQuietRangesAndTheLevelUsed)
{
    writeWithAudio(take(), speechWithPauses(), {});
    std::vector<double> progress;
    const AgentResult<ToolOutput> output = call(QStringLiteral("find_silences"), {}, &progress);
    ASSERT_TRUE(output.has_value()) << text(output.error().description());
    const JSONValue& json = output.value().json;

    // Compared as text, so the order of the keys counts as well: they are alphabetical, and the
    // ranges run in order of time.
    EXPECT_EQ(json["ranges"]->compact(),
              QByteArray(R"([{"duration":1,"end":1,"start":0},{"duration":1,"end":4,"start":3},)"
                         R"({"duration":1,"end":10,"start":9}])"));
    EXPECT_EQ(number(json, "count"), 3);
    EXPECT_EQ(number(json, "total"), 3);
    // Automatic: 3 × 0.001 is under the floor of 0.02; 20 × log10(0.02) = −33.98.
    EXPECT_EQ(number(json, "threshold"), 0.02);
    // The level in decibels is rounded for the answer, from −33.98 to −34.
    EXPECT_EQ(number(json, "thresholdDb"), -34);
    // No track was requested; the microphone is taken because it exists.
    EXPECT_EQ(string(json, "track"), QStringLiteral("mic"));
    EXPECT_EQ(number(json, "duration"), 10);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), 0);
    EXPECT_EQ(progress.back(), 1);
    // Finding silences does not edit anything.
    EXPECT_EQ(onDisk(), written_);
}

TEST_F(TimelineSilenceToolsTest, DecibelsOverrideTheLevelAndTrackWordsAreNormalised)
{
    writeWithAudio(take(), speechWithPauses(), {});
    // Both forms of the level are given, and the decibels win: 10^(−40/20) = 0.01. At 0.9 the loud
    // parts, at 0.5, would count as quiet too and the result would be one long range, so the count
    // of 3 confirms which level was applied.
    const JSONValue json = ok(
        QStringLiteral("find_silences"),
        {{QStringLiteral("threshold"), 0.9}, {QStringLiteral("thresholdDb"), -40}, {QStringLiteral("track"), "Mic"}});
    EXPECT_EQ(number(json, "threshold"), 0.01);
    EXPECT_EQ(number(json, "thresholdDb"), -40);
    EXPECT_EQ(string(json, "track"), QStringLiteral("mic"));
    EXPECT_EQ(number(json, "count"), 3);
}

TEST_F(TimelineSilenceToolsTest, AutomaticTrackFallsBackToSystemAudio)
{
    // With no microphone levels the automatic choice moves on to the system audio.
    writeWithAudio(take(), {}, speechWithPauses());
    EXPECT_EQ(string(ok(QStringLiteral("find_silences"), {}), "track"), QStringLiteral("system"));

    // Asking for the microphone by name does not fall back. The error names the track that could
    // be used instead.
    const AgentResult<ToolOutput> mic = call(QStringLiteral("find_silences"), {{QStringLiteral("track"), "mic"}});
    ASSERT_FALSE(mic.has_value());
    EXPECT_EQ(mic.error().description(),
              QStringLiteral("This recording has no microphone track. Use track: \"system\"."));
}

TEST_F(TimelineSilenceToolsTest, AProjectWithoutAudioIsRefused)
{
    write(clipsOf({3}));
    // Both tools need audio to analyse and refuse with the same words.
    for (const char* tool : {"find_silences", "remove_silences"}) {
        const AgentResult<ToolOutput> output = call(QString::fromLatin1(tool), {});
        ASSERT_FALSE(output.has_value());
        EXPECT_EQ(output.error().description(),
                  QStringLiteral("This project has no microphone or system audio to analyse."));
    }
}

TEST_F(TimelineSilenceToolsTest, RemoveCutsEachSilenceKeepingPaddingAsOneStep)
{
    writeWithAudio(take(), speechWithPauses(), {});
    const JSONValue json = ok(QStringLiteral("remove_silences"), {});

    // 0–1 from the start: 0–0.85; 3–4 inside: 3.15–3.85; 9–10 to the end: 9.15–10. 0.85 + 0.7 + 0.85.
    EXPECT_EQ(string(json, "summary"), QStringLiteral("Removed 3 silence(s), 2.4 s total"));
    EXPECT_EQ(number(json, "removedCount"), 3);
    EXPECT_EQ(number(json, "removedTotal"), 2.4);
    // The times refer to the timeline before the cuts. The second range starts at 3.15 although
    // 0.85 s in front of it is removed as well.
    EXPECT_EQ(json["ranges"]->compact(),
              QByteArray(R"([{"end":0.85,"start":0},{"end":3.85,"start":3.15},{"end":10,"start":9.15}])"));
    // 10 − 2.4 = 7.6.
    EXPECT_EQ(number(json, "duration"), 7.6);
    EXPECT_EQ(number(json, "previousDuration"), 10);
    EXPECT_EQ(number(json, "threshold"), 0.02);
    EXPECT_EQ(string(json, "track"), QStringLiteral("mic"));
    // The length on disk is a sum of clip lengths, so it may differ from 7.6 by rounding.
    EXPECT_NEAR(onDisk().duration(), 7.6, 1e-9);

    // One undo brings back the three cuts together.
    EXPECT_EQ(undo(), QStringLiteral("Remove silences"));
    EXPECT_EQ(onDisk(), written_);
}

TEST_F(TimelineSilenceToolsTest, WidePaddingLeavesShortSilencesAlone)
{
    writeWithAudio(take(), speechWithPauses(), {});
    // Half a second is kept on each side that borders on speech. For 3–4 s that leaves 3.5–3.5,
    // which is nothing to cut. The first and last silence have speech on one side, so half of each
    // is still removed.
    const JSONValue json = ok(QStringLiteral("remove_silences"), {{QStringLiteral("padding"), 0.5}});
    EXPECT_EQ(number(json, "removedCount"), 2);
    EXPECT_EQ(json["ranges"]->compact(), QByteArray(R"([{"end":0.5,"start":0},{"end":10,"start":9.5}])"));
}

TEST_F(TimelineSilenceToolsTest, NothingLongEnoughIsNoChange)
{
    writeWithAudio(take(), speechWithPauses(), {});
    // The silences last 1 s each, so a minimum of 5 s rules them out. That is a successful answer
    // without a change, not an error.
    const JSONValue json = ok(QStringLiteral("remove_silences"), {{QStringLiteral("minDuration"), 5}});
    EXPECT_EQ(string(json, "summary"), QStringLiteral("No change: Removed 0 silence(s), 0 s total"));
    EXPECT_EQ(number(json, "removedCount"), 0);
    EXPECT_EQ(json["changed"]->boolValue(), false);
}

TEST_F(TimelineSilenceToolsTest, ASilentRecordingIsNotRemovedWhole)
{
    // 1000 quiet values cover the 10 s completely. The silence touches both ends of the timeline,
    // so no padding would be kept and the cut would leave nothing.
    writeWithAudio(take(), silenceLevels({{1000, kQuietLevel}}), {});
    const AgentResult<ToolOutput> output = call(QStringLiteral("remove_silences"), {});
    ASSERT_FALSE(output.has_value());
    EXPECT_EQ(
        output.error().description(),
        QStringLiteral("Everything is below the threshold — refusing to remove the whole video. Lower `threshold`."));
    // The refusal comes before any edit.
    EXPECT_EQ(onDisk(), written_);
}

TEST_F(TimelineSilenceToolsTest, AVeryShortProjectWithoutSilenceIsNoFailure)
{
    Project tiny(QStringLiteral("Tiny"));
    tiny.recording = RecordingInfo(64, 36, QRectF(0, 0, 32, 18), 0.08);
    tiny.clips.emplace_back(0, 0.08, RecordingSource{});
    // Eight values at 100 per second match the 0.08 s clip. Nothing is quiet, so there is nothing
    // to cut, and the tiny length alone must not cause the refusal to remove the whole video.
    writeWithAudio(tiny, silenceLevels({{8, kLoudLevel}}), {});
    const JSONValue json = ok(QStringLiteral("remove_silences"), {});
    EXPECT_EQ(number(json, "removedCount"), 0);
}

// A context that lets another writer change project.json while the audio is being read.
class ChangingContext final : public AgentContext {
public:
    // `meanwhile` is called each time the waveform has been loaded through this context.
    ChangingContext(std::shared_ptr<AgentContext> inner, std::function<void()> meanwhile)
        : inner_(std::move(inner)), meanwhile_(std::move(meanwhile))
    {
    }
    QString bundleURL() const override { return inner_->bundleURL(); }
    Project project() const override { return inner_->project(); }
    AgentResult<RecordingEvents> events() const override { return inner_->events(); }
    // Fixed answers describe a context without a running editor; the editing and saving calls go
    // to the inner context.
    bool isLive() const override { return false; }
    std::optional<double> playhead() const override { return std::nullopt; }
    bool isPlaying() const override { return false; }
    AgentResult<void> seek(double seconds) override { return inner_->seek(seconds); }
    AgentResult<bool> applyEdit(const QString& label, const Edit& edit) override
    {
        return inner_->applyEdit(label, edit);
    }
    AgentResult<void> save() override { return inner_->save(); }
    bool canUndo() const override { return inner_->canUndo(); }
    bool canRedo() const override { return inner_->canRedo(); }
    AgentResult<QString> undo(bool force) override { return inner_->undo(force); }
    AgentResult<QString> redo(bool force) override { return inner_->redo(force); }
    QCoro::Task<std::optional<Waveform>> waveform() override
    {
        // The inner context loads the real waveform first, so the change cannot disturb the
        // reading itself.
        QCoro::Task<std::optional<Waveform>> loading = inner_->waveform();
        std::optional<Waveform> waveform = co_await std::move(loading);
        // Runs after the audio was read and before the caller resumes. Whatever the tool took from
        // the project before waiting is out of date from here on.
        meanwhile_();
        co_return waveform;
    }
    AgentResult<void> showExport() override { return inner_->showExport(); }

private:
    // Shared ownership keeps the inner context alive for as long as this wrapper exists, including
    // while a waveform is being loaded.
    std::shared_ptr<AgentContext> inner_;
    std::function<void()> meanwhile_;
};

class ChangingHost final : public AgentHost {
public:
    explicit ChangingHost(std::function<void()> meanwhile) : meanwhile_(std::move(meanwhile)) {}
    bool isApp() const override { return false; }
    std::vector<QString> openProjects() const override { return {}; }
    std::optional<QString> frontmostProject() const override { return std::nullopt; }
    AgentResult<std::shared_ptr<AgentContext>> context(const QString& bundleURL) override
    {
        // The headless host does the opening, so the wrapped context works on the real bundle on
        // disk.
        AgentResult<std::shared_ptr<AgentContext>> inner = HeadlessAgentHost::shared().context(bundleURL);
        if (!inner) {
            // A failure to open is handed on unchanged, without a wrapper.
            return inner.error();
        }
        // The callback is copied into the new context, and the pointer is converted to the base
        // type that the result holds.
        return std::shared_ptr<AgentContext>(std::make_shared<ChangingContext>(inner.value(), meanwhile_));
    }
    QCoro::Task<AgentResult<void>> openEditor(QString) override
    {
        co_return AgentError::appRequired(QStringLiteral("no"));
    }

private:
    std::function<void()> meanwhile_;
};

TEST_F(TimelineSilenceToolsTest, CutsAreNotMadeOnATimelineChangedDuringTheAnalysis)
{
    writeWithAudio(take(), speechWithPauses(), {});
    // Starts from the written project, so the audio files and their cache entries stay valid and
    // the timeline is all that differs.
    Project changed = written_;
    // The clip now begins 2 s into the recording, so ranges computed for the old timeline would
    // cut the wrong places.
    changed.clips[0].sourceStart = 2;
    // Captures by reference. That works because runTool waits for the tool to finish while
    // `changed` is still in scope.
    ChangingHost host([&] { write(changed); });
    // Calls runTool directly in order to pass the host, and therefore names the bundle in the
    // arguments itself.
    const AgentResult<ToolOutput> output = fixtures::runTool(
        QStringLiteral("remove_silences"), JSONValue::object({{QStringLiteral("project"), bundle_}}), host);

    ASSERT_FALSE(output.has_value());
    EXPECT_EQ(output.error().description(),
              QStringLiteral("The timeline changed during the analysis — run remove_silences again."));
    // The other writer's version stays on disk, neither cut nor replaced by the older project.
    EXPECT_EQ(onDisk(), changed);
}

} // namespace
} // namespace vorlen::timelinetest
