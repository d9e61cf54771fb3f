#pragma once

#include "Export/Handoff/NLEItem.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace vorlen {

// Writes the FCPXML 1.11 timeline of a hand-off: resources, the browser clips of an event and the project whose
// spine holds one primary element per plan segment with the segment's other items connected on lanes.
// Stateless.
class FCPXMLWriter {
public:
    FCPXMLWriter() = delete;

    // The whole document in UTF-8. Items without a referenced asset become gaps.
    static QByteArray document(const NLEPlan& plan, const NLEMedia& media, const std::vector<NLEItem>& items);

    // "100/3000s" for whole rates, "1001/30000s" for 29.97 and the like.
    static QString frameDuration(double rate);
    // "FFVideoFormat1080p30", "FFVideoFormat1080p2997", ... or "FFVideoFormatRateUndefined".
    static QString formatName(double width, double height, const NLERate& rate);
    // "r g b a" of a colour text read as the rendered titles read it (RenderArt::rgba): "#RRGGBB" or "#RRGGBBAA";
    // any other length is opaque white, never transparent.
    static QString rgba(const QString& hex);
    // 20·log10(x) with two decimals and "dB"; "-96dB" for silence.
    static QString decibels(double gain);
};

} // namespace vorlen
