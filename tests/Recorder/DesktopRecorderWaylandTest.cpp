#include "BuiltFile.h"
#include "Core/ScopedPrefsFile.h"
#include "Core/Settings/Prefs.h"
#include "Platform/Capture/ScreenSource.h"
#include "Platform/Capture/SessionBusFixture.h"
#include "Platform/Wayland/FakeScreenCastPortal.h"
#include "Platform/Wayland/PipeWireTestProducer.h"
#include "Platform/Wayland/WaylandDesktop.h"
#include "Recorder/AreaPicker.h"
#include "Recorder/CaptureToast.h"
#include "Recorder/ChromeButton.h"
#include "Recorder/ChromeGeometry.h"
#include "Recorder/DesktopRecorder.h"
#include "Recorder/DesktopRecorderPickers.h"
#include "Recorder/DesktopScreenshotDesk.h"
#include "Recorder/PickerOverlay.h"
#include "Recorder/ScreenPickers.h"
#include "Services/Recorder/ScreenshotService.h"
#include "Services/Recorder/ToolbarModel.h"
#include "Services/Recording/RecordingSources.h"
#include "Services/Recording/ScreenStill.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace vorlen {
namespace {

// The compositor's virtual pointer (tests/helpers/WaylandPointer.cpp): moves and presses reach the program from
// sway as a mouse's do. Each command returns once sway has taken it; the program's loop runs meanwhile.
class VirtualPointer {
public:
    ~VirtualPointer()
    {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished();
        }
    }
    bool start()
    {
        process_.start(builtFile(VORLEN_WAYLAND_POINTER),
                       {QString::number(test::WaylandDesktop::kScreenSize.width()),
                        QString::number(test::WaylandDesktop::kScreenSize.height())});
        return answer() == QLatin1String("ready");
    }
    void move(const QPoint& point) { send(QStringLiteral("move %1 %2").arg(point.x()).arg(point.y())); }
    void press() { send(QStringLiteral("press")); }
    void release() { send(QStringLiteral("release")); }
    // A drag as a hand makes it: down, through ten steps, up.
    void drag(const QPoint& from, const QPoint& to)
    {
        move(from);
        press();
        for (int step = 1; step <= 10; ++step) {
            move(from + (to - from) * step / 10);
        }
        release();
    }

private:
    void send(const QString& command)
    {
        process_.write((command + QLatin1Char('\n')).toUtf8());
        const QString answered = answer();
        EXPECT_EQ(answered, QStringLiteral("ok")) << command.toStdString();
    }
    QString answer()
    {
        QElapsedTimer clock;
        clock.start();
        while (!process_.canReadLine() && clock.elapsed() < 5000 && process_.state() != QProcess::NotRunning) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            process_.waitForReadyRead(5);
        }
        return QString::fromUtf8(process_.readLine()).trimmed();
    }
    QProcess process_;
};

QString swaymsg(const QStringList& arguments)
{
    QProcess sway;
    sway.start(QStringLiteral("swaymsg"), arguments);
    sway.waitForFinished(5000);
    return QString::fromUtf8(sway.readAllStandardOutput());
}

// The title of the window sway shows full screen on the output, by its tree; empty for none.
QString swayFullScreen()
{
    const QJsonDocument tree =
        QJsonDocument::fromJson(swaymsg({QStringLiteral("-t"), QStringLiteral("get_tree")}).toUtf8());
    std::function<QString(const QJsonObject&)> find = [&](const QJsonObject& node) -> QString {
        if (node.value(QStringLiteral("fullscreen_mode")).toInt() == 1 &&
            node.value(QStringLiteral("type")).toString() == QLatin1String("con") &&
            node.value(QStringLiteral("visible")).toBool()) {
            return node.value(QStringLiteral("name")).toString();
        }
        for (const QString& key : {QStringLiteral("nodes"), QStringLiteral("floating_nodes")}) {
            for (const QJsonValue& child : node.value(key).toArray()) {
                if (const QString found = find(child.toObject()); !found.isEmpty()) {
                    return found;
                }
            }
        }
        return {};
    };
    return find(tree.object());
}

// Runs the loop until `done` or `milliseconds` have passed; whether it is done.
template <class Condition> bool waitFor(Condition done, int milliseconds = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
}

