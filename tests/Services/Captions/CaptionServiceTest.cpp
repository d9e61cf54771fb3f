/*
 * Checks the way from audio samples to caption lines: cutting the audio into chunks at pauses,
 * recognising the chunks on several workers, putting the words back in order and grouping them
 * into lines. Most tests feed silence with bursts to scripted engines, which hear a burst as a
 * word named after its peak (6000 gives "w6"), so the expected words and times are known. Some
 * tests call chunkStarts() themselves to get the plan that transcribeSamples() should follow; both
 * then need the same chunk length and number of workers. The last test runs the installed
 * recogniser on synthetic speech.
 */
#include "Services/Captions/CaptionService.h"

#include "Platform/MediaFixtures.h"
#include "Platform/Speech/PocketSphinxEngine.h"
#include "Services/Captions/ScriptedSpeechEngines.h"
#include "Services/Captions/SpokenFixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

namespace vorlen {
namespace {

using speech_fixtures::addBurst;
using speech_fixtures::ScriptedSpeechEngines;

// Words without a given text are named by index: w0, w1 and so on. None of these ends a sentence,
// so only gaps and word counts can break a line of them.
std::vector<CaptionWord> wordsAt(const std::vector<std::pair<double, double>>& spans, const QStringList& texts = {})
{
    std::vector<CaptionWord> words;
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const QString text = i < std::size_t(texts.size()) ? texts[qsizetype(i)] : QStringLiteral("w%1").arg(i);
        words.push_back({spans[i].first, spans[i].second, text});
    }
    return words;
}

// Reduces lines to their word counts, so 13 words grouped as twelve and one read {12, 1}.
std::vector<std::size_t> lineLengths(const std::vector<CaptionSegment>& lines)
{
    std::vector<std::size_t> lengths;
    for (const CaptionSegment& line : lines) {
        lengths.push_back(line.words.size());
    }
    return lengths;
}

TEST(CaptionServiceTest, GroupsWordsIntoLines)
{
    std::vector<std::pair<double, double>> twelveAndOne;
    for (int i = 0; i < 13; ++i) {
        // Each word lasts 0.2 s and the next starts 0.3 s after it began. The gap of 0.1 s is far
        // below the limit, which leaves the word count as the only reason to split.
        twelveAndOne.push_back({i * 0.3, i * 0.3 + 0.2});
    }
    struct Case {
        const char* name;
        std::vector<CaptionWord> words;
        std::int64_t maxWords;
        std::vector<std::size_t> lengths;
    };
    // The third row shows that a line may grow to twice maxWords: 6 allows 12 words. Overlapping
    // words have a negative gap, as 1 - 2 = -1 s in the sixth row, which never reaches the limit.
    const std::vector<Case> cases{
        {"a gap of exactly 0.7 s keeps the line", wordsAt({{0, 1}, {1.7, 2}}), 6, {2}},
        {"a gap of 0.71 s splits it", wordsAt({{0, 1}, {1.71, 2}}), 6, {1, 1}},
        {"the 12th word closes a line of maxWords 6", wordsAt(twelveAndOne), 6, {12, 1}},
        {"a sentence end closes the line", wordsAt({{0, 1}, {1, 2}, {2, 3}}, {"Hello.", "again", "you"}), 6, {1, 2}},
        {"maxWords 0 puts every word alone", wordsAt({{0, 1}, {1, 2}, {2, 3}}), 0, {1, 1, 1}},
        {"overlapping words never split", wordsAt({{0, 2}, {1, 3}, {2.5, 4}}), 6, {3}},
        {"no words, no lines", {}, 6, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<CaptionSegment> lines = CaptionService::group(c.words, c.maxWords);
        EXPECT_EQ(lineLengths(lines), c.lengths);
    }

    // A line joins its words with single spaces, starts with the first word and ends with the
    // last.
    const std::vector<CaptionSegment> lines =
        CaptionService::group(wordsAt({{0.5, 1}, {1.2, 1.8}}, {"open", "settings"}), 6);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, QStringLiteral("open settings"));
    EXPECT_DOUBLE_EQ(lines[0].start, 0.5);
    EXPECT_DOUBLE_EQ(lines[0].end, 1.8);
}

TEST(CaptionServiceTest, ChunksLongAudioAndReportsProgressInOrder)
{
    // The bursts are almost 50 s apart, so each becomes a line of its own, and their different
    // peaks tell them apart.
    std::vector<std::int16_t> pcm(120 * SpeechEngine::kSampleRate, 0);
    addBurst(pcm, 10, 11, 3000);
    addBurst(pcm, 60, 61, 6000);
    addBurst(pcm, 110, 111, 9000);
    ScriptedSpeechEngines engines;
    std::mutex lock;
    std::vector<double> reported;
    const auto result = CaptionService::transcribeSamples(
        pcm, QStringLiteral("en_us"), 6,
        [&](double fraction) {
            // The lock lets the callback be called from any worker thread.
            const std::scoped_lock hold(lock);
            reported.push_back(fraction);
        },
        nullptr, engines, 3);
    ASSERT_TRUE(result) << result.error().message.toStdString();
    // Three workers: 40 s (a third of the whole), then shorter chunks down to 10 s.
    const std::vector<std::size_t> starts = CaptionService::chunkStarts(pcm, CaptionService::kChunkSeconds, 3);
    ASSERT_GE(starts.size(), 4u);
    EXPECT_NEAR(double(starts[1]) / SpeechEngine::kSampleRate, 40, 0.01);
    EXPECT_EQ(engines.chunks.load(), int(starts.size()));
    ASSERT_EQ(reported.size(), starts.size());
    // Report i is the end of chunk i as a share of all samples, which is where the next chunk
    // starts: the first is about 40 / 120 = 0.33. Checking by index also proves that the reports
    // rise, whichever worker finishes first.
    for (std::size_t i = 0; i + 1 < starts.size(); ++i) {
        EXPECT_NEAR(reported[i], double(starts[i + 1]) / double(pcm.size()), 1e-9) << i;
    }
    EXPECT_DOUBLE_EQ(reported.back(), 1.0);
    ASSERT_EQ(result.value().size(), 3u);
    EXPECT_EQ(result.value()[1].text, QStringLiteral("w6"));
    // Times count from the start of the whole recording. This burst lies beyond the first cut near
    // 40 s, so its engine hears it at 20 s or less, and the start of the chunk has to be added.
    EXPECT_NEAR(result.value()[1].start, 60, 0.011);
    EXPECT_NEAR(result.value()[2].end, 111, 0.011);
}

// A word running over the nominal 50 s cut stays whole: the cut moves back to the pause before it.
TEST(CaptionServiceTest, CutsChunksInPausesSoNoWordIsSplit)
{
    std::vector<std::int16_t> pcm(70 * SpeechEngine::kSampleRate, 0);
    double t = 0.2;
    int spoken = 0;
    // Words of 0.45 s follow each other every 0.6 s up to 46.4 s, where the pauses widen to 0.4 s.
    // The next words start at 47.25 and 48.1 s, and the long one runs from 48.95 to 50.95 s. The
    // pause before it, from 48.55 to 48.95 s, lies inside the range that the cut is checked
    // against.
    while (t < 69) {
        const double length = t > 48.5 && t < 50 ? 2.0 : 0.45; // the long word covers 50 s
        addBurst(pcm, t, t + length, 5000);
        t += length + (t > 46 && t < 48.5 ? 0.4 : 0.15);
        ++spoken;
    }
    const std::vector<std::size_t> starts = CaptionService::chunkStarts(pcm);
    ASSERT_EQ(starts.size(), 2u);
    const double cut = double(starts[1]) / SpeechEngine::kSampleRate;
    EXPECT_GT(cut, 47);
    EXPECT_LT(cut, 50);

    ScriptedSpeechEngines engines;
    // With maxWords 0 each word is a line, so the number of lines is the number of words heard; a
    // word cut in two would add one.
    const auto result = CaptionService::transcribeSamples(pcm, QStringLiteral("en-US"), 0, {}, nullptr, engines, 2);
    ASSERT_TRUE(result);
    EXPECT_EQ(int(result.value().size()), spoken);
    // The other words last 0.45 s, so a line longer than 1.5 s can only be the 2 s word.
    const auto longWord = std::find_if(result.value().begin(), result.value().end(),
                                       [](const CaptionSegment& line) { return line.end - line.start > 1.5; });
    ASSERT_NE(longWord, result.value().end());
    EXPECT_LT(longWord->start, 50);
    EXPECT_GT(longWord->end, 50);
}

// Workers that take the next chunk whenever they are free finish about together: the chunks shrink towards the end
// (longest first, at least 10 s but for the last), so no worker is left with a whole 50 s chunk while the others
// wait. Ten minutes on three workers, the time of a chunk taken as its length: the last worker ends within one
// shortest chunk of an even share.
TEST(CaptionServiceTest, ChunksShrinkSoTheWorkersFinishTogether)
{
    // Bursts of 5.5 s start every 7 s, which leaves pauses of 1.5 s to cut in throughout the
    // recording.
    std::vector<std::int16_t> pcm(623 * SpeechEngine::kSampleRate, 0);
    for (int second = 1; second < 623; second += 7) {
        addBurst(pcm, second, second + 5.5, 4000);
    }
    ScriptedSpeechEngines engines;
    // At a third of the budget each, three engines fit, although eight workers are asked for
    // below. The chunks must then be planned for the three that really run.
    engines.engineBytes = CaptionService::kEngineMemoryBudget / 3;
    const auto result = CaptionService::transcribeSamples(pcm, QStringLiteral("en-US"), 6, {}, nullptr, engines, 8);
    ASSERT_TRUE(result) << result.error().message.toStdString();
    EXPECT_EQ(engines.mostAlive.load(), 3);
    const std::vector<std::size_t> lengths = engines.lengths;
    // 623 s in chunks of at most 50 s need at least 13 of them, since 623 / 50 = 12.46.
    ASSERT_GE(lengths.size(), 13u);
    std::size_t total = 0;
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        total += lengths[i];
        EXPECT_LE(lengths[i], std::size_t(50 * SpeechEngine::kSampleRate)) << i;
    }
    // Together the chunks make up the whole recording, so no stretch was left out or heard twice.
    EXPECT_EQ(total, pcm.size());
    // The chunks in the order they start, each handed to whichever of the three workers is free first.
    const std::vector<std::size_t> starts = CaptionService::chunkStarts(pcm, CaptionService::kChunkSeconds, 3);
    // Plays the plan through with a chunk's length as its working time: each chunk in turn is
    // added to the worker with the least time so far, which is the one that would be free first.
    std::vector<double> busyUntil(3, 0);
    std::vector<std::size_t> planned;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : pcm.size();
        planned.push_back(end - starts[i]);
        const double seconds = double(end - starts[i]) / SpeechEngine::kSampleRate;
        if (i + 1 < starts.size()) {
            // A cut can move back from its nominal place to find a pause, so a chunk may be
            // shorter than the minimum by that search range. The last chunk is exempt, as it takes
            // whatever is left.
            EXPECT_GE(seconds, CaptionService::kShortestChunkSeconds - CaptionService::kCutSearchSeconds) << i;
        }
        *std::min_element(busyUntil.begin(), busyUntil.end()) += seconds;
    }
    // The engines record their chunks in the order the threads reach them, which can differ from
    // run to run, so both lists are sorted before they are compared.
    std::vector<std::size_t> heard = lengths;
    std::sort(heard.begin(), heard.end());
    std::sort(planned.begin(), planned.end());
    EXPECT_EQ(heard, planned) << "the engines heard the chunks of the plan for three workers";
    // An even share is about 207.7 s; no worker may run longer than that by more than one shortest
    // chunk.
    const double even = 623.0 / 3;
    EXPECT_LE(*std::max_element(busyUntil.begin(), busyUntil.end()), even + CaptionService::kShortestChunkSeconds);
    // One worker still keeps whole 50 s chunks.
    EXPECT_EQ(CaptionService::chunkStarts(pcm, CaptionService::kChunkSeconds, 1).size(), 13u);
}

