#include "Settings/ShortcutPreset.h"

#include "Core/Input/ShortcutStore.h"
#include "Core/ScopedPrefsFile.h"
#include "Core/Settings/PrefsStore.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <string>

namespace vorlen {
namespace {

using E = EditorCommand;

std::string comboText(const std::optional<KeyCombo>& combo)
{
    return combo ? combo->storage().toStdString() : std::string("<none>");
}

struct PresetComboCase {
    const char* name;
    ShortcutPreset::Case preset;
    EditorCommand::Case command;
    const char* expected; // storage text, or "<none>"
};

class ShortcutPresetComboTest : public testing::TestWithParam<PresetComboCase> {};

TEST_P(ShortcutPresetComboTest, LaysItsOverridesOverTheDefaults)
{
    EXPECT_EQ(comboText(ShortcutPreset(GetParam().preset).combo(GetParam().command)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ShortcutPresetComboTest,
    testing::Values(PresetComboCase{"premiereUnbindsStartEnd", ShortcutPreset::premiere, E::startEndMarker, "<none>"},
                    PresetComboCase{"defaultStartEnd", ShortcutPreset::vorlen, E::startEndMarker, "shift+m"},
                    PresetComboCase{"finalCutKeepsZoomIn", ShortcutPreset::finalCut, E::zoomIn, "cmd+="},
                    // No default and no override.
                    PresetComboCase{"finalCutTrimProject", ShortcutPreset::finalCut, E::trimProject, "<none>"},
                    PresetComboCase{"premiereBackslash", ShortcutPreset::premiere, E::fitToView, "\\"},
                    PresetComboCase{"resolveSplit", ShortcutPreset::resolve, E::split, "cmd+\\"},
                    PresetComboCase{"compactSplit", ShortcutPreset::compact, E::split, "s"}),
    [](const auto& row) { return std::string(row.param.name); });

class ShortcutPresetApplyTest : public testing::Test {
protected:
    static std::optional<QString> stored(const QString& key)
    {
        const std::optional<JSONValue> value = PrefsStore::standard().object(key);
        return value ? value->stringValue() : std::nullopt;
    }
    ScopedPrefsFile prefs_;
};

TEST_F(ShortcutPresetApplyTest, CompactWritesEveryEditorShortcutAndAnnouncesOnce)
{
    ASSERT_TRUE(PrefsStore::standard().set(QStringLiteral("shortcut.global.pickerArea"), QStringLiteral("cmd+1")));
    QSignalSpy changes(&ShortcutStore::notifier(), &ShortcutNotifier::didChange);
    ASSERT_TRUE(ShortcutPreset(ShortcutPreset::compact).apply().has_value());
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(stored(QStringLiteral("shortcut.split")), QStringLiteral("s"));
    EXPECT_EQ(stored(QStringLiteral("shortcut.zoomIn")), QString());
    EXPECT_EQ(stored(QStringLiteral("shortcut.zoomTimelineIn")), QStringLiteral("cmd+="));
    EXPECT_EQ(stored(QStringLiteral("shortcut.trimProject")), QString());
    EXPECT_EQ(stored(QStringLiteral("shortcut.playPause")), QStringLiteral("space"));
    EXPECT_EQ(stored(QStringLiteral("settings.shortcutPreset")), QStringLiteral("compact"));
    EXPECT_EQ(stored(QStringLiteral("shortcut.global.pickerArea")), QStringLiteral("cmd+1")) << "hot keys untouched";
    EXPECT_EQ(ShortcutPreset::current(), ShortcutPreset::compact);
    EXPECT_TRUE(ShortcutPreset(ShortcutPreset::compact).isPristine());
}

TEST_F(ShortcutPresetApplyTest, TheDefaultPresetRemovesEveryEditorShortcut)
{
    ASSERT_TRUE(ShortcutPreset(ShortcutPreset::premiere).apply().has_value());
    ASSERT_TRUE(ShortcutPreset(ShortcutPreset::vorlen).apply().has_value());
    for (const EditorCommand command : EditorCommand::allCases()) {
        EXPECT_FALSE(PrefsStore::standard().object(QStringLiteral("shortcut.") + command.rawValue()).has_value())
            << command.rawValue().toStdString();
    }
    EXPECT_EQ(comboText(ShortcutStore::combo(E::split)), "cmd+b");
    EXPECT_TRUE(ShortcutPreset(ShortcutPreset::vorlen).isPristine());
}

TEST_F(ShortcutPresetApplyTest, PristineComparesCombinationsNotTexts)
{
    EXPECT_TRUE(ShortcutPreset(ShortcutPreset::vorlen).isPristine()) << "nothing stored is the default set";
    EXPECT_FALSE(ShortcutPreset(ShortcutPreset::finalCut).isPristine()) << "its timeline zooms are unbound";
    ASSERT_TRUE(ShortcutPreset(ShortcutPreset::resolve).apply().has_value());
    ASSERT_TRUE(PrefsStore::standard().set(QStringLiteral("shortcut.export"), QStringLiteral("cmd+shift+e")));
    EXPECT_TRUE(ShortcutPreset(ShortcutPreset::resolve).isPristine()) << "the same keys in another order";
    ASSERT_TRUE(PrefsStore::standard().set(QStringLiteral("shortcut.export"), QStringLiteral("cmd+e")));
    EXPECT_FALSE(ShortcutPreset(ShortcutPreset::resolve).isPristine());
}

TEST_F(ShortcutPresetApplyTest, AnUnknownStoredPresetReadsAsTheDefault)
{
    for (const QString& text : {QStringLiteral("Premiere"), QString()}) {
        ASSERT_TRUE(PrefsStore::standard().set(QStringLiteral("settings.shortcutPreset"), text));
        EXPECT_EQ(ShortcutPreset::current(), ShortcutPreset::vorlen) << text.toStdString();
    }
}

} // namespace
} // namespace vorlen
