#include "Settings/RecordingPane.h"

#include "Design/Settings/SettingsPage.h"
#include "Design/Settings/SettingsRows.h"
#include "Design/Settings/SettingsToggles.h"
#include "Design/Settings/VPopup.h"
#include "Services/Recording/CaptureFilters.h"
#include "Services/Recording/CaptureSettings.h"
#include "Settings/ExcludedWindowsList.h"
#include "Settings/SettingsFixture.h"

#include <QLabel>
#include <QLocale>

#include <algorithm>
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
    QTest::mouseClick(frameRate->popup(), Qt::LeftButton);
    pickFromOpenMenu(QStringLiteral("30 FPS"));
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

// On Wayland no program may move another's windows: the alignment footer names no Arrange button there.
TEST_F(RecordingPaneTest, TheAlignmentFooterOffersArrangingOnlyWhereWindowsCanBeMoved)
{
    SettingsHooks hooks;
    hooks.arrangesWindows = [] { return false; };
    pane(std::move(hooks));
    QString footer;
    for (const VFooter* label : controller().window()->paneView()->findChildren<VFooter*>()) {
        if (label->text().startsWith(QStringLiteral("Snap when"))) {
            footer = label->text();
        }
    }
    EXPECT_EQ(footer, RecordingPane::alignmentFooter(Prefs::value(Prefs::snapDistance), false));
    EXPECT_FALSE(footer.contains(QStringLiteral("Arrange"))) << footer.toStdString();
    EXPECT_TRUE(footer.endsWith(QStringLiteral("Windows are arranged only on an X11 desktop: this one lets no program "
                                               "move another's windows.")))
        << footer.toStdString();
    EXPECT_TRUE(RecordingPane::alignmentFooter(24, true).endsWith(
        QStringLiteral("click Arrange Windows to drag windows into place with alignment guides.")));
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

// A key is the title as it is, quoted, and reads back as that title alone.
TEST_P(ExcludedWindowKeyTest, IsTheTitleQuotedAndReadsBackAsIt)
{
    const QString title = QString::fromUtf8(GetParam().title);
    const QString key = ExcludedWindowsModel::key(title);
    EXPECT_EQ(key, QString::fromUtf8(GetParam().key));
    const std::vector<CaptureFilters::ExclusionItem> items =
        CaptureFilters::exclusionItems(ExcludedWindowsModel::format({key, QStringLiteral("Other")}));
    EXPECT_EQ(items, (std::vector<CaptureFilters::ExclusionItem>{{title, true}, {QStringLiteral("Other"), false}}));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ExcludedWindowKeyTest,
    testing::Values(WindowKeyCase{"comma", "Budget, Q3", "\"Budget, Q3\""}, WindowKeyCase{"digits", "2024", "\"2024\""},
                    WindowKeyCase{"quotesAndBackslash", "say \"hi\" C:\\", "\"say \\\"hi\\\" C:\\\\\""},
                    WindowKeyCase{"plain", "Notes", "\"Notes\""}),
    [](const auto& row) { return std::string(row.param.name); });

// Keys stored before titles were quoted ("Budget  Q3" for "Budget, Q3") still tick their window; unticking removes
// them, ticking again stores the quoted title.
TEST_F(SettingsFixture, ExcludedWindowsListOpenWindowsAndKeepsClosedChoices)
{
    ASSERT_TRUE(Prefs::set(Prefs::excludedWindows, QStringLiteral("Gone,,Budget  Q3,\"Old, closed\"")).has_value());
    ExcludedWindowsModel model;
    EXPECT_EQ(model.excluded(),
              (QSet<QString>{QStringLiteral("Gone"), QStringLiteral("Budget  Q3"), QStringLiteral("\"Old, closed\"")}));
    model.refresh({{QStringLiteral("Budget, Q3"), QStringLiteral("Sheets"), false, 800, 600},
                   {QStringLiteral("Budget, Q3"), QStringLiteral("Other"), false, 800, 600},
                   {QStringLiteral("Narrow"), QStringLiteral("Tool"), false, 40, 300},
                   {QStringLiteral("Settings"), QStringLiteral("Vorlen"), true, 800, 600},
                   {QStringLiteral("Terminal"), QStringLiteral("Terminal"), false, 800, 600},
                   {QStringLiteral("  "), QStringLiteral("Blank"), false, 800, 600}});
    const std::vector<ExcludedWindowsModel::Item> expected{
        {QStringLiteral("\"Budget, Q3\""), QStringLiteral("Budget, Q3"), QStringLiteral("Sheets")},
        {QStringLiteral("\"Terminal\""), QStringLiteral("Terminal"), QString()},
        {QStringLiteral("\"Old, closed\""), QStringLiteral("Old, closed"), QStringLiteral("Not open")},
        {QStringLiteral("Gone"), QStringLiteral("Gone"), QStringLiteral("Not open")}};
    EXPECT_EQ(model.items(), expected);
    EXPECT_TRUE(model.isExcluded(model.items()[0]));
    EXPECT_FALSE(model.isExcluded(model.items()[1]));

    ASSERT_TRUE(model.toggle(model.items()[1], nullptr));
    EXPECT_EQ(storedInFile(QStringLiteral("recording.excludedWindows"))->stringValue(),
              QStringLiteral("\"Old, closed\",\"Terminal\",Budget  Q3,Gone"));
    ASSERT_TRUE(model.toggle(model.items()[3], nullptr));
    ASSERT_TRUE(model.toggle(model.items()[0], nullptr));
    EXPECT_EQ(Prefs::value(Prefs::excludedWindows), QStringLiteral("\"Old, closed\",\"Terminal\""));
    ASSERT_TRUE(model.toggle(model.items()[0], nullptr));
    EXPECT_EQ(Prefs::value(Prefs::excludedWindows), QStringLiteral("\"Budget, Q3\",\"Old, closed\",\"Terminal\""));
}

// Ticked in the pane, a window titled with a comma and one titled with digits are both left out of the next
// display recording, which reads the stored list as a take does.
TEST_F(RecordingPaneTest, TickedWindowsWithCommasOrDigitsInTheirTitlesAreLeftOutOfRecordings)
{
    SettingsHooks hooks;
    hooks.listWindows = [](QString*) -> std::optional<std::vector<OpenWindow>> {
        return std::vector<OpenWindow>{{QStringLiteral("Budget, Q3"), QStringLiteral("Sheets"), false, 800, 600},
                                       {QStringLiteral("2024"), QStringLiteral("Calendar"), false, 800, 600},
                                       {QStringLiteral("Notes"), QStringLiteral("Notes"), false, 800, 600}};
    };
    pane(std::move(hooks));
    settle();
    for (const char* title : {"Budget, Q3", "2024"}) {
        VCheckbox* found = nullptr;
        for (VCheckbox* box : controller().window()->findChildren<VCheckbox*>()) {
            if (box->isVisible() && box->accessibleControlName().startsWith(QString::fromUtf8(title))) {
                found = box;
            }
        }
        ASSERT_NE(found, nullptr) << title;
        QTest::mouseClick(found, Qt::LeftButton, Qt::NoModifier, QPoint(8, found->height() / 2));
        EXPECT_TRUE(found->isOn()) << title;
    }

    ShareableContent content;
    content.displays = {
        DisplayInfo{1, QStringLiteral("HDMI-1"), QRectF(0, 0, 1920, 1080), QRectF(0, 0, 1920, 1080), 1}};
    content.applications = {{300, QStringLiteral("app.sheets"), QStringLiteral("Sheets")}};
    for (const auto& [id, title] : std::vector<std::pair<std::uint32_t, const char*>>{
             {7, "Budget, Q3"}, {2024, "Notes"}, {8, "2024"}, {9, "Budget  Q3"}}) {
        WindowEntry window;
        window.id = id;
        window.ownerPID = 300;
        window.title = QString::fromUtf8(title);
        window.bounds = QRectF(100, 100, 800, 600);
        content.windows.push_back(window);
    }
    const ContentFilter filter = CaptureFilters::displayFilter(content.displays[0], content, false, true,
                                                               CaptureSettings::read().exclusions, 4242, {});
    EXPECT_EQ(filter.excludedWindows, (std::vector<std::uint32_t>{8, 7}));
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

// Where windows can be left out the excluded-windows section says what happens to them; where they cannot, the
// capture section and the excluded-windows section both say so instead of promising it.
class RecordingPaneWordingTest : public RecordingPaneTest, public testing::WithParamInterface<bool> {};

TEST_P(RecordingPaneWordingTest, PromisesLeavingWindowsOutOnlyWhereTheDesktopCan)
{
    const bool canLeaveOut = GetParam();
    const QString why = QStringLiteral("This X server lacks the Composite extension, so nothing can be left out.");
    SettingsHooks hooks;
    hooks.whyWindowsStay = [canLeaveOut, why]() -> std::optional<QString> {
        return canLeaveOut ? std::nullopt : std::optional<QString>(why);
    };
    pane(std::move(hooks));
    QStringList texts;
    for (QLabel* label : controller().window()->paneView()->findChildren<QLabel*>()) {
        texts << label->text();
    }
    EXPECT_EQ(texts.count(why), canLeaveOut ? 0 : 2);
    const bool promises = std::any_of(texts.begin(), texts.end(), [](const QString& text) {
        return text.startsWith(QStringLiteral("Excluded windows are skipped during screen"));
    });
    EXPECT_EQ(promises, canLeaveOut);
}

INSTANTIATE_TEST_SUITE_P(Desktops, RecordingPaneWordingTest, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "leavesOut" : "cannotLeaveOut");
                         });

} // namespace
} // namespace vorlen
