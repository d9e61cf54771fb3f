#include "Settings/RecordingPane.h"

#include "Design/Settings/SettingsRows.h"
#include "Design/Settings/SettingsToggles.h"
#include "Design/Settings/VPopup.h"
#include "Settings/ExcludedWindowsList.h"
#include "Settings/SettingsFixture.h"

#include <QLocale>

#include <string>

namespace vorlen {
namespace {

using test::SettingsFixture;

class RecordingPaneTest : public SettingsFixture {
protected:
    RecordingPane& pane(SettingsHooks hooks = {})
    {
        SettingsWindow& window = open(QStringLiteral("recording"), std::move(hooks));
        auto* recording = qobject_cast<RecordingPane*>(window.paneView());
        EXPECT_NE(recording, nullptr);
        return *recording;
    }
    template <class Row> Row* row(const QString& title)
    {
        for (Row* candidate : controller().window()->paneView()->findChildren<Row*>()) {
            if (candidate->titleLabel()->text() == title) {
                return candidate;
            }
        }
        return nullptr;
    }
};

TEST_F(RecordingPaneTest, ChangingTheFrameRateWritesThePreferenceFile)
{
    pane();
    auto* frameRate = row<VPickerRow>(QStringLiteral("Capture Frame Rate"));
    ASSERT_NE(frameRate, nullptr);
    EXPECT_EQ(frameRate->popup()->currentTitle(), QStringLiteral("60 FPS")) << "the default";
    pickFromNextMenu(QStringLiteral("30 FPS"));
    QTest::mouseClick(frameRate->popup(), Qt::LeftButton);
    const std::optional<JSONValue> stored = storedInFile(QStringLiteral("recording.frameRate"));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->intValue(), 30);
    EXPECT_EQ(Prefs::value(Prefs::captureFrameRate), 30);
}

TEST_F(RecordingPaneTest, SwitchesDisableOnlyTheRowsThatDependOnThem)
{
    pane();
    auto* alignment = row<VToggle>(QStringLiteral("Window Alignment"));
    auto* snap = row<VRow>(QStringLiteral("Snap distance"));
    auto* hold = row<VToggle>(QStringLiteral("Hold key to record manual zoom sections"));
    auto* trigger = row<VPickerRow>(QStringLiteral("Trigger key"));
    auto* intensity = row<VRow>(QStringLiteral("Default intensity"));
    ASSERT_TRUE(alignment && snap && hold && trigger && intensity);
    EXPECT_TRUE(snap->isEnabled());
    EXPECT_FALSE(trigger->isEnabled()) << "manual zoom hold is off by default";

    QTest::mouseClick(alignment->settingSwitch(), Qt::LeftButton);
    EXPECT_FALSE(snap->isEnabled());
    EXPECT_EQ(storedInFile(QStringLiteral("recording.windowAlignment"))->boolValue(), false);

    QTest::mouseClick(hold->settingSwitch(), Qt::LeftButton);
    EXPECT_TRUE(trigger->isEnabled());
    EXPECT_TRUE(intensity->isEnabled());
}

struct FooterCase {
    const char* name;
    double snapDistance;
    const char* points;
};

class AlignmentFooterTest : public testing::TestWithParam<FooterCase> {};

TEST_P(AlignmentFooterTest, NamesTheDistanceRoundedHalfAwayFromZero)
{
    EXPECT_TRUE(RecordingPane::alignmentFooter(GetParam().snapDistance)
                    .startsWith(QStringLiteral("Snap when a window is within %1 points ").arg(GetParam().points)));
}

INSTANTIATE_TEST_SUITE_P(Rows, AlignmentFooterTest,
                         testing::Values(FooterCase{"half", 24.5, "25"}, FooterCase{"below", 24.4, "24"},
                                         FooterCase{"whole", 4, "4"}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(RecordingPaneLabels, TwoDecimalsInTheUsersLocale)
{
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(RecordingPane::intensityText(1.5), QStringLiteral("1,50x"));
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(RecordingPane::intensityText(1.05), QStringLiteral("1.05x"));
    EXPECT_EQ(RecordingPane::holdDelayText(0.3), QStringLiteral("0.30s"));
    QLocale::setDefault(previous);
}

struct WindowKeyCase {
    const char* name;
    const char* title;
    const char* key;
};

class ExcludedWindowKeyTest : public testing::TestWithParam<WindowKeyCase> {};

TEST_P(ExcludedWindowKeyTest, CommasBecomeSpacesAndEndsAreTrimmed)
{
    EXPECT_EQ(ExcludedWindowsModel::key(QString::fromUtf8(GetParam().title)), QString::fromUtf8(GetParam().key));
}

INSTANTIATE_TEST_SUITE_P(Rows, ExcludedWindowKeyTest,
                         testing::Values(WindowKeyCase{"comma", "Budget, Q3", "Budget  Q3"},
                                         WindowKeyCase{"trailingComma", " Notes,\n", "Notes"},
                                         WindowKeyCase{"plain", "Notes", "Notes"}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(SettingsFixture, ExcludedWindowsListOpenWindowsAndKeepsClosedChoices)
{
    ASSERT_TRUE(Prefs::set(Prefs::excludedWindows, QStringLiteral("Gone,,Budget  Q3,")).has_value());
    ExcludedWindowsModel model;
    EXPECT_EQ(model.excluded(), (QSet<QString>{QStringLiteral("Gone"), QStringLiteral("Budget  Q3")}));
    model.refresh({{QStringLiteral("Budget, Q3"), QStringLiteral("Sheets"), false, 800, 600},
                   {QStringLiteral("Budget, Q3"), QStringLiteral("Other"), false, 800, 600},
                   {QStringLiteral("Narrow"), QStringLiteral("Tool"), false, 40, 300},
                   {QStringLiteral("Settings"), QStringLiteral("Vorlen"), true, 800, 600},
                   {QStringLiteral("Terminal"), QStringLiteral("Terminal"), false, 800, 600},
                   {QStringLiteral("  "), QStringLiteral("Blank"), false, 800, 600}});
    const std::vector<ExcludedWindowsModel::Item> expected{
        {QStringLiteral("Budget  Q3"), QStringLiteral("Budget, Q3"), QStringLiteral("Sheets")},
        {QStringLiteral("Terminal"), QStringLiteral("Terminal"), QString()},
        {QStringLiteral("Gone"), QStringLiteral("Gone"), QStringLiteral("Not open")}};
    EXPECT_EQ(model.items(), expected);

    ASSERT_TRUE(model.toggle(model.items()[1], nullptr));
    EXPECT_EQ(storedInFile(QStringLiteral("recording.excludedWindows"))->stringValue(),
              QStringLiteral("Budget  Q3,Gone,Terminal"));
    ASSERT_TRUE(model.toggle(model.items()[2], nullptr));
    EXPECT_EQ(Prefs::value(Prefs::excludedWindows), QStringLiteral("Budget  Q3,Terminal"));
}

TEST_F(RecordingPaneTest, TheExcludedWindowsSectionSaysWhenWindowsCannotBeListed)
{
    SettingsHooks hooks;
    hooks.listWindows = [](QString* why) -> std::optional<std::vector<OpenWindow>> {
        *why = QStringLiteral("no X server answered.");
        return std::nullopt;
    };
    pane(std::move(hooks));
    settle();
    auto* list = controller().window()->findChild<ExcludedWindowsList*>();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->model().state(), ExcludedWindowsModel::State::failed);
    bool found = false;
    for (QLabel* label : list->findChildren<QLabel*>()) {
        found = found || label->text() == QStringLiteral("Couldn't list windows: no X server answered.");
    }
    EXPECT_TRUE(found);
}

} // namespace
} // namespace vorlen
