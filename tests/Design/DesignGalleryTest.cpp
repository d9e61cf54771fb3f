#include "Design/DesignGallery.h"

#include <QDir>
#include <QImage>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <memory>

namespace vorlen {
namespace {

// The folder the pictures land in, kept after the run so they can be looked at.
QString galleryFolder()
{
    const QString folder = QDir::temp().filePath(QStringLiteral("vorlen-design-gallery"));
    QDir().mkpath(folder);
    return folder;
}

// Number of pixels that differ from the picture's top-left pixel: a blank picture has none.
int galleryDrawnPixels(const QImage& image)
{
    const QRgb background = image.pixel(0, 0);
    int drawn = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            drawn += image.pixel(x, y) != background ? 1 : 0;
        }
    }
    return drawn;
}

TEST(DesignGallery, RendersEveryControlInItsStatesToPictures)
{
    std::unique_ptr<QWidget> gallery(makeDesignGallery());
    gallery->show();
    const QString folder = galleryFolder();
    const QImage whole = gallery->grab().toImage();
    ASSERT_FALSE(whole.isNull());
    ASSERT_TRUE(whole.save(QDir(folder).filePath(QStringLiteral("gallery.png"))));

    const QList<QWidget*> samples = gallerySamples(*gallery);
    ASSERT_GE(samples.size(), 40);
    for (QWidget* sample : samples) {
        SCOPED_TRACE(sample->objectName().toStdString());
        ASSERT_GT(sample->width(), 0);
        ASSERT_GT(sample->height(), 0);
        const QImage picture = sample->grab().toImage();
        EXPECT_GT(galleryDrawnPixels(picture), 0);
        const QString name = sample->objectName().section(QLatin1Char(':'), 1);
        EXPECT_TRUE(picture.save(QDir(folder).filePath(name + QStringLiteral(".png"))));
    }
}

} // namespace
} // namespace vorlen
