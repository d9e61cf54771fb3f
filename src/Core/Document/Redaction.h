#pragma once

#include "Base/CGRectCodable.h"
#include "Base/Coding.h"

#include <QDateTime>
#include <QRectF>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace vorlen {

// What a mask hides.
enum class SecretKind {
    apiKey,
    jwt,
    privateKey,
    envValue,
    email,
    creditCard,
    iban,
    phone,
    highEntropy,
    secureField,
    manual,
};

template <> struct RawValues<SecretKind> {
    static constexpr std::array<std::pair<SecretKind, const char*>, 11> table{{
        {SecretKind::apiKey, "apiKey"},
        {SecretKind::jwt, "jwt"},
        {SecretKind::privateKey, "privateKey"},
        {SecretKind::envValue, "envValue"},
        {SecretKind::email, "email"},
        {SecretKind::creditCard, "creditCard"},
        {SecretKind::iban, "iban"},
        {SecretKind::phone, "phone"},
        {SecretKind::highEntropy, "highEntropy"},
        {SecretKind::secureField, "secureField"},
        {SecretKind::manual, "manual"},
    }};
};

// The user-facing name ("API key / token", ...).
QString title(SecretKind kind);
// The name of the symbol shown beside it ("key.fill", ...).
QString symbol(SecretKind kind);

// Review state; a rejected mask is not painted.
enum class RedactionStatus { pending, accepted, rejected };

template <> struct RawValues<RedactionStatus> {
    static constexpr std::array<std::pair<RedactionStatus, const char*>, 3> table{{
        {RedactionStatus::pending, "pending"},
        {RedactionStatus::accepted, "accepted"},
        {RedactionStatus::rejected, "rejected"},
    }};
};

// How the masked area is hidden.
enum class RedactionStyle { blur, pixelate, solid };

template <> struct RawValues<RedactionStyle> {
    static constexpr std::array<std::pair<RedactionStyle, const char*>, 3> table{{
        {RedactionStyle::blur, "blur"},
        {RedactionStyle::pixelate, "pixelate"},
        {RedactionStyle::solid, "solid"},
    }};
};

// One keyframe of a mask: its rectangle at a source time.
struct RedactionKey {
    double t = 0;       // source seconds
    CGRectCodable rect; // fractions of the source frame, origin top left, y down

    bool operator==(const RedactionKey&) const = default;

    JSONValue toJSON() const;
    // Both keys are required.
    static RedactionKey fromJSON(const DecodeNode& node);
};

// One mask of the secret shield, anchored in recording (source) time so that timeline edits never move it off the
// pixels it hides. Carried by an overlay (Overlay::redaction).
// Thread: a plain value.
struct Redaction {
    enum class Origin { scan, manual, recording };

    SecretKind kind = SecretKind::manual;
    QString preview;     // display text of the finding
    QString fingerprint; // identity of the finding across scans
    std::optional<QString> label;
    RedactionStatus status = RedactionStatus::pending;
    RedactionStyle style = RedactionStyle::blur;
    double confidence = 1.0; // 0 to 1
    Origin origin = Origin::scan;
    double sourceStart = 0; // first source second in which the mask is active
    double sourceEnd = 0;   // last source second in which the mask is active
    // Ascending by t; keys with equal t keep their order.
    std::vector<RedactionKey> track;
    // The user moved or resized the mask's box: a later scan keeps this track. Stored only when set.
    bool userAdjusted = false;

    Redaction() = default;
    // Pending, blurred, confidence 1, found by a scan, no label; the track is sorted stably by t.
    Redaction(SecretKind kind, QString preview, QString fingerprint, double sourceStart, double sourceEnd,
              std::vector<RedactionKey> track);

    // True unless rejected: pending and accepted masks are both painted.
    bool isMasking() const { return status != RedactionStatus::rejected; }
    // The normalised rectangle the mask covers at source second `time`: nothing outside [sourceStart, sourceEnd]
    // (with a tolerance of a microsecond), for an empty track or a non-finite time; the first or last key's
    // rectangle before the first or after the last key; between two keys the union of both rectangles, so the
    // mask covers every position the secret may pass through.
    std::optional<QRectF> rect(double time) const;
    // A copy whose every key rectangle is moved by `offset` and grown by `growth` (fractions of the recording
    // frame; each side stays at least 0.005), then clipped to the frame, marked userAdjusted. `this` is the
    // mask as it was when the user's drag began.
    Redaction adjusted(QPointF offset, QSizeF growth) const;
    // The union of all key rectangles; nothing for an empty track.
    std::optional<QRectF> bounds() const;
    // Intersection over union of two rectangles (sizes standardised); 0 when they do not overlap with a positive
    // area.
    static double iou(const QRectF& a, const QRectF& b);

    bool operator==(const Redaction&) const = default;

    JSONValue toJSON() const;
    // "label" may be missing or null; every other key is required. The track is sorted stably by t, so a
    // hand-edited file cannot put a mask in the wrong place.
    static Redaction fromJSON(const DecodeNode& node);
};

template <> struct RawValues<Redaction::Origin> {
    static constexpr std::array<std::pair<Redaction::Origin, const char*>, 3> table{{
        {Redaction::Origin::scan, "scan"},
        {Redaction::Origin::manual, "manual"},
        {Redaction::Origin::recording, "recording"},
    }};
};

// Statistics of the last completed secret scan (Project::secretScan).
// Thread: a plain value.
struct SecretScanInfo {
    QDateTime date;      // when the result was applied
    double interval = 0; // sampling interval, source seconds
    std::int64_t framesDecoded = 0;
    std::int64_t framesRead = 0; // frames text recognition ran on
    std::int64_t findings = 0;
    double seconds = 0; // how long the scan took

    SecretScanInfo() = default;
    SecretScanInfo(QDateTime date, double interval, std::int64_t framesDecoded, std::int64_t framesRead,
                   std::int64_t findings, double seconds);

    bool operator==(const SecretScanInfo&) const = default;

    JSONValue toJSON() const;
    // Every key is required; the counts must be integers.
    static SecretScanInfo fromJSON(const DecodeNode& node);
};

} // namespace vorlen
