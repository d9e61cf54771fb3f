#include "Recorder/ScreenPickers.h"

#include "Recorder/ChromeButton.h"
#include "Recorder/ChromeGeometry.h"
#include "Recorder/ChromeStyle.h"
#include "Recorder/PickerOverlay.h"

#include <QCursor>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>

#include <cmath>

namespace vorlen {

namespace {

const QColor kPickerAccent(0x0A, 0x84, 0xFF);

QString pickerSymbol(PickPurpose purpose)
{
    switch (purpose) {
    case PickPurpose::record:
        return QStringLiteral("record.circle");
    case PickPurpose::screenshot:
        return QStringLiteral("camera.viewfinder");
    case PickPurpose::text:
        return QStringLiteral("text.viewfinder");
    case PickPurpose::scroll:
        return QStringLiteral("arrow.up.and.down.text.horizontal");
    }
    return {};
}

// Leaves a picker's overlays: hidden now, deleted once the event that ended the picker has returned.
void pickerRetire(std::vector<std::unique_ptr<PickerOverlay>>& overlays)
{
    for (auto& overlay : overlays) {
        overlay->detach();
        overlay->hidePanel();
        overlay.release()->deleteLater();
    }
    overlays.clear();
}

} // namespace

DisplayPicker::DisplayPicker(PickPurpose purpose, PickerCallbacks callbacks, std::vector<DisplayInfo> displays)
    : purpose_(purpose), callbacks_(std::move(callbacks)), displays_(std::move(displays))
{
}

DisplayPicker::~DisplayPicker()
{
    finish();
}

QString DisplayPicker::startTitle(PickPurpose purpose)
{
    return purpose == PickPurpose::record ? QStringLiteral("Start Recording") : QStringLiteral("Capture Display");
}

void DisplayPicker::start()
{
    // Cancelled before it opened (a Wayland picker waits for its still).
    if (isClosed_) {
        return;
    }
    for (const DisplayInfo& display : displays_) {
        PickerOverlay::Hooks hooks;
        hooks.paint = [this](QPainter& painter, PickerOverlay& overlay) { paint(painter, overlay); };
        hooks.press = [this](PickerOverlay& overlay, const QPointF&) { pick(overlay.display()); };
        hooks.move = [this](PickerOverlay&, const QPointF&, bool) { followPointer(); };
        hooks.key = [this](PickerOverlay&, QKeyEvent& event) {
            if (event.key() == Qt::Key_Escape) {
                cancel();
                return true;
            }
            if (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) {
                const QPointF pointer = ChromeGeometry::fromScreen(QPointF(QCursor::pos()));
                for (const DisplayInfo& display : displays_) {
                    if (display.frame.contains(pointer)) {
                        pick(display);
                        return true;
                    }
                }
                if (!displays_.empty()) {
                    pick(displays_.front());
                }
                return true;
            }
            return false;
        };
        overlays_.push_back(std::make_unique<PickerOverlay>(display, std::move(hooks)));
        const auto noFace = [](QPainter&, const QRectF&, const ChromeButton::Face&) {};
        auto* start = new ChromeButton(startTitle(purpose_), noFace, overlays_.back().get());
        start->setObjectName(QStringLiteral("start"));
        // The pointer keeps reaching the overlay (a press anywhere on the display picks it); these answer a
        // screen reader's press.
        start->setAttribute(Qt::WA_TransparentForMouseEvents);
        connect(start, &QAbstractButton::clicked, this, [this, display] { pick(display); });
        auto* cancelButton = new ChromeButton(QStringLiteral("Cancel"), noFace, overlays_.back().get());
        cancelButton->setObjectName(QStringLiteral("cancel"));
        cancelButton->setAttribute(Qt::WA_TransparentForMouseEvents);
        connect(cancelButton, &QAbstractButton::clicked, this, [this] { cancel(); });
    }
    for (const auto& overlay : overlays_) {
        overlay->showPanel();
    }
    placeButtons();
    timer_ = new QTimer(this);
    connect(timer_, &QTimer::timeout, this, [this] { followPointer(); });
    timer_->start(50);
    followPointer();
}

void DisplayPicker::followPointer()
{
    const QPointF pointer = ChromeGeometry::fromScreen(QPointF(QCursor::pos()));
    std::optional<std::uint32_t> active;
    for (const DisplayInfo& display : displays_) {
        if (display.frame.contains(pointer)) {
            active = display.id;
            break;
        }
    }
    if (active != activeID_) {
        activeID_ = active;
        placeButtons();
        for (const auto& overlay : overlays_) {
            overlay->update();
        }
    }
}

void DisplayPicker::pick(const DisplayInfo& display)
{
    if (isClosed_) {
        return;
    }
    const DisplayInfo picked = display;
    finish();
    if (callbacks_.onDisplay) {
        callbacks_.onDisplay(picked);
    }
}

void DisplayPicker::cancel()
{
    if (isClosed_) {
        return;
    }
    finish();
    if (callbacks_.onCancel) {
        callbacks_.onCancel();
    }
}

void DisplayPicker::finish()
{
    isClosed_ = true;
    if (timer_ != nullptr) {
        timer_->stop();
    }
    pickerRetire(overlays_);
}

namespace {

const QString kDisplayPickerHint = QStringLiteral("Return to start \u00B7 Esc to cancel");

QFont displayNameFont()
{
    return ChromeStyle::font(18, QFont::DemiBold);
}
QFont displayButtonFont()
{
    return ChromeStyle::font(15, QFont::DemiBold);
}
QFont displayHintFont()
{
    return ChromeStyle::font(11, QFont::Medium);
}

// The card of the display under the pointer, and its start button and hint line, in overlay coordinates.
struct DisplayCard {
    QRectF card;
    QRectF button;
    QRectF hint;
};

DisplayCard displayCard(const QRectF& bounds, const DisplayInfo& display, PickPurpose purpose)
{
    const double buttonWidth =
        QFontMetricsF(displayButtonFont()).horizontalAdvance(DisplayPicker::startTitle(purpose)) + 44 + 24;
    const double contentWidth = std::max({QFontMetricsF(displayNameFont()).horizontalAdvance(display.name), buttonWidth,
                                          QFontMetricsF(displayHintFont()).horizontalAdvance(kDisplayPickerHint)});
    const double contentHeight = 42 + 10 + 22 + 10 + 16 + 10 + 6 + 40 + 10 + 14;
    const QRectF card(bounds.center().x() - contentWidth / 2 - 34, bounds.center().y() - contentHeight / 2 - 26,
                      contentWidth + 68, contentHeight + 52);
    const double buttonTop = card.top() + 26 + 42 + 10 + 22 + 10 + 16 + 10 + 6;
    const QRectF button(card.center().x() - buttonWidth / 2, buttonTop, buttonWidth, 40);
    return {card, button, QRectF(card.left(), buttonTop + 40 + 10, card.width(), 14)};
}

} // namespace

void DisplayPicker::placeButtons()
{
    // The card's button and the hint's cancel are drawn by the overlay; these real buttons over them are what a
    // screen reader finds and presses.
    for (const auto& overlay : overlays_) {
        const bool isActive = activeID_ == overlay->display().id;
        const DisplayCard card = displayCard(QRectF(overlay->rect()), overlay->display(), purpose_);
        for (auto* button : overlay->findChildren<ChromeButton*>(Qt::FindDirectChildrenOnly)) {
            const bool isStart = button->objectName() == QLatin1String("start");
            button->setGeometry((isStart ? card.button : card.hint).toAlignedRect());
            button->setVisible(isActive);
        }
    }
}

void DisplayPicker::paint(QPainter& painter, PickerOverlay& overlay)
{
    const QRectF bounds(overlay.rect());
    const bool isActive = activeID_ == overlay.display().id;
    QColor fill = isActive ? kPickerAccent : QColor(Qt::black);
    fill.setAlphaF(isActive ? 0.18 : 0.45);
    painter.fillRect(bounds, fill);
    if (!isActive) {
        return;
    }
    painter.setPen(QPen(kPickerAccent, 4));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(bounds.adjusted(2, 2, -2, -2));

    const DisplayInfo& display = overlay.display();
    const QString name = display.name;
    const QString size = QStringLiteral("%1 \u00D7 %2")
                             .arg(std::lround(display.frame.width() * display.scale))
                             .arg(std::lround(display.frame.height() * display.scale));
    const QString hint = kDisplayPickerHint;
    const QString title = startTitle(purpose_);
    const QFont nameFont = displayNameFont();
    const QFont sizeFont = ChromeStyle::font(12, QFont::Medium, true);
    const QFont buttonFont = displayButtonFont();
    const QFont hintFont = displayHintFont();
    const DisplayCard layout = displayCard(bounds, display, purpose_);
    const QRectF card = layout.card;
    const double buttonWidth = layout.button.width();
    ChromeStyle::drawCard(painter, card, 22, false, ChromeStyle::surface());
    double y = card.top() + 26;
    ChromeStyle::drawSymbol(painter, QStringLiteral("display"), QRectF(card.center().x() - 21, y, 42, 42), 42,
                            QFont::Light, Qt::white);
    y += 42 + 10;
    painter.setFont(nameFont);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(card.left(), y, card.width(), 22), Qt::AlignCenter, name);
    y += 22 + 10;
    painter.setFont(sizeFont);
    painter.setPen(ChromeStyle::label());
    painter.drawText(QRectF(card.left(), y, card.width(), 16), Qt::AlignCenter, size);
    y += 16 + 10 + 6;
    const QRectF button(card.center().x() - buttonWidth / 2, y, buttonWidth, 40);
    painter.setPen(Qt::NoPen);
    painter.setBrush(purpose_ == PickPurpose::record ? ChromeStyle::red() : kPickerAccent);
    painter.drawRoundedRect(button, 20, 20);
    ChromeStyle::drawSymbol(painter, pickerSymbol(purpose_), QRectF(button.left() + 22, y + 10, 20, 20), 15,
                            QFont::DemiBold, Qt::white);
    painter.setFont(buttonFont);
    painter.setPen(Qt::white);
    painter.drawText(button.adjusted(22 + 24, 0, -22, 0), Qt::AlignLeft | Qt::AlignVCenter, title);
    y += 40 + 10;
    painter.setFont(hintFont);
    painter.setPen(QColor(255, 255, 255, 128));
    painter.drawText(QRectF(card.left(), y, card.width(), 14), Qt::AlignCenter, hint);
}

