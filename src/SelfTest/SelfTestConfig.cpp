/*
 * Reads a test's options from a word list into a Config, and writes them back as a short label.
 * parse() looks up each option separately through value(), so the order of the options does not
 * matter. Numbers pass through configReal() or wholeNumber(), which give nothing for bad text, and
 * parse() then fills in the default.
 */
#include "SelfTest/SelfTestConfig.h"

#include "SelfTest/SelfTestReport.h"

#include <QRegularExpression>

namespace vorlen::CaptureSelfTest {

namespace {

std::optional<double> configReal(const std::optional<QString>& text)
{
    if (!text) {
        return std::nullopt;
    }
    bool ok = false;
    // The whole text must be a number: "3s" sets `ok` to false and counts as absent.
    const double value = text->toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

} // namespace

std::optional<QString> Config::value(const QString& name, const QStringList& args)
{
    const qsizetype at = args.indexOf(name);
    if (at < 0 || at + 1 >= args.size()) {
        return std::nullopt;
    }
    return args.at(at + 1);
}

std::optional<std::int64_t> Config::wholeNumber(const std::optional<QString>& text)
{
    // The pattern checks the form and toLongLong() the range: 9223372036854775808 matches but is
    // one too large for 64 bits, so it is absent.
    static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
    if (!text || !decimal.match(*text).hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    const qlonglong number = text->toLongLong(&ok);
    return ok ? std::optional<std::int64_t>(number) : std::nullopt;
}

Config Config::parse(const QStringList& args)
{
    Config config;
    // These fallbacks repeat the initialisers in the struct; change both together, or parse({}) no
    // longer equals Config{}.
    config.seconds = configReal(value(QStringLiteral("--seconds"), args)).value_or(3.0);
    config.fps = wholeNumber(value(QStringLiteral("--fps"), args)).value_or(60);
    config.mode = value(QStringLiteral("--mode"), args).value_or(QStringLiteral("display"));
    config.systemAudio = args.contains(QStringLiteral("--system-audio"));
    config.pauseAt = configReal(value(QStringLiteral("--pause-at"), args));
    config.resumeAt = configReal(value(QStringLiteral("--resume-at"), args));
    config.codec = value(QStringLiteral("--codec"), args).value_or(QStringLiteral("hevc"));
    config.includeMenuBar = !args.contains(QStringLiteral("--no-menu-bar"));
    config.windowApp = value(QStringLiteral("--window"), args);
    config.exportProject = !args.contains(QStringLiteral("--no-export"));
    config.keep = args.contains(QStringLiteral("--keep"));
    config.cameraResolution = value(QStringLiteral("--camera-resolution"), args).value_or(QStringLiteral("auto"));
    config.cameraFPS = wholeNumber(value(QStringLiteral("--camera-fps"), args)).value_or(30);
    return config;
}

QString Config::label() const
{
    QString text = QStringLiteral("%1 %2 %3fps").arg(mode, codec).arg(fps);
    if (systemAudio) {
        text += QStringLiteral(" +audio");
    }
    // Shown whenever both times are set, even if the resume is not later and pauseLength() is 0.
    if (pauseAt && resumeAt) {
        text += QStringLiteral(" pause %1-%2").arg(shortReal(*pauseAt), shortReal(*resumeAt));
    }
    if (!includeMenuBar) {
        text += QStringLiteral(" no-menubar");
    }
    return text;
}

double Config::pauseLength() const
{
    // 2.0 and 3.5 give 1.5; equal or reversed times give 0, so the length is never negative.
    return pauseAt && resumeAt && *resumeAt > *pauseAt ? *resumeAt - *pauseAt : 0.0;
}

} // namespace vorlen::CaptureSelfTest
