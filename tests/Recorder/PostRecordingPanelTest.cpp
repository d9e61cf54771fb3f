/*
 * Drives the card shown after a recording with simulated clicks and key presses, then checks what
 * each choice leaves behind. Every test makes its bundle in a temporary folder, calls show() with
 * its path and triggers one button or Escape. Results are read from the opened list, the
 * clipboard, the disk and a NotedAlerts object that stands in for the dialogs. Choosing something
 * closes the card, so show() comes before each new choice. The delete tests also point HOME at a
 * temporary folder before any trash path is looked up.
 */
#include "Recorder/PostRecordingPanel.h"
#include "Recorder/CapturePanel.h"
#include "Recorder/ChromeButton.h"
#include "Services/Recorder/RecorderAlerts.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace vorlen {
namespace {

// Answers every question with `answer` and writes down what was asked and told.
class NotedAlerts final : public RecorderAlerts {
public:
    bool confirm(const RecorderQuestion& question) override
    {
        // Noted before answering, so a declined question is counted too.
        questions.push_back(question);
        return answer;
    }
    // Title and text share one string split by "|", so a single comparison can cover both, or a
    // prefix up to the bar just the title.
    void warn(const QString& title, const QString& text) override { warnings.push_back(title + "|" + text); }

    // Declines by default: a test has to opt in before a delete goes through.
    bool answer = false;
    std::vector<RecorderQuestion> questions;
    std::vector<QString> warnings;
};

TEST(PostRecordingPanelTest, ChoicesCloseTheCardFirstAndActOnTheBundle)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString bundle = folder.filePath(QStringLiteral("Demo.vorlen"));
    ASSERT_TRUE(QDir().mkpath(bundle));
    EXPECT_EQ(PostRecordingPanel::displayName(bundle), QStringLiteral("Demo"));
    // No readable project: the movie is taken to be "screen.mov".
    EXPECT_EQ(PostRecordingPanel::screenFile(bundle), QStringLiteral("screen.mov"));

    std::vector<QString> opened;
    NotedAlerts alerts;
    PostRecordingPanel card([&](const QString& path) { opened.push_back(path); }, alerts);
    card.show(bundle);
    ASSERT_NE(card.panel(), nullptr);
    EXPECT_TRUE(card.panel()->isVisible());
    // A second card replaces the first.
    card.show(bundle);
    // Fetched after the second show(), so the button belongs to the card now on screen.
    ChromeButton* open = card.button(PostRecordingPanel::Action::open);
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->accessibleName(), QStringLiteral("Open in Editor"));
    QTest::mouseClick(open, Qt::LeftButton);
    EXPECT_EQ(card.panel(), nullptr);
    // One entry, although show() ran twice: the replaced card opened nothing.
    EXPECT_EQ(opened, std::vector<QString>{bundle});

    card.show(bundle);
    QTest::mouseClick(card.button(PostRecordingPanel::Action::copy), Qt::LeftButton);
    // The clipboard owns this object; the test must not delete it.
    const QMimeData* copied = QApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    ASSERT_EQ(copied->urls().size(), 1);
    // The link names the movie inside the bundle, not the bundle itself. The bundle is an empty
    // folder here, so copying must work without the movie being there.
    EXPECT_EQ(copied->urls().front().toLocalFile(), QDir(bundle).filePath(QStringLiteral("screen.mov")));

    card.show(bundle);
    QTest::keyClick(card.panel(), Qt::Key_Escape);
    EXPECT_EQ(card.panel(), nullptr);
    EXPECT_TRUE(QDir(bundle).exists()) << "Escape leaves the project where it is";
    // Still the one entry from the first click; neither copying nor Escape added another.
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_TRUE(alerts.questions.empty());
}

