#include "BuiltFile.h"
#include "Core/Bundle/ProjectBundle.h"
#include "Editor/Model/EditorFixtures.h"
#include "Platform/Capture/AccessibilityBus.h"
#include "Platform/Capture/XServer.h"
#include "Platform/MediaFixtures.h"
#include "Shell/Launch/PersonDesktop.h"
#include "Shell/Launch/ScreenReader.h"

#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace vorlen {
namespace {

using editor_fixtures::recordedProject;
using test::AccessibilityBus;
using test::Accessible;
using test::AccessibleTree;

// A screen reader, listening for the events as one does, reading the real editor's whole tree while the views with
// accessible parts of their own (the timeline's lanes and their items) are made again, and while the editor closes:
// on a private X server with a window manager and an accessibility bus. A reader holding an object that went away gets
// nothing back, and the program neither crashes nor reports a use of freed memory (the tests' build stops on one).
class EditorTreeAsAPersonTest : public test::PersonDesktopSuite<EditorTreeAsAPersonTest> {
protected:
    void SetUp() override
    {
        PersonDesktopSuite::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        test::startScreenReader(*server_, bus_, environment_, tree_, walker_);
    }

    // Every object under `node` asked for what a screen reader shows of it.
    void readAll(const Accessible& node, std::vector<Accessible>* seen) const
    {
        for (const Accessible& child : tree_->children(node)) {
            (void)tree_->name(child);
            (void)tree_->role(child);
            (void)tree_->isShowing(child);
            (void)tree_->extents(child);
            seen->push_back(child);
            readAll(child, seen);
        }
    }

