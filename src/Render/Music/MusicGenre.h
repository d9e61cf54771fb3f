#pragma once

#include "Base/Coding.h"

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// The generated-music catalogue: nine genres with three named tracks each, every track synthesised on the device
// from its genre and seed.
// Thread: pure values; any thread.
namespace vorlen {

enum class MusicGenre { lofi, ambient, instrumental, electronic, cinematic, corporate, piano, jazz, upbeat };

template <> struct RawValues<MusicGenre> {
    static constexpr std::array<std::pair<MusicGenre, const char*>, 9> table{{
        {MusicGenre::lofi, "lofi"},
        {MusicGenre::ambient, "ambient"},
        {MusicGenre::instrumental, "instrumental"},
        {MusicGenre::electronic, "electronic"},
        {MusicGenre::cinematic, "cinematic"},
        {MusicGenre::corporate, "corporate"},
        {MusicGenre::piano, "piano"},
        {MusicGenre::jazz, "jazz"},
        {MusicGenre::upbeat, "upbeat"},
    }};
};

// Every genre, in catalogue order.
inline constexpr std::array<MusicGenre, 9> kMusicGenres{
    MusicGenre::lofi,      MusicGenre::ambient, MusicGenre::instrumental, MusicGenre::electronic, MusicGenre::cinematic,
    MusicGenre::corporate, MusicGenre::piano,   MusicGenre::jazz,         MusicGenre::upbeat,
};

// One generated piece: its style, name, the seed of its random generator and its length in bars of four beats.
struct MusicTrack {
    MusicGenre genre = MusicGenre::lofi;
    QString name;
    std::uint64_t seed = 0;
    std::int64_t bars = 0;

    // "<genre raw value>-<seed>-<bars>", numbers in plain decimal: lofi-824854166284894959-48.
    QString id() const;
    // The musical length: bars × 4 beats at the genre's tempo, in seconds.
    double duration() const;

    bool operator==(const MusicTrack&) const = default;

    // {"genre", "name", "seed", "bars"}. The seed is written as decimal text, since a JSON number (a double) cannot
    // hold every 64-bit seed exactly; reading takes that text or an integral number up to 2^53.
    JSONValue toJSON() const;
    // Every key required; a genre that is no raw value fails.
    static MusicTrack fromJSON(const DecodeNode& node);
};

std::size_t qHash(const MusicTrack& track, std::size_t seed = 0) noexcept;

// The display title ("Lo-Fi", "Ambient", ...).
QString title(MusicGenre genre);
// The tempo in beats per minute.
double bpm(MusicGenre genre);
// The genre's three catalogue tracks in catalogue order: seeds the name's hashValueStable plus 0, 1 and 2, and
// lengths 48, 56 and 40 bars. Computed on each call.
std::vector<MusicTrack> tracks(MusicGenre genre);

} // namespace vorlen
