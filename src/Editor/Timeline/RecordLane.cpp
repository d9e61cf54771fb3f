#include "Editor/Timeline/RecordLane.h"

#include "Design/ColorText.h"
#include "Design/MenuPopUp.h"
#include "Design/Painting.h"
#include "Design/Theme.h"
#include "Editor/Model/EditorModel.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace vorlen {

namespace {

constexpr double kBlockTop = 4;
constexpr double kTrimDragStart = 3;
constexpr double kWaveformHeight = 18;

const QColor& recordMediaColor()
{
    static const QColor color = colorFromHex(QStringLiteral("#3A2A5C"));
    return color;
}

const QColor& recordWaveColor()
{
    static const QColor color = withOpacity(colorFromHex(QStringLiteral("#6E8BFF")), 0.85);
    return color;
}

// The block's rounded border: its straight sides as plain rectangles, its corners antialiased one at a time, so no
// single antialiased fill covers the block's height (see paintBlock).
void strokeRecordBlock(QPainter& painter, const QRectF& block, const QColor& color, double width)
{
    constexpr double kRadius = 6;
    const double corner = std::min(kRadius + 1, std::min(block.width(), block.height()) / 2);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    const double straightWidth = std::max(0.0, block.width() - 2 * corner);
    const double straightHeight = std::max(0.0, block.height() - 2 * corner);
    painter.fillRect(QRectF(block.left() + corner, block.top(), straightWidth, width), color);
    painter.fillRect(QRectF(block.left() + corner, block.bottom() - width, straightWidth, width), color);
    painter.fillRect(QRectF(block.left(), block.top() + corner, width, straightHeight), color);
    painter.fillRect(QRectF(block.right() - width, block.top() + corner, width, straightHeight), color);
    painter.setRenderHint(QPainter::Antialiasing, true);
    for (const QPointF& at :
         {block.topLeft(), QPointF(block.right() - corner, block.top()), QPointF(block.left(), block.bottom() - corner),
          QPointF(block.right() - corner, block.bottom() - corner)}) {
        painter.save();
        painter.setClipRect(QRectF(at, QSizeF(corner, corner)), Qt::IntersectClip);
        Painting::strokeInside(painter, block, kRadius, color, width);
        painter.restore();
    }
    painter.restore();
}

} // namespace

RecordLane::RecordLane(EditorModel& model, QWidget* parent) : TimelineLane(model, QStringLiteral("Record lane"), parent)
{
}

QString RecordLane::clipTitle(const Project& project, const Clip& clip)
{
    if (const std::optional<QUuid> media = mediaID(clip.source)) {
        const auto item = std::find_if(project.media.begin(), project.media.end(),
                                       [&media](const MediaItem& candidate) { return candidate.id == *media; });
        return item == project.media.end() ? QStringLiteral("Media") : item->name;
    }
    if (clip.freezeDuration) {
        return QStringLiteral("Freeze");
    }
    return QStringLiteral("Clip ") + (project.recording ? project.recording->targetName : QStringLiteral("Screen"));
}

QString RecordLane::clipLabel(const PlacedClip& placed)
{
    const auto seconds = static_cast<long long>(std::max(placed.end - placed.start, 0.0));
    QString text = QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    if (std::abs(placed.clip.speed - 1) > 0.001) {
        text += QStringLiteral(" · ") + QString::number(placed.clip.speed, 'g', 2) + QLatin1Char('x');
    }
    if (placed.clip.muted) {
        text += QStringLiteral(" · muted");
    }
    return text;
}

double RecordLane::handleWidth(double width)
{
    if (width >= 32) {
        return 8;
    }
    if (width >= 12) {
        return std::max(3.0, std::floor(0.22 * width));
    }
    return 0;
}

