#include "Editor/Model/CaptionOperations.h"

#include "Editor/Model/EditorModel.h"

namespace vorlen {

void CaptionOperations::remove(const QUuid& id)
{
    model_.edit(std::nullopt, [&id](Project& project) {
        std::erase_if(project.captions.segments, [&id](const CaptionSegment& segment) { return segment.id == id; });
    });
    if (const auto* selected = std::get_if<CaptionSelection>(&model_.selection()); selected && selected->id == id) {
        model_.setSelection(std::monostate{});
    }
}

} // namespace vorlen
