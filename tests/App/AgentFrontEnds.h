#pragma once

// Runs tool calls through both real front ends of the program: `vorlen agent <tool> '<json>'` (one process per
// call) and `vorlen mcp` (one process for the whole sequence, spoken to over pipes as a client would). Each front
// end works on its own copy of a bundle, so a sequence of edits gives comparable answers on both roads.

#include "Agent/Tools/DemoBundle.h"
#include "App/VorlenProcess.h"
#include "Base/JSONValue.h"
#include "BuiltFile.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vorlen {

// One tool call of a sequence. "project" is filled in by the runner (the bundle of the front end) unless the
// arguments name one themselves or `withProject` is false.
struct FrontEndCall {
    QString tool;
    JSONValue arguments = JSONValue::object();
    bool withProject = true;
};

// What a front end answered to one call, in one form for both roads.
struct FrontEndAnswer {
    bool answered = false;      // the front end produced an answer at all
    bool isError = false;       // a tool error (exit status 1 / isError true) or a protocol error
    bool protocolError = false; // `mcp` answered with a JSON-RPC error (an unknown tool, say)
    QString error;              // the error sentence, without the protocol's "Error: " prefix
    JSONValue json;             // the result's JSON (null for errors)
    int images = 0;             // pictures that came back (image files for `agent`, image content for `mcp`)
};

// How the two roads' answers to one call compare.
enum class SameAnswer {
    exactly,    // the same JSON and the same error
    withoutIDs, // the same JSON but for "id" members (new items get fresh ids on each road)
    no,         // not compared (the answer names the road's own bundle or process)
};

// What one call must answer on both roads.
struct FrontEndRow {
    FrontEndCall call;
    QString error;   // a refusal's whole error sentence (its beginning with `errorStart`); empty for a success
    QString summary; // the success's "summary", when given
    std::map<QString, JSONValue> members; // members the success holds with these values (null: only there)
    int images = -1;                      // pictures the success brings back, when not -1
    std::optional<SameAnswer> same;       // how the roads compare, when not as the run says
    bool errorStart = false;
};

// A bundle for each road.
struct RoadBundles {
    QString agent;
    QString mcp;
};

// The answers of both roads, one per row.
struct RoadAnswers {
    std::vector<FrontEndAnswer> agent;
    std::vector<FrontEndAnswer> mcp;
};

// `value` without its "id" members, at any depth.
inline JSONValue withoutIDs(JSONValue value)
{
    if (JSONValue::Object* object = value.objectValue()) {
        object->erase(QStringLiteral("id"));
        for (auto& member : *object) {
            member.second = withoutIDs(member.second);
        }
    } else if (JSONValue::Array* array = value.arrayValue()) {
        for (JSONValue& element : *array) {
            element = withoutIDs(element);
        }
    }
    return value;
}

class AgentFrontEnds {
public:
    explicit AgentFrontEnds(const VorlenProcess& sealed) : sealed_(sealed) {}

    // Every call through `vorlen agent`, in order, on `bundle`.
    std::vector<FrontEndAnswer> throughAgent(const QString& bundle, const std::vector<FrontEndCall>& calls) const
    {
        std::vector<FrontEndAnswer> answers;
        for (const FrontEndCall& call : calls) {
            const JSONValue arguments = withProject(call, bundle);
            const ProcessRun run =
                sealed_.run({QStringLiteral("agent"), call.tool, QString::fromUtf8(arguments.compact())}, 600000);
            FrontEndAnswer answer;
            const Result<JSONValue> parsed = JSONValue::parse(run.out.toUtf8());
            answer.answered = run.finished && parsed.has_value() && (run.status == 0 || run.status == 1);
            if (!answer.answered) {
                ADD_FAILURE() << call.tool.toStdString() << ": " << run.out.toStdString() << run.err.toStdString();
                answers.push_back(answer);
                continue;
            }
            answer.isError = run.status == 1;
            if (answer.isError) {
                const JSONValue* error = parsed.value()["error"];
                answer.error = error && error->stringValue() ? *error->stringValue() : QString();
            } else {
                answer.json = parsed.value();
                if (const JSONValue* files = answer.json["imageFiles"]; files && files->arrayValue()) {
                    answer.images = static_cast<int>(files->arrayValue()->size());
                }
            }
            answers.push_back(answer);
        }
        return answers;
    }

