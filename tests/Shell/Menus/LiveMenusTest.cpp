#include "Core/Document/StylePreset.h"
#include "Core/ScopedPrefsFile.h"
#include "Core/Settings/Prefs.h"
#include "Core/Settings/UserPresets.h"
#include "Shell/Menus/AppCommands.h"
#include "Shell/Menus/CommandRouter.h"
#include "Shell/Menus/MainMenu.h"
#include "Shell/Menus/MenuDump.h"
#include "Shell/Menus/MenuFixtures.h"
#include "Shell/Menus/RecentProjectsMenu.h"
#include "Shell/Menus/StatusMenuUpdater.h"
#include "Shell/Menus/StylePresetsMenu.h"

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>

namespace vorlen {
namespace {

using namespace menu_fixtures;
using State = RecorderController::State;

class LiveMenusTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Prefs::set(Prefs::outputFolder, projects_.path())); }

    // A bundle folder whose modification time is `secondsAgo` in the past.
    QString makeBundle(const QString& name, int secondsAgo)
    {
        const QString bundle = projects_.filePath(name + QStringLiteral(".vorlen"));
        EXPECT_TRUE(QDir().mkpath(bundle));
        touch(bundle, secondsAgo);
        return bundle;
    }
    static void touch(const QString& path, int secondsAgo)
    {
        const timespec when{std::time(nullptr) - secondsAgo, 0};
        const timespec times[2]{when, when};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    }

    const ScopedPrefsFile prefs_;
    QTemporaryDir projects_;
    std::shared_ptr<std::vector<QString>> calls_ = std::make_shared<std::vector<QString>>();
    std::shared_ptr<RecordingDialogs> dialogs_ = std::make_shared<RecordingDialogs>();
    AppCommands commands_{recordingTargets(calls_), dialogs_, CommandLineLink(QString(), {}, nullptr)};
    CommandRouter router_{&commands_};
};

struct StatusCase {
    const char* name;
    State state;
    QStringList head; // the rows above "New Recording…"
};

class StatusMenuTest : public LiveMenusTest, public testing::WithParamInterface<StatusCase> {};

