#include "Shell/Menus/AppCommands.h"

#include "Core/ScopedPrefsFile.h"
#include "Core/Settings/Prefs.h"
#include "Shell/Menus/MenuFixtures.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace vorlen {
namespace {

using menu_fixtures::RecordingDialogs;
using menu_fixtures::recordingTargets;

class AppCommandsTest : public testing::Test {
protected:
    AppCommands make(AppCommandTargets targets)
    {
        return AppCommands(std::move(targets), dialogs_, CommandLineLink(QString(), {}, nullptr));
    }
    AppCommands makeRecording() { return make(recordingTargets(calls_)); }

    std::shared_ptr<std::vector<QString>> calls_ = std::make_shared<std::vector<QString>>();
    std::shared_ptr<RecordingDialogs> dialogs_ = std::make_shared<RecordingDialogs>();
};

struct ForwardCase {
    const char* selector;
    std::vector<const char*> calls;
};

class ForwardTest : public AppCommandsTest, public testing::WithParamInterface<ForwardCase> {};

TEST_P(ForwardTest, EachSelectorReachesItsTarget)
{
    AppCommands commands = makeRecording();
    ASSERT_TRUE(commands.perform(QString::fromLatin1(GetParam().selector)));
    std::vector<QString> expected;
    for (const char* call : GetParam().calls) {
        expected.push_back(QString::fromUtf8(call));
    }
    EXPECT_EQ(*calls_, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ForwardTest,
    testing::Values(
        ForwardCase{"newRecording:", {"showRecorder"}},
        ForwardCase{"recordDisplay:", {"showRecorder", "selectRecordMode(display)"}},
        ForwardCase{"recordWindow:", {"showRecorder", "selectRecordMode(window)"}},
        ForwardCase{"recordArea:", {"showRecorder", "selectRecordMode(area)"}},
        ForwardCase{"stopRecording:", {"stopRecording"}},
        ForwardCase{"pauseResumeRecording:", {"pauseResumeRecording"}},
        ForwardCase{"takeScreenshot:", {"takeScreenshot"}}, ForwardCase{"showTeleprompter:", {"showTeleprompter"}},
        ForwardCase{"editLastScreenshot:", {"editLastScreenshot"}}, ForwardCase{"openProject:", {"openPanel"}},
        ForwardCase{"showLibrary:", {"showLibrary"}}, ForwardCase{"showSettings:", {"showSettings()"}},
        ForwardCase{"showKeyboardShortcuts:", {"showSettings(keyboard)"}},
        ForwardCase{"checkForUpdates:", {"checkForUpdates"}}, ForwardCase{"sendFeedback:", {"sendFeedback"}},
        ForwardCase{"contactSupport:", {"contactSupport"}}, ForwardCase{"openRoadmap:", {"openRoadmap"}},
        ForwardCase{"followOnX:", {"followOnX"}}, ForwardCase{"followOnThreads:", {"followOnThreads"}},
        ForwardCase{"showConnectAgent:", {"showConnectAgent"}},
        ForwardCase{"orderFrontStandardAboutPanel:", {"showAbout"}}, ForwardCase{"terminate:", {"quit"}}),
    [](const auto& row) { return QString::fromLatin1(row.param.selector).chopped(1).toStdString(); });

TEST_F(AppCommandsTest, AnUnsetTargetDisablesOnlyTheItemsThatNeedIt)
{
    AppCommandTargets targets = recordingTargets(calls_);
    targets.selectRecordMode = nullptr;
    targets.showScreenshotEditor = nullptr;
    targets.open = nullptr;
    targets.openPanel = nullptr;
    AppCommands commands = make(std::move(targets));
    for (const char* selector : {"recordDisplay:", "recordWindow:", "recordArea:", "openImageToEdit:",
                                 "pasteImageToEdit:", "createProjectFromVideo:"}) {
        EXPECT_FALSE(commands.canPerform(QString::fromLatin1(selector))) << selector;
        EXPECT_FALSE(commands.perform(QString::fromLatin1(selector))) << selector;
    }
    // Open… still has the editor to open a bundle in; the rest needs nothing more.
    for (const char* selector : {"newRecording:", "openProject:", "revealProjects:", "installCommandLineTool:"}) {
        EXPECT_TRUE(commands.canPerform(QString::fromLatin1(selector))) << selector;
    }
    EXPECT_TRUE(calls_->empty());

    const AppCommands none = make(AppCommandTargets{});
    for (const QString& selector : AppCommands::selectors()) {
        const bool needsNothing =
            selector == QLatin1String("revealProjects:") || selector == QLatin1String("installCommandLineTool:") ||
            selector == QLatin1String("orderFrontStandardAboutPanel:") || selector == QLatin1String("terminate:");
        EXPECT_EQ(none.canPerform(selector), needsNothing) << selector.toStdString();
    }
    EXPECT_EQ(AppCommands::selectors().size(), 28); // the 26 actions, About and Quit

    // The last screenshot's item is there only while there is a last screenshot.
    AppCommandTargets lastShot = recordingTargets(calls_);
    bool hasShot = false;
    lastShot.hasLastScreenshot = [&hasShot] { return hasShot; };
    AppCommands withShot = make(std::move(lastShot));
    EXPECT_FALSE(withShot.canPerform(QStringLiteral("editLastScreenshot:")));
    hasShot = true;
    EXPECT_TRUE(withShot.canPerform(QStringLiteral("editLastScreenshot:")));
}

TEST_F(AppCommandsTest, OpenRecentOpensTheItemsBundleAndNothingWithoutOne)
{
    AppCommands commands = makeRecording();
    EXPECT_TRUE(commands.perform(QStringLiteral("openRecent:"), QVariant()));
    EXPECT_TRUE(commands.perform(QStringLiteral("openRecent:"), QString()));
    EXPECT_TRUE(calls_->empty());
    commands.perform(QStringLiteral("openRecent:"), QStringLiteral("/p/Talk.vorlen"));
    EXPECT_EQ(*calls_, std::vector<QString>{QStringLiteral("openEditor(/p/Talk.vorlen)")});
}

TEST_F(AppCommandsTest, WithoutTheRoutersDialogOpenAsksForABundleInTheProjectsFolder)
{
    const ScopedPrefsFile prefs;
    QTemporaryDir projects;
    ASSERT_TRUE(Prefs::set(Prefs::outputFolder, projects.path()));
    AppCommandTargets targets = recordingTargets(calls_);
    targets.openPanel = nullptr;
    AppCommands commands = make(std::move(targets));
    commands.perform(QStringLiteral("openProject:"));
    EXPECT_TRUE(calls_->empty());
    dialogs_->folder = projects.filePath(QStringLiteral("Talk.vorlen"));
    commands.perform(QStringLiteral("openProject:"));
    EXPECT_EQ(dialogs_->folderStarts, (std::vector<QString>{projects.path(), projects.path()}));
    EXPECT_EQ(*calls_, std::vector<QString>{QStringLiteral("open(%1)").arg(*dialogs_->folder)});
}

TEST_F(AppCommandsTest, CreateProjectFromVideoAsksForAMovieWithItsOwnWordsAndOpensIt)
{
    AppCommands commands = makeRecording();
    commands.perform(QStringLiteral("createProjectFromVideo:"));
    EXPECT_TRUE(calls_->empty());
    dialogs_->file = QStringLiteral("/m/take.mov");
    commands.perform(QStringLiteral("createProjectFromVideo:"));
    EXPECT_EQ(dialogs_->asked.back(),
              QStringLiteral("Choose a video: Vorlen makes a project from it (background, zooms, captions \u2014 "
                             "everything works)."));
    EXPECT_EQ(dialogs_->acceptLabels.back(), QStringLiteral("Create Project"));
    ASSERT_FALSE(dialogs_->fileFilters.empty());
    EXPECT_TRUE(dialogs_->fileFilters.back().front().contains(QStringLiteral("*.mov")));
    EXPECT_EQ(*calls_, std::vector<QString>{QStringLiteral("open(/m/take.mov)")});
}

TEST_F(AppCommandsTest, ImagesReachTheScreenshotEditorAndAnythingElseDoesNot)
{
    QTemporaryDir folder;
    const QString picture = folder.filePath(QStringLiteral("shot.png"));
    ASSERT_TRUE(QImage(32, 20, QImage::Format_RGB32).save(picture));
    const QString notPicture = folder.filePath(QStringLiteral("notes.png"));
    QFile text(notPicture);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("just words");
    text.close();

    AppCommands commands = makeRecording();
    dialogs_->file = notPicture;
    commands.perform(QStringLiteral("openImageToEdit:"));
    EXPECT_TRUE(calls_->empty());
    EXPECT_TRUE(dialogs_->alerts.empty());
    dialogs_->file = picture;
    commands.perform(QStringLiteral("openImageToEdit:"));
    EXPECT_EQ(*calls_, std::vector<QString>{QStringLiteral("showScreenshotEditor(32x20,%1)").arg(picture)});

    calls_->clear();
    QGuiApplication::clipboard()->setText(QStringLiteral("words, not a picture"));
    commands.perform(QStringLiteral("pasteImageToEdit:"));
    EXPECT_TRUE(calls_->empty());
    QImage copied(8, 6, QImage::Format_ARGB32);
    copied.fill(Qt::red);
    QGuiApplication::clipboard()->setImage(copied);
    commands.perform(QStringLiteral("pasteImageToEdit:"));
    EXPECT_EQ(*calls_, std::vector<QString>{QStringLiteral("showScreenshotEditor(8x6,)")});
}

TEST_F(AppCommandsTest, InstallingTheCommandLineToolEndsInItsAlert)
{
    QTemporaryDir root;
    AppCommands commands(AppCommandTargets{}, dialogs_,
                         CommandLineLink(QStringLiteral("/opt/vorlen"),
                                         {root.filePath(QStringLiteral("bin")), root.filePath(QStringLiteral("sys"))},
                                         nullptr));
    commands.perform(QStringLiteral("installCommandLineTool:"));
    // The link is made off the main thread; its alert follows.
    QDeadlineTimer deadline(10000);
    while (dialogs_->alerts.empty() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    ASSERT_EQ(dialogs_->alerts.size(), 1U);
    EXPECT_TRUE(
        dialogs_->alerts.front().startsWith(QStringLiteral("Command line tool installed | Try in a terminal:")));
    EXPECT_EQ(QFileInfo(root.filePath(QStringLiteral("bin/vorlen"))).symLinkTarget(), QStringLiteral("/opt/vorlen"));
}

} // namespace
} // namespace vorlen
