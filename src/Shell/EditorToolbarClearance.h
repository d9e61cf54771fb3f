#pragma once

#include <QObject>
#include <QRect>

#include <functional>

class QWidget;

namespace vorlen {

// Keeps the editors clear of the recording toolbar, which floats above every window at the bottom of the screen:
// when the toolbar shows, and when an editor shows while it is up, an editor under the bar is moved up and, where
// it must, made shorter, so that it ends above the bar and its timeline stays in reach.
// Thread: main thread only.
class EditorToolbarClearance final : public QObject {
    Q_OBJECT
public:
    // `bar`: the toolbar's bar on the screen, in the screen's pixels; empty while the toolbar is hidden.
    explicit EditorToolbarClearance(std::function<QRect()> bar, QObject* parent = nullptr);
    ~EditorToolbarClearance() override;

    // Clears every shown editor of the bar.
    void clearEditors();

    // `frame` (a window with its decoration) moved up within `available` and then shortened, so that it ends
    // `kGap` pixels above `bar`; unchanged when it does not overlap the bar or no room is left above the bar.
    static QRect clearedFrame(const QRect& frame, const QRect& bar, const QRect& available);
    static constexpr int kGap = 8;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void clear(QWidget* editor) const;

    std::function<QRect()> bar_;
};

} // namespace vorlen
