#include "Recorder/RecordingPillPanel.h"

#include "Core/Settings/Prefs.h"
#include "Platform/Process/SnapshotMode.h"
#include "Recorder/ChromeButton.h"
#include "Recorder/ChromeGeometry.h"
#include "Recorder/ChromeStyle.h"
#include "Recorder/PillWarningPanel.h"
#include "Services/Recorder/PillModel.h"
#include "Services/Recorder/ToolbarRules.h"

#include <QMoveEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVariantAnimation>

namespace vorlen {

namespace {

constexpr double kPillRowStart = 8.5 + 10;

QColor pillButtonColour(const ChromeButton::Face& face)
{
    return face.hover ? QColor(Qt::white) : QColor(0xC8, 0xC8, 0xC8);
}

void pillHoverCircle(QPainter& painter, const QRectF& box, const ChromeButton::Face& face)
{
    if (face.hover) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, 31));
        painter.drawEllipse(box);
    }
}

ChromeButton::Painter pillSymbolPainter(std::function<QString()> symbol)
{
    return [symbol = std::move(symbol)](QPainter& painter, const QRectF& box, const ChromeButton::Face& face) {
        pillHoverCircle(painter, box, face);
        ChromeStyle::drawSymbol(painter, symbol(), box, 13, QFont::DemiBold, pillButtonColour(face));
    };
}

} // namespace

RecordingPillPanel::RecordingPillPanel(PillModel& model, QWidget* parent)
    : CapturePanel(Level::chrome, false, parent), model_(&model)
{
    setAccessibleName(QStringLiteral("Recording controls"));
    setWindowTitle(accessibleName());
    setFixedSize(int(ToolbarRules::kPillWidth), int(ToolbarRules::kPillHeight));
    setMovableByBackground(true);
    QPainterPath shape;
    shape.addRoundedRect(cardRect().adjusted(-1, -1, 1, 1), 23, 23);
    setOpaqueShape(shape);

    const QRectF card = cardRect();
    const auto place = [&](ChromeButton* button, double x, double size) {
        button->setGeometry(QRectF(card.x() + x, card.center().y() - size / 2, size, size).toRect());
        button->setRoundHitShape(true);
    };
    pause_ =
        new ChromeButton(QStringLiteral("Pause"), pillSymbolPainter([this] { return model_->pauseSymbol(); }), this);
    place(pause_, kPillRowStart + 22 + 4 + 52 + 8 + 1 + 8, 30);
    stop_ = new ChromeButton(
        QStringLiteral("Stop Recording"),
        [](QPainter& painter, const QRectF& box, const ChromeButton::Face& face) {
            QColor fill = ChromeStyle::red();
            fill.setAlphaF(face.hover ? 1.0 : 0.92);
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            painter.drawEllipse(box);
            painter.setBrush(Qt::white);
            painter.drawRoundedRect(QRectF(box.center() - QPointF(5, 5), QSizeF(10, 10)), 2.5, 2.5);
        },
        this);
    place(stop_, kPillRowStart + 22 + 4 + 52 + 8 + 1 + 8 + 30 + 3, 28);
    stop_->setToolTip(QStringLiteral("Stop Recording"));
    flag_ = new ChromeButton(
        QStringLiteral("Flag a mistake"),
        [this](QPainter& painter, const QRectF& box, const ChromeButton::Face& face) {
            pillHoverCircle(painter, box, face);
            const std::int64_t count = model_->flags();
            const QColor red(0xE5, 0x48, 0x4D);
            const double scale = isFlagPulsing_ ? 1.25 : 1.0;
            painter.save();
            painter.translate(box.center());
            painter.scale(scale, scale);
            painter.translate(-box.center());
            ChromeStyle::drawSymbol(painter, model_->flagSymbol(), box, 13, QFont::DemiBold,
                                    count >= 1 ? red : pillButtonColour(face));
            if (count > 0) {
                const QFont font = ChromeStyle::font(9, QFont::Bold);
                const QString text = QString::number(count);
                const double width = std::max(14.0, QFontMetricsF(font).horizontalAdvance(text) + 7);
                const QRectF badge(box.right() - width + 2 + 2, box.top() - 1, width, 14);
                painter.setPen(Qt::NoPen);
                painter.setBrush(red);
                painter.drawRoundedRect(badge, 7, 7);
                painter.setPen(Qt::white);
                painter.setFont(font);
                painter.drawText(badge, Qt::AlignCenter, text);
            }
            painter.restore();
        },
        this);
    place(flag_, kPillRowStart + 22 + 4 + 52 + 8 + 1 + 8 + 30 + 3 + 28 + 3, 30);
    restart_ = new ChromeButton(QStringLiteral("Restart"),
                                pillSymbolPainter([] { return QStringLiteral("arrow.counterclockwise"); }), this);
    place(restart_, kPillRowStart + 22 + 4 + 52 + 8 + 1 + 8 + 30 + 3 + 28 + 3 + 30, 30);
    restart_->setToolTip(QStringLiteral("Restart"));
    discard_ =
        new ChromeButton(QStringLiteral("Discard"), pillSymbolPainter([] { return QStringLiteral("trash"); }), this);
    place(discard_, kPillRowStart + 22 + 4 + 52 + 8 + 1 + 8 + 30 + 3 + 28 + 3 + 30 + 30, 30);
    discard_->setToolTip(QStringLiteral("Discard"));

    // The model's callbacks are looked up at click time: the controller sets them after the panel exists.
    connect(pause_, &QAbstractButton::clicked, this, [this] {
        if (model_ != nullptr) {
            model_->onPauseResume();
        }
    });
    connect(stop_, &QAbstractButton::clicked, this, [this] {
        if (model_ != nullptr) {
            model_->onStop();
        }
    });
    connect(flag_, &QAbstractButton::clicked, this, [this] {
        if (model_ != nullptr) {
            model_->onFlag();
        }
    });
    connect(restart_, &QAbstractButton::clicked, this, [this] {
        if (model_ != nullptr) {
            model_->onRestart();
        }
    });
    connect(discard_, &QAbstractButton::clicked, this, [this] {
        if (model_ != nullptr) {
            model_->onDiscard();
        }
    });

    pulse_ = new QVariantAnimation(this);
    pulse_->setStartValue(1.0);
    pulse_->setKeyValueAt(0.5, 0.35);
    pulse_->setEndValue(1.0);
    pulse_->setDuration(1600);
    pulse_->setEasingCurve(QEasingCurve::InOutSine);
    pulse_->setLoopCount(-1);
    connect(pulse_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        dotOpacity_ = value.toDouble();
        update(QRectF(cardRect().x() + kPillRowStart, cardRect().y(), 22, cardRect().height()).toAlignedRect());
    });

    model_->onChange = [this] { modelChanged(); };
    shownFlags_ = model_->flags();
    modelChanged();
}