// The screen as the compositor shows it, read by grim (the desktop's screen sharing sends a picture only once the
// screen changed, and a picker over it holds still); kept under VORLEN_TEST_SHOTS as `name` to be looked at.
QImage screenPicture(const QString& name)
{
    QProcess grim;
    grim.start(QStringLiteral("grim"), {QStringLiteral("-t"), QStringLiteral("ppm"), QStringLiteral("-")});
    waitFor([&] { return grim.state() == QProcess::NotRunning; }, 10000);
    QImage picture;
    picture.loadFromData(grim.readAllStandardOutput(), "PPM");
    if (const QString folder = qEnvironmentVariable("VORLEN_TEST_SHOTS"); !folder.isEmpty() && !picture.isNull()) {
        picture.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
    return picture;
}

// The cursor modes the desktop's screen cast back end was asked for, session by session, from its log.
QStringList castCursorModes()
{
    QFile log(qEnvironmentVariable("WAYLAND_CHAIN_LOGS") + QStringLiteral("/xdpw.log"));
    QStringList modes;
    if (!log.open(QIODevice::ReadOnly)) {
        return modes;
    }
    const QRegularExpression option(QStringLiteral("option cursor_mode:(\\d+)"));
    for (const QString& line : QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'))) {
        if (const QRegularExpressionMatch match = option.match(line); match.hasMatch()) {
            modes << match.captured(1);
        }
    }
    return modes;
}

bool isRed(QRgb pixel)
{
    return qRed(pixel) > 200 && qGreen(pixel) < 60 && qBlue(pixel) < 60;
}

bool isGreen(QRgb pixel)
{
    return qGreen(pixel) > 100 && qRed(pixel) < 60;
}

// The pickers on the headless Wayland desktop of scripts/wayland-chain (entry Wayland/recorder): one output,
// HEADLESS-1, 1280 x 720, the moving window on it (the portal sends frames only when the screen changes); the
// pickers are the real platform's windows there, which sway lays out as tiles unless they are full screen, and the
// pointer is sway's virtual one. XWayland's picture of the screen would be black. Skipped elsewhere.
class DesktopRecorderWaylandTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("WAYLAND_CHAIN_SWAY_RUNTIME")) {
            GTEST_SKIP() << "runs on the headless Wayland desktop only (ctest -L wayland)";
        }
        ASSERT_TRUE(QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
            << "the pickers are tested as the desktop's own windows (QT_QPA_PLATFORM=wayland)";
        if (!desktop_) {
            desktop_ = test::WaylandDesktop::start(&failure_);
            pointer_ = std::make_unique<VirtualPointer>();
            ASSERT_TRUE(pointer_->start()) << "no virtual pointer on the desktop";
        }
        ASSERT_TRUE(desktop_) << failure_.toStdString();
        // A plain tile, as most windows are: a new window would be laid out beside it unless full screen.
        swaymsg({QStringLiteral("[app_id=\"vorlen-moving-window\"]"), QStringLiteral("fullscreen"),
                 QStringLiteral("disable")});
        // The display under the pointer shows its card.
        pointer_->move(QPoint(640, 360));
        recorder_ = std::make_unique<DesktopRecorder>(DesktopRecorderHooks{}, addresses_);
        recorder_->controller().showToolbar();
    }
    void TearDown() override { recorder_.reset(); }
    static void TearDownTestSuite()
    {
        pointer_.reset();
        desktop_.reset();
    }

    template <class Picker> Picker* pick(ToolbarModel::Mode mode)
    {
        recorder_->controller().selectMode(mode);
        return opened<Picker>();
    }
    // The picker once its overlays are up and cover the display (a Wayland picker with a kept choice waits for
    // its still of the screen first); null when none did.
    template <class Picker> Picker* opened()
    {
        auto* picker = dynamic_cast<Picker*>(recorder_->picker());
        if (picker == nullptr) {
            return nullptr;
        }
        const bool covered = waitFor([&] {
            return !picker->overlays().empty() && std::all_of(picker->overlays().begin(), picker->overlays().end(),
                                                              [](const auto& overlay) { return overlay->covers(); });
        });
        // And as sway has it: the overlay is the output's full-screen window, and its first picture is on screen:
        // the display picker's border or a dim over the top-left corner, where the moving window is red, or the area
        // picker's hint at the top, where it is green.
        const auto drawn = [] {
            const QImage screen = screenPicture(QStringLiteral("picker-opening"));
            return !screen.isNull() && (!isRed(screen.pixel(1, 1)) || !isGreen(screen.pixel(640, 90)));
        };
        return covered && waitFor([] { return swayFullScreen() == QStringLiteral("Picker on Display 1"); }) &&
                       waitFor(drawn)
                   ? picker
                   : nullptr;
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
    inline static std::unique_ptr<VirtualPointer> pointer_;
    inline static QString failure_;
};

