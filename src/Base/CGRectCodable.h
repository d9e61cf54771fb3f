#pragma once

#include "Base/Coding.h"
#include "Base/JSONValue.h"

#include <QRectF>

namespace vorlen {

// The document's rectangle: origin and size as stored, in the unit and space of the field that holds it.
// Conversions to and from QRectF keep the four numbers exactly; negative sizes are not normalised.
// JSON: {"x", "y", "width", "height"}, all four required.
// Thread: a plain value.
struct CGRectCodable {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    CGRectCodable() = default;
    CGRectCodable(double x, double y, double width, double height) : x(x), y(y), width(width), height(height) {}
    explicit CGRectCodable(const QRectF& rect) : x(rect.x()), y(rect.y()), width(rect.width()), height(rect.height()) {}

    QRectF rect() const { return QRectF(x, y, width, height); }

    JSONValue toJSON() const;
    static CGRectCodable fromJSON(const DecodeNode& node);

    bool operator==(const CGRectCodable&) const = default;
};

} // namespace vorlen
