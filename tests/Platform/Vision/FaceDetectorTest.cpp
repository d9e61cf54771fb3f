#include "Platform/Vision/FaceDetector.h"

#include <QColor>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QRadialGradient>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace vorlen {
namespace {

// A cartoon face (hair, skin, brows, eyes, nose shadow, mouth) inside `face`, which the frontal cascade finds.
QImage drawnFace(QSize size, const QRectF& face, QImage::Format format = QImage::Format_ARGB32_Premultiplied)
{
    QImage picture(size, format);
    picture.fill(QColor(90, 110, 130));
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const auto part = [&](double x, double y, double width, double height) {
        return QRectF(face.x() + x * face.width(), face.y() + y * face.height(), width * face.width(),
                      height * face.height());
    };
    painter.setBrush(QColor(40, 30, 25));
    painter.drawEllipse(part(-0.05, -0.12, 1.1, 0.7));
    QRadialGradient skin(face.center(), face.width() * 0.6);
    skin.setColorAt(0, QColor(235, 195, 170));
    skin.setColorAt(1, QColor(190, 145, 120));
    painter.setBrush(skin);
    painter.drawEllipse(part(0, 0.05, 1, 0.95));
    for (const double side : {0.18, 0.58}) {
        painter.setBrush(QColor(50, 35, 30));
        painter.drawRect(part(side, 0.30, 0.24, 0.05));
        painter.setBrush(QColor(150, 110, 95));
        painter.drawEllipse(part(side, 0.36, 0.24, 0.12));
        painter.setBrush(QColor(245, 245, 245));
        painter.drawEllipse(part(side + 0.04, 0.39, 0.16, 0.07));
        painter.setBrush(QColor(30, 20, 20));
        painter.drawEllipse(part(side + 0.09, 0.395, 0.06, 0.06));
    }
    painter.setBrush(QColor(170, 125, 105));
    painter.drawEllipse(part(0.42, 0.60, 0.16, 0.07));
    painter.setBrush(QColor(150, 70, 70));
    painter.drawEllipse(part(0.33, 0.75, 0.34, 0.07));
    painter.end();
    return picture;
}

struct FaceCase {
    const char* name;
    QSize pictureSize;
    QRectF face; // where the face is drawn, in pixels
    QImage::Format format;
};

class CascadeFaceDetectorTest : public testing::TestWithParam<FaceCase> {};

// The rectangle comes back as fractions of the picture from its top-left corner, whatever the picture's size
// (reduced to 320 across before detecting) or format: a flipped axis or a missed rescale moves the centre.
TEST_P(CascadeFaceDetectorTest, FindsTheDrawnFaceWhereItWasDrawn)
{
    const FaceCase& row = GetParam();
    const Result<std::vector<QRectF>> faces =
        CascadeFaceDetector::shared()->faceRectangles(drawnFace(row.pictureSize, row.face, row.format));
    ASSERT_TRUE(faces.has_value()) << faces.error().message.toStdString();
    ASSERT_EQ(faces->size(), 1u);
    const QRectF& found = faces->front();
    const double width = row.pictureSize.width();
    const double height = row.pictureSize.height();
    EXPECT_NEAR(found.center().x(), row.face.center().x() / width, 0.04);
    EXPECT_NEAR(found.center().y(), row.face.center().y() / height, 0.08);
    EXPECT_NEAR(found.width(), row.face.width() / width, 0.1);
}

INSTANTIATE_TEST_SUITE_P(Rows, CascadeFaceDetectorTest,
                         testing::Values(FaceCase{"leftSmall", QSize(320, 180), QRectF(20, 30, 100, 125),
                                                  QImage::Format_ARGB32_Premultiplied},
                                         FaceCase{"rightSmall", QSize(320, 180), QRectF(190, 30, 100, 125),
                                                  QImage::Format_RGB32},
                                         // 640 across: detected on the half-size copy.
                                         FaceCase{"reducedTopLeft", QSize(640, 480), QRectF(60, 20, 200, 250),
                                                  QImage::Format_ARGB32_Premultiplied}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(CascadeFaceDetector, FindsNoFaceInAPlainPicture)
{
    QImage plain(QSize(320, 180), QImage::Format_ARGB32_Premultiplied);
    plain.fill(QColor(200, 180, 160));
    const Result<std::vector<QRectF>> faces = CascadeFaceDetector::shared()->faceRectangles(plain);
    ASSERT_TRUE(faces.has_value());
    EXPECT_TRUE(faces->empty());
}

TEST(CascadeFaceDetector, FailsNamingAMissingOrUnreadableModel)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString garbage = folder.filePath(QStringLiteral("garbage.xml"));
    {
        QFile file(garbage);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<opencv_storage><cascade>not a cascade</cascade></opencv_storage>");
    }
    for (const QString& path : {folder.filePath(QStringLiteral("missing.xml")), garbage}) {
        const CascadeFaceDetector detector(path);
        const QImage face = drawnFace(QSize(320, 180), QRectF(20, 30, 100, 125));
        for (int attempt = 0; attempt < 2; ++attempt) {
            const Result<std::vector<QRectF>> faces = detector.faceRectangles(face);
            ASSERT_FALSE(faces.has_value());
            EXPECT_EQ(faces.error().code, Error::Code::notFound);
            EXPECT_TRUE(faces.error().message.contains(QFileInfo(path).fileName()));
        }
    }
}

TEST(CascadeFaceDetector, RefusesANullPicture)
{
    const Result<std::vector<QRectF>> faces = CascadeFaceDetector::shared()->faceRectangles(QImage());
    ASSERT_FALSE(faces.has_value());
    EXPECT_EQ(faces.error().code, Error::Code::invalidArgument);
}

// The classifier keeps scratch state between calls; detections on several threads must take turns on it.
TEST(CascadeFaceDetector, GivesTheSameAnswerOnSeveralThreadsAtOnce)
{
    const CascadeFaceDetector detector;
    const QImage face = drawnFace(QSize(320, 180), QRectF(190, 30, 100, 125));
    const Result<std::vector<QRectF>> alone = detector.faceRectangles(face);
    ASSERT_TRUE(alone.has_value());
    std::vector<std::vector<QRectF>> results(4);
    std::vector<std::thread> threads;
    for (auto& result : results) {
        threads.emplace_back([&] {
            for (int round = 0; round < 3; ++round) {
                const Result<std::vector<QRectF>> faces = detector.faceRectangles(face);
                result = faces.has_value() ? *faces : std::vector<QRectF>();
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const auto& result : results) {
        EXPECT_EQ(result, *alone);
    }
}

} // namespace
} // namespace vorlen