// However many threads are asked for, the engines alive at once fit the memory budget (one at the least), and
// every chunk is still heard once, in order.
TEST(CaptionServiceTest, EnginesAliveAtOnceFitTheMemoryBudget)
{
    // Eight chunks of 10 s, each cut in the silence before its nominal end, the last 9 s long.
    std::vector<std::int16_t> pcm(79 * SpeechEngine::kSampleRate, 0);
    // Burst n has the peak 1000 * n and is heard as "wn", which gives the expected words w1 to w8
    // in order.
    QStringList said;
    for (int chunk = 0; chunk < 8; ++chunk) {
        addBurst(pcm, chunk * 10 + 4, chunk * 10 + 5, std::int16_t(1000 * (chunk + 1)));
        said << QStringLiteral("w%1").arg(chunk + 1);
    }
    struct Case {
        const char* name;
        std::int64_t engineBytes;
        int workers;
        int mostAlive;
    };
    const std::int64_t budget = CaptionService::kEngineMemoryBudget;
    // One byte over a third is enough to lose the third engine, because three would then exceed
    // the budget. A size of 0 means unknown and sets no limit, so the number of workers asked for
    // decides.
    const std::vector<Case> cases{
        {"three fit", budget / 3, 8, 3},
        {"a little over a third: two", budget / 3 + 1, 8, 2},
        {"one fits", budget, 8, 1},
        {"larger than the budget: still one", budget * 2, 8, 1},
        {"unknown size: as many as asked", 0, 4, 4},
        {"fewer asked than fit", budget / 8, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedSpeechEngines engines;
        engines.engineBytes = c.engineBytes;
        // Keeps each engine busy for 40 ms, so that engines really overlap and one too many would
        // be noticed.
        engines.chunkDelay = std::chrono::milliseconds(40);
        const auto result =
            CaptionService::transcribeSamples(pcm, QStringLiteral("en-US"), 0, {}, nullptr, engines, c.workers, 10);
        ASSERT_TRUE(result) << result.error().message.toStdString();
        EXPECT_EQ(engines.chunks.load(), 8);
        // How many engines overlap depends on thread timing, so the count is only held between one
        // and the limit, not to an exact number.
        EXPECT_GE(engines.mostAlive.load(), 1);
        EXPECT_LE(engines.mostAlive.load(), c.mostAlive);
        QStringList heard;
        for (const CaptionSegment& line : result.value()) {
            heard << line.text;
        }
        EXPECT_EQ(heard, said);
    }
}

TEST(CaptionServiceTest, FailuresReturnNoCaptions)
{
    std::vector<std::int16_t> pcm(120 * SpeechEngine::kSampleRate, 0);
    addBurst(pcm, 10, 11, 3000);
    addBurst(pcm, 70, 71, 7000);

    ScriptedSpeechEngines failing;
    // The engine breaks down on the second burst, whose peak is 7000. The first is heard without
    // trouble, yet the call must return the error and no partial captions.
    failing.failingPeak = 7000;
    const auto broken = CaptionService::transcribeSamples(pcm, QStringLiteral("en-US"), 6, {}, nullptr, failing, 1);
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().message, QStringLiteral("The recogniser broke down."));

    ScriptedSpeechEngines engines;
    // The flag is set before the call starts, so the work must end with the cancelled code rather
    // than with captions.
    const std::atomic<bool> cancel{true};
    const auto cancelled = CaptionService::transcribeSamples(pcm, QStringLiteral("en-US"), 6, {}, &cancel, engines);
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error().code, Error::Code::cancelled);

    const auto french = CaptionService::transcribeSamples(pcm, QStringLiteral("fr-FR"), 6, {}, nullptr, engines);
    ASSERT_FALSE(french);
    EXPECT_EQ(french.error().message,
              QStringLiteral("Speech recognition is not available for fr-FR on this computer."));

    int progressCalls = 0;
    // No samples are not an error: the result is an empty list, and progress is never reported.
    const auto empty = CaptionService::transcribeSamples(
        {}, QStringLiteral("en"), 6, [&](double) { ++progressCalls; }, nullptr, engines);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty.value().empty());
    EXPECT_EQ(progressCalls, 0);
}

