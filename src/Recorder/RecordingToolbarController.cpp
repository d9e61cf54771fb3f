#include "Recorder/RecordingToolbarController.h"

#include "Core/Bundle/ProjectBundle.h"
#include "Core/Settings/Prefs.h"
#include "Design/MenuPopUp.h"
#include "Design/Symbols.h"
#include "Platform/Capture/AudioCapture.h"
#include "Platform/Capture/CameraDevices.h"
#include "Platform/Capture/PulseAudioDevices.h"
#include "Platform/Capture/SystemAudioMeter.h"
#include "Recorder/CameraPreviewBubble.h"
#include "Recorder/CapturePanel.h"
#include "Recorder/ChromeButton.h"
#include "Recorder/ChromeGeometry.h"
#include "Recorder/RecordingToolbarView.h"
#include "Services/Recorder/ToolbarRules.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QScreen>
#include <QTimer>

#include <algorithm>

namespace vorlen {

// The devices the toolbar's labels and menus name: the sound server's microphones and the programs playing sound
// on it, and the V4L2 cameras.
class ToolbarDesktopDevices final : public ToolbarDevices {
public:
    explicit ToolbarDesktopDevices(AudioDevices& audio) : audio_(audio) {}

    std::optional<QString> cameraName(const QString& id) const override
    {
        if (id.isEmpty()) {
            return std::nullopt;
        }
        const std::optional<CameraDevice> camera = CameraDevices::camera(CameraDevices::list(), id);
        return camera ? std::optional<QString>(camera->name) : std::nullopt;
    }
    std::optional<QString> microphoneName(const QString& id) const override
    {
        const Result<AudioDeviceList> devices = audio_.list();
        if (!devices) {
            return std::nullopt;
        }
        const std::optional<AudioDevice> microphone = devices->microphone(id);
        return microphone ? std::optional<QString>(microphone->description) : std::nullopt;
    }
    // The programs playing sound now but this one: only their sound can be recorded apart.
    std::vector<RunningApplication> runningApplications() const override
    {
        std::vector<RunningApplication> applications;
        const Result<AudioDeviceList> devices = audio_.list();
        if (!devices) {
            return applications;
        }
        const std::int32_t ownPID = std::int32_t(QCoreApplication::applicationPid());
        for (const AudioApplication& application : devices->applications) {
            if (application.pid != ownPID) {
                applications.push_back(RunningApplication{
                    application.id, application.name, true,
                    application.iconName.isEmpty() ? std::nullopt : std::optional<QString>(application.iconName)});
            }
        }
        return applications;
    }

