#include "Core/Bundle/ProjectBundle.h"
#include "Editor/Model/EditorFixtures.h"
#include "Platform/Capture/AccessibilityBus.h"
#include "Platform/Capture/XServer.h"
#include "Shell/Launch/PersonDesktop.h"
#include "Shell/Launch/ScreenReader.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace vorlen {
namespace {

using editor_fixtures::recordedProject;
using test::Accessible;

// A screen reader's person with a menu open in the real program, on a private X server with a window manager and an
// accessibility bus: the reader presses a button that opens a menu, and while the menu is open presses something
// that makes the page with that button go, as a reader can (its presses reach the program while the menu shows).
// The menu goes with its page; the program goes on, without a report of freed memory (the tests' build stops on one).
class PopUpMenusAsAPersonTest : public test::ScreenReaderSuite<PopUpMenusAsAPersonTest> {
protected:
    // Presses `opener` without waiting, as a reader does, and then, with its menu open, `elsewhere`; expects the
    // menu gone with the page `elsewhere` replaced and the program still answering in `window`, where `after` shows.
    void pressElsewhereWithTheMenuOpen(const Accessible& opener, const Accessible& elsewhere, const QString& window,
                                       const QString& after)
    {
        const qsizetype windowsBefore = shownWindows();
        tree_->pressWithoutWaiting(opener);
        ASSERT_TRUE(test::waitUntil([&] { return shownWindows() > windowsBefore; })) << "the menu never showed";
        tree_->pressWithoutWaiting(elsewhere);
        EXPECT_TRUE(
            test::waitUntil([&] { return shownWindows() == windowsBefore || app_.state() != QProcess::Running; },
                            std::chrono::seconds(60)));
        QThread::msleep(500);
        ASSERT_EQ(app_.state(), QProcess::Running) << "the program ended when the page with the open menu went";
        EXPECT_EQ(shownWindows(), windowsBefore) << "the menu outlived its page";
        // The reader reads on, and the program answers.
        EXPECT_TRUE(control(window, QString(), after)) << after.toStdString() << " never showed";
        EXPECT_EQ(app_.state(), QProcess::Running);
    }
};

TEST_F(PopUpMenusAsAPersonTest, ASettingsPaneLeftWhileItsPopUpMenuIsOpenTakesTheMenuAlong)
{
    ASSERT_NO_FATAL_FAILURE(launch({}, QStringLiteral("Recording toolbar")));
    const std::optional<Accessible> settings =
        control(QStringLiteral("Recording toolbar"), QStringLiteral("push button"), QStringLiteral("Settings"));
    ASSERT_TRUE(settings && tree_->press(*settings)) << "the toolbar has no Settings button";
    const std::optional<Accessible> recording =
        control(QStringLiteral("Settings"), QStringLiteral("push button"), QStringLiteral("Recording"));
    ASSERT_TRUE(recording && tree_->press(*recording)) << "the sidebar has no Recording pane";
    std::optional<Accessible> popUp;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            const std::optional<Accessible> window = tree_->window(*application_, QStringLiteral("Settings"));
            const std::vector<Accessible> found =
                window ? tree_->all(*window, QStringLiteral("combo box")) : std::vector<Accessible>{};
            for (const Accessible& each : found) {
                if (tree_->isShowing(each)) {
                    popUp = each;
                    return true;
                }
            }
            return false;
        },
        std::chrono::seconds(60)))
        << "the Recording pane shows no pop-up button";
    const std::optional<Accessible> general =
        control(QStringLiteral("Settings"), QStringLiteral("push button"), QStringLiteral("General"));
    ASSERT_TRUE(general) << "the sidebar has no General pane";
    pressElsewhereWithTheMenuOpen(*popUp, *general, QStringLiteral("Settings"), QStringLiteral("Launch at Login"));
}

TEST_F(PopUpMenusAsAPersonTest, AnInspectorPageLeftWhileItsActionsMenuIsOpenTakesTheMenuAlong)
{
    const QString bundle = home_.filePath(QStringLiteral("Menu Take.vorlen"));
    ASSERT_TRUE(QDir().mkpath(bundle));
    ASSERT_TRUE(ProjectBundle::save(recordedProject(), bundle).has_value());
    ASSERT_NO_FATAL_FAILURE(launch({bundle}, QStringLiteral("Menu Take\\.vorlen.*")));
    const QString window = QStringLiteral("Menu Take.vorlen");
    const std::optional<Accessible> zoom = control(window, QStringLiteral("push button"), QStringLiteral("Zoom"));
    ASSERT_TRUE(zoom && tree_->press(*zoom)) << "the inspector has no Zoom tab";
    const std::optional<Accessible> actions =
        control(window, QStringLiteral("push button"), QStringLiteral("Zoom actions"));
    ASSERT_TRUE(actions) << "the Zoom page has no actions menu";
    const std::optional<Accessible> markers = control(window, QStringLiteral("push button"), QStringLiteral("Markers"));
    ASSERT_TRUE(markers) << "the inspector has no Markers tab";
    pressElsewhereWithTheMenuOpen(*actions, *markers, window, QStringLiteral("Marker actions"));
}

