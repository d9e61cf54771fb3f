/*
 * Checks the list of global commands in the same way as the editor's: order, unique raw names,
 * sections, default shortcuts and a few titles. The tests read the fixed list from allCases, and
 * the expected counts tie them together, so a new command changes the total and the size of its
 * section. Only six commands come with a shortcut, and each of those is spelt out.
 */
#include "Core/Input/GlobalCommand.h"

#include "Core/ModifierBits.h"
#include "Core/SectionRuns.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vorlen {
namespace {

TEST(GlobalCommandTest, AllCasesWithUniqueRawValues)
{
    const auto& all = GlobalCommand::allCases();
    ASSERT_EQ(all.size(), 21u);
    EXPECT_EQ(all.front(), GlobalCommand::openMainPanel);
    EXPECT_EQ(all.back(), GlobalCommand::toggleTeleprompter);
    std::set<QString> seen;
    for (const GlobalCommand command : all) {
        EXPECT_TRUE(seen.insert(command.rawValue()).second) << command.rawValue().toStdString();
        // The lookup is given the id, so id and raw name must be interchangeable.
        EXPECT_EQ(GlobalCommand::fromRawValue(command.id()), command);
    }
    // Neither a capital letter nor a "global." prefix is accepted. The desktop shortcut test adds
    // that prefix for its own map, and it is not part of the raw name.
    EXPECT_EQ(GlobalCommand::fromRawValue(u"FlagMistake"), std::nullopt);
    EXPECT_EQ(GlobalCommand::fromRawValue(u"global.flagMistake"), std::nullopt);
}

TEST(GlobalCommandTest, SectionsAreContiguousRunsOfTheirSizes)
{
    const QStringList expectedSections{
        QStringLiteral("Panel"),           QStringLiteral("Recording"),
        QStringLiteral("Start Recording"), QStringLiteral("Record with Picker"),
        QStringLiteral("Screenshot"),      QStringLiteral("Tools"),
    };
    EXPECT_EQ(GlobalCommand::sections(), expectedSections);
    // The sizes add up to the 21 commands: 2 + 3 + 4 + 3 + 7 + 2.
    const std::vector<std::pair<QString, int>> expectedRuns{
        {expectedSections[0], 2}, {expectedSections[1], 3}, {expectedSections[2], 4},
        {expectedSections[3], 3}, {expectedSections[4], 7}, {expectedSections[5], 2},
    };
    EXPECT_EQ(sectionRuns<GlobalCommand>(), expectedRuns);
    EXPECT_EQ(GlobalCommand(GlobalCommand::captureText).section(), QStringLiteral("Screenshot"));
    EXPECT_EQ(GlobalCommand(GlobalCommand::toggleMagnifier).section(), QStringLiteral("Tools"));
}

TEST(GlobalCommandTest, SixCommandsHaveDefaults)
{
    const std::vector<std::pair<GlobalCommand, KeyCombo>> expected{
        {GlobalCommand::showRecordingToolbar, {"return", kOption | kCommand}},
        {GlobalCommand::flagMistake, {"m", kOption | kCommand}},
        {GlobalCommand::pickerDisplay, {"3", kShift | kOption | kCommand}},
        {GlobalCommand::pickerWindow, {"4", kShift | kOption | kCommand}},
        {GlobalCommand::pickerArea, {"5", kShift | kOption | kCommand}},
        {GlobalCommand::toggleTeleprompter, {".", kOption | kCommand}},
    };
    int withDefault = 0;
    for (const GlobalCommand command : GlobalCommand::allCases()) {
        const auto combo = command.defaultCombo();
        // All commands are counted, not just the listed ones. The inner loop says nothing about a
        // command missing from the table, so a seventh default would be caught only by this total.
        withDefault += combo.has_value();
        for (const auto& [owner, ownerCombo] : expected) {
            if (owner == command) {
                // A listed command that lost its default also fails here, because an empty
                // optional never equals a combination.
                EXPECT_EQ(combo, ownerCombo) << command.rawValue().toStdString();
            }
        }
    }
    EXPECT_EQ(withDefault, 6);
}

TEST(GlobalCommandTest, Titles)
{
    EXPECT_EQ(GlobalCommand(GlobalCommand::pauseResume).title(), QStringLiteral("Pause / Resume"));
    EXPECT_EQ(GlobalCommand(GlobalCommand::captureAreaWithControls).title(), QStringLiteral("Area with Controls"));
    EXPECT_EQ(GlobalCommand(GlobalCommand::toggleMagnifier).title(), QStringLiteral("Toggle Screen Magnifier"));
}

} // namespace
} // namespace vorlen