// No kept choice: asking the portal would put its dialog up before the picker, so the picker shows no picture
// and says why, whole; it covers the output sway would have tiled it on, and names it as a person knows it, not by the
// output.
TEST_F(DesktopRecorderWaylandTest, WithoutAKeptChoiceTheDisplayPickerCoversTheOutputAndSaysWhyItShowsNoPicture)
{
    auto* picker = pick<DisplayPicker>(ToolbarModel::Mode::display);
    ASSERT_NE(picker, nullptr) << "the picker did not cover the display";
    ASSERT_EQ(picker->overlays().size(), 1u);
    PickerOverlay& overlay = *picker->overlays().front();
    EXPECT_EQ(overlay.display().name, QStringLiteral("Display 1"));
    EXPECT_EQ(overlay.size(), test::WaylandDesktop::kScreenSize);
    EXPECT_FALSE(overlay.showsScreenPicture());
    EXPECT_EQ(overlay.dimmedNote(), PickerOverlay::withoutSharingNote());
    // What the screen shows: the picker over all of it, its cover plain (nothing claims to show through).
    const QImage screen = screenPicture(QStringLiteral("display-picker-without-picture"));
    ASSERT_EQ(screen.size(), test::WaylandDesktop::kScreenSize);
    for (const QPoint corner : {QPoint(4, 4), QPoint(1275, 4), QPoint(4, 715), QPoint(1275, 715)}) {
        const QRgb pixel = screen.pixel(corner);
        EXPECT_TRUE(!isRed(pixel) && !isGreen(pixel))
            << "the moving window shows at " << corner.x() << "," << corner.y();
    }
}

// With a kept choice the portal answers without a dialog: the overlay shows the screen from one frame of it, taken
// before the picker came up, over the whole output.
TEST_F(DesktopRecorderWaylandTest, WithAKeptChoiceThePickersShowTheScreenFromThePortal)
{
    // A first cast keeps the choice, as a first take does.
    const Result<QImage> first = ScreenStill::grab(*RecordingSources::waylandScreen());
    ASSERT_TRUE(first) << first.error().message.toStdString();
    ASSERT_FALSE(Prefs::value(Prefs::screenCastRestoreToken).isEmpty());

    for (const ToolbarModel::Mode mode : {ToolbarModel::Mode::display, ToolbarModel::Mode::area}) {
        recorder_->controller().selectMode(mode);
        PickerOverlay* overlay = nullptr;
        if (auto* area = opened<AreaPicker>()) {
            overlay = area->overlays().front().get();
        } else if (auto* display = opened<DisplayPicker>()) {
            overlay = display->overlays().front().get();
        }
        ASSERT_NE(overlay, nullptr) << "no picker covered the display";
        ASSERT_TRUE(waitFor([&] { return overlay->showsScreenPicture(); })) << "no picture from the portal";
        const QString name = mode == ToolbarModel::Mode::display ? QStringLiteral("display") : QStringLiteral("area");
        const QImage screen = screenPicture(name + QStringLiteral("-picker-with-picture"));
        ASSERT_EQ(screen.size(), test::WaylandDesktop::kScreenSize);
        // The moving window's red top-left quarter where it lies, and its green right half, dimmed by the area
        // picker: the picture fills the screen at its own size, not squeezed into a tile.
        const auto reddish = [](QRgb pixel) { return qRed(pixel) > 100 && qRed(pixel) > 3 * qGreen(pixel); };
        const auto greenish = [](QRgb pixel) { return qGreen(pixel) > 50 && qGreen(pixel) > 3 * qRed(pixel); };
        EXPECT_TRUE(reddish(screen.pixel(40, 40))) << name.toStdString();
        EXPECT_TRUE(reddish(screen.pixel(620, 200))) << name.toStdString();
        EXPECT_TRUE(greenish(screen.pixel(660, 200))) << name.toStdString();
        EXPECT_TRUE(greenish(screen.pixel(1200, 40))) << name.toStdString();
        recorder_->picker()->cancel();
    }
}

