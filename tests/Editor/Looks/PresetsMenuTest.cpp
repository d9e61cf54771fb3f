#include "Editor/Looks/PresetsMenu.h"

#include "Core/Bundle/LookFile.h"
#include "Core/Settings/UserPresets.h"
#include "Design/AccessibleControl.h"
#include "Design/Theme.h"
#include "Editor/Model/EditorFixtures.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QMenu>
#include <QMimeDatabase>
#include <QTest>

#include <gtest/gtest.h>

namespace vorlen {
namespace {

using editor_fixtures::EditorHarness;

// The menu's entries as text: "[Section]" for a section title, "---" for a divider, else the item's title.
QStringList presetsMenuEntries(const QMenu& menu)
{
    QStringList entries;
    for (const QAction* action : menu.actions()) {
        if (action->isSeparator()) {
            entries << (action->text().isEmpty() ? QStringLiteral("---") : QStringLiteral("[%1]").arg(action->text()));
        } else {
            entries << action->text();
        }
    }
    return entries;
}

QAction* presetsMenuItem(const QMenu& menu, const QString& title)
{
    for (QAction* action : menu.actions()) {
        if (!action->isSeparator() && action->text() == title) {
            return action;
        }
    }
    return nullptr;
}

StylePreset userLook(const QString& name)
{
    StylePreset look = StylePreset::builtIn()[5];
    look.name = name;
    look.autoZoom = AutoZoomSettings();
    look.autoZoom->intensity = 3;
    return look;
}

const QStringList kPresetsBuiltInEntries{QStringLiteral("[Built-in]"),   QStringLiteral("Clean (Horizon)"),
                                         QStringLiteral("Midnight"),     QStringLiteral("Minimal Dark"),
                                         QStringLiteral("Full Bleed"),   QStringLiteral("Vertical Social"),
                                         QStringLiteral("Device Mockup")};
const QStringList kPresetsActionEntries{QStringLiteral("---"), QStringLiteral("Save Current Look as Preset\u2026"),
                                        QStringLiteral("Export Look as File\u2026"),
                                        QStringLiteral("Import Look File\u2026")};

TEST(PresetsMenuTest, ListsBuiltInLooksThenTheUsersInCharacterOrderThenTheActions)
{
    EditorHarness harness;
    PresetsMenu button(harness.open(), harness.dialogs);
    QMenu menu;
    button.fillMenu(menu);
    EXPECT_EQ(presetsMenuEntries(menu), kPresetsBuiltInEntries + kPresetsActionEntries);

    for (const char* name : {"beta", "Alpha", "alpha"}) {
        ASSERT_TRUE(UserPresets::add(userLook(QString::fromLatin1(name))));
    }
    button.fillMenu(menu);
    const QStringList userEntries{QStringLiteral("[My Presets]"), QStringLiteral("Alpha"), QStringLiteral("alpha"),
                                  QStringLiteral("beta")};
    EXPECT_EQ(presetsMenuEntries(menu), kPresetsBuiltInEntries + userEntries + kPresetsActionEntries);
    for (const QAction* action : menu.actions()) {
        EXPECT_TRUE(action->isEnabled()) << qPrintable(action->text());
    }
}

TEST(PresetsMenuTest, PickingALookIsOneUndoStepAndAVanishedUserLookDoesNothing)
{
    EditorHarness harness;
    EditorModel& model = harness.open();
    PresetsMenu button(model, harness.dialogs);
    ASSERT_TRUE(UserPresets::add(userLook(QStringLiteral("Mine"))));
    QMenu menu;
    button.fillMenu(menu);
    const Project before = model.project();

    presetsMenuItem(menu, QStringLiteral("Vertical Social"))->trigger();
    EXPECT_EQ(model.history().undoCount(), 1U);
    EXPECT_EQ(model.project().canvas.preset, AspectPreset::reels);
    EXPECT_EQ(model.project().autoZoom, before.autoZoom);

    presetsMenuItem(menu, QStringLiteral("Mine"))->trigger();
    EXPECT_EQ(model.history().undoCount(), 2U);
    EXPECT_EQ(model.project().autoZoom, *userLook(QStringLiteral("Mine")).autoZoom);
    model.undo();
    model.undo();
    EXPECT_EQ(model.project(), before);

    // Gone from the store (another window's doing) between showing the menu and the click.
    ASSERT_TRUE(PrefsStore::standard().remove(UserPresets::key.key));
    presetsMenuItem(menu, QStringLiteral("Mine"))->trigger();
    EXPECT_EQ(model.project(), before);
    EXPECT_FALSE(model.history().canUndo());
}

TEST(PresetsMenuTest, SavingFromTheMenuShowsTheNewLookInTheOpenMenu)
{
    EditorHarness harness;
    PresetsMenu button(harness.open(), harness.dialogs);
    harness.dialogs->textAnswer = QStringLiteral("Demo");
    QMenu menu;
    button.fillMenu(menu);
    presetsMenuItem(menu, QStringLiteral("Save Current Look as Preset\u2026"))->trigger();
    EXPECT_TRUE(UserPresets::all().contains(QStringLiteral("Demo")));

    // Open menus follow the store; this one is shown by the button itself.
    QWidget bar;
    auto* presets = new PresetsMenu(*harness.model, harness.dialogs, &bar);
    bar.show();
    // The click returns with the menu up.
    QTest::mouseClick(presets, Qt::LeftButton);
    auto* shown = bar.findChild<QMenu*>();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(editor_fixtures::waitUntil([shown] { return shown->isVisible(); }));
    EXPECT_TRUE(UserPresets::add(userLook(QStringLiteral("From elsewhere"))).has_value());
    EXPECT_NE(presetsMenuItem(*shown, QStringLiteral("From elsewhere")), nullptr);
    shown->close();
}

TEST(PresetsMenuTest, TellsAssistiveTechnologiesItsNameRoleAndItems)
{
    installDesignAccessibility();
    EditorHarness harness;
    QWidget bar;
    auto* presets = new PresetsMenu(harness.open(), harness.dialogs, &bar);
    bar.show();
    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(presets);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->role(), QAccessible::ButtonMenu);
    EXPECT_EQ(button->text(QAccessible::Name), QStringLiteral("Presets"));