WindowPicker::WindowPicker(PickPurpose purpose, PickerCallbacks callbacks, std::vector<DisplayInfo> displays,
                           std::vector<WindowInfo> windows)
    : purpose_(purpose), callbacks_(std::move(callbacks)), displays_(std::move(displays)), windows_(std::move(windows))
{
}

WindowPicker::~WindowPicker()
{
    finish();
}

QString WindowPicker::hint(PickPurpose purpose)
{
    return purpose == PickPurpose::record ? QStringLiteral("Click to record this window")
                                          : QStringLiteral("Click to capture this window");
}

void WindowPicker::setNotice(const QString& notice)
{
    notice_ = notice;
    windows_.clear();
}

void WindowPicker::start()
{
    if (isClosed_) {
        return;
    }
    for (const DisplayInfo& display : displays_) {
        PickerOverlay::Hooks hooks;
        hooks.paint = [this](QPainter& painter, PickerOverlay& overlay) { paint(painter, overlay); };
        hooks.press = [this](PickerOverlay&, const QPointF& point) {
            if (!notice_.isEmpty()) {
                cancel();
                return;
            }
            hover(point);
            pickHovered();
        };
        hooks.move = [this](PickerOverlay&, const QPointF& point, bool) { hover(point); };
        hooks.key = [this](PickerOverlay&, QKeyEvent& event) {
            if (event.key() == Qt::Key_Escape) {
                cancel();
                return true;
            }
            if (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) {
                if (!notice_.isEmpty()) {
                    cancel();
                } else {
                    pickHovered();
                }
                return true;
            }
            return false;
        };
        overlays_.push_back(std::make_unique<PickerOverlay>(display, std::move(hooks)));
        if (!notice_.isEmpty()) {
            overlays_.back()->setAccessibleDescription(notice_);
        }
        addWindowButtons(*overlays_.back());
    }
    for (const auto& overlay : overlays_) {
        overlay->showPanel();
    }
    hover(ChromeGeometry::fromScreen(QPointF(QCursor::pos())));
}

