/*
 * Builds the tools that change the keystroke display and the audio mix, and gathers them with the
 * camera, music, sound effect, preset and motion blur tools into one list. The property table of a
 * tool here is used twice: it is the schema the tool declares, and the handler passes it to
 * requireAny together with the raw arguments. Both handlers then copy the stored settings group,
 * lay the given arguments over the copy and pass the whole group to commitGroup. Nothing is stored
 * until that last call, so an early error return leaves the project as it was.
 */
#include "Agent/Tools/CameraAndSoundTools.h"

#include "Agent/Context/AgentContext.h"
#include "Agent/Framework/AgentSummary.h"
#include "Agent/Framework/AgentToolbox.h"
#include "Agent/Framework/ToolCall.h"
#include "Agent/Framework/ToolSchema.h"
#include "Agent/Tools/ItemTools.h"
#include "Agent/Tools/StyleChecks.h"
#include "Agent/Tools/StyleTools.h"
#include "Core/Document/AudioSettings.h"
#include "Core/Document/KeystrokeSettings.h"

#include <QStringList>

#include <memory>

namespace vorlen::AgentToolbox {

namespace {

// The names here and the names setKeystrokes reads are tied by spelling alone. A property added to
// the table without a matching read there would be offered to callers and change nothing.
const std::vector<AgentTool::Property>& keystrokeProps()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The language runs this initialisation once even when several threads arrive together.
    static const std::vector<AgentTool::Property> props{
        {QStringLiteral("show"), ToolSchema::boolean(QStringLiteral("Show pressed keys"))},
        {QStringLiteral("style"),
         ToolSchema::string(QStringLiteral("Look"), QStringList{QStringLiteral("flat"), QStringLiteral("glass")})},
        {QStringLiteral("mode"), ToolSchema::string(QStringLiteral("Which keys"),
                                                    QStringList{QStringLiteral("shortcuts"), QStringLiteral("all")})},
        {QStringLiteral("duration"), ToolSchema::number(QStringLiteral("Seconds each key stays visible"), 0.2, 10)},
        {QStringLiteral("size"), ToolSchema::number(QStringLiteral("Key size (points at 1080p)"), 16, 300)},
        {QStringLiteral("padding"),
         ToolSchema::number(QStringLiteral("Distance from the canvas edge (points at 1080p)"), 0, 400)},
        {QStringLiteral("opacity"), ToolSchema::number(QStringLiteral("Background opacity"), 0, 1)},
        {QStringLiteral("position"), ToolSchema::string(QStringLiteral("Vertical position"),
                                                        QStringList{QStringLiteral("top"), QStringLiteral("bottom")})},
        {QStringLiteral("align"), ToolSchema::string(QStringLiteral("Horizontal alignment"),
                                                     QStringList{QStringLiteral("leading"), QStringLiteral("center"),
                                                                 QStringLiteral("trailing")})},
    };
    return props;
}

// Same contract as keystrokeProps, with setAudio as the reader. duckDip counts the part taken
// away, not the part left: 0.7 leaves 30 % of the level, and 0 leaves it unchanged.
const std::vector<AgentTool::Property>& audioProps()
{
    static const std::vector<AgentTool::Property> props{
        {QStringLiteral("systemVolume"),
         ToolSchema::number(QStringLiteral("System audio volume (1 = unchanged)"), 0, 2)},
        {QStringLiteral("micVolume"), ToolSchema::number(QStringLiteral("Microphone volume (1 = unchanged)"), 0, 2)},
        {QStringLiteral("systemMuted"), ToolSchema::boolean(QStringLiteral("Mute system audio"))},
        {QStringLiteral("micMuted"), ToolSchema::boolean(QStringLiteral("Mute the microphone"))},
        {QStringLiteral("enhance"), ToolSchema::boolean(QStringLiteral("Enhance the microphone (on-device DSP)"))},
        {QStringLiteral("enhancement"),
         ToolSchema::string(QStringLiteral("Enhancement mode"),
                            QStringList{QStringLiteral("noise_reduction"), QStringLiteral("studio")})},
        {QStringLiteral("ducking"), ToolSchema::boolean(QStringLiteral("Lower system audio / music while you speak"))},
        {QStringLiteral("duckDip"), ToolSchema::number(QStringLiteral("How much to lower (0.7 = to 30 %)"), 0, 1)},
        {QStringLiteral("duckRelease"),
         ToolSchema::number(QStringLiteral("Seconds to come back up after speech"), 0, 5)},
    };
    return props;
}

// Words are compared normalised on both sides, as argument validation compares them, so every word validation
// admits takes effect ("To p" is the top, not the bottom).
bool sameWord(const QString& word, const QString& name)
{
    // Because `name` is normalised too, callers may spell it either way: "Flat" and "top" both
    // work as the second argument.
    return AgentTool::normalize(word) == AgentTool::normalize(name);
}

// Resolves the project itself, since it is wrapped by ItemTools::run and receives nothing but the
// call.
AgentResult<ToolOutput> setKeystrokes(ToolCall& call)
{
    const AgentResult<std::shared_ptr<AgentContext>> context = call.context();
    if (!context) {
        return context.error();
    }
    // Checked before the settings are copied, so a refused call never gets as far as an edit.
    if (AgentResult<void> any = requireAny(call.args.raw, keystrokeProps()); !any) {
        return any.error();
    }
    const Args& args = call.args;
    // A copy by value. The reads below change this copy, and an option that is not given keeps its
    // stored value.
    KeystrokeSettings keys = context.value()->project().keystrokes;
    readBool(args, QStringLiteral("show"), keys.show);
    if (const std::optional<QString> style = args.string(QStringLiteral("style"))) {
        // A word that matches neither name leaves the stored style alone.
        if (sameWord(*style, QStringLiteral("Flat"))) {
            keys.style = KeystrokeStyle::flat;
        } else if (sameWord(*style, QStringLiteral("Glass"))) {
            keys.style = KeystrokeStyle::glass;
        }
    }
    if (const std::optional<QString> mode = args.string(QStringLiteral("mode"))) {
        // A prefix test, so "all" and "All keys" both select all keys. Any other word selects
        // shortcuts.
        keys.mode = AgentTool::normalize(*mode).startsWith(QStringLiteral("all")) ? KeystrokeMode::allKeys
                                                                                  : KeystrokeMode::shortcuts;
    }
    readNumber(args, QStringLiteral("duration"), keys.duration);
    readNumber(args, QStringLiteral("size"), keys.size);
    readNumber(args, QStringLiteral("padding"), keys.padding);
    readNumber(args, QStringLiteral("opacity"), keys.opacity);
    if (const std::optional<QString> position = args.string(QStringLiteral("position"))) {
        // A two-way choice: whatever is not "top" becomes bottom. The alignment below differs, as
        // an unmatched word there keeps the stored value.
        keys.position = sameWord(*position, QStringLiteral("top")) ? VerticalPosition::top : VerticalPosition::bottom;
    }
    if (const std::optional<QString> align = args.string(QStringLiteral("align"))) {
        if (sameWord(*align, QStringLiteral("leading"))) {
            keys.align = HorizontalAlign::leading;
        } else if (sameWord(*align, QStringLiteral("center"))) {
            keys.align = HorizontalAlign::center;
        } else if (sameWord(*align, QStringLiteral("trailing"))) {
            keys.align = HorizontalAlign::trailing;
        }
    }
    // The member pointer names the group to replace. The summary is made from the local copy, so
    // it shows the values that were handed over.
    return commitGroup(*context.value(), &Project::keystrokes, keys, QStringLiteral("Keystrokes"),
                       QStringLiteral("Keystrokes updated"), QStringLiteral("keystrokes"),
                       AgentSummary::keystrokes(keys));
}

// Follows the same steps as setKeystrokes, on the audio group.
AgentResult<ToolOutput> setAudio(ToolCall& call)
{
    const AgentResult<std::shared_ptr<AgentContext>> context = call.context();
    if (!context) {
        return context.error();
    }
    if (AgentResult<void> any = requireAny(call.args.raw, audioProps()); !any) {
        return any.error();
    }
    const Args& args = call.args;
    // Taken whole, extra tracks included, so the music and effect beds are written back as they are.
    AudioSettings audio = context.value()->project().audio;
    readNumber(args, QStringLiteral("systemVolume"), audio.systemVolume);
    readNumber(args, QStringLiteral("micVolume"), audio.micVolume);
    // Mute and volume are separate fields. Muting does not touch systemVolume or micVolume, so a
    // later unmute finds the earlier level again.
    readBool(args, QStringLiteral("systemMuted"), audio.systemMuted);
    readBool(args, QStringLiteral("micMuted"), audio.micMuted);
    readBool(args, QStringLiteral("enhance"), audio.enhance);
    if (const std::optional<QString> enhancement = args.string(QStringLiteral("enhancement"))) {
        // Whatever is not "studio" selects noise reduction. The mode is stored even when `enhance`
        // is off; neither field changes the other here.
        audio.enhancement = sameWord(*enhancement, QStringLiteral("studio")) ? AudioEnhancement::studio
                                                                             : AudioEnhancement::noiseReduction;
    }
    readBool(args, QStringLiteral("ducking"), audio.ducking);
    readNumber(args, QStringLiteral("duckDip"), audio.duckDip);
    readNumber(args, QStringLiteral("duckRelease"), audio.duckRelease);
    return commitGroup(*context.value(), &Project::audio, audio, QStringLiteral("Audio"),
                       QStringLiteral("Audio updated"), QStringLiteral("audio"), AgentSummary::audio(audio));
}

} // namespace

