// Every text a client or a user reads names only tools the catalogue has: a prompt or a help line that sends an
// agent to a tool still to come ends in "Unknown tool".

#include "Agent/Framework/AgentCommand.h"
#include "Agent/Framework/AgentToolbox.h"
#include "Agent/Protocol/MCPResources.h"
#include "Agent/Protocol/MCPServer.h"
#include "Agent/Tools/RunTool.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace vorlen {
namespace {

// The whole family of tool names the editor's agent interface uses, shipped or not.
const std::set<QString>& familyOfToolNames()
{
    // This list is kept by hand, apart from the catalogue, because a planned tool can't be looked
    // up there. A name is reported when it stands here and the catalogue lacks it; a name missing
    // from both passes unnoticed. So when a new tool is planned, add its name here first, or the
    // tests below can't catch a text that mentions it too early. The set is built on the first
    // call and then shared by reference.
    static const std::set<QString> names{"help",
                                         "stat",
                                         "list_projects",
                                         "get_project",
                                         "open_project",
                                         "create_project_from_video",
                                         "split_at",
                                         "cut_range",
                                         "delete_clip",
                                         "trim_clip",
                                         "set_clip",
                                         "freeze_frame",
                                         "set_in_out",
                                         "clear_in_out",
                                         "trim_to_in_out",
                                         "find_silences",
                                         "remove_silences",
                                         "list_zooms",
                                         "add_zoom",
                                         "update_zoom",
                                         "remove_zoom",
                                         "auto_zoom",
                                         "list_markers",
                                         "add_marker",
                                         "remove_marker",
                                         "chapters",
                                         "add_text",
                                         "add_blur",
                                         "add_spotlight",
                                         "add_image",
                                         "update_overlay",
                                         "remove_overlay",
                                         "scan_secrets",
                                         "audit_redactions",
                                         "set_canvas",
                                         "set_background",
                                         "list_backgrounds",
                                         "set_screen",
                                         "set_cursor",
                                         "set_camera",
                                         "add_camera_scene",
                                         "remove_camera_scene",
                                         "set_keystrokes",
                                         "set_audio",
                                         "add_music",
                                         "add_sound_effect",
                                         "apply_style_preset",
                                         "set_motion_blur",
                                         "transcribe",
                                         "get_captions",
                                         "set_captions",
                                         "edit_caption",
                                         "remove_caption",
                                         "set_caption_style",
                                         "import_subtitles",
                                         "export_subtitles",
                                         "render_frame",
                                         "render_contact_sheet",
                                         "export",
                                         "export_nle",
                                         "undo",
                                         "redo",
                                         "save",
                                         "seek",
                                         "get_playhead",
                                         "show_export"};
    return names;
}

// The tool names of the family that `text` mentions but the catalogue lacks.
std::vector<QString> missingTools(const QString& text)
{
    // The pattern takes the longest run of letters, digits and underscores, so a name counts as a
    // whole word: "export_nle" gives one word and is not also read as "export", while in "undo,
    // redo" the comma and space end the first word. The object is static so that the pattern is
    // set up once and reused for later texts.
    static const QRegularExpression word(QStringLiteral("[A-Za-z0-9_]+"));
    std::vector<QString> missing;
    for (auto match = word.globalMatch(text); match.hasNext();) {
        const QString found = match.next().captured();
        // The family lookup runs first, so ordinary words don't reach the catalogue. It is
        // case-sensitive: "Export" at the start of a sentence is passed over, but a lower-case
        // "save" or "export" in plain prose counts as a mention of the tool.
        if (familyOfToolNames().count(found) > 0 && !AgentToolbox::tool(found)) {
            // Repeats are kept, in the order of the text, so a name mentioned twice appears twice
            // in the failure output.
            missing.push_back(found);
        }
    }
    return missing;
}

// Turns the names into one string so that a failed comparison with "" prints the offending names
// instead of a bare count. An empty list gives "", which is the passing case; "seek" and "undo"
// give "seek, undo".
std::string joined(const std::vector<QString>& names)
{
    QStringList list(names.begin(), names.end());
    return list.join(QStringLiteral(", ")).toStdString();
}

// Searches the texts a client or user meets before running a tool.
TEST(ToolNamesInTextsTest, CatalogueDescriptionsAndSessionStartNameOnlyShippedTools)
{
    // The tool list with every description and schema text, and the session's instructions.
    const std::unique_ptr<MCPServer> server = MCPServer::standard([](const QByteArray&) {});
    // The JSON is searched as one string, so keys, titles, descriptions and schema texts are
    // covered without walking the tree; quotes and colons end a word just as spaces do. The
    // callback handed to the server ignores its bytes, because the test reads the description
    // straight from the call.
    const QString described = QString::fromUtf8(server->frontDescription().compact());
    EXPECT_EQ(joined(missingTools(described)), "");
    // The usage text is already a plain string and goes to the search without the JSON step.
    EXPECT_EQ(joined(missingTools(AgentCommand::usageText())), "");
}

TEST(ToolNamesInTextsTest, HelpNamesOnlyShippedTools)
{
    // Runs the help tool with an empty argument object and searches what it answers, so the check
    // covers the produced text rather than a constant.
    const AgentResult<ToolOutput> help = fixtures::runTool(QStringLiteral("help"), JSONValue::object());
    // An ASSERT, not an EXPECT: the next line reads the value, which exists only when the call
    // succeeded.
    ASSERT_TRUE(help.has_value()) << help.error().description().toStdString();
    EXPECT_EQ(joined(missingTools(QString::fromUtf8(help.value().json.compact()))), "");
}

TEST(ToolNamesInTextsTest, PromptsNameOnlyShippedTools)
{
    const JSONValue listed = MCPPrompts::list();
    EXPECT_EQ(joined(missingTools(QString::fromUtf8(listed.compact()))), "");
    // The listing above is checked apart from the prompt bodies, since the bodies come from text()
    // and depend on the arguments.
    for (const MCPPrompt& prompt : MCPPrompts::all()) {
        // Renders the prompt twice, once without arguments and once with four filled in, so that
        // wording which depends on an argument being present is searched as well as the wording
        // used without it. The same four go to each prompt, whichever of them it reads.
        for (const MCPPrompt::Arguments& arguments :
             {MCPPrompt::Arguments{}, MCPPrompt::Arguments{{QStringLiteral("project"), QStringLiteral("Demo")},
                                                           {QStringLiteral("look"), QStringLiteral("dark")},
                                                           {QStringLiteral("topic"), QStringLiteral("x")},
                                                           {QStringLiteral("locale"), QStringLiteral("en-US")}}}) {
            EXPECT_EQ(joined(missingTools(prompt.text(arguments))), "") << prompt.name.toStdString();
        }
        // The tools a prompt declares are looked up in the catalogue directly. This also catches a
        // misspelt or new name that is absent from the family list, which missingTools() would
        // pass over.
        for (const QString& tool : prompt.tools) {
            EXPECT_TRUE(AgentToolbox::tool(tool).has_value())
                << prompt.name.toStdString() << " needs " << tool.toStdString();
        }
    }
}

} // namespace
} // namespace vorlen
