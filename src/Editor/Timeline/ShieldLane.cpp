#include "Editor/Timeline/ShieldLane.h"

#include "Core/Document/Project.h"
#include "Design/Editor/FindingStatusColor.h"
#include "Design/Painting.h"
#include "Design/Symbols.h"
#include "Design/Theme.h"
#include "Editor/Model/EditorModel.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <map>

namespace vorlen {

namespace {

constexpr double kLabelPadding = 5;
constexpr double kLabelPixels = 9;
constexpr double kBarRadius = 4;

QString shieldLaneSymbol(SecretKind kind)
{
    return kind == SecretKind::envValue ? QStringLiteral("terminal") : symbol(kind);
}

QString shieldLaneStatusWord(RedactionStatus status)
{
    switch (status) {
    case RedactionStatus::pending:
        return QStringLiteral("pending");
    case RedactionStatus::accepted:
        return QStringLiteral("accepted");
    case RedactionStatus::rejected:
        return QStringLiteral("rejected");
    }
    return {};
}

} // namespace

ShieldLane::ShieldLane(EditorModel& model, QWidget* parent) : TimelineLane(model, QStringLiteral("Shield lane"), parent)
{
}

std::vector<ShieldLane::Item> ShieldLane::layout(const Project& project)
{
    std::vector<Item> items;
    for (const Overlay& overlay : project.overlays) {
        if (!overlay.redaction) {
            continue;
        }
        for (const TimeRange& range : project.timelineRanges(*overlay.redaction)) {
            items.push_back({overlay, range, 0});
        }
    }
    std::stable_sort(items.begin(), items.end(),
                     [](const Item& a, const Item& b) { return a.range.lower < b.range.lower; });
    std::vector<double> rowEnds;
    for (Item& item : items) {
        const auto free = std::find_if(rowEnds.begin(), rowEnds.end(),
                                       [&item](double end) { return end <= item.range.lower + kFollowTolerance; });
        std::size_t row = 0;
        if (free != rowEnds.end()) {
            row = static_cast<std::size_t>(free - rowEnds.begin());
        } else if (rowEnds.size() < static_cast<std::size_t>(kMaxRows)) {
            rowEnds.push_back(item.range.upper);
            row = rowEnds.size() - 1;
        } else {
            row = kMaxRows - 1;
        }
        rowEnds[row] = std::max(rowEnds[row], item.range.upper);
        item.row = static_cast<int>(row);
    }
    return items;
}

int ShieldLane::height(const Project& project)
{
    int rows = 1;
    for (const Item& item : layout(project)) {
        rows = std::max(rows, item.row + 1);
    }
    return static_cast<int>(rows * kRowPitch + 8);
}

QRectF ShieldLane::barRect(const Item& item, double pixelsPerSecond)
{
    const double width = std::max((item.range.upper - item.range.lower) * pixelsPerSecond, kShortestBar);
    return {item.range.lower * pixelsPerSecond, item.row * kRowPitch + kTopInset, width, kBarHeight};
}

QString ShieldLane::tooltip(const Redaction& redaction)
{
    return title(redaction.kind) + QStringLiteral(" \u2014 ") + shieldLaneStatusWord(redaction.status);
}

std::vector<TimelineLane::AccessibleItem> ShieldLane::accessibleItems() const
{
    std::vector<AccessibleItem> result;
    for (const Item& item : layout(model().project())) {
        result.push_back({tooltip(*item.overlay.redaction) + QStringLiteral(": ") + item.overlay.redaction->preview,
                          barRect(item, pixelsPerSecond())});
    }
    return result;
}

std::optional<ShieldLane::Item> ShieldLane::itemAt(const QPointF& point) const
{
    const std::vector<Item> items = layout(model().project());
    for (auto item = items.rbegin(); item != items.rend(); ++item) {
        if (barRect(*item, pixelsPerSecond()).contains(point)) {
            return *item;
        }
    }
    return std::nullopt;
}

bool ShieldLane::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (const std::optional<Item> item = itemAt(toContent(help->pos()))) {
            QToolTip::showText(help->globalPos(), tooltip(*item->overlay.redaction), this);
        } else {
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return TimelineLane::event(event);
}

void ShieldLane::mousePressEvent(QMouseEvent* event)
{
    const std::optional<Item> item = itemAt(toContent(event->position()));
    if (!item || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    model().setSelection(OverlaySelection{item->overlay.id});
    model().setInspectorTab(InspectorTab::shield);
    event->accept();
}

void ShieldLane::paintEvent(QPaintEvent* event)
{
    const double scale = pixelsPerSecond();
    const auto* selected = std::get_if<OverlaySelection>(&model().selection());
    QPainter painter(this);
    const QRect exposed = paintInContent(painter, event->rect());
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont font = Theme::font(kLabelPixels, QFont::Medium);
    painter.setFont(font);
    const double ratio = devicePixelRatioF();
    // Kind glyphs are drawn once per paint and colour, then copied: a lane of hundreds of bars repeats a few.
    std::map<std::pair<QString, bool>, QPixmap> glyphs;
    const QSizeF glyphSize(kLabelPixels + 1, kBarHeight);
    for (const Item& item : layout(model().project())) {
        const QRectF bar = barRect(item, scale);
        if (bar.right() < exposed.left() || bar.left() > exposed.right() + 1) {
            continue;
        }
        const Redaction& r = *item.overlay.redaction;
        const bool isSelected = selected != nullptr && selected->id == item.overlay.id;
        const bool dim = r.status == RedactionStatus::rejected;
        Painting::fillRounded(
            painter, bar, kBarRadius,
            withOpacity(findingStatusColor(r.status).value_or(Theme::controlBGHover()), isSelected ? 0.95 : 0.55));
        if (isSelected) {
            Painting::strokeInside(painter, bar, kBarRadius, withOpacity(Qt::white, 0.8));
        }
        if (bar.width() <= 2 * kLabelPadding) {
            continue;
        }
        const QColor ink = dim ? Theme::textTertiary() : QColor(Qt::white);
        const QString name = shieldLaneSymbol(r.kind);
        auto glyph = glyphs.find({name, dim});
        if (glyph == glyphs.end()) {
            QPixmap picture((glyphSize * ratio).toSize());
            picture.setDevicePixelRatio(ratio);
            picture.fill(Qt::transparent);
            QPainter glyphPainter(&picture);
            Symbols::draw(glyphPainter, name, QRectF(QPointF(0, 0), glyphSize), kLabelPixels - 1, QFont::Medium, ink);
            glyphPainter.end();
            glyph = glyphs.emplace(std::make_pair(name, dim), picture).first;
        }
        painter.save();
        painter.setClipRect(bar.adjusted(1, 0, -1, 0));
        painter.drawPixmap(QPointF(bar.left() + kLabelPadding, bar.top()), glyph->second);
        painter.setPen(ink);
        painter.drawText(QRectF(bar.left() + kLabelPadding + glyphSize.width() + 2, bar.top(), 10000, kBarHeight),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, r.preview);
        painter.restore();
    }
}

} // namespace vorlen
