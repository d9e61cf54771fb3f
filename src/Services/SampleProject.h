#pragma once

#include "Base/Result.h"
#include "Core/Bundle/RecordedEvents.h"
#include "Core/Document/CaptionTrack.h"
#include "Core/Document/NewProjectDefaults.h"

#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace vorlen {

// A complete demo project made without capture hardware: a screen movie of a made-up application window, a
// camera movie of a drawn figure, a voice-like microphone tone and a quiet system tone, scripted events (a cursor
// path, three clicks and one command-S), two caption lines with word timing, automatic zooms from the clicks and
// a gradient background. The `secrets` variant adds a signed-in account line and a terminal full of fake
// credentials to the screen movie, the material the secret shield is shown on.
// Stateless. Thread: any; create() and the writers block and never need the main thread.
class SampleProject {
public:
    SampleProject() = delete;

    // Fake credentials in the forms of real ones; none of them works anywhere. Where a vendor documents an
    // example value it is used as it stands; the tokens are generated at run time from fixed seeds, so they are
    // the same in every run and every frame.
    struct DemoSecrets {
        DemoSecrets() = delete;

        // An API project key: "sk-proj-" and 32 characters of random(); 40 characters.
        static const QString& openAI();
        // The access key id that the cloud vendor's documentation uses as its example; 20 characters.
        static QString aws() { return QStringLiteral("AKIAIOSFODNN7EXAMPLE"); }
        // A classic personal access token: "ghp_" and 36 characters of random(); 40 characters.
        static const QString& github();
        // A placeholder address at a domain reserved for documentation; 20 characters.
        static QString email() { return QStringLiteral("jane.doe@example.com"); }
        // A payment processor's documented test card number (it passes the Luhn check), in groups of four.
        static QString card() { return QStringLiteral("4242 4242 4242 4242"); }
        // Seconds from which the terminal's last line shows the exported token.
        static constexpr double githubAppears = 3.5;
        // Seconds over which the terminal text scrolls up one line.
        static constexpr double scrollStart = 2.0;
        static constexpr double scrollEnd = 2.4;

        // `count` characters (none for a count below 1) from a 57-character alphabet of letters and digits
        // without look-alikes (0 O 1 l I), picked by Knuth's MMIX linear congruential generator started at `seed`.
        static QString random(std::int64_t count, std::uint64_t seed);
    };

    // Builds the demo bundle `name` (the next free numbered name when taken) in `folder`, made with its parents
    // when missing: "screen.mov" (H.264, `size` truncated to whole pixels, `fps`, one drawFakeUI() frame per video
    // frame, no cursor), "camera.mov" when `withCamera` (H.264, 640 × 480), "mic.m4a" and "system.m4a" (mono AAC,
    // 48 kHz, 96 kbit/s), "events.json" (makeEvents(), compact) and project.json. Returns the bundle's path.
    // Fails with Error::Code::invalidArgument for a negative or non-finite duration, a frame rate outside 1…1000,
    // or a size with an odd, non-finite or smaller than 2 side or larger than 8192; with the writers' errors,
    // among them the screen writer's for a duration that gives no frame. A failure leaves nothing in `folder`
    // but the folder itself. Slow: encodes every frame (seconds for the 12-second demo). The project starts from
    // `defaults` (the preferences' own defaults unless the caller resolved the user's), never the remembered look.
    [[nodiscard]] static Result<QString> create(const QString& folder, const QString& name, double duration,
                                                const QSizeF& size, int fps, bool withCamera, bool secrets,
                                                const NewProjectDefaults& defaults = {});

    // The scripted events of a take `duration` seconds long (not negative): cursor samples every 1/60 s along a
    // smoothed path through six keyframes, the "ibeam" shape between 2.4 and 3.6 s, three left clicks at 1.25,
    // 2.45 and 3.65 s (each released 0.1 s later at the position of the nearest sample) and command-S at 2.8 s.
    static RecordingEvents makeEvents(double duration);

    // The words of `text` (split at spaces) spread evenly over [start, end], in order.
    static std::vector<CaptionWord> words(const QString& text, double start, double end);

    // Each writes one file at `path`, replacing it once complete; a failed write leaves nothing behind.
    // The screen movie: frame i drawn by drawFakeUI() at i / fps, for the whole part of duration × fps frames.
    [[nodiscard]] static Result<void> writeScreen(const QString& path, const QSize& size, int fps, double duration,
                                                  bool secrets);
    // The camera movie: frame i drawn by drawCamera(), for the whole part of duration × fps frames.
    [[nodiscard]] static Result<void> writeCamera(const QString& path, const QSize& size, int fps, double duration);
    // Mono AAC of toneSample() for the whole part of duration × 48000 samples.
    [[nodiscard]] static Result<void> writeTone(const QString& path, double duration, bool voiceLike);

    // Sample `index` at 48 kHz: a voice-like 180 Hz buzz in syllables and phrases (never above 0.4375 in
    // magnitude), or a quiet 220 Hz tone that swells and fades.
    static float toneSample(std::int64_t index, bool voiceLike);

    // Draws one complete frame of the demo window over `frame` (Format_ARGB32_Premultiplied, any size; laid out
    // for 1920 × 1200, a few elements follow the width and height) at `t` seconds (finite, not negative), with or
    // without the secrets. Keeps no state.
    static void drawFakeUI(QImage& frame, double t, bool secrets);
    // The window drawn at 1.7 s without secrets, at `size` truncated to whole pixels; nothing for a size that is
    // not finite or below 1 pixel a side.
    static std::optional<QImage> fakeScreenshot(const QSizeF& size);
    // Draws camera frame `index` over `frame`: a blue gradient and a head-and-shoulders figure that nods.
    static void drawCamera(QImage& frame, std::int64_t index);
};

} // namespace vorlen