// A person works a pop-up menu whose item asks something in a dialog of its own, and answers it either way: the
// item's action runs inside the menu's own handler, and the menu must still be whole when the dialog closes. The
// menu opens with the mouse, its item is chosen with the keys, and the dialog is answered with the mouse or a key.
class PopUpMenuDialogsAsAPersonTest : public test::ScreenReaderSuite<PopUpMenuDialogsAsAPersonTest> {
protected:
    // A window's title as a pattern of xdotool's search that matches it alone.
    static QString literally(QString title)
    {
        static const QRegularExpression special(QStringLiteral("([.?*+()\\[\\]{}|^$\\\\])"));
        return title.replace(special, QStringLiteral("\\\\1"));
    }

    QString projectsFolder() const { return home_.filePath(QStringLiteral("VorlenProjects")); }

    QString makeProject(const QString& name) const
    {
        const QString bundle = QDir(projectsFolder()).filePath(name + QStringLiteral(".vorlen"));
        EXPECT_TRUE(QDir().mkpath(bundle));
        Project project = recordedProject();
        project.name = name;
        EXPECT_TRUE(ProjectBundle::save(project, bundle).has_value());
        return bundle;
    }

    // The menu opened by `open` shows; then `keys` choose its item, and the dialog titled `dialog` comes up.
    void chooseInMenu(const std::function<void()>& open, const QStringList& keys, const QString& dialog)
    {
        const qsizetype windowsBefore = shownWindows();
        open();
        ASSERT_TRUE(test::waitUntil([&] { return shownWindows() > windowsBefore; })) << "the menu never showed";
        xdotool(QStringList{QStringLiteral("key")} + keys);
        ASSERT_TRUE(waitForWindow(literally(dialog))) << "the menu's item opened no dialog " << dialog.toStdString();
    }

    // Answers the dialog titled `dialog` with `keys` once it has the keyboard; waits until it has gone.
    void answerWithKeys(const QString& dialog, const QStringList& keys)
    {
        const QString title = "^" + literally(dialog) + "$";
        xdotool({"search", "--onlyvisible", "--name", title, "windowactivate", "--sync"});
        xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--clearmodifiers")} + keys);
        expectGone(dialog);
    }

    void expectGone(const QString& dialog)
    {
        EXPECT_TRUE(test::waitUntil([&] { return !windowNamed(literally(dialog)); }))
            << dialog.toStdString() << " stays";
    }

    // The program answers in `window` after a dialog closed, and still runs.
    void expectStillAnswering(const QString& window, const QString& role, const QString& name)
    {
        EXPECT_TRUE(control(window, role, name, 20)) << name.toStdString() << " no longer answers";
        ASSERT_EQ(app_.state(), QProcess::Running) << "the program ended after the dialog closed";
    }
};