RecordingPillPanel::~RecordingPillPanel()
{
    detach();
}

QRectF RecordingPillPanel::cardRect()
{
    return QRectF(ToolbarRules::kPillCardInset, ToolbarRules::kPillCardInset, 284, 44);
}

QString RecordingPillPanel::timeText() const
{
    if (model_ == nullptr) {
        return {};
    }
    // Until the first frame is written the devices are still opening: a clock at 00:00 would claim a take runs.
    return model_->isStarting() ? QStringLiteral("Starting") : PillModel::format(model_->elapsed());
}

void RecordingPillPanel::showOn(const DisplayInfo& screen, const std::optional<QRectF>& avoiding, bool keepOutside)
{
    const QPointF origin = ToolbarRules::pillOrigin(screen.visibleFrame, avoiding, keepOutside);
    avoided_ = avoiding && keepOutside ? std::optional<QRect>(ChromeGeometry::toScreen(*avoiding).toAlignedRect())
                                       : std::nullopt;
    move(ChromeGeometry::panelPosition(origin, ToolbarRules::kPillHeight));
    showPanel();
}

void RecordingPillPanel::detach()
{
    if (model_ != nullptr) {
        model_->onChange = nullptr;
        model_ = nullptr;
    }
    pulse_->stop();
    if (warningPanel_) {
        warningPanel_->hidePanel();
    }
    if (waitingPanel_) {
        waitingPanel_->hidePanel();
    }
}

void RecordingPillPanel::moveEvent(QMoveEvent* event)
{
    CapturePanel::moveEvent(event);
    if (warningPanel_ && warningPanel_->isVisible()) {
        warningPanel_->follow(geometry(), avoided_);
    }
    if (waitingPanel_ && waitingPanel_->isVisible()) {
        waitingPanel_->follow(geometry(), avoided_);
    }
}

void RecordingPillPanel::hideEvent(QHideEvent* event)
{
    if (warningPanel_) {
        warningPanel_->hidePanel();
    }
    if (waitingPanel_) {
        waitingPanel_->hidePanel();
    }
    CapturePanel::hideEvent(event);
}

