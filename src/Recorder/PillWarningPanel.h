#pragma once

#include "Recorder/CapturePanel.h"

#include <QRect>
#include <QString>

namespace vorlen {

// The latest warning of a running take (its disk almost full, a source it goes on without) on a card beside the
// recording pill: above it, or below it when the screen has no room above. It stays for the rest of the take; a
// click on the card puts it away until the next warning.
// Thread: main thread only.
class PillWarningPanel final : public CapturePanel {
    Q_OBJECT
public:
    PillWarningPanel();

    // Shows `warning` beside the pill whose panel has the global geometry `pill`.
    void showWarning(const QString& warning, const QRect& pill);
    // Keeps a shown card beside the pill after it moved.
    void follow(const QRect& pill);
    const QString& warning() const { return warning_; }
    // The card inside the panel.
    QRectF cardRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QString warning_;
};

} // namespace vorlen
