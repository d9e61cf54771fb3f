/*
 * Carries a tool's answer across a JSON connection, pictures included. AgentImage::png() encodes a
 * picture and shrinks it until it fits a byte budget; wire() packs the JSON and the Base64
 * pictures into one object, and fromWire() unpacks it. Reading is lenient: a bad picture entry is
 * dropped while the rest of the answer is kept.
 */
#include "Agent/Framework/ToolOutput.h"

#include <QBuffer>
#include <QImage>

#include <algorithm>
#include <cmath>

namespace vorlen {

namespace {

// An empty array means failure, which png() relies on to tell an encoding error from a file that
// is too large.
QByteArray encodePNG(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) {
        return {};
    }
    return bytes;
}

} // namespace

Result<AgentImage> AgentImage::png(const QImage& image, qsizetype maxBytes)
{
    if (image.isNull()) {
        return Error::make(Error::Code::invalidArgument, QStringLiteral("There is no picture to return."));
    }
    // Starts at full size, so a picture that already fits is returned unscaled after one encoding.
    QImage current = image;
    // Each round aims 10 % under the budget from the measured ratio; PNG size is nearly proportional to area.
    for (int round = 0; round < 24; ++round) {
        QByteArray bytes = encodePNG(current);
        if (bytes.isEmpty()) {
            return Error::make(Error::Code::encoding, QStringLiteral("The picture could not be encoded as PNG."));
        }
        if (bytes.size() <= maxBytes) {
            return AgentImage{std::move(bytes), QStringLiteral("image/png")};
        }
        // Nothing smaller can be tried, so the loop ends early with the same error as running out
        // of rounds.
        if (current.width() == 1 && current.height() == 1) {
            break;
        }
        // The square root turns a ratio of bytes, which follows area, into a ratio of sides. With
        // a 6 MiB budget and a 24 MiB file, sqrt(0.25) × 0.9 = 0.45, so about a fifth of the area
        // remains. The file is over budget here, so the factor stays below 0.9 and the picture
        // shrinks each round.
        const double scale = std::clamp(std::sqrt(double(maxBytes) / double(bytes.size())) * 0.9, 0.05, 0.95);
        // Rounding down could reach 0 for a thin picture, and an image without width or height is
        // null; one pixel is the least.
        const int width = std::max(1, int(std::floor(current.width() * scale)));
        const int height = std::max(1, int(std::floor(current.height() * scale)));
        // The new size comes from `current`, but the pixels are scaled from the original, so
        // repeated rounds do not add up their blur.
        current = image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return Error::make(Error::Code::encoding,
                       QStringLiteral("The picture does not fit in %1 bytes as PNG.").arg(maxBytes));
}

JSONValue ToolOutput::wire() const
{
    JSONValue::Array imageList;
    imageList.reserve(images.size());
    for (const AgentImage& image : images) {
        imageList.push_back(JSONValue::object({
            {QStringLiteral("data"), QString::fromLatin1(image.data.toBase64())},
            {QStringLiteral("mimeType"), image.mimeType},
        }));
    }
    return JSONValue::object({
        {QStringLiteral("json"), json},
        {QStringLiteral("images"), JSONValue(std::move(imageList))},
    });
}

ToolOutput ToolOutput::fromWire(const JSONValue& wire)
{
    ToolOutput output;
    if (const JSONValue* json = wire["json"]) {
        output.json = *json;
    }
    const JSONValue* imageList = wire["images"];
    // The JSON has been read by now and is returned even when the picture list is missing or not
    // an array.
    if (imageList == nullptr || imageList->arrayValue() == nullptr) {
        return output;
    }
    for (const JSONValue& entry : *imageList->arrayValue()) {
        const JSONValue::Object* members = entry.objectValue();
        if (members == nullptr || members->empty()) {
            continue;
        }
        const JSONValue* data = entry["data"];
        const std::optional<QString> text = data != nullptr ? data->stringValue() : std::nullopt;
        if (!text) {
            continue;
        }
        // Without the abort flag, Qt's decoder skips characters it does not know and would return
        // damaged picture bytes instead of an error.
        auto decoded = QByteArray::fromBase64Encoding(text->toLatin1(), QByteArray::Base64Encoding |
                                                                            QByteArray::AbortOnBase64DecodingErrors);
        // toLatin1 maps characters beyond Latin-1 to '?', which the decoder refuses as it should.
        if (!decoded) {
            continue;
        }
        const JSONValue* mimeType = entry["mimeType"];
        const std::optional<QString> type = mimeType != nullptr ? mimeType->stringValue() : std::nullopt;
        output.images.push_back(AgentImage{std::move(*decoded), type.value_or(QStringLiteral("image/png"))});
    }
    return output;
}

} // namespace vorlen
