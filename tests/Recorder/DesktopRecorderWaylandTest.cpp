#include "Core/ScopedPrefsFile.h"
#include "Core/Settings/Prefs.h"
#include "Platform/Capture/ScreenSource.h"
#include "Platform/Wayland/WaylandDesktop.h"
#include "Recorder/AreaPicker.h"
#include "Recorder/ChromeButton.h"
#include "Recorder/DesktopRecorder.h"
#include "Recorder/PickerOverlay.h"
#include "Recorder/ScreenPickers.h"
#include "Services/Recorder/ToolbarModel.h"
#include "Services/Recording/RecordingSources.h"
#include "Services/Recording/ScreenStill.h"

#include <QCoreApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

namespace vorlen {
namespace {

// The pickers on the headless Wayland desktop of scripts/wayland-chain (entry Wayland/recorder): one output,
// HEADLESS-1, 1280 x 720, the moving window full screen on it (the portal sends frames only when the screen
// changes); XWayland's picture of it would be black. Skipped elsewhere.
class DesktopRecorderWaylandTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("WAYLAND_CHAIN_SWAY_RUNTIME")) {
            GTEST_SKIP() << "runs on the headless Wayland desktop only (ctest -L wayland)";
        }
        if (!desktop_) {
            desktop_ = test::WaylandDesktop::start(&failure_);
        }
        ASSERT_TRUE(desktop_) << failure_.toStdString();
        // The display under the pointer shows its card.
        QCursor::setPos(640, 360);
        recorder_ = std::make_unique<DesktopRecorder>(DesktopRecorderHooks{});
        recorder_->controller().showToolbar();
    }
    void TearDown() override { recorder_.reset(); }
    static void TearDownTestSuite() { desktop_.reset(); }

    template <class Picker> Picker* pick(ToolbarModel::Mode mode)
    {
        recorder_->controller().selectMode(mode);
        return dynamic_cast<Picker*>(recorder_->picker());
    }

    ScopedPrefsFile prefs_;
    std::unique_ptr<DesktopRecorder> recorder_;
    inline static std::unique_ptr<test::WaylandDesktop> desktop_;
    inline static QString failure_;
};

// No kept choice: asking the portal would put its dialog up before the picker, so the picker dims the live screen
// and says so; the display is named as the compositor names it.
TEST_F(DesktopRecorderWaylandTest, WithoutAKeptChoiceTheDisplayPickerDimsTheLiveScreenAndNamesTheOutput)
{
    auto* picker = pick<DisplayPicker>(ToolbarModel::Mode::display);
    ASSERT_NE(picker, nullptr);
    ASSERT_EQ(picker->overlays().size(), 1u);
    PickerOverlay& overlay = *picker->overlays().front();
    EXPECT_EQ(overlay.display().name, QStringLiteral("HEADLESS-1"));
    EXPECT_EQ(overlay.size(), QSize(1280, 720));
    EXPECT_FALSE(overlay.showsScreenPicture());
    const QImage shown = overlay.grab().toImage();
    if (const QString folder = qEnvironmentVariable("VORLEN_TEST_SHOTS"); !folder.isEmpty()) {
        shown.save(folder + QStringLiteral("/display-picker-dimmed.png"));
    }
    // A dim the screen shows through, not an opaque black picture posing as the screen.
    const QRgb corner = shown.pixel(4, 4);
    EXPECT_LT(qAlpha(corner), 200) << "the overlay covers the screen with an opaque picture";
    EXPECT_TRUE(overlay.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(overlay.dimmedNote(), QStringLiteral("The screen shows through, dimmed: this desktop gives Vorlen no "
                                                   "picture of it until recording starts."));
}

// With a kept choice the portal answers without a dialog: the overlay shows the screen from one frame of it.
TEST_F(DesktopRecorderWaylandTest, WithAKeptChoiceThePickersShowTheScreenFromThePortal)
{
    // A first cast keeps the choice, as a first take does.
    const Result<QImage> first = ScreenStill::grab(*RecordingSources::waylandScreen());
    ASSERT_TRUE(first) << first.error().message.toStdString();
    ASSERT_FALSE(Prefs::value(Prefs::screenCastRestoreToken).isEmpty());

    auto* picker = pick<DisplayPicker>(ToolbarModel::Mode::display);
    ASSERT_NE(picker, nullptr);
    PickerOverlay& overlay = *picker->overlays().front();
    QElapsedTimer clock;
    clock.start();
    while (!overlay.showsScreenPicture() && clock.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    ASSERT_TRUE(overlay.showsScreenPicture()) << "no picture from the portal within 10 s";
    const QImage shown = overlay.grab().toImage();
    if (const QString folder = qEnvironmentVariable("VORLEN_TEST_SHOTS"); !folder.isEmpty()) {
        shown.save(folder + QStringLiteral("/display-picker-portal.png"));
    }
    // The moving window's red top-left quarter, opaque: the screen itself, not a dim over it.
    const QRgb topLeft = shown.pixel(40, 40);
    EXPECT_EQ(qAlpha(topLeft), 255);
    EXPECT_GT(qRed(topLeft), 200);
    EXPECT_LT(qGreen(topLeft), 60);
}

// Wayland lets no program move another's windows: the area picker neither offers arranging nor arranges on "A".
TEST_F(DesktopRecorderWaylandTest, TheAreaPickerOffersNoArrangingOnWayland)
{
    auto* picker = pick<AreaPicker>(ToolbarModel::Mode::area);
    ASSERT_NE(picker, nullptr);
    EXPECT_FALSE(picker->canArrange());
    ASSERT_FALSE(picker->overlays().empty());
    PickerOverlay& overlay = *picker->overlays().front();
    QTest::keyClick(&overlay, Qt::Key_A);
    EXPECT_FALSE(picker->isArranging());
    const QImage shown = overlay.grab().toImage();
    if (const QString folder = qEnvironmentVariable("VORLEN_TEST_SHOTS"); !folder.isEmpty()) {
        shown.save(folder + QStringLiteral("/area-picker.png"));
    }
    // Drawing an area brings the control bar, without the arrange button.
    QTest::mousePress(&overlay, Qt::LeftButton, {}, QPoint(200, 200));
    QTest::mouseMove(&overlay, QPoint(500, 400));
    QTest::mouseRelease(&overlay, Qt::LeftButton, {}, QPoint(500, 400));
    ASSERT_NE(picker->arrangeButton(), nullptr) << "no control bar after drawing an area";
    EXPECT_FALSE(picker->arrangeButton()->isVisible());
    EXPECT_TRUE(picker->primaryButton()->isVisible());
}

} // namespace
} // namespace vorlen
