#pragma once

#include "Recorder/CapturePanel.h"
#include "Services/Recording/CaptureContent.h"

#include <QRect>
#include <QRectF>
#include <QStringList>

#include <memory>
#include <optional>

class QVariantAnimation;

namespace vorlen {

class ChromeButton;
class PillModel;
class PillWarningPanel;

// The floating pill of a take: the pulsing dot, the elapsed time, and pause or resume, stop, flag, restart and
// discard. It draws its model and calls the model's callbacks; it never acts on the take itself. Dragging the
// card's background moves it. Each new warning of the model, and each told again in its place, shows on a card
// beside the pill (PillWarningPanel) while the pill is shown; all of them are the pill's tooltip. While the take
// starts, what it waits for shows on such a card with a Cancel button.
// Thread: main thread only. The model outlives the panel's use of it (until detach()).
class RecordingPillPanel final : public CapturePanel {
    Q_OBJECT
public:
    explicit RecordingPillPanel(PillModel& model, QWidget* parent = nullptr);
    ~RecordingPillPanel() override;

    // Places the panel on `screen`, keeping the card off `avoiding` (global points) when given and
    // `keepOutside`, and shows it without activating anything.
    void showOn(const DisplayInfo& screen, const std::optional<QRectF>& avoiding, bool keepOutside);
    // Stops observing the model; the panel then only hides.
    void detach();

    // The card's rectangle in the panel, 284 x 44 at a 28-point inset.
    static QRectF cardRect();

    ChromeButton* pauseButton() const { return pause_; }
    ChromeButton* stopButton() const { return stop_; }
    ChromeButton* flagButton() const { return flag_; }
    ChromeButton* restartButton() const { return restart_; }
    ChromeButton* discardButton() const { return discard_; }
    // The elapsed time, or "Starting" while the take's devices open.
    QString timeText() const;
    // Whether the card marks that the take has warnings; its tooltip then lists them, oldest first.
    bool showsWarning() const;
    // The card showing the latest warning; null before the first.
    PillWarningPanel* warningPanel() const { return warningPanel_.get(); }
    // The card telling what the starting take waits for, with its Cancel; null before the first such wait.
    PillWarningPanel* waitingPanel() const { return waitingPanel_.get(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void modelChanged();
    // Shows or hides the card of what the start waits for.
    void showWaiting();

    PillModel* model_;
    ChromeButton* pause_ = nullptr;
    ChromeButton* stop_ = nullptr;
    ChromeButton* flag_ = nullptr;
    ChromeButton* restart_ = nullptr;
    ChromeButton* discard_ = nullptr;
    QVariantAnimation* pulse_ = nullptr;
    double dotOpacity_ = 1;
    std::int64_t shownFlags_ = 0;
    bool isFlagPulsing_ = false;
    // The model's warnings at the last change.
    QStringList seenWarnings_;
    // The first of the take's warnings on the card now.
    qsizetype firstOnCard_ = 0;
    std::unique_ptr<PillWarningPanel> warningPanel_;
    std::unique_ptr<PillWarningPanel> waitingPanel_;
    // The recorded area the pill keeps clear of, in Qt's screen coordinates.
    std::optional<QRect> avoided_;
};

} // namespace vorlen
