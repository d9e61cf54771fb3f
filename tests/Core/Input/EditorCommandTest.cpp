/*
 * Pins down the editor's command list: its order, raw names, sections, default shortcuts and
 * texts. Most tests walk allCases and check a rule for each command, while the tables of rows
 * check chosen commands against exact values. Several fixed totals depend on each other: the
 * command count, the section sizes and the number of commands without a default. Adding or moving
 * a command therefore means updating more than one test.
 */
#include "Core/Input/EditorCommand.h"

#include "Core/ModifierBits.h"
#include "Core/SectionRuns.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vorlen {
namespace {

TEST(EditorCommandTest, AllCasesInEnumerationOrder)
{
    const auto& all = EditorCommand::allCases();
    // The section sizes further down add up to the same 67.
    ASSERT_EQ(all.size(), 67u);
    EXPECT_EQ(all.front(), EditorCommand::playPause);
    EXPECT_EQ(all.back(), EditorCommand::redo);
    for (std::size_t index = 0; index < all.size(); ++index) {
        // The enumerator's number must equal its position in the list. Values therefore start at 0
        // without gaps, and a new command has to take the same place in both the enumeration and
        // allCases.
        EXPECT_EQ(static_cast<std::size_t>(static_cast<EditorCommand::Case>(all[index])), index);
    }
}

TEST(EditorCommandTest, RawValuesAreUniqueAndFindTheirCommand)
{
    std::set<QString> seen;
    for (const EditorCommand command : EditorCommand::allCases()) {
        // insert reports false in second when the name is already in the set, which is how a
        // duplicate is caught.
        EXPECT_TRUE(seen.insert(command.rawValue()).second) << command.rawValue().toStdString();
        EXPECT_EQ(command.id(), command.rawValue());
        // Going from command to raw name and back must give the same command, which also rules out
        // a name that the lookup does not know.
        EXPECT_EQ(EditorCommand::fromRawValue(command.rawValue()), command);
    }
    // The enumerator carries an underscore because export is a C++ keyword; the raw name goes
    // without it.
    EXPECT_EQ(EditorCommand(EditorCommand::export_).rawValue(), QStringLiteral("export"));
    EXPECT_EQ(EditorCommand(EditorCommand::toggleAnimationEditor).rawValue(), QStringLiteral("toggleAnimationEditor"));
}

TEST(EditorCommandTest, FromRawValueIsExact)
{
    // The lookup neither folds case nor trims. "Split", "split " and the C++ spelling "export_"
    // all give nothing, as does an empty text.
    EXPECT_EQ(EditorCommand::fromRawValue(u"split"), EditorCommand::split);
    EXPECT_EQ(EditorCommand::fromRawValue(u"Split"), std::nullopt);
    EXPECT_EQ(EditorCommand::fromRawValue(u"export_"), std::nullopt);
    EXPECT_EQ(EditorCommand::fromRawValue(u""), std::nullopt);
    EXPECT_EQ(EditorCommand::fromRawValue(u"split "), std::nullopt);
}

TEST(EditorCommandTest, SectionsAreContiguousRunsOfTheirSizes)
{
    // The order counts as well as the names, since the two lists are compared element by element.
    const QStringList expectedSections{
        QStringLiteral("Playback"), QStringLiteral("Timeline Editing"), QStringLiteral("Selection"),
        QStringLiteral("Tools"),    QStringLiteral("Overlays"),         QStringLiteral("Markers & In/Out"),
        QStringLiteral("View"),     QStringLiteral("Project"),          QStringLiteral("Edit History"),
    };
    EXPECT_EQ(EditorCommand::sections(), expectedSections);

    // Each pair is a section and the number of commands in it: 8 + 16 + 5 + 2 + 3 + 11 + 17 + 3 +
    // 2 = 67. A command added to a section changes its number here.
    const std::vector<std::pair<QString, int>> expectedRuns{
        {expectedSections[0], 8},  {expectedSections[1], 16}, {expectedSections[2], 5},
        {expectedSections[3], 2},  {expectedSections[4], 3},  {expectedSections[5], 11},
        {expectedSections[6], 17}, {expectedSections[7], 3},  {expectedSections[8], 2},
    };
    EXPECT_EQ(sectionRuns<EditorCommand>(), expectedRuns);
}

// The name becomes the last part of the test's name, so it must be unique within the table and
// hold only letters, digits and underscores.
struct SectionCase {
    const char* name;
    EditorCommand command;
    const char* section;
};

class EditorCommandSectionTest : public testing::TestWithParam<SectionCase> {};

TEST_P(EditorCommandSectionTest, BelongsToItsGroup)
{
    EXPECT_EQ(GetParam().command.section(), QString::fromUtf8(GetParam().section));
}

// One command from each of the nine sections, so a section whose commands were filed under another
// name is noticed even if the run lengths still fit.
INSTANTIATE_TEST_SUITE_P(
    Rows, EditorCommandSectionTest,
    testing::Values(SectionCase{"commandPalette", EditorCommand::commandPalette, "Playback"},
                    SectionCase{"toggleAnimationEditor", EditorCommand::toggleAnimationEditor, "Timeline Editing"},
                    SectionCase{"duplicateOverlays", EditorCommand::duplicateOverlays, "Selection"},
                    SectionCase{"toggleGrouped", EditorCommand::toggleGrouped, "Tools"},
                    SectionCase{"addBlur", EditorCommand::addBlur, "Overlays"},
                    SectionCase{"nextMarker", EditorCommand::nextMarker, "Markers & In/Out"},
                    SectionCase{"maximizePanel", EditorCommand::maximizePanel, "View"},
                    SectionCase{"exportNLE", EditorCommand::exportNLE, "Project"},
                    SectionCase{"redo", EditorCommand::redo, "Edit History"}),
    [](const auto& row) { return std::string(row.param.name); });

struct DefaultCase {
    const char* name;
    EditorCommand command;
    // Empty when the command must have no default, which differs from a combination with no
    // modifiers such as {"space", 0}.
    std::optional<KeyCombo> expected;
};

class EditorCommandDefaultTest : public testing::TestWithParam<DefaultCase> {};

TEST_P(EditorCommandDefaultTest, HasBuiltInCombination)
{
    // Two optionals are compared: both empty counts as equal, and a combination on one side only
    // is a failure.
    EXPECT_EQ(GetParam().command.defaultCombo(), GetParam().expected);
}

// The rows ending in std::nullopt name all nine commands without a default. The test that counts
// them would not tell which ones they are, so a command that gains or loses its default needs a
// change in both places.
INSTANTIATE_TEST_SUITE_P(
    Rows, EditorCommandDefaultTest,
    testing::Values(DefaultCase{"playPause", EditorCommand::playPause, KeyCombo{"space", 0}},
                    DefaultCase{"commandPalette", EditorCommand::commandPalette, KeyCombo{"p", kShift | kCommand}},
                    DefaultCase{"split", EditorCommand::split, KeyCombo{"b", kCommand}},
                    DefaultCase{"toggleBlade", EditorCommand::toggleBlade, KeyCombo{"b", 0}},
                    DefaultCase{"trimStart", EditorCommand::trimStart, KeyCombo{"[", kOption}},
                    DefaultCase{"nextKeyframe", EditorCommand::nextKeyframe, KeyCombo{"'", kOption}},
                    DefaultCase{"addKeyframe", EditorCommand::addKeyframe, KeyCombo{"k", kOption | kShift}},
                    DefaultCase{"toggleAnimationEditor", EditorCommand::toggleAnimationEditor, KeyCombo{"v", kOption}},
                    DefaultCase{"nudgeLeft", EditorCommand::nudgeLeft, KeyCombo{",", 0}},
                    DefaultCase{"rippleDelete", EditorCommand::rippleDelete, KeyCombo{"delete", kShift}},
                    DefaultCase{"prevMarker", EditorCommand::prevMarker, KeyCombo{"up", kOption}},
                    DefaultCase{"zoomIn", EditorCommand::zoomIn, KeyCombo{"=", kCommand}},
                    DefaultCase{"zoomTimelineOut", EditorCommand::zoomTimelineOut, KeyCombo{"-", 0}},
                    DefaultCase{"layout5", EditorCommand::layout5, KeyCombo{"5", kCommand}},
                    DefaultCase{"maximizePanel", EditorCommand::maximizePanel, KeyCombo{"`", 0}},
                    DefaultCase{"export", EditorCommand::export_, KeyCombo{"e", kCommand}},
                    DefaultCase{"redo", EditorCommand::redo, KeyCombo{"z", kShift | kCommand}},
                    DefaultCase{"trimProject", EditorCommand::trimProject, std::nullopt},
                    DefaultCase{"insertMedia", EditorCommand::insertMedia, std::nullopt},
                    DefaultCase{"toggleGrouped", EditorCommand::toggleGrouped, std::nullopt},
                    DefaultCase{"addAnnotation", EditorCommand::addAnnotation, std::nullopt},
                    DefaultCase{"addBlur", EditorCommand::addBlur, std::nullopt},
                    DefaultCase{"zoomPreviewIn", EditorCommand::zoomPreviewIn, std::nullopt},
                    DefaultCase{"zoomPreviewOut", EditorCommand::zoomPreviewOut, std::nullopt},
                    DefaultCase{"toggleResourcePanel", EditorCommand::toggleResourcePanel, std::nullopt},
                    DefaultCase{"exportNLE", EditorCommand::exportNLE, std::nullopt}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(EditorCommandTest, NineCommandsHaveNoDefaultAndTheRestUseTableKeys)
{
    // Commands without a default skip the key checks and are only counted. The desktop shortcut
    // test relies on the same number, as 67 - 9 gives its 58 editor defaults.
    int withoutDefault = 0;
    for (const EditorCommand command : EditorCommand::allCases()) {
        const auto combo = command.defaultCombo();
        if (!combo) {
            ++withoutDefault;
            continue;
        }
        // A default on a key outside the tables could never be pressed.
        EXPECT_TRUE(combo->keyCode().has_value()) << command.rawValue().toStdString();
        // The default must survive being written as text and read back. A modifier bit that the
        // text form leaves out would make the two sides differ.
        EXPECT_EQ(KeyCombo::fromStorage(combo->storage()), combo) << command.rawValue().toStdString();
    }
    EXPECT_EQ(withoutDefault, 9);
}

TEST(EditorCommandTest, SharedDefaults)
{
    // Two commands share Escape and three share Backspace, stored as "delete". The key alone
    // therefore does not identify the command; these are the same two keys that the desktop
    // shortcut test exempts from its one-owner rule.
    EXPECT_EQ(EditorCommand(EditorCommand::cancelBlade).defaultCombo(), (KeyCombo{"escape", 0}));
    EXPECT_EQ(EditorCommand(EditorCommand::cancelMarker).defaultCombo(), (KeyCombo{"escape", 0}));
    for (const EditorCommand command :
         {EditorCommand::deleteKeyframe, EditorCommand::deleteSelection, EditorCommand::deleteMarker}) {
        EXPECT_EQ(command.defaultCombo(), (KeyCombo{"delete", 0})) << command.rawValue().toStdString();
    }
}

TEST(EditorCommandTest, TextsKeepTheirPunctuation)
{
    // The ending is the single character U+2026, not three full stops, and the subtitle below uses
    // a real em dash. Texts typed with plain ASCII punctuation would fail.
    EXPECT_EQ(EditorCommand(EditorCommand::insertMedia).title(), QStringLiteral("Insert Media Segment\u2026"));
    EXPECT_EQ(EditorCommand(EditorCommand::exportNLE).title(),
              QStringLiteral("Export Timeline (FCPXML, OTIO, XML)\u2026"));
    EXPECT_EQ(EditorCommand(EditorCommand::cancelMarker).subtitle(),
              QStringLiteral("Stop extending the marker \u2014 the dropped marker is kept"));
    EXPECT_EQ(EditorCommand(EditorCommand::preview100).title(), QStringLiteral("Preview at 100%"));
    EXPECT_EQ(EditorCommand(EditorCommand::layout2).symbol(), QStringLiteral("rectangle.bottomthird.inset.filled"));
}

TEST(EditorCommandTest, SymbolsRepeatAndAreNoIdentifiers)
{
    int magnifiers = 0;
    int counterclockwise = 0;
    for (const EditorCommand command : EditorCommand::allCases()) {
        // The comparison gives a bool, which adds 1 for a match and 0 otherwise.
        magnifiers += command.symbol() == QLatin1String("plus.magnifyingglass");
        counterclockwise += command.symbol() == QLatin1String("arrow.counterclockwise");
        EXPECT_FALSE(command.title().isEmpty());
        EXPECT_FALSE(command.subtitle().isEmpty());
    }
    // Three commands share each of these symbols, so a symbol cannot serve as a key for finding a
    // command.
    EXPECT_EQ(magnifiers, 3);
    EXPECT_EQ(counterclockwise, 3);
}

TEST(EditorCommandTest, SwitchesOnCases)
{
    // The command is used directly in a switch, which needs its conversion to the enumeration to
    // stay implicit and unambiguous. The default branch takes in the commands that are not listed.
    const auto describe = [](EditorCommand command) {
        switch (command) {
        case EditorCommand::undo:
            return 1;
        case EditorCommand::redo:
            return 2;
        default:
            return 0;
        }
    };
    EXPECT_EQ(describe(*EditorCommand::fromRawValue(u"redo")), 2);
    // The bare enumerator is passed where a command is expected, so the conversion in this
    // direction must be implicit too.
    EXPECT_EQ(describe(EditorCommand::split), 0);
}

} // namespace
} // namespace vorlen
