#include "Design/Editor/FormText.h"
#include "Design/Editor/SymbolPicture.h"
#include "Design/Theme.h"
#include "DesignTestSupport.h"

#include <QCoreApplication>
#include <QFontInfo>

#include <gtest/gtest.h>

#include <string>

namespace vorlen {
namespace {

// True when some pixel of `image` is within `tolerance` of `colour`.
bool showsColour(const QImage& image, const QColor& colour, int tolerance)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (designNear(designPixel(image, x, y), colour, tolerance)) {
                return true;
            }
        }
    }
    return false;
}

struct LookCase {
    const char* name;
    FormText::Look look;
    bool expectedFixedPitch;
};

class FormTextLookTest : public testing::TestWithParam<LookCase> {};

TEST_P(FormTextLookTest, DrawsInItsColourAndWrapsOnlyWhenTold)
{
    const LookCase& row = GetParam();
    DesignBackdrop backdrop(Qt::black);
    auto* text = new FormText(QStringLiteral("MMMM MMMM MMMM MMMM MMMM MMMM MMMM MMMM"), row.look, &backdrop);
    text->setFixedWidth(120);
    const int lineHeight = QFontMetrics(text->font()).height();
    EXPECT_EQ(text->wordWrap(), row.look.wraps);
    if (row.look.wraps) {
        EXPECT_GT(text->heightForWidth(120), 2 * lineHeight) << "a long text takes several lines";
    }
    EXPECT_EQ(QFontInfo(text->font()).fixedPitch(), row.expectedFixedPitch);
    EXPECT_EQ(text->font().weight(), row.look.weight);
    backdrop.resize(140, 80);
    text->resize(120, row.look.wraps ? text->heightForWidth(120) : lineHeight);
    backdrop.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(showsColour(designPicture(*text), row.look.color, 40)) << "the glyphs are in the look's colour";
}

INSTANTIATE_TEST_SUITE_P(
    Looks, FormTextLookTest,
    testing::Values(LookCase{"wrappingNote", {16, QColor(255, 40, 40)}, false},
                    LookCase{"singleLineTitle",
                             {16, QColor(40, 255, 40), QFont::DemiBold, Theme::FontDesign::standard, false},
                             false},
                    LookCase{"monospacedValue",
                             {16, QColor(80, 120, 255), QFont::Normal, Theme::FontDesign::monospaced, true},
                             true}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(SymbolPicture, HoldsItsSquareAndDrawsTheSymbolSharpOnceSet)
{
    SymbolPicture mark(18, 13, QColor(255, 0, 0));
    EXPECT_EQ(mark.size(), QSize(18, 18));
    EXPECT_EQ(mark.minimumSize(), QSize(18, 18));
    EXPECT_TRUE(mark.pixmap().isNull()) << "nothing before a symbol is set";
    mark.setSymbol(QStringLiteral("eye.slash.fill"));
    const QPixmap glyph = mark.pixmap();
    EXPECT_EQ(glyph.size(), QSize(36, 36)) << "drawn at twice the size";
    EXPECT_DOUBLE_EQ(glyph.devicePixelRatio(), 2.0);
    EXPECT_TRUE(showsColour(glyph.toImage().convertToFormat(QImage::Format_ARGB32), QColor(255, 0, 0), 3));
}

} // namespace
} // namespace vorlen
