#include "Design/Settings/SettingsRows.h"
#include "Design/Settings/SettingsToggles.h"
#include "Design/Settings/VPopup.h"
#include "Platform/Desktop/AutostartEntry.h"
#include "Settings/EditorPane.h"
#include "Settings/ExportPane.h"
#include "Settings/GeneralPane.h"
#include "Settings/SettingsFixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTemporaryDir>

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
    pickFromNextMenu(QStringLiteral("ProRes"));
    QTest::mouseClick(encoder->popup(), Qt::LeftButton);
    EXPECT_EQ(Prefs::value(Prefs::exportFormat), QStringLiteral("mov")) << "MP4 cannot carry ProRes";
    pickFromNextMenu(QStringLiteral("MP4"));
    QTest::mouseClick(format->popup(), Qt::LeftButton);
    EXPECT_EQ(Prefs::value(Prefs::exportEncoder), QStringLiteral("hevc"));
    pickFromNextMenu(QStringLiteral("GIF"));
    QTest::mouseClick(format->popup(), Qt::LeftButton);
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
    pickFromNextMenu(QStringLiteral("Off"));
    QTest::mouseClick(mode->popup(), Qt::LeftButton);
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

} // namespace
} // namespace vorlen
