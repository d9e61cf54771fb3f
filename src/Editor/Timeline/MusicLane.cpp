#include "Editor/Timeline/MusicLane.h"

#include "Design/ColorText.h"
#include "Design/MenuPopUp.h"
#include "Design/Painting.h"
#include "Design/Symbols.h"
#include "Design/Theme.h"
#include "Editor/Model/EditorModel.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>

namespace vorlen {

namespace {

constexpr double kMusicDragStart = 3;

} // namespace

MusicLane::MusicLane(EditorModel& model, QWidget* parent) : TimelineLane(model, QStringLiteral("Audio lane"), parent)
{
    setToolTip(QStringLiteral("Drag to move · right-click for loop, volume and removal"));
}

std::pair<double, double> MusicLane::shownSpan(const ExtraAudioTrack& track, const Project& project, double duration,
                                               double dragDelta)
{
    const double start = track.start + dragDelta;
    const double remaining = std::max(duration - start, 0.1);
    if (track.loop) {
        return {start, remaining};
    }
    const auto item = std::find_if(project.media.begin(), project.media.end(),
                                   [&track](const MediaItem& media) { return media.id == track.mediaID; });
    const double sound = item == project.media.end() ? 1.0 : item->duration;
    return {start, std::min(sound, remaining)};
}

std::optional<QRectF> MusicLane::blockRect(const QUuid& trackID) const
{
    const Project& project = model().project();
    for (const ExtraAudioTrack& track : project.audio.extraTracks) {
        if (track.id != trackID) {
            continue;
        }
        const double delta = drag_ && drag_->first == track.id ? drag_->second : 0;
        const auto [start, length] = shownSpan(track, project, model().duration(), delta);
        return QRectF(start * pixelsPerSecond(), 5, std::max(length * pixelsPerSecond(), 8.0), 26);
    }
    return std::nullopt;
}

QRectF MusicLane::addButtonRect() const
{
    const QFont font = Theme::font(11.5, QFont::Normal);
    return {12, 10, 18 + Painting::textWidth(font, QStringLiteral("Add music or sound")), 16};
}

std::vector<TimelineLane::AccessibleItem> MusicLane::accessibleItems() const
{
    const Project& project = model().project();
    if (project.audio.extraTracks.empty()) {
        return {{QStringLiteral("Add music or sound"), addButtonRect()}};
    }
    std::vector<AccessibleItem> items;
    for (const ExtraAudioTrack& track : project.audio.extraTracks) {
        const auto item = std::find_if(project.media.begin(), project.media.end(),
                                       [&track](const MediaItem& media) { return media.id == track.mediaID; });
        items.push_back({item == project.media.end() ? QStringLiteral("Audio") : item->name, *blockRect(track.id)});
    }
    return items;
}

void MusicLane::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect exposed = paintInContent(painter, event->rect());
    const Project& project = model().project();
    if (project.audio.extraTracks.empty()) {
        const QRectF button = addButtonRect();
        Symbols::draw(painter, QStringLiteral("plus"), QRectF(button.left(), button.top(), 12, button.height()), 11.5,
                      QFont::Normal, Theme::textTertiary());
        Painting::text(painter, button.adjusted(18, 0, 0, 0), Theme::font(11.5, QFont::Normal), Theme::textTertiary(),
                       QStringLiteral("Add music or sound"));
        return;
    }
    static const QColor fill = colorFromHex(QStringLiteral("#0F6E5A"));
    static const QColor border = withOpacity(colorFromHex(QStringLiteral("#2BB673")), 0.8);
    for (const ExtraAudioTrack& track : project.audio.extraTracks) {
        const std::optional<QRectF> rect = blockRect(track.id);
        if (!rect || rect->right() < exposed.left() || rect->left() > exposed.right() + 1) {
            continue;
        }
        Painting::fillRounded(painter, *rect, 6, fill);
        Painting::strokeInside(painter, *rect, 6, border, 1);
        painter.save();
        painter.setClipRect(rect->adjusted(7, 0, -7, 0));
        double x = rect->left() + 7;
        Symbols::draw(painter, track.loop ? QStringLiteral("repeat") : QStringLiteral("music.note"),
                      QRectF(x, rect->top(), 12, rect->height()), 10, QFont::Bold, Qt::white);
        x += 17;
        const auto item = std::find_if(project.media.begin(), project.media.end(),
                                       [&track](const MediaItem& media) { return media.id == track.mediaID; });
        const QString name = item == project.media.end() ? QStringLiteral("Audio") : item->name;
        const QFont nameFont = Theme::font(11, QFont::DemiBold);
        const double nameWidth = Painting::textWidth(nameFont, name);
        Painting::text(painter, QRectF(x, rect->top(), nameWidth + 2, rect->height()), nameFont, Qt::white, name);
        x += nameWidth + 5;
        const QString volume = QString::number(static_cast<int>(track.volume * 100)) + QLatin1Char('%');
        Painting::text(painter, QRectF(x, rect->top(), 60, rect->height()),
                       Theme::font(10, QFont::Normal, Theme::FontDesign::monospaced), withOpacity(Qt::white, 0.8),
                       volume);
        painter.restore();
    }
}