void RecordingPillPanel::modelChanged()
{
    if (model_ == nullptr) {
        return;
    }
    const bool paused = model_->isPaused();
    pause_->setToolTip(model_->pauseHelp());
    pause_->setAccessibleName(model_->pauseHelp());
    flag_->setToolTip(PillModel::flagHelpText());
    if (paused) {
        pulse_->stop();
        dotOpacity_ = 1;
    } else if (pulse_->state() != QAbstractAnimation::Running && !SnapshotMode::isOn()) {
        // A snapshot draws the dot still, so that its picture does not depend on when it was taken.
        pulse_->start();
    }
    const QStringList& warnings = model_->warnings();
    // The first warning that is new or was told again in its place (the room left on the disk, corrected).
    qsizetype firstChanged = -1;
    for (qsizetype index = 0; index < warnings.size() && firstChanged < 0; ++index) {
        if (index >= seenWarnings_.size() || warnings[index] != seenWarnings_[index]) {
            firstChanged = index;
        }
    }
    if (firstChanged >= 0 && isVisible()) {
        if (!warningPanel_) {
            warningPanel_ = std::make_unique<PillWarningPanel>();
        }
        // A warning joins those on the card until the person puts it away: one of the start (a nearly full disk)
        // must not be replaced at once by the next. One told again comes back on the card with its new wording.
        firstOnCard_ = warningPanel_->isVisible() ? std::min(firstOnCard_, firstChanged) : firstChanged;
        warningPanel_->showWarning(warnings.mid(firstOnCard_).join(QLatin1Char('\n')), geometry(), avoided_);
    }
    seenWarnings_ = warnings;
    showWaiting();
    if (model_->flags() != shownFlags_) {
        shownFlags_ = model_->flags();
        isFlagPulsing_ = true;
        QTimer::singleShot(180, flag_, [this] {
            isFlagPulsing_ = false;
            flag_->update();
        });
    }
    // The take goes on, but the person must know what it lacks or changed: the card wears a mark and says what.
    const QString said = warnings.join(QLatin1Char('\n'));
    setToolTip(said);
    setAccessibleDescription(said);
    update();
    pause_->update();
    flag_->update();
}

void RecordingPillPanel::showWaiting()
{
    const QString note = model_->isStarting() ? model_->startNote() : QString();
    if (note.isEmpty()) {
        if (waitingPanel_) {
            waitingPanel_->hidePanel();
        }
        return;
    }
    if (!isVisible() || (waitingPanel_ && waitingPanel_->isVisible() && waitingPanel_->warning() == note)) {
        return;
    }
    if (!waitingPanel_) {
        waitingPanel_ = std::make_unique<PillWarningPanel>();
        waitingPanel_->setAccessibleName(QStringLiteral("Recording start"));
        waitingPanel_->setWindowTitle(waitingPanel_->accessibleName());
    }
    waitingPanel_->showWaiting(note, geometry(), avoided_, [this] {
        if (model_ != nullptr) {
            model_->onCancelStart();
        }
    });
}

bool RecordingPillPanel::showsWarning() const
{
    return model_ != nullptr && !model_->warnings().isEmpty();
}

void RecordingPillPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = cardRect();
    ChromeStyle::drawCard(painter, card, 22, true, ChromeStyle::surface());
    if (model_ == nullptr) {
        return;
    }
    const bool paused = model_->isPaused();
    const double midY = card.center().y();
    const QPointF dot(card.x() + kPillRowStart + 11, midY);
    const QColor dotColour = paused ? ChromeStyle::orange() : ChromeStyle::red();
    painter.setOpacity(paused ? 1.0 : dotOpacity_);
    QColor glow = dotColour;
    glow.setAlphaF(0.6 * 0.35);
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    painter.drawEllipse(dot, 8, 8);
    painter.setBrush(dotColour);
    painter.drawEllipse(dot, 5, 5);
    painter.setOpacity(1);
    if (showsWarning()) {
        const QRectF badge(dot.x() + 2, card.y() + 5, 12, 12);
        painter.setBrush(ChromeStyle::orange());
        painter.drawEllipse(badge);
        painter.setPen(Qt::black);
        painter.setFont(ChromeStyle::font(9, QFont::Bold));
        painter.drawText(badge, Qt::AlignCenter, QStringLiteral("!"));
        painter.setPen(Qt::NoPen);
    }

    const bool starting = model_->isStarting();
    painter.setFont(starting ? ChromeStyle::font(12, QFont::Medium) : ChromeStyle::font(14, QFont::DemiBold, true));
    painter.setPen(paused || starting ? ChromeStyle::label() : QColor(Qt::white));
    painter.drawText(QRectF(card.x() + kPillRowStart + 22 + 4, card.y(), 52 + 8, card.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, timeText());
    painter.fillRect(QRectF(card.x() + kPillRowStart + 22 + 4 + 52 + 8, midY - 11, 1, 22), QColor(255, 255, 255, 26));
}

} // namespace vorlen
