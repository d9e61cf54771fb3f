#include "Recorder/PostRecordingPanel.h"
#include "Recorder/CapturePanel.h"
#include "Recorder/ChromeButton.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace vorlen {
namespace {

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
    PostRecordingPanel card([&](const QString& path) { opened.push_back(path); });
    card.show(bundle);
    ASSERT_NE(card.panel(), nullptr);
    EXPECT_TRUE(card.panel()->isVisible());
    // A second card replaces the first.
    card.show(bundle);
    ChromeButton* open = card.button(PostRecordingPanel::Action::open);
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->accessibleName(), QStringLiteral("Open in Editor"));
    QTest::mouseClick(open, Qt::LeftButton);
    EXPECT_EQ(card.panel(), nullptr);
    EXPECT_EQ(opened, std::vector<QString>{bundle});

    card.show(bundle);
    QTest::mouseClick(card.button(PostRecordingPanel::Action::copy), Qt::LeftButton);
    const QMimeData* copied = QApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    ASSERT_EQ(copied->urls().size(), 1);
    EXPECT_EQ(copied->urls().front().toLocalFile(), QDir(bundle).filePath(QStringLiteral("screen.mov")));

    card.show(bundle);
    QTest::keyClick(card.panel(), Qt::Key_Escape);
    EXPECT_EQ(card.panel(), nullptr);
    EXPECT_TRUE(QDir(bundle).exists()) << "Escape leaves the project where it is";
    EXPECT_EQ(opened.size(), 1u);
}

} // namespace
} // namespace vorlen
