#include "Shell/Links/UpdateFeed.h"

#include "Base/JSONValue.h"

namespace vorlen {

namespace {

Error feedError(const QString& message, const QString& detail = {})
{
    return Error::make(Error::Code::decoding, message, detail);
}

} // namespace

Result<UpdateFeed> UpdateFeed::decode(const QByteArray& json)
{
    const Result<JSONValue> parsed = JSONValue::parse(json);
    if (!parsed) {
        return feedError(QStringLiteral("The update feed is not valid JSON."), parsed.error().message);
    }
    if (parsed->objectValue() == nullptr) {
        return feedError(QStringLiteral("The update feed is %1, not an object.").arg(parsed->kindPhrase()));
    }
    UpdateFeed feed;
    for (const auto& [key, target] : {std::pair{"version", &feed.version}, std::pair{"url", &feed.url}}) {
        const JSONValue* member = (*parsed)[key];
        if (member == nullptr) {
            return feedError(QStringLiteral("The update feed has no “%1”.").arg(QLatin1String(key)));
        }
        const std::optional<QString> text = member->stringValue();
        if (!text) {
            return feedError(QStringLiteral("The update feed's “%1” is %2, not a string.")
                                 .arg(QLatin1String(key), member->kindPhrase()));
        }
        *target = *text;
    }
    if (const JSONValue* notes = (*parsed)["notes"]; notes != nullptr && !notes->isNull()) {
        feed.notes = notes->stringValue();
        if (!feed.notes) {
            return feedError(QStringLiteral("The update feed's “notes” is %1, not a string.").arg(notes->kindPhrase()));
        }
    }
    return feed;
}

} // namespace vorlen
