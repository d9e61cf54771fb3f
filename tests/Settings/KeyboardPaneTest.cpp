#include "Settings/KeyboardPane.h"

#include "Core/Input/ShortcutStore.h"
#include "Design/Settings/SettingsButtons.h"
#include "Design/Settings/VPopup.h"
#include "Settings/SettingsFixture.h"
#include "Settings/ShortcutPreset.h"
#include "Settings/ShortcutRecorderField.h"

#include <QLabel>
#include <QTemporaryDir>

#include <string>
#include <vector>

namespace vorlen {
namespace {

using test::SettingsFixture;

class KeyboardPaneTest : public SettingsFixture {
protected:
    KeyboardPane& pane(const QString& name = QStringLiteral("keyboard"), SettingsHooks hooks = {})
    {
        SettingsWindow& window = open(name, std::move(hooks));
        auto* keyboard = qobject_cast<KeyboardPane*>(window.paneView());
        EXPECT_NE(keyboard, nullptr);
        return *keyboard;
    }
    // The recorder field of the row of `storeID` ("split", "global.pickerArea").
    ShortcutRecorderField* field(const QString& storeID)
    {
        settle();
        QWidget* row = controller().window()->findChild<QWidget*>(QStringLiteral("shortcut.") + storeID);
        return row != nullptr ? row->findChild<ShortcutRecorderField*>() : nullptr;
    }
    static QString stored(const QString& storeID)
    {
        const std::optional<JSONValue> value = storedInFile(QStringLiteral("shortcut.") + storeID);
        return value ? value->stringValue().value_or(QStringLiteral("<not text>")) : QStringLiteral("<absent>");
    }
};

TEST_F(KeyboardPaneTest, RecordsANewShortcutByPressingKeysInTheField)
{
    pane();
    ShortcutRecorderField* split = field(QStringLiteral("split"));
    ASSERT_NE(split, nullptr);
    EXPECT_EQ(split->label(), QStringLiteral("Ctrl+B"));

    QTest::mouseClick(split, Qt::LeftButton);
    settle();
    ASSERT_TRUE(split->recorder().isRecording());
    EXPECT_EQ(split->label(), QStringLiteral("Type Shortcut\u2026"));
    QTest::keyPress(split, Qt::Key_Shift, Qt::ControlModifier);
    EXPECT_EQ(split->label(), QStringLiteral("Ctrl+Shift\u2026")) << "held modifiers show while recording";
    QTest::keyClick(split, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(split->recorder().isRecording());

    // Ctrl is stored as the format's command word.
    EXPECT_EQ(stored(QStringLiteral("split")), QStringLiteral("shift+cmd+k"));
    split = field(QStringLiteral("split"));
    ASSERT_NE(split, nullptr);
    EXPECT_EQ(split->label(), QStringLiteral("Ctrl+Shift+K"));
}

TEST_F(KeyboardPaneTest, EscapeCancelsAndAClickElsewhereStopsWithoutAResult)
{
    pane();
    ShortcutRecorderField* split = field(QStringLiteral("split"));
    ASSERT_NE(split, nullptr);
    QTest::mouseClick(split, Qt::LeftButton);
    QTest::keyClick(split, Qt::Key_Escape);
    EXPECT_FALSE(split->recorder().isRecording());
    EXPECT_EQ(stored(QStringLiteral("split")), QStringLiteral("<absent>"));

    QTest::mouseClick(split, Qt::LeftButton);
    ShortcutRecorderField* undo = field(QStringLiteral("undo"));
    ASSERT_NE(undo, nullptr);
    QTest::mouseClick(undo, Qt::LeftButton);
    EXPECT_FALSE(split->recorder().isRecording()) << "the second field takes over";
    EXPECT_TRUE(undo->recorder().isRecording());
    QTest::keyClick(undo, Qt::Key_Escape, Qt::ShiftModifier);
    EXPECT_EQ(stored(QStringLiteral("undo")), QStringLiteral("shift+escape")) << "Escape with a modifier is a key";
    EXPECT_EQ(stored(QStringLiteral("split")), QStringLiteral("<absent>"));
}

TEST_F(KeyboardPaneTest, AKeyAnotherCommandHoldsIsTakenWithAWarning)
{
    KeyboardPane& keyboard = pane();
    ShortcutRecorderField* split = field(QStringLiteral("split"));
    ASSERT_NE(split, nullptr);
    QTest::mouseClick(split, Qt::LeftButton);
    QTest::keyClick(split, Qt::Key_Z, Qt::ControlModifier);
    settle();
    EXPECT_EQ(stored(QStringLiteral("split")), QStringLiteral("cmd+z"));
    EXPECT_EQ(keyboard.clashWarning(),
              QStringLiteral("Ctrl+Z is also the shortcut of \u201CUndo\u201D. Both keep it."));

    ShortcutRecorderField* again = field(QStringLiteral("split"));
    ASSERT_NE(again, nullptr);
    QTest::mouseClick(again, Qt::LeftButton);
    QTest::keyClick(again, Qt::Key_J, Qt::ControlModifier | Qt::AltModifier);
    settle();
    EXPECT_TRUE(keyboard.clashWarning().isEmpty()) << "a free key clears the warning";
}

TEST_F(KeyboardPaneTest, GlobalHotKeysLetGoWhileAFieldRecords)
{
    std::vector<bool> suspensions;
    SettingsHooks hooks;
    hooks.suspendHotKeys = [&suspensions](bool isSuspended) { suspensions.push_back(isSuspended); };
    pane(QStringLiteral("keyboard.global"), std::move(hooks));
    ShortcutRecorderField* area = field(QStringLiteral("global.pickerArea"));
    ShortcutRecorderField* display = field(QStringLiteral("global.pickerDisplay"));
    ASSERT_NE(area, nullptr);
    ASSERT_NE(display, nullptr);
    QTest::mouseClick(area, Qt::LeftButton);
    QTest::mouseClick(display, Qt::LeftButton);
    EXPECT_EQ(suspensions, std::vector<bool>{true}) << "moving between fields keeps them suspended";
    QTest::keyClick(display, Qt::Key_9, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(suspensions, (std::vector<bool>{true, false}));
    EXPECT_EQ(stored(QStringLiteral("global.pickerDisplay")), QStringLiteral("opt+cmd+9"));
}

TEST_F(KeyboardPaneTest, TheGlobalTabNamesEachHotKeyThatCouldNotBeRegistered)
{
    std::vector<HotKeyProblem> problems{
        {GlobalCommand::pickerArea, QStringLiteral("Ctrl+Alt+Shift+5"), QStringLiteral("Held by another program")}};
    SettingsHooks hooks;
    hooks.hotKeyProblems = [&problems] { return problems; };
    pane(QStringLiteral("keyboard.global"), std::move(hooks));
    settle();
    QWidget* row = controller().window()->findChild<QWidget*>(QStringLiteral("shortcut.global.pickerArea"));
    ASSERT_NE(row, nullptr);
    auto* why = row->findChild<QLabel*>(QStringLiteral("hotKeyProblem"));
    ASSERT_NE(why, nullptr);
    EXPECT_EQ(why->text(), QStringLiteral("Ctrl+Alt+Shift+5: Held by another program"));

    problems.clear();
    controller().hotKeysChanged();
    settle();
    row = controller().window()->findChild<QWidget*>(QStringLiteral("shortcut.global.pickerArea"));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->findChild<QLabel*>(QStringLiteral("hotKeyProblem")), nullptr);
}

TEST_F(KeyboardPaneTest, ThePresetPopUpAppliesAtOnceAndResetRestoresIt)
{
    pane();
    settle();
    auto* popup = controller().window()->findChild<VPopup*>();
    ASSERT_NE(popup, nullptr);
    QTest::mouseClick(popup, Qt::LeftButton);
    pickFromOpenMenu(QStringLiteral("Compact"));
    settle();
    EXPECT_EQ(stored(QStringLiteral("split")), QStringLiteral("s"));
    EXPECT_EQ(stored(QStringLiteral("zoomIn")), QString());
    EXPECT_EQ(Prefs::value(Prefs::shortcutPreset), QStringLiteral("compact"));
    EXPECT_EQ(stored(QStringLiteral("global.pickerArea")), QStringLiteral("<absent>")) << "hot keys untouched";

    // The trash button unbinds, which departs from the preset and enables the reset.
    QWidget* row = controller().window()->findChild<QWidget*>(QStringLiteral("shortcut.undo"));
    ASSERT_NE(row, nullptr);
    DesignButton* trash = nullptr;
    for (DesignButton* button : row->findChildren<DesignButton*>()) {
        if (button->accessibleName() == QStringLiteral("Remove shortcut for Undo")) {
            trash = button;
        }
    }
    ASSERT_NE(trash, nullptr);
    QTest::mouseClick(trash, Qt::LeftButton);
    settle();
    EXPECT_EQ(stored(QStringLiteral("undo")), QString());
    EXPECT_FALSE(ShortcutPreset(ShortcutPreset::compact).isPristine());
    LinkButton* reset = nullptr;
    for (LinkButton* button : controller().window()->findChildren<LinkButton*>()) {
        if (button->text() == QStringLiteral("Reset All to Preset")) {
            reset = button;
        }
    }
    ASSERT_NE(reset, nullptr);
    EXPECT_TRUE(reset->isEnabled());
    QTest::mouseClick(reset, Qt::LeftButton);
    settle();
    EXPECT_EQ(stored(QStringLiteral("undo")), QStringLiteral("cmd+z"));
    EXPECT_TRUE(ShortcutPreset(ShortcutPreset::compact).isPristine());
}

struct PresetFileCase {
    const char* name;
    QByteArray contents;
    const char* expectedAlert; // empty: loaded
};

class KeyboardPresetFileTest : public KeyboardPaneTest, public testing::WithParamInterface<PresetFileCase> {};

TEST_P(KeyboardPresetFileTest, LoadsOnlyAnObjectOfTexts)
{
    KeyboardPane& keyboard = pane();
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("shortcuts.json"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(GetParam().contents);
    file.close();
    keyboard.loadPresetFrom(path);
    if (QString::fromUtf8(GetParam().expectedAlert).isEmpty()) {
        EXPECT_EQ(stored(QStringLiteral("undo")), QStringLiteral("shift+cmd+u"));
        EXPECT_EQ(Prefs::value(Prefs::shortcutPreset), QStringLiteral("vorlen")) << "loading applies no preset";
    } else {
        EXPECT_EQ(SettingsAlerts::lastForTesting().message, QString::fromUtf8(GetParam().expectedAlert));
        EXPECT_EQ(stored(QStringLiteral("undo")), QStringLiteral("<absent>"));
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, KeyboardPresetFileTest,
                         testing::Values(PresetFileCase{"objectOfTexts", R"({"undo": "shift+cmd+u"})", ""},
                                         PresetFileCase{"array", R"(["undo"])", "Not a Vorlen shortcut file"},
                                         PresetFileCase{"numberValue", R"({"undo": 3})", "Not a Vorlen shortcut file"},
                                         PresetFileCase{"notJSON", "undo=cmd+z", "Not a Vorlen shortcut file"},
                                         // Valid, but far larger than any preset: not read.
                                         PresetFileCase{"tooLarge",
                                                        QByteArray(R"({"undo": "shift+cmd+u"})") +
                                                            QByteArray(2 * 1024 * 1024, ' '),
                                                        "The preset file is too large"}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(KeyboardPaneTest, SavingWritesEveryCommandAndLoadingItBackRestoresThem)
{
    KeyboardPane& keyboard = pane();
    ASSERT_TRUE(ShortcutStore::set(KeyCombo::fromStorage(QStringLiteral("opt+k")), EditorCommand::split).has_value());
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Vorlen Shortcuts.json"));
    keyboard.savePresetTo(path);
    ASSERT_TRUE(ShortcutStore::resetAll().has_value());
    keyboard.loadPresetFrom(path);
    EXPECT_EQ(stored(QStringLiteral("split")), QStringLiteral("opt+k"));
    EXPECT_EQ(stored(QStringLiteral("global.pickerArea")), QStringLiteral("opt+shift+cmd+5"));
}

} // namespace
} // namespace vorlen
