/*
 * Builds the recording errors and turns them into a sentence to show and a project-wide Error; the
 * factories leave subject at its default, none.
 */
#include "Services/Recording/CaptureError.h"

namespace vorlen {

CaptureError CaptureError::writerFailed(QString detail, QString libraryDetail)
{
    return CaptureError{Kind::writerFailed, std::move(detail), std::move(libraryDetail)};
}

CaptureError CaptureError::permissionDenied(QString sentence)
{
    return CaptureError{Kind::permissionDenied, std::move(sentence), {}};
}

CaptureError CaptureError::targetUnavailable(QString sentence)
{
    return CaptureError{Kind::targetUnavailable, std::move(sentence), {}};
}

CaptureError CaptureError::noFrames()
{
    return CaptureError{Kind::noFrames, {}, {}};
}

// Only writerFailed gets a prefix: the text "disk full" reads "Could not write the recording: disk
// full".
QString CaptureError::errorDescription() const
{
    switch (kind) {
    case Kind::writerFailed:
        return QStringLiteral("Could not write the recording: ") + text;
    case Kind::permissionDenied:
    case Kind::targetUnavailable:
        return text;
    case Kind::noFrames:
        return QStringLiteral("No screen frames were captured.");
    }
    // Reached only when kind holds no named value; without a default label, compilers can warn
    // about a new kind not handled above.
    return text;
}

Error CaptureError::toError() const
{
    // The library's wording travels as a separate argument, so it stays out of the sentence.
    switch (kind) {
    case Kind::writerFailed:
        return Error::make(Error::Code::io, errorDescription(), detail);
    case Kind::permissionDenied:
        return Error::make(Error::Code::generic, errorDescription(), detail);
    case Kind::targetUnavailable:
    case Kind::noFrames:
        return Error::make(Error::Code::notFound, errorDescription(), detail);
    }
    return Error::make(Error::Code::generic, errorDescription(), detail);
}

} // namespace vorlen
