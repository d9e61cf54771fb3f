// Speaks to `vorlen mcp` with the official TypeScript client library, as a desktop assistant would: connects over
// standard input and output, lists the tools, reads and edits a demo project, renders a frame, exports, reads a
// resource and gets a prompt. Everything runs in a sealed home inside a temporary folder.
//
// Usage: node check.mjs <path to the vorlen program>
// Exits 0 when every check passed; 1 with the failed checks listed otherwise; 77 without the client library. A tool the catalogue does not have
// yet is reported as skipped, not failed.

import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

// Status 77: CTest counts the check as skipped when the client library is not installed.
let Client;
let StdioClientTransport;
let Ajv;
try {
    ({ Client } = await import("@modelcontextprotocol/sdk/client/index.js"));
    ({ StdioClientTransport } = await import("@modelcontextprotocol/sdk/client/stdio.js"));
    ({ default: Ajv } = await import("ajv"));
} catch (error) {
    console.error(`skipped: the client library is not installed (run scripts/setup, or npm ci in tests/sdk): ${error.message}`);
    process.exit(77);
}

const vorlen = process.argv[2];
if (!vorlen || !fs.existsSync(vorlen)) {
    console.error("usage: node check.mjs <path to the vorlen program>");
    process.exit(2);
}

const failures = [];
const skipped = [];
const passed = [];

function fail(check, message) {
    failures.push(`${check}: ${message}`);
    console.error(`FAIL ${check}: ${message}`);
}

function pass(check) {
    passed.push(check);
    console.log(`ok   ${check}`);
}

function skip(check, reason) {
    skipped.push(`${check} (${reason})`);
    console.log(`skip ${check}: ${reason}`);
}

// A sealed environment: own home, configuration, data, runtime and temporary folders; no bridge to an app.
const root = fs.mkdtempSync(path.join(os.tmpdir(), "vorlen-sdk-"));
const folder = (name) => {
    const made = path.join(root, name);
    fs.mkdirSync(made, { recursive: true, mode: 0o700 });
    return made;
};
const env = {
    PATH: process.env.PATH ?? "/usr/bin:/bin",
    HOME: folder("home"),
    XDG_CONFIG_HOME: folder("config"),
    XDG_DATA_HOME: folder("data"),
    XDG_RUNTIME_DIR: folder("runtime"),
    TMPDIR: folder("tmp"),
    QT_QPA_PLATFORM: "offscreen",
    VORLEN_AGENT_NO_BRIDGE: "1",
    VORLEN_AGENT_SOCKET: path.join(root, "runtime", "none.sock"),
    VORLEN_PROJECTS_FOLDER: folder("projects"),
};
const outputs = folder("outputs");
// The library gives up on a request after 60 s; a sanitized build on a busy machine can take longer.
const patient = { timeout: 600000 };

function textOf(result) {
    const first = result?.content?.[0];
    return first?.type === "text" ? first.text : "";
}

function jsonOf(check, result) {
    try {
        return JSON.parse(textOf(result));
    } catch (error) {
        fail(check, `the text content is not JSON: ${textOf(result).slice(0, 200)}`);
        return null;
    }
}

