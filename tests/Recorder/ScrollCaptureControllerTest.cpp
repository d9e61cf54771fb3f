#include "Recorder/ScrollCaptureController.h"

#include "Core/ScopedPrefsFile.h"
#include "Core/Settings/Prefs.h"
#include "Recorder/CapturePanel.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QPushButton>
#include <QTest>

namespace vorlen {
namespace {

TEST(ScrollCaptureControllerTest, BarSitsBelowThenAboveThenInsideTheArea)
{
    // Global points, y up: the screen's bottom edge is at 0, its top at 1080.
    const QRectF screen(0, 0, 1920, 1080);
    struct Case {
        const char* name;
        QRectF area;
        QPointF origin;
    };
    const std::vector<Case> cases{
        {"room below", QRectF(500, 400, 600, 300), QPointF(596, 298)},
        {"bottom edge 101 points up", QRectF(500, 101, 600, 300), QPointF(596, 403)},
        {"whole screen height", QRectF(500, 0, 600, 1080), QPointF(596, 8)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScrollCaptureController::barOrigin(c.area, screen), c.origin) << c.name;
}

// A page the fake grab shows scrolled a little further at each grab.
class ScrollCaptureControllerFixture : public testing::Test {
protected:
    static QImage page()
    {
        QImage image(300, 3000, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        for (int y = 0; y < image.height(); y += 3)
            painter.fillRect(QRect(0, y, 300, 3), QColor::fromHsv((y * 37) % 360, 200, 80 + (y * 13) % 170));
        return image;
    }

    ScrollCaptureController::Grab scrolling(int step)
    {
        return [this, step, source = page()] {
            const int top = std::min(grabs_.fetch_add(1) * step, source.height() - 200);
            return Result<QImage>(source.copy(0, top, 300, 200));
        };
    }

    ScopedPrefsFile prefs_;
    std::atomic<int> grabs_{0};
    int finishes_ = 0;
    std::optional<QImage> delivered_;
};

TEST_F(ScrollCaptureControllerFixture, DoneDeliversTheJoinedRowsOnceAndCancelNothing)
{
    for (const bool save : {true, false}) {
        grabs_ = 0;
        finishes_ = 0;
        ScrollCaptureController session(QRectF(100, 500, 300, 200), DisplayInfo{1, {}, QRectF(0, 0, 1920, 1080)},
                                        scrolling(50), [this](std::optional<QImage> image, double) {
                                            ++finishes_;
                                            delivered_ = std::move(image);
                                        });
        session.start();
        QTRY_VERIFY_WITH_TIMEOUT(session.stitcher().height() >= 400, 10000);
        const QString button = save ? QStringLiteral("Done") : QStringLiteral("Cancel");
        for (QPushButton* each : session.bar()->findChildren<QPushButton*>())
            if (each->text() == button)
                QTest::mouseClick(each, Qt::LeftButton);
        session.finish(true);
        EXPECT_EQ(finishes_, 1);
        if (save) {
            ASSERT_TRUE(delivered_);
            EXPECT_EQ(delivered_->width(), 300);
            EXPECT_EQ(delivered_->height(), session.stitcher().height());
            EXPECT_EQ(delivered_->copy(0, 0, 300, delivered_->height()), page().copy(0, 0, 300, delivered_->height()));
        } else {
            EXPECT_FALSE(delivered_);
        }
    }
}

TEST_F(ScrollCaptureControllerFixture, LimitEndsTheSessionByItself)
{
    ASSERT_TRUE(Prefs::set(Prefs::scrollCaptureMaxHeight, std::int64_t(50)));
    ScrollCaptureController session(QRectF(100, 500, 300, 200), DisplayInfo{1, {}, QRectF(0, 0, 1920, 1080)},
                                    scrolling(50), [this](std::optional<QImage> image, double) {
                                        ++finishes_;
                                        delivered_ = std::move(image);
                                    });
    EXPECT_EQ(session.stitcher().maxHeight(), 100);
    session.start();
    QTRY_VERIFY_WITH_TIMEOUT(session.isFinished(), 10000);
    EXPECT_EQ(finishes_, 1);
    ASSERT_TRUE(delivered_);
    EXPECT_EQ(delivered_->height(), 200) << "a first frame taller than the limit is delivered whole";
}

} // namespace
} // namespace vorlen