// Wayland lets no program move another's windows: the area picker neither offers arranging nor arranges on "A".
// Its control bar is part of the full-screen overlay: a window of its own would be laid out under it.
TEST_F(DesktopRecorderWaylandTest, TheAreaPickerOffersNoArrangingOnWaylandAndShowsItsBarOverTheScreen)
{
    auto* picker = pick<AreaPicker>(ToolbarModel::Mode::area);
    ASSERT_NE(picker, nullptr) << "the picker did not cover the display";
    EXPECT_FALSE(picker->canArrange());
    PickerOverlay& overlay = *picker->overlays().front();
    QTest::keyClick(&overlay, Qt::Key_A);
    EXPECT_FALSE(picker->isArranging());
    // Drawing an area by hand brings the control bar, without the arrange button.
    pointer_->drag(QPoint(200, 200), QPoint(500, 400));
    ASSERT_TRUE(waitFor([&] { return picker->primaryButton() != nullptr && picker->primaryButton()->isVisible(); }))
        << "no control bar after drawing an area";
    EXPECT_FALSE(picker->arrangeButton()->isVisible());
    ASSERT_TRUE(picker->rect().has_value());
    EXPECT_EQ(ChromeGeometry::toScreen(*picker->rect()).toRect(), QRect(200, 200, 300, 200));
    // The bar shows on the screen under the area.
    const QImage screen = screenPicture(QStringLiteral("area-picker-with-bar"));
    const QRect bar(picker->controlBar()->mapTo(&overlay, QPoint(0, 0)), picker->controlBar()->size());
    EXPECT_GT(bar.center().y(), 400);
    EXPECT_TRUE(overlay.rect().contains(bar));
    ASSERT_FALSE(screen.isNull());
    const QRgb middle = screen.pixel(bar.center());
    EXPECT_NE(middle, screen.pixel(bar.center().x(), bar.bottom() + 30)) << "nothing drawn where the bar is";
}

// No other program's window is known on Wayland: the Screenshot picker offers no click on one, only the area and
// the full screen, as its hint on the screen reads.
TEST_F(DesktopRecorderWaylandTest, TheScreenshotPickerOffersNoClickOnAWindowOnWayland)
{
    auto* picker = pick<AreaPicker>(ToolbarModel::Mode::screenshot);
    ASSERT_NE(picker, nullptr) << "the picker did not cover the display";
    EXPECT_FALSE(picker->canPickWindows());
    const QImage screen = screenPicture(QStringLiteral("screenshot-picker"));
    ASSERT_FALSE(screen.isNull());
    const Result<QStringList> lines =
        ScreenshotService::recognizeLines(ScreenshotService::textRecognizers(), screen.copy(0, 60, 1280, 60));
    ASSERT_TRUE(lines) << lines.error().message.toStdString();
    const QString hint = lines->join(QLatin1Char(' '));
    EXPECT_TRUE(hint.contains(QStringLiteral("Return for the full screen"))) << hint.toStdString();
    EXPECT_FALSE(hint.contains(QStringLiteral("window"), Qt::CaseInsensitive)) << hint.toStdString();
    // A click where a window would be picks nothing and leaves the picker up.
    pointer_->move(QPoint(900, 500));
    pointer_->press();
    pointer_->release();
    EXPECT_FALSE(waitFor([&] { return recorder_->picker() == nullptr; }, 500));
}

