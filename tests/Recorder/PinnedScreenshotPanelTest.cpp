#include "Recorder/PinnedScreenshotPanel.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace vorlen {
namespace {

QImage pinTestImage()
{
    QImage image(300, 150, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 40));
    return image;
}

// A still never saved is written once, into a folder only this user can read, and every later Ctrl-drag offers
// that same file; a saved one offers its own file.
TEST(PinnedScreenshotPanelTest, CtrlDragOffersOneFileWrittenOnce)
{
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    PinnedScreenshotPanel pin(pinTestImage(), 1, std::nullopt);
    QStringList offered;
    pin.startDrag = [&](const QString& path) {
        offered << path;
        return true;
    };
    pin.show();
    QTest::mousePress(&pin, Qt::LeftButton, Qt::ControlModifier, pin.rect().center());
    QTest::mouseRelease(&pin, Qt::LeftButton, Qt::ControlModifier, pin.rect().center());
    QTest::mousePress(&pin, Qt::LeftButton, Qt::ControlModifier, pin.rect().center());
    QTest::mouseRelease(&pin, Qt::LeftButton, Qt::ControlModifier, pin.rect().center());
    ASSERT_EQ(offered.size(), 2);
    EXPECT_EQ(offered[0], offered[1]);
    EXPECT_TRUE(QFileInfo(offered[0]).fileName().startsWith(QStringLiteral("Screenshot ")));
    EXPECT_EQ(QImage(offered[0]).size(), QSize(300, 150));
    // The private folder under the runtime folder.
    const QString top = QDir(runtime.path()).relativeFilePath(offered[0]).section(QLatin1Char('/'), 0, 0);
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(QDir(runtime.path()).filePath(top)).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0077, 0u);

    PinnedScreenshotPanel saved(pinTestImage(), 1, QStringLiteral("/shots/Screenshot 1.png"));
    EXPECT_EQ(saved.dragFile(), QStringLiteral("/shots/Screenshot 1.png"));
}

// A double click closes the pin, and so does Escape; each reports the close once.
TEST(PinnedScreenshotPanelTest, DoubleClickOrEscapeCloses)
{
    for (const bool byKey : {false, true}) {
        PinnedScreenshotPanel pin(pinTestImage(), 1, std::nullopt);
        int closes = 0;
        pin.onClose = [&] { ++closes; };
        pin.show();
        if (byKey) {
            QTest::keyClick(&pin, Qt::Key_Escape);
        } else {
            QTest::mouseDClick(&pin, Qt::LeftButton, {}, pin.rect().center());
        }
        EXPECT_FALSE(pin.isVisible());
        EXPECT_EQ(closes, 1);
    }
}

// A resize keeps the picture's proportions and stops at 80 points wide.
TEST(PinnedScreenshotPanelTest, ResizingKeepsTheProportions)
{
    PinnedScreenshotPanel pin(pinTestImage(), 1, std::nullopt);
    pin.show();
    EXPECT_EQ(pin.size(), QSize(300, 150));
    pin.resize(200, 170);
    EXPECT_EQ(pin.size(), QSize(200, 100));
    pin.resize(40, 40);
    EXPECT_EQ(pin.size(), QSize(80, 40));
}

} // namespace
} // namespace vorlen
