/*
 * Creates a sample project, runs the `thumbnail` verb on it in a child process and inspects the
 * PNG that comes out. The tests cover a bundle with a stored preview, a bundle without one, and
 * input that must be refused. Each test has its own VorlenProcess and so its own work folder,
 * which lets the output path be the same everywhere.
 */
#include "App/VorlenProcess.h"
#include "Core/Bundle/ProjectBundle.h"
#include "Services/SampleProject.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QUrl>

#include <gtest/gtest.h>

namespace vorlen {
namespace {

// The thumbnailer as a file manager runs it: the real program with the size, the bundle and the PNG to write.
class ThumbnailCommandTest : public ::testing::Test {
protected:
    QString sampleBundle() const
    {
        const Result<QString> bundle =
            SampleProject::create(vorlen_.workFolder(), QStringLiteral("Demo"), 2, QSizeF(320, 200), 10, false, false);
        // EXPECT rather than ASSERT, because ASSERT can only be used in functions returning void;
        // a failed creation therefore gives an empty path.
        EXPECT_TRUE(bundle.has_value());
        return bundle.value_or(QString());
    }
    QString output() const { return vorlen_.path(QStringLiteral("work/thumb.png")); }

    VorlenProcess vorlen_;
};

TEST_F(ThumbnailCommandTest, StoredPreviewIsScaledDownToTheSizeAskedFor)
{
    const QString bundle = sampleBundle();
    QImage cover(1600, 900, QImage::Format_RGB32);
    cover.fill(QColor(10, 120, 200));
    ProjectBundle::writeQuickLookThumbnail(cover, bundle);

    // The bundle is passed as a file URL here and as a plain path in the next test, so both forms
    // stay covered.
    const ProcessRun run = vorlen_.run({QStringLiteral("thumbnail"), QStringLiteral("-s"), QStringLiteral("128"),
                                        QUrl::fromLocalFile(bundle).toString(), output()});
    ASSERT_EQ(run.status, 0) << run.out.toStdString() << run.err.toStdString();
    const QImage thumbnail(output());
    // The longer side becomes 128 and the ratio is kept: 900 * 128 / 1600 = 72.
    EXPECT_EQ(thumbnail.size(), QSize(128, 72));
    EXPECT_EQ(thumbnail.pixelColor(64, 36).rgb(), QColor(10, 120, 200).rgb());
}

TEST_F(ThumbnailCommandTest, ABundleWithoutPreviewGetsARenderedFrame)
{
    const QString bundle = sampleBundle();
    // Makes sure that the frame below cannot come from a stored preview.
    ASSERT_EQ(ProjectBundle::filePreviewPath(bundle), std::nullopt);

    const ProcessRun run = vorlen_.run({QStringLiteral("thumbnail"), bundle, output()});
    ASSERT_EQ(run.status, 0) << run.out.toStdString() << run.err.toStdString();
    const QImage thumbnail(output());
    ASSERT_FALSE(thumbnail.isNull());
    // Without `-s` the longer side may have at most 256 pixels.
    EXPECT_LE(std::max(thumbnail.width(), thumbnail.height()), 256);
    // Nothing is written into the bundle: the file manager keeps the thumbnail in its own cache.
    EXPECT_EQ(ProjectBundle::filePreviewPath(bundle), std::nullopt);
}

TEST_F(ThumbnailCommandTest, AFolderThatIsNoProjectOrBadArgumentsFail)
{
    // The name has the project suffix, but the folder is empty.
    const QString folder = vorlen_.path(QStringLiteral("work/plain.vorlen"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const ProcessRun notAProject = vorlen_.run({QStringLiteral("thumbnail"), folder, output()});
    EXPECT_EQ(notAProject.status, 1);
    EXPECT_TRUE(notAProject.err.contains(QStringLiteral("plain.vorlen is not a Vorlen project")))
        << notAProject.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(output()));

    const ProcessRun badSize =
        vorlen_.run({QStringLiteral("thumbnail"), QStringLiteral("-s"), QStringLiteral("x"), folder, output()});
    // Bad arguments give status 2 and the usage on standard output; an unreadable project gives 1
    // and a message on standard error.
    EXPECT_EQ(badSize.status, 2);
    EXPECT_TRUE(badSize.out.startsWith(QStringLiteral("usage: vorlen thumbnail"))) << badSize.out.toStdString();
}

} // namespace
} // namespace vorlen
