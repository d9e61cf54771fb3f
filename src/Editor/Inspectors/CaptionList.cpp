#include "Editor/Inspectors/CaptionList.h"

#include "Editor/Inspectors/CaptionRow.h"

#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace vorlen {

CaptionList::CaptionList(EditorModel& model, QWidget* parent) : QWidget(parent), model_(model)
{
    setAccessibleName(QStringLiteral("Caption lines"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(0);
}

int CaptionList::estimate(const CaptionSegment& line) const
{
    // Before the first layout the width means nothing; the first real width measures again.
    return CaptionRow::heightFor(width() > kNarrowest ? line.text : QString(), width());
}

void CaptionList::setLines(const CaptionSegmentList& lines, const std::optional<QUuid>& selected)
{
    const bool measured = width() == measuredWidth_;
    std::vector<int> heights(lines.size());
    // Most changes (a word typed in a row, the look) keep every line in its place: then lines pair by position,
    // and no line and so no row goes.
    const bool samePlaces =
        lines.size() == lines_.size() &&
        std::equal(lines.begin(), lines.end(), lines_.begin(),
                   [](const CaptionSegment& now, const CaptionSegment& before) { return now.id == before.id; });
    QHash<QUuid, bool> present;
    if (samePlaces) {
        for (std::size_t index = 0; index < lines.size(); ++index) {
            const bool same = measured && lines_[index].text == lines[index].text;
            heights[index] = same ? heights_[index] : estimate(lines[index]);
        }
    } else {
        QHash<QUuid, std::size_t> before;
        before.reserve(qsizetype(lines_.size()));
        for (std::size_t index = 0; index < lines_.size(); ++index) {
            before.insert(lines_[index].id, index);
        }
        present.reserve(qsizetype(lines.size()));
        for (std::size_t index = 0; index < lines.size(); ++index) {
            const auto old = before.constFind(lines[index].id);
            const bool same = old != before.constEnd() && lines_[*old].text == lines[index].text && measured;
            heights[index] = same ? heights_[*old] : estimate(lines[index]);
            present.insert(lines[index].id, true);
        }
    }
    lines_ = lines;
    heights_ = std::move(heights);
    measuredWidth_ = width() > kNarrowest ? width() : -1;
    selected_ = selected;
    for (auto row = rows_.begin(); row != rows_.end();) {
        if (!samePlaces && !present.contains(row.key())) {
            CaptionRow* gone = row.value();
            row = rows_.erase(row);
            gone->commit();
            gone->hide();
            gone->deleteLater();
        } else {
            ++row;
        }
    }
    place();
    showVisibleRows();
}

void CaptionList::measure(std::size_t from)
{
    for (std::size_t index = from; index < lines_.size(); ++index) {
        heights_[index] = estimate(lines_[index]);
    }
    measuredWidth_ = width() > kNarrowest ? width() : -1;
}

void CaptionList::place()
{
    tops_.resize(lines_.size());
    int top = 0;
    for (std::size_t index = 0; index < lines_.size(); ++index) {
        tops_[index] = top;
        top += heights_[index] + kSpacing;
    }
    const int total = lines_.empty() ? 0 : top - kSpacing;
    if (total != height()) {
        setFixedHeight(total);
    }
}

void CaptionList::showVisibleRows()
{
    if (width() <= kNarrowest || !isVisible()) {
        return;
    }
    QRect area = rect();
    if (scroll_ != nullptr && scroll_->viewport() != nullptr) {
        area = QRect(mapFrom(scroll_->viewport(), QPoint(0, 0)), scroll_->viewport()->size());
    }
    // A screen's height of rows above and below the visible part, so a scroll step finds them made.
    const int margin = std::max(area.height(), 200);
    const int from = area.top() - margin;
    const int to = area.bottom() + margin;
    const auto first = std::upper_bound(tops_.begin(), tops_.end(), from) - tops_.begin();
    std::size_t index = first > 0 ? std::size_t(first - 1) : 0;
    QHash<QUuid, bool> wanted;
    for (; index < lines_.size() && tops_[index] <= to; ++index) {
        const CaptionSegment& line = lines_[index];
        wanted.insert(line.id, true);
        CaptionRow* row = rows_.value(line.id);
        const bool chosen = selected_ == line.id;
        if (row == nullptr) {
            row = new CaptionRow(model_, line, this);
            rows_.insert(line.id, row);
            connect(row, &CaptionRow::neededHeightChanged, this, [this, id = line.id] {
                CaptionRow* changed = rows_.value(id);
                const auto at = std::find_if(lines_.begin(), lines_.end(),
                                             [&id](const CaptionSegment& each) { return each.id == id; });
                if (changed == nullptr || at == lines_.end()) {
                    return;
                }
                const auto position = std::size_t(at - lines_.begin());
                if (heights_[position] != changed->neededHeight()) {
                    heights_[position] = changed->neededHeight();
                    place();
                    showVisibleRows();
                }
            });
        }
        row->setSegment(line, chosen);
        row->setGeometry(0, tops_[index], width(), heights_[index]);
        row->show();
    }
    for (auto row = rows_.begin(); row != rows_.end();) {
        CaptionRow* far = row.value();
        if (wanted.contains(row.key()) || far->textField()->hasFocus()) {
            ++row;
            continue;
        }
        row = rows_.erase(row);
        far->hide();
        far->deleteLater();
    }
    // A row being typed in stays where its line is, in view or not.
    for (std::size_t position = 0; position < lines_.size(); ++position) {
        if (!wanted.contains(lines_[position].id)) {
            if (CaptionRow* kept = rows_.value(lines_[position].id)) {
                kept->setSegment(lines_[position], selected_ == lines_[position].id);
                kept->setGeometry(0, tops_[position], width(), heights_[position]);
            }
        }
    }
}

void CaptionList::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (width() != measuredWidth_) {
        measure(0);
        place();
    }
    showVisibleRows();
}

void CaptionList::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (scroll_ == nullptr) {
        for (QWidget* up = parentWidget(); up != nullptr; up = up->parentWidget()) {
            if (auto* area = qobject_cast<QScrollArea*>(up)) {
                scroll_ = area;
                connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { showVisibleRows(); });
                break;
            }
        }
    }
    showVisibleRows();
}

} // namespace vorlen
