#include "Settings/HyperFramesPane.h"

#include "Design/AccessibleControl.h"
#include "Design/Settings/SettingsButtons.h"
#include "Design/Settings/SettingsRows.h"
#include "Design/Settings/SettingsToggles.h"
#include "Services/Templates/FakeTemplateTools.h"
#include "Settings/LinkCatcher.h"
#include "Settings/SettingsFixture.h"

#include <QAccessible>
#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QUrl>

#include <string>

namespace vorlen {

namespace {

using test::FakeTemplateTools;
using test::LinkCatcher;
using test::SettingsFixture;

constexpr int kEngineCard = 0;
constexpr int kBrowserCard = 1;
constexpr int kFFmpegCard = 2;

class HyperFramesPaneTest : public SettingsFixture {
protected:
    HyperFramesPaneTest()
    {
        installDesignAccessibility();
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &links_, "open");
    }
    ~HyperFramesPaneTest() override { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }

    // Opens Settings on the Editor pane and follows its link to the template tools, as a person does.
    HyperFramesPane& openFromEditor(std::optional<HFEnvironment> environment)
    {
        SettingsHooks hooks;
        hooks.templateTools = std::move(environment);
        SettingsWindow& window = open(QStringLiteral("editor"), std::move(hooks));
        VButtonRow* link = nullptr;
        for (VButtonRow* row : window.paneView()->findChildren<VButtonRow*>()) {
            if (row->titleLabel()->text() == QStringLiteral("Template renderer tools")) {
                link = row;
            }
        }
        EXPECT_NE(link, nullptr);
        if (link != nullptr) {
            EXPECT_EQ(link->button()->text(), QStringLiteral("Check Tools\u2026"));
            QTest::mouseClick(link->button(), Qt::LeftButton);
        }
        settle();
        EXPECT_EQ(controller().navigation().pane(), SettingsPane::hyperframes);
        EXPECT_EQ(window.header()->text(), QStringLiteral("HyperFrames"));
        auto* pane = qobject_cast<HyperFramesPane*>(window.paneView());
        EXPECT_NE(pane, nullptr);
        return *pane;
    }
    static bool waitForResults(HyperFramesPane& pane)
    {
        return QTest::qWaitFor([&pane] { return !pane.model().checking(); }, 30000);
    }
    // What a person sees while a run is under way: every button but the checkbox greyed out.
    static void expectRunning(HyperFramesPane& pane)
    {
        EXPECT_FALSE(pane.checkAgainButton()->isEnabled());
        for (int index = 0; index < 3; ++index) {
            EXPECT_FALSE(pane.cardButton(index)->isEnabled()) << index;
        }
        EXPECT_TRUE(pane.progressLine()->isVisible());
        EXPECT_TRUE(pane.prerender()->isEnabled());
    }
    static void expectIdle(HyperFramesPane& pane)
    {
        EXPECT_TRUE(pane.checkAgainButton()->isEnabled());
        for (int index = 0; index < 3; ++index) {
            EXPECT_TRUE(pane.cardButton(index)->isEnabled()) << index;
        }
        EXPECT_FALSE(pane.progressLine()->isVisible());
    }

