#include "Export/Handoff/NLEPlan.h"

#include <algorithm>
#include <cmath>

namespace vorlen {

namespace {

// Below this the file is too short to be worth a clip.
constexpr double kMusicShortestSeconds = 0.05;
// Timelines up to this long get no closing fade on their music.
constexpr double kMusicFadeFromSeconds = 1.5;
// A gain at or above this counts as no dip.
constexpr double kDuckAudibleFactor = 0.999;

} // namespace

std::vector<NLEMusicPiece> NLEPlan::musicPieces(const std::map<QUuid, double>& lengths) const
{
    const std::int64_t d = durationFrames;
    const std::int64_t fadeCap = double(d) / fps.value() > kMusicFadeFromSeconds ? fps.timebase() : 0;
    std::vector<NLEMusicPiece> pieces;
    const std::vector<ExtraAudioTrack>& tracks = project.audio.extraTracks;
    for (size_t index = 0; index < tracks.size(); ++index) {
        const ExtraAudioTrack& track = tracks[index];
        const auto length = lengths.find(track.mediaID);
        if (length == lengths.end() || !(length->second > kMusicShortestSeconds)) {
            continue;
        }
        // Music lengths round down: a piece never asks for more of the file than there is.
        const std::int64_t fileFrames =
            std::max<std::int64_t>(std::int64_t(std::floor(length->second * fps.value())), 1);
        std::int64_t s = frame(track.start);
        if (s < 0) {
            s = 0;
        }
        if (s >= d) {
            continue;
        }
        do {
            const std::int64_t n = std::min(d - s, fileFrames);
            NLEMusicPiece piece;
            piece.mediaID = track.mediaID;
            piece.track = std::int64_t(index);
            piece.start = s;
            piece.frames = n;
            piece.volume = track.volume;
            piece.fadeOutFrames = s + n < d ? 0 : std::min(n, fadeCap);
            pieces.push_back(piece);
            s += n;
        } while (s < d && track.loop);
    }
    return pieces;
}

std::vector<NLEGainPoint> NLEPlan::duckGain(std::int64_t start, std::int64_t frames) const
{
    if (!duck || frames < 1) {
        return {};
    }
    const double t0 = time(start).seconds();
    const double t1 = time(start + frames).seconds();
    std::vector<double> times{t0, t1};
    for (const double t : duck->breakpoints()) {
        if (t > t0 && t < t1) {
            times.push_back(t);
        }
    }
    std::stable_sort(times.begin(), times.end());
    std::vector<NLEGainPoint> points;
    bool dips = false;
    for (const double t : times) {
        const std::int64_t at = std::clamp<std::int64_t>(frame(t) - start, 0, frames);
        if (!points.empty() && points.back().frame == at) {
            continue;
        }
        const double factor = duck->factor(t);
        dips = dips || factor < kDuckAudibleFactor;
        points.push_back({at, factor});
    }
    return dips ? points : std::vector<NLEGainPoint>{};
}

} // namespace vorlen
