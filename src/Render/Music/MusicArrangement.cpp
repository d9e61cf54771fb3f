#include "Render/Music/MusicGenerator.h"

#include <QString>

#include <algorithm>
#include <cmath>

namespace vorlen {

namespace {

using Chord = MusicGenerator::Chord;
using Mix = MusicGenerator::Mix;
using VoiceCache = MusicGenerator::VoiceCache;

struct Style {
    double swing;
    int chordBars;
    float reverbWet;
};

Style style(MusicGenre genre)
{
    switch (genre) {
    case MusicGenre::lofi:
        return {0.57, 1, 0.20f};
    case MusicGenre::ambient:
        return {0.5, 2, 0.45f};
    case MusicGenre::cinematic:
        return {0.5, 2, 0.38f};
    case MusicGenre::piano:
        return {0.5, 1, 0.28f};
    case MusicGenre::jazz:
        return {0.62, 1, 0.20f};
    case MusicGenre::instrumental:
    case MusicGenre::electronic:
    case MusicGenre::corporate:
    case MusicGenre::upbeat:
        break;
    }
    return {0.5, 1, 0.16f};
}

// (degree above the key, quality) of the four chords of a progression.
using Progression = std::array<std::pair<int, int>, 4>;

const std::array<Progression, 3>& progressions(MusicGenre genre)
{
    static const std::array<Progression, 3> lofi{{
        {{{5, 2}, {4, 3}, {2, 3}, {0, 2}}},
        {{{2, 3}, {7, 4}, {0, 2}, {0, 2}}},
        {{{9, 3}, {5, 2}, {0, 2}, {7, 4}}},
    }};
    static const std::array<Progression, 3> dark{{
        {{{0, 1}, {8, 0}, {3, 0}, {10, 0}}},
        {{{0, 1}, {5, 1}, {8, 0}, {7, 0}}},
        {{{0, 1}, {10, 0}, {8, 0}, {10, 0}}},
    }};
    static const std::array<Progression, 3> bright{{
        {{{0, 0}, {7, 0}, {9, 1}, {5, 0}}},
        {{{0, 0}, {5, 0}, {9, 1}, {7, 0}}},
        {{{9, 1}, {5, 0}, {0, 0}, {7, 0}}},
    }};
    static const std::array<Progression, 3> jazz{{
        {{{2, 3}, {7, 4}, {0, 2}, {9, 3}}},
        {{{0, 2}, {9, 3}, {2, 3}, {7, 4}}},
        {{{5, 2}, {4, 3}, {2, 3}, {7, 4}}},
    }};
    switch (genre) {
    case MusicGenre::lofi:
        return lofi;
    case MusicGenre::ambient:
    case MusicGenre::cinematic:
        return dark;
    case MusicGenre::jazz:
        return jazz;
    case MusicGenre::instrumental:
    case MusicGenre::electronic:
    case MusicGenre::corporate:
    case MusicGenre::piano:
    case MusicGenre::upbeat:
        break;
    }
    return bright;
}

std::vector<int> intervals(int quality)
{
    switch (quality) {
    case 1:
        return {0, 3, 7};
    case 2:
        return {0, 4, 7, 11};
    case 3:
        return {0, 3, 7, 10};
    case 4:
        return {0, 4, 7, 10};
    default:
        return {0, 4, 7};
    }
}

// Everything one bar's recipe needs: where the bar and its steps are, the voices, the mix and the track's generator.
class Bar {
public:
    Bar(std::vector<MusicGenerator::Placement>& placements, VoiceCache& voices, SeededRNG& rng, double beat,
        double swing)
        : placements_(placements), voices_(voices), rng_(rng), beat_(beat), swingDelay_((swing - 0.5) * beat)
    {
    }

    void start(std::int64_t index, const Chord& chord, bool firstOfChord)
    {
        barStart_ = beat_ * static_cast<double>(4 * index);
        busy_ = (index & 8) != 0;
        index_ = index;
        chord_ = &chord;
        firstOfChord_ = firstOfChord;
    }

    double T() const { return beat_; }
    double B() const { return barStart_; }
    bool busy() const { return busy_; }
    std::int64_t index() const { return index_; }
    bool firstOfChord() const { return firstOfChord_; }
    const Chord& chord() const { return *chord_; }
    int root() const { return chord_->root; }
    int tone(std::size_t i) const { return chord_->tones[i]; }
    const std::vector<int>& tones() const { return chord_->tones; }
    VoiceCache& voices() { return voices_; }

