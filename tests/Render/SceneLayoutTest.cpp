#include "Render/SceneLayout.h"

#include "Core/Document/Project.h"

#include <gtest/gtest.h>

namespace vorlen {
namespace {

void expectSceneRect(const QRectF& actual, const QRectF& expected)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9);
    EXPECT_NEAR(actual.width(), expected.width(), 1e-9);
    EXPECT_NEAR(actual.height(), expected.height(), 1e-9);
}

const QSizeF kSource(1920, 1080);

Project projectWith(double padding, CanvasFitting fitting, GridPosition position)
{
    Project project(QStringLiteral("scene"));
    project.background.padding = padding;
    project.canvas.fitting = fitting;
    project.canvas.position = position;
    return project;
}

TEST(SceneLayoutTest, SideBySideFitsTheScreenIntoTheLeftPart)
{
    // The project asks for top-right; side by side always places the screen left.
    const Project project = projectWith(0.06, CanvasFitting::fit, GridPosition::topRight);
    const CanvasLayout full(QSizeF(1920, 1080), project, kSource);
    const CanvasLayout side = sceneLayout(project, full, kSource, CameraScene::Layout::sideBySide);
    // Part canvas 1228.8 x 1080, pad 64.8: available (64.8, 64.8, 1099.2, 950.4). Fit scale 1099.2/1920 = 0.5725
    // draws 1099.2 x 618.3, vertically centred: y = 64.8 + (950.4 − 618.3)/2.
    EXPECT_EQ(side.canvas, QSizeF(1920, 1080));
    expectSceneRect(side.screenRect, QRectF(64.8, 230.85, 1099.2, 618.3));
    expectSceneRect(side.sourceCrop, QRectF(0, 0, 1920, 1080));
    EXPECT_EQ(side.unit, 1.0);
    EXPECT_LT(side.screenRect.right(), 0.64 * 1920);
}

TEST(SceneLayoutTest, SideBySideTakesTheUnitOfTheNarrowerPart)
{
    const Project project = projectWith(0, CanvasFitting::fit, GridPosition::center);
    const CanvasLayout full(QSizeF(1080, 1920), project, kSource);
    const CanvasLayout side = sceneLayout(project, full, kSource, CameraScene::Layout::sideBySide);
    // Part canvas 691.2 x 1920: fit scale 691.2/1920 = 0.36 draws 691.2 x 388.8 at y = (1920 − 388.8)/2.
    EXPECT_EQ(side.canvas, QSizeF(1080, 1920));
    expectSceneRect(side.screenRect, QRectF(0, 765.6, 691.2, 388.8));
    EXPECT_DOUBLE_EQ(side.unit, 691.2 / 1080);
}

TEST(SceneLayoutTest, SideBySideKeepsTheProjectsFitting)
{
    const Project project = projectWith(0, CanvasFitting::fill, GridPosition::center);
    const CanvasLayout full(QSizeF(1920, 1080), project, kSource);
    const CanvasLayout side = sceneLayout(project, full, kSource, CameraScene::Layout::sideBySide);
    // Fill scale max(1228.8/1920, 1080/1080) = 1: the whole 1920 x 1080 picture, left-aligned in the part.
    expectSceneRect(side.screenRect, QRectF(0, 0, 1920, 1080));
}

TEST(SceneLayoutTest, OtherScenesKeepTheLayout)
{
    const Project project = projectWith(0.06, CanvasFitting::fit, GridPosition::center);
    CanvasLayout layout(QSizeF(1920, 1080), project, kSource);
    layout.screenRect = QRectF(1, 2, 3, 4); // not one the project would give: the layout is passed through
    for (const auto scene :
         {CameraScene::Layout::pictureInPicture, CameraScene::Layout::cameraOnly, CameraScene::Layout::screenOnly}) {
        EXPECT_EQ(sceneLayout(project, layout, kSource, scene), layout);
    }
}

} // namespace
} // namespace vorlen
