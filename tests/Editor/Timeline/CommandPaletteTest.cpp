#include "Editor/Timeline/CommandPalette.h"

#include "Editor/Model/EditorFixtures.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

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
    EXPECT_TRUE(zoom.contains(QStringLiteral("Zoom Timeline In")));
    EXPECT_TRUE(zoom.contains(QStringLiteral("Nudge Left"))) << "a match in the description only";
    EXPECT_EQ(zoom.size(), static_cast<int>(CommandPalette::results(QStringLiteral("zoom")).size()));
    EXPECT_TRUE(CommandPalette::results(QStringLiteral("qqqq")).empty());
}

// The name's whole words first, then the starts of its words, then anywhere in it, then the description.
TEST(CommandPaletteTest, RanksWholeWordsAndPrefixesOfTheNameFirst)
{
    const QStringList marker = paletteTitles(CommandPalette::results(QStringLiteral("marker")));
    const auto at = [&marker](const char* title) { return marker.indexOf(QString::fromUtf8(title)); };
    ASSERT_GE(at("Add Marker"), 0);
    ASSERT_GE(at("Nudge Left"), 0) << "a match in the description only";
    EXPECT_LT(at("Add Marker"), at("Nudge Left")) << marker.join(QStringLiteral(", ")).toStdString();
    // Every name holding the word comes before every match found in a description only.
    for (const QString& title : marker) {
        if (title.contains(QStringLiteral("marker"), Qt::CaseInsensitive)) {
            EXPECT_LT(marker.indexOf(title), at("Nudge Left")) << title.toStdString();
        }
    }
    // A word's start ranks above the same letters inside a word.
    const QStringList mark = paletteTitles(CommandPalette::results(QStringLiteral("mark")));
    ASSERT_FALSE(mark.isEmpty());
    EXPECT_TRUE(mark.front().split(QLatin1Char(' ')).filter(QRegularExpression(QStringLiteral("^Mark"))).size() > 0)
        << mark.front().toStdString();
    const QStringList in = paletteTitles(CommandPalette::results(QStringLiteral("in")));
    const qsizetype firstInside = std::distance(
        in.begin(), std::find_if(in.begin(), in.end(), [](const QString& title) {
            return !title.split(QLatin1Char(' ')).filter(QRegularExpression(QStringLiteral("^[Ii]n"))).size();
        }));
    for (qsizetype index = firstInside; index < in.size(); ++index) {
        EXPECT_TRUE(in[index].split(QLatin1Char(' ')).filter(QRegularExpression(QStringLiteral("^[Ii]n"))).isEmpty())
            << in[index].toStdString() << " ranks after a name without a word starting so";
    }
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

// With more results than rows the scroll bar shows; each row, and so its shortcut's key cap at the right, stays
// left of it.
TEST_F(CommandPaletteKeysTest, RowsKeepTheirShortcutsClearOfTheScrollBar)
{
    auto* list = palette_->findChild<QListWidget*>();
    ASSERT_NE(list, nullptr);
    ASSERT_GT(list->count(), 10);
    QTest::qWait(10);
    ASSERT_TRUE(list->verticalScrollBar()->isVisible());
    const QRect row = list->visualItemRect(list->item(0));
    EXPECT_LE(row.right(), list->viewport()->rect().right()) << "the right end of the row is under the scroll bar";
    EXPECT_GE(row.width(), list->viewport()->width() - 1);
    EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
}

} // namespace
} // namespace vorlen
