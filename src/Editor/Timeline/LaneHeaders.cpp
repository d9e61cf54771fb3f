#include "Editor/Timeline/LaneHeaders.h"

#include "Design/Painting.h"
#include "Design/Symbols.h"
#include "Design/Theme.h"
#include "Editor/Model/EditorModel.h"

#include <QAbstractButton>
#include <QPainter>

namespace vorlen {

namespace {

// The record row's disclosure: chevron, record symbol and "Record"; the whole row takes clicks.
class RecordHeaderButton : public QAbstractButton {
public:
    RecordHeaderButton(EditorModel& model, QWidget* parent) : QAbstractButton(parent), model_(model)
    {
        setAccessibleName(QStringLiteral("Record"));
        setToolTip(QStringLiteral("Show the recording's audio and camera tracks"));
        setCheckable(false);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double h = height();
        double x = 8;
        Symbols::draw(painter,
                      model_.recordLaneExpanded() ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"),
                      QRectF(x, 0, 10, h), 9, QFont::Bold, Theme::textSecondary());
        x += 16;
        Symbols::draw(painter, QStringLiteral("record.circle"), QRectF(x, 0, 14, h), 13, QFont::Normal, Theme::text());
        x += 20;
        Painting::text(painter, QRectF(x, 0, width() - x, h), Theme::font(12.5, QFont::Medium), Theme::text(),
                       QStringLiteral("Record"));
    }

private:
    EditorModel& model_;
};

struct HeaderLabel {
    QString title;
    QString symbol;
};

HeaderLabel headerLabel(TimelineRow::Kind kind)
{
    switch (kind) {
    case TimelineRow::Kind::zoom:
        return {QStringLiteral("Zoom"), QStringLiteral("plus.magnifyingglass")};
    case TimelineRow::Kind::camera:
        return {QStringLiteral("Camera"), QStringLiteral("video.fill")};
    case TimelineRow::Kind::audio:
        return {QStringLiteral("Audio"), QStringLiteral("music.note")};
    case TimelineRow::Kind::overlays:
        return {QStringLiteral("Overlays"), QStringLiteral("square.dashed")};
    case TimelineRow::Kind::shield:
        return {QStringLiteral("Shield"), QStringLiteral("eye.slash")};
    case TimelineRow::Kind::keys:
        return {QStringLiteral("Keys"), QStringLiteral("command")};
    default:
        return {};
    }
}

} // namespace

LaneHeaders::LaneHeaders(EditorModel& model, QWidget* parent) : QWidget(parent), model_(model)
{
    setAccessibleName(QStringLiteral("Lane headers"));
    setFixedWidth(TimelineRows::kHeaderWidth);
    record_ = new RecordHeaderButton(model_, this);
    connect(record_, &QAbstractButton::clicked, this,
            [this] { model_.setRecordLaneExpanded(!model_.recordLaneExpanded()); });
}

void LaneHeaders::setRows(std::vector<TimelineRow> rows)
{
    rows_ = std::move(rows);
    int y = 0;
    for (const TimelineRow& row : rows_) {
        if (row.kind == TimelineRow::Kind::record) {
            record_->setGeometry(0, y, width(), row.height);
        }
        y += row.height;
    }
    update();
    record_->update();
}

void LaneHeaders::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    int y = 0;
    for (const TimelineRow& row : rows_) {
        const QRectF box(0, y, width(), row.height);
        y += row.height;
        if (row.kind == TimelineRow::Kind::captions) {
            Painting::text(painter, box.adjusted(34, 0, 0, 0), Theme::font(15, QFont::DemiBold), Theme::textSecondary(),
                           QStringLiteral("Aa"));
            continue;
        }
        HeaderLabel label = headerLabel(row.kind);
        double left = 10;
        double pixels = 12;
        if (row.kind == TimelineRow::Kind::sourceSubLane) {
            label = {row.name, row.symbol};
            left = 28;
            pixels = 11.5;
        }
        if (label.title.isEmpty()) {
            continue;
        }
        const QString glyph = Symbols::isKnown(label.symbol) ? label.symbol : QStringLiteral("circle");
        Symbols::draw(painter, glyph, QRectF(left, box.top(), 14, box.height()), pixels, QFont::Medium,
                      Theme::textSecondary());
        Painting::text(painter, QRectF(left + 19, box.top(), width() - left - 19, box.height()),
                       Theme::font(pixels, QFont::Medium), Theme::textSecondary(), label.title);
    }
}

} // namespace vorlen