// Screenshots come from the desktop's screen sharing: the whole display, and an area dragged on the full-screen
// picker with sway's pointer, cut from where it was dragged; "Include mouse cursor" off leaves the pointer out.
TEST_F(DesktopRecorderWaylandTest, ScreenshotsShowTheScreenFromThePortalWithoutThePointer)
{
    const QTemporaryDir shots;
    ASSERT_TRUE(Prefs::set(Prefs::screenshotFolder, shots.path()));
    ASSERT_TRUE(Prefs::set(Prefs::screenshotCopyToClipboard, false));
    ASSERT_TRUE(Prefs::set(Prefs::screenshotIncludeCursor, false));

    recorder_->controller().captureScreenshot(ScreenshotMode::display);
    auto* displays = opened<DisplayPicker>();
    ASSERT_NE(displays, nullptr) << "the picker did not cover the display";
    QTest::keyClick(displays->overlays().front().get(), Qt::Key_Return);
    QString alert;
    QStringList saved = waitForShots(shots, &alert);
    ASSERT_EQ(saved.size(), 1) << alert.toStdString();
    const QImage whole(QDir(shots.path()).filePath(saved.front()));
    if (const QString folder = qEnvironmentVariable("VORLEN_TEST_SHOTS"); !folder.isEmpty()) {
        whole.save(folder + QStringLiteral("/screenshot-display.png"));
    }
    ASSERT_EQ(whole.size(), test::WaylandDesktop::kScreenSize);
    EXPECT_TRUE(isRed(whole.pixel(40, 40)));
    EXPECT_TRUE(isGreen(whole.pixel(1000, 100))) << "the green right half";
    // The desktop was asked to leave the pointer out (1), not to draw it in (2). Its headless output draws its
    // software pointer into every picture all the same: no picture here can tell.
    EXPECT_EQ(castCursorModes().value(castCursorModes().size() - 1), QStringLiteral("1"));
    EXPECT_TRUE(alert.isEmpty()) << alert.toStdString();
    ASSERT_NE(recorder_->captureToast().card(), nullptr);
    EXPECT_EQ(recorder_->captureToast().card()->subtitle(), QStringLiteral("Saved \u00B7 Click to edit"));
    QFile::remove(QDir(shots.path()).filePath(saved.front()));

    // An area dragged across the red quarter's corner: red at its top left, green at its bottom right.
    recorder_->controller().captureScreenshot(ScreenshotMode::area);
    auto* areas = opened<AreaPicker>();
    ASSERT_NE(areas, nullptr) << "the picker did not cover the display";
    pointer_->drag(QPoint(540, 260), QPoint(840, 460));
    saved = waitForShots(shots, &alert);
    ASSERT_EQ(saved.size(), 1) << alert.toStdString();
    const QImage area(QDir(shots.path()).filePath(saved.front()));
    if (const QString folder = qEnvironmentVariable("VORLEN_TEST_SHOTS"); !folder.isEmpty()) {
        area.save(folder + QStringLiteral("/screenshot-area.png"));
    }
    ASSERT_EQ(area.size(), QSize(300, 200));
    EXPECT_TRUE(isRed(area.pixel(5, 5)));
    EXPECT_TRUE(isRed(area.pixel(95, 95)));
    EXPECT_TRUE(isGreen(area.pixel(105, 105)));
    EXPECT_TRUE(isGreen(area.pixel(295, 195)));
}

// An area recording the same way: dragged on the full-screen picker and started from the bar's Record button, both
// by sway's pointer; the take's area is where the drag was.
TEST_F(DesktopRecorderWaylandTest, AnAreaRecordingTakesTheDraggedPlace)
{
    auto* picker = pick<AreaPicker>(ToolbarModel::Mode::area);
    ASSERT_NE(picker, nullptr) << "the picker did not cover the display";
    pointer_->drag(QPoint(540, 260), QPoint(840, 460));
    ASSERT_TRUE(waitFor([&] { return picker->primaryButton() != nullptr && picker->primaryButton()->isVisible(); }));
    // An alert on the way (its own event loop) is kept and dismissed.
    QString alert;
    QTimer dismiss;
    dismiss.setInterval(50);
    QObject::connect(&dismiss, &QTimer::timeout, [&alert] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            alert += box->text() + QLatin1Char('\n') + box->informativeText();
            box->done(0);
        }
    });
    dismiss.start();
    ChromeButton* record = picker->primaryButton();
    const QPoint onScreen = record->mapTo(picker->overlays().front().get(), record->rect().center());
    pointer_->move(onScreen);
    pointer_->press();
    pointer_->release();
    ASSERT_TRUE(waitFor([&] { return recorder_->picker() == nullptr; })) << "the Record button did not start the take";
    EXPECT_TRUE(alert.isEmpty()) << alert.toStdString();
    const std::optional<QRectF> taken = Prefs::lastAreaRect();
    ASSERT_TRUE(taken);
    EXPECT_EQ(ChromeGeometry::toScreen(*taken).toRect(), QRect(540, 260, 300, 200));
    // The take runs once the countdown is over; it is thrown away.
    ASSERT_TRUE(waitFor([&] { return recorder_->controller().isRecording(); }, 20000)) << alert.toStdString();
    recorder_->controller().discardRecording(false);
    EXPECT_TRUE(waitFor([&] { return !recorder_->controller().isRecording(); }, 20000));
}

