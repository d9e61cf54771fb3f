#include "Design/Editor/Inspector.h"
#include "Design/Editor/EditorSwitch.h"
#include "Design/Theme.h"
#include "DesignTestSupport.h"

#include <QLabel>
#include <QLayout>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace vorlen {
namespace {

TEST(InspectorHeader, StaysFortyFourHighWithItsHairlineWithAndWithoutReset)
{
    InspectorHeader plain(QStringLiteral("Zoom"));
    plain.resize(300, plain.sizeHint().height());
    EXPECT_EQ(plain.height(), 44);
    EXPECT_EQ(plain.resetButton(), nullptr);
    EXPECT_TRUE(designNear(designPixel(designPicture(plain), 150, 43), Theme::border()));

    int resets = 0;
    InspectorHeader withReset(QStringLiteral("Zoom"), [&resets] { ++resets; });
    withReset.resize(300, 44);
    withReset.show();
    QCoreApplication::processEvents();
    ASSERT_NE(withReset.resetButton(), nullptr);
    EXPECT_EQ(withReset.height(), 44);
    EXPECT_EQ(withReset.resetButton()->height(), 24);
    EXPECT_EQ(withReset.resetButton()->geometry().right(), 300 - 14 - 1) << "14 of padding at the right";
    QTest::mouseClick(withReset.resetButton(), Qt::LeftButton);
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(designAccessible(*withReset.resetButton())->text(QAccessible::Name), QStringLiteral("Reset"));
}

TEST(InspectorSection, PadsContentTheSameWithOrWithoutATitle)
{
    auto* content = new QWidget;
    content->setFixedSize(100, 30);
    InspectorSection untitled(std::nullopt, std::nullopt, content);
    untitled.resize(300, untitled.sizeHint().height());
    untitled.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(content->geometry().topLeft(), QPoint(14, 12));
    EXPECT_EQ(untitled.height(), 12 + 30 + 12);

    auto* titledContent = new QWidget;
    titledContent->setFixedSize(100, 30);
    InspectorSection titled(QStringLiteral("Shape"), std::nullopt, titledContent);
    titled.resize(300, titled.sizeHint().height());
    titled.show();
    QCoreApplication::processEvents();
    EXPECT_GT(titledContent->y(), 12 + 10) << "header row, then 10 of spacing";
    EXPECT_EQ(titledContent->x(), 14);
}

TEST(ToggleRow, LongSubtitleWrapsWhileTheSwitchStaysLevelWithTheTitle)
{
    ToggleRow row(QStringLiteral("Smooth movement"),
                  QStringLiteral("Glides between the recorded positions so that small jitters of the hand never show "
                                 "in the video, however long this explanation grows."),
                  false);
    row.resize(260, row.heightForWidth(260) > 0 ? row.heightForWidth(260) : row.sizeHint().height());
    row.show();
    QCoreApplication::processEvents();
    const QLabel* subtitle = row.subtitleLabel();
    ASSERT_NE(subtitle, nullptr);
    EXPECT_GT(subtitle->height(), 2 * QFontMetrics(subtitle->font()).height()) << "wraps onto several lines";
    EXPECT_EQ(row.editorSwitch()->y(), 0) << "aligned with the top of the title";
    EXPECT_EQ(designAccessible(*row.editorSwitch())->text(QAccessible::Name), QStringLiteral("Smooth movement"));
}

TEST(EditorSwitch, TapFlipsOnceAndTheAccessibleActionDoesTheSame)
{
    DesignBackdrop backdrop;
    auto* editorSwitch = new EditorSwitch(false, &backdrop);
    backdrop.show();
    QSignalSpy toggled(editorSwitch, &EditorSwitch::toggled);
    EXPECT_EQ(editorSwitch->size(), QSize(34, 20));
    QTest::mouseClick(editorSwitch, Qt::LeftButton, {}, QPoint(17, 10));
    ASSERT_EQ(toggled.count(), 1);
    EXPECT_TRUE(toggled.at(0).at(0).toBool());
    EXPECT_TRUE(editorSwitch->isOn());

    QAccessibleInterface* accessible = designAccessible(*editorSwitch);
    EXPECT_EQ(accessible->role(), QAccessible::Button);
    EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("On"));
    accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_FALSE(editorSwitch->isOn());
    EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("Off"));
    EXPECT_EQ(toggled.count(), 2);
}

TEST(EditorSwitch, OnShowsAccentWithoutBorderAndOffTheFaintBorder)
{
    DesignBackdrop backdrop;
    auto* on = new EditorSwitch(true, &backdrop);
    const QImage onPicture = designPicture(*on);
    EXPECT_TRUE(designNear(designPixel(onPicture, 8, 10), Theme::accent()));
    EXPECT_TRUE(designNear(designPixel(onPicture, 10, 0), Theme::accent())) << "no border when on";
    EXPECT_TRUE(designNear(designPixel(onPicture, 25, 10), Qt::white, 4)) << "knob at the trailing end";

    auto* off = new EditorSwitch(false, &backdrop);
    const QImage offPicture = designPicture(*off);
    const QColor fill = designOver(withOpacity(Qt::white, 0.16), Qt::black);
    EXPECT_TRUE(designNear(designPixel(offPicture, 27, 10), fill));
    EXPECT_TRUE(designNear(designPixel(offPicture, 17, 0), designOver(withOpacity(Qt::white, 0.08), fill)));
}

} // namespace
} // namespace vorlen