    AccessibilityBus bus_;
    std::unique_ptr<AccessibleTree> tree_;
};

TEST_F(EditorTreeAsAPersonTest, ReadingTheTreeWhileTheTimelineIsMadeAgainAndTheEditorClosesCrashesNothing)
{
    // A take with a microphone and a camera: the record row's disclosure adds and takes away their lanes.
    Project project = recordedProject();
    project.recording->microphoneFile = QStringLiteral("mic.m4a");
    project.recording->cameraFile = QStringLiteral("camera.mov");
    const QString bundle = home_.filePath(QStringLiteral("Tree Take.vorlen"));
    ASSERT_TRUE(QDir().mkpath(bundle));
    ASSERT_TRUE(ProjectBundle::save(project, bundle).has_value());

    app_.setProcessEnvironment(environment_);
    app_.setProcessChannelMode(QProcess::ForwardedChannels);
    app_.start(builtFile(VORLEN_BINARY), {bundle});
    ASSERT_TRUE(app_.waitForStarted());
    ASSERT_TRUE(waitForWindow(QStringLiteral("Tree Take\\.vorlen.*"))) << "no editor window";
    std::optional<Accessible> application;
    ASSERT_TRUE(test::waitUntil([&] { return (application = tree_->application(app_.processId())).has_value(); },
                                std::chrono::seconds(60)));
    std::optional<Accessible> editor;
    std::optional<Accessible> disclosure;
    ASSERT_TRUE(test::waitUntil([&] {
        editor = tree_->window(*application, QStringLiteral("Tree Take.vorlen"));
        disclosure =
            editor ? tree_->find(*editor, QStringLiteral("push button"), QStringLiteral("Record")) : std::nullopt;
        return disclosure.has_value();
    })) << "the timeline's record row has no disclosure";

    std::vector<Accessible> held;
    for (int round = 0; round < 6; ++round) {
        std::vector<Accessible> seen;
        readAll(*editor, &seen);
        ASSERT_FALSE(tree_->all(*editor, QStringLiteral("list item")).empty()) << "the timeline shows no items";
        held.insert(held.end(), seen.begin(), seen.end());
        // The lanes are made again; what was read before is read again at once, some of it gone.
        const std::size_t lanes = tree_->all(*editor, QStringLiteral("list")).size();
        ASSERT_TRUE(tree_->press(*disclosure));
        for (const Accessible& node : held) {
            (void)tree_->name(node);
            (void)tree_->extents(node);
            (void)tree_->children(node);
        }
        EXPECT_TRUE(test::waitUntil([&] { return tree_->all(*editor, QStringLiteral("list")).size() != lanes; }))
            << "the disclosure did not change the timeline's lanes";
        ASSERT_EQ(app_.state(), QProcess::Running) << "the program ended while its tree was read";
    }

    // Closed from the File menu as a screen reader does, the tree read while the window goes.
    std::optional<Accessible> close;
    for (const Accessible& item : tree_->all(*editor, QStringLiteral("menu item"))) {
        if (tree_->name(item).section(QLatin1Char('\t'), 0, 0) == QStringLiteral("Close Window")) {
            close = item;
        }
    }
    ASSERT_TRUE(close) << "the editor's File menu has no Close Window";
    ASSERT_TRUE(tree_->press(*close));
    EXPECT_TRUE(test::waitUntil([&] {
        std::vector<Accessible> seen;
        readAll(*application, &seen);
        for (const Accessible& node : held) {
            (void)tree_->name(node);
        }
        return !windowNamed(QStringLiteral("Tree Take\\.vorlen.*")) || app_.state() != QProcess::Running;
    })) << "the editor did not close";
    // The program goes on (to the library or the tray) or ends on its own; it does not crash.
    if (app_.state() != QProcess::Running || app_.waitForFinished(3000)) {
        EXPECT_EQ(app_.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app_.exitCode(), 0);
    } else {
        std::vector<Accessible> seen;
        readAll(*application, &seen);
        EXPECT_EQ(app_.state(), QProcess::Running);
    }
}

TEST_F(EditorTreeAsAPersonTest, ATakeThatRepeatedManyPicturesSaysSoAsTheEditorOpens)
{
    // A 10 s take at 30 fps whose busy computer left 75 of its 300 frames repeating the one before; its movie is
    // there, so the preview has nothing else to say.
    Project project = recordedProject();
    project.recording->pixelWidth = 640;
    project.recording->pixelHeight = 360;
    project.recording->frameRate = 30;
    project.recording->frameCount = 300;
    project.recording->repeatedFrames = 75;
    const QString bundle = home_.filePath(QStringLiteral("Busy Take.vorlen"));
    ASSERT_TRUE(QDir().mkpath(bundle));
    ASSERT_TRUE(ProjectBundle::save(project, bundle).has_value());
    fixtures::VideoSpec video;
    video.width = 640;
    video.height = 360;
    video.frameRateNumerator = 30;
    video.frameCount = 300;
    video.gopSize = 30;
    video.content = fixtures::FrameContent::screenLike;
    const Result<void> movie =
        fixtures::writeTestMovie(QDir(bundle).filePath(QStringLiteral("screen.mov")), {video, std::nullopt, 0});
    ASSERT_TRUE(movie) << movie.error().message.toStdString();

    app_.setProcessEnvironment(environment_);
    app_.setProcessChannelMode(QProcess::ForwardedChannels);
    app_.start(builtFile(VORLEN_BINARY), {bundle});
    ASSERT_TRUE(app_.waitForStarted());
    ASSERT_TRUE(waitForWindow(QStringLiteral("Busy Take\\.vorlen.*"))) << "no editor window";
    std::optional<Accessible> application;
    ASSERT_TRUE(test::waitUntil([&] { return (application = tree_->application(app_.processId())).has_value(); },
                                std::chrono::seconds(60)));
    const QString said = QStringLiteral("The computer was too busy to record every picture: 75 of the recording's "
                                        "300 frames (25 %) repeat the picture before them, so movement in it may "
                                        "look jerky.");
    std::optional<Accessible> notice;
    ASSERT_TRUE(test::waitUntil([&] {
        const std::optional<Accessible> editor = tree_->window(*application, QStringLiteral("Busy Take.vorlen"));
        return editor && (notice = tree_->find(*editor, QStringLiteral("label"), said)).has_value();
    })) << "the editor does not say that the take repeats pictures";
    const std::optional<QRect> place = tree_->extents(*notice);
    ASSERT_TRUE(place);
    EXPECT_GT(place->width(), 0);
    EXPECT_GT(place->height(), 0);
    EXPECT_TRUE(walker_.waitForWalk()) << "the tree walker never read the editor with its notice";
    const QString screenshot = qEnvironmentVariable("VORLEN_EDITOR_NOTICE_SCREENSHOT");
    if (!screenshot.isEmpty()) {
        server_->run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), screenshot});
    }
}

} // namespace
} // namespace vorlen