    // Every call through one `vorlen mcp` process, in order, on `bundle`.
    std::vector<FrontEndAnswer> throughMCP(const QString& bundle, const std::vector<FrontEndCall>& calls) const
    {
        QProcess process;
        sealed_.configure(process);
        QProcessEnvironment environment = process.processEnvironment();
        environment.insert(QStringLiteral("VORLEN_AGENT_NO_BRIDGE"), QStringLiteral("1"));
        process.setProcessEnvironment(environment);
        process.start(builtFile(VORLEN_BINARY), {QStringLiteral("mcp")});
        std::vector<FrontEndAnswer> answers;
        if (!process.waitForStarted(30000)) {
            ADD_FAILURE() << "vorlen mcp did not start";
            return answers;
        }
        send(process,
             JSONValue::object({{QStringLiteral("jsonrpc"), "2.0"},
                                {QStringLiteral("id"), 0},
                                {QStringLiteral("method"), "initialize"},
                                {QStringLiteral("params"),
                                 JSONValue::object({{QStringLiteral("protocolVersion"), "2025-06-18"},
                                                    {QStringLiteral("capabilities"), JSONValue::object()},
                                                    {QStringLiteral("clientInfo"),
                                                     JSONValue::object({{QStringLiteral("name"), "test"},
                                                                        {QStringLiteral("version"), "1"}})}})}}));
        readAnswer(process, 0);
        send(process, JSONValue::object({{QStringLiteral("jsonrpc"), "2.0"},
                                         {QStringLiteral("method"), "notifications/initialized"}}));
        int id = 1;
        for (const FrontEndCall& call : calls) {
            send(process,
                 JSONValue::object({{QStringLiteral("jsonrpc"), "2.0"},
                                    {QStringLiteral("id"), id},
                                    {QStringLiteral("method"), "tools/call"},
                                    {QStringLiteral("params"),
                                     JSONValue::object({{QStringLiteral("name"), call.tool},
                                                        {QStringLiteral("arguments"), withProject(call, bundle)}})}}));
            const JSONValue reply = readAnswer(process, id++);
            FrontEndAnswer answer;
            if (const JSONValue* error = reply["error"]) {
                const JSONValue* message = (*error)["message"];
                answer.answered = answer.isError = answer.protocolError = true;
                answer.error = message && message->stringValue() ? *message->stringValue() : QString();
                answers.push_back(answer);
                continue;
            }
            const JSONValue* result = reply["result"];
            const JSONValue* content = result ? (*result)["content"] : nullptr;
            answer.answered = content && content->arrayValue() && !content->arrayValue()->empty();
            if (!answer.answered) {
                ADD_FAILURE() << call.tool.toStdString() << ": " << reply.compact().constData();
                answers.push_back(answer);
                continue;
            }
            const JSONValue* isError = (*result)["isError"];
            answer.isError = isError && isError->boolValue() && *isError->boolValue();
            const JSONValue* text = content->arrayValue()->front()["text"];
            const QString body = text && text->stringValue() ? *text->stringValue() : QString();
            if (answer.isError) {
                answer.error = body.startsWith(QStringLiteral("Error: ")) ? body.mid(7) : body;
            } else {
                const Result<JSONValue> parsed = JSONValue::parse(body.toUtf8());
                answer.json = parsed ? parsed.value() : JSONValue();
                for (const JSONValue& part : *content->arrayValue()) {
                    const JSONValue* type = part["type"];
                    answer.images += type && type->stringValue() && *type->stringValue() == QLatin1String("image");
                }
            }
            answers.push_back(answer);
        }
        process.closeWriteChannel();
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
        }
        return answers;
    }

    // The rows' calls through both roads, in order, each row checked on both: the refusal's error, or the
    // success's summary, members and pictures, and the two answers compared as the row (else `same`) says.
    RoadAnswers checkBothRoads(const std::vector<FrontEndRow>& rows, const RoadBundles& bundles,
                               SameAnswer same = SameAnswer::exactly) const
    {
        std::vector<FrontEndCall> calls;
        for (const FrontEndRow& row : rows) {
            calls.push_back(row.call);
        }
        RoadAnswers answers{throughAgent(bundles.agent, calls), throughMCP(bundles.mcp, calls)};
        for (std::vector<FrontEndAnswer>* road : {&answers.agent, &answers.mcp}) {
            EXPECT_EQ(road->size(), rows.size());
            road->resize(rows.size());
        }
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const std::string where = rows[i].call.tool.toStdString() + " #" + std::to_string(i);
            checkAnswer(rows[i], answers.agent[i], "agent " + where);
            checkAnswer(rows[i], answers.mcp[i], "mcp " + where);
            switch (rows[i].same.value_or(same)) {
            case SameAnswer::exactly:
                EXPECT_EQ(answers.agent[i].json, answers.mcp[i].json) << where;
                EXPECT_EQ(answers.agent[i].error, answers.mcp[i].error) << where;
                break;
            case SameAnswer::withoutIDs:
                EXPECT_EQ(withoutIDs(answers.agent[i].json), withoutIDs(answers.mcp[i].json)) << where;
                EXPECT_EQ(answers.agent[i].error, answers.mcp[i].error) << where;
                break;
            case SameAnswer::no:
                break;
            }
        }
        return answers;
    }

    // Two copies of the bundle `from` in `folder`, as agent/<name> and mcp/<name>.
    static RoadBundles copiesFor(const QString& from, const QString& folder)
    {
        const QString name = QFileInfo(from).fileName();
        RoadBundles bundles{QDir(folder).filePath(QStringLiteral("agent/") + name),
                            QDir(folder).filePath(QStringLiteral("mcp/") + name)};
        EXPECT_TRUE(copyBundle(from, bundles.agent));
        EXPECT_TRUE(copyBundle(from, bundles.mcp));
        return bundles;
    }

    // The demo project (320 × 180, 10 fps, `seconds` long, no camera) with a copy for each road in `folder`;
    // nothing after a reported failure.
    static std::optional<RoadBundles> demoCopies(const QString& folder, double seconds)
    {
        const fixtures::DemoBundle demo({QStringLiteral("Demo"), seconds});
        if (!demo.isValid()) {
            return std::nullopt;
        }
        return copiesFor(demo.bundle(), folder);
    }

    // A copy of the bundle folder `from` at `to` (files and subfolders).
    static bool copyBundle(const QString& from, const QString& to) { return fixtures::copyFolder(from, to); }