// Delete asks first: "Cancel" keeps the project, "Move to Trash" moves it; a project that could not be moved (here
// gone from its place meanwhile) is named in a warning instead of vanishing without a word.
TEST(PostRecordingPanelTest, DeleteAsksAndSaysWhenTheProjectCouldNotGo)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // The trash of this test, not the person's: the home of Qt's test mode is the environment's.
    const QByteArray previousHome = qgetenv("HOME");
    // Must come before the first writableLocation() call below, which derives its path from HOME.
    qputenv("HOME", QFile::encodeName(home.path()));
    ASSERT_TRUE(QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)));
    const QString bundle = home.filePath(QStringLiteral("projects/Demo.vorlen"));
    ASSERT_TRUE(QDir().mkpath(bundle));
    NotedAlerts alerts;
    PostRecordingPanel card([](const QString&) {}, alerts);

    card.show(bundle);
    QTest::mouseClick(card.button(PostRecordingPanel::Action::remove), Qt::LeftButton);
    EXPECT_EQ(card.panel(), nullptr) << "the card closes first";
    ASSERT_EQ(alerts.questions.size(), 1u);
    EXPECT_EQ(alerts.questions[0].message, QStringLiteral("Move \u201CDemo\u201D to the trash?"));
    EXPECT_EQ(alerts.questions[0].goButton, QStringLiteral("Move to Trash"));
    EXPECT_TRUE(alerts.questions[0].isDestructive);
    EXPECT_TRUE(QDir(bundle).exists()) << "declined: the project stays";

    // The card asks this same object, so the new answer applies to the next click without building
    // another card.
    alerts.answer = true;
    card.show(bundle);
    QTest::mouseClick(card.button(PostRecordingPanel::Action::remove), Qt::LeftButton);
    EXPECT_FALSE(QDir(bundle).exists()) << "confirmed: the project goes to the trash";
    EXPECT_TRUE(alerts.warnings.empty());

    // The bundle's path no longer exists, yet the card must still show and ask; the answer is
    // still yes, so the move is tried and fails.
    card.show(bundle);
    QTest::mouseClick(card.button(PostRecordingPanel::Action::remove), Qt::LeftButton);
    ASSERT_EQ(alerts.warnings.size(), 1u);
    EXPECT_TRUE(alerts.warnings[0].startsWith(QStringLiteral("Couldn't move \u201CDemo\u201D to the trash|")))
        << alerts.warnings[0].toStdString();
    EXPECT_TRUE(alerts.warnings[0].contains(bundle)) << alerts.warnings[0].toStdString();
    // Exactly one entry: the confirmed delete put it there and the failed one added nothing.
    EXPECT_EQ(
        QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash/files"))
            .entryList(QDir::Dirs | QDir::NoDotAndDotDot),
        QStringList{QStringLiteral("Demo.vorlen")});
    // The environment belongs to the whole process, so later tests would otherwise inherit the
    // temporary home.
    qputenv("HOME", previousHome);
}

// The Trash cannot be used (its folder is a plain file): Delete asks, says the project could not be moved there, and
// leaves it where it was rather than in some other folder.
TEST(PostRecordingPanelTest, DeleteWithAnUnusableTrashSaysSoAndLeavesTheProject)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QByteArray previousHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // XDG_DATA_HOME takes precedence over HOME. Stopping here keeps the plain "Trash" file below
    // from being created in a data folder outside the temporary home.
    ASSERT_TRUE(data.startsWith(home.path())) << "XDG_DATA_HOME points elsewhere";
    ASSERT_TRUE(QDir().mkpath(data));
    // With a file at this path, the folders a trash needs beneath it cannot be created.
    QFile plain(data + QStringLiteral("/Trash"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const QString bundle = home.filePath(QStringLiteral("projects/Demo.vorlen"));
    ASSERT_TRUE(QDir().mkpath(bundle));
    // Gives the bundle some content, so the check at the end shows that its files stayed and not
    // merely its folder.
    QFile project(QDir(bundle).filePath(QStringLiteral("project.json")));
    ASSERT_TRUE(project.open(QIODevice::WriteOnly));
    project.write("{}");
    project.close();
    NotedAlerts alerts;
    alerts.answer = true;
    PostRecordingPanel card([](const QString&) {}, alerts);

    card.show(bundle);
    QTest::mouseClick(card.button(PostRecordingPanel::Action::remove), Qt::LeftButton);
    ASSERT_EQ(alerts.questions.size(), 1u);
    ASSERT_EQ(alerts.warnings.size(), 1u);
    // The warning names the folder holding the project, "projects", and not the bundle's own path.
    EXPECT_EQ(alerts.warnings[0],
              QStringLiteral("Couldn't move \u201CDemo\u201D to the trash|The desktop's trash did not take it. The "
                             "project stays in %1.")
                  .arg(home.filePath(QStringLiteral("projects"))));
    EXPECT_TRUE(QFileInfo::exists(QDir(bundle).filePath(QStringLiteral("project.json")))) << "the project moved";
    // The obstacle must survive as well: the failed delete may not replace the file with a folder.
    EXPECT_TRUE(QFileInfo(data + QStringLiteral("/Trash")).isFile());
    qputenv("HOME", previousHome);
}

} // namespace
} // namespace vorlen
