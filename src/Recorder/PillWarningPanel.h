#pragma once

#include "Recorder/CapturePanel.h"

#include <QRect>
#include <QString>

#include <functional>
#include <optional>

namespace vorlen {

class ChromeButton;

// The latest warning of a running take (its disk almost full, a source it goes on without) on a card beside the
// recording pill: above it, or below it when the screen has no room above or the recorded area is there. It is not
// shown where it would cover the recorded area (it would be in the recording). It stays for the rest of the take;
// a click on the card puts it away until the next warning, or until one on it is told again with new figures.
// The same card tells what a starting take waits for, with a Cancel button; that one stays until the wait ends.
// Thread: main thread only.
class PillWarningPanel final : public CapturePanel {
    Q_OBJECT
public:
    PillWarningPanel();

    // Shows `warning` beside the pill whose panel has the geometry `pill`, clear of `avoided` (both in Qt's screen
    // coordinates).
    void showWarning(const QString& warning, const QRect& pill, const std::optional<QRect>& avoided);
    // Shows what the start waits for, with a Cancel button calling `onCancel`; a click elsewhere on the card does
    // nothing.
    void showWaiting(const QString& note, const QRect& pill, const std::optional<QRect>& avoided,
                     std::function<void()> onCancel);
    // The Cancel button; null unless showWaiting() made it.
    ChromeButton* cancelButton() const { return cancel_; }
    // Keeps the card beside the pill after it moved; hides it when no place beside it is clear of `avoided`.
    void follow(const QRect& pill, const std::optional<QRect>& avoided);
    const QString& warning() const { return warning_; }
    // The card inside the panel.
    QRectF cardRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    // Moves the card beside the pill; false when no place there is clear of `avoided`.
    bool place(const QRect& pill, const std::optional<QRect>& avoided);

    void showCard(const QString& warning, const QRect& pill, const std::optional<QRect>& avoided);

    QString warning_;
    bool isWaiting_ = false;
    ChromeButton* cancel_ = nullptr;
    std::function<void()> onCancel_;
};

} // namespace vorlen
