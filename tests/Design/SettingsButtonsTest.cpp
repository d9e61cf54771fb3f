#include "Design/Settings/SettingsButtons.h"
#include "Design/Settings/SettingsPalette.h"
#include "Design/Theme.h"
#include "DesignTestSupport.h"

#include <QFontInfo>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace vorlen {
namespace {

TEST(VButton, FillFollowsPressedAndDisabledEvenWhileHeld)
{
    DesignBackdrop backdrop;
    auto* button = new VButton(QStringLiteral("Choose…"), 13, 28, 14, &backdrop);
    backdrop.show();
    EXPECT_EQ(button->height(), 28);
    EXPECT_TRUE(designNear(designPixel(designPicture(*button), 4, 14), VColor::control()));
    button->setDown(true);
    EXPECT_TRUE(designNear(designPixel(designPicture(*button), 4, 14), VColor::controlPressed()));
    button->setEnabled(false);
    EXPECT_TRUE(designNear(designPixel(designPicture(*button), 4, 14), VColor::controlDisabled()));
    button->setDown(false);
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 0);
}

TEST(BlueButton, DisabledKeepsItsHueAtReducedOpacity)
{
    DesignBackdrop backdrop;
    auto* button = new BlueButton(QStringLiteral("Connect"), 13, 24, 11, &backdrop);
    EXPECT_TRUE(designNear(designPixel(designPicture(*button), 4, 12), SettingsStyle::selection()));
    button->setDown(true);
    EXPECT_TRUE(designNear(designPixel(designPicture(*button), 4, 12),
                           designOver(withOpacity(SettingsStyle::selection(), 0.8), Qt::black)));
    button->setDown(false);
    button->setEnabled(false);
    EXPECT_TRUE(designNear(designPixel(designPicture(*button), 4, 12),
                           designOver(withOpacity(SettingsStyle::selection(), 0.45), Qt::black)));
}

TEST(VTextField, MonospacedAndPlainFieldsShareTheHeight)
{
    const VTextField plain(false);
    const VTextField mono(true);
    EXPECT_EQ(plain.height(), 24);
    EXPECT_EQ(mono.height(), 24);
    EXPECT_TRUE(QFontInfo(mono.font()).fixedPitch());
    EXPECT_NEAR(QFontInfo(mono.font()).pixelSize(), 12, 0.6);
    EXPECT_NEAR(QFontInfo(plain.font()).pixelSize(), 13, 0.6);
}

struct DividerCase {
    const char* name;
    QVariant selection;
    std::vector<bool> dividers; // after segments 0, 1, 2
    std::vector<bool> chosen;
};

class BlueSegmentedTest : public testing::TestWithParam<DividerCase> {};

TEST_P(BlueSegmentedTest, DividersNeverTouchTheChosenSegment)
{
    const BlueSegmented bar(
        {{0, QStringLiteral("Editor")}, {1, QStringLiteral("Recorder")}, {2, QStringLiteral("Global")}},
        GetParam().selection);
    for (qsizetype index = 0; index < 3; ++index) {
        EXPECT_EQ(bar.hasDividerAfter(index), GetParam().dividers[size_t(index)]) << index;
        EXPECT_EQ(bar.isChosen(index), GetParam().chosen[size_t(index)]) << index;
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, BlueSegmentedTest,
                         testing::Values(DividerCase{"middleChosen", 1, {false, false, false}, {false, true, false}},
                                         DividerCase{"firstChosen", 0, {false, true, false}, {true, false, false}},
                                         DividerCase{"noneChosen", 7, {true, true, false}, {false, false, false}}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(BlueSegmented, ClickChoosesTheSegmentAndEqualValuesAreBothChosen)
{
    BlueSegmented bar({{0, QStringLiteral("A")}, {1, QStringLiteral("B")}, {1, QStringLiteral("C")}}, 0, 24, 13, 18);
    bar.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(bar.segment(0)->height(), 24);
    QSignalSpy edits(&bar, &BlueSegmented::selectionEdited);
    QTest::mouseClick(bar.segment(2), Qt::LeftButton);
    ASSERT_EQ(edits.count(), 1);
    EXPECT_EQ(bar.selection().toInt(), 1);
    EXPECT_TRUE(bar.isChosen(1));
    EXPECT_TRUE(bar.isChosen(2));
    QAccessibleInterface* accessible = designAccessible(*bar.segment(1));
    EXPECT_EQ(accessible->role(), QAccessible::RadioButton);
    EXPECT_TRUE(accessible->state().checked);
    designAccessible(*bar.segment(0))->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(bar.selection().toInt(), 0);
    EXPECT_EQ(bar.width(), bar.segment(0)->width() + bar.segment(1)->width() + bar.segment(2)->width());
}

TEST(LinkButton, DimsWhileHeld)
{
    DesignBackdrop backdrop;
    auto* link = new LinkButton(QStringLiteral("Save preset"), Qt::white, 13, &backdrop);
    auto brightest = [](const QImage& image) {
        int best = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                best = std::max(best, qRed(image.pixel(x, y)));
            }
        }
        return best;
    };
    EXPECT_GT(brightest(designPicture(*link)), 240);
    link->setDown(true);
    EXPECT_NEAR(brightest(designPicture(*link)), 153, 8);
}

} // namespace
} // namespace vorlen