TEST_P(StatusMenuTest, TheRecordingRowsFollowTheRecorder)
{
    State state = State::idle;
    std::unique_ptr<QMenu> menu(MainMenu::statusMenu(router_, [&state] { return state; }));
    // Built hidden, whatever the recorder does.
    state = GetParam().state;
    ASSERT_FALSE(menu->actions().front()->isVisible());
    const QStringList shown = menuLines(*menu);
    const QStringList rest{"New Recording\u2026",
                           "Take Screenshot",
                           "Edit Last Screenshot",
                           "---",
                           "Library",
                           "Open Project\u2026",
                           "Recent Projects >",
                           "---",
                           "Settings\u2026  Ctrl+,",
                           "Quit Vorlen  Ctrl+Q"};
    EXPECT_EQ(shown, GetParam().head + rest);
    int tagged = 0;
    for (const QAction* action : menu->actions()) {
        tagged += StatusMenuUpdater::tagOf(*action) == StatusMenuUpdater::kRecordingTag ? 1 : 0;
        // A tray menu is in no window: its keys are only shown.
        EXPECT_TRUE(action->shortcut().isEmpty());
    }
    EXPECT_EQ(tagged, 3);

    // A tray that shows the menu without telling it first gets the change pushed.
    std::unique_ptr<QMenu> pushed(MainMenu::statusMenu(router_, nullptr));
    StatusMenuUpdater::update(*pushed, GetParam().state);
    EXPECT_EQ(pushed->actions().front()->isVisible(), !GetParam().head.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, StatusMenuTest,
    testing::Values(StatusCase{"idle", State::idle, {}}, StatusCase{"starting", State::starting, {}},
                    StatusCase{"recording", State::recording, {"Stop Recording", "Pause Recording", "---"}},
                    StatusCase{"paused", State::paused, {"Stop Recording", "Resume Recording", "---"}},
                    StatusCase{"stopping", State::stopping, {}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(LiveMenusTest, TheTrayMenuStartsValidatedForTraysThatDoNotAnnounceIt)
{
    AppCommandTargets targets;
    targets.showLibrary = [this] { calls_->push_back(QStringLiteral("showLibrary")); };
    AppCommands commands(std::move(targets), dialogs_, CommandLineLink(QString(), {}, nullptr));
    CommandRouter router(&commands);
    std::unique_ptr<QMenu> menu(MainMenu::statusMenu(router, nullptr));
    QStringList enabled;
    for (const QAction* action : menu->actions()) {
        if (action->isVisible() && !action->isSeparator() && action->isEnabled()) {
            enabled << action->text().section(QLatin1Char('\t'), 0, 0);
        }
    }
    EXPECT_EQ(enabled, (QStringList{"Library", "Recent Projects", "Quit Vorlen"}));
}

TEST_F(LiveMenusTest, ThePauseRowsImageFollowsItsTitle)
{
    std::unique_ptr<QMenu> menu(MainMenu::statusMenu(router_, nullptr));
    QAction* pause = menu->actions().at(1);
    StatusMenuUpdater::update(*menu, true, true);
    EXPECT_EQ(MainMenu::symbolOf(*pause), QStringLiteral("play.circle"));
    StatusMenuUpdater::update(*menu, true, false);
    EXPECT_EQ(MainMenu::symbolOf(*pause), QStringLiteral("pause.circle"));
    EXPECT_EQ(pause->text(), QStringLiteral("Pause Recording"));
}

TEST_F(LiveMenusTest, RecentProjectsListTheTwelveNewestBundlesAnew)
{
    std::unique_ptr<QMenu> menu(RecentProjectsMenu::make(QStringLiteral("Open Recent"), router_, nullptr, nullptr));
    EXPECT_EQ(menuLines(*menu), QStringList{"No Recent Projects [off]"});

    QStringList expected;
    for (int index = 0; index < 13; ++index) {
        // Named against their age, so the order is the times', not the names'.
        makeBundle(QStringLiteral("P%1").arg(12 - index, 2, 10, QLatin1Char('0')), 100 * (index + 1));
        expected << QStringLiteral("P%1").arg(12 - index, 2, 10, QLatin1Char('0'));
    }
    // Neither a plain folder nor a file with the extension counts.
    QDir().mkpath(projects_.filePath(QStringLiteral("Notes")));
    QFile stray(projects_.filePath(QStringLiteral("Stray.vorlen.txt")));
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.close();
    EXPECT_EQ(menuLines(*menu), expected.mid(0, 12));

    // The oldest, changed now, comes first at the next opening.
    touch(projects_.filePath(QStringLiteral("P00.vorlen")), 0);
    const QStringList lines = menuLines(*menu);
    EXPECT_EQ(lines.front(), QStringLiteral("P00"));
    EXPECT_EQ(lines.size(), 12);
    EXPECT_FALSE(lines.contains(QStringLiteral("P01")));

    menu->actions().front()->trigger();
    EXPECT_EQ(*calls_, std::vector<QString>{
                           QStringLiteral("openEditor(%1)").arg(projects_.filePath(QStringLiteral("P00.vorlen")))});
}

TEST_F(LiveMenusTest, AMissingProjectsFolderListsNothing)
{
    EXPECT_TRUE(RecentProjectsMenu::bundles(projects_.filePath(QStringLiteral("gone"))).isEmpty());
}

// The look submenu as "title = what it applies" lines, "---" for the separator.
QStringList lookLines(QMenu& menu)
{
    emit menu.aboutToShow();
    QStringList lines;
    for (const QAction* action : menu.actions()) {
        lines << (action->isSeparator() ? QStringLiteral("---")
                                        : action->text() + QStringLiteral(" = ") + action->data().toString());
    }
    return lines;
}

TEST_F(LiveMenusTest, TheLookMenuListsBuiltInLooksThenSavedOnesByCodePoint)
{
    std::unique_ptr<QMenu> menu(StylePresetsMenu::make(router_, nullptr, nullptr));
    QStringList builtIn;
    for (const StylePreset& look : StylePreset::builtIn()) {
        builtIn << look.name + QStringLiteral(" = ") + look.name;
    }
    ASSERT_EQ(builtIn.size(), 6);
    EXPECT_EQ(builtIn.front(), QStringLiteral("Clean (Horizon) = Clean (Horizon)"));
    EXPECT_EQ(lookLines(*menu), builtIn);

    for (const QString& name : {QStringLiteral("beta"), QStringLiteral("Alpha"), QStringLiteral("Midnight")}) {
        StylePreset look = StylePreset::builtIn()[0];
        look.name = name;
        ASSERT_TRUE(UserPresets::add(look).has_value());
    }
    // A saved look named like a built-in one is listed in both groups, each applying its own.
    EXPECT_EQ(lookLines(*menu),
              (builtIn + QStringList{"---", "Alpha = user:Alpha", "Midnight = user:Midnight", "beta = user:beta"}));
}

TEST(StylePresetsMenuOrderTest, NamesSortByCodePointNotByUtf16Unit)
{
    // U+1F3AC is two UTF-16 units starting 0xD83C, below U+FF21; by code point it comes after.
    const QString film = QString::fromUcs4(U"\U0001F3AC Film");
    const QString wide = QString::fromUcs4(U"\uFF21 Wide");
    EXPECT_EQ(StylePresetsMenu::inCodePointOrder({film, wide, QStringLiteral("b"), QStringLiteral("B")}),
              (QStringList{QStringLiteral("B"), QStringLiteral("b"), wide, film}));
}

} // namespace
} // namespace vorlen
