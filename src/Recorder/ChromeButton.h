#pragma once

#include <QAbstractButton>

#include <functional>

namespace vorlen {

// A painted button of the capture chrome: a real button (clicks, keyboard, tooltip, accessible name) whose face
// a function draws from its hover and pressed state. With a round hit shape only the inscribed circle reacts.
// Thread: main thread only.
class ChromeButton : public QAbstractButton {
    Q_OBJECT
public:
    struct Face {
        bool hover = false;
        bool down = false;
    };
    using Painter = std::function<void(QPainter& painter, const QRectF& box, const Face& face)>;

    ChromeButton(const QString& accessibleName, Painter painter, QWidget* parent = nullptr);

    void setPainter(Painter painter);
    void setRoundHitShape(bool round) { isRound_ = round; }
    bool isHovered() const { return isHovered_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool hitButton(const QPoint& position) const override;

private:
    Painter painter_;
    bool isRound_ = false;
    bool isHovered_ = false;
};

} // namespace vorlen
