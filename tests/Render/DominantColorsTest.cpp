/*
 * Draws small one-colour and two-colour images and compares the colour strings extracted from them
 * exactly, order included. Each table row pairs an image with the number of colours asked for and
 * the expected list.
 */
#include "Render/DominantColors.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace vorlen {
namespace {

QImage dominantHalves(const QColor& left, const QColor& right)
{
    // A new QImage has uninitialised pixels, so the two 24-pixel halves must cover the full width
    // of 48.
    QImage image(48, 32, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.fillRect(0, 0, 24, 32, left);
    painter.fillRect(24, 0, 24, 32, right);
    return image;
}

struct DominantCase {
    const char* name;
    QImage image;
    int count;
    std::vector<QString> expected;
};

class DominantColorsTest : public testing::TestWithParam<DominantCase> {};

// Black on the left and white on the right still gives white first, so brightness sets the order,
// not position. The list need not have the requested length: red and blue give two colours when
// three are asked for, and a null image gives two fallback greys when one is.
TEST_P(DominantColorsTest, BrightThenDark)
{
    EXPECT_EQ(DominantColors::extract(GetParam().image, GetParam().count), GetParam().expected);
}

QImage dominantFill(const QColor& colour)
{
    QImage image(30, 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DominantColorsTest,
    testing::Values(DominantCase{"red", dominantFill(QColor(255, 0, 0)), 2, {"#FF0000", "#FF0000"}},
                    DominantCase{"warm", dominantFill(QColor(200, 100, 50)), 2, {"#FA5A09", "#FA5A09"}},
                    DominantCase{"grey", dominantFill(QColor(128, 128, 128)), 2, {"#808080", "#808080"}},
                    DominantCase{"saturated", dominantFill(QColor(10, 200, 30)), 2, {"#00FF00", "#00FF00"}},
                    DominantCase{"transparent", dominantFill(Qt::transparent), 2, {"#000000", "#000000"}},
                    DominantCase{"blackWhite", dominantHalves(Qt::black, Qt::white), 2, {"#FFFFFF", "#000000"}},
                    DominantCase{"redBlue", dominantHalves(Qt::red, Qt::blue), 3, {"#FF0000", "#0000FF"}},
                    DominantCase{"none", dominantFill(Qt::red), 0, {}},
                    DominantCase{"one", dominantHalves(Qt::black, Qt::white), 1, {"#FFFFFF"}},
                    DominantCase{"unreadable", QImage(), 1, {"#222222", "#444444"}}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace vorlen
