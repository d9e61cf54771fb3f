#include "Shell/Library/LibraryItem.h"

#include "Core/Bundle/ProjectBundle.h"
#include "Platform/Files/FolderSize.h"

#include <QFileInfo>

#include <limits>

namespace vorlen {

std::optional<LibraryItem> LibraryItem::read(const QString& bundle)
{
    const Result<Project> project = ProjectBundle::load(bundle);
    if (!project) {
        return std::nullopt;
    }
    LibraryItem item;
    item.url = bundle;
    item.name = project->name;
    item.duration = project->duration();
    item.modified = QFileInfo(bundle).lastModified();
    item.size = folderContentBytes(bundle);
    item.hasCamera = project->recording && project->recording->cameraFile.has_value();
    item.captions = std::int64_t(project->captions.segments.size());
    return item;
}

std::int64_t LibraryItem::modifiedOrder() const
{
    return modified.isValid() ? modified.toMSecsSinceEpoch() : std::numeric_limits<std::int64_t>::min();
}

} // namespace vorlen
