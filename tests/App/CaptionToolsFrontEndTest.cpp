/*
 * A list of caption tool calls is run through both front ends, each on its own copy of a demo
 * project, and checkBothRoads takes the rows with the error or summary expected of them. The first
 * test prepares synthesized speech as the microphone track, then looks more closely at some of the
 * agent's answers, which it picks by their position in the list. The second test points the
 * programs at an empty model folder and expects only refusals. In both, the copies have to be
 * prepared identically, or the answers would differ for reasons that have nothing to do with the
 * front ends.
 */
#include "App/AgentFrontEnds.h"
#include "App/VorlenProcess.h"
#include "Base/JSONValue.h"
#include "Core/ScopedEnvironment.h"
#include "Services/Captions/SpokenFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace vorlen {
namespace {

// The caption and subtitle tools answer alike through `vorlen agent` and `vorlen mcp`, transcription included,
// and each call sees the captions the previous one left.
TEST(CaptionToolsFrontEndTest, BothFrontEndsGiveTheSameAnswers)
{
    // The spoken sentence is made with flite, so the test is skipped before any project is
    // prepared when it is missing.
    if (!speech_fixtures::fliteInstalled()) {
        GTEST_SKIP() << "flite is not installed (scripts/setup installs it)";
    }
    const VorlenProcess sealed;
    QTemporaryDir root;
    // The demo lasts 5 seconds. The rows below depend on that: an end of 9 is refused as outside
    // 0…5, and a cue at 7 seconds is skipped.
    const std::optional<RoadBundles> demo = AgentFrontEnds::demoCopies(root.path(), 5);
    ASSERT_TRUE(demo.has_value());
    const std::optional<speech_fixtures::Spoken> spoken =
        speech_fixtures::speak(QStringLiteral("Click the record button to start a new screen recording."));
    ASSERT_TRUE(spoken.has_value());
    for (const QString& bundle : {demo->agent, demo->mcp}) {
        ASSERT_TRUE(speech_fixtures::writeWav(QDir(bundle).filePath(QStringLiteral("voice.wav")), spoken->pcm));
        fixtures::changeProject(bundle, [](Project& project) {
            project.recording->microphoneFile = QStringLiteral("voice.wav");
            // With the system audio gone and the microphone kept, the first row, which asks for
            // the system track, has nothing to transcribe, while the second row still finds
            // speech.
            project.recording->systemAudioFile.reset();
        });
    }
    // The path has no extension on purpose; the export is expected to add .vtt to it.
    const QString subtitles = QDir(root.path()).filePath(QStringLiteral("out/captions"));
    // The text starts with a byte-order mark, which the import has to accept. The first cue, 0.5
    // to 1.5 s, fits the timeline; the second, 7 to 8 s, lies past its end, hence "Imported 1
    // caption(s), skipped 1".
    const QString vttText = QStringLiteral("\uFEFFWEBVTT\n\n00:00:00.500 --> 00:00:01.500\nfirst cue\n\n"
                                           "00:00:07.000 --> 00:00:08.000\npast the end\n");

    // The order of the rows counts: later calls work on the captions earlier ones left, and the
    // checks below read rows 1 (transcribe), 2 (get_captions) and 8 (export_subtitles) by index. A
    // row inserted before one of these shifts the indices.
    const std::vector<FrontEndRow> sequence{
        {{QStringLiteral("transcribe"), JSONValue::object({{"track", "system"}})},
         "This recording has no microphone or system audio to transcribe."},
        {{QStringLiteral("transcribe"), JSONValue::object({{"maxWordsPerLine", 3}})}},
        {{QStringLiteral("get_captions"), JSONValue::object({{"includeWords", true}})}},
        {{QStringLiteral("set_captions"),
          JSONValue::object(
              {{"segments",
                JSONValue::Array{JSONValue::object({{"start", 0.5}, {"end", 1.5}, {"text", "Hello  there"}}),
                                 JSONValue::object({{"start", 2}, {"end", 3}, {"text", "  "}})}}})},
         "Invalid argument: segments[1] needs start, end and non-empty text"},
        {{QStringLiteral("set_captions"),
          JSONValue::object({{"segments", JSONValue::Array{JSONValue::object(
                                              {{"start", 0.5}, {"end", 1.5}, {"text", "Hello  there"}})}},
                             {"replace", false}})},
         {},
         "Added 1 caption(s)"},
        {{QStringLiteral("edit_caption"), JSONValue::object({{"index", 0}, {"text", "hi"}, {"end", 9}})},
         "Invalid argument: 'end' = 9 s is outside the timeline (0…5 s)"},
        {{QStringLiteral("set_caption_style"), JSONValue::object({{"maxWordsPerLine", 4}, {"textColor", "blue"}})},
         "Invalid argument: ",
         {},
         {},
         -1,
         std::nullopt,
         true},
        {{QStringLiteral("set_caption_style"), JSONValue::object({{"style", "karaoke"}, {"position", "top"}})},
         {},
         "Caption style updated"},
        {{QStringLiteral("export_subtitles"), JSONValue::object({{"format", "vtt"}, {"path", subtitles}})}},
        {{QStringLiteral("import_subtitles"), JSONValue::object({{"text", vttText}, {"replace", false}})},
         {},
         "Imported 1 caption(s), skipped 1 outside the timeline"},
        {{QStringLiteral("remove_caption"), JSONValue::object({{"index", 0}})}, {}, "Removed 1 caption(s)"},
    };
    const RoadAnswers answers = AgentFrontEnds(sealed).checkBothRoads(sequence, *demo, SameAnswer::withoutIDs);
    // Asserted, not just expected, because the code below indexes the answers up to 8.
    ASSERT_EQ(answers.agent.size(), sequence.size());

    const JSONValue& transcribed = answers.agent[1].json;
    ASSERT_NE(transcribed["summary"], nullptr);
    EXPECT_TRUE(transcribed["summary"]->stringValue()->startsWith(QStringLiteral("Transcribed ")));
    const JSONValue& listed = answers.agent[2].json;
    ASSERT_NE(listed["segments"], nullptr);
    // The words are gathered over all segments in order, so where the captions were split has no
    // influence on the error rate.
    QStringList heard;
    for (const JSONValue& segment : *listed["segments"]->arrayValue()) {
        for (const JSONValue& word : *segment["wordTimings"]->arrayValue()) {
            heard << *word["text"]->stringValue();
        }
        // The transcription was asked for at most 3 words per line; the limit checked for a whole
        // segment is twice that.
        EXPECT_LE(segment["wordTimings"]->arrayValue()->size(), 6u);
    }
    // Recognition need not be perfect: the sentence has ten words, so a rate of 0.2 leaves room
    // for two wrong ones.
    EXPECT_LE(speech_fixtures::wordErrorRate(speech_fixtures::plainWords(QStringLiteral(
                                                 "Click the record button to start a new screen recording.")),
                                             heard),
              0.2)
        << heard.join(QLatin1Char(' ')).toStdString();
    ASSERT_NE(listed["style"], nullptr);

    const JSONValue& exported = answers.agent[8].json;
    ASSERT_NE(exported["path"], nullptr);
    EXPECT_EQ(*exported["path"]->stringValue(), subtitles + QStringLiteral(".vtt"));
    QFile written(subtitles + QStringLiteral(".vtt"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The answer carries the same text that was written to disk, so a caller need not read the
    // file.
    EXPECT_EQ(QString::fromUtf8(written.readAll()), *exported["text"]->stringValue());
    EXPECT_TRUE(exported["text"]->stringValue()->startsWith(QStringLiteral("WEBVTT\n\n")));
}

// Without the speech model both front ends refuse to transcribe, naming what to install, before any audio is read.
TEST(CaptionToolsFrontEndTest, MissingSpeechModelIsNamed)
{
    const VorlenProcess sealed;
    QTemporaryDir root;
    // This folder stays empty, so the programs find no speech model in it.
    const QString models = QDir(root.path()).filePath(QStringLiteral("models"));
    ASSERT_TRUE(QDir().mkpath(models));
    const std::optional<RoadBundles> demo = AgentFrontEnds::demoCopies(root.path(), 2);
    ASSERT_TRUE(demo.has_value());
    for (const QString& bundle : {demo->agent, demo->mcp}) {
        // The project names a microphone file, but this test writes none. The rows still expect
        // the message about the model, which shows that the model is checked first.
        fixtures::changeProject(
            bundle, [](Project& project) { project.recording->microphoneFile = QStringLiteral("voice.wav"); });
    }
    // Held in a named variable so that the setting is in place when the programs are started below
    // and lasts until the end of the test.
    const ScopedEnvironment modelFolder("VORLEN_SPEECH_MODELS", models.toUtf8());
    const std::vector<FrontEndRow> sequence{
        {{QStringLiteral("transcribe"), JSONValue::object({{"locale", "en_US"}})},
         "Speech recognition is not available for en_US on this computer. Install the package pocketsphinx-en-us."},
        {{QStringLiteral("transcribe"), JSONValue::object({{"locale", "fr-FR"}})},
         "Speech recognition is not available for fr-FR on this computer."},
    };
    AgentFrontEnds(sealed).checkBothRoads(sequence, *demo);
}

} // namespace
} // namespace vorlen
