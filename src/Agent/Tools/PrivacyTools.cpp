#include "Agent/Framework/AgentToolbox.h"

#include "Agent/Context/AgentContext.h"
#include "Agent/Context/ProjectResolver.h"
#include "Agent/Framework/AgentRender.h"
#include "Agent/Framework/AgentSummary.h"
#include "Agent/Framework/CallProgress.h"
#include "Agent/Framework/ToolHelpers.h"
#include "Agent/Framework/ToolSchema.h"
#include "Agent/Tools/ItemTools.h"
#include "Core/Document/Project.h"
#include "Platform/Media/MediaProbe.h"
#include "Platform/Vision/TextRecognizer.h"
#include "Services/Shield/SecretDetector.h"
#include "Services/Shield/SecretShield.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vorlen::AgentToolbox {

namespace {

QStringList secretKindNames()
{
    QStringList names;
    for (const SecretKind kind : SecretDetector::defaultKinds()) {
        names.push_back(rawValue(kind));
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::set<SecretKind> requestedKinds(const Args& args)
{
    const std::optional<JSONValue::Array> given = args.array(QStringLiteral("kinds"));
    if (!given) {
        return SecretDetector::defaultKinds();
    }
    std::set<SecretKind> kinds;
    for (const JSONValue& element : *given) {
        const std::optional<QString> name = element.stringValue();
        if (!name) {
            continue;
        }
        for (const auto& [kind, raw] : RawValues<SecretKind>::table) {
            if (AgentTool::normalize(QString::fromLatin1(raw)) == AgentTool::normalize(*name)) {
                kinds.insert(kind);
                break;
            }
        }
    }
    return kinds;
}

QCoro::Task<AgentResult<ToolOutput>> scanSecrets(ToolCall& call)
{
    const AgentResult<std::shared_ptr<AgentContext>> resolved = call.context();
    if (!resolved) {
        co_return resolved.error();
    }
    const std::shared_ptr<AgentContext> ctx = resolved.value();
    const Args& args = call.args;
    const Project project = ctx->project();

    SecretScanOptions options;
    options.interval = args.doubleValue(QStringLiteral("interval")).value_or(0.25);
    options.minConfidence = args.doubleValue(QStringLiteral("minConfidence")).value_or(0.5);
    options.kinds = requestedKinds(args);
    options.sceneChange = 0.15;
    options.concurrency = 3;
    const std::optional<double> start = args.doubleValue(QStringLiteral("start"));
    const std::optional<double> end = args.doubleValue(QStringLiteral("end"));
    if (start || end) {
        const double s = start.value_or(0);
        const double e =
            end.value_or(project.recording ? project.recording->duration : std::numeric_limits<double>::infinity());
        if (!(s < e)) {
            co_return AgentError::invalidArgument(QStringLiteral("'end' must be after 'start'"));
        }
        options.range = std::make_pair(s, e);
    }

    const CallProgress reporting(call.progress, QStringLiteral("Reading frames"));
    const SecretScanner::Progress progress = reporting.reporter();
    // A dropped call stops the scan at its next frame.
    const auto cancel = std::make_shared<std::atomic<bool>>(false);
    const auto stopOnDrop = qScopeGuard([cancel] { cancel->store(true, std::memory_order_relaxed); });
    const QString bundle = ctx->bundleURL();
    QFuture<Result<SecretScanResult>> working = QtConcurrent::run([project, bundle, options, progress, cancel] {
        return SecretShield::scan(project, bundle, options, progress, TesseractRecognizerFactory(), cancel.get());
    });
    const Result<SecretScanResult> scanned = co_await std::move(working);
    if (!scanned) {
        co_return AgentError::fromError(scanned.error());
    }
    const SecretScanResult result = scanned.value();
    const bool replacePending = args.boolValue(QStringLiteral("replacePending")).value_or(false);
    const bool accept = args.boolValue(QStringLiteral("accept")).value_or(false);
    SecretShield::MergeSummary merged;
    const AgentResult<bool> changed =
        ctx->applyEdit(QStringLiteral("Secret Shield scan"), [&](Project& edited) -> AgentResult<void> {
            merged = SecretShield::apply(result, edited, replacePending, accept, options.range);
            return {};
        });
    if (!changed) {
        co_return changed.error();
    }

    const Project after = ctx->project();
    QSet<QString> fingerprints;
    for (const Redaction& redaction : result.redactions) {
        fingerprints.insert(redaction.fingerprint);
    }
    JSONValue::Array findings;
    for (std::size_t index = 0; index < after.overlays.size(); ++index) {
        const Overlay& overlay = after.overlays[index];
        if (overlay.redaction && fingerprints.contains(overlay.redaction->fingerprint)) {
            findings.push_back(AgentSummary::redaction(overlay, static_cast<std::int64_t>(index), after));
        }
    }
    const QString summary = QStringLiteral("Secret Shield: %1 finding(s) in %2 read frame(s); %3 new, %4 updated, "
                                           "%5 waiting for review")
                                .arg(result.redactions.size())
                                .arg(result.framesRead)
                                .arg(merged.added)
                                .arg(merged.updated)
                                .arg(merged.pending);
    JSONValue::Object extra{
        {QStringLiteral("findings"), JSONValue(std::move(findings))},
        {QStringLiteral("added"), static_cast<std::int64_t>(merged.added)},
        {QStringLiteral("updated"), static_cast<std::int64_t>(merged.updated)},
        {QStringLiteral("removed"), static_cast<std::int64_t>(merged.removed)},
        {QStringLiteral("pending"), static_cast<std::int64_t>(merged.pending)},
        {QStringLiteral("redactions"), static_cast<std::int64_t>(merged.total)},
        {QStringLiteral("framesDecoded"), result.framesDecoded},
        {QStringLiteral("framesRead"), result.framesRead},
        {QStringLiteral("scannedSeconds"), AgentSummary::r2(result.duration)},
        {QStringLiteral("elapsed"), AgentSummary::r1(result.seconds)},
    };
    // Which stretches of the recording were read: runs of reads less than a second apart, as [first, last, count];
    // a frame between two reads showed what the earlier one read.
    JSONValue::Array readRuns;
    for (size_t i = 0; i < result.readTimes.size();) {
        size_t last = i;
        while (last + 1 < result.readTimes.size() && result.readTimes[last + 1] - result.readTimes[last] < 1.0) {
            ++last;
        }
        readRuns.push_back(JSONValue::Array{AgentSummary::r2(result.readTimes[i]),
                                            AgentSummary::r2(result.readTimes[last]),
                                            static_cast<std::int64_t>(last - i + 1)});
        i = last + 1;
    }
    extra[QStringLiteral("readFrames")] = JSONValue(std::move(readRuns));
    if (result.framesFailed > 0) {
        extra[QStringLiteral("framesUnreadable")] = result.framesFailed;
    }
    co_return ToolHelpers::edited(*ctx, summary, changed.value(), std::nullopt, extra);
}

QCoro::Task<AgentResult<ToolOutput>> auditRedactions(ToolCall& call)
{
    const AgentResult<std::shared_ptr<AgentContext>> resolved = call.context();
    if (!resolved) {
        co_return resolved.error();
    }
    const std::shared_ptr<AgentContext> ctx = resolved.value();
    const Project project = ctx->project();
    const Args& args = call.args;

    std::int64_t pending = 0;
    std::int64_t accepted = 0;
    std::int64_t rejected = 0;
    std::int64_t unreviewed = 0;
    JSONValue::Array redactions;
    for (std::size_t index = 0; index < project.overlays.size(); ++index) {
        const Overlay& overlay = project.overlays[index];
        if (!overlay.redaction) {
            continue;
        }
        switch (overlay.redaction->status) {
        case RedactionStatus::pending:
            ++pending;
            unreviewed += project.timelineRanges(*overlay.redaction).empty() ? 0 : 1;
            break;
        case RedactionStatus::accepted:
            ++accepted;
            break;
        case RedactionStatus::rejected:
            ++rejected;
            break;
        }
        redactions.push_back(AgentSummary::redaction(overlay, static_cast<std::int64_t>(index), project));
    }
    const std::int64_t total = static_cast<std::int64_t>(redactions.size());
    JSONValue::Object result{
        {QStringLiteral("redactions"), JSONValue(std::move(redactions))},
        {QStringLiteral("total"), total},
        {QStringLiteral("pending"), pending},
        {QStringLiteral("accepted"), accepted},
        {QStringLiteral("rejected"), rejected},
        {QStringLiteral("unreviewedOnTimeline"), unreviewed},
        {QStringLiteral("scanned"), project.secretScan.has_value()},
    };
    if (project.secretScan) {
        const SecretScanInfo& scan = *project.secretScan;
        result[QStringLiteral("lastScan")] =
            JSONValue::object({{QStringLiteral("date"), scan.date.toUTC().toString(Qt::ISODate)},
                               {QStringLiteral("interval"), AgentSummary::r3(scan.interval)},
                               {QStringLiteral("framesRead"), scan.framesRead},
                               {QStringLiteral("findings"), scan.findings}});
    }

    std::size_t leakCount = 0;
    std::size_t unreadCount = 0;
    const bool verify = args.boolValue(QStringLiteral("verify")).value_or(true);
    const std::optional<QString> file = args.string(QStringLiteral("file"));
    if (verify && project.recording) {
        const QString bundle = ctx->bundleURL();
        const AgentResult<RecordingEvents> loaded = ctx->events();
        if (!loaded) {
            co_return loaded.error();
        }
        const RecordingEvents events = loaded.value();
        std::optional<int> width;
        if (const std::optional<std::int64_t> given = args.intValue(QStringLiteral("width"))) {
            width = static_cast<int>(*given);
        }
        const auto renderer = [bundle, events](const Project& rendered) -> SecretShield::FrameRenderer {
            return [rendered, bundle, events](const std::vector<double>& batch,
                                              int renderWidth) -> Result<std::vector<QImage>> {
                AgentResult<std::vector<QImage>> frames =
                    AgentRender::renderFrames(rendered, bundle, events, batch, renderWidth);
                if (!frames) {
                    return Error::make(Error::Code::generic, frames.error().description());
                }
                return std::move(frames.value());
            };
        };
        SecretShield::AuditFrames frames;
        std::vector<double> times;
        const std::optional<double> every = args.doubleValue(QStringLiteral("every"));
        if (file) {
            const QString path = ProjectResolver::absolute(*file);
            if (!QFileInfo(path).isFile()) {
                co_return AgentError::invalidArgument(QStringLiteral("No exported movie at '%1'").arg(path));
            }
            const Result<MediaInfo> info = probeMedia(path);
            if (!info || info.value().videoTracks.empty()) {
                co_return AgentError::invalidArgument(QStringLiteral("'%1' is not a movie that can be read").arg(path));
            }
            QFuture<Result<std::vector<double>>> choosing = QtConcurrent::run([project, bundle, every, path] {
                return SecretShield::readTimes(project, bundle, every, path, SecretScanOptions());
            });
            Result<std::vector<double>> chosen = co_await std::move(choosing);
            if (!chosen) {
                co_return AgentError::fromError(chosen.error());
            }
            times = std::move(chosen.value());
            // The render compared with the movie must show the instant of the movie's own frame (a zoom or the
            // cursor moves within a frame's time).
            const double rate = info.value().videoTracks.front().nominalFrameRate;
            if (rate > 1) {
                for (double& time : times) {
                    time = std::floor(time * rate + 1e-6) / rate + 1e-4;
                }
                times.erase(std::unique(times.begin(), times.end()), times.end());
            }
            frames.output = SecretShield::movieFrames(path);
        } else {
            QFuture<Result<std::vector<double>>> choosing = QtConcurrent::run([project, bundle, every] {
                return SecretShield::readTimes(project, bundle, every, std::nullopt, SecretScanOptions());
            });
            Result<std::vector<double>> chosen = co_await std::move(choosing);
            if (!chosen) {
                co_return AgentError::fromError(chosen.error());
            }
            times = std::move(chosen.value());
            frames.output = renderer(project);
        }
        frames.unmasked = renderer(SecretShield::unmaskedReference(project));
        frames.place = SecretShield::placer(project, events);
        QFuture<Result<SecretShield::AuditReport>> working = QtConcurrent::run([project, times, width, frames] {
            return SecretShield::audit(project, times, width, SecretScanOptions(), frames,
                                       TesseractRecognizerFactory());
        });
        const Result<SecretShield::AuditReport> report = co_await std::move(working);
        if (!report) {
            co_return AgentError::fromError(report.error());
        }
        JSONValue::Array leaks;
        for (const SecretShield::Leak& leak : report.value().leaks) {
            QString reason;
            if (leak.evidence == SecretShield::Leak::Evidence::uncovered) {
                reason = QStringLiteral("the mask covers only part of the text");
            } else if (leak.overlayID) {
                reason = QStringLiteral("mask does not cover the text");
            } else {
                reason = QStringLiteral("not found by a scan — run scan_secrets or add_blur");
            }
            JSONValue::Object object{
                {QStringLiteral("time"), AgentSummary::r3(leak.time)},
                {QStringLiteral("kind"), rawValue(leak.kind)},
                {QStringLiteral("preview"), leak.preview},
                {QStringLiteral("reason"), reason},
            };
            if (leak.overlayID) {
                object[QStringLiteral("overlayId")] = uuidText(*leak.overlayID);
            }
            leaks.push_back(JSONValue(std::move(object)));
        }
        JSONValue::Array unread;
        for (const double time : report.value().unread) {
            unread.push_back(AgentSummary::r3(time));
        }
        leakCount = leaks.size();
        unreadCount = unread.size();
        result[QStringLiteral("checkedTimes")] = static_cast<std::int64_t>(report.value().times.size());
        result[QStringLiteral("elapsed")] = AgentSummary::r1(report.value().seconds);
        result[QStringLiteral("leaks")] = JSONValue(std::move(leaks));
        result[QStringLiteral("unreadTimes")] = JSONValue(std::move(unread));
    }
    // Without reading the output nothing is known to be clean.
    const bool checked = verify && project.recording.has_value();
    const bool clean = checked && leakCount == 0 && unreadCount == 0 && unreviewed == 0;
    result[QStringLiteral("clean")] = clean;
    QString summary;
    if (!project.secretScan && total == 0) {
        summary = QStringLiteral("Not scanned yet — run scan_secrets.");
    } else if (clean) {
        summary = QStringLiteral("Clean: %1 masked, %2 allowed, nothing legible in the render.")
                      .arg(accepted + pending)
                      .arg(rejected);
    } else if (!checked) {
        summary = QStringLiteral("Not verified: the output was not read (%1 finding(s) not reviewed).").arg(unreviewed);
    } else {
        summary = QStringLiteral("%1 leak(s), %2 finding(s) not reviewed").arg(leakCount).arg(unreviewed);
        if (unreadCount > 0) {
            summary += QStringLiteral(", %1 time(s) that could not be checked").arg(unreadCount);
        }
        summary += u'.';
    }
    result[QStringLiteral("summary")] = summary;
    co_return ToolOutput{JSONValue(std::move(result)), {}};
}

} // namespace

std::vector<AgentTool> makePrivacyTools()
{
    std::vector<AgentTool> tools;

    AgentTool scan = ItemTools::projectTool(
        "scan_secrets", "Scan for secrets", AgentTool::Kind::edit,
        QStringLiteral(
            "Secret Shield: reads the screen recording on device (text recognition whenever the picture changed, "
            "every `interval` s at most, at once on scene changes) and finds API keys / tokens (OpenAI, Anthropic, "
            "GitHub, GitLab, Slack, AWS, Stripe, Google, Hugging Face …), JWTs, private keys, .env secrets, emails, "
            "card numbers (Luhn-checked), IBANs (mod-97), phone numbers and random-looking strings. Each finding "
            "becomes a blur overlay that follows the text through scrolling, cuts, zooms and re-framing (it is "
            "anchored to the recording). New findings are \"pending\": masked, but the export sheet asks the user "
            "to review them. Re-scans keep review decisions. Results never contain the secrets themselves — only "
            "masked previews. Review with update_overlay status=accepted|rejected; verify with audit_redactions."));
    scan.timeout = 3600;
    JSONValue kinds =
        JSONValue::object({{QStringLiteral("type"), QStringLiteral("array")},
                           {QStringLiteral("description"), QStringLiteral("Detectors to run (default: all)")},
                           {QStringLiteral("items"), ToolSchema::string(QStringLiteral("Detector"), secretKindNames())},
                           {QStringLiteral("minItems"), std::int64_t(1)}});
    scan.properties = {
        {QStringLiteral("interval"),
         ToolSchema::number(QStringLiteral("Seconds between text reads while the screen changes"), 0.05, 5, 0.25)},
        {QStringLiteral("kinds"), kinds},
        {QStringLiteral("minConfidence"),
         ToolSchema::number(QStringLiteral("Ignore matches below this confidence (random-looking strings are 0.62, "
                                           "phones 0.72–0.8, emails 0.85, known token formats 0.97)"),
                            0, 1, 0.5)},
        {QStringLiteral("start"),
         ToolSchema::number(QStringLiteral("Recording (source) second to start at (default 0)"), 0)},
        {QStringLiteral("end"),
         ToolSchema::number(QStringLiteral("Recording (source) second to stop at (default: the end)"), 0)},
        {QStringLiteral("replacePending"),
         ToolSchema::boolean(QStringLiteral("Drop earlier unreviewed findings before adding the new ones"), false)},
        {QStringLiteral("accept"),
         ToolSchema::boolean(QStringLiteral("Mark new findings as reviewed (accepted) right away"), false)},
    };
    scan.run = &scanSecrets;
    tools.push_back(std::move(scan));

    AgentTool audit = ItemTools::projectTool(
        "audit_redactions", "Audit redactions", AgentTool::Kind::read,
        QStringLiteral(
            "Secret Shield audit: lists every redaction (kind, masked preview, status pending/accepted/rejected, "
            "timeline ranges, style) and — with verify (default) — renders the final export frames inside each "
            "masked range, where each secret was seen and wherever the picture changed (the frames a scan reads; "
            "plus every `every` seconds if given), and reads them again with text recognition: every secret read in "
            "the output is a leak, masked or not, and so is a secret read around a mask in the same frame rendered "
            "without masks that the mask covers only in part. Each leak comes with the time and the masked text "
            "that was read. `file` checks an exported movie instead of the render. Times that could not be checked "
            "are listed in `unreadTimes`. `clean` is true only when the output was read, nothing leaks, no time "
            "went unchecked and nothing is left unreviewed. Never returns the secrets themselves."));
    audit.timeout = 3600;
    audit.properties = {
        {QStringLiteral("verify"),
         ToolSchema::boolean(QStringLiteral("Render the export frames and read them with text recognition"), true)},
        {QStringLiteral("every"),
         ToolSchema::number(QStringLiteral("Also check the whole timeline every N seconds"), 0.25, 60)},
        {QStringLiteral("file"),
         ToolSchema::string(QStringLiteral("An exported movie of the whole timeline to check instead of rendering the "
                                           "project"))},
        {QStringLiteral("width"),
         ToolSchema::integer(QStringLiteral("Render width for the check (default: canvas width, max 3840)"), 320,
                             3840)},
    };
    audit.run = &auditRedactions;
    tools.push_back(std::move(audit));

    return tools;
}

} // namespace vorlen::AgentToolbox
