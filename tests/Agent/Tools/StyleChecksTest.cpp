/*
 * Checks the helpers that style tools share for reading arguments and for committing a settings
 * group. The readers are called directly on hand-built arguments: absent or blank input leaves the
 * target as it was, while a word or colour that cannot be understood gives an error. The commit
 * tests save a bare project into a temporary bundle, commit one group through a headless context,
 * then ask the host for the context again to see what was recorded.
 */
#include "Agent/Tools/StyleChecks.h"

#include "Agent/Context/HeadlessAgentHost.h"
#include "Core/Bundle/ProjectBundle.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace vorlen {
namespace {

Args argsOf(JSONValue::Object object)
{
    return Args{std::move(object)};
}

// Compared as a whole, so the order of the names matters. It is the order that gridPositions()
// returns.
const char* const kGridMessage =
    "'position' must be one of top-left, top, top-right, left, center, right, bottom-left, bottom, bottom-right";

struct GridCase {
    // Also becomes the suffix of the generated test's name, so it must be unique and consist of
    // letters, digits or underscores.
    const char* name;
    JSONValue value;                      // null: the argument is left out
    std::optional<GridPosition> expected; // when the read succeeds
    // False by default, so rows that succeed can leave it out.
    bool fails = false;
};

class StyleChecksGridTest : public testing::TestWithParam<GridCase> {};

TEST_P(StyleChecksGridTest, ReadsAGridCellOrLeavesItUnchanged)
{
    const GridCase& row = GetParam();
    JSONValue::Object raw;
    // A null value stands for a missing key here, so the row "absent" reads from an empty object
    // and not from an explicit null.
    if (!row.value.isNull()) {
        raw[QStringLiteral("position")] = row.value;
    }
    const AgentResult<std::optional<GridPosition>> result = AgentToolbox::grid(argsOf(raw), QStringLiteral("position"));
    if (row.fails) {
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), AgentError::invalidArgument(QString::fromUtf8(kGridMessage)));
        // A failed result has no value to compare, so the row ends here.
        return;
    }
    ASSERT_TRUE(result.has_value()) << result.error().text.toStdString();
    // Success with an empty optional means "leave the setting as it is", which is different from
    // failure.
    EXPECT_EQ(result.value(), row.expected);
}