QRectF RecordLane::shownBlock(const PlacedClip& placed) const
{
    const double pps = pixelsPerSecond();
    double x = pps * placed.start;
    double w = pps * (placed.end - placed.start);
    if (trim_ && trim_->id == placed.clip.id) {
        if (trim_->leading) {
            x += pps * trim_->delta;
            w -= pps * trim_->delta;
        } else {
            w += pps * trim_->delta;
        }
    }
    return {x, kBlockTop, std::max(w, 4.0), height() - 2 * kBlockTop};
}

std::optional<QRectF> RecordLane::blockRect(const QUuid& id) const
{
    for (const PlacedClip& placed : model().project().placedClips()) {
        if (placed.clip.id == id) {
            return shownBlock(placed);
        }
    }
    return std::nullopt;
}

std::vector<TimelineLane::AccessibleItem> RecordLane::accessibleItems() const
{
    std::vector<AccessibleItem> items;
    const Project& project = model().project();
    for (const PlacedClip& placed : project.placedClips()) {
        items.push_back(
            {clipTitle(project, placed.clip) + QStringLiteral(" ") + clipLabel(placed), shownBlock(placed)});
    }
    return items;
}

std::optional<RecordLane::Hit> RecordLane::hitAt(QPointF point) const
{
    const std::vector<PlacedClip> placed = model().project().placedClips();
    // Later blocks lie over earlier ones; handles over their block.
    for (auto it = placed.rbegin(); it != placed.rend(); ++it) {
        const QRectF block = shownBlock(*it);
        if (!block.contains(point)) {
            continue;
        }
        const double hw = handleWidth(block.width());
        Part part = Part::body;
        if (hw > 0 && point.x() < block.left() + hw) {
            part = Part::leadingHandle;
        } else if (hw > 0 && point.x() >= block.right() - hw) {
            part = Part::trailingHandle;
        }
        return Hit{*it, part, block};
    }
    return std::nullopt;
}

void RecordLane::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect exposed = paintInContent(painter, event->rect());
    for (const PlacedClip& placed : model().project().placedClips()) {
        const QRectF block = shownBlock(placed);
        if (block.right() < exposed.left() || block.left() > exposed.right() + 1) {
            continue;
        }
        paintBlock(painter, placed, block);
    }
}

