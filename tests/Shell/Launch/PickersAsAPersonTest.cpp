#include "BuiltFile.h"
#include "Core/Bundle/ProjectBundle.h"
#include "Editor/Model/EditorFixtures.h"
#include "Platform/Capture/AccessibilityBus.h"
#include "Platform/Capture/XServer.h"
#include "Shell/Launch/PersonDesktop.h"
#include "Shell/Launch/ScreenReader.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>

#include <unistd.h>

namespace vorlen {
namespace {

using editor_fixtures::recordedProject;
using test::AccessibilityBus;
using test::Accessible;
using test::AccessibleTree;

// The display, window and area pickers of the real program as a screen reader finds them: on a private X server
// with a window manager and an accessibility bus, the program's controls are read from the accessibility tree and
// pressed through it; pointer and keys come from xdotool.
class PickersAsAPersonTest : public test::PersonDesktopSuite<PickersAsAPersonTest> {
protected:
    void SetUp() override
    {
        PersonDesktopSuite::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        test::startScreenReader(*server_, bus_, environment_, tree_, walker_, false);
    }

    // Starts `vorlen` with `arguments`, waits for the window `window` and for the program on the accessibility bus.
    void launch(const QStringList& arguments, const QString& window)
    {
        app_.setProcessEnvironment(environment_);
        app_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app_.start(builtFile(VORLEN_BINARY), arguments);
        ASSERT_TRUE(app_.waitForStarted());
        ASSERT_TRUE(waitForWindow(window)) << "no window " << window.toStdString();
        test::waitForProgramOnTheBus(*tree_, app_, application_);
    }

    // The showing control of that role and name in the program's window whose name starts with `window`.
    std::optional<Accessible> control(const QString& window, const QString& role, const QString& name,
                                      int seconds = 60) const
    {
        return test::controlIn(*tree_, *application_, window, role, name, seconds);
    }

    // The names of the showing push buttons of the program's window whose name starts with `window`.
    std::multiset<QString> buttonNames(const QString& window) const
    {
        std::multiset<QString> names;
        if (const std::optional<Accessible> top = tree_->window(*application_, window)) {
            for (const Accessible& button : tree_->all(*top, QStringLiteral("push button"))) {
                if (tree_->isShowing(button)) {
                    names.insert(tree_->name(button));
                }
            }
        }
        return names;
    }

    bool clickControl(const std::optional<Accessible>& node) const
    {
        const std::optional<QRect> box = node ? tree_->extents(*node) : std::nullopt;
        if (!box || box->isEmpty()) {
            return false;
        }
        click(box->center());
        return true;
    }

    bool pickerShows() const { return windowNamed(QStringLiteral("Picker on .*")).has_value(); }

