#include "Core/ScopedPrefsFile.h"
#include "Core/Settings/Prefs.h"
#include "Platform/Capture/ScreenSource.h"
#include "Platform/Wayland/WaylandDesktop.h"
#include "Recorder/AreaPicker.h"
#include "Recorder/CaptureToast.h"
#include "Recorder/ChromeButton.h"
#include "Recorder/DesktopRecorder.h"
#include "Recorder/PickerOverlay.h"
#include "Recorder/ScreenPickers.h"
#include "Services/Recorder/ToolbarModel.h"
#include "Services/Recording/RecordingSources.h"
#include "Services/Recording/ScreenStill.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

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
        recorder_ = std::make_unique<DesktopRecorder>(DesktopRecorderHooks{}, addresses_);
        recorder_->controller().showToolbar();
    }
    void TearDown() override { recorder_.reset(); }
    static void TearDownTestSuite() { desktop_.reset(); }

    template <class Picker> Picker* pick(ToolbarModel::Mode mode)
    {
        recorder_->controller().selectMode(mode);
        return dynamic_cast<Picker*>(recorder_->picker());
    }

    // The screenshots saved to `shots`, once one is there or ten seconds have passed; an alert shown meanwhile is
    // kept in `alert` and dismissed (from a timer, as the alert runs an event loop of its own).
    static QStringList waitForShots(const QTemporaryDir& shots, QString* alert)
    {
        QTimer dismiss;
        dismiss.setInterval(50);
        QObject::connect(&dismiss, &QTimer::timeout, [alert] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                *alert = box->text() + QLatin1Char('\n') + box->informativeText();
                box->done(0);
            }
        });
        dismiss.start();
        QElapsedTimer clock;
        clock.start();
        QStringList saved;
        while (saved.isEmpty() && alert->isEmpty() && clock.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            saved = QDir(shots.path()).entryList({QStringLiteral("*.png")}, QDir::Files);
        }
        return saved;
    }

    ScopedPrefsFile prefs_;
    DesktopRecorderAddresses addresses_;
    std::unique_ptr<DesktopRecorder> recorder_;
    inline static std::unique_ptr<test::WaylandDesktop> desktop_;
    inline static QString failure_;
};

// No kept choice: asking the portal would put its dialog up before the picker, so the picker dims the live screen
// and says so; the display is named as a person knows it, not by the compositor's output name.
TEST_F(DesktopRecorderWaylandTest, WithoutAKeptChoiceTheDisplayPickerDimsTheLiveScreenAndNamesTheOutput)
{
    auto* picker = pick<DisplayPicker>(ToolbarModel::Mode::display);
    ASSERT_NE(picker, nullptr);
    ASSERT_EQ(picker->overlays().size(), 1u);
    PickerOverlay& overlay = *picker->overlays().front();
    EXPECT_EQ(overlay.display().name, QStringLiteral("Display 1"));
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

// Screenshots come from the desktop's screen sharing: the whole display, and an area cut from it, show the moving
// window, never XWayland's black picture posing as the screen.
TEST_F(DesktopRecorderWaylandTest, ScreenshotsShowTheScreenFromThePortal)
{
    const QTemporaryDir shots;
    ASSERT_TRUE(Prefs::set(Prefs::screenshotFolder, shots.path()));
    ASSERT_TRUE(Prefs::set(Prefs::screenshotCopyToClipboard, false));

    recorder_->controller().captureScreenshot(ScreenshotMode::display);
    auto* displays = dynamic_cast<DisplayPicker*>(recorder_->picker());
    ASSERT_NE(displays, nullptr);
    QTest::keyClick(displays->overlays().front().get(), Qt::Key_Return);
    QString alert;
    QStringList saved = waitForShots(shots, &alert);
    ASSERT_EQ(saved.size(), 1) << alert.toStdString();
    const QImage whole(QDir(shots.path()).filePath(saved.front()));
    if (const QString folder = qEnvironmentVariable("VORLEN_TEST_SHOTS"); !folder.isEmpty()) {
        whole.save(folder + QStringLiteral("/screenshot-display.png"));
    }
    ASSERT_EQ(whole.size(), test::WaylandDesktop::kScreenSize);
    EXPECT_GT(qRed(whole.pixel(40, 40)), 200);
    EXPECT_LT(qGreen(whole.pixel(40, 40)), 60);
    EXPECT_GT(qGreen(whole.pixel(1000, 100)), 100) << "the green right half";
    ASSERT_NE(recorder_->captureToast().card(), nullptr);
    EXPECT_EQ(recorder_->captureToast().card()->subtitle(), QStringLiteral("Saved \u00B7 Click to edit"));
    QFile::remove(QDir(shots.path()).filePath(saved.front()));

    // An area across the red quarter's corner: red at its top left, green at its bottom right.
    recorder_->controller().captureScreenshot(ScreenshotMode::area);
    auto* areas = dynamic_cast<AreaPicker*>(recorder_->picker());
    ASSERT_NE(areas, nullptr);
    PickerOverlay& overlay = *areas->overlays().front();
    QTest::mousePress(&overlay, Qt::LeftButton, {}, QPoint(600, 320));
    QTest::mouseMove(&overlay, QPoint(700, 400));
    QTest::mouseRelease(&overlay, Qt::LeftButton, {}, QPoint(700, 400));
    saved = waitForShots(shots, &alert);
    ASSERT_EQ(saved.size(), 1) << alert.toStdString();
    const QImage area(QDir(shots.path()).filePath(saved.front()));
    ASSERT_EQ(area.size(), QSize(100, 80));
    EXPECT_GT(qRed(area.pixel(5, 5)), 200);
    EXPECT_GT(qGreen(area.pixel(95, 75)), 100);
    EXPECT_LT(qRed(area.pixel(95, 75)), 60);
}

// A desktop whose screen sharing cannot be reached gives no picture: the person reads why and nothing is saved.
TEST_F(DesktopRecorderWaylandTest, WithoutThePortalAScreenshotIsRefusedWithAReason)
{
    recorder_.reset();
    addresses_.sessionBus = QStringLiteral("unix:path=/nonexistent/bus");
    recorder_ = std::make_unique<DesktopRecorder>(DesktopRecorderHooks{}, addresses_);
    const QTemporaryDir shots;
    ASSERT_TRUE(Prefs::set(Prefs::screenshotFolder, shots.path()));

    recorder_->controller().captureScreenshot(ScreenshotMode::display);
    auto* displays = dynamic_cast<DisplayPicker*>(recorder_->picker());
    ASSERT_NE(displays, nullptr);
    QTest::keyClick(displays->overlays().front().get(), Qt::Key_Return);
    QString alert;
    EXPECT_TRUE(waitForShots(shots, &alert).isEmpty());
    EXPECT_TRUE(
        alert.startsWith(QStringLiteral("Screenshot failed\nThe desktop gave Vorlen no picture of the screen: ")))
        << alert.toStdString();
}

} // namespace
} // namespace vorlen