TEST_F(PopUpMenuDialogsAsAPersonTest, TheLibraryCardMenusRenameAndMoveToTrashAnsweredEitherWay)
{
    const QString opened = makeProject(QStringLiteral("Open Take"));
    const QString worked = makeProject(QStringLiteral("Card Take"));
    ASSERT_NO_FATAL_FAILURE(launch({opened}, QStringLiteral("Open Take\\.vorlen.*")));
    xdotool({"search", "--onlyvisible", "--name", "^Open Take\\.vorlen$", "windowactivate", "--sync"});
    xdotool({"key", "ctrl+l"});
    ASSERT_TRUE(waitForWindow(QStringLiteral("Library"))) << "Ctrl+L opened no library";
    // The card's menu, opened as a person does: a right click on the card.
    const auto openCardMenu = [&](const QString& name) {
        return [this, name] {
            std::optional<QRect> card;
            ASSERT_TRUE(test::waitUntil([&] {
                const std::optional<Accessible> grid =
                    control(QStringLiteral("Library"), QStringLiteral("list"), QStringLiteral("Projects"), 5);
                for (const Accessible& item : grid ? tree_->children(*grid) : std::vector<Accessible>{}) {
                    if (tree_->name(item).contains(name)) {
                        card = tree_->extents(item);
                    }
                }
                return card && !card->isEmpty();
            })) << "the library shows no card of "
                << name.toStdString();
            xdotool({"mousemove", QString::number(card->center().x()), QString::number(card->center().y())});
            QThread::msleep(150);
            xdotool({"click", "3"});
        };
    };
    // Its items: Open, Rename…, Duplicate, Show in Files and, after a separator, Move to Trash.
    const QStringList rename{QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")};
    const QStringList trash{QStringLiteral("Up"), QStringLiteral("Return")};

    ASSERT_NO_FATAL_FAILURE(chooseInMenu(openCardMenu(QStringLiteral("Card Take")), rename, QStringLiteral("Rename")));
    answerWithKeys(QStringLiteral("Rename"), {QStringLiteral("Escape")});
    ASSERT_NO_FATAL_FAILURE(
        expectStillAnswering(QStringLiteral("Library"), QStringLiteral("list"), QStringLiteral("Projects")));
    EXPECT_EQ(ProjectBundle::load(worked)->name, QStringLiteral("Card Take")) << "a cancelled rename renamed";

    ASSERT_NO_FATAL_FAILURE(chooseInMenu(openCardMenu(QStringLiteral("Card Take")), rename, QStringLiteral("Rename")));
    xdotool({"search", "--onlyvisible", "--name", "^Rename$", "windowactivate", "--sync"});
    xdotool({"key", "--clearmodifiers", "ctrl+a"});
    xdotool({"type", "Renamed Take"});
    answerWithKeys(QStringLiteral("Rename"), {QStringLiteral("Return")});
    EXPECT_TRUE(test::waitUntil([&] {
        const Result<Project> project = ProjectBundle::load(worked);
        return project && project->name == QStringLiteral("Renamed Take");
    })) << "the rename was not written";
    ASSERT_NO_FATAL_FAILURE(
        expectStillAnswering(QStringLiteral("Library"), QStringLiteral("list"), QStringLiteral("Projects")));

    const QString question = QStringLiteral("Move \u201CRenamed Take\u201D to the Trash?");
    ASSERT_NO_FATAL_FAILURE(chooseInMenu(openCardMenu(QStringLiteral("Renamed Take")), trash, question));
    answerWithKeys(question, {QStringLiteral("Escape")});
    ASSERT_NO_FATAL_FAILURE(
        expectStillAnswering(QStringLiteral("Library"), QStringLiteral("list"), QStringLiteral("Projects")));
    EXPECT_TRUE(QFileInfo::exists(worked)) << "a cancelled move went to the Trash";

    // Confirmed with a click on the question's own button.
    ASSERT_NO_FATAL_FAILURE(chooseInMenu(openCardMenu(QStringLiteral("Renamed Take")), trash, question));
    ASSERT_TRUE(clickControl(control(question, QStringLiteral("push button"), QStringLiteral("Move to Trash"))))
        << "the question has no Move to Trash button";
    expectGone(question);
    EXPECT_TRUE(test::waitUntil([&] { return !QFileInfo::exists(worked); })) << "the project stays in its folder";
    EXPECT_TRUE(QFileInfo::exists(home_.filePath(QStringLiteral("data/Trash/files/Card Take.vorlen"))))
        << "the project is not in the Trash";
    ASSERT_NO_FATAL_FAILURE(
        expectStillAnswering(QStringLiteral("Library"), QStringLiteral("list"), QStringLiteral("Projects")));
    EXPECT_TRUE(QFileInfo::exists(opened));
}

TEST_F(PopUpMenuDialogsAsAPersonTest, TheEditorsPresetsMenuExportsAndSavesALookAnsweredEitherWay)
{
    const QString bundle = makeProject(QStringLiteral("Look Take"));
    ASSERT_NO_FATAL_FAILURE(launch({bundle}, QStringLiteral("Look Take\\.vorlen.*")));
    const QString window = QStringLiteral("Look Take.vorlen");
    const auto openPresets = [&] {
        ASSERT_TRUE(clickControl(control(window, QStringLiteral("button menu"), QStringLiteral("Presets"))))
            << "the editor has no Presets button";
    };
    // The menu ends with Save Current Look as Preset…, Export Look as File… and Import Look File….
    const QStringList exportLook{QStringLiteral("Up"), QStringLiteral("Up"), QStringLiteral("Return")};
    const QStringList saveLook{QStringLiteral("Up"), QStringLiteral("Up"), QStringLiteral("Up"),
                               QStringLiteral("Return")};
    const QString exported = home_.filePath(QStringLiteral("Mine.vorlenpreset"));

    ASSERT_NO_FATAL_FAILURE(chooseInMenu(openPresets, exportLook, QStringLiteral("Export Look as File")));
    answerWithKeys(QStringLiteral("Export Look as File"), {QStringLiteral("Escape")});
    ASSERT_NO_FATAL_FAILURE(expectStillAnswering(window, QStringLiteral("button menu"), QStringLiteral("Presets")));

    // The save dialog's name field has the keyboard: the whole path is typed over the suggested name.
    ASSERT_NO_FATAL_FAILURE(chooseInMenu(openPresets, exportLook, QStringLiteral("Export Look as File")));
    xdotool({"search", "--onlyvisible", "--name", "^Export Look as File$", "windowactivate", "--sync"});
    xdotool({"key", "--clearmodifiers", "ctrl+a"});
    xdotool({"type", exported});
    answerWithKeys(QStringLiteral("Export Look as File"), {QStringLiteral("Return")});
    EXPECT_TRUE(test::waitUntil([&] { return QFileInfo(exported).size() > 0; })) << "no look file was written";
    ASSERT_NO_FATAL_FAILURE(expectStillAnswering(window, QStringLiteral("button menu"), QStringLiteral("Presets")));

    ASSERT_NO_FATAL_FAILURE(chooseInMenu(openPresets, saveLook, QStringLiteral("Save preset")));
    answerWithKeys(QStringLiteral("Save preset"), {QStringLiteral("Escape")});
    ASSERT_NO_FATAL_FAILURE(expectStillAnswering(window, QStringLiteral("button menu"), QStringLiteral("Presets")));
}

} // namespace
} // namespace vorlen