std::optional<QUuid> MusicLane::trackAt(QPointF point) const
{
    const auto& tracks = model().project().audio.extraTracks;
    for (auto it = tracks.rbegin(); it != tracks.rend(); ++it) {
        const std::optional<QRectF> rect = blockRect(it->id);
        if (rect && rect->contains(point)) {
            return it->id;
        }
    }
    return std::nullopt;
}

void MusicLane::mousePressEvent(QMouseEvent* event)
{
    press_.reset();
    pressedAdd_ = false;
    if (event->button() != Qt::LeftButton) {
        return;
    }
    if (model().project().audio.extraTracks.empty()) {
        pressedAdd_ = addButtonRect().contains(toContent(event->position()));
        return;
    }
    if (const std::optional<QUuid> id = trackAt(toContent(event->position()))) {
        press_ = Press{*id, toContent(event->position()), false};
    }
}

void MusicLane::mouseMoveEvent(QMouseEvent* event)
{
    if (!press_) {
        return;
    }
    const double travel = toContent(event->position()).x() - press_->at.x();
    if (!press_->dragging && std::abs(travel) < kMusicDragStart) {
        return;
    }
    press_->dragging = true;
    drag_ = std::make_pair(press_->id, travel / pixelsPerSecond());
    update();
}

void MusicLane::mouseReleaseEvent(QMouseEvent* event)
{
    if (pressedAdd_) {
        pressedAdd_ = false;
        if (addButtonRect().contains(toContent(event->position()))) {
            model().media().importToTimeline();
        }
        return;
    }
    if (!press_) {
        return;
    }
    const Press press = *press_;
    press_.reset();
    if (!press.dragging) {
        return;
    }
    drag_.reset();
    update();
    model().audio().moveTrack(press.id, (toContent(event->position()).x() - press.at.x()) / pixelsPerSecond());
}

void MusicLane::contextMenuEvent(QContextMenuEvent* event)
{
    const std::optional<QUuid> id = trackAt(toContent(event->pos()));
    if (!id) {
        return;
    }
    const auto& tracks = model().project().audio.extraTracks;
    const auto track = std::find_if(tracks.begin(), tracks.end(),
                                    [&id](const ExtraAudioTrack& candidate) { return candidate.id == *id; });
    const bool loop = track != tracks.end() && track->loop;
    EditorModel& editor = model();
    const QUuid trackID = *id;
    auto* menu = new QMenu(this);
    QAction* loopAction = menu->addAction(QStringLiteral("Loop to End"), this,
                                          [&editor, trackID, loop] { editor.audio().setLoop(trackID, !loop); });
    loopAction->setCheckable(true);
    loopAction->setChecked(loop);
    QMenu* volume = menu->addMenu(QStringLiteral("Volume"));
    for (const double gain : std::array<double, 6>{0.1, 0.2, 0.3, 0.5, 0.75, 1.0}) {
        volume->addAction(QString::number(static_cast<int>(gain * 100)) + QLatin1Char('%'), this,
                          [&editor, trackID, gain] { editor.audio().setVolume(trackID, gain); });
    }
    menu->addAction(QStringLiteral("Start at Playhead"), this,
                    [&editor, trackID] { editor.audio().startAtPlayhead(trackID); });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Remove"), this, [&editor, trackID] { editor.audio().removeTrack(trackID); });
    popUp(*menu, event->globalPos());
}

} // namespace vorlen
