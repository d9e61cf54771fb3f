#pragma once

#include "Base/Coding.h"

#include <QLatin1String>
#include <QString>
#include <QUuid>

#include <optional>

namespace vorlen {

// A moment or range of the timeline with a tag, a note and a colour. A marker tagged "Mistake" is a mistake flag
// whose range covers the seconds before the flag was set.
// Thread: a plain value.
struct Marker {
    static constexpr QLatin1String mistakeTag{"Mistake"};
    static constexpr QLatin1String mistakeColor{"#E5484D"};

    QUuid id = QUuid::createUuid();
    double time = 0;     // timeline seconds; a range's start
    double duration = 0; // seconds; 0 for a point
    std::optional<QString> tag;
    QString note;
    QString colorHex = QStringLiteral("#F5A524");

    Marker() = default;
    // A fresh id, empty note, colour "#F5A524". Callers making a mistake flag set the tag and colour themselves.
    Marker(double time, double duration, std::optional<QString> tag);

    // Exactly the tag "Mistake" (case-sensitive).
    bool isMistake() const;
    // time + duration: the moment a mistake flag was set.
    double flagTime() const { return time + duration; }

    bool operator==(const Marker&) const = default;

    JSONValue toJSON() const;
    // "tag" may be missing or null; every other key is required.
    static Marker fromJSON(const DecodeNode& node);
};

} // namespace vorlen
