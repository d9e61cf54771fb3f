#include "Services/Recording/TakeManifest.h"

#include "Platform/Process/AtomicFile.h"

#include <QFile>

#include <array>
#include <utility>

namespace vorlen {

namespace {

constexpr int kVersion = 1;

constexpr std::array<std::pair<TakeManifest::State, const char*>, 3> kStateNames{{
    {TakeManifest::State::recording, "recording"},
    {TakeManifest::State::stopping, "stopping"},
    {TakeManifest::State::saveFailed, "saveFailed"},
}};

QString stateName(TakeManifest::State state)
{
    for (const auto& [candidate, name] : kStateNames) {
        if (candidate == state) {
            return QString::fromLatin1(name);
        }
    }
    return {};
}

std::optional<double> number(const JSONValue& object, const char* key)
{
    const JSONValue* value = object[key];
    return value ? value->doubleValue() : std::nullopt;
}

JSONValue optionalNumber(const std::optional<double>& value)
{
    return value ? JSONValue(*value) : JSONValue();
}

} // namespace

JSONValue TakeManifest::toJSON() const
{
    JSONValue::Array flagList;
    for (const double flag : flags) {
        flagList.emplace_back(flag);
    }
    return JSONValue::object(
        {{QStringLiteral("version"), kVersion},
         {QStringLiteral("state"), stateName(state)},
         {QStringLiteral("options"), options.toJSON()},
         {QStringLiteral("startDate"), startDate.toUTC().toString(Qt::ISODateWithMs)},
         {QStringLiteral("captureRect"), JSONValue::object({{QStringLiteral("x"), captureRect.x()},
                                                            {QStringLiteral("y"), captureRect.y()},
                                                            {QStringLiteral("width"), captureRect.width()},
                                                            {QStringLiteral("height"), captureRect.height()}})},
         {QStringLiteral("scale"), scale},
         {QStringLiteral("timeline"), timeline.toJSON()},
         {QStringLiteral("flags"), flagList},
         {QStringLiteral("cameraOffset"), optionalNumber(cameraOffset)},
         {QStringLiteral("stopHost"), optionalNumber(stopHost)}});
}

Result<TakeManifest> TakeManifest::fromJSON(const JSONValue& value)
{
    const std::optional<double> version = value.objectValue() ? number(value, "version") : std::nullopt;
    if (version != kVersion) {
        return Error::make(Error::Code::decoding, QStringLiteral("This is no take manifest of a known version."));
    }
    TakeManifest manifest;
    if (const JSONValue* options = value["options"]) {
        manifest.options = RecordingOptions::fromJSON(*options);
    }
    if (const JSONValue* state = value["state"]) {
        const QString text = state->stringValue().value_or(QString());
        for (const auto& [candidate, name] : kStateNames) {
            if (text == QLatin1String(name)) {
                manifest.state = candidate;
            }
        }
    }
    if (const JSONValue* date = value["startDate"]) {
        manifest.startDate = QDateTime::fromString(date->stringValue().value_or(QString()), Qt::ISODateWithMs);
    }
    if (const JSONValue* rect = value["captureRect"]) {
        manifest.captureRect = QRectF(number(*rect, "x").value_or(0), number(*rect, "y").value_or(0),
                                      number(*rect, "width").value_or(0), number(*rect, "height").value_or(0));
    }
    manifest.scale = number(value, "scale").value_or(manifest.scale);
    if (const JSONValue* timeline = value["timeline"]) {
        manifest.timeline = CaptureTimeline::fromJSON(*timeline);
    }
    if (const JSONValue* flags = value["flags"]; flags && flags->arrayValue()) {
        for (const JSONValue& flag : *flags->arrayValue()) {
            if (const std::optional<double> host = flag.doubleValue()) {
                manifest.flags.push_back(*host);
            }
        }
    }
    manifest.cameraOffset = number(value, "cameraOffset");
    manifest.stopHost = number(value, "stopHost");
    return manifest;
}

Result<void> TakeManifest::save(const QString& path) const
{
    return AtomicFile::write(path, toJSON().pretty());
}

Result<TakeManifest> TakeManifest::load(const QString& path)
{
    QFile file(path);
    if (!file.exists()) {
        return Error::make(Error::Code::notFound,
                           QStringLiteral("The take's notes %1 are missing.").arg(quotedForMessage(path)));
    }
    if (!file.open(QIODevice::ReadOnly)) {
        return Error::make(Error::Code::io,
                           QStringLiteral("The take's notes %1 cannot be read.").arg(quotedForMessage(path)),
                           file.errorString());
    }
    // A manifest is a few kilobytes; anything far larger is not one.
    constexpr qint64 kMaxBytes = qint64(64) << 20;
    if (file.size() > kMaxBytes) {
        return Error::make(Error::Code::decoding,
                           QStringLiteral("The take's notes %1 are too large.").arg(quotedForMessage(path)));
    }
    const Result<JSONValue> parsed = JSONValue::parse(file.readAll());
    if (!parsed) {
        return Error::make(Error::Code::decoding,
                           QStringLiteral("The take's notes %1 are damaged.").arg(quotedForMessage(path)),
                           parsed.error().message);
    }
    Result<TakeManifest> manifest = fromJSON(*parsed);
    if (!manifest) {
        return Error::make(Error::Code::decoding,
                           QStringLiteral("The take's notes %1 are damaged.").arg(quotedForMessage(path)),
                           manifest.error().message);
    }
    return manifest;
}

} // namespace vorlen
