#include "Core/Document/CaptionTrack.h"

namespace vorlen {

JSONValue CaptionWord::toJSON() const
{
    return EncodeObject().set("start", start).set("end", end).set("text", text).done();
}

CaptionWord CaptionWord::fromJSON(const DecodeNode& node)
{
    CaptionWord word;
    word.start = node.get<double>("start");
    word.end = node.get<double>("end");
    word.text = node.get<QString>("text");
    return word;
}

CaptionSegment::CaptionSegment(double start, double end, QString text, std::vector<CaptionWord> words)
    : start(start), end(end), text(std::move(text)), words(std::move(words))
{
}

JSONValue CaptionSegment::toJSON() const
{
    return EncodeObject()
        .set("id", id)
        .set("start", start)
        .set("end", end)
        .set("text", text)
        .set("words", words)
        .done();
}

CaptionSegment CaptionSegment::fromJSON(const DecodeNode& node)
{
    CaptionSegment segment;
    segment.id = node.get<QUuid>("id");
    segment.start = node.get<double>("start");
    segment.end = node.get<double>("end");
    segment.text = node.get<QString>("text");
    segment.words = node.get<std::vector<CaptionWord>>("words");
    return segment;
}

JSONValue CaptionTrack::toJSON() const
{
    return EncodeObject()
        .set("segments", segments)
        .set("language", language)
        .set("show", show)
        .set("position", position)
        .set("fontSize", fontSize)
        .set("textHex", textHex)
        .set("highlightHex", highlightHex)
        .set("style", style)
        .set("maxWordsPerLine", maxWordsPerLine)
        .done();
}

CaptionTrack CaptionTrack::fromJSON(const DecodeNode& node)
{
    CaptionTrack track;
    track.segments = node.get<std::vector<CaptionSegment>>("segments");
    track.language = node.get<QString>("language");
    track.show = node.get<bool>("show");
    track.position = node.get<VerticalPosition>("position");
    track.fontSize = node.get<double>("fontSize");
    track.textHex = node.get<QString>("textHex");
    track.highlightHex = node.get<QString>("highlightHex");
    track.style = node.get<CaptionStyle>("style");
    track.maxWordsPerLine = node.get<std::int64_t>("maxWordsPerLine");
    return track;
}

} // namespace vorlen