void WindowPicker::addWindowButtons(PickerOverlay& overlay)
{
    // A screen reader cannot point: each window is a button over where it shows, on the display holding its centre.
    // The pointer keeps reaching the overlay, so hovering and clicking work as before.
    const auto noFace = [](QPainter&, const QRectF&, const ChromeButton::Face&) {};
    for (const WindowInfo& window : windows_) {
        if (!overlay.display().frame.contains(window.frame.center())) {
            continue;
        }
        auto* button = new ChromeButton(windowName(window), noFace, &overlay);
        button->setAccessibleDescription(hint(purpose_));
        button->setAttribute(Qt::WA_TransparentForMouseEvents);
        button->setGeometry(overlay.toLocal(window.frame).toAlignedRect() & overlay.rect());
        connect(button, &QAbstractButton::clicked, this, [this, window] {
            hovered_ = window;
            pickHovered();
        });
    }
}

QString WindowPicker::windowName(const WindowInfo& window)
{
    const QString owner = window.ownerName.isEmpty() ? QStringLiteral("Window") : window.ownerName;
    return window.title.isEmpty() || window.title == owner ? owner : owner + QStringLiteral(" \u2014 ") + window.title;
}

void WindowPicker::hover(const QPointF& point)
{
    const std::optional<WindowInfo> window = WindowInfo::topmost(point, windows_);
    if (window != hovered_) {
        hovered_ = window;
        for (const auto& overlay : overlays_) {
            overlay->update();
        }
    }
}

