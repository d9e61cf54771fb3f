#include "Design/Editor/EditorButtons.h"
#include "Design/ColorText.h"
#include "Design/Editor/KeyCap.h"
#include "Design/Editor/PanelFrame.h"
#include "Design/Painting.h"
#include "Design/Symbols.h"
#include "Design/Theme.h"
#include "DesignTestSupport.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace vorlen {
namespace {

TEST(BarButton, IconAloneHasNarrowPaddingAndIsTwentySixHigh)
{
    const BarButton iconOnly(std::nullopt, QStringLiteral("plus"));
    const double icon = Symbols::size(QStringLiteral("plus"), 12).width();
    EXPECT_EQ(iconOnly.height(), 26);
    EXPECT_EQ(iconOnly.width(), int(std::ceil(icon + 16)));
    // an empty title still counts as a title: 10 at each side and a 6 gap
    const BarButton emptyTitle(QString(), QStringLiteral("plus"));
    EXPECT_EQ(emptyTitle.width(), int(std::ceil(icon + 6 + 20)));
}

struct BarLookCase {
    const char* name;
    bool prominent;
    bool active;
    bool hovered;
    QColor fill;   // over a black backdrop
    QColor stroke; // the border, over the fill
};

class BarButtonLookTest : public testing::TestWithParam<BarLookCase> {};

TEST_P(BarButtonLookTest, FirstMatchingStateWins)
{
    DesignBackdrop backdrop;
    auto* button = new BarButton(QStringLiteral("Go"), QStringLiteral("plus"), &backdrop);
    button->setProminent(GetParam().prominent);
    button->setActive(GetParam().active);
    button->setHoveredForTesting(GetParam().hovered);
    const QImage picture = designPicture(*button);
    const QColor fill = designOver(GetParam().fill, Qt::black);
    EXPECT_TRUE(designNear(designPixel(picture, 3, 13), fill)) << designPixel(picture, 3, 13).name().toStdString();
    // the 1-pixel border sits inside the edge, halfway along the top
    const QColor border = designOver(GetParam().stroke, fill);
    EXPECT_TRUE(designNear(designPixel(picture, button->width() / 2, 0), border, 6))
        << designPixel(picture, button->width() / 2, 0).name().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Rows, BarButtonLookTest,
    testing::Values(
        BarLookCase{"rest", false, false, false, withOpacity(Theme::controlBG(), 0.55), Theme::border()},
        BarLookCase{"hovered", false, false, true, Theme::controlBGHover(), Theme::border()},
        BarLookCase{"active", false, true, false, Theme::accentTopButton(), withOpacity(Theme::accent(), 0.45)},
        BarLookCase{"activeKeepsItsFillUnderThePointer", false, true, true, Theme::accentTopButton(),
                    withOpacity(Theme::accent(), 0.45)},
        BarLookCase{"prominent", true, false, false, colorFromHex(QStringLiteral("#F2F2F4")), Theme::border()},
        BarLookCase{"prominentAndActive", true, true, false, colorFromHex(QStringLiteral("#F2F2F4")),
                    withOpacity(Theme::accent(), 0.45)}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(BarButton, ClicksAndReportsItselfAsAPushButton)
{
    BarButton button(QStringLiteral("Export"), QStringLiteral("square.and.arrow.up"));
    button.setActive(true);
    button.show();
    QSignalSpy clicked(&button, &QAbstractButton::clicked);
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(5, 13));
    EXPECT_EQ(clicked.count(), 1);
    QAccessibleInterface* accessible = designAccessible(button);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Button);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Export"));
    EXPECT_TRUE(accessible->state().checked);
    accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(clicked.count(), 2);
}

TEST(IconButton, DisabledIgnoresClicksAndShowsTertiaryIconWithoutHoverFill)
{
    DesignBackdrop backdrop;
    auto* button = new IconButton(QStringLiteral("minus"), 40, QString(), &backdrop);
    backdrop.show();
    button->setEnabled(false);
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(20, 20));
    button->setHoveredForTesting(true);
    EXPECT_EQ(clicked.count(), 0);
    const QImage picture = designPicture(*button);
    EXPECT_TRUE(designNear(designPixel(picture, 3, 3), Qt::black)) << "no hover fill while disabled";
    int brightest = 0;
    for (int y = 16; y <= 24; ++y) {
        brightest = std::max(brightest, qGreen(picture.pixel(20, y)));
    }
    EXPECT_NEAR(brightest, Theme::textTertiary().green(), 20) << "the minus bar is drawn in the tertiary colour";
    // active wins over disabled for the fill
    button->setActive(true);
    EXPECT_TRUE(designNear(designPixel(designPicture(*button), 3, 3), Theme::controlBGHover()));
    // the tooltip is attached even when empty; the accessible name falls back to the symbol
    EXPECT_EQ(designAccessible(*button)->text(QAccessible::Name), QStringLiteral("minus"));
}

