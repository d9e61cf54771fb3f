#include "Services/Recording/TakeInputFile.h"

#include "Base/Coding.h"
#include "Platform/Process/AtomicFile.h"

#include <QFile>

namespace vorlen {

namespace {

constexpr int kInputFileVersion = 1;

JSONValue rectJSON(const QRectF& rect)
{
    return JSONValue::Array{rect.x(), rect.y(), rect.width(), rect.height()};
}

QRectF rectFrom(const DecodeNode& node)
{
    const std::vector<DecodeNode> values = node.elements();
    if (values.size() != 4) {
        throw DecodingError{node.path(), QStringLiteral("expected four numbers")};
    }
    return QRectF(values[0].as<double>(), values[1].as<double>(), values[2].as<double>(), values[3].as<double>());
}

// The events with their coding, so decodeDocument() can name where a damaged file fails.
struct TakeInput {
    EventNormalizer::RawEvents events;

    JSONValue toJSON() const
    {
        JSONValue::Array cursor;
        for (const EventNormalizer::RawCursor& sample : events.cursor) {
            JSONValue::Object object{{QStringLiteral("t"), sample.t},
                                     {QStringLiteral("x"), sample.point.x()},
                                     {QStringLiteral("y"), sample.point.y()},
                                     {QStringLiteral("rect"), rectJSON(sample.rect)}};
            if (sample.shape) {
                object.emplace(QStringLiteral("shape"), *sample.shape);
            }
            cursor.emplace_back(std::move(object));
        }
        JSONValue::Array clicks;
        for (const EventNormalizer::RawClick& click : events.clicks) {
            clicks.emplace_back(JSONValue::object({{QStringLiteral("t"), click.t},
                                                   {QStringLiteral("x"), click.point.x()},
                                                   {QStringLiteral("y"), click.point.y()},
                                                   {QStringLiteral("rect"), rectJSON(click.rect)},
                                                   {QStringLiteral("button"), click.button},
                                                   {QStringLiteral("isDown"), click.isDown}}));
        }
        JSONValue::Array keys;
        for (const EventNormalizer::RawKey& key : events.keys) {
            keys.emplace_back(JSONValue::object({{QStringLiteral("t"), key.t},
                                                 {QStringLiteral("keyCode"), key.keyCode},
                                                 {QStringLiteral("characters"), key.characters},
                                                 {QStringLiteral("modifiers"), std::int64_t(key.modifiers)},
                                                 {QStringLiteral("isDown"), key.isDown}}));
        }
        JSONValue::Array holds;
        for (const auto& [pressed, released] : events.zoomHolds) {
            holds.emplace_back(JSONValue::Array{pressed, released});
        }
        JSONValue::Array fields;
        for (const EventNormalizer::RawSecureField& field : events.secureFields) {
            fields.emplace_back(JSONValue::object({{QStringLiteral("t"), field.t},
                                                   {QStringLiteral("frame"), rectJSON(field.frame)},
                                                   {QStringLiteral("rect"), rectJSON(field.rect)}}));
        }
        return JSONValue::object({{QStringLiteral("version"), kInputFileVersion},
                                  {QStringLiteral("cursor"), std::move(cursor)},
                                  {QStringLiteral("clicks"), std::move(clicks)},
                                  {QStringLiteral("keys"), std::move(keys)},
                                  {QStringLiteral("zoomHolds"), std::move(holds)},
                                  {QStringLiteral("secureFields"), std::move(fields)}});
    }

    static TakeInput fromJSON(const DecodeNode& node)
    {
        if (node.get<std::int64_t>("version") != kInputFileVersion) {
            throw DecodingError{QStringLiteral("version"), QStringLiteral("unknown version")};
        }
        TakeInput input;
        EventNormalizer::RawEvents& events = input.events;
        for (const DecodeNode& sample : node.required("cursor").elements()) {
            events.cursor.push_back({sample.get<double>("t"), QPointF(sample.get<double>("x"), sample.get<double>("y")),
                                     rectFrom(sample.required("rect")), sample.getOptional<QString>("shape")});
        }
        for (const DecodeNode& click : node.required("clicks").elements()) {
            events.clicks.push_back({click.get<double>("t"), QPointF(click.get<double>("x"), click.get<double>("y")),
                                     rectFrom(click.required("rect")), click.get<std::int64_t>("button"),
                                     click.get<bool>("isDown")});
        }
        for (const DecodeNode& key : node.required("keys").elements()) {
            events.keys.push_back({key.get<double>("t"), key.get<std::int64_t>("keyCode"),
                                   key.get<QString>("characters"), std::uint64_t(key.get<std::int64_t>("modifiers")),
                                   key.get<bool>("isDown")});
        }
        for (const DecodeNode& hold : node.required("zoomHolds").elements()) {
            const std::vector<DecodeNode> times = hold.elements();
            if (times.size() != 2) {
                throw DecodingError{hold.path(), QStringLiteral("expected two numbers")};
            }
            events.zoomHolds.emplace_back(times[0].as<double>(), times[1].as<double>());
        }
        for (const DecodeNode& field : node.required("secureFields").elements()) {
            events.secureFields.push_back(
                {field.get<double>("t"), rectFrom(field.required("frame")), rectFrom(field.required("rect"))});
        }
        return input;
    }
};

} // namespace

Result<void> TakeInputFile::save(const EventNormalizer::RawEvents& events, const QString& path)
{
    return AtomicFile::write(path, TakeInput{events}.toJSON().compact());
}

Result<QByteArray> TakeInputFile::readBytes(const QString& path)
{
    QFile file(path);
    if (!file.exists()) {
        return Error::make(Error::Code::notFound,
                           QStringLiteral("The take's input events %1 are missing.").arg(quotedForMessage(path)));
    }
    if (!file.open(QIODevice::ReadOnly)) {
        return Error::make(Error::Code::io,
                           QStringLiteral("The take's input events %1 cannot be read.").arg(quotedForMessage(path)),
                           file.errorString());
    }
    return file.readAll();
}

Result<EventNormalizer::RawEvents> TakeInputFile::load(const QString& path)
{
    Result<QByteArray> read = readBytes(path);
    if (!read) {
        return read.error();
    }
    const auto damaged = [&](const QString& detail) {
        return Error::make(Error::Code::decoding,
                           QStringLiteral("The take's input events %1 are damaged.").arg(quotedForMessage(path)),
                           detail);
    };
    const Result<JSONValue> parsed = JSONValue::parse(*read);
    if (!parsed) {
        return damaged(parsed.error().message);
    }
    Result<TakeInput> input = decodeDocument<TakeInput>(*parsed);
    if (!input) {
        return damaged(input.error().message);
    }
    return std::move(input->events);
}

} // namespace vorlen
