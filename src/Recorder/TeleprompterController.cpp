#include "Recorder/TeleprompterController.h"

#include "Recorder/TeleprompterPanel.h"
#include "Services/Recording/CaptureExclusions.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

namespace vorlen {

TeleprompterController::TeleprompterController()
{
    timer_.setInterval(int(1000 / TeleprompterModel::kTicksPerSecond));
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] { model_.tick(); });
    model_.onChange = [this] {
        if (panel_ != nullptr) {
            panel_->refresh();
        }
    };
}

TeleprompterController::~TeleprompterController()
{
    model_.onChange = nullptr;
    if (panel_ != nullptr && panel_->testAttribute(Qt::WA_WState_Created)) {
        CaptureExclusions::remove(std::int64_t(panel_->winId()));
    }
}

bool TeleprompterController::isShown() const
{
    return panel_ != nullptr && panel_->isVisible();
}

void TeleprompterController::show()
{
    if (panel_ == nullptr) {
        panel_ = std::make_unique<TeleprompterPanel>(model_);
        QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
        if (screen == nullptr) {
            screen = QGuiApplication::primaryScreen();
        }
        if (screen != nullptr) {
            panel_->setGeometry(TeleprompterModel::firstFrame(screen->availableGeometry()));
        }
        panel_->onClose = [guard = QPointer<TeleprompterController>(this)] {
            if (guard != nullptr) {
                guard->close();
            }
        };
    }
    panel_->show();
    panel_->raise();
    CaptureExclusions::add(std::int64_t(panel_->winId()));
    if (!timer_.isActive()) {
        timer_.start();
    }
    if (onShownChanged) {
        onShownChanged();
    }
}

void TeleprompterController::close()
{
    model_.setPlaying(false);
    timer_.stop();
    if (panel_ != nullptr) {
        CaptureExclusions::remove(std::int64_t(panel_->winId()));
        panel_->hide();
    }
    if (onShownChanged) {
        onShownChanged();
    }
}

void TeleprompterController::toggle()
{
    if (isShown()) {
        close();
    } else {
        show();
    }
}

} // namespace vorlen