    FakeTemplateTools tools_;
    LinkCatcher links_;
};

TEST_F(HyperFramesPaneTest, ReachedFromTheEditorPaneAndReadyWithEveryTool)
{
    tools_.installAll();
    // A node that takes its time, so the first run is still under way when the pane is looked at.
    tools_.tool(QStringLiteral("node"), "sleep 1; echo v20.11.1");
    HyperFramesPane& pane = openFromEditor(tools_.environment());
    EXPECT_EQ(pane.statusText()->text(), QStringLiteral("Checking HyperFrames\u2026"));
    EXPECT_EQ(pane.cardDetail(kEngineCard)->text(), QStringLiteral("Checking\u2026"));
    EXPECT_EQ(pane.cardButton(kEngineCard)->text(), QStringLiteral("Install\u2026"));
    expectRunning(pane);

    ASSERT_TRUE(waitForResults(pane));
    EXPECT_EQ(pane.statusText()->text(), QStringLiteral("HyperFrames is ready"));
    EXPECT_EQ(pane.cardDetail(kEngineCard)->text(),
              QStringLiteral("HyperFrames ready using Node.js v20.11.1 (%1/node) via npx.").arg(tools_.bin()));
    EXPECT_EQ(pane.cardDetail(kBrowserCard)->text(),
              QStringLiteral("Chromium is installed and renders HTML motion graphics headlessly."));
    EXPECT_EQ(pane.cardDetail(kFFmpegCard)->text(),
              QStringLiteral("Video encoding and output inspection are available (FFmpeg 7.1)."));
    EXPECT_EQ(pane.cardButton(kEngineCard)->text(), QStringLiteral("Reinstall"));
    EXPECT_EQ(pane.cardButton(kBrowserCard)->text(), QStringLiteral("Reinstall"));
    EXPECT_EQ(pane.cardButton(kFFmpegCard)->text(), QStringLiteral("Check Again"));
    for (int index = 0; index < 3; ++index) {
        EXPECT_FALSE(pane.cardHint(index)->isVisible()) << "nothing to install";
    }
    // At the window's smallest, a relabelled button still shows its whole label.
    controller().window()->resize(controller().window()->minimumSize());
    settle();
    for (int index = 0; index < 3; ++index) {
        EXPECT_GE(pane.cardButton(index)->width(), pane.cardButton(index)->sizeHint().width()) << index;
    }
    expectIdle(pane);

    // "Reinstall" still sends the person to the download page.
    QTest::mouseClick(pane.cardButton(kEngineCard), Qt::LeftButton);
    QTest::mouseClick(pane.cardButton(kBrowserCard), Qt::LeftButton);
    EXPECT_EQ(links_.opened,
              QList<QUrl>({QUrl(HyperFramesPane::kNodeDownloadURL), QUrl(HyperFramesPane::kChromeDownloadURL)}));

    // FFmpeg's "Check Again" runs the checks again; the last results stay on screen meanwhile.
    QTest::mouseClick(pane.cardButton(kFFmpegCard), Qt::LeftButton);
    EXPECT_TRUE(pane.model().checking());
    EXPECT_EQ(pane.statusText()->text(), QStringLiteral("HyperFrames is ready"));
    EXPECT_EQ(pane.cardButton(kFFmpegCard)->text(), QStringLiteral("Check Again"));
    expectRunning(pane);
    ASSERT_TRUE(waitForResults(pane));
    expectIdle(pane);
    EXPECT_EQ(links_.opened.size(), 2) << "Check Again opened nothing";
}

struct HFMissingCase {
    const char* name;
    const char* toolRemoved; // removed from the full set
    const char* nodeVersion; // what node prints
    int failingCard;
    const char* detail; // %1 stands for the fake bin folder
    const char* hint;
    const char* page;
};

class HyperFramesMissingTest : public HyperFramesPaneTest, public testing::WithParamInterface<HFMissingCase> {};

TEST_P(HyperFramesMissingTest, ShowsWhatIsMissingAndWhereToGetIt)
{
    tools_.installAll();
    tools_.node(GetParam().nodeVersion);
    if (*GetParam().toolRemoved != '\0') {
        ASSERT_TRUE(QFile::remove(tools_.bin() + QLatin1Char('/') + QLatin1String(GetParam().toolRemoved)));
    }
    HyperFramesPane& pane = openFromEditor(tools_.environment());
    ASSERT_TRUE(waitForResults(pane));
    EXPECT_EQ(pane.statusText()->text(), QStringLiteral("HyperFrames needs setup"));
    const int failing = GetParam().failingCard;
    for (int index = 0; index < 3; ++index) {
        const QString expected = index == failing       ? QStringLiteral("Install\u2026")
                                 : index == kFFmpegCard ? QStringLiteral("Check Again")
                                                        : QStringLiteral("Reinstall");
        EXPECT_EQ(pane.cardButton(index)->text(), expected) << index;
        EXPECT_EQ(pane.cardHint(index)->isVisible(), index == failing) << index;
    }
    EXPECT_EQ(pane.cardDetail(failing)->text(), QString::fromUtf8(GetParam().detail).replace("%1", tools_.bin()));
    EXPECT_EQ(pane.cardHint(failing)->text(), QString::fromUtf8(GetParam().hint));

    QTest::mouseClick(pane.cardButton(failing), Qt::LeftButton);
    EXPECT_EQ(links_.opened, QList<QUrl>({QUrl(QString::fromUtf8(GetParam().page))}));
    EXPECT_FALSE(pane.model().checking()) << "Install\u2026 only opens the page";
}

INSTANTIATE_TEST_SUITE_P(
    Rows, HyperFramesMissingTest,
    testing::Values(
        HFMissingCase{"onlyFFmpegMissing", "ffmpeg", "v20.11.1", kFFmpegCard,
                      "FFmpeg wasn't found. Install it, for example with \u201Csudo apt install ffmpeg\u201D.",
                      "sudo apt install ffmpeg", "https://ffmpeg.org/download.html"},
        HFMissingCase{"nodeTooOld", "", "v16.20.2", kEngineCard,
                      "Node.js v16.20.2 at %1/node is too old \u2014 HyperFrames needs Node.js 18 or later.",
                      "Debian 12, Ubuntu 24.04 and later: sudo apt install nodejs npm",
                      "https://nodejs.org/en/download"},
        HFMissingCase{"noBrowser", "chromium", "v20.11.1", kBrowserCard,
                      "Install Google Chrome or Chromium to render HTML motion graphics.",
                      "Debian: sudo apt install chromium \u2014 Ubuntu: sudo snap install chromium",
                      "https://www.google.com/chrome/"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(HyperFramesPaneTest, ThePrerenderBoxWritesItsPreferenceEvenDuringARun)
{
    tools_.installAll();
    tools_.tool(QStringLiteral("node"), "sleep 1; echo v20.11.1");
    HyperFramesPane& pane = openFromEditor(tools_.environment());
    ASSERT_TRUE(pane.model().checking());
    EXPECT_TRUE(pane.prerender()->isOn()) << "on while nothing is stored";
    QTest::mouseClick(pane.prerender(), Qt::LeftButton);
    const std::optional<JSONValue> stored = storedInFile(QStringLiteral("settings.hyperframes.prerender"));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(*stored, JSONValue(false));
    ASSERT_TRUE(waitForResults(pane));
}

TEST_F(HyperFramesPaneTest, ControlsCarryNamesForAssistiveTechnologies)
{
    tools_.installAll();
    QFile::remove(tools_.bin() + QStringLiteral("/chromium"));
    HyperFramesPane& pane = openFromEditor(tools_.environment());
    ASSERT_TRUE(waitForResults(pane));
    const auto text = [](QWidget* widget, QAccessible::Text kind) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        return accessible != nullptr ? accessible->text(kind) : QString();
    };
    EXPECT_EQ(text(pane.checkAgainButton(), QAccessible::Name), QStringLiteral("Check Again"));
    EXPECT_EQ(text(pane.prerender(), QAccessible::Name), QStringLiteral("Pre-render built-in templates while idle"));
    QStringList descriptions;
    for (int index = 0; index < 3; ++index) {
        EXPECT_FALSE(text(pane.cardButton(index), QAccessible::Name).isEmpty());
        descriptions << text(pane.cardButton(index), QAccessible::Description);
    }
    EXPECT_EQ(descriptions.removeDuplicates(), 0)
        << "the three buttons are told apart: " << descriptions.join(" | ").toStdString();
    EXPECT_EQ(text(pane.card(kBrowserCard), QAccessible::Name), QStringLiteral("Render browser"));
    // The marks say the state that their colour shows.
    QStringList marks;
    for (int index = 0; index < 3; ++index) {
        for (QWidget* child : pane.card(index)->findChildren<QWidget*>()) {
            if (child->accessibleName() == QStringLiteral("Found") ||
                child->accessibleName() == QStringLiteral("Missing")) {
                marks << child->accessibleName();
            }
        }
    }
    EXPECT_EQ(marks, QStringList({QStringLiteral("Found"), QStringLiteral("Missing"), QStringLiteral("Found")}));
}

// On this machine, with its own PATH: the pane says what the checks find, tool by tool.
TEST_F(HyperFramesPaneTest, ReportsThisMachineAsTheChecksFindIt)
{
    HyperFramesPane& pane = openFromEditor(std::nullopt);
    ASSERT_TRUE(waitForResults(pane));
    const HFEnvironment here = HFEnvironment::current();
    const HFCheck engine = HyperFramesModel::checkNode(here);
    const HFCheck browser = HyperFramesModel::checkBrowser(here);
    const HFCheck ffmpeg = HyperFramesModel::checkFFmpeg(here);
    EXPECT_EQ(pane.cardDetail(kEngineCard)->text(), engine.detail);
    EXPECT_EQ(pane.cardDetail(kBrowserCard)->text(), browser.detail);
    EXPECT_EQ(pane.cardDetail(kFFmpegCard)->text(), ffmpeg.detail);
    EXPECT_EQ(pane.statusText()->text(), engine.ok && browser.ok && ffmpeg.ok
                                             ? QStringLiteral("HyperFrames is ready")
                                             : QStringLiteral("HyperFrames needs setup"));
    // This machine's ffmpeg, if any, is the one on its PATH.
    if (const std::optional<QString> found = HyperFramesModel::find(QStringLiteral("ffmpeg"), here)) {
        const std::optional<QString> line = HyperFramesModel::firstLine(*found, {QStringLiteral("-version")});
        ASSERT_TRUE(line.has_value());
        EXPECT_TRUE(pane.cardDetail(kFFmpegCard)->text().contains(line->split(QLatin1Char(' ')).value(2)));
    }
}

} // namespace
} // namespace vorlen
