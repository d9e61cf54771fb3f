/*
 * Builds media entries and converts them to and from JSON, without opening the file a path names.
 */
#include "Core/Document/MediaItem.h"

namespace vorlen {

// The path is not examined, so a caller passing an absolute one must set isReference itself, and
// likewise fill in the duration.
MediaItem::MediaItem(QString name, QString path, Kind kind) : name(std::move(name)), path(std::move(path)), kind(kind)
{
}

JSONValue MediaItem::toJSON() const
{
    return EncodeObject()
        .set("id", id)
        .set("name", name)
        .set("path", path)
        .set("isReference", isReference)
        .set("kind", kind)
        .set("duration", duration)
        .set("folder", folder)
        .done();
}

MediaItem MediaItem::fromJSON(const DecodeNode& node)
{
    MediaItem item;
    // The stored id must survive loading, since clips refer to their media by it through
    // MediaSource.
    item.id = node.get<QUuid>("id");
    item.name = node.get<QString>("name");
    item.path = node.get<QString>("path");
    item.isReference = node.get<bool>("isReference");
    item.kind = node.get<Kind>("kind");
    item.duration = node.get<double>("duration");
    item.folder = node.get<QString>("folder");
    return item;
}

} // namespace vorlen
