#include "Recorder/ScrollCaptureController.h"

#include "Core/Settings/Prefs.h"
#include "Design/Theme.h"
#include "Recorder/CapturePanel.h"
#include "Recorder/ChromeGeometry.h"

#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace vorlen {

namespace {

constexpr double kBarWidth = 408;
constexpr double kBarHeight = 100;

// The dashed accent outline 2 to 4 points outside the area.
class ScrollCaptureOutline : public QWidget {
public:
    explicit ScrollCaptureOutline(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(Theme::accent(), 2, Qt::CustomDashLine, Qt::FlatCap);
        pen.setDashPattern({3, 2});
        painter.setPen(pen);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
    }
};

// The 360 × 52 card in the middle of the bar's panel.
class ScrollCaptureCard : public QWidget {
public:
    explicit ScrollCaptureCard(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(255, 255, 255, 26), 0.5));
        painter.setBrush(QColor(0x22, 0x23, 0x23));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    }
};

} // namespace

ScrollCaptureController::ScrollCaptureController(const QRectF& rect, const DisplayInfo& screen, Grab grab,
                                                 Finish onFinish)
    : rect_(rect), screen_(screen), grab_(std::move(grab)), onFinish_(std::move(onFinish)),
      stitcher_(int(std::clamp<std::int64_t>(Prefs::value(Prefs::scrollCaptureMaxHeight), -1, 1'000'000)))
{
    timer_.setInterval(250);
    connect(&timer_, &QTimer::timeout, this, &ScrollCaptureController::tick);
}

ScrollCaptureController::~ScrollCaptureController()
{
    *alive_ = false;
}

QPointF ScrollCaptureController::barOrigin(const QRectF& rect, const QRectF& screenFrame)
{
    const double x = rect.center().x() - kBarWidth / 2;
    double y = rect.top() - kBarHeight - 2; // rect.top() is the bottom edge in global points
    if (y < screenFrame.top())
        y = rect.bottom() + 2;
    if (screenFrame.bottom() < y + kBarHeight)
        y = rect.top() + 8;
    return {x, y};
}

void ScrollCaptureController::start()
{
    border_ = std::make_unique<CapturePanel>(CapturePanel::Level::chrome, false);
    border_->setAttribute(Qt::WA_TransparentForMouseEvents);
    border_->setWindowFlag(Qt::WindowTransparentForInput);
    border_->setAccessibleName(QStringLiteral("Scroll capture area"));
    border_->setWindowTitle(border_->accessibleName());
    const QRectF outline = ChromeGeometry::toScreen(rect_.adjusted(-4, -4, 4, 4));
    border_->setGeometry(outline.toAlignedRect());
    auto* line = new ScrollCaptureOutline(border_.get());
    line->setGeometry(border_->rect());
    // Without a compositor only the opaque shape shows: the ring itself.
    QPainterPath ring;
    ring.addRect(QRectF(border_->rect()));
    ring.addRect(QRectF(border_->rect()).adjusted(3, 3, -3, -3));
    border_->setOpaqueShape(ring);
    border_->showPanel();

    bar_ = std::make_unique<CapturePanel>(CapturePanel::Level::chrome, false);
    bar_->setAccessibleName(QStringLiteral("Scroll capture"));
    bar_->setWindowTitle(bar_->accessibleName());
    const QPointF origin = barOrigin(rect_, screen_.frame);
    bar_->setGeometry(ChromeGeometry::toScreen(QRectF(origin, QSizeF(kBarWidth, kBarHeight))).toAlignedRect());
    auto* card = new ScrollCaptureCard(bar_.get());
    card->setGeometry(24, 24, 360, 52);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(14, 0, 14, 0);
    row->setSpacing(12);
    auto* icon = new QLabel(QStringLiteral("↕"));
    icon->setStyleSheet(QStringLiteral("color: %1; font-size: 15px;").arg(Theme::valueBlue().name()));
    row->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto* hint = new QLabel(QStringLiteral("Scroll slowly to capture"));
    hint->setStyleSheet(QStringLiteral("color: white; font-size: 12px; font-weight: 600;"));
    counter_ = new QLabel;
    counter_->setStyleSheet(QStringLiteral("color: #9B9C9C; font-size: 11px;"));
    counter_->setAccessibleName(QStringLiteral("Captured height"));
    texts->addWidget(hint);
    texts->addWidget(counter_);
    row->addLayout(texts);
    row->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setFlat(true);
    cancel->setStyleSheet(QStringLiteral("QPushButton { color: #ABABAB; font-size: 12px; font-weight: 500; "
                                         "border: none; }"));
    auto* done = new QPushButton(QStringLiteral("Done"));
    done->setFixedHeight(28);
    done->setStyleSheet(QStringLiteral("QPushButton { color: white; font-size: 12px; font-weight: 600; border: none; "
                                       "border-radius: 14px; padding: 0 14px; background: %1; }")
                            .arg(Theme::accent().name()));
    const std::weak_ptr<bool> alive = alive_;
    connect(cancel, &QPushButton::clicked, this, [this, alive] {
        if (!alive.expired())
            finish(false);
    });
    connect(done, &QPushButton::clicked, this, [this, alive] {
        if (!alive.expired())
            finish(true);
    });
    row->addWidget(cancel);
    row->addWidget(done);
    QPainterPath cardShape;
    cardShape.addRoundedRect(QRectF(24, 24, 360, 52), 14, 14);
    bar_->setOpaqueShape(cardShape);
    refreshCounter();
    bar_->showPanel();

    tick();
    timer_.start();
}

void ScrollCaptureController::refreshCounter()
{
    if (counter_)
        counter_->setText(QStringLiteral("%1 / %2 px").arg(stitcher_.height()).arg(stitcher_.maxHeight()));
}

void ScrollCaptureController::tick()
{
    if (busy_ || finished_ || !grab_)
        return;
    busy_ = true;
    auto* watcher = new QFutureWatcher<Result<QImage>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        const Result<QImage> frame = watcher->result();
        watcher->deleteLater();
        busy_ = false;
        // A failed grab is skipped; the next tick tries again.
        if (finished_ || !frame)
            return;
        stitcher_.add(*frame);
        refreshCounter();
        if (stitcher_.isFull())
            finish(true);
    });
    watcher->setFuture(QtConcurrent::run(grab_));
}

void ScrollCaptureController::finish(bool save)
{
    if (finished_)
        return;
    finished_ = true;
    timer_.stop();
    if (border_)
        border_->hidePanel();
    if (bar_)
        bar_->hidePanel();
    // The panels may be inside the click that ended the session: deleted once it returns.
    if (border_)
        border_.release()->deleteLater();
    if (bar_)
        bar_.release()->deleteLater();
    std::optional<QImage> image = save ? stitcher_.makeImage() : std::nullopt;
    if (onFinish_)
        std::exchange(onFinish_, {})(std::move(image), screen_.scale);
}

} // namespace vorlen