private:
    static void checkAnswer(const FrontEndRow& row, const FrontEndAnswer& answer, const std::string& where)
    {
        ASSERT_TRUE(answer.answered) << where;
        if (!row.error.isEmpty()) {
            EXPECT_TRUE(answer.isError) << where << ": " << answer.json.compact().constData();
            if (row.errorStart) {
                EXPECT_TRUE(answer.error.startsWith(row.error)) << where << ": " << answer.error.toStdString();
            } else {
                EXPECT_EQ(answer.error.toStdString(), row.error.toStdString()) << where;
            }
            return;
        }
        ASSERT_FALSE(answer.isError) << where << ": " << answer.error.toStdString();
        if (!row.summary.isEmpty()) {
            const JSONValue* summary = answer.json["summary"];
            ASSERT_TRUE(summary && summary->stringValue()) << where;
            EXPECT_EQ(summary->stringValue()->toStdString(), row.summary.toStdString()) << where;
        }
        for (const auto& [key, value] : row.members) {
            const JSONValue* got = answer.json[key];
            ASSERT_TRUE(got) << where << " lacks " << key.toStdString();
            if (!value.isNull()) {
                EXPECT_EQ(*got, value) << where << " " << key.toStdString() << " = " << got->compact().constData();
            }
        }
        if (row.images >= 0) {
            EXPECT_EQ(answer.images, row.images) << where;
        }
    }

    static JSONValue withProject(const FrontEndCall& call, const QString& bundle)
    {
        JSONValue arguments = call.arguments;
        JSONValue::Object* object = arguments.objectValue();
        if (call.withProject && object && !object->count(QStringLiteral("project"))) {
            (*object)[QStringLiteral("project")] = bundle;
        }
        return arguments;
    }

    static void send(QProcess& process, const JSONValue& message)
    {
        process.write(message.compact() + '\n');
        process.waitForBytesWritten(30000);
    }

    // The next answer carrying `id`; notifications (progress) are skipped.
    JSONValue readAnswer(QProcess& process, int id) const
    {
        const QDeadlineTimer deadline(600000);
        while (!deadline.hasExpired()) {
            while (process.canReadLine()) {
                const Result<JSONValue> parsed = JSONValue::parse(process.readLine().trimmed());
                if (!parsed) {
                    continue;
                }
                const JSONValue* answerID = parsed.value()["id"];
                if (answerID && answerID->doubleValue() && *answerID->doubleValue() == id) {
                    return parsed.value();
                }
            }
            if (!process.waitForReadyRead(1000) && process.state() != QProcess::Running) {
                break;
            }
        }
        return JSONValue();
    }

    const VorlenProcess& sealed_;
};

} // namespace vorlen