TEST(IconButton, SizeSetsTheSquareAndHalfOfItTheGlyph)
{
    DesignBackdrop backdrop;
    auto* button = new IconButton(QStringLiteral("stop.fill"), 32, QStringLiteral("Stop"), &backdrop);
    button->setActive(true);
    EXPECT_EQ(button->size(), QSize(32, 32));
    const QImage picture = designPicture(*button);
    // a 16-pixel glyph's square body (0.82 × 16 × 0.76 ≈ 10 wide) is white at the centre, clear near the edges
    EXPECT_TRUE(designNear(designPixel(picture, 16, 16), Qt::white, 10));
    EXPECT_TRUE(designNear(designPixel(picture, 16, 8), Theme::controlBGHover(), 10));
    EXPECT_EQ(designAccessible(*button)->text(QAccessible::Name), QStringLiteral("Stop"));
    EXPECT_EQ(button->toolTip(), QStringLiteral("Stop"));
}

TEST(PillButton, KeepsHeightAndPaddingWithoutChevronOrSymbol)
{
    DesignBackdrop backdrop;
    auto* pill = new PillButton(QStringLiteral("Done"), std::nullopt, false, &backdrop);
    EXPECT_EQ(pill->height(), 30);
    EXPECT_EQ(pill->width(), int(std::ceil(24 + Painting::textWidth(Theme::font(13, QFont::DemiBold), "Done"))));
    EXPECT_TRUE(designNear(designPixel(designPicture(*pill), 4, 15), Theme::panelBG2()));
    designHover(*pill, true);
    EXPECT_TRUE(designNear(designPixel(designPicture(*pill), 4, 15), Theme::controlBGHover()));
    designHover(*pill, false);
    EXPECT_TRUE(designNear(designPixel(designPicture(*pill), 4, 15), Theme::panelBG2()));
    const PillButton withChevron(QStringLiteral("Done"));
    EXPECT_GT(withChevron.width(), pill->width());
}

TEST(KeyCap, IsTheTextPlusTwelveWideAndTwentyHigh)
{
    const KeyCap empty{QString()};
    EXPECT_EQ(empty.size(), QSize(12, 20));
    const KeyCap ctrl(QStringLiteral("Ctrl"));
    EXPECT_EQ(ctrl.height(), 20);
    EXPECT_EQ(
        ctrl.width(),
        int(std::ceil(Painting::textWidth(Theme::font(11, QFont::DemiBold, Theme::FontDesign::rounded), "Ctrl") + 12)));
    // a whole shortcut stays one key
    const KeyCap shortcut(QStringLiteral("Ctrl+Shift+E"));
    EXPECT_GT(shortcut.width(), ctrl.width());
    KeyCap accessibleCap(QStringLiteral("Enter"));
    EXPECT_EQ(designAccessible(accessibleCap)->text(QAccessible::Name), QStringLiteral("Enter"));
}

TEST(PanelFrame, ClipsContentToRoundedCornersAndDrawsTheBorderOverIt)
{
    DesignBackdrop backdrop(Qt::red);
    auto* content = new DesignBackdrop(Qt::white);
    auto* panel = new PanelFrame(content, 0, &backdrop);
    panel->resize(100, 60);
    backdrop.resize(100, 60);
    backdrop.show();
    QCoreApplication::processEvents();
    const QImage picture = designPicture(backdrop);
    EXPECT_TRUE(designNear(designPixel(picture, 0, 0), Qt::red)) << "the corner is cut away";
    EXPECT_TRUE(designNear(designPixel(picture, 50, 30), Qt::white)) << "content edge to edge";
    EXPECT_TRUE(designNear(designPixel(picture, 50, 0), Theme::border(), 8)) << "border over the content";
}

} // namespace
} // namespace vorlen
