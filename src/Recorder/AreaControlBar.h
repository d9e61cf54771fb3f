#pragma once

#include "Recorder/CapturePanel.h"
#include "Services/Recorder/RecorderPickers.h"

#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace vorlen {

class ChromeButton;

// The area picker's control bar under a finished selection: one chip per aspect, the arrange button (only where
// windows can be arranged), the primary button named after the pick's purpose, and Cancel. It shows the state the
// picker hands it and reports presses as signals; what they do, and where the bar stands, is the picker's.
// Thread: main thread only.
class AreaControlBar final : public CapturePanel {
    Q_OBJECT
public:
    AreaControlBar(PickPurpose purpose, bool canArrange);

    // The aspect choices in chip order: "free", then "w:h" ratios.
    static const QStringList& aspects();
    // The bar's bottom-left origin for the selection `rect` on the display `screenFrame`: 12 points under the
    // selection, above it when no room is below, inside its bottom when neither fits; kept on the display
    // horizontally.
    static QPointF origin(const QRectF& rect, const QRectF& screenFrame);
    // Moves the bar to its origin for `rect` on `screenFrame`.
    void place(const QRectF& rect, const QRectF& screenFrame);
    // The chip of `aspect` shows chosen, the arrange button on while `isArranging`.
    void setState(const QString& aspect, bool isArranging);

    ChromeButton* primaryButton() const { return primary_; }
    ChromeButton* cancelButton() const { return cancel_; }
    ChromeButton* arrangeButton() const { return arrange_; }
    // Null for an aspect that has no chip.
    ChromeButton* aspectButton(const QString& aspect) const;

signals:
    void aspectChosen(const QString& aspect);
    void primaryPressed();
    void cancelPressed();
    void arrangePressed();

private:
    QString aspect_;
    bool isArranging_ = false;
    ChromeButton* primary_ = nullptr;
    ChromeButton* cancel_ = nullptr;
    ChromeButton* arrange_ = nullptr;
    std::vector<std::pair<QString, ChromeButton*>> chips_;
};

} // namespace vorlen
