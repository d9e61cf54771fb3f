/*
 * Builds the scan's values that depend on the detector, namely the default kinds and a sighting's
 * fingerprint, and the errors, which differ in category and numbered code.
 */
#include "Services/Shield/SecretScanTypes.h"

#include "Platform/Text/GraphemeText.h"
#include "Services/Shield/SecretDetector.h"

namespace vorlen {

// Asking the detector keeps default options in step with its set; the other fields keep their
// in-class initialisers.
SecretScanOptions::SecretScanOptions() : kinds(SecretDetector::defaultKinds()) {}

// The fingerprint is computed from the argument as passed, before the body strips white space.
SecretSighting::SecretSighting(SecretKind kind, const QString& text, const QRectF& rect, double confidence,
                               std::optional<QString> label)
    : kind(kind), fingerprint(SecretDetector::fingerprint(text)), rect(rect), confidence(confidence),
      label(std::move(label))
{
    const GraphemeText characters(text);
    for (qsizetype i = 0; i < characters.size(); ++i) {
        // Only a character's first scalar is tested, so combining marks stay with their base or go
        // with a dropped space: "ab 12" becomes "ab12".
        if (!UnicodeChars::isWhiteSpace(characters.firstScalar(i))) {
            // The parameter hides the member of the same name, hence `this->`.
            this->text += characters.at(i);
        }
    }
}

namespace SecretShieldErrors {

Error noVideoTrack(const QString& fileName)
{
    return Error::make(Error::Code::media, QStringLiteral("%1 has no video track").arg(fileName),
                       QStringLiteral("Vorlen.SecretShield 1"));
}

Error readerRefused()
{
    return Error::make(Error::Code::media, QStringLiteral("The screen recording could not be read."),
                       QStringLiteral("Vorlen.SecretShield 2"));
}

Error readerFailed()
{
    return Error::make(Error::Code::media, QStringLiteral("Reading the screen recording failed."),
                       QStringLiteral("Vorlen.SecretShield 3"));
}

// Unlike the media errors above, this one is notFound: no recording exists to open.
Error noScreenRecording()
{
    return Error::make(Error::Code::notFound, QStringLiteral("This project has no screen recording to scan."),
                       QStringLiteral("Vorlen.SecretShield 10"));
}

} // namespace SecretShieldErrors

} // namespace vorlen