void RecordLane::paintBlock(QPainter& painter, const PlacedClip& placed, const QRectF& block) const
{
    const EditorModel& editor = model();
    const Project& project = editor.project();
    const Clip& clip = placed.clip;
    const bool fromRecording = isRecording(clip.source);
    const double pps = pixelsPerSecond();
    const QPainterPath shape = Painting::rounded(block, 6);
    // What lies outside the exposed part is not drawn: tiles and envelope start at the visible edge.
    const QRectF visible =
        block.intersected(painter.clipBoundingRect().isEmpty() ? shownContent() : painter.clipBoundingRect());
    // The body, its clip and what fills it are drawn without antialiasing (the border drawn last smooths the
    // corners): an antialiased shape this tall makes Qt 6.4's raster engine split each fill over its thread pool,
    // which costs more than the fill on a busy machine.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillPath(shape, fromRecording ? Theme::clipBlue() : recordMediaColor());

    painter.save();
    painter.setClipPath(shape, Qt::IntersectClip);
    const std::vector<ThumbnailStrip::Frame>& frames = editor.thumbnails();
    if (editor.showFilmstrip() && fromRecording && !frames.empty() && block.width() > 0) {
        const QImage& first = frames.front().image;
        const int tileHeight = static_cast<int>(std::lround(block.height()));
        const int tileWidth =
            static_cast<int>(std::lround(block.height() * (first.width() / std::max(1.0, double(first.height())))));
        if (tileWidth > 0 && tileHeight > 0) {
            const std::vector<QPixmap>& tiles = scaledTiles(frames, QSize(tileWidth, tileHeight));
            const double tw = tileWidth;
            painter.setOpacity(0.9);
            const double startTile = std::floor(std::max(0.0, visible.left() - block.left()) / tw);
            for (double x = startTile * tw; x < block.width() && block.left() + x <= visible.right(); x += tw) {
                const double t =
                    clip.freezeDuration ? clip.sourceStart : clip.sourceStart + (x + tw / 2) / pps * clip.speed;
                auto found =
                    std::lower_bound(frames.begin(), frames.end(), t,
                                     [](const ThumbnailStrip::Frame& frame, double time) { return frame.time < time; });
                if (found == frames.end()) {
                    found = std::prev(frames.end());
                }
                painter.drawPixmap(QPointF(std::round(block.left() + x), std::round(block.top())),
                                   tiles[static_cast<std::size_t>(found - frames.begin())]);
            }
            painter.fillRect(block, withOpacity(Theme::clipBlue(), 0.35));
            painter.setOpacity(1);
        }
    }
    const std::optional<Waveform>& waveform = editor.currentWaveform();
    if (editor.showWaveforms() && fromRecording && waveform && !clip.freezeDuration) {
        const double gain = clip.muted ? 0 : std::min(clip.volume, 1.5);
        const double bottom = block.bottom();
        QPainterPath envelope;
        const double from = std::max(0.0, std::floor((visible.left() - block.left()) / 2) * 2);
        const double to = std::min(block.width(), visible.right() - block.left() + 2);
        envelope.moveTo(block.left() + from, bottom);
        for (double x = from; x < to; x += 2) {
            const double level =
                waveform->peak(clip.sourceStart + clip.speed * x / pps, clip.speed * 2 / pps, Waveform::Channel::both);
            const double amplitude = std::min(kWaveformHeight * gain * level * 1.1, kWaveformHeight);
            envelope.lineTo(block.left() + x, bottom - amplitude);
        }
        envelope.lineTo(block.left() + to, bottom);
        envelope.closeSubpath();
        painter.fillPath(envelope, recordWaveColor());
    }
    if (fromRecording) {
        for (const TimeRange& silence : editor.deadAir()) {
            if (silence.upper <= clip.sourceStart || silence.lower >= clip.sourceEnd) {
                continue;
            }
            const double a = std::max(silence.lower, clip.sourceStart);
            const double b = std::min(silence.upper, clip.sourceEnd);
            const double x0 = pps * (a - clip.sourceStart) / clip.speed;
            const double x1 = pps * (b - clip.sourceStart) / clip.speed;
            painter.fillRect(QRectF(block.left() + x0, block.bottom() - 3, x1 - x0, 3),
                             withOpacity(Theme::orange(), 0.85));
        }
    }
    const QFont titleFont = Theme::font(11.5, QFont::Bold);
    const QFont labelFont = Theme::font(9.5, QFont::DemiBold, Theme::FontDesign::monospaced);
    const QRectF titleRect(block.left() + 6, block.top() + 4, std::max(0.0, block.width() - 12), 15);
    Painting::text(painter, titleRect.translated(0, 0.5), titleFont, QColor(0, 0, 0, 160), clipTitle(project, clip));
    Painting::text(painter, titleRect, titleFont, Qt::white, clipTitle(project, clip));
    const QRectF labelRect = titleRect.translated(0, 15);
    Painting::text(painter, labelRect.translated(0, 0.5), labelFont, QColor(0, 0, 0, 140), clipLabel(placed));
    Painting::text(painter, labelRect, labelFont, withOpacity(Qt::white, 0.85), clipLabel(placed));
    painter.restore();

    const auto* clips = std::get_if<ClipsSelection>(&editor.selection());
    if (clips && clips->ids.contains(clip.id)) {
        strokeRecordBlock(painter, block, Qt::white, 2);
    } else {
        strokeRecordBlock(painter, block, withOpacity(Theme::clipBlueBorder(), 0.7), 1);
    }
}