// Describes the tool and binds its handler. The maker has no state, so calling it again gives an
// equal, independent description.
AgentTool setKeystrokesTool()
{
    AgentTool tool;
    tool.name = QStringLiteral("set_keystrokes");
    tool.title = QStringLiteral("Set keystrokes");
    tool.description = QStringLiteral("Configures the on-screen keystroke display: show, style (flat / glass), mode "
                                      "(shortcuts only or all keys), duration, size, position, alignment.");
    tool.kind = AgentTool::Kind::edit;
    tool.needsProject = true;
    tool.properties = keystrokeProps();
    // The handler is a template argument, which fixes it at compile time. ItemTools::run fits
    // handlers that take just the call, unlike ItemTools::runOnProject, whose handlers also take
    // an AgentContext.
    tool.run = ItemTools::run<setKeystrokes>;
    return tool;
}

AgentTool setAudioTool()
{
    AgentTool tool;
    tool.name = QStringLiteral("set_audio");
    tool.title = QStringLiteral("Set audio");
    tool.description = QStringLiteral("Audio mix: system / microphone volume and mute, microphone enhancement "
                                      "(noise_reduction / studio), ducking of system audio and music while speaking.");
    tool.kind = AgentTool::Kind::edit;
    tool.needsProject = true;
    // Must stay the table that setAudio checks against, or the declared options and the checked
    // ones drift apart.
    tool.properties = audioProps();
    tool.run = ItemTools::run<setAudio>;
    return tool;
}

// Joins makers from several source files, which share their declarations through
// CameraAndSoundTools.h. A new maker has to be named here as well as declared there to be part of
// this list.
std::vector<AgentTool> makeCameraAndSoundStyleTools()
{
    return {setCameraTool(), addCameraSceneTool(), removeCameraSceneTool(), setKeystrokesTool(), setAudioTool(),
            addMusicTool(),  addSoundEffectTool(), applyStylePresetTool(),  setMotionBlurTool()};
}

} // namespace vorlen::AgentToolbox