async function main() {
    const made = spawnSync(vorlen, ["make-sample", env.VORLEN_PROJECTS_FOLDER], { env, encoding: "utf8", timeout: 300000 });
    const bundle = made.stdout.trim().split("\n").pop();
    if (made.status !== 0 || !bundle || !fs.existsSync(path.join(bundle, "project.json"))) {
        fail("make-sample", `status ${made.status}: ${made.stdout}${made.stderr}`);
        return;
    }
    pass("make-sample");

    const transport = new StdioClientTransport({ command: vorlen, args: ["mcp"], env, stderr: "pipe" });
    let serverLog = "";
    transport.stderr?.on("data", (chunk) => (serverLog += chunk));
    const client = new Client({ name: "vorlen-sdk-check", version: "1.0.0" });
    const clientErrors = [];
    client.onerror = (error) => clientErrors.push(String(error?.message ?? error));

    try {
        await client.connect(transport, patient);
        const info = client.getServerVersion();
        if (info?.name !== "vorlen") {
            fail("initialize", `server name ${JSON.stringify(info)}`);
        } else if (!client.getServerCapabilities()?.resources || !client.getServerCapabilities()?.prompts) {
            fail("initialize", `capabilities ${JSON.stringify(client.getServerCapabilities())}`);
        } else {
            pass("initialize");
        }

        const { tools } = await client.listTools(undefined, patient);
        const names = new Set(tools.map((tool) => tool.name));
        if (!names.has("get_project")) {
            fail("tools/list", `no get_project among ${[...names].join(", ")}`);
            return;
        }
        pass(`tools/list (${tools.length} tools)`);

        // Every argument schema is valid JSON Schema and compiles under the validator's strict rules (unknown
        // keywords, misplaced bounds and malformed "required" lists are refused).
        const ajv = new Ajv({ strict: true, allErrors: true });
        const badSchemas = [];
        for (const tool of tools) {
            try {
                if (!ajv.validateSchema(tool.inputSchema)) {
                    badSchemas.push(`${tool.name}: ${ajv.errorsText(ajv.errors)}`);
                    continue;
                }
                ajv.compile(tool.inputSchema);
            } catch (error) {
                badSchemas.push(`${tool.name}: ${error.message}`);
            }
        }
        if (badSchemas.length > 0) {
            fail("tool schemas", badSchemas.join("; "));
        } else {
            pass(`tool schemas (${tools.length} valid)`);
        }

        const call = async (name, args, options) => {
            if (!names.has(name)) {
                skip(name, "not in the catalogue yet");
                return null;
            }
            const result = await client.callTool({ name, arguments: { project: bundle, ...args } }, undefined, options ?? patient);
            if (result.isError) {
                fail(name, textOf(result));
                return null;
            }
            return result;
        };

        const before = await call("get_project", {});
        const summary = before && jsonOf("get_project", before);
        if (summary) {
            pass("get_project");
        }

        const edit = names.has("add_marker") ? ["add_marker", { time: 1, note: "Check" }] : ["split_at", { time: 1 }];
        const edited = await call(edit[0], edit[1]);
        if (edited) {
            pass(edit[0]);
            const undone = await call("undo", {});
            if (undone) {
                const after = await call("get_project", {});
                const restored = after && jsonOf("undo", after);
                if (restored && JSON.stringify(restored) === JSON.stringify(summary)) {
                    pass("undo");
                } else if (restored) {
                    fail("undo", "the project differs from before the edit");
                }
            }
        }

        const frame = await call("render_frame", { time: 1, width: 320 });
        if (frame) {
            const image = frame.content.find((part) => part.type === "image");
            const bytes = image ? Buffer.from(image.data, "base64") : Buffer.alloc(0);
            if (image?.mimeType === "image/png" && bytes.subarray(1, 4).toString("latin1") === "PNG") {
                pass("render_frame");
            } else {
                fail("render_frame", "no PNG image came back");
            }
        }

        const progress = [];
        const exported = await call(
            "export",
            { preset: "draft", fps: 10, path: path.join(outputs, "demo.mp4") },
            { onprogress: (report) => progress.push(report.progress), resetTimeoutOnProgress: true, timeout: 600000 },
        );
        if (exported) {
            const answer = jsonOf("export", exported);
            const file = answer?.path;
            const probe = file && fs.existsSync(file)
                ? spawnSync("ffprobe", ["-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", file], { encoding: "utf8" })
                : null;
            const rising = progress.every((value, index) => index === 0 || value > progress[index - 1]);
            if (!file || !fs.existsSync(file) || fs.statSync(file).size === 0) {
                fail("export", `no file at ${file}`);
            } else if (probe && !probe.error && (probe.status !== 0 || !(parseFloat(probe.stdout) > 0))) {
                fail("export", `the file does not play: ${probe.stderr}`);
            } else if (!rising || progress.some((value) => value > 100)) {
                fail("export", `progress did not only rise: ${progress.join(", ")}`);
            } else {
                pass(`export (${progress.length} progress reports)`);
            }
        }

        let uri = `vorlen://project/${bundle.replace(/^\//, "").split("/").map(encodeURIComponent).join("/")}`;
        if (names.has("list_projects")) {
            const { resources } = await client.listResources(undefined, patient);
            const listed = resources.find((resource) => resource.uri === uri || resource.name === path.basename(bundle, ".vorlen"));
            if (listed) {
                uri = listed.uri;
                pass("resources/list");
            } else {
                fail("resources/list", `the demo project is not listed: ${JSON.stringify(resources)}`);
            }
        } else {
            skip("resources/list", "list_projects not in the catalogue yet");
        }
        const read = await client.readResource({ uri }, patient);
        const content = read.contents?.[0];
        let resourceSummary = null;
        try {
            resourceSummary = JSON.parse(content?.text ?? "");
        } catch {
            // reported below
        }
        if (content?.uri === uri && content?.mimeType === "application/json" && resourceSummary?.duration !== undefined) {
            pass("resources/read");
        } else {
            fail("resources/read", JSON.stringify(read).slice(0, 300));
        }

        const { prompts } = await client.listPrompts(undefined, patient);
        const prompt = await client.getPrompt({ name: "make-short", arguments: { length: "30" } }, patient);
        const promptText = prompt.messages?.[0]?.content?.text ?? "";
        if (prompts.some((listed) => listed.name === "make-short") && promptText.startsWith("Make a vertical short (about 30 s)")) {
            pass("prompts/list and prompts/get");
        } else {
            fail("prompts", `${prompts.length} prompts; text: ${promptText.slice(0, 80)}`);
        }

        await client.ping(patient);
        pass("ping");
    } catch (error) {
        fail("protocol", String(error?.stack ?? error));
    } finally {
        await client.close().catch(() => {});
        if (clientErrors.length > 0) {
            fail("client", `the client reported errors: ${clientErrors.join("; ")}`);
        }
        if (failures.length > 0 && serverLog) {
            console.error(`--- server standard error ---\n${serverLog.slice(-4000)}`);
        }
    }
}

await main();
fs.rmSync(root, { recursive: true, force: true });
console.log(`\n${passed.length} passed, ${failures.length} failed, ${skipped.length} skipped`);
if (skipped.length > 0) {
    console.log(`skipped: ${skipped.join("; ")}`);
}
process.exit(failures.length > 0 ? 1 : 0);
