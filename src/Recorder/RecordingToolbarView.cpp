#include "Recorder/RecordingToolbarView.h"

#include "Recorder/ChromeButton.h"
#include "Recorder/ChromeStyle.h"
#include "Recorder/ToolbarGlyphs.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vorlen {

namespace {

const QColor kToolbarHoverColour(0xD8, 0xD8, 0xD8);

QString toolbarModeLabel(ToolbarModel::Mode mode)
{
    switch (mode) {
    case ToolbarModel::Mode::display:
        return QStringLiteral("Display");
    case ToolbarModel::Mode::window:
        return QStringLiteral("Window");
    case ToolbarModel::Mode::area:
        return QStringLiteral("Area");
    case ToolbarModel::Mode::screenshot:
        return QStringLiteral("Screenshot");
    case ToolbarModel::Mode::device:
        return QStringLiteral("Device");
    }
    return {};
}

void toolbarModeIcon(QPainter& painter, ToolbarModel::Mode mode, const QPointF& centre)
{
    const auto symbol = [&](const QString& name, double size, QFont::Weight weight, QPointF offset = {}) {
        ChromeStyle::drawSymbol(painter, name, QRectF(centre + offset - QPointF(15, 15), QSizeF(30, 30)), size, weight,
                                Qt::white);
    };
    switch (mode) {
    case ToolbarModel::Mode::display:
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x59, 0x59, 0x59));
        painter.drawRoundedRect(QRectF(centre.x() - 10, centre.y() - 2.4 - 6.4, 20, 12.8), 1.5, 1.5);
        symbol(QStringLiteral("display"), 21.3, QFont::DemiBold);
        return;
    case ToolbarModel::Mode::window:
        ToolbarGlyphs::drawWindowGlyph(painter, QRectF(centre.x() - 12.75, centre.y() - 10, 25.5, 20));
        return;
    case ToolbarModel::Mode::area:
        symbol(QStringLiteral("viewfinder"), 21.5, QFont::Medium);
        return;
    case ToolbarModel::Mode::screenshot:
        symbol(QStringLiteral("camera.viewfinder"), 22.3, QFont::Medium);
        return;
    case ToolbarModel::Mode::device:
        symbol(QStringLiteral("iphone"), 21.5, QFont::Medium, QPointF(0, 1));
        return;
    }
}

// Places a button by its centre in the bar's coordinates.
void toolbarPlace(QWidget* button, double centreX, double centreY, double width, double height)
{
    const QRectF bar = RecordingToolbarView::barRect();
    button->setGeometry(
        QRectF(bar.x() + centreX - width / 2, bar.y() + centreY - height / 2, width, height).toAlignedRect());
}

} // namespace

