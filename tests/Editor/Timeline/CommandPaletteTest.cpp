#include "Editor/Timeline/CommandPalette.h"

#include "Editor/Model/EditorFixtures.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace vorlen {
namespace {

using editor_fixtures::EditorHarness;

QStringList paletteTitles(const std::vector<EditorCommand>& commands)
{
    QStringList titles;
    for (const EditorCommand& command : commands) {
        titles << command.title();
    }
    return titles;
}

TEST(CommandPaletteTest, ListsEveryCommandButItselfAndFiltersByTitleOrDescription)
{
    const std::vector<EditorCommand> all = CommandPalette::results({});
    EXPECT_EQ(all.size(), EditorCommand::allCases().size() - 1);
    EXPECT_FALSE(paletteTitles(all).contains(EditorCommand(EditorCommand::commandPalette).title()));
    const QStringList zoom = paletteTitles(CommandPalette::results(QStringLiteral("ZoOm")));
    EXPECT_EQ(zoom.value(0), QStringLiteral("Nudge Left"));
    EXPECT_TRUE(zoom.contains(QStringLiteral("Zoom Timeline In")));
    EXPECT_EQ(zoom.size(), static_cast<int>(CommandPalette::results(QStringLiteral("zoom")).size()));
    EXPECT_TRUE(CommandPalette::results(QStringLiteral("qqqq")).empty());
}

class CommandPaletteKeysTest : public testing::Test {
protected:
    void SetUp() override
    {
        harness_.open();
        model().setShowCommandPalette(true);
        palette_ = std::make_unique<CommandPalette>(model(), nullptr);
        palette_->show();
        QApplication::setActiveWindow(palette_.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(palette_.get()));
        field_ = palette_->findChild<QLineEdit*>();
    }
    EditorModel& model() { return *harness_.model; }

    EditorHarness harness_;
    std::unique_ptr<CommandPalette> palette_;
    QLineEdit* field_ = nullptr;
};

TEST_F(CommandPaletteKeysTest, ArrowsStayInsideTheResultsAndReturnRunsAfterClosing)
{
    QTest::keyClicks(field_, QStringLiteral("marker"));
    const int count = static_cast<int>(palette_->shown().size());
    ASSERT_GE(count, 3);
    for (int i = 0; i < count + 3; ++i) {
        QTest::keyClick(field_, Qt::Key_Down);
    }
    EXPECT_EQ(palette_->index(), count - 1);
    for (int i = 0; i < count + 3; ++i) {
        QTest::keyClick(field_, Qt::Key_Up);
    }
    EXPECT_EQ(palette_->index(), 0);
    field_->clear();
    QTest::keyClicks(field_, QStringLiteral("add marker"));
    ASSERT_FALSE(palette_->shown().empty());
    EXPECT_EQ(palette_->shown()[0], EditorCommand(EditorCommand::addMarker));
    QTest::keyClick(field_, Qt::Key_Return);
    EXPECT_FALSE(model().showCommandPalette());
    EXPECT_TRUE(model().project().markers.empty()) << "the command runs once the palette has gone";
    QTest::qWait(10);
    EXPECT_EQ(model().project().markers.size(), 1u);
}

TEST_F(CommandPaletteKeysTest, NoMatchRunsNothingAndEscapeCloses)
{
    QTest::keyClicks(field_, QStringLiteral("qqqq"));
    QTest::keyClick(field_, Qt::Key_Down);
    EXPECT_EQ(palette_->index(), -1);
    QTest::keyClick(field_, Qt::Key_Return);
    EXPECT_FALSE(model().showCommandPalette());
    QTest::qWait(10);
    EXPECT_FALSE(model().canUndo());

    model().setShowCommandPalette(true);
    QTest::keyClick(field_, Qt::Key_Escape);
    EXPECT_FALSE(model().showCommandPalette());
}

TEST_F(CommandPaletteKeysTest, AClickRunsTheClickedRow)
{
    QTest::keyClicks(field_, QStringLiteral("In Point"));
    auto* list = palette_->findChild<QListWidget*>();
    ASSERT_NE(list, nullptr);
    ASSERT_GE(list->count(), 1);
    const EditorCommand clicked = palette_->shown()[0];
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(list->item(0)).center());
    QTest::qWait(10);
    EXPECT_FALSE(model().showCommandPalette());
    EXPECT_EQ(list->item(0)->text(), clicked.title());
}

} // namespace
} // namespace vorlen
