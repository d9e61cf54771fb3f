#pragma once

#include "Base/Result.h"
#include "Render/Music/MusicGenre.h"
#include "Render/Music/SeededRNG.h"

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace vorlen {

// Music synthesised from formulas: the voices (drums, bass, pads, pianos, bells, plucked strings), the effects and
// the arrangement that turns a MusicTrack into a finished stereo piece. Everything is 48 kHz, 32-bit float, and
// deterministic: randomness comes only from SeededRNG generators seeded by the track or by a voice's key, so a
// track renders to the same samples every time.
// Thread: no shared state; any number of renders may run at once on different threads.
struct MusicGenerator {
    static constexpr int kSampleRate = 48000;
    // Longest track render() accepts: 256 bars is 16 minutes at the slowest tempo.
    static constexpr std::int64_t kMaxBars = 256;
    // Samples of ringing (4 s) that render() keeps past the end and folds back onto the start.
    static constexpr std::int64_t kTailSamples = 192000;

    // One voice placed in the piece: `samples` (borrowed; they must outlive the mixing) from sample `start`, at
    // `gain` and `pan` as Mix::add takes them.
    struct Placement {
        std::span<const float> samples;
        std::int64_t start = 0;
        float gain = 0;
        float pan = 0;
    };

    // The stereo buffer being built: two channels of equal length.
    struct Mix {
        std::vector<float> left;
        std::vector<float> right;

        // Adds the mono `samples` from index `start` (may be negative) at `gain`; `pan` from −1 (left) to +1
        // (right) lowers only the opposite channel (pan 0 gives both the full gain). Samples falling outside the
        // mix are dropped.
        void add(std::span<const float> samples, std::int64_t start, float gain, float pan);
        // Adds every placement as add() would, one after the other, with the mix cut into stretches that are
        // filled side by side on the cores: the samples come out as from the calls in order.
        void add(const std::vector<Placement>& placements);

        bool operator==(const Mix&) const = default;
    };

    // The notes and drum hits of one render, each synthesised once on first request and reused. Random voices
    // get a generator seeded from their key, so a voice sounds the same in every track. Drums cycle through three
    // renderings in call order. Spans stay valid for the cache's life.
    // Thread: one thread at a time; one per render.
    class VoiceCache {
    public:
        std::span<const float> kick();
        std::span<const float> boom();
        std::span<const float> snare(bool brush);
        std::span<const float> hat(bool open);
        std::span<const float> clap();
        std::span<const float> ride();
        // Pitched voices take a MIDI note number; durations and attacks in seconds, cutoffs in hertz.
        std::span<const float> bass(int note, double duration);
        std::span<const float> bell(int note, double duration);
        std::span<const float> sine(int note, double duration, double attack);
        std::span<const float> saw(int note, double duration, double cutoff);
        std::span<const float> pad(int note, double duration, double attack, double cutoff);
        std::span<const float> piano(int note);
        // A 3.2-second note cut to duration + 0.3 s, its last 2400 samples (at most) faded out.
        std::span<const float> ePiano(int note, double duration);
        std::span<const float> pluck(int note, double duration, double brightness);

        // Number of distinct renderings held.
        std::size_t size() const { return voices_.size(); }

        // From now until synthesisePlanned(), a voice not yet held is only noted, and its span is empty; drum
        // turns advance as usual. A planning pass over the arrangement thus learns every voice it needs.
        void beginPlanning();
        // Synthesises the noted voices across the cores and starts the drum turns afresh, so that the same calls
        // in the same order get the voices a render without planning would. Blocks until all are made.
        void synthesisePlanned();

    private:
        int take(const std::string& name);
        template <class Make> std::span<const float> voice(const std::string& key, Make make);

        bool planning_ = false;
        std::vector<std::pair<std::string, std::function<std::vector<float>()>>> planned_;
        std::unordered_map<std::string, std::vector<float>> voices_;
        std::unordered_map<std::string, int> turns_;
        std::unordered_map<std::string, std::vector<float>> ePianoCuts_;
    };

    struct Chord {
        int root = 0;           // MIDI note
        std::vector<int> tones; // MIDI notes, ascending, within 55…72
        bool operator==(const Chord&) const = default;
    };

    // 440 × 2^((note − 69) / 12) hertz.
    static double frequency(int note);

    // Voice generators: frequencies in hertz, durations and attacks in seconds, cutoffs in hertz. Negative or
    // non-finite durations give no samples.
    static std::vector<float> kick();
    static std::vector<float> boom();
    static std::vector<float> snare(SeededRNG& rng, bool brush);
    static std::vector<float> hat(bool open, SeededRNG& rng);
    static std::vector<float> clap(SeededRNG& rng);
    static std::vector<float> ride(SeededRNG& rng);
    static std::vector<float> bass(double frequency, double duration);
    static std::vector<float> bell(double frequency, double duration);
    static std::vector<float> sine(double frequency, double duration, double attack);
    static std::vector<float> saw(double frequency, double duration, double cutoff);
    static std::vector<float> pad(double frequency, double duration, double attack, double cutoff, SeededRNG& rng);
    static std::vector<float> piano(double frequency);
    static std::vector<float> ePiano(double frequency, double duration, SeededRNG& rng);
    static std::vector<float> pluck(double frequency, double duration, double brightness, SeededRNG& rng);

    // Effects, in place.
    static void reverb(Mix& mix, float wet);
    static void lowpass(Mix& mix, double cutoff);
    // Record noise and crackle from `rng` (two or three draws per sample), the same on both channels.
    static void vinyl(Mix& mix, SeededRNG& rng);
    // Scales to the RMS level `rms` through a tanh limiter that keeps every sample below 1/1.1; a silent mix
    // stays silent.
    static void normalize(Mix& mix, float rms);

    // Encodes the mix as a 48 kHz stereo AAC file (M4A, 256 kbit/s) at `path`. The file appears only once it is
    // complete; a failed write leaves nothing behind and keeps a file already at `path`. Fails with the reason the
    // file cannot be created or written (a missing folder, a read-only location). Slow: encodes the whole piece.
    [[nodiscard]] static Result<void> write(const Mix& mix, const QString& path);

    // Where the cached file of `track` lives: "<id>-v1.m4a" in the folder Vorlen/Music of the user's application
    // data, which it creates. Empty when the platform offers no such folder.
    static QString cachedURL(const MusicTrack& track);
    // The path of a playable file of `track`, rendered and written into the cache first unless a usable one is there
    // (an empty or unreadable file counts as missing). Concurrent callers may each render, but a usable file another
    // caller has put in place is never removed. Fails when the cache folder is missing or the file cannot be
    // written; no partial file is left. Blocks the calling thread for the whole render when the track is not cached.
    [[nodiscard]] static Result<QString> file(const MusicTrack& track);

    // Puts a playable file of `track` at `path` (replaced in one step; nothing is left there on failure): a copy
    // of the cached file from file(), so a track asked for before is only copied; without a cache folder, a fresh
    // render written there. Fails with the reason the cache or `path` cannot be written. Blocks like file().
    [[nodiscard]] static Result<void> writeTrack(const MusicTrack& track, const QString& path);

    // The finished, normalised piece: both channels round(bars × 4 × 60 / bpm × 48000) samples long, the ringing
    // of the last bars folded onto the start so the piece loops. Fails with invalidArgument when `bars` lies
    // outside 0…kMaxBars; 0 bars give an empty mix. Slow: seconds for a catalogue track.
    static Result<Mix> render(const MusicTrack& track);
    // The genre's chord of each position of the progression (four chords), drawn with two draws of `rng`.
    static std::vector<Chord> chords(MusicGenre genre, SeededRNG& rng);
    static std::array<int, 5> pentatonic(int root);
};

} // namespace vorlen