// A desktop whose screen sharing cannot leave the pointer out (a fake portal on a private bus offering only to draw
// it in, handing over a stream of the test's own): the screenshot is taken all the same, and the person is told
// so with the first one of the run only.
TEST_F(DesktopRecorderWaylandTest, ADesktopThatCannotHideThePointerIsToldOnceARun)
{
    QString failure;
    const std::unique_ptr<test::SessionBus> bus = test::SessionBus::start(&failure);
    ASSERT_TRUE(bus) << failure.toStdString();
    const std::unique_ptr<test::PipeWireTestProducer> producer =
        test::PipeWireTestProducer::start(test::PipeWireTestProducer::Memory::sharedMemory, &failure);
    ASSERT_TRUE(producer) << failure.toStdString();
    constexpr std::uint32_t kEmbeddedOnly = 2;
    const std::unique_ptr<test::FakeScreenCastPortal> portal = test::FakeScreenCastPortal::start(
        bus->address(),
        test::FakeScreenCastPortal::Grant{producer->nodeID(), test::PipeWireTestProducer::pipeWireSocket(),
                                          kEmbeddedOnly},
        &failure);
    ASSERT_TRUE(portal) << failure.toStdString();
    recorder_.reset();
    addresses_.sessionBus = bus->address();
    recorder_ = std::make_unique<DesktopRecorder>(DesktopRecorderHooks{}, addresses_);
    const QTemporaryDir shots;
    ASSERT_TRUE(Prefs::set(Prefs::screenshotFolder, shots.path()));
    ASSERT_TRUE(Prefs::set(Prefs::screenshotCopyToClipboard, false));
    ASSERT_TRUE(Prefs::set(Prefs::screenshotIncludeCursor, false));

    QStringList alerts;
    QTimer dismiss;
    dismiss.setInterval(50);
    QObject::connect(&dismiss, &QTimer::timeout, [&alerts] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            alerts << box->text() + QLatin1Char('\n') + box->informativeText();
            box->done(0);
        }
    });
    dismiss.start();
    for (int shot = 0; shot < 2; ++shot) {
        recorder_->controller().captureScreenshot(ScreenshotMode::display);
        auto* displays = opened<DisplayPicker>();
        ASSERT_NE(displays, nullptr) << "the picker did not cover the display";
        QTest::keyClick(displays->overlays().front().get(), Qt::Key_Return);
        ASSERT_TRUE(waitFor([&] { return !QDir(shots.path()).entryList({QStringLiteral("*.png")}).isEmpty(); }))
            << alerts.join(QLatin1Char('\n')).toStdString();
        // The note comes once the still was delivered.
        waitFor([&] { return !alerts.isEmpty(); }, shot == 0 ? 5000 : 1000);
        for (const QString& name : QDir(shots.path()).entryList({QStringLiteral("*.png")})) {
            QFile::remove(QDir(shots.path()).filePath(name));
        }
    }
    EXPECT_EQ(alerts, QStringList{QStringLiteral("The pointer is in the screenshot\n") +
                                  DesktopScreenshotDesk::pointerLeftInNote()});
    // Nothing was asked of a portal that cannot hide it.
    EXPECT_EQ(portal->calls().cursorModes, (QList<int>{-1, -1}));
}

// A compositor that takes the picker's full screen back (here sway, told so) leaves it laid out as a tile, where a
// place picked on it would not be the place it shows: the picker goes and the person reads why.
TEST_F(DesktopRecorderWaylandTest, APickerTheCompositorStopsCoveringTheScreenIsCancelledWithAReason)
{
    auto* picker = pick<AreaPicker>(ToolbarModel::Mode::area);
    ASSERT_NE(picker, nullptr) << "the picker did not cover the display";
    swaymsg(
        {QStringLiteral("[title=\"Picker on Display 1\"]"), QStringLiteral("fullscreen"), QStringLiteral("disable")});
    const QTemporaryDir unused;
    QString alert;
    waitForShots(unused, &alert);
    EXPECT_EQ(alert, QStringLiteral("The picker could not cover the screen\n") +
                         DesktopRecorderPickers::coverRefusal(QStringLiteral("Display 1")));
    EXPECT_EQ(recorder_->picker(), nullptr);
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
    auto* displays = opened<DisplayPicker>();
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
