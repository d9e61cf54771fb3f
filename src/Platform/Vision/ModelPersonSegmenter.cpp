#include "Platform/Vision/ModelPersonSegmenter.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

#ifndef VORLEN_SEGMENTATION_MODEL_INSTALLED
#define VORLEN_SEGMENTATION_MODEL_INSTALLED ""
#endif
#ifndef VORLEN_SEGMENTATION_MODEL_CACHE
#define VORLEN_SEGMENTATION_MODEL_CACHE ""
#endif
#ifndef VORLEN_SEGMENTATION_MODEL_SHA256
#define VORLEN_SEGMENTATION_MODEL_SHA256 ""
#endif

namespace vorlen {

namespace {

// Bilinear sample of `picture` (ARGB32 or premultiplied, opaque camera frames) into the network's RGB input, 0…1,
// with pixel centres mapped onto pixel centres.
void sampleInto(const QImage& picture, float* input, int width, int height)
{
    const double scaleX = static_cast<double>(picture.width()) / width;
    const double scaleY = static_cast<double>(picture.height()) / height;
    const int lastX = picture.width() - 1;
    const int lastY = picture.height() - 1;
    constexpr float kUnit = 1.0f / 255.0f;
    for (int y = 0; y < height; ++y) {
        const double sy = std::clamp((y + 0.5) * scaleY - 0.5, 0.0, static_cast<double>(lastY));
        const int y0 = static_cast<int>(sy);
        const int y1 = std::min(y0 + 1, lastY);
        const float fy = static_cast<float>(sy - y0);
        const auto* top = reinterpret_cast<const QRgb*>(picture.constScanLine(y0));
        const auto* bottom = reinterpret_cast<const QRgb*>(picture.constScanLine(y1));
        float* out = input + static_cast<std::size_t>(y) * width * 3;
        for (int x = 0; x < width; ++x) {
            const double sx = std::clamp((x + 0.5) * scaleX - 0.5, 0.0, static_cast<double>(lastX));
            const int x0 = static_cast<int>(sx);
            const int x1 = std::min(x0 + 1, lastX);
            const float fx = static_cast<float>(sx - x0);
            const float w00 = (1 - fy) * (1 - fx);
            const float w01 = (1 - fy) * fx;
            const float w10 = fy * (1 - fx);
            const float w11 = fy * fx;
            const QRgb a = top[x0];
            const QRgb b = top[x1];
            const QRgb c = bottom[x0];
            const QRgb d = bottom[x1];
            out[3 * x] = (qRed(a) * w00 + qRed(b) * w01 + qRed(c) * w10 + qRed(d) * w11) * kUnit;
            out[3 * x + 1] = (qGreen(a) * w00 + qGreen(b) * w01 + qGreen(c) * w10 + qGreen(d) * w11) * kUnit;
            out[3 * x + 2] = (qBlue(a) * w00 + qBlue(b) * w01 + qBlue(c) * w10 + qBlue(d) * w11) * kUnit;
        }
    }
}

} // namespace

ModelPersonSegmenter::ModelPersonSegmenter(SegmentationNetwork network) : network_(std::move(network)) {}

Result<std::shared_ptr<ModelPersonSegmenter>> ModelPersonSegmenter::open(const QString& path,
                                                                         const QString& expectedSha256)
{
    QFile file(path);
    if (!file.exists()) {
        return Error::make(Error::Code::notFound,
                           QStringLiteral("The person segmentation model %1 is not installed; run scripts/setup and "
                                          "build again, or reinstall.")
                               .arg(quotedForMessage(path)));
    }
    // A few hundred kilobytes are expected; anything near this is not the model.
    constexpr qint64 kLargestModel = 64 * 1024 * 1024;
    if (file.size() > kLargestModel || !file.open(QIODevice::ReadOnly)) {
        return Error::make(Error::Code::io,
                           QStringLiteral("Cannot read the person segmentation model %1.").arg(quotedForMessage(path)),
                           file.errorString());
    }
    QByteArray bytes = file.readAll();
    if (!expectedSha256.isEmpty()) {
        const QString actual = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
        if (actual != expectedSha256) {
            return Error::make(Error::Code::decoding,
                               QStringLiteral("The person segmentation model %1 is not the expected file (SHA-256 "
                                              "%2); run scripts/setup to fetch it again.")
                                   .arg(quotedForMessage(path), actual));
        }
    }
    Result<TfliteModel> model = TfliteModel::read(std::move(bytes), path);
    if (!model) {
        return model.error();
    }
    Result<SegmentationNetwork> network = SegmentationNetwork::build(*model, path);
    if (!network) {
        return network.error();
    }
    return std::make_shared<ModelPersonSegmenter>(std::move(*network));
}

Result<QImage> ModelPersonSegmenter::personMask(const QImage& picture, SegmentationQuality quality) const
{
    Q_UNUSED(quality);
    if (picture.isNull()) {
        return Error::make(Error::Code::invalidArgument, QStringLiteral("There is no camera picture to segment."));
    }
    const QImage pixels = picture.format() == QImage::Format_ARGB32 ||
                                  picture.format() == QImage::Format_ARGB32_Premultiplied ||
                                  picture.format() == QImage::Format_RGB32
                              ? picture
                              : picture.convertToFormat(QImage::Format_RGB32);
    std::scoped_lock lock(mutex_);
    const int width = network_.inputWidth();
    const int height = network_.inputHeight();
    sampleInto(pixels, network_.input(), width, height);
    const float* probabilities = network_.run();
    QImage mask(width, height, QImage::Format_Grayscale8);
    if (mask.isNull()) {
        return Error::make(Error::Code::generic, QStringLiteral("Out of memory for a person mask."));
    }
    for (int y = 0; y < height; ++y) {
        uchar* line = mask.scanLine(y);
        const float* row = probabilities + static_cast<std::size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            line[x] = static_cast<uchar>(std::lround(std::clamp(row[x], 0.0f, 1.0f) * 255.0f));
        }
    }
    return mask;
}

int ModelPersonSegmenter::inputWidth() const
{
    return network_.inputWidth();
}

int ModelPersonSegmenter::inputHeight() const
{
    return network_.inputHeight();
}

QStringList ModelPersonSegmenter::modelSearchPaths()
{
    QStringList paths;
    if (const QString chosen = qEnvironmentVariable("VORLEN_SEGMENTATION_MODEL"); !chosen.isEmpty()) {
        paths.append(chosen);
    }
    for (const char* path : {VORLEN_SEGMENTATION_MODEL_INSTALLED, VORLEN_SEGMENTATION_MODEL_CACHE}) {
        if (*path != '\0') {
            paths.append(QString::fromUtf8(path));
        }
    }
    return paths;
}

QString ModelPersonSegmenter::expectedModelSha256()
{
    return QStringLiteral(VORLEN_SEGMENTATION_MODEL_SHA256);
}

} // namespace vorlen