    // Seconds of sixteenth step s of the bar, every second eighth delayed by the swing.
    double step(int s) const
    {
        const int e = s / 2;
        return barStart_ + beat_ * e * 0.5 + (e % 2 == 1 ? swingDelay_ : 0.0) + beat_ * (s % 2) * 0.25;
    }
    double atBeat(double beat) const { return barStart_ + beat * beat_; }

    void place(std::span<const float> voice, double seconds, float gain, float pan)
    {
        if (!voice.empty()) {
            placements_.push_back(
                {voice, static_cast<std::int64_t>(std::round(seconds * MusicGenerator::kSampleRate)), gain, pan});
        }
    }

    double uniform() { return rng_.uniform(); }
    std::size_t choice(std::size_t count) { return static_cast<std::size_t>(rng_.choice(count)); }

private:
    std::vector<MusicGenerator::Placement>& placements_;
    VoiceCache& voices_;
    SeededRNG& rng_;
    double beat_;
    double swingDelay_;
    double barStart_ = 0;
    bool busy_ = false;
    std::int64_t index_ = 0;
    const Chord* chord_ = nullptr;
    bool firstOfChord_ = true;
};

void drumsLoFi(Bar& bar)
{
    VoiceCache& v = bar.voices();
    bar.place(v.kick(), bar.step(0), 0.42f, 0);
    if (bar.busy() || bar.uniform() < 0.5) {
        bar.place(v.kick(), bar.step(7), 0.42f, 0);
    }
    bar.place(v.kick(), bar.step(10), 0.42f, 0);
    bar.place(v.snare(false), bar.step(4), 0.2f, 0);
    bar.place(v.snare(false), bar.step(12), 0.2f, 0);
    for (int s = 0; s < 16; s += 2) {
        bar.place(v.hat(false), bar.step(s), (s / 2) % 2 == 1 ? 0.04f : 0.06f, 0.25f);
    }
}

void drumsLight(Bar& bar)
{
    VoiceCache& v = bar.voices();
    bar.place(v.kick(), bar.step(0), 0.32f, 0);
    bar.place(v.kick(), bar.step(8), 0.32f, 0);
    bar.place(v.snare(true), bar.step(4), 0.14f, 0);
    bar.place(v.snare(true), bar.step(12), 0.14f, 0);
    if (bar.busy()) {
        for (int s = 0; s < 16; ++s) {
            bar.place(v.hat(false), bar.step(s), 0.025f, -0.25f);
        }
    }
}

void lofiBar(Bar& bar, double chordLength)
{
    VoiceCache& v = bar.voices();
    const double T = bar.T();
    for (std::size_t i = 0; i < bar.tones().size(); ++i) {
        const auto position = static_cast<float>(i);
        bar.place(v.ePiano(bar.tone(i), 0.95 * chordLength), bar.B() + 0.012 * static_cast<double>(i), 0.13f,
                  -0.2f + 0.12f * position);
    }
    const int R = bar.root();
    bar.place(v.bass(R - 12, 1.8 * T), bar.B(), 0.32f, 0);
    const int fifth = bar.uniform() < 0.5 ? 7 : 0;
    bar.place(v.bass(R - 12 + fifth, 1.5 * T), bar.step(10), 0.26f, 0);
    drumsLoFi(bar);
    if (bar.busy() && bar.uniform() < 0.7) {
        for (int s = 0; s < 16; s += 4) {
            if (bar.uniform() < 0.45) {
                const int note = bar.tones()[bar.choice(bar.tones().size())] + 12;
                const std::span<const float> voice = v.pluck(note, 1.4 * T, 0.35);
                const int offset = bar.uniform() < 0.3 ? 2 : 0;
                bar.place(voice, bar.step(s + offset), 0.11f, 0.25f);
            }
        }
    }
}

void ambientBar(Bar& bar, double chordLength)
{
    VoiceCache& v = bar.voices();
    const int R = bar.root();
    if (bar.firstOfChord()) {
        for (std::size_t i = 0; i < bar.tones().size(); ++i) {
            bar.place(v.pad(bar.tone(i), 1.15 * chordLength, 1.6, 1400), bar.B(), 0.1f, i % 2 == 1 ? 0.35f : -0.35f);
        }
        bar.place(v.sine(R - 24, chordLength, 1.2), bar.B(), 0.18f, 0);
    }
    const double p = bar.busy() ? 0.2 : 0.1;
    const std::array<int, 5> scale = MusicGenerator::pentatonic(R);
    for (int k = 0; k < 8; ++k) {
        if (bar.uniform() < p) {
            const int note = scale[bar.choice(scale.size())] + 24;
            const std::span<const float> voice = v.bell(note, 3.5);
            const double u3 = bar.uniform();
            bar.place(voice, bar.step(2 * k), 0.06f, static_cast<float>((2 * u3 - 1) * 0.6));
        }
    }
}

void instrumentalBar(Bar& bar, double chordLength)
{
    VoiceCache& v = bar.voices();
    const double T = bar.T();
    std::vector<int> notes{bar.tone(0) + 12, bar.tone(1) + 12};
    notes.insert(notes.end(), bar.tones().begin(), bar.tones().end());
    for (int s = 0; s < 16; s += 2) {
        const auto index = static_cast<std::size_t>((s / 2 + bar.index()) % static_cast<std::int64_t>(notes.size()));
        bar.place(v.pluck(notes[index], 1.2 * T, 0.55), bar.step(s), 0.13f, s % 4 != 0 ? 0.2f : -0.2f);
    }
    for (const int tone : bar.tones()) {
        bar.place(v.pad(tone, chordLength, 0.5, 1800), bar.B(), 0.05f, 0);
    }
    bar.place(v.bass(bar.root() - 12, 1.9 * T), bar.B(), 0.3f, 0);
    bar.place(v.bass(bar.root() - 12, 1.9 * T), bar.B() + 2 * T, 0.26f, 0);
    drumsLight(bar);
}

void electronicBar(Bar& bar, double chordLength)
{
    VoiceCache& v = bar.voices();
    const double T = bar.T();
    for (int beat = 0; beat < 4; ++beat) {
        bar.place(v.kick(), bar.atBeat(beat), 0.55f, 0);
    }
    bar.place(v.clap(), bar.atBeat(1), 0.22f, 0);
    bar.place(v.clap(), bar.atBeat(3), 0.22f, 0);
    for (const double beat : {0.5, 1.5, 2.5, 3.5}) {
        bar.place(v.hat(true), bar.atBeat(beat), 0.1f, 0.2f);
    }
    for (int s = 0; s < 16; ++s) {
        if (s % 4 != 0) {
            bar.place(v.saw(bar.root() - 12, 0.25 * 0.9 * T, 700), bar.step(s), 0.16f, 0);
        }
    }
    for (const int tone : bar.tones()) {
        bar.place(v.pad(tone, chordLength, 0.05, 2400), bar.B(), 0.06f, 0);
    }
    if (bar.busy()) {
        std::vector<int> notes{bar.tone(0) + 12};
        notes.insert(notes.end(), bar.tones().begin(), bar.tones().end());
        for (int s = 0; s < 16; ++s) {
            const int note = notes[static_cast<std::size_t>(s) % notes.size()] + 12;
            bar.place(v.pluck(note, 0.5 * T, 0.8), bar.step(s), 0.06f, s % 2 == 1 ? 0.4f : -0.4f);
        }
    }
}

void cinematicBar(Bar& bar, double chordLength)
{
    VoiceCache& v = bar.voices();
    const int R = bar.root();
    if (bar.firstOfChord()) {
        for (std::size_t i = 0; i < bar.tones().size(); ++i) {
            bar.place(v.pad(bar.tone(i), 1.1 * chordLength, 2.0, 1100), bar.B(), 0.11f,
                      0.3f * static_cast<float>(i) - 0.3f);
        }
        bar.place(v.piano(R - 12), bar.B(), 0.3f, 0);
        bar.place(v.piano(R - 24), bar.B(), 0.22f, 0);
        if (bar.busy()) {
            bar.place(v.boom(), bar.B(), 0.45f, 0);
        }
    }
    if (bar.busy()) {
        for (int beat = 0; beat < 4; ++beat) {
            if (bar.uniform() < 0.5) {
                const int note = bar.tones()[bar.choice(bar.tones().size())] + 12;
                bar.place(v.piano(note), bar.atBeat(beat), 0.1f, 0.2f);
            }
        }
    }
}

void corporateBar(Bar& bar)
{
    VoiceCache& v = bar.voices();
    const double T = bar.T();
    std::vector<int> notes{bar.tone(1) + 12};
    notes.insert(notes.end(), bar.tones().begin(), bar.tones().end());
    for (int s = 0; s < 16; s += 2) {
        const int note = notes[static_cast<std::size_t>(s / 2) % notes.size()] + 12;
        bar.place(v.pluck(note, 0.6 * T, 0.9), bar.step(s), 0.1f, 0.15f);
    }
    bar.place(v.kick(), bar.atBeat(0), 0.42f, 0);
    bar.place(v.kick(), bar.atBeat(2), 0.42f, 0);
    bar.place(v.clap(), bar.atBeat(1), 0.18f, 0);
    bar.place(v.clap(), bar.atBeat(3), 0.18f, 0);
    for (int s = 0; s < 16; ++s) {
        bar.place(v.hat(false), bar.step(s), s % 2 == 1 ? 0.03f : 0.05f, -0.2f);
    }
    for (int s = 0; s < 16; s += 2) {
        bar.place(v.bass(bar.root() - 12, 0.45 * T), bar.step(s), 0.22f, 0);
    }
    if (bar.busy()) {
        for (const double beat : {0.0, 1.5, 3.0}) {
            for (const int tone : bar.tones()) {
                bar.place(v.piano(tone), bar.atBeat(beat), 0.05f, 0);
            }
        }
    }
}

void pianoBar(Bar& bar)
{
    VoiceCache& v = bar.voices();
    const double T = bar.T();
    const int R = bar.root();
    const std::array<int, 4> pattern{R - 12, R - 5, R, R - 5};
    for (int k = 0; k < 8; ++k) {
        bar.place(v.piano(pattern[static_cast<std::size_t>(k % 4)]), bar.step(2 * k), 0.16f, -0.15f);
    }
    const double p = bar.busy() ? 0.75 : 0.5;
    for (int j = 0; j < 4; ++j) {
        if (bar.uniform() < p) {
            std::vector<int> candidates;
            for (const int tone : bar.tones()) {
                candidates.push_back(tone + 12);
            }
            for (const int note : MusicGenerator::pentatonic(R)) {
                candidates.push_back(note + 12);
            }
            const std::span<const float> voice = v.piano(candidates[bar.choice(candidates.size())]);
            const double offset = bar.uniform() < 0.3 ? 0.5 * T : 0.0;
            bar.place(voice, bar.B() + j * T + offset, 0.15f, 0.15f);
        }
    }
}

void jazzBar(Bar& bar, double swing)
{
    VoiceCache& v = bar.voices();
    const double T = bar.T();
    const int R = bar.root();
    for (const double beat : {0.0, 1.62, 2.75}) {
        if (bar.uniform() < 0.8) {
            for (const int tone : bar.tones()) {
                bar.place(v.ePiano(tone, 0.9 * T), bar.atBeat(beat), 0.09f, 0.15f);
            }
        }
    }
    const int approach = bar.uniform() < 0.5 ? R + 1 : R - 1;
    const std::array<int, 4> walk{R, bar.tone(1), bar.tone(2), approach};
    for (std::size_t beat = 0; beat < walk.size(); ++beat) {
        bar.place(v.bass(walk[beat] - 12, 0.95 * T), bar.atBeat(static_cast<double>(beat)), 0.3f, 0);
    }
    for (int k = 0; k < 4; ++k) {
        bar.place(v.ride(), bar.atBeat(k), 0.07f, 0.3f);
        if (k % 2 == 1) {
            bar.place(v.ride(), bar.atBeat(k + swing), 0.05f, 0.3f);
        }
    }
    bar.place(v.snare(true), bar.atBeat(1), 0.1f, 0);
    bar.place(v.snare(true), bar.atBeat(3), 0.1f, 0);
    bar.place(v.kick(), bar.atBeat(0), 0.15f, 0);
}

void upbeatBar(Bar& bar)
{
    VoiceCache& v = bar.voices();
    const double T = bar.T();
    for (int beat = 0; beat < 4; ++beat) {
        bar.place(v.kick(), bar.atBeat(beat), 0.5f, 0);
    }
    bar.place(v.clap(), bar.atBeat(1), 0.24f, 0);
    bar.place(v.clap(), bar.atBeat(3), 0.24f, 0);
    for (int s = 0; s < 16; ++s) {
        const bool open = s % 4 == 2;
        bar.place(v.hat(open), bar.step(s), open ? 0.07f : 0.035f, 0.2f);
    }
    for (const int s : {2, 6, 10, 14}) {
        for (const int tone : bar.tones()) {
            bar.place(v.piano(tone), bar.step(s), 0.07f, 0);
        }
    }
    for (int s = 0; s < 16; s += 2) {
        const int note = bar.root() - 12 + (s % 4 == 2 ? 12 : 0);
        bar.place(v.bass(note, 0.45 * T), bar.step(s), 0.24f, 0);
    }
    if (bar.busy()) {
        const std::array<int, 6> steps{0, 3, 6, 8, 10, 14};
        for (std::size_t k = 0; k < steps.size(); ++k) {
            if (bar.uniform() < 0.85) {
                const int note = bar.tones()[k % bar.tones().size()] + 12;
                bar.place(v.pluck(note, 0.7 * T, 0.85), bar.step(steps[k]), 0.1f, -0.25f);
            }
        }
    }
}

} // namespace

std::array<int, 5> MusicGenerator::pentatonic(int root)
{
    return {root, root + 2, root + 4, root + 7, root + 9};
}

std::vector<MusicGenerator::Chord> MusicGenerator::chords(MusicGenre genre, SeededRNG& rng)
{
    static constexpr std::array<int, 6> kKeys{57, 60, 62, 55, 53, 58};
    const int key = kKeys[rng.choice(kKeys.size())];
    const Progression& progression = progressions(genre)[rng.choice(3)];
    std::vector<Chord> result;
    for (const auto& [degree, quality] : progression) {
        const int r = key + degree;
        Chord chord;
        for (const int interval : intervals(quality)) {
            int tone = r + interval;
            while (tone < 55) {
                tone += 12;
            }
            while (tone > 72) {
                tone -= 12;
            }
            chord.tones.push_back(tone);
        }
        std::sort(chord.tones.begin(), chord.tones.end());
        chord.root = r >= 61 ? r - 12 : r;
        result.push_back(std::move(chord));
    }
    return result;
}

Result<MusicGenerator::Mix> MusicGenerator::render(const MusicTrack& track)
{
    if (track.bars < 0 || track.bars > kMaxBars) {
        return Error::make(Error::Code::invalidArgument,
                           QStringLiteral("The music track \"%1\" must be between 0 and %2 bars long, not %3.")
                               .arg(track.name, QString::number(kMaxBars), QString::number(track.bars)));
    }
    const Style genreStyle = style(track.genre);
    const double T = 60 / bpm(track.genre);
    const double chordLength = 4 * T * genreStyle.chordBars;
    SeededRNG rng(track.seed);
    VoiceCache voices;

    const auto total = static_cast<std::size_t>(std::round(T * static_cast<double>(track.bars * 4) * kSampleRate));
    Mix mix;
    mix.left.assign(total + kTailSamples, 0.0f);
    mix.right.assign(total + kTailSamples, 0.0f);

    const std::vector<Chord> progression = chords(track.genre, rng);
    const auto arrange = [&](SeededRNG& barRNG, std::vector<Placement>& placements) {
        Bar bar(placements, voices, barRNG, T, genreStyle.swing);
        for (std::int64_t b = 0; b < track.bars; ++b) {
            const std::int64_t position = genreStyle.chordBars == 2 ? (b / 2) % 4 : b % 4;
            bar.start(b, progression[static_cast<std::size_t>(position)], genreStyle.chordBars == 1 || b % 2 == 0);
            switch (track.genre) {
            case MusicGenre::lofi:
                lofiBar(bar, chordLength);
                break;
            case MusicGenre::ambient:
                ambientBar(bar, chordLength);
                break;
            case MusicGenre::instrumental:
                instrumentalBar(bar, chordLength);
                break;
            case MusicGenre::electronic:
                electronicBar(bar, chordLength);
                break;
            case MusicGenre::cinematic:
                cinematicBar(bar, chordLength);
                break;
            case MusicGenre::corporate:
                corporateBar(bar);
                break;
            case MusicGenre::piano:
                pianoBar(bar);
                break;
            case MusicGenre::jazz:
                jazzBar(bar, genreStyle.swing);
                break;
            case MusicGenre::upbeat:
                upbeatBar(bar);
                break;
            }
        }
    };
    // A first pass learns which voices the piece needs, so they can be synthesised side by side; the second places
    // them, drawing from the track's generator exactly as a single pass would.
    std::vector<Placement> placements;
    voices.beginPlanning();
    SeededRNG planningRNG = rng;
    arrange(planningRNG, placements);
    voices.synthesisePlanned();
    placements.clear();
    arrange(rng, placements);
    mix.add(placements);

    reverb(mix, genreStyle.reverbWet);
    if (track.genre == MusicGenre::lofi) {
        lowpass(mix, 3600);
        vinyl(mix, rng);
    }
    for (std::size_t i = 0; i < static_cast<std::size_t>(kTailSamples); ++i) {
        mix.left[i] += mix.left[total + i];
        mix.right[i] += mix.right[total + i];
    }
    mix.left.resize(total);
    mix.right.resize(total);
    normalize(mix, 0.12f);
    return mix;
}

} // namespace vorlen