const std::vector<QPixmap>& RecordLane::scaledTiles(const std::vector<ThumbnailStrip::Frame>& frames, QSize size) const
{
    // The strip is replaced, never changed in place, when new thumbnails arrive.
    if (tileSource_ != frames.data() || tileCount_ != frames.size() || tileSize_ != size) {
        tiles_.clear();
        tiles_.reserve(frames.size());
        for (const ThumbnailStrip::Frame& frame : frames) {
            tiles_.push_back(
                QPixmap::fromImage(frame.image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
        }
        tileSource_ = frames.data();
        tileCount_ = frames.size();
        tileSize_ = size;
    }
    return tiles_;
}

void RecordLane::mousePressEvent(QMouseEvent* event)
{
    press_.reset();
    if (event->button() != Qt::LeftButton) {
        return;
    }
    if (const std::optional<Hit> hit = hitAt(toContent(event->position()))) {
        press_ = Press{*hit, toContent(event->position()), false};
    }
}

void RecordLane::mouseMoveEvent(QMouseEvent* event)
{
    if (!press_) {
        const std::optional<Hit> hit = hitAt(toContent(event->position()));
        setCursor(hit && hit->part != Part::body ? Qt::SizeHorCursor : Qt::ArrowCursor);
        return;
    }
    if (press_->hit.part == Part::body) {
        return;
    }
    const double travel = toContent(event->position()).x() - press_->at.x();
    if (!press_->dragging && std::abs(travel) < kTrimDragStart) {
        return;
    }
    press_->dragging = true;
    trim_ = Trim{press_->hit.placed.clip.id, press_->hit.part == Part::leadingHandle, travel / pixelsPerSecond()};
    update();
}

void RecordLane::mouseReleaseEvent(QMouseEvent* event)
{
    if (!press_ || event->button() != Qt::LeftButton) {
        return;
    }
    const Press press = *press_;
    press_.reset();
    const PlacedClip& placed = press.hit.placed;
    if (press.dragging) {
        const double delta = (toContent(event->position()).x() - press.at.x()) / pixelsPerSecond();
        trim_.reset();
        update();
        model().clips().commitTrim(placed.clip.id, press.hit.part == Part::leadingHandle, delta);
        return;
    }
    const double t = placed.start + (press.at.x() - press.hit.block.left()) / pixelsPerSecond();
    const bool toggle = event->modifiers().testFlag(Qt::ControlModifier);
    if (model().tool() == TimelineTool::blade) {
        // A handle says why it did not cut; the body stays quiet.
        model().clips().bladeAt(t, press.hit.part != Part::body);
        return;
    }
    model().clips().clickClip(placed.clip.id, t, toggle);
}

void RecordLane::contextMenuEvent(QContextMenuEvent* event)
{
    const std::optional<Hit> hit = hitAt(toContent(event->pos()));
    if (!hit) {
        return;
    }
    EditorModel& editor = model();
    const QUuid id = hit->placed.clip.id;
    auto* menu = new QMenu(this);
    menu->addAction(QStringLiteral("Split at Playhead"), this, [&editor] { editor.perform(EditorCommand::split); });
    menu->addAction(QStringLiteral("Speed 2×"), this, [&editor, id] { editor.clips().setSpeed(id, 2.0); });
    menu->addAction(QStringLiteral("Speed 1×"), this, [&editor, id] { editor.clips().setSpeed(id, 1.0); });
    menu->addAction(hit->placed.clip.muted ? QStringLiteral("Unmute") : QStringLiteral("Mute"), this,
                    [&editor, id] { editor.clips().toggleMuted(id); });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Delete Clip"), this, [&editor, id] { editor.clips().deleteClips({id}); });
    popUp(*menu, event->globalPos());
}

bool RecordLane::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (model().tool() == TimelineTool::blade && hitAt(toContent(help->pos()))) {
            QToolTip::showText(help->globalPos(), QStringLiteral("Click to cut"), this);
        } else {
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return TimelineLane::event(event);
}

} // namespace vorlen
