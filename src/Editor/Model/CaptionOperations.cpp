#include "Editor/Model/CaptionOperations.h"

#include "Editor/Model/EditorModel.h"

#include <QStringList>

#include <algorithm>

namespace vorlen {

void CaptionOperations::remove(const QUuid& id)
{
    model_.edit(std::nullopt, [&id](Project& project) {
        project.captions.segments.removeIf([&id](const CaptionSegment& segment) { return segment.id == id; });
    });
    if (const auto* selected = std::get_if<CaptionSelection>(&model_.selection()); selected && selected->id == id) {
        model_.setSelection(std::monostate{});
    }
}

namespace {

QString captionWordsText(const std::vector<CaptionWord>& words)
{
    QStringList texts;
    for (const CaptionWord& word : words) {
        texts.push_back(word.text);
    }
    return texts.join(QLatin1Char(' '));
}

} // namespace

bool CaptionOperations::splitAtPlayhead(const QUuid& id)
{
    const Project& project = model_.project();
    const std::optional<ClipSourceTime> shown = project.sourceTime(model_.currentTime());
    if (!shown || !std::holds_alternative<RecordingSource>(shown->clip.source)) {
        return false;
    }
    const double at = shown->time;
    const auto& segments = project.captions.segments;
    const auto found = std::find_if(segments.begin(), segments.end(),
                                    [&id](const CaptionSegment& segment) { return segment.id == id; });
    if (found == segments.end() || at <= found->start || at >= found->end) {
        return false;
    }
    // A word belongs where its middle falls.
    std::vector<CaptionWord> before;
    std::vector<CaptionWord> after;
    for (const CaptionWord& word : found->words) {
        ((word.start + word.end) / 2 < at ? before : after).push_back(word);
    }
    if (before.empty() || after.empty()) {
        return false;
    }
    CaptionSegment second(at, found->end, captionWordsText(after), after);
    CaptionSegment first = *found;
    first.end = at;
    first.words = before;
    first.text = captionWordsText(before);
    const auto index = std::size_t(std::distance(segments.begin(), found));
    model_.edit(std::nullopt, [&](Project& p) {
        p.captions.segments.replace(index, first);
        p.captions.segments.insert(index + 1, second);
    });
    return true;
}

bool CaptionOperations::mergeWithNext(const QUuid& id)
{
    const auto& segments = model_.project().captions.segments;
    const auto found = std::find_if(segments.begin(), segments.end(),
                                    [&id](const CaptionSegment& segment) { return segment.id == id; });
    if (found == segments.end()) {
        return false;
    }
    // Segments may be stored out of order: the next is the one starting soonest after this one's start.
    std::optional<std::size_t> next;
    for (std::size_t index = 0; index < segments.size(); ++index) {
        const CaptionSegment& other = segments[index];
        if (other.id != id && other.start >= found->start && (!next || other.start < segments[*next].start)) {
            next = index;
        }
    }
    if (!next) {
        return false;
    }
    const QUuid nextID = segments[*next].id;
    model_.edit(std::nullopt, [&](Project& p) {
        CaptionSegmentList& all = p.captions.segments;
        const auto first = std::find_if(all.begin(), all.end(), [&id](const CaptionSegment& s) { return s.id == id; });
        const auto second =
            std::find_if(all.begin(), all.end(), [&nextID](const CaptionSegment& s) { return s.id == nextID; });
        CaptionSegment joined = *first;
        joined.end = std::max(first->end, second->end);
        joined.words.insert(joined.words.end(), second->words.begin(), second->words.end());
        joined.text = first->text.trimmed() + QLatin1Char(' ') + second->text.trimmed();
        const auto firstIndex = std::size_t(first - all.begin());
        const auto secondIndex = std::size_t(second - all.begin());
        all.replace(firstIndex, std::move(joined));
        all.erase(secondIndex);
    });
    if (const auto* selected = std::get_if<CaptionSelection>(&model_.selection()); selected && selected->id == nextID) {
        model_.setSelection(CaptionSelection{id});
    }
    return true;
}

} // namespace vorlen
