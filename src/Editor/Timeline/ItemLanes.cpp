#include "Editor/Timeline/ItemLanes.h"

#include "Design/Painting.h"
#include "Design/Symbols.h"
#include "Design/Theme.h"
#include "Editor/Model/EditorModel.h"
#include "Render/RenderContext.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

namespace vorlen {

ItemLane::ItemLane(EditorModel& model, const QString& accessibleName, QWidget* parent)
    : TimelineLane(model, accessibleName, parent)
{
}

std::vector<TimelineLane::AccessibleItem> ItemLane::accessibleItems() const
{
    std::vector<AccessibleItem> result;
    for (const Item& item : items()) {
        result.push_back({item.text, item.rect});
    }
    return result;
}

void ItemLane::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect exposed = paintInContent(painter, event->rect());
    for (const Item& item : items()) {
        if (item.rect.right() < exposed.left() || item.rect.left() > exposed.right() + 1) {
            continue;
        }
        painter.save();
        paintItem(painter, item);
        painter.restore();
    }
}

void ItemLane::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const std::vector<Item> all = items();
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        if (it->rect.contains(toContent(event->position()))) {
            clickItem(*it);
            return;
        }
    }
}

CaptionLane::CaptionLane(EditorModel& model, QWidget* parent) : ItemLane(model, QStringLiteral("Caption lane"), parent)
{
}

std::vector<ItemLane::Item> CaptionLane::items() const
{
    const Project& project = model().project();
    const double pps = pixelsPerSecond();
    std::vector<Item> result;
    for (const CaptionSegment& segment : project.captions.segments) {
        for (const TimeRange& range : project.timelineRanges(segment.start, segment.end, RecordingSource{})) {
            result.push_back({segment.id, range.lower,
                              QRectF(range.lower * pps, 5, std::max((range.upper - range.lower) * pps, 4.0), 24),
                              segment.text});
        }
    }
    return result;
}

void CaptionLane::paintItem(QPainter& painter, const Item& item) const
{
    const bool selected = model().selection() == EditorSelection(CaptionSelection{item.id});
    painter.setClipRect(item.rect);
    Painting::fillRounded(painter, item.rect, 5, withOpacity(Theme::success(), selected ? 1.0 : 0.45));
    Painting::text(painter, item.rect.adjusted(5, 0, -5, 0), Theme::font(10.5, QFont::Medium), Qt::white, item.text);
}

void CaptionLane::clickItem(const Item& item)
{
    model().setSelection(CaptionSelection{item.id});
    model().setInspectorTab(InspectorTab::captions);
    model().seek(item.start, true);
}

OverlayLane::OverlayLane(EditorModel& model, QWidget* parent) : ItemLane(model, QStringLiteral("Overlay lane"), parent)
{
}

std::vector<ItemLane::Item> OverlayLane::items() const
{
    const double pps = pixelsPerSecond();
    std::vector<Item> result;
    for (const Overlay& overlay : model().project().overlays) {
        if (overlay.redaction) {
            continue;
        }
        QString title;
        switch (overlay.kind) {
        case Overlay::Kind::text:
            title = overlay.text;
            break;
        case Overlay::Kind::blur:
            title = QStringLiteral("Blur");
            break;
        case Overlay::Kind::highlight:
            title = QStringLiteral("Highlight");
            break;
        case Overlay::Kind::image:
            title = QStringLiteral("Image");
            break;
        }
        result.push_back({overlay.id, overlay.start,
                          QRectF(overlay.start * pps, 4, std::max((overlay.end - overlay.start) * pps, 6.0), 22),
                          title});
    }
    return result;
}

void OverlayLane::paintItem(QPainter& painter, const Item& item) const
{
    const bool selected = model().selection() == EditorSelection(OverlaySelection{item.id});
    const auto& overlays = model().project().overlays;
    const auto found = std::find_if(overlays.begin(), overlays.end(),
                                    [&item](const Overlay& overlay) { return overlay.id == item.id; });
    QString symbol = QStringLiteral("textformat");
    if (found != overlays.end()) {
        if (found->kind == Overlay::Kind::blur) {
            symbol = QStringLiteral("drop");
        } else if (found->kind != Overlay::Kind::text) {
            symbol = QStringLiteral("light.max");
        }
    }
    painter.setClipRect(item.rect);
    Painting::fillRounded(painter, item.rect, 5, withOpacity(Theme::orange(), selected ? 0.9 : 0.5));
    Symbols::draw(painter, symbol, QRectF(item.rect.left() + 6, item.rect.top(), 12, item.rect.height()), 10.5,
                  QFont::Medium, Theme::text());
    Painting::text(painter, item.rect.adjusted(22, 0, -6, 0), Theme::font(10.5, QFont::Medium), Theme::text(),
                   item.text);
}

void OverlayLane::clickItem(const Item& item)
{
    model().setSelection(OverlaySelection{item.id});
}

KeysLane::KeysLane(EditorModel& model, QWidget* parent) : ItemLane(model, QStringLiteral("Keys lane"), parent) {}

std::vector<ItemLane::Item> KeysLane::items() const
{
    std::vector<Item> result;
    const std::shared_ptr<RenderContext>& context = model().renderContext();
    if (!context) {
        return result;
    }
    const RenderState state = context->state();
    const Project& project = model().project();
    const double pps = pixelsPerSecond();
    const QFont font = Theme::font(10, QFont::DemiBold);
    for (const RenderState::KeyLabel& label : *state.keyLabels) {
        for (const double time : project.timelineTimes(label.t, RecordingSource{})) {
            result.push_back(
                {{}, time, QRectF(time * pps, 7, Painting::textWidth(font, label.text) + 10, 20), label.text});
        }
    }
    return result;
}

void KeysLane::paintItem(QPainter& painter, const Item& item) const
{
    Painting::fillRounded(painter, item.rect, 5, Theme::controlBGHover());
    Painting::strokeInside(painter, item.rect, 5, Theme::borderStrong(), 1);
    Painting::text(painter, item.rect, Theme::font(10, QFont::DemiBold), Theme::text(), item.text, Qt::AlignCenter);
}

void KeysLane::clickItem(const Item& item)
{
    model().seek(item.start, true);
    model().setInspectorTab(InspectorTab::keystrokes);
}

} // namespace vorlen
