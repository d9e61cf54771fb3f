/*
 * Works out where a mask lies at a given source second, moves and measures masks, and converts
 * them and the scan statistics to and from JSON. The constructor and fromJSON() both sort the
 * track, and rect() relies on that order to find the keys around a time; adjusted() changes
 * rectangles but not times, so the order survives it. rect() and bounds() build on unionRect(),
 * while title() and symbol() only supply what is displayed for a kind.
 */
#include "Core/Document/Redaction.h"

#include <algorithm>
#include <cmath>

namespace vorlen {

namespace {

// Source times within a microsecond of the span still count as inside it.
constexpr double kSpanTolerance = 0.000001;

// Rectangle union as the masks need it: sizes standardised first, and a rectangle of zero size still counts
// (QRectF::united would skip it).
QRectF unionRect(const QRectF& a, const QRectF& b)
{
    // Without this, a rectangle with left 0.5 and width -0.2 would report its left edge to the
    // right of its right edge, and the minimum and maximum below would miss part of it.
    // Normalised, it runs from 0.3 to 0.5.
    const QRectF first = a.normalized();
    const QRectF second = b.normalized();
    const double left = std::min(first.left(), second.left());
    const double top = std::min(first.top(), second.top());
    const double right = std::max(first.right(), second.right());
    const double bottom = std::max(first.bottom(), second.bottom());
    return QRectF(left, top, right - left, bottom - top);
}

double area(const QRectF& rect)
{
    return std::abs(rect.width() * rect.height());
}

void sortTrack(std::vector<RedactionKey>& track)
{
    // Being stable, the sort leaves an already ordered track exactly as it was, so saving and
    // reloading does not reorder keys with equal t and make the copy compare unequal.
    std::stable_sort(track.begin(), track.end(),
                     [](const RedactionKey& a, const RedactionKey& b) { return a.t < b.t; });
}

} // namespace

// toJSON() does not go through here, so the wording can change without altering stored documents.
QString title(SecretKind kind)
{
    switch (kind) {
    case SecretKind::apiKey:
        return QStringLiteral("API key / token");
    case SecretKind::jwt:
        return QStringLiteral("JWT");
    case SecretKind::privateKey:
        return QStringLiteral("Private key");
    case SecretKind::envValue:
        return QStringLiteral(".env secret");
    case SecretKind::email:
        return QStringLiteral("Email");
    case SecretKind::creditCard:
        return QStringLiteral("Card number");
    case SecretKind::iban:
        return QStringLiteral("IBAN");
    case SecretKind::phone:
        return QStringLiteral("Phone number");
    case SecretKind::highEntropy:
        return QStringLiteral("Random-looking string");
    case SecretKind::secureField:
        return QStringLiteral("Password field");
    case SecretKind::manual:
        return QStringLiteral("Manual mask");
    }
    // Reached only by a value that is none of the enumerators. The switch has no default, which
    // lets the compiler warn when a new kind is not handled.
    return QString();
}

QString symbol(SecretKind kind)
{
    switch (kind) {
    // These three kinds share a symbol, so it does not identify the kind by itself; title() does.
    case SecretKind::apiKey:
    case SecretKind::jwt:
    case SecretKind::privateKey:
        return QStringLiteral("key.fill");
    case SecretKind::envValue:
        return QStringLiteral("terminal.fill");
    case SecretKind::email:
        return QStringLiteral("envelope.fill");
    case SecretKind::creditCard:
        return QStringLiteral("creditcard.fill");
    case SecretKind::iban:
        return QStringLiteral("building.columns.fill");
    case SecretKind::phone:
        return QStringLiteral("phone.fill");
    case SecretKind::highEntropy:
        return QStringLiteral("number");
    case SecretKind::secureField:
        return QStringLiteral("lock.fill");
    case SecretKind::manual:
        return QStringLiteral("rectangle.dashed");
    }
    return QString();
}

JSONValue RedactionKey::toJSON() const
{
    return EncodeObject().set("t", t).set("rect", rect).done();
}

RedactionKey RedactionKey::fromJSON(const DecodeNode& node)
{
    RedactionKey key;
    key.t = node.get<double>("t");
    key.rect = node.get<CGRectCodable>("rect");
    return key;
}

Redaction::Redaction(SecretKind kind, QString preview, QString fingerprint, double sourceStart, double sourceEnd,
                     std::vector<RedactionKey> track)
    : kind(kind), preview(std::move(preview)), fingerprint(std::move(fingerprint)), sourceStart(sourceStart),
      sourceEnd(sourceEnd), track(std::move(track))
{
    // `this->` matters: the plain name means the parameter, which has already been moved from, and
    // sorting that would leave the member unsorted.
    sortTrack(this->track);
}

std::optional<QRectF> Redaction::rect(double time) const
{
    // NaN needs its own test because both comparisons are false for it and it would pass as inside
    // the span. With sourceEnd 4, a time of 4.0000005 still counts as inside and 4.00001 does not.
    if (!std::isfinite(time) || time < sourceStart - kSpanTolerance || time > sourceEnd + kSpanTolerance) {
        return std::nullopt;
    }
    if (track.empty()) {
        return std::nullopt;
    }
    // The first key's rectangle also holds from sourceStart up to that key, so the mask is there
    // even when the track begins later than the span.
    if (track.size() == 1 || time <= track.front().t) {
        return track.front().rect.rect();
    }
    if (time >= track.back().t) {
        return track.back().rect.rect();
    }
    // Finds the first key later than `time`; the one before it is at or before `time`. With keys
    // at 1, 2 and 3, a time of 1.5 joins the first two, and exactly 2 joins the second and third.
    for (std::size_t i = 1; i < track.size(); ++i) {
        if (track[i].t > time) {
            return unionRect(track[i - 1].rect.rect(), track[i].rect.rect());
        }
    }
    // Only reachable when the track was assigned out of order: cover the last position rather than nothing.
    return track.back().rect.rect();
}

Redaction Redaction::adjusted(QPointF offset, QSizeF growth) const
{
    constexpr double kSmallestSide = 0.005;
    // Works on a copy, so `offset` and `growth` are totals measured from this mask. Calling it
    // again on its own result would add them twice.
    Redaction moved = *this;
    for (RedactionKey& key : moved.track) {
        // The left and top edges follow `offset` alone, so growth extends the box to the right and
        // downwards. A width of 0.02 with growth -0.03 becomes 0.005 instead of turning negative.
        const QRectF from = key.rect.rect().normalized();
        const QRectF to(from.left() + offset.x(), from.top() + offset.y(),
                        std::max(from.width() + growth.width(), kSmallestSide),
                        std::max(from.height() + growth.height(), kSmallestSide));
        // A box from 0.9 with width 0.2 would reach 1.1; clipping leaves it 0.1 wide.
        key.rect = CGRectCodable(to.intersected(QRectF(0, 0, 1, 1)));
    }
    moved.userAdjusted = true;
    return moved;
}

std::optional<QRectF> Redaction::bounds() const
{
    if (track.empty()) {
        return std::nullopt;
    }
    // Starts from the first key and not from an empty rectangle: unionRect() counts empty ones
    // too, so that would stretch the result to the origin.
    QRectF all = track.front().rect.rect().normalized();
    for (const RedactionKey& key : track) {
        all = unionRect(all, key.rect.rect());
    }
    return all;
}

double Redaction::iou(const QRectF& a, const QRectF& b)
{
    const QRectF first = a.normalized();
    const QRectF second = b.normalized();
    const double left = std::max(first.left(), second.left());
    const double top = std::max(first.top(), second.top());
    const double right = std::min(first.right(), second.right());
    const double bottom = std::min(first.bottom(), second.bottom());
    const double width = right - left;
    const double height = bottom - top;
    // Written as negated comparisons so that a NaN size also gives 0. Past this point the overlap
    // is positive, and so is the divisor below.
    if (!(width > 0) || !(height > 0)) {
        return 0;
    }
    const double overlap = width * height;
    // The overlap is contained in both areas, so it is subtracted once. Two 2 by 2 squares shifted
    // by 1 along x overlap by 2, giving 2 / (4 + 4 - 2), or one third; identical rectangles give
    // 1.
    return overlap / (area(first) + area(second) - overlap);
}

JSONValue Redaction::toJSON() const
{
    return EncodeObject()
        .set("kind", kind)
        .set("preview", preview)
        .set("fingerprint", fingerprint)
        .setOptional("label", label)
        .set("status", status)
        .set("style", style)
        .set("confidence", confidence)
        .set("origin", origin)
        .set("sourceStart", sourceStart)
        .set("sourceEnd", sourceEnd)
        .set("track", track)
        .setOptional("userAdjusted", userAdjusted ? std::optional<bool>(true) : std::nullopt)
        .done();
}

Redaction Redaction::fromJSON(const DecodeNode& node)
{
    Redaction redaction;
    redaction.kind = node.get<SecretKind>("kind");
    redaction.preview = node.get<QString>("preview");
    redaction.fingerprint = node.get<QString>("fingerprint");
    redaction.label = node.getOptional<QString>("label");
    redaction.status = node.get<RedactionStatus>("status");
    redaction.style = node.get<RedactionStyle>("style");
    redaction.confidence = node.get<double>("confidence");
    redaction.origin = node.get<Origin>("origin");
    redaction.sourceStart = node.get<double>("sourceStart");
    redaction.sourceEnd = node.get<double>("sourceEnd");
    redaction.track = node.get<std::vector<RedactionKey>>("track");
    // rect() takes the front and back keys as the earliest and latest, so the order has to be
    // restored before the mask is used.
    sortTrack(redaction.track);
    // A missing key means false, matching toJSON(), which passes a value only when the flag is
    // true.
    redaction.userAdjusted = node.getOr("userAdjusted", false);
    return redaction;
}

SecretScanInfo::SecretScanInfo(QDateTime date, double interval, std::int64_t framesDecoded, std::int64_t framesRead,
                               std::int64_t findings, double seconds)
    : date(std::move(date)), interval(interval), framesDecoded(framesDecoded), framesRead(framesRead),
      findings(findings), seconds(seconds)
{
}

// Writes the same six keys that fromJSON() requires; leaving one out here would produce documents
// that it cannot read.
JSONValue SecretScanInfo::toJSON() const
{
    return EncodeObject()
        .set("date", date)
        .set("interval", interval)
        .set("framesDecoded", framesDecoded)
        .set("framesRead", framesRead)
        .set("findings", findings)
        .set("seconds", seconds)
        .done();
}

SecretScanInfo SecretScanInfo::fromJSON(const DecodeNode& node)
{
    SecretScanInfo info;
    info.date = node.get<QDateTime>("date");
    info.interval = node.get<double>("interval");
    info.framesDecoded = node.get<std::int64_t>("framesDecoded");
    info.framesRead = node.get<std::int64_t>("framesRead");
    info.findings = node.get<std::int64_t>("findings");
    info.seconds = node.get<double>("seconds");
    return info;
}

} // namespace vorlen
