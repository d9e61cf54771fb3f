#include "Design/Editor/FindingStatusColor.h"

#include "Design/Theme.h"

namespace vorlen {

std::optional<QColor> findingStatusColor(RedactionStatus status)
{
    switch (status) {
    case RedactionStatus::pending:
        return Theme::orange();
    case RedactionStatus::accepted:
        return Theme::success();
    case RedactionStatus::rejected:
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace vorlen
