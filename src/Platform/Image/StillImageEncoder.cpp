/*
 * Encodes a picture into file bytes in memory, using Qt's image writer for PNG and JPEG and
 * libheif for HEIC. encode() chooses the path and flattens pictures bound for JPEG or HEIC onto
 * white first. The HEIC path copies the pixels into a libheif image, encodes that into a context
 * and writes the context out through a callback. Failures on either path carry the library's own
 * message.
 */
#include "Platform/Image/StillImageEncoder.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>

#include <libheif/heif.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

namespace vorlen {

namespace {

// Each kind of libheif object has its own release function; with these deleters, unique_ptr frees
// whatever exists at each early return of encodeHeic().
struct HeifContextDeleter {
    void operator()(heif_context* context) const noexcept { heif_context_free(context); }
};
struct HeifEncoderDeleter {
    void operator()(heif_encoder* encoder) const noexcept { heif_encoder_release(encoder); }
};
struct HeifImageDeleter {
    void operator()(heif_image* image) const noexcept { heif_image_release(image); }
};
struct HeifHandleDeleter {
    void operator()(heif_image_handle* handle) const noexcept { heif_image_handle_release(handle); }
};

Error encodingError(const char* format, const QString& why)
{
    return Error::make(Error::Code::encoding, QStringLiteral("cannot create %1 file").arg(QLatin1String(format)), why);
}

// libheif may deliver the file in several pieces, so each call appends. `userdata` is the
// QByteArray given to heif_context_write(), and the bytes are copied before the call returns.
heif_error appendToBuffer(heif_context*, const void* data, size_t size, void* userdata)
{
    static_cast<QByteArray*>(userdata)->append(static_cast<const char*>(data), qsizetype(size));
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

Result<QByteArray> encodeHeic(const QImage& image, double quality)
{
    static std::once_flag initialised;
    // Threads that encode for the first time at once share one initialisation; the others wait
    // until it has finished.
    std::call_once(initialised, [] { heif_init(nullptr); });
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    std::unique_ptr<heif_context, HeifContextDeleter> context(heif_context_alloc());
    heif_encoder* rawEncoder = nullptr;
    if (heif_error error = heif_context_get_encoder_for_format(context.get(), heif_compression_HEVC, &rawEncoder);
        error.code != heif_error_Ok) {
        // The message is copied into a QString while the context still exists, as the return value
        // is built before the locals are destroyed.
        return encodingError("heic", QString::fromUtf8(error.message));
    }
    // Owners are declared after the context and so are released before it.
    std::unique_ptr<heif_encoder, HeifEncoderDeleter> encoder(rawEncoder);
    // libheif takes 0…100, so 0.92 becomes 92.
    heif_encoder_set_lossy_quality(encoder.get(), int(std::lround(quality * 100)));
    heif_image* rawImage = nullptr;
    if (heif_error error =
            heif_image_create(rgb.width(), rgb.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &rawImage);
        error.code != heif_error_Ok) {
        return encodingError("heic", QString::fromUtf8(error.message));
    }
    std::unique_ptr<heif_image, HeifImageDeleter> picture(rawImage);
    if (heif_error error = heif_image_add_plane(picture.get(), heif_channel_interleaved, rgb.width(), rgb.height(), 8);
        error.code != heif_error_Ok) {
        return encodingError("heic", QString::fromUtf8(error.message));
    }
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(picture.get(), heif_channel_interleaved, &stride);
    for (int y = 0; y < rgb.height(); ++y) {
        // Copied row by row because the strides may differ: QImage pads rows to 4 bytes, so 5
        // pixels take 15 bytes in a 16-byte row, while libheif picks its own stride. The ptrdiff_t
        // cast keeps the offset from overflowing int.
        std::memcpy(plane + std::ptrdiff_t(y) * stride, rgb.constScanLine(y), std::size_t(rgb.width()) * 3);
    }
    heif_image_handle* rawHandle = nullptr;
    if (heif_error error = heif_context_encode_image(context.get(), picture.get(), encoder.get(), nullptr, &rawHandle);
        error.code != heif_error_Ok) {
        return encodingError("heic", QString::fromUtf8(error.message));
    }
    // Held only to be released; the write below takes the encoded picture from the context.
    std::unique_ptr<heif_image_handle, HeifHandleDeleter> handle(rawHandle);
    QByteArray bytes;
    heif_writer writer{};
    writer.writer_api_version = 1;
    writer.write = appendToBuffer;
    if (heif_error error = heif_context_write(context.get(), &writer, &bytes); error.code != heif_error_Ok) {
        return encodingError("heic", QString::fromUtf8(error.message));
    }
    return bytes;
}

} // namespace

QImage StillImageEncoder::flatten(const QImage& image)
{
    if (!image.hasAlphaChannel()) {
        return image;
    }
    // Painting transfers pixels only, so the density is copied by hand.
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.setDotsPerMeterX(image.dotsPerMeterX());
    flat.setDotsPerMeterY(image.dotsPerMeterY());
    // A new QImage has uninitialised pixels, and the blend below needs the white beneath it.
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    painter.end();
    return flat;
}

Result<QByteArray> StillImageEncoder::encode(const QImage& image, Format format, double scale, double quality)
{
    const char* name = format == Format::png ? "png" : format == Format::jpeg ? "jpg" : "heic";
    if (image.isNull()) {
        return encodingError(name, QStringLiteral("the picture is empty"));
    }
    // HEIC leaves before the density is set, so `scale` has no effect on it.
    if (format == Format::heic) {
        return encodeHeic(flatten(image), quality);
    }
    QImage picture = format == Format::png ? image : flatten(image);
    // 72 dots per inch at scale 2 is 144 ÷ 0.0254, rounded to 5669 dots per metre.
    const int dotsPerMeter = int(std::lround(scale * 72 / 0.0254));
    // Setting the density detaches `picture` from the shared pixels, so the caller's image keeps
    // its own density.
    picture.setDotsPerMeterX(dotsPerMeter);
    picture.setDotsPerMeterY(dotsPerMeter);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format == Format::png ? "png" : "jpeg");
    if (format == Format::jpeg) {
        writer.setQuality(int(std::lround(quality * 100)));
    } else {
        // Qt maps PNG quality 80 to zlib level 1: screen pictures are mostly flat colour, so light compression is
        // nearly as small and several times faster than the default.
        writer.setQuality(80);
    }
    if (!writer.write(picture)) {
        return encodingError(name, writer.errorString());
    }
    return bytes;
}

} // namespace vorlen
