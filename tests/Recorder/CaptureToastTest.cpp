#include "Recorder/CaptureToast.h"

#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace vorlen {
namespace {

QImage toastTestImage(const QColor& color)
{
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// A new toast closes the one on screen at once, and the first one's timer no longer hides the second.
TEST(CaptureToastTest, ANewToastReplacesTheOldOneAndKeepsItsOwnTime)
{
    CaptureToast toast;
    toast.showImage(toastTestImage(Qt::red), 1, QStringLiteral("/shots/Screenshot 1.png"), QStringLiteral("Saved"));
    QPointer<ToastCard> first = toast.card();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->title(), QStringLiteral("Screenshot 1.png"));
    EXPECT_EQ(first->subtitle(), QStringLiteral("Saved · Click to edit"));
    EXPECT_EQ(first->size(), QSize(308, 254));
    QTest::qWait(3000);
    toast.showMessage(QStringLiteral("Copied 1 line"), QStringLiteral("hello"), QStringLiteral("doc.on.clipboard"));
    EXPECT_EQ(first, nullptr) << "the first toast closes at once";
    QPointer<ToastCard> second = toast.card();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->size(), QSize(348, 110));
    // The first one's 5 seconds end here; the second one's 3 do not yet.
    QTest::qWait(2200);
    EXPECT_EQ(toast.card(), second);
    QTest::qWait(1200);
    EXPECT_EQ(toast.card(), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return second == nullptr; }, 2000)) << "the faded toast closes";
}

// A click on the card of an image toast opens the unstyled capture, with the file, and hides the toast; the clear
// margin around the card takes no click; a message toast's click only hides it.
TEST(CaptureToastTest, ClicksOpenTheEditorOnTheRawCaptureAndHide)
{
    CaptureToast toast;
    QImage opened;
    std::optional<QString> openedPath;
    int opens = 0;
    toast.editImage = [] { return toastTestImage(Qt::blue); };
    toast.onEdit = [&](const QImage& image, const std::optional<QString>& path) {
        opened = image;
        openedPath = path;
        ++opens;
    };
    toast.showImage(toastTestImage(Qt::red), 1, std::nullopt, QStringLiteral("Copied to clipboard"));
    ToastCard* card = toast.card();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->title(), QStringLiteral("Screenshot"));
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(opens, 0);
    EXPECT_EQ(toast.card(), card);
    QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(opened.pixelColor(5, 5), QColor(Qt::blue));
    EXPECT_EQ(openedPath, std::nullopt);
    EXPECT_EQ(toast.card(), nullptr);

    toast.showMessage(QStringLiteral("No screenshot yet"), QString(), QStringLiteral("pin.slash"));
    QTest::mouseClick(toast.card(), Qt::LeftButton, {}, toast.card()->rect().center());
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(toast.card(), nullptr);
}

TEST(CaptureToastTest, SitsTwentyPointsFromTheBottomRightOfTheFreeArea)
{
    // A panel of 40 points at the bottom: the free area ends above it.
    const QPoint origin = CaptureToast::position(QRect(0, 0, 1440, 860), QSize(308, 254));
    EXPECT_EQ(origin, QPoint(1440 - 308 + 4, 860 - 254 + 4));
    const QRect card = QRect(origin, QSize(308, 254)).adjusted(24, 24, -24, -24);
    EXPECT_EQ(1440 - (card.x() + card.width()), 20);
    EXPECT_EQ(860 - (card.y() + card.height()), 20);
}

} // namespace
} // namespace vorlen