    std::vector<ToolbarMenus::Device> cameras() const
    {
        std::vector<ToolbarMenus::Device> cameras;
        for (const CameraDevice& camera : CameraDevices::list()) {
            cameras.push_back(ToolbarMenus::Device{camera.id, camera.name});
        }
        return cameras;
    }
    std::vector<ToolbarMenus::Device> microphones() const
    {
        std::vector<ToolbarMenus::Device> microphones;
        if (const Result<AudioDeviceList> devices = audio_.list()) {
            for (const AudioDevice& device : devices->microphones) {
                microphones.push_back(ToolbarMenus::Device{device.id, device.description});
            }
        }
        return microphones;
    }

private:
    AudioDevices& audio_;
};

namespace {

// Room either side of a menu section's title and for the menu's frame, in pixels.
constexpr int kMenuHeaderMargins = 40;

QScreen* toolbarScreenUnderMouse()
{
    if (QScreen* screen = QGuiApplication::screenAt(QCursor::pos())) {
        return screen;
    }
    return QGuiApplication::primaryScreen();
}

} // namespace

RecordingToolbarController::RecordingToolbarController(ToolbarModel& model, ToolbarFolderHooks folderHooks,
                                                       const QString& soundServer,
                                                       std::unique_ptr<CameraPreviewBubble> cameraPreview)
    : model_(model), folderHooks_(std::move(folderHooks)), audio_(std::make_unique<PulseAudioDevices>(soundServer)),
      devices_(std::make_unique<ToolbarDesktopDevices>(*audio_)),
      cameraPreview_(cameraPreview ? std::move(cameraPreview) : std::make_unique<CameraPreviewBubble>())
{
    // Closing the bubble turns the camera off for the next takes, not only its preview.
    cameraPreview_->onClose = [this] {
        (void)Prefs::set(Prefs::cameraDeviceID, QString());
        refresh();
        syncCameraPreview();
    };
}

RecordingToolbarController::~RecordingToolbarController()
{
    stopMeter();
    stopSystemMeter();
}

bool RecordingToolbarController::isShown() const
{
    return panel_ != nullptr && panel_->isVisible();
}

void RecordingToolbarController::show()
{
    model_.refreshDevices(*devices_);
    const bool place = panel_ == nullptr || !panel_->isVisible();
    if (panel_ == nullptr) {
        panel_ = std::make_unique<CapturePanel>(CapturePanel::Level::floating, false);
        panel_->setAccessibleName(QStringLiteral("Recording toolbar"));
        panel_->setWindowTitle(panel_->accessibleName());
        panel_->setFixedSize(1032, 120);
        panel_->setMovableByBackground(true);
        view_ = new RecordingToolbarView(model_, panel_.get());
        view_->move(0, 0);
        view_->setNote(note_);
        panel_->setFixedSize(view_->size());
        panel_->setOpaqueShape(view_->opaqueShape());
        panel_->installEventFilter(this);
    }
    if (place) {
        placePanel();
    }
    panel_->showPanel();
    startMeter();
    startSystemMeter();
    syncCameraPreview();
    if (onShown) {
        onShown();
    }
}

bool RecordingToolbarController::eventFilter(QObject* watched, QEvent* event)
{
    // Shown again outside show(): the capture chrome steps aside for a still and comes back.
    if (watched == panel_.get() && event->type() == QEvent::Show && onShown) {
        QTimer::singleShot(0, this, [this] {
            if (onShown && isShown()) {
                onShown();
            }
        });
    }
    return QObject::eventFilter(watched, event);
}

QRect RecordingToolbarController::barGeometry() const
{
    if (!isShown() || view_ == nullptr) {
        return {};
    }
    return view_->opaqueShape().boundingRect().toAlignedRect().translated(panel_->geometry().topLeft() + view_->pos());
}

void RecordingToolbarController::placePanel()
{
    if (QScreen* screen = toolbarScreenUnderMouse()) {
        const QRectF visible = ChromeGeometry::fromScreen(QRectF(screen->availableGeometry()));
        panel_->move(ChromeGeometry::panelPosition(ToolbarRules::toolbarOrigin(visible), ToolbarRules::kToolbarHeight));
    }
}

void RecordingToolbarController::placeAgain()
{
    if (!isShown()) {
        return;
    }
    placePanel();
    if (QScreen* screen = toolbarScreenUnderMouse()) {
        cameraPreview_->placeAgain(ChromeGeometry::fromScreen(QRectF(screen->availableGeometry())));
    }
}

void RecordingToolbarController::syncCameraPreview()
{
    const QString cameraID = Prefs::value(Prefs::cameraDeviceID);
    const ToolbarRules::BubbleAction action = ToolbarRules::cameraBubble(
        isShown(), cameraID, Prefs::value(Prefs::cameraPreview), ToolbarRules::CameraAuthorization::authorized);
    if (action != ToolbarRules::BubbleAction::show) {
        cameraPreview_->hide();
        return;
    }
    QScreen* screen = panel_ != nullptr && panel_->screen() != nullptr ? panel_->screen() : toolbarScreenUnderMouse();
    const QRectF visible =
        screen != nullptr ? ChromeGeometry::fromScreen(QRectF(screen->availableGeometry())) : QRectF();
    cameraPreview_->show(cameraID, visible);
}

void RecordingToolbarController::putAway()
{
    stopMeter();
    stopSystemMeter();
    cameraPreview_->hide();
    if (menu_ != nullptr) {
        menu_->close();
    }
    if (panel_ != nullptr) {
        panel_->hidePanel();
    }
}

void RecordingToolbarController::setAbovePickers(bool above)
{
    if (panel_ != nullptr) {
        panel_->setLevel(above ? CapturePanel::Level::chrome : CapturePanel::Level::floating);
    }
}

void RecordingToolbarController::setNote(const QString& note)
{
    note_ = note;
    if (view_ != nullptr) {
        view_->setNote(note);
        panel_->setFixedSize(view_->size());
        panel_->setOpaqueShape(view_->opaqueShape());
    }
}

void RecordingToolbarController::startMeter()
{
    stopMeter();
    const std::optional<QString> device =
        ToolbarRules::microphoneMeterDevice(Prefs::value(Prefs::microphoneDeviceID), true);
    if (!device) {
        return;
    }
    Result<std::unique_ptr<AudioCapture>> capture = audio_->openMicrophone(*device, false);
    if (!capture) {
        return;
    }
    AudioCaptureCallbacks callbacks;
    QPointer<RecordingToolbarController> self(this);
    AudioCapture* meter = capture->get();
    callbacks.onLevel = [self, meter](float level) {
        QMetaObject::invokeMethod(
            qApp,
            [self, meter, level] {
                if (self != nullptr && self->meter_.get() == meter) {
                    self->model_.setMicLevel(double(level));
                }
            },
            Qt::QueuedConnection);
    };
    if (!(*capture)->start(std::move(callbacks))) {
        return;
    }
    meter_ = std::move(*capture);
}

void RecordingToolbarController::stopMeter()
{
    if (meter_ != nullptr) {
        std::unique_ptr<AudioCapture> meter = std::move(meter_);
        meter->stop();
    }
    model_.setMicLevel(0);
}

void RecordingToolbarController::startSystemMeter()
{
    stopSystemMeter();
    const std::optional<QString> source = ToolbarRules::systemMeterSource(Prefs::value(Prefs::systemAudioSource), true);
    if (!source) {
        return;
    }
    auto meter = std::make_unique<SystemAudioMeter>(*audio_);
    QPointer<RecordingToolbarController> self(this);
    SystemAudioMeter* raw = meter.get();
    const Result<void> started = meter->start(*source, [self, raw](float level) {
        QMetaObject::invokeMethod(
            qApp,
            [self, raw, level] {
                if (self != nullptr && self->systemMeter_.get() == raw) {
                    self->model_.setSystemLevel(double(level));
                }
            },
            Qt::QueuedConnection);
    });
    if (started) {
        systemMeter_ = std::move(meter);
    }
}

void RecordingToolbarController::stopSystemMeter()
{
    if (systemMeter_ == nullptr) {
        return;
    }
    std::unique_ptr<SystemAudioMeter> meter = std::move(systemMeter_);
    model_.setSystemLevel(0);
    meter->stop();
}

void RecordingToolbarController::refresh()
{
    model_.refreshDevices(*devices_);
}

void RecordingToolbarController::popUp(const std::vector<ToolbarMenus::Entry>& entries, QWidget* anchor,
                                       std::function<void(const ToolbarMenus::Entry& chosen)> choose)
{
    if (menu_ != nullptr) {
        menu_->close();
    }
    auto* menu = new QMenu();
    // A title's "&" is shown, not taken as a mnemonic (a window may be called "Tom & Jerry").
    const auto shown = [](QString title) { return title.replace(QLatin1Char('&'), QStringLiteral("&&")); };
    int headerWidth = 0;
    for (const ToolbarMenus::Entry& entry : entries) {
        switch (entry.kind) {
        case ToolbarMenus::Entry::Kind::separator:
            menu->addSeparator();
            break;
        case ToolbarMenus::Entry::Kind::header:
            menu->addSection(entry.title);
            // A section's title is left out of the menu's width: the menu is made wide enough for it.
            headerWidth = std::max(headerWidth, menu->fontMetrics().horizontalAdvance(entry.title));
            break;
        case ToolbarMenus::Entry::Kind::note: {
            QAction* action = menu->addAction(shown(entry.title));
            action->setEnabled(false);
            break;
        }
        case ToolbarMenus::Entry::Kind::item: {
            QAction* action = menu->addAction(shown(entry.title));
            action->setCheckable(entry.checked);
            action->setChecked(entry.checked);
            action->setEnabled(entry.enabled);
            if (!entry.symbol.isEmpty()) {
                action->setIcon(Symbols::icon(entry.symbol, 16, QFont::Normal, QColor(0xD8, 0xD8, 0xD8)));
            } else if (!entry.iconName.isEmpty()) {
                if (const QIcon icon = QIcon::fromTheme(entry.iconName); !icon.isNull()) {
                    action->setIcon(QIcon(icon.pixmap(16, 16)));
                }
            }
            connect(action, &QAction::triggered, this, [choose, entry] { choose(entry); });
            break;
        }
        }
    }
    if (headerWidth > 0) {
        menu->setMinimumWidth(headerWidth + kMenuHeaderMargins);
    }
    menu_ = menu;
    const QPoint at = anchor != nullptr ? anchor->mapToGlobal(QPoint(0, 0)) : QCursor::pos();
    // Above the button: the toolbar sits at the bottom of the screen.
    vorlen::popUp(*menu, QPoint(at.x(), at.y() - menu->sizeHint().height() - 4));
}

void RecordingToolbarController::showCameraMenu()
{
    const auto entries = ToolbarMenus::cameraMenu(Prefs::value(Prefs::cameraDeviceID), devices_->cameras(),
                                                  Prefs::value(Prefs::cameraPreview));
    popUp(entries, view_ != nullptr ? view_->cameraButton() : nullptr, [this](const ToolbarMenus::Entry& chosen) {
        if (chosen.value == ToolbarMenus::kPreviewToggle) {
            (void)Prefs::set(Prefs::cameraPreview, !Prefs::value(Prefs::cameraPreview));
        } else {
            (void)Prefs::set(Prefs::cameraDeviceID, chosen.value);
        }
        refresh();
        syncCameraPreview();
    });
}

void RecordingToolbarController::showMicrophoneMenu()
{
    const auto entries = ToolbarMenus::microphoneMenu(Prefs::value(Prefs::microphoneDeviceID), devices_->microphones());
    popUp(entries, view_ != nullptr ? view_->microphoneButton() : nullptr, [this](const ToolbarMenus::Entry& chosen) {
        (void)Prefs::set(Prefs::microphoneDeviceID, chosen.value);
        refresh();
        if (isShown()) {
            startMeter();
        }
    });
}

void RecordingToolbarController::showSystemAudioMenu()
{
    const auto entries =
        ToolbarMenus::systemAudioMenu(Prefs::value(Prefs::systemAudioSource),
                                      ToolbarMenus::systemAudioCandidates(devices_->runningApplications(), {}));
    popUp(entries, view_ != nullptr ? view_->systemAudioButton() : nullptr, [this](const ToolbarMenus::Entry& chosen) {
        (void)Prefs::set(Prefs::systemAudioSource, chosen.value);
        refresh();
        if (isShown()) {
            startSystemMeter();
        }
        if (onSystemAudioChange) {
            onSystemAudioChange();
        }
    });
}

void RecordingToolbarController::showFolderMenu()
{
    std::vector<QString> bundles = ProjectBundle::list(Prefs::projectsFolder());
    const bool withoutTray = folderHooks_.showsTrayIcon && !folderHooks_.showsTrayIcon();
    const auto entries = ToolbarMenus::folderMenu(bundles, withoutTray);
    popUp(entries, view_ != nullptr ? view_->folderButton() : nullptr, [this](const ToolbarMenus::Entry& chosen) {
        if (chosen.value == QStringLiteral("library")) {
            if (folderHooks_.showLibrary) {
                folderHooks_.showLibrary();
            }
        } else if (chosen.value == QStringLiteral("quit")) {
            if (folderHooks_.quit) {
                folderHooks_.quit();
            }
        } else if (chosen.value == QStringLiteral("projectsFolder")) {
            if (folderHooks_.openProjectsFolder) {
                folderHooks_.openProjectsFolder();
            }
        } else if (chosen.value == QStringLiteral("open")) {
            if (folderHooks_.openPanel) {
                folderHooks_.openPanel();
            }
        } else if (folderHooks_.openProject) {
            folderHooks_.openProject(chosen.value);
        }
    });
}

void RecordingToolbarController::showDeviceMenu(std::function<void(const CaptureTarget& target)> onPick,
                                                const std::vector<WindowInfo>& windows,
                                                const std::vector<DisplayInfo>& displays, std::uint32_t mainDisplayID)
{
    // No phone or tablet is listed as a device here: the mirror and emulator windows among `windows` are offered.
    const auto entries = ToolbarMenus::deviceMenu({}, windows);
    popUp(entries, view_ != nullptr ? view_->modeButton(ToolbarModel::Mode::device) : nullptr,
          [onPick = std::move(onPick), windows, displays, mainDisplayID](const ToolbarMenus::Entry& chosen) {
              const auto window = std::find_if(windows.begin(), windows.end(), [&](const WindowInfo& each) {
                  return QString::number(each.id) == chosen.value;
              });
              if (window != windows.end() && onPick) {
                  onPick(ToolbarMenus::simulatorTarget(*window, displays, mainDisplayID));
              }
          });
}

} // namespace vorlen
