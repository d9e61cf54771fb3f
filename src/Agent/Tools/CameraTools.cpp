/*
 * Builds the tools that style the camera bubble and that add or remove camera scenes, the time
 * ranges with a layout of their own. Styling copies the camera settings, overlays the arguments
 * and commits the group, then adds warnings about effects that will not show. The scene handlers
 * check their arguments against a snapshot of the project but make the change inside applyEdit on
 * the project passed to it, so they work with the scenes present at that moment. Scenes are
 * matched by id during an edit, because an index shifts whenever the list changes.
 */
#include "Agent/Tools/CameraAndSoundTools.h"

#include "Agent/Context/AgentContext.h"
#include "Agent/Framework/AgentEnums.h"
#include "Agent/Framework/AgentSummary.h"
#include "Agent/Framework/AgentToolbox.h"
#include "Agent/Framework/ToolCall.h"
#include "Agent/Framework/ToolHelpers.h"
#include "Agent/Framework/ToolSchema.h"
#include "Agent/Tools/ItemTools.h"
#include "Agent/Tools/StyleChecks.h"
#include "Base/Coding.h"
#include "Core/Document/CameraScene.h"
#include "Core/Document/CameraSettings.h"
#include "Core/Document/TimeText.h"
#include "Platform/Vision/PersonSegmenter.h"
#include "Render/RenderWarnings.h"

#include <QStringList>
#include <QUuid>

#include <algorithm>
#include <set>