TEST(CaptionServiceTest, ReadsTheFilesAudioAndRefusesFilesWithout)
{
    QTemporaryDir dir;
    const QString sound = dir.filePath(QStringLiteral("mic.m4a"));
    fixtures::MovieSpec spec;
    spec.video.reset();
    // One unbroken tone of 2 s is heard as a single word and gives one line from 0 to 2 s. AAC
    // does not give back the exact samples, hence the tolerance of 0.05 s below.
    spec.audio = fixtures::AudioSpec{48000, 1, 2.0, fixtures::AudioCodec::aac, fixtures::AudioPattern::sine, 300};
    ASSERT_TRUE(fixtures::writeTestMovie(sound, spec));
    ScriptedSpeechEngines engines;
    const auto heard = CaptionService::transcribe(sound, QStringLiteral("en-US"), 6, {}, nullptr, engines);
    ASSERT_TRUE(heard) << heard.error().message.toStdString();
    ASSERT_EQ(heard.value().size(), 1u);
    EXPECT_NEAR(heard.value()[0].start, 0, 0.05);
    EXPECT_NEAR(heard.value()[0].end, 2, 0.05);

    const QString silentMovie = dir.filePath(QStringLiteral("screen.mp4"));
    // A default MovieSpec writes a movie without sound.
    ASSERT_TRUE(fixtures::writeTestMovie(silentMovie, fixtures::MovieSpec{}));
    const QString corrupt = dir.filePath(QStringLiteral("broken.m4a"));
    QFile junk(corrupt);
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4096, '\x5a'));
    junk.close();
    // Three different causes: no audio track, content that is no media file, and no file at all.
    // Each message has to name the file concerned.
    for (const QString& path : {silentMovie, corrupt, dir.filePath(QStringLiteral("missing.m4a"))}) {
        SCOPED_TRACE(path.toStdString());
        const auto result = CaptionService::transcribe(path, QStringLiteral("en-US"), 6, {}, nullptr, engines);
        ASSERT_FALSE(result);
        EXPECT_TRUE(result.error().message.contains(QFileInfo(path).fileName()))
            << result.error().message.toStdString();
    }
}

