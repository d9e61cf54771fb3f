/*
 * Gives the music catalogue its data and turns a MusicTrack into an id, a length, a hash and JSON.
 * Titles, tempos and track names sit in one constant table that the free functions look up by
 * genre, and duration() takes its tempo from there too. tracks() derives each seed from the
 * track's name, so renaming a track also changes its seed and its id.
 */
#include "Render/Music/MusicGenre.h"

#include "Render/Music/StableHash.h"

#include <QHashFunctions>

#include <charconv>
#include <cmath>

namespace vorlen {

namespace {

struct GenreInfo {
    const char* title;
    double bpm;
    std::array<const char*, 3> trackNames;
};

// The enumerator's value is the row index, unchecked: rows must stand in the order of MusicGenre,
// and a new genre needs its row at the same place.
const GenreInfo& genreInfo(MusicGenre genre)
{
    static const std::array<GenreInfo, 9> table{{
        {"Lo-Fi", 80, {"Late Night Notes", "Rainy Window", "Coffee Steam"}},
        {"Ambient", 64, {"Slow Horizon", "Glass Garden", "Drift"}},
        {"Instrumental", 92, {"Open Road", "Paper Boats", "Sunday Light"}},
        {"Electronic", 122, {"Night Drive", "Pulse", "Neon Grid"}},
        {"Cinematic", 70, {"First Light", "The Long Way", "Ascent"}},
        {"Corporate", 110, {"Forward", "Clean Slate", "Momentum"}},
        {"Piano", 76, {"Quiet Room", "Letters", "Morning"}},
        {"Jazz", 104, {"Blue Corner", "After Hours", "Soft Shoe"}},
        {"Upbeat", 124, {"Good Day", "Bright Side", "Jump Start"}},
    }};
    return table[static_cast<std::size_t>(genre)];
}

constexpr std::array<std::int64_t, 3> kCatalogueBars{48, 56, 40};
constexpr double kLargestExactSeed = 9007199254740992.0; // 2^53

// Text must be decimal digits from first to last: from_chars takes no sign or space for an
// unsigned value, reports overflow, and `rest` shows any trailing characters.
std::uint64_t decodeSeed(const DecodeNode& node)
{
    if (const auto text = node.value().stringValue()) {
        const QByteArray digits = text->toLatin1();
        std::uint64_t seed = 0;
        const char* end = digits.constData() + digits.size();
        const auto [rest, error] = std::from_chars(digits.constData(), end, seed);
        if (digits.isEmpty() || error != std::errc() || rest != end) {
            node.fail(QStringLiteral("expected an unsigned 64-bit integer"));
        }
        return seed;
    }
    const double number = Coder<double>::decode(node);
    // Written as a negated range test so that NaN, which fails every comparison, is refused too.
    // Beyond 2^53 neighbouring integers share one double.
    if (!(number >= 0 && number <= kLargestExactSeed) || std::trunc(number) != number) {
        node.fail(QStringLiteral("expected an unsigned integer of at most 2^53, or one as text"));
    }
    return static_cast<std::uint64_t>(number);
}

} // namespace

QString MusicTrack::id() const
{
    return QStringLiteral("%1-%2-%3").arg(rawValue(genre), QString::number(seed), QString::number(bars));
}

double MusicTrack::duration() const
{
    // 48 bars at 80 beats per minute: 48 × 4 × 60 / 80 = 144 seconds.
    return static_cast<double>(bars) * 4 * 60 / bpm(genre);
}

JSONValue MusicTrack::toJSON() const
{
    return EncodeObject()
        .set("genre", genre)
        .set("name", name)
        .set("seed", QString::number(seed))
        .set("bars", bars)
        .done();
}

MusicTrack MusicTrack::fromJSON(const DecodeNode& node)
{
    MusicTrack track;
    track.genre = node.get<MusicGenre>("genre");
    track.name = node.get<QString>("name");
    track.seed = decodeSeed(node.required("seed"));
    track.bars = node.get<std::int64_t>("bars");
    return track;
}

std::size_t qHash(const MusicTrack& track, std::size_t seed) noexcept
{
    // Covers the same four fields as operator==, so equal tracks hash alike.
    return qHashMulti(seed, static_cast<int>(track.genre), track.name, static_cast<quint64>(track.seed),
                      static_cast<qint64>(track.bars));
}

QString title(MusicGenre genre)
{
    return QString::fromUtf8(genreInfo(genre).title);
}

double bpm(MusicGenre genre)
{
    return genreInfo(genre).bpm;
}

std::vector<MusicTrack> tracks(MusicGenre genre)
{
    std::vector<MusicTrack> result;
    const GenreInfo& info = genreInfo(genre);
    for (std::size_t i = 0; i < info.trackNames.size(); ++i) {
        const char* name = info.trackNames[i];
        const auto seed = static_cast<std::uint64_t>(hashValueStable(name)) + i;
        result.push_back({genre, QString::fromUtf8(name), seed, kCatalogueBars[i]});
    }
    return result;
}

} // namespace vorlen
