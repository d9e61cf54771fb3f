#include "Core/Settings/Prefs.h"
#include "Design/Settings/SettingsButtons.h"
#include "Design/Settings/SettingsRows.h"
#include "Design/Settings/SettingsToggles.h"
#include "Design/Settings/VPopup.h"
#include "Platform/Desktop/AutostartEntry.h"
#include "Services/Account/AccountConfig.h"
#include "Settings/EditorPane.h"
#include "Settings/ExportPane.h"
#include "Settings/GeneralPane.h"
#include "Settings/SettingsBindings.h"
#include "Settings/SettingsFixture.h"

#include <QClipboard>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPromise>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <string>

namespace vorlen {
namespace {

using test::SettingsFixture;

class PanesTest : public SettingsFixture {
protected:
    QWidget& pane(const QString& name, SettingsHooks hooks = {}) { return *open(name, std::move(hooks)).paneView(); }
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

TEST_F(PanesTest, LaunchAtLoginWritesAndRemovesTheAutostartEntry)
{
    SettingsAlerts::setSuppressedForTesting(false);
    SettingsHooks hooks;
    hooks.executablePath = QStringLiteral("/opt/vorlen/bin/vorlen");
    QTemporaryDir config;
    hooks.autostartConfigFolder = config.path();
    pane(QStringLiteral("general"), hooks);
    auto* login = row<VToggle>(QStringLiteral("Launch at Login"));
    ASSERT_NE(login, nullptr);
    const AutostartEntry entry(hooks.executablePath, config.path());
    ASSERT_TRUE(entry.filePath().startsWith(config.path()));
    QTest::mouseClick(login->settingSwitch(), Qt::LeftButton);
    EXPECT_TRUE(entry.isEnabled());
    EXPECT_TRUE(Prefs::value(Prefs::launchAtLogin));
    QTest::mouseClick(login->settingSwitch(), Qt::LeftButton);
    EXPECT_FALSE(entry.isEnabled());
    EXPECT_FALSE(Prefs::value(Prefs::launchAtLogin));
    SettingsAlerts::setSuppressedForTesting(true);
}

TEST_F(PanesTest, ExportFormatAndEncoderStayCompatible)
{
    pane(QStringLiteral("export"));
    auto* format = row<VPickerRow>(QStringLiteral("Format"));
    auto* encoder = row<VPickerRow>(QStringLiteral("Encoder"));
    ASSERT_TRUE(format && encoder);
    QTest::mouseClick(encoder->popup(), Qt::LeftButton);
    pickFromOpenMenu(QStringLiteral("ProRes"));
    EXPECT_EQ(Prefs::value(Prefs::exportFormat), QStringLiteral("mov")) << "MP4 cannot carry ProRes";
    QTest::mouseClick(format->popup(), Qt::LeftButton);
    pickFromOpenMenu(QStringLiteral("MP4"));
    EXPECT_EQ(Prefs::value(Prefs::exportEncoder), QStringLiteral("hevc"));
    QTest::mouseClick(format->popup(), Qt::LeftButton);
    pickFromOpenMenu(QStringLiteral("GIF"));
    EXPECT_FALSE(encoder->isEnabled());
    EXPECT_EQ(Prefs::value(Prefs::exportEncoder), QStringLiteral("hevc")) << "kept for the next video format";
}

TEST_F(PanesTest, ResettingNewProjectDefaultsRemovesExactlyThoseKeys)
{
    ASSERT_TRUE(Prefs::set(Prefs::rememberLook, false).has_value());
    ASSERT_TRUE(Prefs::set(Prefs::newProjectMedia, QStringLiteral("reference")).has_value());
    ASSERT_TRUE(PrefsStore::standard().set(QStringLiteral("project.defaults.look"), QStringLiteral("{}")).has_value());
    ASSERT_TRUE(PrefsStore::standard().set(QStringLiteral("my.project.defaults.x"), true).has_value());
    ASSERT_TRUE(Prefs::set(Prefs::workspacePath, QStringLiteral("~/Elsewhere")).has_value());
    pane(QStringLiteral("editor"));
    auto* reset = row<VButtonRow>(QStringLiteral("Reset New Project Defaults"));
    ASSERT_NE(reset, nullptr);
    QTest::mouseClick(reset->button(), Qt::LeftButton);
    EXPECT_FALSE(storedInFile(Prefs::rememberLook.key).has_value());
    EXPECT_FALSE(storedInFile(Prefs::newProjectMedia.key).has_value());
    EXPECT_FALSE(storedInFile(QStringLiteral("project.defaults.look")).has_value());
    EXPECT_TRUE(storedInFile(QStringLiteral("my.project.defaults.x")).has_value());
    EXPECT_EQ(Prefs::value(Prefs::workspacePath), QStringLiteral("~/Elsewhere"));
    EXPECT_EQ(SettingsAlerts::lastForTesting().message, QStringLiteral("New project defaults were reset"));
}

TEST_F(PanesTest, ClickingAnAgentEntryPointCopiesTheCommand)
{
    SettingsHooks hooks;
    hooks.executablePath = QStringLiteral("/usr/bin/vorlen");
    pane(QStringLiteral("editor"), hooks);
    QLabel* entry = nullptr;
    for (QLabel* label : controller().window()->paneView()->findChildren<QLabel*>()) {
        if (label->text() == QStringLiteral("/usr/bin/vorlen project list --json")) {
            entry = label;
        }
    }
    ASSERT_NE(entry, nullptr);
    QTest::mouseClick(entry, Qt::LeftButton);
    settle();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("/usr/bin/vorlen project list --json"));
    bool footer = false;
    for (QLabel* label : controller().window()->paneView()->findChildren<QLabel*>()) {
        footer = footer || label->text() == QStringLiteral("Copied: project list --json");
    }
    EXPECT_TRUE(footer);
}

TEST_F(PanesTest, AudioEnhancementStartsAtNoiseReductionAndStoresTheChoice)
{
    pane(QStringLiteral("audio"));
    auto* mode = row<VPickerRow>(QStringLiteral("Audio enhancement"));
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->popup()->currentTitle(), QStringLiteral("Always Noise Reduction"));
    QTest::mouseClick(mode->popup(), Qt::LeftButton);
    pickFromOpenMenu(QStringLiteral("Off"));
    EXPECT_EQ(storedInFile(QStringLiteral("audio.enhancement"))->stringValue(), QStringLiteral("off"));
}

TEST_F(PanesTest, TurningSavingOffDisablesFormatAndFolderButKeepsThem)
{
    ASSERT_TRUE(Prefs::set(Prefs::screenshotFormat, QStringLiteral("jpeg")).has_value());
    pane(QStringLiteral("screenshots"));
    auto* save = row<VToggle>(QStringLiteral("Save to file"));
    auto* format = row<VPickerRow>(QStringLiteral("Format"));
    ASSERT_TRUE(save && format);
    QTest::mouseClick(save->settingSwitch(), Qt::LeftButton);
    EXPECT_FALSE(format->isEnabledTo(controller().window()));
    EXPECT_EQ(format->popup()->currentTitle(), QStringLiteral("JPEG"));
    EXPECT_EQ(Prefs::value(Prefs::screenshotFormat), QStringLiteral("jpeg"));
    EXPECT_FALSE(Prefs::value(Prefs::screenshotSaveToFile));
}

struct PaneTrayCase {
    const char* name;
    const char* pane;
    bool hasTray;
    const char* toggle; // the switch's title, shown only with a tray
    const char* key;    // the preference it writes, as stored files name it
    const char* note;   // the line shown instead without a tray
};

class PanesTrayTest : public PanesTest, public testing::WithParamInterface<PaneTrayCase> {};

TEST_P(PanesTrayTest, ATrayOptionIsASwitchOnlyWhereTheDesktopShowsATray)
{
    SettingsHooks hooks;
    const bool hasTray = GetParam().hasTray;
    hooks.isSystemTrayAvailable = [hasTray] { return hasTray; };
    QWidget& shown = pane(QString::fromUtf8(GetParam().pane), hooks);
    auto* toggle = row<VToggle>(QString::fromUtf8(GetParam().toggle));
    bool hasNote = false;
    for (QLabel* label : shown.findChildren<QLabel*>()) {
        hasNote = hasNote || label->text() == QString::fromUtf8(GetParam().note);
    }
    EXPECT_EQ(toggle != nullptr, hasTray);
    EXPECT_EQ(hasNote, !hasTray);
    if (toggle != nullptr) {
        const bool before = toggle->settingSwitch()->isOn();
        QTest::mouseClick(toggle->settingSwitch(), Qt::LeftButton);
        EXPECT_EQ(storedInFile(QString::fromUtf8(GetParam().key)), std::optional<JSONValue>(JSONValue(!before)))
            << "the stored key is the one files already hold";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PanesTrayTest,
    testing::Values(PaneTrayCase{"recordingWithTray", "recording", true, "Show Recording Status in System Tray",
                                 "recording.statusInMenuBar", ""},
                    PaneTrayCase{"recordingWithoutTray", "recording", false, "Show Recording Status in System Tray",
                                 "recording.statusInMenuBar",
                                 "This desktop shows no tray icons, so the recording timer has nowhere to show."},
                    PaneTrayCase{"generalWithTray", "general", true, "Show in system tray", "general.showInMenuBar",
                                 ""},
                    PaneTrayCase{"generalWithoutTray", "general", false, "Show in system tray", "general.showInMenuBar",
                                 "This desktop shows no tray icons, so Vorlen has no tray icon to show or hide here."}),
    [](const auto& row) { return std::string(row.param.name); });

// Hidden recording controls need a tray or a Stop Recording hot key; without either the pane says why they stay.
TEST_F(PanesTest, HidingTheControlsSaysWhyTheyStayWhenNothingElseStopsATake)
{
    const QString note = QStringLiteral(
        "The recording controls stay shown: this desktop shows no tray icons and Stop Recording has no hot key, so "
        "nothing else could stop a recording. Set one under Keyboard to hide them.");
    struct Case {
        bool hasTray;
        bool hasStopHotKey;
        bool showsNote;
    };
    for (const Case& item : {Case{true, false, false}, Case{false, true, false}, Case{false, false, true}}) {
        SCOPED_TRACE(testing::Message() << "tray " << item.hasTray << ", hot key " << item.hasStopHotKey);
        controller_.reset();
        SettingsHooks hooks;
        hooks.isSystemTrayAvailable = [item] { return item.hasTray; };
        hooks.hasStopHotKey = [item] { return item.hasStopHotKey; };
        QWidget& shown = pane(QStringLiteral("recording"), hooks);
        EXPECT_NE(row<VToggle>(QStringLiteral("Hide recording controls while recording")), nullptr);
        bool hasNote = false;
        for (QLabel* label : shown.findChildren<QLabel*>()) {
            hasNote = hasNote || label->text() == note;
        }
        EXPECT_EQ(hasNote, item.showsNote);
    }
}

// Every pane, drawn with every group open, in words of this desktop: no menu bar, Dock, Finder or Mac.
TEST_F(PanesTest, NoPaneNamesTheOtherPlatform)
{
    const QRegularExpression foreign(QStringLiteral(
        R"(\b(Mac|macOS|Dock|Finder|Menu Bar|menu bar|Homebrew|brew|System Settings|System Preferences|Terminal|Low Power Mode|Applications folder)\b)"));
    SettingsHooks hooks;
    hooks.isSystemTrayAvailable = [] { return true; };
    SettingsWindow& window = open(QString(), hooks);
    for (const SettingsPane pane : SettingsPanes::allCases()) {
        controller().navigation().setPane(pane);
        settle();
        setSettingsExpandAll(*window.paneView(), true);
        QStringList texts;
        for (QLabel* label : window.paneView()->findChildren<QLabel*>()) {
            texts << label->text();
        }
        for (QAbstractButton* button : window.paneView()->findChildren<QAbstractButton*>()) {
            texts << button->text();
        }
        for (const QString& text : texts) {
            EXPECT_FALSE(foreign.match(text).hasMatch())
                << SettingsPanes::rawValue(pane).toStdString() << ": " << text.toStdString();
        }
    }
}

// A build without an account backend neither asks for an account nor names the product a backend would be, and the
// camera's recording format is named as it is.
TEST_F(PanesTest, TheTextsSayWhatThisBuildDoes)
{
    ASSERT_FALSE(AccountConfig::current().isConfigured()) << "the test environment names an account backend";
    SettingsWindow& window = open(QString());
    QStringList all;
    for (const SettingsPane pane : SettingsPanes::allCases()) {
        controller().navigation().setPane(pane);
        settle();
        setSettingsExpandAll(*window.paneView(), true);
        for (QLabel* label : window.paneView()->findChildren<QLabel*>()) {
            all << label->text();
        }
    }
    for (const QString& text : all) {
        EXPECT_FALSE(text.contains(QStringLiteral("needs an account"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("signed in it keeps"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("Supabase"), Qt::CaseInsensitive)) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("HEVC, 4:2:0"))) << text.toStdString();
    }
    EXPECT_TRUE(all.contains(QStringLiteral("Vorlen keeps no usage stats. No third-party analytics, ads or crash "
                                            "reporting.")));
    EXPECT_TRUE(all.filter(QStringLiteral("(H.264, 4:2:0)")).size() == 1);
}

// "Show in Files" where nothing can show a folder (no file manager on the bus, xdg-open fails) says so.
TEST_F(PanesTest, ShowInFilesWhereNothingCanShowTheWorkspaceSaysSo)
{
    QTemporaryDir place;
    ASSERT_TRUE(place.isValid());
    const QString workspace = place.filePath(QStringLiteral("Workspace"));
    ASSERT_TRUE(Prefs::set(Prefs::workspacePath, workspace).has_value());
    QFile opener(place.filePath(QStringLiteral("xdg-open")));
    ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
    opener.write("#!/bin/sh\necho 'xdg-open: no method available for opening' >&2\nexit 3\n");
    opener.close();
    opener.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(place.path()) + ':' + path);

    pane(QStringLiteral("editor"));
    VButton* reveal = nullptr;
    for (VButton* button : controller().window()->paneView()->findChildren<VButton*>()) {
        if (button->text() == QStringLiteral("Show in Files")) {
            reveal = button;
        }
    }
    ASSERT_NE(reveal, nullptr);
    QTest::mouseClick(reveal, Qt::LeftButton);
    QDeadlineTimer deadline(10000);
    while (SettingsAlerts::lastForTesting().message != QStringLiteral("Couldn't show the workspace folder") &&
           !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    qputenv("PATH", path);
    EXPECT_EQ(SettingsAlerts::lastForTesting().message, QStringLiteral("Couldn't show the workspace folder"));
    EXPECT_TRUE(QFileInfo(workspace).isDir());
}

// Installing the command waits for an administrator prompt: the pane shows the work while the window stays
// usable, then says how it went.
TEST_F(PanesTest, InstallingTheCommandShowsProgressWithoutHoldingTheWindow)
{
    QPromise<CommandLineReport> answer;
    int started = 0;
    SettingsHooks hooks;
    hooks.executablePath = QStringLiteral("/usr/bin/vorlen");
    hooks.installCommandLine = [&] {
        ++started;
        return answer.future();
    };
    pane(QStringLiteral("editor"), hooks);
    const auto button = [this](const QString& text) -> VButton* {
        for (VButton* candidate : controller().window()->paneView()->findChildren<VButton*>()) {
            if (candidate->text() == text) {
                return candidate;
            }
        }
        return nullptr;
    };
    VButton* install = button(QStringLiteral("Install Command\u2026"));
    ASSERT_NE(install, nullptr);
    answer.start();
    QTest::mouseClick(install, Qt::LeftButton);
    settle();
    // Back from the click before the answer, showing the work; a second click cannot start another.
    EXPECT_EQ(started, 1);
    VButton* working = button(QStringLiteral("Installing\u2026"));
    ASSERT_NE(working, nullptr);
    EXPECT_FALSE(working->isEnabled());
    QTest::mouseClick(working, Qt::LeftButton);
    EXPECT_EQ(started, 1);

    answer.addResult(CommandLineReport{true, QStringLiteral("Command line tool installed"), QStringLiteral("Try")});
    answer.finish();
    QDeadlineTimer deadline(5000);
    while (SettingsAlerts::lastForTesting().message != QStringLiteral("Command line tool installed") &&
           !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    EXPECT_EQ(SettingsAlerts::lastForTesting().message, QStringLiteral("Command line tool installed"));
    settle();
    VButton* again = button(QStringLiteral("Install Command\u2026"));
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->isEnabled());
}

} // namespace
} // namespace vorlen
