#include "Agent/Framework/AgentCommand.h"

#include "Agent/Context/AgentEnvironment.h"
#include "Agent/Context/AgentRouter.h"
#include "Agent/Framework/AgentToolbox.h"
#include "Base/SpacesAndTabs.h"
#include "Core/Bundle/ProjectBundle.h"
#include "Platform/Process/AtomicFile.h"
#include "Platform/Process/ConsoleStream.h"

#include <QDir>
#include <QTemporaryDir>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <cmath>
#include <cstdio>
#include <utility>

namespace vorlen {

namespace {

QByteArray prettyLine(const JSONValue& value)
{
    return value.pretty() + '\n';
}

QByteArray errorObject(const AgentError& error)
{
    return prettyLine(JSONValue::object({{QStringLiteral("error"), error.description()}}));
}

const AgentTool* findTool(const std::vector<AgentTool>& tools, const QString& name)
{
    for (const AgentTool& tool : tools) {
        if (tool.name == name) {
            return &tool;
        }
    }
    return nullptr;
}

QByteArray toolList(const std::vector<AgentTool>& tools)
{
    QByteArray text;
    for (const AgentTool& tool : tools) {
        text += (tool.name.left(26).leftJustified(26) + QLatin1Char(' ') + tool.title + QLatin1Char('\n')).toUtf8();
    }
    return text;
}

JSONValue keyValue(const QString& valueText)
{
    const auto parsed = JSONValue::parse(valueText);
    if (!parsed.has_value()) {
        return valueText;
    }
    if (parsed.value().kind() == JSONValue::Kind::string && !valueText.startsWith(QLatin1Char('"'))) {
        return valueText;
    }
    return parsed.value();
}

// The images go into a folder only this user can enter, under names nobody can predict, so a file planted in
// the shared temporary folder cannot redirect the write.
AgentResult<JSONValue> writeImages(const QString& toolName, const std::vector<AgentImage>& images,
                                   const QString& parent)
{
    QTemporaryDir folder(QDir(parent).filePath(QStringLiteral("vorlen-agent-XXXXXX")));
    folder.setAutoRemove(false);
    const QString safeName = ProjectBundle::sanitize(toolName);
    JSONValue::Array paths;
    for (std::size_t index = 0; index < images.size(); ++index) {
        const QString name =
            QStringLiteral("vorlen-%1-%2-%3.png").arg(safeName, QUuid::createUuid().toString(QUuid::Id128)).arg(index);
        const QString path = folder.isValid() ? folder.filePath(name) : QDir(parent).filePath(name);
        if (folder.isValid()) {
            if (const auto written = AtomicFile::write(path, images[index].data); !written) {
                return AgentError::failed(written.error().message);
            }
        }
        paths.emplace_back(path);
    }
    return paths;
}

AgentResult<QByteArray> printedOutput(const QString& toolName, ToolOutput output, const QString& temporaryFolder)
{
    JSONValue::Object* object = output.json.objectValue();
    if (output.images.empty() || !object || object->count(QStringLiteral("path"))) {
        return prettyLine(output.json);
    }
    AgentResult<JSONValue> files = writeImages(toolName, output.images, temporaryFolder);
    if (!files.has_value()) {
        return files.error();
    }
    (*object)[QStringLiteral("imageFiles")] = std::move(files).value();
    return prettyLine(output.json);
}

// The tool named in `help <tool>`, the shell's way of asking what `help '{"tool": "<tool>"}'` asks.
std::optional<QString> helpTopic(const QStringList& arguments)
{
    if (arguments.size() != 2 || arguments[0] != QLatin1String("help")) {
        return std::nullopt;
    }
    const QString& topic = arguments[1];
    if (topic.contains(QLatin1Char('=')) || topic.trimmed().startsWith(QLatin1Char('{'))) {
        return std::nullopt;
    }
    return topic;
}

} // namespace

QString AgentCommand::usageText()
{
    return QStringLiteral("usage: vorlen agent <tool> [json-arguments | key=value \u2026]\n"
                          "       vorlen agent list                 all tools\n"
                          "       vorlen agent schema <tool>        a tool's JSON Schema\n"
                          "       vorlen agent help [tool]          the overview, or one tool's arguments\n"
                          "examples:\n"
                          "  vorlen agent get_project '{\"project\": \"~/VorlenProjects/Demo.vorlen\"}'\n"
                          "  vorlen agent cut_range project=Demo start=3.5 end=6\n"
                          "  vorlen agent render_frame time=2 path=/tmp/frame.png\n"
                          "Runs inside the Vorlen app when it is running (live editor, undoable), otherwise edits "
                          "project.json directly.\n");
}

QString AgentCommand::progressLine(double fraction, const std::optional<QString>& message)
{
    const double percent = std::isfinite(fraction) ? std::trunc(fraction * 100) : 0;
    return QString::number(static_cast<long long>(percent)) + QStringLiteral("% ") + message.value_or(QString()) +
           QLatin1Char('\n');
}

AgentResult<JSONValue> AgentCommand::parseArguments(const QStringList& arguments)
{
    if (arguments.isEmpty()) {
        return JSONValue(JSONValue::Object{});
    }
    if (arguments.size() == 1) {
        const QString& only = arguments.front();
        if (trimSpacesAndTabs(only).startsWith(QLatin1Char('{'))) {
            auto parsed = JSONValue::parse(only);
            if (!parsed.has_value()) {
                return AgentError::failed(parsed.error().message);
            }
            if (!parsed.value().objectValue()) {
                return AgentError::invalidArgument(QStringLiteral("arguments must be a JSON object"));
            }
            return std::move(parsed).value();
        }
    }
    JSONValue::Object object;
    for (const QString& argument : arguments) {
        const qsizetype equals = argument.indexOf(QLatin1Char('='));
        if (equals < 0) {
            return AgentError::invalidArgument(QStringLiteral("expected key=value, got \"%1\"").arg(argument));
        }
        object[argument.left(equals)] = keyValue(argument.mid(equals + 1));
    }
    return JSONValue(std::move(object));
}

QCoro::Task<int> AgentCommand::main(QStringList arguments, Setup setup)
{
    if (arguments.isEmpty()) {
        setup.out(usageText().toUtf8());
        co_return 2;
    }
    const QString first = arguments.front();
    if (first == QLatin1String("-h") || first == QLatin1String("--help")) {
        setup.out(usageText().toUtf8());
        co_return 0;
    }
    if (first == QLatin1String("list") || first == QLatin1String("tools")) {
        setup.out(toolList(setup.tools));
        co_return 0;
    }
    if (first == QLatin1String("schema")) {
        const AgentTool* tool = arguments.size() > 1 ? findTool(setup.tools, arguments[1]) : nullptr;
        if (!tool) {
            setup.out(QByteArrayLiteral("usage: vorlen agent schema <tool>\n"));
            co_return 2;
        }
        setup.out(prettyLine(tool->mcpDescriptor()));
        co_return 0;
    }
    const std::optional<QString> topic = helpTopic(arguments);
    const AgentResult<JSONValue> parsed =
        topic ? AgentResult<JSONValue>(JSONValue::object({{"tool", *topic}})) : parseArguments(arguments.mid(1));
    if (!parsed.has_value()) {
        setup.out(errorObject(parsed.error()));
        co_return 2;
    }
    const Writer err = setup.err;
    ToolCall::Progress progress = [err](double fraction, const std::optional<QString>& message) {
        err(progressLine(fraction, message).toUtf8());
    };
    AgentResult<ToolOutput> result = co_await setup.call(first, parsed.value(), std::move(progress));
    if (!result.has_value()) {
        setup.out(errorObject(result.error()));
        co_return 1;
    }
    const AgentResult<QByteArray> printed = printedOutput(first, std::move(result).value(), setup.temporaryFolder);
    if (!printed.has_value()) {
        setup.out(errorObject(printed.error()));
        co_return 1;
    }
    setup.out(printed.value());
    co_return 0;
}

AgentCommand::Setup AgentCommand::standardSetup()
{
    Setup setup;
    setup.tools = AgentToolbox::all();
    setup.call = [](QString name, JSONValue arguments,
                    ToolCall::Progress progress) -> QCoro::Task<AgentResult<ToolOutput>> {
        co_return co_await AgentRouter::call(std::move(name), std::optional<JSONValue>(std::move(arguments)),
                                             std::move(progress));
    };
    // A reader that has gone (piped into `head`) only silences the output: a running export finishes or cleans up.
    setup.out = [](const QByteArray& text) { ConsoleStream::standardOutput().write(text); };
    setup.err = [](const QByteArray& text) { ConsoleStream::standardError().write(text); };
    setup.temporaryFolder = QDir::tempPath();
    return setup;
}

int AgentCommand::run(const QStringList& arguments)
{
    AgentEnvironment::adoptAppPreferences();
    const int status = QCoro::waitFor(main(arguments, standardSetup()));
    std::fflush(stdout);
    return status;
}

} // namespace vorlen
