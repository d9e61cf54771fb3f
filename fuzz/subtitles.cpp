// SubRip and WebVTT reading: any text gives caption lines with finite times, whose plain text can be written.
#include "FuzzSupport.h"
#include "Services/Captions/SubtitleFiles.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace vorlen;
    const QString text = QString::fromUtf8(fuzz::bytesOf(data, size));
    const std::vector<CaptionSegment> segments = SubtitleFiles::parse(text);
    for (const CaptionSegment& segment : segments) {
        fuzz::require(std::isfinite(segment.start) && std::isfinite(segment.end));
        for (const CaptionWord& word : segment.words) {
            fuzz::require(std::isfinite(word.start) && std::isfinite(word.end));
        }
    }
    (void)SubtitleFiles::plainText(segments);
    if (const auto seconds = SubtitleFiles::parseStamp(text)) {
        fuzz::require(std::isfinite(*seconds));
        (void)SubtitleFiles::stamp(*seconds, QLatin1Char(','));
    }
    return 0;
}