namespace vorlen::AgentToolbox {

namespace {

// Serves as the declared schema and as the table setCamera checks the raw arguments against.
// borderColor is a free string because colours cannot be listed, so setCamera does the checking of
// its value.
const std::vector<AgentTool::Property>& cameraProps()
{
    static const std::vector<AgentTool::Property> props{
        {QStringLiteral("show"), ToolSchema::boolean(QStringLiteral("Show the camera bubble"))},
        {QStringLiteral("position"), ToolSchema::string(QStringLiteral("Bubble position"), gridPositions())},
        {QStringLiteral("size"),
         ToolSchema::number(QStringLiteral("Bubble width as a fraction of the canvas width"), 0.03, 0.8)},
        {QStringLiteral("shape"),
         ToolSchema::string(QStringLiteral("Bubble shape"),
                            QStringList{QStringLiteral("wide"), QStringLiteral("rect"), QStringLiteral("tall"),
                                        QStringLiteral("square"), QStringLiteral("circle")})},
        {QStringLiteral("roundness"), ToolSchema::number(QStringLiteral("Corner roundness (points at 1080p)"), 0, 400)},
        {QStringLiteral("opacity"), ToolSchema::number(QStringLiteral("Opacity"), 0, 1)},
        {QStringLiteral("borderColor"),
         ToolSchema::string(QStringLiteral("Border Color as #RRGGBB or #RRGGBBAA, or \"none\""))},
        {QStringLiteral("borderWidth"), ToolSchema::number(QStringLiteral("Border width (points at 1080p)"), 0, 40)},
        {QStringLiteral("shadow"), ToolSchema::string(QStringLiteral("Shadow strength"),
                                                      QStringList{QStringLiteral("none"), QStringLiteral("soft"),
                                                                  QStringLiteral("medium"), QStringLiteral("strong")})},
        {QStringLiteral("shadowOpacity"), ToolSchema::number(QStringLiteral("Shadow opacity"), 0, 1)},
        {QStringLiteral("mirror"), ToolSchema::boolean(QStringLiteral("Mirror the camera horizontally"))},
        {QStringLiteral("removeBackground"),
         ToolSchema::boolean(QStringLiteral("Remove the camera background (person segmentation)"))},
        {QStringLiteral("centerOnFace"), ToolSchema::boolean(QStringLiteral("Keep the face centered in the bubble"))},
        {QStringLiteral("skinSmoothing"), ToolSchema::boolean(QStringLiteral("Soften skin"))},
        {QStringLiteral("margin"),
         ToolSchema::number(QStringLiteral("Margin from the canvas edge, fraction of the short edge"), 0, 0.3)},
    };
    return props;
}

// True when a recording exists, names a camera file and that name is not empty. The order matters:
// each test guards the dereference in the next one.
bool hasCameraFile(const Project& project)
{
    return project.recording && project.recording->cameraFile && !project.recording->cameraFile->isEmpty();
}

// Applies the given options to a copy of the camera settings and commits it in one edit. An
// invalid position or colour returns before the commit, so the options read earlier in the same
// call are not stored either.
AgentResult<ToolOutput> setCamera(ToolCall& call, AgentContext& target)
{
    if (AgentResult<void> any = requireAny(call.args.raw, cameraProps()); !any) {
        return any.error();
    }
    const Args& args = call.args;
    CameraSettings camera = target.project().camera;
    readBool(args, QStringLiteral("show"), camera.show);
    // Three outcomes are possible: an error for a bad value, success without a value when the
    // option is absent, and success with a grid position.
    const AgentResult<std::optional<GridPosition>> position = grid(args, QStringLiteral("position"));
    if (!position) {
        return position.error();
    }
    // Without a position argument the anchor stays, so changing only the size or the border does
    // not move a bubble that was dragged to a free spot.
    if (position.value()) {
        // A bubble dragged to a free spot snaps back to the grid.
        camera.position = *position.value();
        camera.anchor.reset();
    }
    readNumber(args, QStringLiteral("size"), camera.size);
    if (const std::optional<QString> word = args.string(QStringLiteral("shape"))) {
        // A word without a matching shape is passed over and the stored shape stays. The shadow
        // word below is treated the same way.
        if (const std::optional<CameraShape> shape = AgentEnums::stored<CameraShape>(*word)) {
            camera.shape = *shape;
        }
    }
    readNumber(args, QStringLiteral("roundness"), camera.roundness);
    readNumber(args, QStringLiteral("opacity"), camera.opacity);
    if (const std::optional<QString> colour = args.string(QStringLiteral("borderColor"))) {
        const QString lower = colour->toLower();
        // Both words remove the border colour by emptying the optional. "clear" is taken as well,
        // although the schema text mentions just "none". The comparison ignores case.
        if (lower == QLatin1String("none") || lower == QLatin1String("clear")) {
            camera.borderHex.reset();
        } else {
            // Anything else has to be a colour. The option name is passed along for the error.
            AgentResult<QString> hex = AgentEnums::hex(*colour, QStringLiteral("borderColor"));
            if (!hex) {
                return hex.error();
            }
            camera.borderHex = std::move(hex).value();
        }
    }
    readNumber(args, QStringLiteral("borderWidth"), camera.borderWidth);
    if (const std::optional<QString> word = args.string(QStringLiteral("shadow"))) {
        if (const std::optional<ShadowLevel> level = AgentEnums::shadow(*word)) {
            camera.shadow = *level;
        }
    }
    readNumber(args, QStringLiteral("shadowOpacity"), camera.shadowOpacity);
    readBool(args, QStringLiteral("mirror"), camera.mirror);
    readBool(args, QStringLiteral("removeBackground"), camera.removeBackground);
    readBool(args, QStringLiteral("centerOnFace"), camera.centerOnFace);
    readBool(args, QStringLiteral("skinSmoothing"), camera.skinSmoothing);
    readNumber(args, QStringLiteral("margin"), camera.margin);

    // The commit comes first and the warnings after it. A warning therefore accompanies an edit
    // that has been made and does not undo it.
    AgentResult<ToolOutput> answer =
        commitGroup(target, &Project::camera, camera, QStringLiteral("Camera"), QStringLiteral("Camera updated"),
                    QStringLiteral("camera"), AgentSummary::camera(camera));
    if (!answer) {
        return answer;
    }
    QStringList warnings;
    // Tests the resulting setting, not the argument. A call that changes only the opacity is also
    // warned when the bubble is on and the recording has no camera file.
    if (camera.show && !hasCameraFile(target.project())) {
        warnings.append(QStringLiteral("This recording has no camera track, so the bubble is not drawn."));
    }
    // Again tests the resulting setting: the warning returns with later camera edits for as long
    // as background removal is on and the model is unavailable.
    if (camera.removeBackground && !PersonSegmenter::isModelAvailable()) {
        warnings.append(RenderWarning::backgroundNotRemoved(QString()).message);
    }
    // Both warnings can apply at once and are then joined by a space in a single "warning" text.
    // Without warnings the key is left out.
    if (JSONValue::Object* json = answer.value().json.objectValue(); json && !warnings.isEmpty()) {
        (*json)[QStringLiteral("warning")] = warnings.join(QLatin1Char(' '));
    }
    return answer;
}

// `scenes` with `added` laid over them: scenes it overlaps are cut back, keeping only remnants longer than
// 0.05 s (the left one keeps its id, the right one gets a fresh id); sorted by start, stable, so the new scene
// follows an existing one with the same start.
std::vector<CameraScene> withScene(const std::vector<CameraScene>& scenes, const CameraScene& added)
{
    // A remnant of 0.05 s as typed (1 − 0.95 is 0.0500…04 in binary) counts as 0.05 s and is dropped.
    constexpr double kShortestRemnant = 0.05 + 1e-9;
    // Filled with the untouched scenes and the remnants first; the new scene is appended after the
    // loop.
    std::vector<CameraScene> kept;
    for (const CameraScene& scene : scenes) {
        // Scenes that merely touch do not overlap. With an existing scene at 0–5 and a new one at
        // 5–8, the first is kept whole, id included.
        if (scene.end <= added.start || scene.start >= added.end) {
            kept.push_back(scene);
            continue;
        }
        // The two tests are independent, so one scene can leave two remnants: 0–10 with a new
        // scene at 4–6 leaves 0–4 and 6–10. A scene at 4.5–5.5 lies wholly inside the new one and
        // leaves none.
        if (scene.start < added.start && added.start - scene.start > kShortestRemnant) {
            CameraScene left = scene;
            left.end = added.start;
            kept.push_back(left);
        }
        if (scene.end > added.end && scene.end - added.end > kShortestRemnant) {
            CameraScene right = scene;
            // Both remnants may survive, and two scenes with the same id would be removed together
            // by removeCameraScene. The right one gets a new id even when no left one remains:
            // 4–10 cut by 4–6 continues as 6–10 under a new id.
            right.id = QUuid::createUuid();
            right.start = added.end;
            kept.push_back(right);
        }
    }
    kept.push_back(added);
    // Needed because the new scene was appended last, behind scenes that may start later.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const CameraScene& a, const CameraScene& b) { return a.start < b.start; });
    return kept;
}

// Lists the scenes in stored order. The index is the position in this list and goes stale with the
// next change, while the id goes on naming the same scene.
JSONValue sceneList(const std::vector<CameraScene>& scenes)
{
    JSONValue::Array list;
    std::int64_t index = 0;
    for (const CameraScene& scene : scenes) {
        list.push_back(JSONValue::object({{QStringLiteral("index"), index++},
                                          {QStringLiteral("id"), uuidText(scene.id)},
                                          {QStringLiteral("start"), AgentSummary::r3(scene.start)},
                                          {QStringLiteral("end"), AgentSummary::r3(scene.end)},
                                          {QStringLiteral("layout"), AgentEnums::sceneName(scene.layout)}}));
    }
    return list;
}

// Checks the times, then the length, then the layout, and edits the project only when all of them
// pass.
AgentResult<ToolOutput> addCameraScene(ToolCall& call, AgentContext& target)
{
    // A snapshot for the checks. The edit below starts from the project it is given, not from this
    // copy.
    const Project project = target.project();
    const Args& args = call.args;
    const std::optional<double> start = args.doubleValue(QStringLiteral("start"));
    // The schema lists these as required too. The test here also keeps the dereferences below from
    // reading an empty optional.
    if (!start) {
        return AgentError::invalidArgument(QStringLiteral("'start' is required"));
    }
    const std::optional<double> end = args.doubleValue(QStringLiteral("end"));
    if (!end) {
        return AgentError::invalidArgument(QStringLiteral("'end' is required"));
    }
    if (AgentResult<void> inside = ToolHelpers::checkTime(*start, project, QStringLiteral("start")); !inside) {
        return inside.error();
    }
    if (AgentResult<void> inside = ToolHelpers::checkTime(*end, project, QStringLiteral("end")); !inside) {
        return inside.error();
    }
    // The length is measured after the end is cut to the duration. In a project of 10 s, a start
    // of 9.9 and an end of 10.05 that checkTime lets pass leave 0.1 s, which is below 0.2 and is
    // refused.
    const double clampedEnd = std::min(*end, project.duration());
    if (clampedEnd - *start < 0.2) {
        return AgentError::invalidArgument(
            QStringLiteral("'end' must be at least 0.2 s after 'start' (got %1…%2)").arg(fmt(*start), fmt(clampedEnd)));
    }
    const double clampedStart = std::max(*start, 0.0);
    const AgentResult<QString> word = args.requireString(QStringLiteral("layout"));
    if (!word) {
        return word.error();
    }
    // An unknown layout is an error, unlike an unknown shape in setCamera: a scene has no earlier
    // layout to fall back on.
    const std::optional<CameraScene::Layout> layout = AgentEnums::scene(word.value());
    if (!layout) {
        return AgentError::invalidArgument(QStringLiteral("unknown layout"));
    }
    const CameraScene added(clampedStart, clampedEnd, *layout);
    const AgentResult<bool> changed = target.applyEdit(QStringLiteral("Camera scene"), [&added](Project& edited) {
        // Uses the scenes of `edited` instead of those in the snapshot, so a scene added in the
        // meantime is cut or kept like the others and not lost.
        edited.scenes = withScene(edited.scenes, added);
        return AgentResult<void>{};
    });
    if (!changed) {
        return changed.error();
    }
    const QString summary =
        QStringLiteral("%1 from %2 to %3")
            .arg(AgentEnums::sceneName(*layout), formatTime(clampedStart, true), formatTime(clampedEnd, true));
    // Reads the project again, so the returned indexes are those after cutting and sorting and can
    // be used in the next call.
    return ToolHelpers::edited(target, summary, changed.value(), std::nullopt,
                               {{QStringLiteral("scenes"), sceneList(target.project().scenes)}});
}

// Turns the request into a set of ids first and then removes the scenes with those ids. An index
// would point at the wrong scene if the list changed between the two steps.
AgentResult<ToolOutput> removeCameraScene(ToolCall& call, AgentContext& target)
{
    const Project project = target.project();
    const Args& args = call.args;
    std::set<QUuid> chosen;
    // Set only when one particular scene was asked for. The edit uses it to tell that case from
    // removing all.
    std::optional<QUuid> single;
    // Compared with true because the value is optional: a missing option and an explicit false
    // both lead to the choice of one scene.
    if (args.boolValue(QStringLiteral("all")) == true) {
        for (const CameraScene& scene : project.scenes) {
            chosen.insert(scene.id);
        }
    } else {
        const AgentResult<std::int64_t> index = ToolHelpers::item(args, project.scenes, QStringLiteral("scene"));
        if (!index) {
            return index.error();
        }
        // Translates the index into an id while the snapshot it belongs to is still at hand.
        single = project.scenes[static_cast<size_t>(index.value())].id;
        chosen.insert(*single);
    }
    const AgentResult<bool> changed = target.applyEdit(QStringLiteral("Remove scene"), [&](Project& edited) {
        // The one scene asked for may have gone from the file since it was picked.
        const auto isChosen = [&chosen](const CameraScene& scene) { return chosen.count(scene.id) > 0; };
        // Applies to the single case only. With `all`, finding nothing left to remove is a
        // success.
        if (single && std::none_of(edited.scenes.begin(), edited.scenes.end(), isChosen)) {
            return AgentResult<void>(
                AgentError::notFound(QStringLiteral("No scene with id %1.").arg(uuidText(*single))));
        }
        // Scenes that were added after the choice have other ids and stay, even with `all`.
        std::erase_if(edited.scenes, isChosen);
        return AgentResult<void>{};
    });
    if (!changed) {
        return changed.error();
    }
    // Counts the chosen ids. With `all` on a project without scenes the text says 0.
    return ToolHelpers::edited(target, QStringLiteral("Removed %1 scene(s)").arg(chosen.size()), changed.value(),
                               std::nullopt);
}

} // namespace

// Declares the tool around setCamera. runOnProject fits handlers that take the AgentContext beside
// the call.
AgentTool setCameraTool()
{
    AgentTool tool;
    tool.name = QStringLiteral("set_camera");
    tool.title = QStringLiteral("Set camera");
    tool.description = QStringLiteral("Styles the camera bubble: show, 3×3 position, size, shape, roundness, opacity, "
                                      "border, shadow, mirror, background removal, face centering, skin smoothing.");
    tool.kind = AgentTool::Kind::edit;
    tool.needsProject = true;
    tool.properties = cameraProps();
    tool.run = ItemTools::runOnProject<setCamera>;
    return tool;
}

// Declares the tool around addCameraScene. The layout words offered here have to be ones
// AgentEnums::scene knows, or a valid-looking call ends in "unknown layout".
AgentTool addCameraSceneTool()
{
    AgentTool tool;
    tool.name = QStringLiteral("add_camera_scene");
    tool.title = QStringLiteral("Add camera scene");
    tool.description = QStringLiteral("Switches the camera layout for a time range: pip (picture in picture), "
                                      "camera_only, screen_only or side_by_side. Overlapping scenes are replaced.");
    tool.kind = AgentTool::Kind::edit;
    tool.needsProject = true;
    tool.properties = {
        {QStringLiteral("start"), ToolSchema::time(QStringLiteral("Scene start"))},
        {QStringLiteral("end"), ToolSchema::time(QStringLiteral("Scene end"))},
        {QStringLiteral("layout"),
         ToolSchema::string(QStringLiteral("Camera layout"),
                            QStringList{QStringLiteral("pip"), QStringLiteral("camera_only"),
                                        QStringLiteral("screen_only"), QStringLiteral("side_by_side")})},
    };
    // These three are also checked in the handler, which reports a missing one by name.
    tool.required = {QStringLiteral("start"), QStringLiteral("end"), QStringLiteral("layout")};
    tool.run = ItemTools::runOnProject<addCameraScene>;
    return tool;
}

// Declares no required option, because a call may name one scene or pass `all`. removeCameraScene
// decides which of the two applies.
AgentTool removeCameraSceneTool()
{
    AgentTool tool;
    tool.name = QStringLiteral("remove_camera_scene");
    tool.title = QStringLiteral("Remove camera scene");
    tool.description = QStringLiteral("Removes a camera scene by index/id (or all: true); the default "
                                      "picture-in-picture layout applies again.");
    tool.kind = AgentTool::Kind::edit;
    tool.needsProject = true;
    // Starts from the shared options that name one item and adds `all` to this tool's own copy.
    tool.properties = itemTarget();
    tool.properties.emplace_back(QStringLiteral("all"), ToolSchema::boolean(QStringLiteral("Remove every scene")));
    tool.run = ItemTools::runOnProject<removeCameraScene>;
    return tool;
}

} // namespace vorlen::AgentToolbox
