#include "Recorder/RecordingToolbarController.h"

#include "Core/Settings/Prefs.h"
#include "Core/Settings/PrefsStore.h"
#include "Platform/Capture/PulsePlaybackStream.h"
#include "Platform/Capture/PulseServerSuite.h"
#include "Platform/Capture/XServer.h"
#include "Recorder/CameraPreviewBubble.h"
#include "Recorder/DesktopRecorder.h"
#include "Recorder/RecordingToolbarView.h"
#include "Services/Recorder/RecorderController.h"

#include <QAction>
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace vorlen {
namespace {

// The toolbar's system-audio menu on a sound server where programs play: it offers each of them by name, and the
// one chosen is stored and named on the toolbar.
class RecordingToolbarSystemAudioTest : public test::PulseServerSuite {
protected:
    void SetUp() override
    {
        PulseServerSuite::SetUp();
        if (IsSkipped()) {
            return;
        }
        ASSERT_TRUE(folder_.isValid());
        PrefsStore::standard().setFilePathForTesting(folder_.filePath(QStringLiteral("preferences.json")));
    }
    void TearDown() override
    {
        for (std::unique_ptr<QProcess>* player : {&toneA_, &toneB_}) {
            if (*player) {
                (*player)->kill();
                (*player)->waitForFinished();
            }
        }
    }

    // The enabled items of the menu on show, by title.
    static std::vector<QString> itemsOf(const RecordingToolbarController& toolbar)
    {
        std::vector<QString> titles;
        if (toolbar.openMenu() == nullptr) {
            return titles;
        }
        for (const QAction* action : toolbar.openMenu()->actions()) {
            if (!action->isSeparator() && action->isEnabled()) {
                titles.push_back(action->text());
            }
        }
        return titles;
    }

    static QAction* itemNamed(const RecordingToolbarController& toolbar, const QString& title)
    {
        const QList<QAction*> actions = toolbar.openMenu()->actions();
        const auto found = std::find_if(actions.begin(), actions.end(),
                                        [&](const QAction* action) { return action->text() == title; });
        return found != actions.end() ? *found : nullptr;
    }

    QTemporaryDir folder_;
    std::unique_ptr<QProcess> toneA_;
    std::unique_ptr<QProcess> toneB_;
};

TEST_F(RecordingToolbarSystemAudioTest, OffersThePlayingProgramsAndKeepsTheChoice)
{
    // This program's own sound is never offered: it cannot be recorded on its own account.
    auto ownSound = PulsePlaybackStream::open(
        [](float* interleaved, std::int64_t frames, std::int64_t) {
            std::fill(interleaved, interleaved + frames * PulsePlaybackStream::kChannelCount, 0.0f);
        },
        server_->address());
    ASSERT_TRUE(ownSound) << ownSound.error().message.toStdString();
    (*ownSound)->start();
    toneB_ = server_->playTone(QStringLiteral("Tone B"), 1500, 60);
    toneA_ = server_->playTone(QStringLiteral("Tone A"), 520, 60);

    ToolbarModel model;
    RecordingToolbarController toolbar(model, {}, server_->address());
    ASSERT_TRUE(test::waitUntil([&] {
        toolbar.showSystemAudioMenu();
        return itemsOf(toolbar).size() == 4;
    })) << "the programs never showed in the menu";
    EXPECT_EQ(itemsOf(toolbar), (std::vector<QString>{"All apps", "No system audio", "Tone A", "Tone B"}));
    ASSERT_NE(itemNamed(toolbar, QStringLiteral("Only this app")), nullptr);

    QAction* toneB = itemNamed(toolbar, QStringLiteral("Tone B"));
    ASSERT_NE(toneB, nullptr);
    toneB->trigger();
    EXPECT_EQ(Prefs::value(Prefs::systemAudioSource), "Tone B");
    EXPECT_EQ(model.systemAudioName(), "Tone B");
    EXPECT_TRUE(model.systemAudioOn());
    toolbar.openMenu()->close();
    toolbar.showSystemAudioMenu();
    ASSERT_NE(itemNamed(toolbar, QStringLiteral("Tone B")), nullptr);
    EXPECT_TRUE(itemNamed(toolbar, QStringLiteral("Tone B"))->isChecked());
    EXPECT_FALSE(itemNamed(toolbar, QStringLiteral("All apps"))->isChecked());
    toolbar.openMenu()->close();

    // Once the program has quit, its choice stays stored and the toolbar says all the system audio is recorded.
    toneB_->kill();
    toneB_->waitForFinished();
    ASSERT_TRUE(test::waitUntil([&] {
        toolbar.showSystemAudioMenu();
        const bool gone = itemNamed(toolbar, QStringLiteral("Tone B")) == nullptr;
        toolbar.openMenu()->close();
        return gone;
    }));
    toolbar.show();
    EXPECT_EQ(model.systemAudioName(), "All apps");
    EXPECT_EQ(Prefs::value(Prefs::systemAudioSource), "Tone B");
    toolbar.putAway();
}

// The note under the toolbar follows the choice: all of the system audio holds this program's own sounds, one
// other program's sound alone does not.
TEST_F(RecordingToolbarSystemAudioTest, TheNoteFollowsWhoseSoundIsRecorded)
{
    QString why;
    const std::unique_ptr<test::XServer> display = test::XServer::start({}, &why);
    if (display == nullptr) {
        GTEST_SKIP() << why.toStdString();
    }
    toneA_ = server_->playTone(QStringLiteral("Tone A"), 520, 60);
    DesktopRecorder recorder(DesktopRecorderHooks{}, DesktopRecorderAddresses{display->display(), server_->address()});
    recorder.controller().showToolbar();
    RecordingToolbarController& toolbar = recorder.toolbar();
    ASSERT_NE(toolbar.view(), nullptr);
    EXPECT_TRUE(toolbar.view()->note().contains(QStringLiteral("own sounds"))) << toolbar.view()->note().toStdString();
    ASSERT_TRUE(test::waitUntil([&] {
        toolbar.showSystemAudioMenu();
        return itemNamed(toolbar, QStringLiteral("Tone A")) != nullptr;
    }));
    itemNamed(toolbar, QStringLiteral("Tone A"))->trigger();
    EXPECT_FALSE(toolbar.view()->note().contains(QStringLiteral("own sounds"))) << toolbar.view()->note().toStdString();
    toolbar.openMenu()->close();
    toolbar.putAway();
}

} // namespace
} // namespace vorlen
