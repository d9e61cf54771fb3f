/*
 * Picks the layout that applies at a moment of the timeline, and converts scenes to and from JSON.
 */
#include "Core/Document/CameraScene.h"

namespace vorlen {

CameraScene::CameraScene(double start, double end, Layout layout) : start(start), end(end), layout(layout) {}

CameraScene::Layout CameraScene::layoutInForce(const std::vector<CameraScene>& scenes, double time)
{
    // List order settles overlaps: with 0 to 10 listed before 5 to 15, time 7 takes the first
    // scene and time 10 the second.
    for (const CameraScene& scene : scenes) {
        if (scene.isActive(time)) {
            return scene.layout;
        }
    }
    return Layout::pictureInPicture;
}

JSONValue CameraScene::toJSON() const
{
    return EncodeObject().set("id", id).set("start", start).set("end", end).set("layout", layout).done();
}

CameraScene CameraScene::fromJSON(const DecodeNode& node)
{
    CameraScene scene;
    scene.id = node.get<QUuid>("id");
    scene.start = node.get<double>("start");
    scene.end = node.get<double>("end");
    scene.layout = node.get<Layout>("layout");
    return scene;
}

} // namespace vorlen