    QMenu menu;
    presets->fillMenu(menu);
    menu.popup(QPoint(0, 0));
    ASSERT_TRUE(editor_fixtures::waitUntil([&menu] { return menu.isVisible(); }));
    QAccessibleInterface* items = QAccessible::queryAccessibleInterface(&menu);
    ASSERT_NE(items, nullptr);
    QStringList names;
    for (int index = 0; index < items->childCount(); ++index) {
        if (items->child(index)->role() == QAccessible::MenuItem) {
            names << items->child(index)->text(QAccessible::Name);
        }
    }
    EXPECT_TRUE(names.contains(QStringLiteral("Midnight"))) << qPrintable(names.join(u','));
    EXPECT_TRUE(names.contains(QStringLiteral("Import Look File\u2026"))) << qPrintable(names.join(u','));
    menu.close();
}

// Saved where VORLEN_SCREENSHOT_DIR points, for a person to look at.
TEST(PresetsMenuTest, Screenshot)
{
    const QString folder = qEnvironmentVariable("VORLEN_SCREENSHOT_DIR");
    if (folder.isEmpty()) {
        GTEST_SKIP() << "VORLEN_SCREENSHOT_DIR is not set";
    }
    EditorHarness harness;
    ASSERT_TRUE(UserPresets::add(userLook(QStringLiteral("Team look"))));
    ASSERT_TRUE(UserPresets::add(userLook(QStringLiteral("Demo day"))));
    QWidget bar;
    bar.setAutoFillBackground(true);
    QPalette palette = bar.palette();
    palette.setColor(QPalette::Window, Theme::windowBG());
    bar.setPalette(palette);
    auto* layout = new QHBoxLayout(&bar);
    auto* presets = new PresetsMenu(harness.open(), harness.dialogs);
    layout->addWidget(presets);
    bar.resize(200, 40);
    bar.show();
    ASSERT_TRUE(bar.grab().save(folder + QStringLiteral("/presets-button.png")));

    QMenu menu(presets);
    presets->fillMenu(menu);
    menu.popup(QPoint(0, 0));
    ASSERT_TRUE(editor_fixtures::waitUntil([&menu] { return menu.isVisible(); }));
    ASSERT_TRUE(menu.grab().save(folder + QStringLiteral("/presets-menu.png")));
    menu.close();
}

TEST(LookFileTypeTest, DesktopsKnowTheLookFileAsAKindOfJSON)
{
    if (qEnvironmentVariableIsEmpty("VORLEN_MIME_DATA")) {
        GTEST_SKIP() << "run through ctest, whose XDG_DATA_DIRS holds the package folder";
    }
    const QMimeType type =
        QMimeDatabase().mimeTypeForFile(QStringLiteral("Team.vorlenpreset"), QMimeDatabase::MatchExtension);
    EXPECT_EQ(type.name().toStdString(), LookFile::kMimeType.toStdString());
    EXPECT_TRUE(type.inherits(QStringLiteral("application/json")));
}

} // namespace
} // namespace vorlen
