#pragma once

#include <QWidget>

namespace vorlen {

// A popover of the preview toolbar: a dark rounded panel holding one content widget, shown as a popup just below
// an anchor and closed by a click outside it, Escape, or close(). Emits closed() once each time it hides.
// Thread: main thread only.
class PreviewPopover final : public QWidget {
    Q_OBJECT
public:
    // Takes ownership of `content`.
    explicit PreviewPopover(QWidget* content, QWidget* parent = nullptr);

    QWidget* content() const { return content_; }
    // Shows the popover centred under `anchor`, kept on the anchor's screen.
    void showBelow(QWidget* anchor);

signals:
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* content_;
};

} // namespace vorlen
