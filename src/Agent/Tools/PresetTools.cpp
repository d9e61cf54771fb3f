#include "Agent/Tools/CameraAndSoundTools.h"

#include "Agent/Context/AgentContext.h"
#include "Agent/Framework/AgentEnums.h"
#include "Agent/Framework/AgentSummary.h"
#include "Agent/Framework/ToolCall.h"
#include "Agent/Framework/ToolHelpers.h"
#include "Agent/Framework/ToolSchema.h"
#include "Agent/Tools/ItemTools.h"
#include "Core/Document/MotionSettings.h"
#include "Core/Document/StylePreset.h"

#include <QStringList>

#include <memory>

namespace vorlen::AgentToolbox {

namespace {

QString qualityName(RenderQuality quality)
{
    switch (quality) {
    case RenderQuality::fast:
        return QStringLiteral("fast");
    case RenderQuality::balanced:
        return QStringLiteral("balanced");
    case RenderQuality::best:
        break;
    }
    return QStringLiteral("best");
}

AgentResult<ToolOutput> applyStylePreset(ToolCall& call)
{
    const AgentResult<std::shared_ptr<AgentContext>> context = call.context();
    if (!context) {
        return context.error();
    }
    AgentContext& target = *context.value();
    const AgentResult<QString> name = call.args.requireString(QStringLiteral("name"));
    if (!name) {
        return name.error();
    }
    std::optional<StylePreset> look;
    for (const StylePreset& preset : StylePreset::builtIn()) {
        if (AgentTool::normalize(preset.name) == AgentTool::normalize(name.value())) {
            look = preset;
            break;
        }
    }
    if (!look) {
        return AgentError::invalidArgument(QStringLiteral("unknown preset"));
    }
    const AgentResult<bool> changed =
        target.applyEdit(QStringLiteral("Preset ") + look->name, [&look](Project& project) {
            look->apply(project);
            return AgentResult<void>{};
        });
    if (!changed) {
        return changed.error();
    }
    const Project after = target.project();
    return ToolHelpers::edited(target, QStringLiteral("Applied “%1”").arg(look->name), changed.value(), std::nullopt,
                               {{QStringLiteral("background"), AgentSummary::background(after.background)},
                                {QStringLiteral("canvas"), AgentSummary::canvas(after)}});
}

AgentResult<ToolOutput> setMotionBlur(ToolCall& call)
{
    const AgentResult<std::shared_ptr<AgentContext>> context = call.context();
    if (!context) {
        return context.error();
    }
    AgentContext& target = *context.value();
    const Args& args = call.args;
    if (!args.has(QStringLiteral("enabled")) && !args.has(QStringLiteral("amount")) &&
        !args.has(QStringLiteral("quality"))) {
        return AgentError::invalidArgument(QStringLiteral("pass enabled, amount and/or quality"));
    }
    const AgentResult<bool> changed = target.applyEdit(QStringLiteral("Motion blur"), [&args](Project& project) {
        if (const std::optional<bool> enabled = args.boolValue(QStringLiteral("enabled"))) {
            project.motion.motionBlur = *enabled;
        }
        if (const std::optional<double> amount = args.doubleValue(QStringLiteral("amount"))) {
            project.motion.amount = *amount;
        }
        if (const std::optional<QString> word = args.string(QStringLiteral("quality"))) {
            if (const std::optional<RenderQuality> quality = AgentEnums::quality(*word)) {
                project.motion.quality = *quality;
            }
        }
        return AgentResult<void>{};
    });
    if (!changed) {
        return changed.error();
    }
    const MotionSettings motion = target.project().motion;
    const JSONValue summary = JSONValue::object({{QStringLiteral("enabled"), motion.motionBlur},
                                                 {QStringLiteral("amount"), AgentSummary::r3(motion.amount)},
                                                 {QStringLiteral("quality"), qualityName(motion.quality)}});
    return ToolHelpers::edited(
        target, QStringLiteral("Motion blur ") + (motion.motionBlur ? QStringLiteral("on") : QStringLiteral("off")),
        changed.value(), std::nullopt, {{QStringLiteral("motionBlur"), summary}});
}

QStringList presetNames()
{
    QStringList names;
    for (const StylePreset& preset : StylePreset::builtIn()) {
        names << preset.name;
    }
    return names;
}

} // namespace

AgentTool applyStylePresetTool()
{
    AgentTool tool;
    tool.name = QStringLiteral("apply_style_preset");
    tool.title = QStringLiteral("Apply style preset");
    tool.description = QStringLiteral("Applies a built-in look (background, screen, cursor, camera, keystrokes, "
                                      "canvas). Crop and camera visibility are kept.");
    tool.kind = AgentTool::Kind::edit;
    tool.needsProject = true;
    tool.properties = {{QStringLiteral("name"), ToolSchema::string(QStringLiteral("Preset name"), presetNames())}};
    tool.required = {QStringLiteral("name")};
    tool.run = ItemTools::run<applyStylePreset>;
    return tool;
}

AgentTool setMotionBlurTool()
{
    AgentTool tool;
    tool.name = QStringLiteral("set_motion_blur");
    tool.title = QStringLiteral("Set motion blur");
    tool.description = QStringLiteral("Motion blur while the zoom camera moves: on/off, amount and render quality.");
    tool.kind = AgentTool::Kind::edit;
    tool.needsProject = true;
    tool.properties = {
        {QStringLiteral("enabled"), ToolSchema::boolean(QStringLiteral("Motion blur on/off"))},
        {QStringLiteral("amount"), ToolSchema::number(QStringLiteral("Blur amount"), 0, 2)},
        {QStringLiteral("quality"),
         ToolSchema::string(QStringLiteral("Render quality"),
                            QStringList{QStringLiteral("fast"), QStringLiteral("balanced"), QStringLiteral("best")})},
    };
    tool.run = ItemTools::run<setMotionBlur>;
    return tool;
}

} // namespace vorlen::AgentToolbox
