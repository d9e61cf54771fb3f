#include "Design/Settings/SettingsRows.h"
#include "Design/Settings/SettingsButtons.h"
#include "Design/Settings/SettingsPage.h"
#include "Design/Settings/SettingsPalette.h"
#include "Design/Settings/SettingsToggles.h"
#include "Design/Settings/VPopup.h"
#include "DesignTestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace vorlen {
namespace {

TEST(VRow, DisabledTitleTurnsGreyAndIndentMovesOnlyTheTitle)
{
    VToggle plain(QStringLiteral("Show countdown"), true);
    VToggle indented(QStringLiteral("Show countdown"), true, true);
    for (VToggle* row : {&plain, &indented}) {
        row->resize(400, 36);
        row->show();
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(plain.height(), 36);
    EXPECT_EQ(indented.titleLabel()->contentsRect().left() - plain.titleLabel()->contentsRect().left(), 13);
    EXPECT_EQ(indented.settingSwitch()->geometry(), plain.settingSwitch()->geometry());

    EXPECT_EQ(plain.titleLabel()->palette().color(QPalette::WindowText), VColor::rowText());
    plain.setEnabled(false);
    EXPECT_EQ(plain.titleLabel()->palette().color(plain.titleLabel()->foregroundRole()), VColor::disabledText());
    EXPECT_EQ(designAccessible(*plain.settingSwitch())->text(QAccessible::Name), QStringLiteral("Show countdown"));
}

TEST(VRow, LongTitleWrapsAndTheRowGrows)
{
    VToggle row(QStringLiteral("A title far too long for the little room the switch leaves it, so it has to wrap "
                               "onto further lines"),
                false);
    row.resize(260, row.heightForWidth(260) > 0 ? row.heightForWidth(260) : row.sizeHint().height());
    row.show();
    QCoreApplication::processEvents();
    EXPECT_GT(row.height(), 36);
}

TEST(VValueRow, ShowsBothEndsOfALongValueAndCopiesItWhole)
{
    const QString path = QStringLiteral("~/Videos/Vorlen/Projects/Client work/2026/a very long folder name/end");
    VValueRow row(QStringLiteral("Folder"), path, true);
    row.resize(300, 36);
    row.show();
    QCoreApplication::processEvents();
    auto* value = static_cast<VValueText*>(row.trailing());
    EXPECT_LT(value->width(), QFontMetrics(value->font()).horizontalAdvance(path)) << "shortened to fit";
    EXPECT_EQ(value->text(), path);
    value->setFocus();
    QTest::keySequence(value, QKeySequence::Copy);
    EXPECT_EQ(QApplication::clipboard()->text(), path);
}

TEST(VButtonRow, ButtonRepeatsTheTitleWhenItHasNoTextOfItsOwn)
{
    int runs = 0;
    VButtonRow row(QStringLiteral("Reset shortcuts"), std::nullopt, [&runs] { ++runs; });
    row.show();
    EXPECT_EQ(row.button()->text(), QStringLiteral("Reset shortcuts"));
    EXPECT_EQ(row.button()->height(), 24);
    QTest::mouseClick(row.button(), Qt::LeftButton);
    EXPECT_EQ(runs, 1);
    VButtonRow labelled(QStringLiteral("Reset shortcuts"), QStringLiteral("Reset…"), {});
    EXPECT_EQ(labelled.button()->text(), QStringLiteral("Reset…"));
}

TEST(VFieldRow, FieldIsNamedByTheRowAndPassesTypingOn)
{
    DesignBackdrop backdrop;
    auto* row = new VFieldRow(QStringLiteral("Bucket"), QStringLiteral("my-recordings"), true, 320, &backdrop);
    QLineEdit* field = row->field();
    ASSERT_NE(field, nullptr);
    QSignalSpy edited(field, &QLineEdit::textEdited);
    backdrop.resize(560, 36);
    row->resize(560, 36);
    backdrop.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(row->height(), 36);
    EXPECT_EQ(field->width(), 320);
    EXPECT_EQ(field->geometry().right(), row->width() - 1) << "at the right end of the row";
    EXPECT_EQ(designAccessible(*field)->text(QAccessible::Name), QStringLiteral("Bucket"));
    EXPECT_EQ(field->placeholderText(), QStringLiteral("my-recordings"));
    QTest::keyClicks(field, QStringLiteral("clips"));
    EXPECT_EQ(field->text(), QStringLiteral("clips"));
    ASSERT_EQ(edited.size(), 5);
    EXPECT_EQ(edited.last().at(0).toString(), QStringLiteral("clips"));
}

TEST(VDisclosure, ClickFlipsItsStateAndExpandAllKeepsItOpen)
{
    QWidget page;
    auto* content = new QWidget;
    content->setFixedHeight(50);
    auto* group = new VDisclosure(QStringLiteral("Advanced"), false, content, &page);
    page.show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(content->isVisible());
    QSignalSpy changes(group, &VDisclosure::expandedChanged);
    QTest::mouseClick(group->header(), Qt::LeftButton);
    EXPECT_TRUE(group->isExpanded());
    EXPECT_TRUE(content->isVisible());
    QTest::mouseClick(group->header(), Qt::LeftButton);
    EXPECT_FALSE(content->isVisible());

    setSettingsExpandAll(page, true);
    EXPECT_TRUE(content->isVisible()) << "forced open while its own state is closed";
    QTest::mouseClick(group->header(), Qt::LeftButton);
    EXPECT_TRUE(group->isExpanded());
    QTest::mouseClick(group->header(), Qt::LeftButton);
    EXPECT_FALSE(group->isExpanded());
    EXPECT_TRUE(content->isVisible()) << "the click flips the state but the group stays open";
    EXPECT_EQ(changes.count(), 4);
    setSettingsExpandAll(page, false);
    EXPECT_FALSE(content->isVisible());
}

} // namespace
} // namespace vorlen
