#pragma once

#include <QAbstractButton>
#include <QImage>

namespace vorlen {

// The full-width, 40-high button that starts a browser sign-in with one provider: the icon (18 wide) and the
// title side by side, centred. `light` is white with black text and no border; `dark` is the control fill with a
// 1-pixel strong border. While busy it ignores clicks and is drawn at 60 %. The hover changes the fill only.
// Thread: main thread only.
class ProviderButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Style { light, dark };

    ProviderButton(const QString& title, Style style, QImage icon, QWidget* parent = nullptr);

    Style style() const { return style_; }
    void setBusy(bool isBusy);
    bool isBusy() const { return busy_; }
    bool isHovered() const { return hover_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Style style_;
    QImage icon_;
    bool busy_ = false;
    bool hover_ = false;
};

// The full-width, 40-high accent button of the e-mail steps: white title on the accent, at half strength (title)
// and 35 % (fill) while disabled. The screen presses it for Return only while it is enabled.
// Thread: main thread only.
class WideButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit WideButton(const QString& title, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace vorlen
