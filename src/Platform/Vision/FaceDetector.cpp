/*
 * Finds faces with an OpenCV cascade on a grey copy of limited width and returns them as fractions
 * of the picture's size. The first call loads the classifier, and the outcome, good or bad, is
 * kept for the detector's life. Searches on one detector take turns, while making the grey copy
 * and converting the results run outside the lock.
 */
#include "Platform/Vision/FaceDetector.h"

#include <QFileInfo>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace vorlen {

// The classifier keeps scratch buffers between calls, so one detection at a time uses it.
struct CascadeFaceDetector::Cascade {
    // isLoaded and loadDetail are written only under this flag, so reading them after call_once
    // needs no lock.
    std::once_flag loadOnce;
    bool isLoaded = false;
    QString loadDetail;
    std::mutex detectMutex;
    cv::CascadeClassifier classifier;
};

namespace {

// Grey copy at most kDetectionWidth across (and as many rows as the aspect asks), taken from any QImage format.
cv::Mat detectionGrey(const QImage& picture)
{
    QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    // Borrows the pixels of `grey`, with its row stride because QImage pads rows to four bytes.
    // `grey` is gone on return, so the branch that does not resize has to clone.
    const cv::Mat full(grey.height(), grey.width(), CV_8UC1, grey.bits(), size_t(grey.bytesPerLine()));
    cv::Mat reduced;
    if (grey.width() > CascadeFaceDetector::kDetectionWidth) {
        const double scale = double(CascadeFaceDetector::kDetectionWidth) / grey.width();
        // At four times the allowed width, 3000 rows become 750. The floor of 1 keeps a very wide,
        // flat picture from rounding to zero rows.
        const int height = std::max(1, int(std::lround(grey.height() * scale)));
        cv::resize(full, reduced, cv::Size(CascadeFaceDetector::kDetectionWidth, height), 0, 0, cv::INTER_AREA);
    } else {
        reduced = full.clone();
    }
    cv::equalizeHist(reduced, reduced);
    return reduced;
}

} // namespace

QString CascadeFaceDetector::defaultCascadePath()
{
    return QStringLiteral("/usr/share/opencv4/haarcascades/haarcascade_frontalface_default.xml");
}

CascadeFaceDetector::CascadeFaceDetector(QString cascadePath)
    : cascadePath_(std::move(cascadePath)), cascade_(std::make_unique<Cascade>())
{
}

CascadeFaceDetector::~CascadeFaceDetector() = default;

std::shared_ptr<const CascadeFaceDetector> CascadeFaceDetector::shared()
{
    static const auto detector = std::make_shared<const CascadeFaceDetector>();
    return detector;
}

Result<std::vector<QRectF>> CascadeFaceDetector::faceRectangles(const QImage& picture) const
{
    Cascade& cascade = *cascade_;
    std::call_once(cascade.loadOnce, [&] {
        if (!QFileInfo(cascadePath_).isFile()) {
            cascade.loadDetail = QStringLiteral("no such file");
            return;
        }
        try {
            cascade.isLoaded = cascade.classifier.load(cascadePath_.toStdString());
        } catch (const cv::Exception& exception) {
            cascade.loadDetail = QString::fromStdString(exception.what());
        }
    });
    // Also reached when load() returns false without throwing; the detail is then empty. Tested
    // before the picture, so an unreadable model is reported even for a null picture.
    if (!cascade.isLoaded) {
        return Error::make(Error::Code::notFound,
                           QStringLiteral("The face model %1 could not be read.").arg(quotedForMessage(cascadePath_)),
                           cascade.loadDetail);
    }
    if (picture.isNull() || picture.width() < 1 || picture.height() < 1) {
        return Error::make(Error::Code::invalidArgument, QStringLiteral("There is no picture to find faces in."));
    }

    const cv::Mat grey = detectionGrey(picture);
    // Faces smaller than about a twentieth of the picture's width are too small to frame a bubble on.
    const int minimumSide = std::max(12, grey.cols / 20);
    std::vector<cv::Rect> found;
    try {
        const std::scoped_lock lock(cascade.detectMutex);
        cascade.classifier.detectMultiScale(grey, found, 1.1, 4, 0, cv::Size(minimumSide, minimumSide));
    } catch (const cv::Exception& exception) {
        return Error::make(Error::Code::generic, QStringLiteral("Face detection failed."),
                           QString::fromStdString(exception.what()));
    }

    std::vector<QRectF> faces;
    faces.reserve(found.size());
    const double width = grey.cols;
    const double height = grey.rows;
    for (const cv::Rect& face : found) {
        // The copy keeps the aspect, so the fractions hold for the original too. In a 200 by 100
        // copy, a face 40 square at (50, 25) gives 0.25, 0.25, 0.2 and 0.4.
        faces.emplace_back(face.x / width, face.y / height, face.width / width, face.height / height);
    }
    return faces;
}

} // namespace vorlen