TEST(CaptionServiceTest, PocketSphinxReportsMissingModels)
{
    QTemporaryDir empty;
    // The engines look for their models in an empty folder, so no locale is installed and create()
    // has to fail with a message that names what is missing.
    const PocketSphinxEngines engines(empty.path());
    EXPECT_TRUE(engines.installedLocales().isEmpty());
    const auto made = engines.create(QStringLiteral("en-US"));
    ASSERT_FALSE(made);
    EXPECT_TRUE(made.error().message.contains(QStringLiteral("pocketsphinx-en-us")));
    EXPECT_TRUE(matchingLocale(engines, QStringLiteral("en-US")).isEmpty());
    // No model means no known size, reported as 0, the value that sets no limit on the number of
    // engines.
    EXPECT_EQ(engines.engineMemoryBytes(QStringLiteral("en-US")), 0);
}

// The installed recogniser on sentences spoken by flite's clearest voice: words and word starts within the
// bounds promised for captions, also where the audio is cut into chunks.
TEST(CaptionServiceTest, RecognisesSpokenSentencesWithWordTimes)
{
    if (!speech_fixtures::fliteInstalled()) {
        GTEST_SKIP() << "flite is not installed (scripts/setup installs it)";
    }
    // A bare language has to find the installed regional model.
    ASSERT_EQ(matchingLocale(systemSpeechEngines(), QStringLiteral("en")), QStringLiteral("en-US"));
    const QStringList sentences{
        QStringLiteral("Open the settings and choose a new color for the background."),
        QStringLiteral("Click the record button to start a new screen recording."),
        QStringLiteral("The export takes a few minutes for a long video."),
    };
    std::vector<std::int16_t> pcm;
    std::vector<speech_fixtures::SpokenWord> reference;
    QStringList referenceWords;
    for (const QString& sentence : sentences) {
        const std::optional<speech_fixtures::Spoken> spoken = speech_fixtures::speak(sentence);
        ASSERT_TRUE(spoken.has_value());
        // The sentences are joined into one recording, but each has word times of its own. The
        // length of the audio so far, in seconds, moves them to their place in the whole.
        const double offset = double(pcm.size()) / SpeechEngine::kSampleRate;
        for (speech_fixtures::SpokenWord word : spoken->words) {
            word.start += offset;
            reference.push_back(word);
        }
        referenceWords << speech_fixtures::plainWords(sentence);
        pcm.insert(pcm.end(), spoken->pcm.begin(), spoken->pcm.end());
        // A quarter of a second of silence after each sentence gives the chunk cuts a pause to
        // fall into.
        pcm.insert(pcm.end(), SpeechEngine::kSampleRate / 4, 0);
    }
    ASSERT_GE(reference.size(), 15u) << "too few reference times from flite";

    // 8 s chunks force cuts inside the speech.
    const auto result =
        CaptionService::transcribeSamples(pcm, QStringLiteral("en-US"), 6, {}, nullptr, systemSpeechEngines(), 2, 8);
    ASSERT_TRUE(result) << result.error().message.toStdString();
    // Without at least one cut the test would say nothing about words and times across chunks.
    ASSERT_GE(CaptionService::chunkStarts(pcm, 8).size(), 2u);
    QStringList heard;
    std::vector<CaptionWord> words;
    for (const CaptionSegment& line : result.value()) {
        for (const CaptionWord& word : line.words) {
            heard << word.text;
            words.push_back(word);
        }
    }
    // At most one error for every five spoken words.
    EXPECT_LE(speech_fixtures::wordErrorRate(referenceWords, heard), 0.20)
        << heard.join(QLatin1Char(' ')).toStdString();

    std::vector<double> errors;
    std::vector<bool> used(words.size(), false);
    // Each spoken word is paired with the nearest heard word of the same text that starts less
    // than 0.5 s away. `used` keeps repeated words such as "the" from being paired with the same
    // heard word twice.
    for (const speech_fixtures::SpokenWord& word : reference) {
        std::optional<std::size_t> best;
        for (std::size_t k = 0; k < words.size(); ++k) {
            if (!used[k] && words[k].text == word.text && std::abs(words[k].start - word.start) < 0.5 &&
                (!best || std::abs(words[k].start - word.start) < std::abs(words[*best].start - word.start))) {
                best = k;
            }
        }
        if (best) {
            used[*best] = true;
            errors.push_back(std::abs(words[*best].start - word.start));
        }
    }
    // Three quarters of the spoken words must have found a partner, for 15 words at least 11.
    // Otherwise the timing limits below could be met by a few lucky matches.
    ASSERT_GE(errors.size(), reference.size() * 3 / 4);
    std::sort(errors.begin(), errors.end());
    // After sorting, the middle entry is the median and the one at nine tenths bounds the slower
    // cases: of 20 errors, entry 10 may be at most 30 ms and entry 18 at most 80 ms. The few
    // largest are left unchecked.
    EXPECT_LE(errors[errors.size() / 2], 0.030);
    EXPECT_LE(errors[errors.size() * 9 / 10], 0.080);
}

} // namespace
} // namespace vorlen