RecordingToolbarView::RecordingToolbarView(ToolbarModel& model, QWidget* parent) : QWidget(parent), model_(model)
{
    setAccessibleName(QStringLiteral("Recording toolbar"));
    setFixedSize(1032, 120);

    close_ = new ChromeButton(
        QStringLiteral("Close"),
        [](QPainter& painter, const QRectF& box, const ChromeButton::Face&) {
            ChromeStyle::drawSymbol(painter, QStringLiteral("xmark.circle.fill"), box, 22, QFont::Bold,
                                    ChromeStyle::label());
        },
        this);
    close_->setToolTip(QStringLiteral("Close"));
    toolbarPlace(close_, 29, 31.5, 26, 26);
    connect(close_, &QAbstractButton::clicked, this, [this] { model_.onClose(); });

    double modeX = 84.25;
    for (const ToolbarModel::Mode mode : ToolbarModel::allModes()) {
        auto* button = new ChromeButton(
            toolbarModeLabel(mode),
            [this, mode](QPainter& painter, const QRectF& box, const ChromeButton::Face& face) {
                const bool selected = model_.mode() == mode;
                const QPointF tileCentre = box.topLeft() + QPointF(29.5, 30.75);
                if (!selected && face.hover) {
                    painter.setPen(Qt::NoPen);
                    painter.setBrush(QColor(255, 255, 255, 15));
                    painter.drawRoundedRect(QRectF(tileCentre - QPointF(27.5, 25), QSizeF(55, 50)), 12, 12);
                }
                toolbarModeIcon(painter, mode, box.topLeft() + QPointF(30, 21.75));
                // The label may be wider than the button: the bar draws it (paintEvent).
            },
            this);
        toolbarPlace(button, modeX, 32.25, 60, 64.5);
        connect(button, &QAbstractButton::clicked, this, [this, mode] { model_.onMode(mode); });
        modes_[mode] = button;
        modeX += 60;
    }

    const auto deviceButton = [this](const QString& name, double centreX, double width, std::function<void()> action,
                                     std::function<QString()> icon, double iconSize, double iconOffset,
                                     std::function<QString()> title, std::function<std::optional<double>()> level) {
        auto* button = new ChromeButton(
            name,
            [icon, iconSize, iconOffset, title, level](QPainter& painter, const QRectF& box,
                                                       const ChromeButton::Face& face) {
                const QColor colour = face.hover ? kToolbarHoverColour : ChromeStyle::deviceText();
                const double rowCentre = box.top() + 32.25;
                ChromeStyle::drawSymbol(painter, icon(), QRectF(box.left() + 5.75, rowCentre - 12 + iconOffset, 24, 24),
                                        iconSize, QFont::Light, colour);
                const QFont font = ChromeStyle::font(13.1, QFont::Medium);
                painter.setFont(font);
                painter.setPen(colour);
                const QRectF titleRect(box.left() + 5.75 + 24 + 6, rowCentre - 10, box.width() - 5.75 - 24 - 6, 20);
                painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                                 QFontMetricsF(font).elidedText(title(), Qt::ElideRight, titleRect.width()));
                if (const std::optional<double> value = level()) {
                    const QRectF track(box.left(), box.top() + 44.25, box.width(), 3);
                    painter.setPen(Qt::NoPen);
                    painter.setBrush(ChromeStyle::meterTrack());
                    painter.drawRoundedRect(track, 1.5, 1.5);
                    const double fill = meterFill(*value, track.width());
                    if (fill > 0) {
                        painter.setBrush(QColor(0x88, 0x88, 0x88));
                        painter.drawRoundedRect(QRectF(track.topLeft(), QSizeF(fill, 3)), 1.5, 1.5);
                    }
                }
            },
            this);
        toolbarPlace(button, centreX, 32.25, width, 64.5);
        connect(button, &QAbstractButton::clicked, this, std::move(action));
        return button;
    };
    camera_ = deviceButton(
        QStringLiteral("Camera"), 448.5, 130, [this] { model_.onCamera(); },
        [this] { return model_.cameraOn() ? QStringLiteral("video") : QStringLiteral("video.slash"); }, 16.3, 0.25,
        [this] { return ToolbarModel::shortName(model_.cameraName(), 9); }, [] { return std::optional<double>(); });
    systemAudio_ = deviceButton(
        QStringLiteral("System audio"), 585.25, 136, [this] { model_.onSystemAudio(); },
        [this] { return model_.systemAudioOn() ? QStringLiteral("speaker.wave.2") : QStringLiteral("speaker.slash"); },
        16.9, -0.5, [this] { return model_.systemAudioName(); },
        [this] { return model_.systemAudioOn() ? std::optional<double>(model_.systemLevel()) : std::nullopt; });
    microphone_ = deviceButton(
        QStringLiteral("Microphone"), 739.25, 136, [this] { model_.onMicrophone(); },
        [this] { return model_.micOn() ? QStringLiteral("mic") : QStringLiteral("mic.slash"); }, 17, 0.4,
        [this] { return model_.micName(); },
        [this] { return model_.micOn() ? std::optional<double>(model_.micLevel()) : std::nullopt; });

    const auto iconButton = [this](const QString& symbol, const QString& help, double centreX,
                                   std::function<void()> action) {
        auto* button = new ChromeButton(
            help,
            [symbol](QPainter& painter, const QRectF& box, const ChromeButton::Face& face) {
                ChromeStyle::drawSymbol(painter, symbol, box, 16.5, QFont::Normal,
                                        face.hover ? kToolbarHoverColour : ChromeStyle::label());
            },
            this);
        button->setToolTip(help);
        toolbarPlace(button, centreX, 32.25, 34, 34);
        connect(button, &QAbstractButton::clicked, this, std::move(action));
        return button;
    };
    folder_ = iconButton(QStringLiteral("folder"), QStringLiteral("Projects"), 849.75, [this] { model_.onFolder(); });
    textCapture_ = iconButton(QStringLiteral("text.viewfinder"), QStringLiteral("Capture Text"), 895,
                              [this] { model_.onTextCapture(); });
    settings_ =
        iconButton(QStringLiteral("gearshape"), QStringLiteral("Settings"), 939.75, [this] { model_.onSettings(); });

    model_.onChange = [this] { modelChanged(); };
    modelChanged();
}

RecordingToolbarView::~RecordingToolbarView()
{
    model_.onChange = nullptr;
}

QRectF RecordingToolbarView::barRect()
{
    return QRectF(27.75, 27.75, 976.5, 64.5);
}