// Case, surrounding blanks and separators do not matter, so "  Top Left \n" and "TOPLEFT" both
// give topLeft. "middle" and "Centre" stand for center, but just as whole words: "top-centre" is
// refused. The number 4 is not an error; it reads as if the argument were absent.
INSTANTIATE_TEST_SUITE_P(
    Rows, StyleChecksGridTest,
    testing::Values(GridCase{"underscore", JSONValue("top_left"), GridPosition::topLeft},
                    GridCase{"upperCaseRunTogether", JSONValue("TOPLEFT"), GridPosition::topLeft},
                    GridCase{"spacedWithBlanksAround", JSONValue("  Top Left \n"), GridPosition::topLeft},
                    GridCase{"hyphenatedLast", JSONValue("bottom-right"), GridPosition::bottomRight},
                    GridCase{"middle", JSONValue("middle"), GridPosition::center},
                    GridCase{"centre", JSONValue("Centre"), GridPosition::center},
                    GridCase{"absent", JSONValue(), std::nullopt}, GridCase{"blank", JSONValue(" \t"), std::nullopt},
                    GridCase{"notAString", JSONValue(4), std::nullopt},
                    GridCase{"unknownWord", JSONValue("upper-left"), std::nullopt, true},
                    GridCase{"mixedWords", JSONValue("top-centre"), std::nullopt, true}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(StyleChecksTest, GridPositionsAreTheNineCellsInGridOrder)
{
    // The joined names are the same list that the error for an unknown position shows, so a new
    // order here changes that message as well.
    const QStringList& names = AgentToolbox::gridPositions();
    ASSERT_EQ(names.size(), 9);
    EXPECT_EQ(names.join(QStringLiteral(", ")),
              QStringLiteral("top-left, top, top-right, left, center, right, bottom-left, bottom, bottom-right"));
}

TEST(StyleChecksTest, ReadersTakeOnlyTheirOwnJSONKind)
{
    // One value of each kind, so that every reader meets its own kind and several foreign ones.
    const Args args = argsOf({{QStringLiteral("n"), 0.25},
                              {QStringLiteral("b"), false},
                              {QStringLiteral("text"), QStringLiteral("1")},
                              {QStringLiteral("nothing"), JSONValue()}});
    double number = 7;
    AgentToolbox::readNumber(args, QStringLiteral("n"), number);
    EXPECT_EQ(number, 0.25);
    // The target starts at 7, so a stray write would show. `false` is not turned into 0, the
    // string "1" is not parsed, and null behaves like a missing key.
    for (const char* name : {"b", "text", "nothing", "missing"}) {
        double untouched = 7;
        AgentToolbox::readNumber(args, QString::fromUtf8(name), untouched);
        EXPECT_EQ(untouched, 7) << name;
    }
    // Starts as true because the stored value is false; otherwise a reader that did nothing would
    // pass.
    bool flag = true;
    AgentToolbox::readBool(args, QStringLiteral("b"), flag);
    EXPECT_FALSE(flag);
    for (const char* name : {"n", "text", "nothing", "missing"}) {
        bool untouched = true;
        AgentToolbox::readBool(args, QString::fromUtf8(name), untouched);
        EXPECT_TRUE(untouched) << name;
    }
}

TEST(StyleChecksTest, ReadHexStoresCanonicalColoursAndKeepsTheFieldOnFailure)
{
    // Colours are stored with a leading # and capital digits. Three digits are doubled, so "abc"
    // becomes "#AABBCC", and eight digits keep their last pair as alpha. Absent and blank values
    // succeed without touching the field, while five digits are refused with the original text
    // quoted.
    const struct {
        const char* name;
        JSONValue value;
        const char* expectedField; // after the call
        const char* error;         // nullptr when the read succeeds
    } cases[] = {
        {"shorthand", JSONValue("abc"), "#AABBCC", nullptr},
        {"alphaLowerCase", JSONValue(" #1c1c1e80 "), "#1C1C1E80", nullptr},
        {"absent", JSONValue(), "#123456", nullptr},
        {"blank", JSONValue("   "), "#123456", nullptr},
        {"notAColour", JSONValue("none"), "#123456",
         "'borderColor' must be a hex color like #1C1C1E or #000000AA (got \"none\")"},
        {"fiveDigits", JSONValue("#12345"), "#123456",
         "'borderColor' must be a hex color like #1C1C1E or #000000AA (got \"#12345\")"},
    };
    for (const auto& row : cases) {
        JSONValue::Object raw;
        if (!row.value.isNull()) {
            raw[QStringLiteral("borderColor")] = row.value;
        }
        // A valid colour that no row passes in, so an untouched field can be told from a written
        // one.
        QString field = QStringLiteral("#123456");
        const AgentResult<void> result = AgentToolbox::readHex(argsOf(raw), QStringLiteral("borderColor"), field);
        // Checked before the outcome, because the field has to hold the right value after a
        // failure as well.
        EXPECT_EQ(field, QString::fromUtf8(row.expectedField)) << row.name;
        if (row.error) {
            ASSERT_FALSE(result.has_value()) << row.name;
            EXPECT_EQ(result.error(), AgentError::invalidArgument(QString::fromUtf8(row.error))) << row.name;
        } else {
            EXPECT_TRUE(result.has_value()) << row.name;
        }
    }
}

// commitGroup against a real headless context: a bundle with a bare project.
class StyleChecksCommitTest : public testing::Test {
protected:
    void SetUp() override
    {
        bundle_ = QDir(root_.path()).filePath(QStringLiteral("Looks.vorlen"));
        // The bundle is a folder, and it is created before the project is saved into it.
        ASSERT_TRUE(QDir().mkpath(bundle_));
        ASSERT_TRUE(ProjectBundle::save(Project(QStringLiteral("Looks")), bundle_).has_value());
    }

    std::shared_ptr<AgentContext> context() const
    {
        AgentResult<std::shared_ptr<AgentContext>> made = HeadlessAgentHost::shared().context(bundle_);
        // A function that returns a value cannot use ASSERT, so a failure is noted here and null
        // is returned. The tests assert the pointer where they keep it.
        EXPECT_TRUE(made.has_value());
        return made ? made.value() : nullptr;
    }

    QTemporaryDir root_;
    QString bundle_;
};

TEST_F(StyleChecksCommitTest, ReplacesTheGroupAsOneNamedStepAndAnswersWithItsSummary)
{
    std::shared_ptr<AgentContext> first = context();
    ASSERT_TRUE(first);
    // A copy of the group. Changing it does not affect the project until it is committed.
    ScreenStyle working = first->project().screen;
    working.radius = 40;
    // The member pointer selects the group to replace. The strings after the new value are the
    // undo label, the summary and the key under which the last argument appears in the answer.
    const AgentResult<ToolOutput> answer = AgentToolbox::commitGroup(
        *first, &Project::screen, working, QStringLiteral("Screen style"), QStringLiteral("Screen style updated"),
        QStringLiteral("screen"), JSONValue("marker"));
    ASSERT_TRUE(answer.has_value()) << answer.error().text.toStdString();
    const JSONValue& json = answer.value().json;
    EXPECT_EQ(json["summary"]->stringValue(), QStringLiteral("Screen style updated"));
    EXPECT_EQ(json["changed"]->boolValue(), true);
    EXPECT_EQ(json["live"]->boolValue(), false);
    // The value passed in comes back unchanged; commitGroup does not build the group's JSON
    // itself.
    EXPECT_EQ(json["screen"]->stringValue(), QStringLiteral("marker"));
    // Looking up a missing key gives a null pointer, so this says that the answer has no such
    // member.
    EXPECT_EQ(json["previousDuration"], nullptr);

    // Asks the host again instead of reusing `first`, so the change has to be visible outside the
    // context that made it.
    std::shared_ptr<AgentContext> again = context();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->project().screen.radius, 40);
    const AgentResult<QString> undone = again->undo(false);
    ASSERT_TRUE(undone.has_value()) << undone.error().text.toStdString();
    EXPECT_EQ(undone.value(), QStringLiteral("Screen style"));
    // The saved project was bare, so its screen group was the default one, and undo has to lead
    // back to exactly that.
    EXPECT_EQ(context()->project().screen, ScreenStyle());
}

TEST_F(StyleChecksCommitTest, AnEqualGroupAnswersNoChangeAndRecordsNothing)
{
    std::shared_ptr<AgentContext> current = context();
    ASSERT_TRUE(current);
    // Passes the project's present cursor group, so the new value equals the old one.
    const AgentResult<ToolOutput> answer =
        AgentToolbox::commitGroup(*current, &Project::cursor, current->project().cursor, QStringLiteral("Cursor"),
                                  QStringLiteral("Cursor updated"), QStringLiteral("cursor"), JSONValue::object());
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer.value().json["summary"]->stringValue(), QStringLiteral("No change: Cursor updated"));
    EXPECT_EQ(answer.value().json["changed"]->boolValue(), false);
    // Nothing was edited before in this bundle, so a single recorded step would be enough to make
    // undo available.
    EXPECT_FALSE(context()->canUndo());
}

} // namespace
} // namespace vorlen