    AccessibilityBus bus_;
    std::unique_ptr<AccessibleTree> tree_;
    std::optional<Accessible> application_;
};

TEST_F(PickersAsAPersonTest, EveryPickersControlsAreButtonsAScreenReaderFindsAndPresses)
{
    // Another program's window for the window picker to offer.
    test::TestWindow other(server_->display(), QRect(300, 200, 500, 360), QColor(40, 120, 60),
                           QStringLiteral("Other program"));
    other.setPID(std::uint32_t(getpid()));
    ASSERT_TRUE(test::waitUntil([&] { return screen().pixelColor(QPoint(550, 380)) == QColor(40, 120, 60); }))
        << "the other program's window never showed";
    launch({}, QStringLiteral("Recording toolbar"));

    // The display picker: Start Recording and Cancel; Cancel pressed through the tree closes it.
    ASSERT_TRUE(clickControl(
        control(QStringLiteral("Recording toolbar"), QStringLiteral("push button"), QStringLiteral("Display"))));
    ASSERT_TRUE(control(QStringLiteral("Picker on "), QStringLiteral("push button"), QStringLiteral("Start Recording")))
        << "the display picker offers no Start Recording button";
    const std::optional<Accessible> cancel =
        control(QStringLiteral("Picker on "), QStringLiteral("push button"), QStringLiteral("Cancel"));
    ASSERT_TRUE(cancel) << "the display picker offers no Cancel button";
    EXPECT_TRUE(walker_.waitForWalk()) << "the tree walker never read the display picker";
    EXPECT_TRUE(tree_->press(*cancel));
    EXPECT_TRUE(test::waitUntil([&] { return !pickerShows(); })) << "Cancel left the display picker open";

    // The window picker: the other program's window is a button over where it shows.
    ASSERT_TRUE(clickControl(
        control(QStringLiteral("Recording toolbar"), QStringLiteral("push button"), QStringLiteral("Window"))));
    std::optional<QRect> offered;
    EXPECT_TRUE(test::waitUntil([&] {
        const std::optional<Accessible> top = tree_->window(*application_, QStringLiteral("Picker on "));
        for (const Accessible& button :
             top ? tree_->all(*top, QStringLiteral("push button")) : std::vector<Accessible>{}) {
            const std::optional<QRect> box = tree_->extents(button);
            if (box && box->contains(QPoint(550, 380)) && !tree_->name(button).isEmpty()) {
                offered = box;
            }
        }
        return offered.has_value();
    })) << "the window picker offers no button for the other program's window";
    EXPECT_TRUE(walker_.waitForWalk()) << "the tree walker never read the window picker";
    xdotool({"key", "Escape"});
    EXPECT_TRUE(test::waitUntil([&] { return !pickerShows(); })) << "Escape left the window picker open";

    // The area picker's control bar under a dragged area: every button named, the card itself none.
    ASSERT_TRUE(clickControl(
        control(QStringLiteral("Recording toolbar"), QStringLiteral("push button"), QStringLiteral("Area"))));
    ASSERT_TRUE(waitForWindow(QStringLiteral("Picker on .*")));
    QThread::msleep(300);
    drag(QPoint(900, 150), QPoint(1300, 450));
    ASSERT_TRUE(control(QStringLiteral("Area controls"), QStringLiteral("push button"), QStringLiteral("Record")))
        << "no control bar with its Record button";
    const std::multiset<QString> bar = buttonNames(QStringLiteral("Area controls"));
    for (const char* name : {"Free", "16:9", "4:3", "1:1", "9:16", "Record", "Cancel"}) {
        EXPECT_EQ(bar.count(QString::fromUtf8(name)), 1u) << name;
    }
    EXPECT_EQ(bar.count(QString()), 0u) << "the control bar shows a button without a name";
    EXPECT_TRUE(walker_.waitForWalk()) << "the tree walker never read the area picker";
    const std::optional<Accessible> barCancel =
        control(QStringLiteral("Area controls"), QStringLiteral("push button"), QStringLiteral("Cancel"));
    ASSERT_TRUE(barCancel);
    EXPECT_TRUE(tree_->press(*barCancel));
    EXPECT_TRUE(test::waitUntil([&] { return !pickerShows() && !windowNamed(QStringLiteral("Area controls")); }))
        << "Cancel left the area picker open";
}

// A picker opened from an editor's Record menu shows the screen as it is once the menu has closed: under the
// overlay's tint, where the menu was, the picture is the editor as a person sees it after the picker.
TEST_F(PickersAsAPersonTest, APickerFromTheRecordMenuShowsTheScreenWithoutTheMenu)
{
    const QString bundle = home_.filePath(QStringLiteral("Menu Take.vorlen"));
    ASSERT_TRUE(QDir().mkpath(bundle));
    ASSERT_TRUE(ProjectBundle::save(recordedProject(), bundle).has_value());
    const QString title = QFileInfo(bundle).fileName();
    launch({bundle}, QStringLiteral("Menu Take\\.vorlen.*"));

    std::optional<Accessible> record;
    ASSERT_TRUE(test::waitUntil([&] {
        const std::optional<Accessible> top = tree_->window(*application_, title);
        const std::optional<Accessible> menuBar =
            top ? tree_->find(*top, QStringLiteral("menu bar"), QStringLiteral("Menu Bar")) : std::nullopt;
        if (menuBar) {
            for (const Accessible& item : tree_->children(*menuBar)) {
                if (tree_->name(item) == QStringLiteral("Record")) {
                    record = item;
                }
            }
        }
        return record.has_value();
    })) << "the editor has no Record menu";
    ASSERT_TRUE(clickControl(record));
    // The menu as it shows, and its Record Display item.
    std::optional<QRect> menu;
    std::optional<QRect> item;
    ASSERT_TRUE(test::waitUntil([&] {
        for (const Accessible& popup : tree_->children(*record)) {
            menu = tree_->extents(popup);
            for (const Accessible& entry : tree_->all(popup, QStringLiteral("menu item"))) {
                if (tree_->name(entry).section(QLatin1Char('\t'), 0, 0) == QStringLiteral("Record Display")) {
                    item = tree_->extents(entry);
                }
            }
        }
        return menu && !menu->isEmpty() && item && !item->isEmpty();
    })) << "the Record menu did not open";
    QThread::msleep(300);
    click(item->center());
    ASSERT_TRUE(waitForWindow(QStringLiteral("Picker on .*"))) << "Record Display opened no picker";
    ASSERT_TRUE(
        control(QStringLiteral("Picker on "), QStringLiteral("push button"), QStringLiteral("Start Recording")));
    QThread::msleep(500);
    const QImage picker = screen();
    if (const QByteArray path = qgetenv("VORLEN_PICKER_SHOT"); !path.isEmpty()) {
        picker.save(QString::fromLocal8Bit(path));
    }

    // The screen once the picker closed, the pointer where it was: what the picker should have shown, tinted.
    xdotool({"key", "Escape"});
    ASSERT_TRUE(test::waitUntil([&] { return !pickerShows(); }));
    QThread::msleep(500);
    const QImage after = screen();
    ASSERT_EQ(picker.size(), after.size());

    // The display under the pointer is tinted with the accent at 18 %.
    const QColor accent(0x0A, 0x84, 0xFF);
    const QRect area = menu->intersected(picker.rect());
    // The pointer's own spot may show a hover in one picture and not the other.
    const QRect pointer(item->center() - QPoint(60, 30), QSize(120, 60));
    int compared = 0;
    int differing = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (pointer.contains(x, y)) {
                continue;
            }
            const QColor shown = picker.pixelColor(x, y);
            const QColor plain = after.pixelColor(x, y);
            const auto tinted = [](int under, int over) { return (under * 82 + over * 18) / 100; };
            const int difference = std::max({std::abs(shown.red() - tinted(plain.red(), accent.red())),
                                             std::abs(shown.green() - tinted(plain.green(), accent.green())),
                                             std::abs(shown.blue() - tinted(plain.blue(), accent.blue()))});
            ++compared;
            differing += difference > 12 ? 1 : 0;
        }
    }
    ASSERT_GT(compared, 1000);
    EXPECT_LT(differing, compared / 50) << differing << " of " << compared
                                        << " pixels where the menu was differ from the screen without it";
}

} // namespace
} // namespace vorlen