void WindowPicker::pickHovered()
{
    if (isClosed_ || !hovered_) {
        return;
    }
    const WindowInfo window = *hovered_;
    finish();
    if (callbacks_.onWindow) {
        callbacks_.onWindow(window);
    }
}

void WindowPicker::cancel()
{
    if (isClosed_) {
        return;
    }
    finish();
    if (callbacks_.onCancel) {
        callbacks_.onCancel();
    }
}

void WindowPicker::finish()
{
    isClosed_ = true;
    pickerRetire(overlays_);
}

void WindowPicker::paint(QPainter& painter, PickerOverlay& overlay)
{
    const QRectF bounds(overlay.rect());
    QPainterPath dim;
    dim.setFillRule(Qt::OddEvenFill);
    dim.addRect(bounds);
    QRectF window;
    if (hovered_) {
        window = overlay.toLocal(hovered_->frame);
        dim.addRoundedRect(window, 10, 10);
    }
    painter.fillPath(dim, QColor(0, 0, 0, 102));
    if (!notice_.isEmpty()) {
        const QFont font = ChromeStyle::font(13, QFont::DemiBold);
        const double width = std::min(520.0, bounds.width() - 40);
        const QRectF text = QFontMetricsF(font).boundingRect(QRectF(0, 0, width - 32, 1000),
                                                             Qt::AlignCenter | Qt::TextWordWrap, notice_);
        const QRectF card(bounds.center() - QPointF(width / 2, text.height() / 2 + 16),
                          QSizeF(width, text.height() + 32));
        ChromeStyle::drawCard(painter, card, 14, false, ChromeStyle::surface());
        painter.setFont(font);
        painter.setPen(QColor(Qt::white));
        painter.drawText(card.adjusted(16, 16, -16, -16), Qt::AlignCenter | Qt::TextWordWrap, notice_);
        return;
    }
    if (!hovered_) {
        return;
    }
    painter.setPen(QPen(kPickerAccent, 3));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(window, 10, 10);
    // The badge shows on the display holding the window's centre.
    if (!overlay.display().frame.contains(hovered_->frame.center())) {
        return;
    }
    const QString owner = hovered_->ownerName.isEmpty() ? QStringLiteral("Window") : hovered_->ownerName;
    const QString title = hovered_->title == owner ? QString() : hovered_->title;
    const QString size = QStringLiteral("%1 \u00D7 %2")
                             .arg(std::int64_t(hovered_->frame.width()))
                             .arg(std::int64_t(hovered_->frame.height()));
    QStringList rows = {owner};
    if (!title.isEmpty()) {
        rows << title;
    }
    rows << size << hint(purpose_);
    const QFont font = ChromeStyle::font(13, QFont::DemiBold);
    double width = 0;
    for (const QString& row : rows) {
        width = std::max(width, QFontMetricsF(font).horizontalAdvance(row));
    }
    width = std::min(width + 32, std::max(120.0, window.width() - 20));
    const double height = 16 + rows.size() * 20;
    const QRectF card(window.center() - QPointF(width / 2, height / 2), QSizeF(width, height));
    ChromeStyle::drawCard(painter, card, 14, false, ChromeStyle::surface());
    double y = card.top() + 8;
    for (int index = 0; index < rows.size(); ++index) {
        const bool isHint = index == rows.size() - 1;
        const bool isSize = index == rows.size() - 2;
        painter.setFont(
            ChromeStyle::font(index == 0 ? 13 : 11, index == 0 || isHint ? QFont::DemiBold : QFont::Medium, isSize));
        painter.setPen(index == 0 ? QColor(Qt::white) : isHint ? kPickerAccent : ChromeStyle::label());
        painter.drawText(QRectF(card.left() + 8, y, card.width() - 16, 20), Qt::AlignCenter,
                         QFontMetricsF(painter.font()).elidedText(rows[index], Qt::ElideMiddle, card.width() - 16));
        y += 20;
    }
}

DialogWindowPick::DialogWindowPick(PickerCallbacks callbacks, const DisplayInfo& screen)
    : callbacks_(std::move(callbacks))
{
    WindowInfo window;
    window.frame = screen.frame;
    QTimer::singleShot(0, this, [this, window] {
        if (isClosed_) {
            return;
        }
        isClosed_ = true;
        if (callbacks_.onWindow) {
            callbacks_.onWindow(window);
        }
    });
}

void DialogWindowPick::cancel()
{
    if (isClosed_) {
        return;
    }
    isClosed_ = true;
    if (callbacks_.onCancel) {
        callbacks_.onCancel();
    }
}

} // namespace vorlen