QFont RecordingToolbarView::modeLabelFont(bool isSelected)
{
    // The largest whole pixel size at which the longest label, set bold as when selected, leaves room between
    // neighbouring buttons 60 points apart.
    static const double pixels = [] {
        double size = 10;
        for (; size > 7; size -= 1) {
            const QFontMetricsF metrics(ChromeStyle::font(size, QFont::Bold));
            double widest = 0;
            for (const ToolbarModel::Mode mode : ToolbarModel::allModes()) {
                widest = std::max(widest, metrics.horizontalAdvance(toolbarModeLabel(mode)));
            }
            if (widest <= 54) {
                break;
            }
        }
        return size;
    }();
    return ChromeStyle::font(pixels, isSelected ? QFont::Bold : QFont::DemiBold);
}

double RecordingToolbarView::meterFill(double level, double width)
{
    if (!(level > 0.005)) {
        return 0;
    }
    return level >= 1 ? width : std::max(3.0, level * width);
}

void RecordingToolbarView::setNote(const QString& note)
{
    note_ = note;
    setToolTip(note);
    setAccessibleDescription(note);
    const QRectF shown = noteRect();
    // A one-line note fits the usual 120; each further line adds its height.
    setFixedSize(1032, std::max(120, shown.isEmpty() ? 0 : int(std::ceil(shown.bottom())) + 3));
    update();
}

QRectF RecordingToolbarView::noteRect() const
{
    if (note_.isEmpty()) {
        return {};
    }
    // A note wider than the bar wraps under it; the view grows to hold it (setNote()).
    const QFont font = ChromeStyle::font(11, QFont::Medium);
    const QRectF text = QFontMetricsF(font).boundingRect(QRectF(0, 0, barRect().width() - 16, 1000),
                                                         Qt::AlignCenter | Qt::TextWordWrap, note_);
    const double width = std::min(barRect().width(), std::ceil(text.width()) + 20);
    const double height = std::max(20.0, std::ceil(text.height()) + 4);
    return QRectF(barRect().center().x() - width / 2, barRect().bottom() + 4, width, height);
}

QPainterPath RecordingToolbarView::opaqueShape() const
{
    QPainterPath shape;
    shape.addRoundedRect(barRect(), 14.5, 14.5);
    if (const QRectF note = noteRect(); !note.isEmpty()) {
        shape.addRoundedRect(note, 10, 10);
    }
    return shape;
}

void RecordingToolbarView::modelChanged()
{
    for (auto& [mode, button] : modes_) {
        button->setChecked(model_.mode() == mode);
        button->setAccessibleDescription(model_.mode() == mode ? QStringLiteral("selected") : QString());
    }
    update();
    for (QWidget* child : findChildren<ChromeButton*>()) {
        child->update();
    }
}

void RecordingToolbarView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool translucent = window()->testAttribute(Qt::WA_TranslucentBackground);
    if (translucent) {
        painter.drawImage(QRectF(0, 0, 1032, 120), ToolbarGlyphs::toolbarShadow());
    }
    const QRectF bar = barRect();
    QPainterPath outline;
    outline.addRoundedRect(bar, 14.5, 14.5);
    painter.save();
    painter.setClipPath(outline);
    painter.fillPath(outline, ChromeStyle::surface());
    const auto selected = modes_.find(model_.mode());
    if (selected != modes_.end()) {
        const QPointF centre = QPointF(selected->second->geometry().topLeft()) + QPointF(29.5, 30.75);
        painter.drawImage(QRectF(centre - QPointF(42, 42), QSizeF(84, 84)), ToolbarGlyphs::selectedGlow());
    }
    for (const double separatorX : {48.5, 359.5, 830.5}) {
        painter.fillRect(QRectF(bar.x() + separatorX - 0.5, bar.y() + 32 - 22.25, 1, 44.5), QColor(255, 255, 255, 26));
    }
    for (const auto& [mode, button] : modes_) {
        const bool isSelected = model_.mode() == mode;
        painter.setFont(modeLabelFont(isSelected));
        painter.setPen(isSelected ? QColor(Qt::white) : ChromeStyle::label());
        const QPointF centre = QPointF(button->geometry().topLeft()) + QPointF(30, 46.7);
        painter.drawText(QRectF(centre.x() - 40, centre.y() - 8, 80, 16), Qt::AlignCenter, toolbarModeLabel(mode));
    }
    painter.restore();
    painter.setPen(QPen(ChromeStyle::stroke(), 0.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(bar.adjusted(0.25, 0.25, -0.25, -0.25), 14.25, 14.25);

    if (const QRectF note = noteRect(); !note.isEmpty()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(ChromeStyle::surface());
        painter.drawRoundedRect(note, 10, 10);
        painter.setFont(ChromeStyle::font(11, QFont::Medium));
        painter.setPen(ChromeStyle::label());
        painter.drawText(note.adjusted(8, 0, -8, 0), Qt::AlignCenter | Qt::TextWordWrap, note_);
    }
}

} // namespace vorlen
